// A location's board as far as a window over the played location (the
// review request) needs one: there is one, and it does nothing.
#pragma once

#include <string>

#include "framework/widget.h"
#include "game/app/played_location.h"

namespace gametest {

class ShownLocation : public Stage::Widget, public PlayedLocation {
 public:
  Stage::Widget* GetWidget() override { return this; }
  const std::string& GetLocationName() const override { return name_; }
  void Shutdown() override {}
  void SaveProgress() override {}
  int GetPauseCount() const override { return 0; }
  void SetPauseCount(int) override {}
  bool GetPausedFlag() const override { return false; }
  void SetPausedFlag(bool) override {}
  void LockHud(bool) override {}
  void StepLevel(bool) override {}
  void TogglePopup(int) override {}
  void CompleteActiveBoard() override {}
  void ToggleLens() override {}
  void OpenFirstPopup() override {}

 private:
  std::string name_ = "Demo";
};

}  // namespace gametest
