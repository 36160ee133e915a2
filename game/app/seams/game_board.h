// Stand-in for the game board and its location board until the gameplay is
// built: a board that names its location, with the location's pause count,
// its progress save and its shut-down, which is what the application calls,
// and the location's belt-pack items read into the game's table.
#pragma once

#include <memory>
#include <string>

#include "framework/widget.h"
#include "game/app/profile_access.h"

namespace Orix {
class LoadingProgress;
}

class LocationBoard {
 public:
  explicit LocationBoard(const std::string& name) : name_(name) {}

  const std::string& GetLocationName() const { return name_; }
  // Writes the level index and states into the profile (none kept here)
  // and the profile file when it changed.
  void SaveProgress() { SaveProfilesIfDirty(); }
  void Shutdown() { shutDown_ = true; }
  bool IsShutDown() const { return shutDown_; }
  int GetPauseCount() const { return pauseCount_; }
  void SetPauseCount(int count) { pauseCount_ = count; }
  // The last pause flag, from which the board dims.
  void SetPausedFlag(bool paused) { paused_ = paused; }
  bool GetPausedFlag() const { return paused_; }

 private:
  std::string name_;
  int pauseCount_ = 0;
  bool paused_ = false;
  bool shutDown_ = false;
};

class Game_Board : public Stage::Widget {
 public:
  // Builds the location in steps; stops early when the progress says so.
  // The belt-pack items of the location are read once the steps are done.
  Game_Board(const std::string& locationName, Orix::LoadingProgress& progress);
  ~Game_Board() override;

  LocationBoard* GetLocationBoard() { return location_.get(); }
  void LockHud(bool lock) { hudLocked_ = lock; }
  bool IsHudLocked() const { return hudLocked_; }
  void Draw(Stage::Graphics* g) override;

 private:
  std::unique_ptr<LocationBoard> location_;
  bool hudLocked_ = false;
};
