// Stands in for the belt-pack widget until its issue lands (then this header
// goes): a widget over the location's pause counter that never holds an item.
#pragma once

#include "framework/widget.h"
#include "game/screens/pauseable.h"

namespace Stage {
struct Image;
}

namespace Orix {

class BeltPackWidget : public Stage::Widget {
 public:
  explicit BeltPackWidget(Pauseable* locationPause) : locationPause(locationPause) {}

  // Item indices of the held item and of the item under the pointer; -1 none.
  int GetHeldIndex() const { return held; }
  void SetHeld(int index) { held = index; }
  int GetOverIndex() const { return -1; }
  bool IsBusy() const { return false; }
  void SetInstant(bool on) { instant = on; }
  void SetBackground(Stage::Image* image) { background = image; }

  Pauseable* locationPause;
  int held = -1;
  bool instant = false;
  Stage::Image* background = nullptr;
};

}  // namespace Orix
