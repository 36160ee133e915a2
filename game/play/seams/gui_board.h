// Stands in for the heads-up display until its issue lands (then this header
// goes): a widget with its pause counter, the button lock, the hint button's
// disabled and shown flags and the skip-puzzle button it adds and drops.
#pragma once

#include "framework/widget.h"
#include "game/screens/pauseable.h"

namespace Orix {
class LoadingProgress;
}

class Gui_Board : public Stage::Widget, public Pauseable {
 public:
  Gui_Board(int locationIndex, Orix::LoadingProgress& /*progress*/, Pauseable* locationPause)
      : locationIndex(locationIndex), locationPause(locationPause) {}

  // Without its buttons the display lets every tap through to the location.
  bool IsPointVisible(int, int) override { return false; }
  void LockButtons(bool lock) { buttonsLocked = lock; }
  void SetHintButtonDisabled(bool disabled) { hintDisabled = disabled; }
  void ShowHintButton(bool show) { hintShown = show; }
  void FillHintButton() { ++hintFills; }
  void AddSkipButton(Stage::Widget* button) { skipButton = button; }
  void RemoveSkipButton(Stage::Widget* button) {
    if (skipButton == button) skipButton = nullptr;
  }

  int locationIndex;
  Pauseable* locationPause;
  bool buttonsLocked = false;
  bool hintDisabled = false;
  bool hintShown = true;
  int hintFills = 0;
  Stage::Widget* skipButton = nullptr;
};
