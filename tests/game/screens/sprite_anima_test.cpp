// The screens' animated sprites: frame strips advance, drift and swing over
// time (also as the main menu builds them), stand still while their screen is
// paused, take no frame animator without a speed or a second frame, and a
// picture without even a first frame ends the application.
#include "game/screens/sprite_anima.h"

#include <gtest/gtest.h>

#include <boost/intrusive_ptr.hpp>

#include "engine/sgx/sgx_sprite_params.h"
#include "game/screens/main_screen.h"
#include "tests/game/screens/anima_test_support.h"

namespace {

using animatest::MakeInfo;
using animatest::ParamsOf;

// GoogleTest builds the fixture anew for each test, so each one starts with its own folder and
// application, and with the atlas installed again.
class SpriteAnimaTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The names lack the res/ that the tests' paths begin with. Cut into 4 columns, the 64-wide
    // flame gives 16-wide cels; walk_01 and walk_02 are reached through the bare path
    // res/scenes/walk with a count of 2.
    animatest::InstallSizedAtlas({{"mainmenu/flame", 64, 16},
                                  {"mainmenu/sky", 32, 32},
                                  {"scenes/walk_01", 8, 8},
                                  {"scenes/walk_02", 8, 8}});
  }

  // Makes a new description at each call, so a test may change its own freely. At 8 frames per
  // second a frame lasts 0.125 s and the loop of four 0.5 s.
  static boost::intrusive_ptr<AnimaInfo> Flame() {
    auto info = MakeInfo("res/mainmenu/flame", 150.0f, 270.0f);
    info->cols = 4;
    info->fps = 8.0f;
    info->animation = AnimaInfo::kLooped;
    return info;
  }

  // Members are destroyed in reverse order, so the folder outlives the application.
  restest::MountedFolder folder;
  restest::TestApp app;
};

TEST_F(SpriteAnimaTest, AFrameStripShowsDifferentFramesOverTime) {
  boost::intrusive_ptr<SpriteAnima> flame(new SpriteAnima(*Flame(), nullptr));
  ASSERT_TRUE(flame->HasImage());
  EXPECT_EQ(flame->GetFrameCount(), 4);
  EXPECT_EQ(flame->pos, Vector3(150.0f, 270.0f, 0.0f));
  // Half a frame's time goes first, so the full-frame step ends mid-frame (0.0625 + 0.125 = 0.1875
  // s), where rounding can't tip it over a boundary. The first frame isn't assumed to be 0, hence
  // the modulo below: 3 is followed by 0.
  flame->UpdateParams(0.0625f);
  const int first = flame->frameA;
  flame->UpdateParams(0.125f);  // one frame at 8 per second
  const int second = flame->frameA;
  EXPECT_NE(first, second);
  EXPECT_EQ(second, (first + 1) % 4);
  // 40 steps of 0.05 s make 2 s, or 16 frames: four times round the strip, so the wrap is crossed
  // repeatedly.
  for (int i = 0; i < 40; ++i) {
    flame->UpdateParams(0.05f);
    EXPECT_GE(flame->frameA, 0);
    EXPECT_LT(flame->frameA, 4);
  }
}

TEST_F(SpriteAnimaTest, TheMainMenuBuildsAnimatedSpritesThatDriftAndSwing) {
  // As the menu's board says: a drifting cloud and a swinging lantern.
  auto cloudInfo = MakeInfo("res/mainmenu/sky", 260.0f, 150.0f);
  // 8 units per second over the 0.5 s update below add 4, taking x from 260 to 264.
  cloudInfo->speed[0] = 8.0f;
  auto lanternInfo = MakeInfo("res/mainmenu/sky", 400.0f, 70.0f);
  lanternInfo->rotType = AnimaInfo::kRotSine;
  lanternInfo->rotSector = 0.1f;
  // The updates below end a quarter and a half of the way through these 4 s, two points where a
  // sine swing stands at different angles.
  lanternInfo->rotPeriod = 4.0f;
  lanternInfo->pivot[1] = -40.0f;
  // These pointers keep the nodes alive while the raw pointers cast from them are in use.
  Orix::SGxNodePtr cloudNode(DefaultMainScreenHost().AnimaNode(*cloudInfo));
  Orix::SGxNodePtr lanternNode(DefaultMainScreenHost().AnimaNode(*lanternInfo));
  auto* cloud = dynamic_cast<SpriteAnima*>(cloudNode.get());
  auto* lantern = dynamic_cast<SpriteAnima*>(lanternNode.get());
  ASSERT_NE(cloud, nullptr);
  ASSERT_NE(lantern, nullptr);

  cloud->UpdateParams(0.5f);
  EXPECT_EQ(cloud->pos, Vector3(264.0f, 150.0f, 0.0f));
  lantern->UpdateParams(1.0f);
  const float oneSecond = lantern->angle;
  lantern->UpdateParams(1.0f);
  EXPECT_NE(oneSecond, 0.0f);
  EXPECT_NE(lantern->angle, oneSecond);
  EXPECT_NE(lantern->pos.x, 400.0f);  // swung about the pivot above it
}

TEST_F(SpriteAnimaTest, APausedScreenHoldsItsSprites) {
  auto info = Flame();
  info->speed[1] = 10.0f;
  // The sprite gets the counter's address, so setting it to 0 later lets the same sprite move
  // again. Paused time isn't made up: 0.3 s at speed 10 would have added 3, yet y ends at 271,
  // from the last 0.1 s alone.
  int pauses = 1;
  SpriteAnima flame(*info, &pauses);
  const int frame = flame.frameA;
  flame.UpdateParams(0.3f);
  EXPECT_EQ(flame.frameA, frame);
  EXPECT_EQ(flame.pos.y, 270.0f);
  pauses = 0;
  flame.UpdateParams(0.1f);
  EXPECT_EQ(flame.pos.y, 271.0f);
}

TEST_F(SpriteAnimaTest, OnlyASpeedAndASecondFrameMakeAFrameAnimator) {
  struct Case {
    const char* what;
    const char* path;
    int cols;
    float fps;
    bool framer;
  };
  // The first three rows take away the speed, then the second frame, from a working strip; the
  // last gets its two frames from separate pictures.
  const Case cases[] = {
      {"strip at 8 fps", "res/mainmenu/flame", 4, 8.0f, true},
      {"strip at 0 fps", "res/mainmenu/flame", 4, 0.0f, false},
      {"single cel at 8 fps", "res/mainmenu/sky", 1, 8.0f, false},
      {"frame list at 8 fps", "res/scenes/walk", 2, 8.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto info = MakeInfo(c.path);
    info->cols = c.cols;
    info->fps = c.fps;
    SpriteAnima sprite(*info, nullptr);
    EXPECT_TRUE(sprite.HasImage());
    EXPECT_EQ(ParamsOf(sprite).framer != nullptr, c.framer);
  }
  EXPECT_FALSE(app.IsShuttingDown());
}

TEST_F(SpriteAnimaTest, ScaleAndTilingFollowTheDescription) {
  auto info = MakeInfo("res/mainmenu/sky");
  info->scale = 1.5f;
  info->rect[2] = 100;
  info->rect[3] = 1;
  info->tiledist[0] = 4.0f;
  SpriteAnima sprite(*info, nullptr);
  animatest::SpriteParams params = ParamsOf(sprite);
  ASSERT_NE(params.scale, nullptr);
  EXPECT_EQ(params.scale->scale, Vector2(1.5f, 1.5f));
  ASSERT_NE(params.tiler, nullptr);
  EXPECT_FALSE(params.tiler->scissor);
  EXPECT_EQ(params.tiler->spacingX, 4.0f);

  // So close to 1, the scale counts as none and no scale node is made. The rect keeps its width of
  // 100, but with rect[3] at 0 there is no tiler either.
  info->scale = 1.005f;
  info->rect[3] = 0;
  SpriteAnima plain(*info, nullptr);
  EXPECT_EQ(ParamsOf(plain).scale, nullptr);
  EXPECT_EQ(ParamsOf(plain).tiler, nullptr);
}

// The fatal report names the picture (the program then ends; this test's
// application only records the report).
TEST_F(SpriteAnimaTest, WithoutAPictureOrAFirstFrameTheFatalReportNamesThePicture) {
  auto info = MakeInfo("res/scenes/gone");
  SpriteAnima sprite(*info, nullptr);
  EXPECT_FALSE(sprite.HasImage());
  ASSERT_EQ(app.popups.size(), 1u);
  // Searching from position 0 only makes this a test for the beginning of the text; the folder
  // named after it differs from run to run.
  EXPECT_EQ(app.popups[0].rfind("Unable to load image: res/scenes/gone (content looked for in ", 0), 0u)
      << app.popups[0];
  sprite.DrawAt(nullptr, Vector3());  // nothing to draw, nothing touched
}

}  // namespace
