// The board of the location being played.
#pragma once

#include <string>

#include "framework/widget.h"
#include "game/app/played_location.h"

namespace Orix {
class LoadingProgress;
}

class Game_Board : public Stage::Widget, public PlayedLocation {
 public:
  // Builds the location in steps; stops early when the progress says so.
  // The belt-pack items of the location are read once the steps are done.
  Game_Board(const std::string& locationName, Orix::LoadingProgress& progress);
  ~Game_Board() override;

  // The factory the game's entry installs in the application.
  static PlayedLocation* Create(const std::string& locationName, Orix::LoadingProgress& progress);

  // --- PlayedLocation ---
  Stage::Widget* GetWidget() override { return this; }
  const std::string& GetLocationName() const override { return name_; }
  void Shutdown() override { shutDown_ = true; }
  void SaveProgress() override;
  int GetPauseCount() const override { return pauseCount_; }
  void SetPauseCount(int count) override { pauseCount_ = count; }
  bool GetPausedFlag() const override { return paused_; }
  void SetPausedFlag(bool paused) override { paused_ = paused; }
  void LockHud(bool lock) override { hudLocked_ = lock; }
  void StepLevel(bool) override {}
  void TogglePopup(int) override {}
  void CompleteActiveBoard() override {}
  void ToggleLens() override {}
  void OpenFirstPopup() override {}

  bool IsHudLocked() const { return hudLocked_; }
  bool IsShutDown() const { return shutDown_; }
  void Draw(Stage::Graphics* g) override;

 private:
  std::string name_;
  int pauseCount_ = 0;
  bool paused_ = false;
  bool shutDown_ = false;
  bool hudLocked_ = false;
};
