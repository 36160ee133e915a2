// What a level puts for the player to tap or reach (objects to find,
// close-ups' hot spots, places to drop things on, characters, a puzzle's
// places) must lie where a tap can reach it: on the level's board, which
// for a close-up is its own rectangle on the location's board. One that
// does not is told once as the level is built, naming its board file, and
// left out of the win list, as a win-list object the level lacks is: a
// level never won in silence.
#include <algorithm>
#include <cstdint>

#include "framework/view_rect.h"
#include "game/app/content_errors.h"
#include "game/play/level_board.h"

namespace {

struct Area {
  int64_t left, top, right, bottom;  // right and bottom past the area
  bool Empty() const { return right <= left || bottom <= top; }
  bool operator==(const Area&) const = default;
};

Area AreaOf(const Stage::TRect<int>& rect) {
  return {rect.x, rect.y, int64_t{rect.x} + rect.width, int64_t{rect.y} + rect.height};
}

Area Overlap(const Area& a, const Area& b) {
  return {std::max(a.left, b.left), std::max(a.top, b.top), std::min(a.right, b.right),
          std::min(a.bottom, b.bottom)};
}

// A picture reaches the area when they overlap; a thing without a picture
// (a blank one, told already) when its place lies in it.
bool LiesOn(const Stage::TRect<int>& bounds, const Area& area) {
  const Area own = AreaOf(bounds);
  if (bounds.width <= 0 || bounds.height <= 0)
    return own.left >= area.left && own.left <= area.right && own.top >= area.top && own.top <= area.bottom;
  return !Overlap(own, area).Empty();
}

}  // namespace

void Level_Board::LeaveOutUnreachable() {
  const std::string file = info_.directory + "board.xml";
  const Stage::TRect<int> whole(0, 0, static_cast<int>(Stage::kBoardWidth),
                                static_cast<int>(Stage::kBoardHeight));
  Area area = AreaOf(whole);
  if (IsPopup()) {
    // A close-up's view is its rectangle: what lies outside it, or off the
    // location's board, no tap reaches.
    const int32_t* r = info_.board.rect;
    const Stage::TRect<int> own(r[0], r[1], r[2], r[3]);
    const Area ownArea = AreaOf(own);
    const Area onBoard = Overlap(ownArea, area);
    if (own.width <= 0 || own.height <= 0 || onBoard != ownArea) {
      ReportContentError(
          "%s: the close-up's rect %d,%d,%d,%d does not lie on the board 0,0,%d,%d; only its part "
          "on the board can be reached",
          file.c_str(), r[0], r[1], r[2], r[3], whole.width, whole.height);
    }
    area = onBoard.Empty() ? Area{0, 0, 0, 0} : onBoard;
  }
  const auto check = [&](GameObject& object, const std::string& name) {
    if (LiesOn(object.GetBounds(), area)) return;
    const bool won = std::find(winList_.begin(), winList_.end(), name) != winList_.end();
    const Vector2 at = object.GetPos();
    ReportContentError("%s: %s lies at %g,%g, off its board %lld,%lld,%lld,%lld: it cannot be tapped%s",
                       file.c_str(), name.c_str(), at.x, at.y, static_cast<long long>(area.left),
                       static_cast<long long>(area.top), static_cast<long long>(area.right - area.left),
                       static_cast<long long>(area.bottom - area.top),
                       won ? "; left out of the win list" : "");
    std::erase(winList_, name);
    offBoard_.insert(name);
  };
  for (const auto& object : normals_) {
    // A scene animation takes no taps; everything else is tapped, or
    // has something carried to it.
    if (object->GetKind() != kAnimaObj) check(*object, object->GetName());
  }
  for (const auto& object : puzzles_) {
    if (object->Kind() != PuzzleObjectDesc::kAnima) check(*object, object->GetName());
  }
}
