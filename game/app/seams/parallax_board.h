// Stand-in for the cut-scene board until the cut-scene player and the
// parallax board are built. Its player shows the scene's name for a few
// seconds; everything the application relies on stands as the board will
// have it: the running flag, the ready flag the frame sets, the player's
// pause, and the request for the next scene when an auto-continuing scene ends.
#pragma once

#include <string>

#include "framework/widget.h"

// The cut-scene player.
class ME {
 public:
  static constexpr float kLength = 2.0f;

  void Pause(bool on) { paused_ = on; }
  bool IsPaused() const { return paused_; }
  // True while the scene runs.
  bool Update(float dt) {
    if (!paused_) time_ += dt;
    return time_ < kLength;
  }

 private:
  float time_ = 0.0f;
  bool paused_ = false;
};

class ParallaxBoard : public Stage::Widget {
 public:
  ParallaxBoard(const std::string& name, bool autoContinue, float timeToSkip);

  // "music/" + the scene's music + ".tsb"; empty while scenes have no description.
  std::string GetMusicName() const { return std::string(); }
  void UpdateF(float elapsed) override;
  void Draw(Stage::Graphics* g) override;

  const std::string& GetName() const { return name_; }
  bool IsRunning() const { return running_; }
  void SetReady(bool ready) { ready_ = ready; }
  bool IsReady() const { return ready_; }
  ME* GetPlayer() { return &player_; }

 private:
  std::string name_;
  bool autoContinue_;
  float timeToSkip_;
  bool running_ = true;
  bool ready_ = false;
  bool continued_ = false;
  ME player_;
};
