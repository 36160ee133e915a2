// Where a popup title goes: above the pointer where there is room, on the
// screen always, and clear of the buttons, the belt pack and the texts it
// must not cover, moving below, beside or along them when it must; then off
// what it should rather leave in sight where room is left.
#include "game/play/popup_placement.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

// Named around the file-local names, which stay apart when sources are
// compiled together.
namespace popup_placement_test {
namespace {

constexpr int kWidth = 480, kHeight = 320, kGap = 6;
constexpr int kPopupWidth = 60, kPopupHeight = 24;
// The phone screen's heads-up display and a tutorial text, as the Hall has them.
const Stage::TRect<int> kMenuButton{0, 0, 160, 36};
const Stage::TRect<int> kHintButton{422, 262, 58, 58};
const Stage::TRect<int> kBeltPack{3, 276, 400, 44};
const Stage::TRect<int> kTutorialText{120, 90, 240, 60};

Stage::TRect<int> Placed(const PopupPlacement& at) {
  return {static_cast<int>(at.x) - kPopupWidth / 2, static_cast<int>(at.y) - kPopupHeight / 2, kPopupWidth,
          kPopupHeight};
}

bool Overlap(const Stage::TRect<int>& a, const Stage::TRect<int>& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

TEST(PopupPlacementTest, APopupGoesAboveThePointerWhenNothingIsInTheWay) {
  const PopupPlacement at = PlacePopup(kPopupWidth, kPopupHeight, 240.0f, 200.0f, kWidth, kHeight, kGap, {});
  EXPECT_FLOAT_EQ(at.x, 240.0f);
  EXPECT_FLOAT_EQ(at.y, 200.0f - kGap - kPopupHeight / 2.0f);
  EXPECT_FALSE(at.overlaps);
}

TEST(PopupPlacementTest, APopupStaysOnTheScreenAndClearOfWhatItMustNotCover) {
  const std::vector<Stage::TRect<int>> keepClear = {kMenuButton, kHintButton, kBeltPack, kTutorialText};
  const struct {
    const char* where;
    float x, y;
  } pointers[] = {
      {"under the menu button", 60.0f, 40.0f},     {"at the screen's top left", 2.0f, 2.0f},
      {"over the belt pack", 100.0f, 300.0f},      {"beside the hint button", 410.0f, 250.0f},
      {"under the tutorial text", 240.0f, 155.0f}, {"on the tutorial text", 240.0f, 120.0f},
      {"at the bottom right", 478.0f, 318.0f},     {"at the right edge", 479.0f, 100.0f},
  };
  for (const auto& pointer : pointers) {
    const PopupPlacement at =
        PlacePopup(kPopupWidth, kPopupHeight, pointer.x, pointer.y, kWidth, kHeight, kGap, keepClear);
    const Stage::TRect<int> popup = Placed(at);
    EXPECT_GE(popup.x, 0) << pointer.where;
    EXPECT_GE(popup.y, 0) << pointer.where;
    EXPECT_LE(popup.x + popup.width, kWidth) << pointer.where;
    EXPECT_LE(popup.y + popup.height, kHeight) << pointer.where;
    EXPECT_FALSE(at.overlaps) << pointer.where;
    for (const Stage::TRect<int>& clear : keepClear)
      EXPECT_FALSE(Overlap(popup, clear)) << pointer.where << ": over (" << clear.x << ", " << clear.y << ")";
    const Stage::TRect<int> spot{static_cast<int>(pointer.x) - kGap, static_cast<int>(pointer.y) - kGap,
                                 2 * kGap + 1, 2 * kGap + 1};
    EXPECT_FALSE(Overlap(popup, spot)) << pointer.where << ": over the pointer";
  }
}

// The object a title names and a thing to find just above the pointer: the
// title goes past them while the screen leaves room, still clear of what it
// must not cover.
TEST(PopupPlacementTest, APopupLeavesWhatItShouldRatherNotCoverInSightWhereThereIsRoom) {
  const Stage::TRect<int> named{225, 160, 30, 30}, glass{200, 130, 20, 26};
  const std::vector<Stage::TRect<int>> rather = {named, glass};
  const std::vector<Stage::TRect<int>> keepClear = {kMenuButton, kHintButton, kBeltPack, kTutorialText};
  const PopupPlacement at =
      PlacePopup(kPopupWidth, kPopupHeight, 240.0f, 175.0f, kWidth, kHeight, kGap, keepClear, rather);
  EXPECT_FALSE(at.overlaps);
  for (const Stage::TRect<int>& r : rather) EXPECT_FALSE(Overlap(Placed(at), r)) << r.x << ", " << r.y;
  for (const Stage::TRect<int>& r : keepClear) EXPECT_FALSE(Overlap(Placed(at), r)) << r.x << ", " << r.y;
}

TEST(PopupPlacementTest, APopupWithNoRoomAnywhereSaysItOverlaps) {
  const std::vector<Stage::TRect<int>> everything = {{0, 0, kWidth, kHeight}};
  const PopupPlacement at =
      PlacePopup(kPopupWidth, kPopupHeight, 240.0f, 160.0f, kWidth, kHeight, kGap, everything);
  EXPECT_TRUE(at.overlaps);
  const Stage::TRect<int> popup = Placed(at);
  EXPECT_GE(popup.x, 0);
  EXPECT_LE(popup.y + popup.height, kHeight);
}

}  // namespace
}  // namespace popup_placement_test
