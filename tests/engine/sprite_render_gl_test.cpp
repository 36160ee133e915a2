// Sprites drawn with OpenGL ES: the cels of a strip, and the render-target
// crossfade between two of them.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/sgx/sgx_context.h"
#include "engine/sgx/sgx_image_sprite.h"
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

  Orix::SGxImageSprite* Sprite(Stage::Image* image = nullptr) {
    sprites_.push_back(new Orix::SGxImageSprite(image ? image : atlas_->strip(), false, false));
    return sprites_.back().get();
  }
  void Draw(Orix::SGxImageSprite* sprite, float x, float y) {
    Orix::SGxContext context;
    context.pos = {x, y, 0.0f};
    sprite->Render(render_, context);
  }
  Rgba Probe(int x, int y) {
    if (pixels_.empty()) pixels_ = frame_->ReadWindow();
    return frame_->Pixel(pixels_, x, y);
  }

  std::vector<boost::intrusive_ptr<Orix::SGxImageSprite>> sprites_;
};

TEST_F(SpriteGl, EachFrameDrawsItsCelCentredOnThePosition) {
  for (int frame = 0; frame < 4; ++frame) {
    Orix::SGxImageSprite* sprite = Sprite();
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
  Orix::SGxImageSprite* sprite = Sprite();
  boost::intrusive_ptr<Orix::CrossfadeFramerWrapper> framer =
      new Orix::CrossfadeFramerWrapper(Orix::CrossfadeFramerWrapper::kRenderTarget);
  sprite->AddParam(framer.get());
  ASSERT_TRUE(sprite->target);
  sprite->frameA = 0;  // red
  sprite->frameB = 1;  // green
  sprite->crossfade = 128;
  Draw(sprite, 100.0f, 100.0f);

  // The simple crossfade of the same pair beside it, for comparison.
  Orix::SGxImageSprite* simple = Sprite();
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
  Orix::SGxImageSprite* sprite = Sprite(atlas_->framedStrip());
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
  // The target is drawn filtered: probes keep clear of the colours' border.
  for (const auto& [x, want] : {std::pair{97, red}, std::pair{101, green}, std::pair{102, green}}) {
    const Rgba got = Probe(x, 100);
    EXPECT_TRUE(gltest::Near(got, want, kTolerance)) << "x " << x << ": " << gltest::Describe(got);
  }
}

}  // namespace
