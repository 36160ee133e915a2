// The main menu over the demo content, drawn headless: its flame flickers, so
// two frames a second apart differ where it burns, while the sky far from
// every moving thing stays the same.
#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <vector>

#include "engine/sgx/sgx_draw_sort.h"
#include "engine/sgx/stage_render.h"
#include "framework/graphics.h"
#include "game/app/anima_info.h"
#include "game/screens/main_screen.h"
#include "game/screens/sprite_anima.h"
#include "tests/framework/gl_test_support.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

// The game's own way of making the menu's animations: animated sprites.
class AnimatedHost : public menutest::RecordingMainScreenHost {
 public:
  using RecordingMainScreenHost::RecordingMainScreenHost;
  Orix::SGxNode* AnimaNode(const AnimaInfo& anima) override { return new SpriteAnima(anima, nullptr); }
};

class MainMenuFramesTest : public menutest::ContentTestBase {
 protected:
  // The scene as the application draws it each frame: sorted, with the time since the last frame.
  std::vector<uint8_t> DrawFrame(Orix::SGxVecGroup& scene, float seconds) {
    Stage::Graphics g;
    Orix::StageRender render(&g);
    render.Begin();
    Orix::DrawSortVisitor sort;
    sort.Begin(seconds, {0, 0, 480, 320});
    scene.Accept(sort);
    sort.Sort();
    sort.SendToRender(render);
    sort.Reset();
    render.End();
    return frame->ReadWindow();
  }
  // Pixels that differ between two frames inside a square around a point.
  int Differing(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, int cx, int cy, int half) {
    int count = 0;
    for (int y = cy - half; y < cy + half; ++y) {
      for (int x = cx - half; x < cx + half; ++x) {
        if (!gltest::Near(frame->Pixel(a, x, y), frame->Pixel(b, x, y), 6)) ++count;
      }
    }
    return count;
  }

  std::unique_ptr<gltest::Frame> frame = std::make_unique<gltest::Frame>(480, 320, 480, 320);
};

TEST_F(MainMenuFramesTest, TheFlameBurnsWhileTheSkyStaysStill) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  menutest::MakeStoreWithPlayer();
  AnimatedHost host(*app);
  auto* screen = new MainScreen(host);
  root->AddWidget(screen);
  for (int i = 0; i < 300 && screen->GetState() != MainScreen::kActive; ++i) screen->UpdateF(1.0f);
  const std::vector<uint8_t> first = DrawFrame(*host.group, 0.0f);
  const std::vector<uint8_t> second = DrawFrame(*host.group, 1.0f);
  // The flame stands at (150, 640) of the 1024 x 768 board: (70, 266) on the screen.
  EXPECT_GT(Differing(first, second, 70, 266, 10), 0) << "the flame did not change";
  // High in the sky between the cloud and the lantern nothing moves.
  EXPECT_EQ(Differing(first, second, 240, 20, 8), 0) << "the still sky changed";
  if (HasFailure() && std::getenv("AL_KEEP_FRAMES")) {
    frame->WritePng(first, "/tmp/menu-first.png");
    frame->WritePng(second, "/tmp/menu-second.png");
  }
  root->RemoveWidget(screen);
  delete screen;
  frame.reset();
}

}  // namespace
