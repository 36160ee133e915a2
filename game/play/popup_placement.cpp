/*
 * Picks the popup's place by trial: it lists candidate corners around the pointer and beside each
 * obstacle, pulls each onto the screen, scores it and keeps the best. The result is the centre of
 * the winning rectangle.
 */
#include "game/play/popup_placement.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <tuple>
#include <utility>

namespace {

// The shared area, or 0 when the rectangles only touch or lie apart. Both sides are tested because
// two negative ones would multiply to a positive area. Two 10 x 10 squares at (0, 0) and (6, 8)
// share 4 x 2 = 8.
long OverlapArea(const Stage::TRect<int>& a, const Stage::TRect<int>& b) {
  const int w = std::min(a.x + a.width, b.x + b.width) - std::max(a.x, b.x);
  const int h = std::min(a.y + a.height, b.y + b.height) - std::max(a.y, b.y);
  return w > 0 && h > 0 ? static_cast<long>(w) * h : 0;
}

}  // namespace

PopupPlacement PlacePopup(int width, int height, float pointerX, float pointerY, int screenWidth,
                          int screenHeight, int gap, const std::vector<Stage::TRect<int>>& keepClear,
                          const std::vector<Stage::TRect<int>>& ratherClear) {
  const int px = static_cast<int>(std::floor(pointerX));
  const int py = static_cast<int>(std::floor(pointerY));
  // The pointer's own spot stays visible too.
  std::vector<Stage::TRect<int>> clear = keepClear;
  clear.emplace_back(px - gap, py - gap, 2 * gap + 1, 2 * gap + 1);

  // Top-left corners tried: above, below, right of and left of the pointer,
  // and each of them moved just past every rectangle to keep clear.
  const Stage::TPoint<int> around[] = {{px - width / 2, py - gap - height},
                                       {px - width / 2, py + gap},
                                       {px + gap, py - height / 2},
                                       {px - gap - width, py - height / 2}};
  std::vector<Stage::TPoint<int>> tried;
  for (const Stage::TPoint<int>& base : around) {
    tried.push_back(base);
    // Each move changes one axis and keeps the other from the base corner. With three rectangles
    // in all, a base gives 1 + 3 * 4 = 13 candidates.
    for (const std::vector<Stage::TRect<int>>* rects : {&std::as_const(clear), &ratherClear}) {
      for (const Stage::TRect<int>& r : *rects) {
        tried.emplace_back(r.x - width, base.y);
        tried.emplace_back(r.x + r.width, base.y);
        tried.emplace_back(base.x, r.y - height);
        tried.emplace_back(base.x, r.y + r.height);
      }
    }
  }

  // A popup larger than the screen gets the limit 0, which pins it to the top or left edge and
  // keeps the clamp's range valid.
  const int maxX = std::max(0, screenWidth - width);
  const int maxY = std::max(0, screenHeight - height);
  const Stage::TPoint<int> preferred = around[0];
  const auto overlapWith = [&](const Stage::TRect<int>& placed, const std::vector<Stage::TRect<int>>& rects) {
    long overlap = 0;
    for (const Stage::TRect<int>& r : rects) overlap += OverlapArea(placed, r);
    return overlap;
  };
  long bestOverlap = std::numeric_limits<long>::max();
  long bestRather = std::numeric_limits<long>::max();
  long bestDistance = std::numeric_limits<long>::max();
  Stage::TPoint<int> best = preferred;
  for (Stage::TPoint<int> corner : tried) {
    // Clamped before scoring, since the pull onto the screen can push a candidate back over an
    // obstacle.
    corner.x = std::clamp(corner.x, 0, maxX);
    corner.y = std::clamp(corner.y, 0, maxY);
    const Stage::TRect<int> placed(corner.x, corner.y, width, height);
    const long overlap = overlapWith(placed, clear);
    const long rather = overlapWith(placed, ratherClear);
    const long dx = corner.x - preferred.x, dy = corner.y - preferred.y;
    const long distance = dx * dx + dy * dy;
    // Compared in order: any smaller overlap with the keep-clear rectangles outweighs the other
    // two scores, and distance only settles ties. The strict comparison keeps the earlier
    // candidate when all three are equal.
    if (std::tie(overlap, rather, distance) < std::tie(bestOverlap, bestRather, bestDistance)) {
      bestOverlap = overlap;
      bestRather = rather;
      bestDistance = distance;
      best = corner;
    }
  }
  return {static_cast<float>(best.x) + static_cast<float>(width) / 2.0f,
          static_cast<float>(best.y) + static_cast<float>(height) / 2.0f, bestOverlap > 0};
}
