// Sprites drawn with OpenGL ES: the cels of a strip, and the render-target
// crossfade between two of them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "engine/sgx/sgx_context.h"
#include "engine/sgx/sgx_sprite.h"
#include "engine/sgx/stage_render.h"
#include "framework/graphics.h"
#include "tests/engine/scene_gl_support.h"

namespace {

using gltest::Rgba;

constexpr int kTolerance = 12;
const Rgba kBlack{0, 0, 0, 255};

class SpriteGl : public scenetest::StripFrameTest {
 protected:
  void TearDown() override {
    sprites_.clear();
    StripFrameTest::TearDown();
  }

  Orix::SGxSprite* Sprite(Stage::Image* image = nullptr) {
    sprites_.push_back(new Orix::SGxSprite(image ? image : atlas_->strip(), false, false));
    return sprites_.back().get();
  }
  void Draw(Orix::SGxSprite* sprite, float x, float y) {
    Orix::SGxContext context;
    context.pos = {x, y, 0.0f};
    sprite->Render(render_, context);
  }
  Rgba Probe(int x, int y) {
    if (pixels_.empty()) pixels_ = frame_->ReadWindow();
    return frame_->Pixel(pixels_, x, y);
  }

  std::vector<boost::intrusive_ptr<Orix::SGxSprite>> sprites_;
};

TEST_F(SpriteGl, EachFrameDrawsItsCelCentredOnThePosition) {
  for (int frame = 0; frame < 4; ++frame) {
    Orix::SGxSprite* sprite = Sprite();
    sprite->frameA = frame;
    Draw(sprite, 40.0f + 20.0f * frame, 40.0f);
  }
  for (int frame = 0; frame < 4; ++frame) {
    const Rgba got = Probe(40 + 20 * frame, 40);
    EXPECT_TRUE(gltest::Near(got, scenetest::kCelColours[frame], kTolerance))
        << "frame " << frame << ": " << gltest::Describe(got);
  }
  EXPECT_TRUE(gltest::Near(Probe(40, 46), kBlack, kTolerance));
}

TEST_F(SpriteGl, TheRenderTargetCrossfadeBlendsBothFramesAtHalfWeight) {
  Orix::SGxSprite* sprite = Sprite();
  boost::intrusive_ptr<Orix::CrossfadeFramerWrapper> framer =
      new Orix::CrossfadeFramerWrapper(Orix::CrossfadeFramerWrapper::kRenderTarget);
  sprite->AddParam(framer.get());
  ASSERT_TRUE(sprite->target);
  sprite->frameA = 0;  // red
  sprite->frameB = 1;  // green
  sprite->crossfade = 128;
  Draw(sprite, 100.0f, 100.0f);

  // The simple crossfade of the same pair beside it, for comparison.
  Orix::SGxSprite* simple = Sprite();
  simple->frameA = 0;
  simple->frameB = 1;
  simple->crossfade = 128;
  Draw(simple, 140.0f, 100.0f);

  frame_->WritePng(frame_->ReadWindow(), std::string(AL_FIXTURE_DIR) + "/../sprite_crossfade.png");
  const Rgba target = Probe(100, 100);
  EXPECT_TRUE(gltest::Near(target, Rgba{127, 128, 0, 255}, kTolerance)) << gltest::Describe(target);
  const Rgba blended = Probe(140, 100);
  EXPECT_TRUE(gltest::Near(blended, Rgba{128, 127, 0, 255}, kTolerance)) << gltest::Describe(blended);
  EXPECT_TRUE(gltest::Near(Probe(100, 110), kBlack, kTolerance));
}

// A strip that is an include of another, drawn 4 pixels in: the crossfade
// takes each cel's pixels from where the include puts them.
TEST_F(SpriteGl, TheRenderTargetCrossfadeOfAnIncludedStripTakesTheIncludedPixels) {
  Orix::SGxSprite* sprite = Sprite(atlas_->framedStrip());
  boost::intrusive_ptr<Orix::CrossfadeFramerWrapper> framer =
      new Orix::CrossfadeFramerWrapper(Orix::CrossfadeFramerWrapper::kRenderTarget);
  sprite->AddParam(framer.get());
  ASSERT_TRUE(sprite->target);
  // Cel 1 covers x 6 to 11 of the image: the strip's x 2 to 7, red then green.
  sprite->frameA = 1;
  sprite->frameB = 1;
  sprite->crossfade = 128;
  Draw(sprite, 100.0f, 100.0f);
  const Rgba red = scenetest::kCelColours[0], green = scenetest::kCelColours[1];
  // The target is drawn filtered: probes keep clear of the colours' border
  // and of the cel's last column (97 to 102 here).
  for (const auto& [x, want] : {std::pair{97, red}, std::pair{100, green}, std::pair{101, green}}) {
    const Rgba got = Probe(x, 100);
    EXPECT_TRUE(gltest::Near(got, want, kTolerance)) << "x " << x << ": " << gltest::Describe(got);
  }
}

// The pixels a sprite covers on the transformed path: the cel's corner at
// minus its integer half about the position, turned and scaled there, blitted
// half a pixel back as the fast path blits. Untransformed, both paths cover
// the same pixels, whether the cel's sides are even or odd.
TEST_F(SpriteGl, TheTransformedPathPlacesTheCelAsTheFastPathDoes) {
  enum Path { kFast, kTransformed, kTarget };
  struct Case {
    const char* what;
    int columns;  // of the 16 x 4 strip: 4 gives 4 x 4 cels, 5 gives 3 x 4
    Path path;
    float angle;  // of the context, radians
    Vector2 scale;
    scenetest::CelBox box;  // relative to the position
  };
  const Case cases[] = {
      {"fast, even sides", 4, kFast, 0.0f, {1, 1}, {-2, 1, -2, 1}},
      {"transformed, even sides", 4, kTransformed, 0.0f, {1, 1}, {-2, 1, -2, 1}},
      {"fast, an odd width", 5, kFast, 0.0f, {1, 1}, {-1, 1, -2, 1}},
      {"transformed, an odd width", 5, kTransformed, 0.0f, {1, 1}, {-1, 1, -2, 1}},
      {"a quarter turn", 4, kTransformed, 1.5707964f, {1, 1}, {-1, 2, -2, 1}},
      {"doubled", 4, kTransformed, 0.0f, {2, 2}, {-5, 2, -5, 2}},
      {"a render-target crossfade", 4, kTarget, 0.0f, {1, 1}, {-2, 1, -2, 1}},
      {"a doubled render-target crossfade", 4, kTarget, 0.0f, {2, 2}, {-5, 2, -5, 2}},
  };
  const int columns = atlas_->strip()->columns;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const Case& c = cases[i];
    atlas_->strip()->columns = c.columns;
    Orix::SGxSprite* sprite = Sprite();
    if (c.path == kTransformed) sprite->flags |= Orix::SGxSprite::kTransformed;
    if (c.path == kTarget) {
      // Cel 0 crossfaded with itself: the target holds the red cel.
      sprite->AddParam(new Orix::CrossfadeFramerWrapper(Orix::CrossfadeFramerWrapper::kRenderTarget));
      ASSERT_TRUE(sprite->target);
      sprite->frameB = 0;
      sprite->crossfade = 128;
    }
    Orix::SGxContext context;
    context.pos = {40.0f + 60.0f * static_cast<float>(i), 40.0f, 0.0f};
    context.cosine = std::cos(c.angle);
    context.sine = std::sin(c.angle);
    context.scale = c.scale;
    sprite->Render(render_, context);
  }
  atlas_->strip()->columns = columns;
  for (size_t i = 0; i < std::size(cases); ++i) {
    const int base = 40 + 60 * static_cast<int>(i);
    const scenetest::CelBox box = scenetest::RedCelAround(base, 40, [&](int x, int y) { return Probe(x, y); });
    EXPECT_EQ(box, cases[i].box) << cases[i].what << ": " << box;
  }
}

}  // namespace
