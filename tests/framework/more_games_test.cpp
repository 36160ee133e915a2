// The application's side of the more-games panel: input handed over only
// while a panel exists, and the panel drawing its sprites with our textures.
#include "framework/more_games.h"

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "tests/framework/fake_more_games_panel.h"
#include "tests/framework/gl_test_support.h"

namespace {

using widgettest::FakePanel;

// The fake panel writes each call it gets into the vector, so the list at the end shows what was
// passed on and in which order. The vector is declared outside the panel, which still writes
// "released" while it is being destroyed.
TEST(MoreGames, InputReachesThePanelOnlyForPointerZeroAndKeys) {
  EXPECT_EQ(CMoreGames::Instance(), nullptr);
  EXPECT_FALSE(CMoreGames::IsShown());
  std::vector<std::string> calls;
  CMoreGames::CreateWithPanel(new FakePanel(&calls));
  CMoreGames* games = CMoreGames::Instance();
  ASSERT_NE(games, nullptr);
  // The fake's progress of 40 counts as shown but not as fully shown.
  EXPECT_EQ(games->GetShowProgress(), 40);
  EXPECT_TRUE(CMoreGames::IsShown());
  EXPECT_FALSE(CMoreGames::IsFullyShown());

  struct PointerCase {
    KDint32 index, select;
    bool taken;
  };
  // The first two indices each reach the panel as a move, and 0x4003 as down or up according to
  // select. The last two are refused and leave no trace in the log.
  for (PointerCase c :
       {PointerCase{0x4001, 0, true}, PointerCase{0x4002, 0, true}, PointerCase{0x4003, 1, true},
        PointerCase{0x4003, 0, true}, PointerCase{0x4009, 0, false}, PointerCase{0x400B, 1, false}}) {
    EXPECT_EQ(games->OnPointerInput({c.index, c.select, 7, 9}), c.taken) << std::hex << c.index;
  }
  EXPECT_TRUE(games->OnKeyInput({13, {1}}));
  // Refused, so the panel hears nothing of it; the key 13 events around it arrive as down and up.
  EXPECT_FALSE(games->OnKeyInput({65, {2}}));  // a character
  EXPECT_TRUE(games->OnKeyInput({13, {0}}));
  CMoreGames::Destroy();
  EXPECT_EQ(CMoreGames::Instance(), nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"move 7,9", "move 7,9", "down 7,9", "up 7,9", "key down 13,0",
                                             "key up 13,0", "released"}));
}

// The instance exists even without a panel, so callers get 0 progress and untaken input, and Draw
// has to return without one.
TEST(MoreGames, WithoutAPanelNothingIsTakenOrDrawn) {
  CMoreGames::Create();  // no site here: the panel has no sprite sheet
  CMoreGames* games = CMoreGames::Instance();
  ASSERT_NE(games, nullptr);
  EXPECT_EQ(games->GetShowProgress(), 0);
  EXPECT_FALSE(CMoreGames::IsShown());
  EXPECT_FALSE(games->OnPointerInput({0x4003, 1, 1, 1}));
  EXPECT_FALSE(games->OnKeyInput({13, {1}}));
  games->Draw();
  CMoreGames::Destroy();
}

// Needs a GL ES display; without one the test fails at once, before any texture is made.
TEST(MoreGames, PanelSpritesDrawThroughTheDevice) {
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok()) << "no GL ES display";
  std::vector<std::string> calls;
  auto* panel = new FakePanel(&calls);
  CMoreGames::CreateWithPanel(panel);
  CMoreGames* games = CMoreGames::Instance();
  int32_t screen[4];
  games->GetScreenRect(screen);
  EXPECT_EQ(screen[2], 480);
  EXPECT_EQ(screen[3], 320);

  // A 2x2 sprite of opaque red.
  const uint8_t red[16] = {255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255, 255, 0, 0, 255};
  // The panel draws through the games object, which makes the image and so has to release it too.
  panel->device = games;
  panel->image = games->CreateImageRGBA(2, 2, red);
  ASSERT_NE(panel->image, nullptr);
  EXPECT_EQ(games->CreateImage(nullptr), nullptr);

  frame.renderer->BeginDraw();
  // A blue ground, so that a pixel the sprite does not cover can be told from one it does.
  frame.renderer->FillRect(Stage::TRect<int>(0, 0, 480, 320), Color(0, 0, 255, 255), 0);
  // Also passes one update to the panel, the "update" in the log.
  games->Draw();
  glFinish();
  const std::vector<uint8_t> pixels = frame.ReadWindow();
  // The sprite covers x 10 to 11 and y 20 to 21: the pixels at x 12 and at y 22 stay blue, which
  // shows its size is not stretched. The tolerance of 8 allows for rounding of colours.
  EXPECT_TRUE(gltest::Near(frame.Pixel(pixels, 10, 20), {255, 0, 0, 255}, 8));
  EXPECT_TRUE(gltest::Near(frame.Pixel(pixels, 11, 21), {255, 0, 0, 255}, 8));
  EXPECT_TRUE(gltest::Near(frame.Pixel(pixels, 12, 21), {0, 0, 255, 255}, 8));
  EXPECT_TRUE(gltest::Near(frame.Pixel(pixels, 10, 22), {0, 0, 255, 255}, 8));
  // Released while the games object still exists, and the pointer cleared so that the panel keeps
  // no stale image.
  games->ReleaseImage(panel->image);
  panel->image = nullptr;
  CMoreGames::Destroy();
  EXPECT_EQ(calls, (std::vector<std::string>{"update", "released"}));
}

}  // namespace
