// The upgrade panel over the demo content, drawn headless: a diamond found in
// play is drawn flying from where it lay to its slot, and then in the slot.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/view_rect.h"
#include "game/app/profile_access.h"
#include "game/screens/upgrade_gui.h"
#include "tests/framework/gl_test_support.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

// Finds the diamond by comparing small squares of drawn frames, so the test depends on no exact
// picture, only on where something has changed.
class UpgradePanelFramesTest : public menutest::ContentTestBase {
 protected:
  // Pixels that differ between two frames in a square around a point.
  int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, float cx, float cy, int half) const {
    int count = 0;
    // Both ends are included: a half of 4 covers 9 by 9 pixels. Those beyond the 480 by 320 frame
    // are skipped, so a slot near the edge is compared over fewer.
    for (int y = static_cast<int>(cy) - half; y <= static_cast<int>(cy) + half; ++y) {
      for (int x = static_cast<int>(cx) - half; x <= static_cast<int>(cx) + half; ++x) {
        if (x < 0 || y < 0 || x >= 480 || y >= 320) continue;
        if (!gltest::Near(frame.Pixel(a, x, y), frame.Pixel(b, x, y), 6)) ++count;
      }
    }
    return count;
  }

  gltest::Frame frame{480, 320, 480, 320};
};

TEST_F(UpgradePanelFramesTest, AFoundDiamondIsDrawnOnItsWayAndThenInItsSlot) {
  ASSERT_TRUE(frame.ok()) << "no GL ES display";
  // The player has to exist before the next line can edit the current profile.
  menutest::MakeStoreWithPlayer();
  EditCurrentProfile().upgrade = UpgradeState();
  Stage::SetViewRect({0.0f, 0.0f, Stage::kBoardWidth, Stage::kBoardHeight}, true);
  CUpgradeGUI panel;
  panel.LoadSkins();
  ASSERT_FALSE(panel.GetSkins().empty());
  const Color black(0, 0, 0, 255);
  // The baseline has the same panel and background with no diamond found, so later differences
  // come from the pick.
  const std::vector<uint8_t> before = frame.DrawWidget(panel, black, 480, 320);

  panel.PickDiamond(512.0f, 384.0f);  // the middle of the board
  const CUpgradeGUI::Diamond* picked = nullptr;
  // Which slot a pick fills isn't assumed, so it is looked up by state. The pointer is into the
  // panel's own list and holds only while the skins aren't loaded again.
  for (const CUpgradeGUI::Diamond& diamond : panel.GetSkins()[0].diamonds) {
    if (diamond.state == CUpgradeGUI::kCollectedShown) picked = &diamond;
  }
  ASSERT_NE(picked, nullptr);
  panel.UpdateF(10.0f);
  // Copied now, because later updates move the diamond and the last check needs this spot.
  const float flyingX = picked->x, flyingY = picked->y;
  const std::vector<uint8_t> flying = frame.DrawWidget(panel, black, 480, 320);
  EXPECT_GT(Differing(before, flying, flyingX, flyingY, 4), 0) << "nothing drawn on the way";

  // The limit of 1000 steps makes a diamond that never arrives fail the next check instead of
  // hanging the test.
  for (int step = 0; step < 1000 && picked->state == CUpgradeGUI::kCollectedShown; ++step) panel.UpdateF(10.0f);
  EXPECT_EQ(picked->state, CUpgradeGUI::kInPlace);
  EXPECT_EQ(panel.GetDisplayed(), 1);
  const std::vector<uint8_t> placed = frame.DrawWidget(panel, black, 480, 320);
  EXPECT_GT(Differing(before, placed, static_cast<float>(picked->slotX), static_cast<float>(picked->slotY), 4), 0)
      << "nothing drawn in the slot";
  EXPECT_EQ(Differing(before, placed, flyingX, flyingY, 4), 0) << "left behind on the way";
}

}  // namespace
