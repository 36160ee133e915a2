/*
 * Holds the fixed layout records and picks the one nearest to the screen in width; height plays no
 * part in the choice.
 */
#include "crossad/panel_layout.h"

#include <cstdlib>

namespace crossad {

const std::array<LayoutRecord, 3>& BuiltInLayouts() {
  // clang-format off
  // screen, scale, grip, unused, overhang, arrow closed, arrow open, busy strip, badge
  static const std::array<LayoutRecord, 3> records = {{
      {0, 0, 480, 320,  1, 0, 24, 105, 40,  105, 59, 151,  5,  106, 32, 15, 9,  106, 46, 15, 9,
       0, 6, 192, 16,  123, 30, 25, 27},
      {0, 0, 960, 640,  2, 0, 48, 210, 80,  210, 118, 302,  10,  212, 64, 30, 18,  212, 92, 30, 18,
       0, 12, 384, 32,  246, 60, 50, 54},
      {0, 0, 1024, 768,  2, 0, 48, 210, 80,  210, 118, 302,  10,  212, 64, 30, 18,  212, 92, 30, 18,
       0, 12, 384, 32,  246, 60, 50, 54},
  }};
  // clang-format on
  return records;
}

LayoutRecord ChooseLayout(const int32_t screen[4]) {
  const auto& records = BuiltInLayouts();
  const LayoutRecord* best = &records[0];
  int64_t bestDistance = INT64_MAX;
  for (const LayoutRecord& record : records) {
    const int64_t distance = std::llabs(int64_t{screen[2]} - record[kLayoutScreenWidth]);
    // Strictly less, so the earlier record wins a tie: a width of 720 is 240 away from both 480
    // and 960 and gets the 480 record.
    if (distance < bestDistance) {
      best = &record;
      bestDistance = distance;
    }
  }
  LayoutRecord chosen = *best;
  // Only the rectangle changes; scale and sprites stay the record's. A screen 1136 wide takes the
  // 1024 record, keeping scale 2 but reporting 1136.
  for (int i = 0; i < 4; ++i) chosen[kLayoutScreen + i] = screen[i];
  return chosen;
}

}  // namespace crossad
