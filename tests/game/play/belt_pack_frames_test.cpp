// The belt pack over the demo content, drawn headless at both screen sizes
// into a frame with a margin around the screen, holding every demo item:
// nothing reaches past the screen, and each item's picture stays inside the
// square of its slot (the slot's box on the background); the slot of an
// item held lights up. AL_KEEP_FRAMES=1 keeps each picture in /tmp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics.h"
#include "game/app/belt_pack_items.h"
#include "game/app/player_profile.h"
#include "game/app/profile_access.h"
#include "game/play/belt_pack_widget.h"
#include "tests/framework/gl_test_support.h"
#include "tests/game/screens/margin_canvas_test.h"
#include "tests/game/screens/menu_test_support.h"

// Named around the file-local names, which stay apart when sources are
// compiled together.
namespace belt_pack_frames_test {
namespace {

using margintest::kMarginX;
using margintest::kMarginY;
using margintest::kTolerance;
const Color kScreen{96, 112, 128, 255};

struct QuietHost : BeltPackHost {
  bool HookTakes(int, int, bool) override { return false; }
  void ReleaseOnActiveBoard(int, int, int, int) override {}
  void SetActiveBoardDragging(bool) override {}
  void SkipActiveBoardRelease() override {}
};

class BeltPackFramesTest : public margintest::MarginCanvasTest {
 protected:
  void SetUp() override {
    ScreenSize::retina = GetParam();
    MarginCanvasTest::SetUp();
  }
  void TearDown() override {
    widget.reset();
    if (BeltPackItemTable* table = GameBeltPackItems()) ReleaseBeltPackNodes(*table, "");
    EditCurrentProfile().inventory.clear();
    MarginCanvasTest::TearDown();
    ScreenSize::retina = false;
  }

  // The demo's belt pack, empty, in its place on the screen with its background.
  void MakeBeltPack() {
    BeltPackItemTable* table = GameBeltPackItems();
    ASSERT_NE(table, nullptr);
    ASSERT_TRUE(LoadBeltPackItems(*table, kBeltPackItemsFile, "Demo"));
    widget = std::make_unique<Orix::BeltPackWidget>(&host);
    widget->Resize(Orix::BeltPackWidget::PlaceOnScreen(width, height, ScreenSize::retina));
    widget->SetBackground(MenuImage("IMAGE_BELTPACK_BACKGROUND"));
    ASSERT_NE(widget->GetBackground(), nullptr);
    widget->SetInstant(true);
    widget->UpdateF(1.0f);
  }

  std::vector<uint8_t> Draw() {
    Stage::Graphics g;
    canvas->Clear(g, kScreen);
    g.Translate(widget->GetX(), widget->GetY());
    widget->Draw(&g);
    return frame->ReadWindow();
  }

  QuietHost host;
  std::unique_ptr<Orix::BeltPackWidget> widget;
};

TEST_P(BeltPackFramesTest, ItemsSitInTheirSlotsAndNothingPassesTheScreen) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  BeltPackItemTable* table = GameBeltPackItems();
  ASSERT_NO_FATAL_FAILURE(MakeBeltPack());
  const std::vector<uint8_t> empty = Draw();

  std::vector<InventoryEntry>& inventory = EditCurrentProfile().inventory;
  for (int32_t item = 0; item < static_cast<int32_t>(table->size()); ++item) inventory.push_back({item, 1});
  widget->SetInstant(true);
  widget->UpdateF(1.0f);
  ASSERT_EQ(widget->Slots().Count(), static_cast<int32_t>(table->size()));
  const std::vector<uint8_t> full = Draw();
  const std::string name = std::string("belt-pack-") + (GetParam() ? "960" : "480");
  if (std::getenv("AL_KEEP_FRAMES")) frame->WritePng(full, "/tmp/" + name + ".png");

  // The squares of the slots, on the screen.
  const int side = 92 * width / 1024;
  std::vector<Stage::TRect<int>> squares;
  for (int32_t i = 0; i < widget->Slots().Count(); ++i) {
    const Vector2 centre = widget->Slots().ScreenPosition(*widget->Slots().At(i));
    squares.emplace_back(static_cast<int>(centre.x) - side / 2, static_cast<int>(centre.y) - side / 2, side,
                         side);
  }
  int outside = 0, astray = 0, drawn = 0;
  for (int y = 0; y < height + 2 * kMarginY; ++y) {
    for (int x = 0; x < width + 2 * kMarginX; ++x) {
      if (!canvas->OnScreen(x, y)) {
        outside += gltest::Near(frame->Pixel(full, x, y), {255, 0, 255, 255}, kTolerance) ? 0 : 1;
        continue;
      }
      if (gltest::Near(frame->Pixel(full, x, y), frame->Pixel(empty, x, y), kTolerance)) continue;
      ++drawn;
      const int sx = x - kMarginX, sy = y - kMarginY;
      bool inSquare = false;
      for (const Stage::TRect<int>& square : squares) {
        inSquare = inSquare || (sx >= square.x && sx < square.x + square.width && sy >= square.y &&
                                sy < square.y + square.height);
      }
      astray += inSquare ? 0 : 1;
    }
  }
  EXPECT_EQ(outside, 0) << name << ": pixels drawn outside the screen";
  EXPECT_GT(drawn, 0) << name << ": no item drawn";
  EXPECT_EQ(astray, 0) << name << ": item pixels outside their slots' squares";
}

// An item held is drawn on the pointer, which a tap leaves on its slot: the
// slot lights up around it, where its picture does not lie, and nothing else
// of the belt pack changes; let go, the slot is as before.
TEST_P(BeltPackFramesTest, AHeldItemsSlotLightsUp) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  ASSERT_NO_FATAL_FAILURE(MakeBeltPack());
  const std::vector<uint8_t> empty = Draw();
  std::vector<InventoryEntry>& inventory = EditCurrentProfile().inventory;
  for (int32_t item = 0; item < 2; ++item) inventory.push_back({item, 1});
  widget->SetInstant(true);
  widget->UpdateF(1.0f);
  ASSERT_EQ(widget->Slots().Count(), 2);
  const std::vector<uint8_t> resting = Draw();
  widget->SetHeld(0);
  ASSERT_EQ(widget->GetHeldIndex(), 0);
  const std::vector<uint8_t> held = Draw();
  if (std::getenv("AL_KEEP_FRAMES")) frame->WritePng(held, std::string("/tmp/belt-pack-held-") + (GetParam() ? "960" : "480") + ".png");
  widget->SetHeld(-1);
  widget->UpdateF(1.0f);
  const std::vector<uint8_t> letGo = Draw();

  const int side = 92 * width / 1024;
  const Vector2 centre = widget->Slots().ScreenPosition(*widget->Slots().At(0));
  const Stage::TRect<int> square(static_cast<int>(centre.x) - side / 2, static_cast<int>(centre.y) - side / 2, side,
                                 side);
  int lit = 0, elsewhere = 0, notBack = 0;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const int fx = x + kMarginX, fy = y + kMarginY;
      const bool changed = !gltest::Near(frame->Pixel(held, fx, fy), frame->Pixel(resting, fx, fy), kTolerance);
      const bool background = gltest::Near(frame->Pixel(resting, fx, fy), frame->Pixel(empty, fx, fy), kTolerance);
      if (square.Contains(x, y)) {
        lit += changed && background ? 1 : 0;
      } else {
        elsewhere += changed ? 1 : 0;
      }
      notBack += gltest::Near(frame->Pixel(letGo, fx, fy), frame->Pixel(resting, fx, fy), kTolerance) ? 0 : 1;
    }
  }
  EXPECT_GT(lit, side * side / 2) << "the held item's slot does not light up";
  EXPECT_EQ(elsewhere, 0) << "the belt pack changed outside the held slot";
  EXPECT_EQ(notBack, 0) << "the slot let go is not as before";
}

INSTANTIATE_TEST_SUITE_P(BothScreens, BeltPackFramesTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Retina960x640") : std::string("Screen480x320");
                         });

}  // namespace
}  // namespace belt_pack_frames_test
