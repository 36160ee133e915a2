// The full-screen widget that shows a cut-scene: it owns the cut-scene
// player, feeds it the frame time, turns taps into requests for the next
// text or, once the skip time has passed and what follows is ready, for a
// skip; shows the "next" and "skip" prompts; and when the cut-scene has
// ended either lets the application close it or asks for the next scene.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <string>

#include "engine/sgx/sgx_node.h"
#include "engine/sgx/sgx_widget.h"
#include "framework/color.h"
#include "framework/stage_rect.h"
#include "framework/widget.h"
#include "game/app/screen_views.h"
#include "game/screens/cutscene_player.h"

namespace Stage {
class Font;
struct Image;
}  // namespace Stage

// What the board needs of the application besides the player's needs; the
// default one is the running GameApp (tests give their own).
class ParallaxBoardHost : public CutSceneHost {
 public:
  // The application's group every board appends its scene group to; may be null.
  virtual Orix::SGxVecGroup* CutSceneGroup() = 0;
  // The application's debug flag.
  virtual bool IsDebug() = 0;
  // True when the application property of that name is a bool set to true.
  virtual bool BoolProperty(const std::string& name) = 0;
  // An auto-continuing cut-scene has ended and what follows is ready: the
  // scene counts as completed and the next one starts.
  virtual void GoToNextScene() = 0;
};

ParallaxBoardHost& DefaultParallaxBoardHost();

// The tap area and the prompt texts.
struct SkipPrompt {
  enum State : int { kNone = 0, kNext = 1, kNextAndSkip = 2 };
  static constexpr float kPeriod = 5.0f;

  Stage::TRect<int> rect{0, 0, 0, 0};
  Stage::Image* back = nullptr;  // not owned
  int state = kNone;
  float progress = 0.0f;
  float period = kPeriod;
  std::string skipText;
  std::string nextText;
  Color color{255, 255, 255, 0};
  Stage::Font* font = nullptr;  // not owned
};

class ParallaxBoard : public Orix::SGxWidget<Stage::Widget, Orix::SGxWidgetBase>, public CutSceneView {
 public:
  static constexpr const char* kDirectory = "res/pxs/";
  static constexpr const char* kSkipTimeProperty = "DontUseTimeToSkipParallax";

  // timeToSkip gives way to the description's TimeToSkip.
  ParallaxBoard(const std::string& name, bool autoContinue, float timeToSkip,
                ParallaxBoardHost& host = DefaultParallaxBoardHost());
  ~ParallaxBoard() override;

  // "music/" + the cut-scene's music + ".tsb".
  std::string GetMusicName() const;
  void UpdateF(float elapsed) override;
  void Draw(Stage::Graphics* g) override;
  void MouseButtonUp(int x, int y, int button, int clickCount) override;

  Stage::Widget* AsWidget() override { return this; }
  const std::string& SceneName() const override { return name_; }
  std::string MusicName() const override { return GetMusicName(); }
  void PausePlayer(bool pause) override;
  float ShownTime() const override { return shownTime_; }

  const std::string& GetName() const { return name_; }
  bool IsRunning() const override { return running_; }
  void SetReady(bool ready) override { ready_ = ready; }
  bool IsReady() const { return ready_; }
  ME* GetPlayer() const { return player_.get(); }
  float GetTimeToSkip() const { return timeToSkip_; }
  float GetTimer() const { return timer_; }
  // Seconds of updates since the board was made.
  float GetShownTime() const { return shownTime_; }
  const SkipPrompt& GetPrompt() const { return prompt_; }
  Orix::SGxVecGroup* GetSceneGroup() const { return sceneGroup_.get(); }

 private:
  bool SkipTimeReached() const { return timeToSkip_ <= timer_; }
  void DrawPrompt(Stage::Graphics* g);
  // The scene group leaves the application's group: the cut-scene has ended or the board goes.
  void LeaveApplicationGroup();

  ParallaxBoardHost& host_;
  boost::intrusive_ptr<Orix::SGxVecGroup> sceneGroup_;
  std::string name_;
  bool running_ = true;
  bool autoContinue_;
  MEPtr player_;
  bool ready_ = false;
  float timeToSkip_;
  float timer_ = 0.0f;
  SkipPrompt prompt_;
  bool continued_ = false;
  float shownTime_ = 0.0f;
  bool screenWasKeptAwake_ = false;
};
