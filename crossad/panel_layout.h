// The more-games panel's layout records: screen size, scale and the sprites
// of its sheet, one record per kind of screen.
#pragma once

#include <array>
#include <cstdint>

#include "crossad/more_games_ui.h"

namespace crossad {

typedef std::array<int32_t, kLayoutValueCount> LayoutRecord;

// Value positions inside a record. A sprite is x, y, width, height in the sheet.
enum LayoutField : int {
  kLayoutScreen = 0,  // x, y, width, height
  kLayoutScreenWidth = 2,
  kLayoutScreenHeight = 3,
  kLayoutScale = 4,  // multiplies configured sizes, the slide speed and the sheet's name
  kLayoutGrip = 5,
  kLayoutGripOverhang = 12,
  kLayoutArrowClosed = 13,
  kLayoutArrowOpen = 17,
  kLayoutBusyStrip = 21,  // x, y, strip width, frame size
  kLayoutBadge = 25,
};

// The built-in records, for 480-, 960- and 1024-pixel-wide screens.
const std::array<LayoutRecord, 3>& BuiltInLayouts();

// The built-in record whose width is nearest to the screen's (the first of
// equally near ones), with the screen rectangle put in its place.
LayoutRecord ChooseLayout(const int32_t screen[4]);

}  // namespace crossad
