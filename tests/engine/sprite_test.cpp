// Sprites and their parameters through a recording render interface:
// crossfades, tiling, framers, colours and the fast and transformed paths.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "engine/any_properties.h"
#include "engine/sgx/sgx_context.h"
#include "engine/sgx/sgx_sprite.h"
#include "engine/sgx/sgx_sprite_params.h"
#include "framework/image.h"
#include "tests/engine/recording_render.h"

namespace {

using Orix::SGxSprite;
using scenetest::RecordingRender;

// A 16x4 strip of four 4x4 cels, and two single images; never drawn, so
// they need no atlas.
struct Images {
  // The strip has to divide evenly: 16 wide over 4 columns gives cels 4 wide, so cel n starts at x
  // = 4 * n, which the source rectangles below rely on.
  Images() {
    strip.width = 16;
    strip.height = 4;
    strip.columns = 4;
    // The 8x8 size is what the tiler tests build their cell sizes from.
    for (Stage::Image* single : {&one, &two}) single->width = single->height = 8;
  }
  Stage::Image strip, one, two;
};

// Hands the animator a fixed (current, next, fraction).
class FixedFrames : public Orix::AnimaOf<Orix::FrameTuple> {
 public:
  // The return value is the weight of this anima. The tuple is written out even when the weight is
  // 0, so a test can tell whether the caller respects the weight or simply takes the value.
  float GetValue(float /*step*/, Orix::FrameTuple& out) override {
    out = value;
    return weight;
  }
  bool ReadKeyFrames(VFS::IOArchive& /*archive*/) override { return false; }
  Orix::FrameTuple value;
  float weight = 1.0f;
};

// Only the position is set. The rest keeps the defaults of SGxContext, so a test that changes one
// more field knows which field caused the result.
Orix::SGxContext At(float x, float y) {
  Orix::SGxContext context;
  context.pos = {x, y, 0.0f};
  return context;
}

// Keeps the order of the recorded calls, so element i is the i-th image put on screen. Clips and
// other state calls are left out, since the number of draws is itself checked.
std::vector<scenetest::DrawCall> Draws(const RecordingRender& render) {
  std::vector<scenetest::DrawCall> draws;
  for (const auto& call : render.calls)
    if (call.op == "image" || call.op == "transform") draws.push_back(call);
  return draws;
}

// Crossfade counts in 256ths, so 128 is the middle of the blend. In the simple mode the first
// frame stays opaque and only the second is faded over it. The additive mode fades both frames of
// a frame list, but on a strip it draws just the first cel, unfaded.
TEST(SpriteCrossfade, TheCrossfadeTableAtHalfWeight) {
  Images images;
  std::vector<Stage::Image*> list = {&images.one, &images.two};
  struct Case {
    const char* name;
    bool additive;
    bool frameList;
    // The length of this list is also the expected number of draws.
    std::vector<Color> colours;  // per drawn frame
    std::vector<int> sources;    // x of the cel drawn
  };
  const Case cases[] = {
      {"simple", false, false, {kOpaqueWhite, Color(254, 254, 254, 127)}, {0, 4}},
      {"additive list", true, true, {Color(254, 254, 254, 126), Color(254, 254, 254, 127)}, {0, 0}},
      {"additive strip", true, false, {kOpaqueWhite}, {0}},
  };
  for (const Case& c : cases) {
    boost::intrusive_ptr<SGxSprite> sprite = new SGxSprite(&images.strip, false, false);
    // The sprite is given its own heap copy, so the local list can serve the next case. After this
    // call the frames come from the list and no longer from the strip.
    if (c.frameList) sprite->SetFrames(new std::vector<Stage::Image*>(list));
    sprite->frameA = 0;
    sprite->frameB = 1;
    sprite->crossfade = 128;
    sprite->crossfadeAdditive = c.additive;
    RecordingRender render;
    sprite->Render(render, At(50, 60));
    const auto draws = Draws(render);
    ASSERT_EQ(draws.size(), c.colours.size()) << c.name;
    for (size_t i = 0; i < draws.size(); ++i) {
      // A draw without colourising has no meaningful colour of its own, so it is compared as
      // opaque white. This lets one column of the table cover both kinds of draw.
      const Color drawn = draws[i].colorize ? draws[i].color : kOpaqueWhite;
      EXPECT_EQ(drawn, c.colours[i]) << c.name << " frame " << i;
      EXPECT_EQ(draws[i].src.x, c.sources[i]) << c.name << " frame " << i;
      EXPECT_EQ(draws[i].a, Vector2(50, 60));
    }
    // With a frame list both frames are drawn from x 0 of their own image, so the source check
    // above cannot tell them apart and the image pointers have to.
    if (c.frameList) {
      EXPECT_EQ(draws[0].image, &images.one);
      EXPECT_EQ(draws[1].image, &images.two);
    }
    EXPECT_EQ(render.pushes, render.pops);
  }
}

// The framer turns (current, next, fraction) into the sprite's fields. The crossfade is the
// fraction times 256, cut to a whole number: 0.9 gives 230.4, so 230. The lower frame goes into
// frameA, so for 3 -> 0 the roles swap and the weight is turned round: 0.25 gives 64, stored as
// 256 - 64 = 192. A frameB of -1 means that no second frame is drawn, as when both frames are the
// same.
TEST(SpriteCrossfade, TheCrossfadeFramerSetsWeightsAndWrapsAround) {
  Images images;
  struct Case {
    Orix::FrameTuple value;
    int mode;
    int frameA, frameB, crossfade;
  };
  const Case cases[] = {
      {{1, 2, 0.5f}, 1, 1, 2, 128},  {{1, 2, 0.5f}, 3, 1, 2, 128},
      {{1, 2, 0.5f}, 2, 1, -1, 0},    // "Off": the lower frame only
      {{3, 0, 0.25f}, 1, 0, 3, 192},  // wrap-around: lo 0, hi 3, 256 - 64
      {{3, 0, 0.0f}, 1, 3, -1, 0},    // wrap-around at fraction 0 shows the current frame
      {{2, 2, 0.7f}, 1, 2, -1, 0},   {{1, 2, 0.9f}, 1, 1, 2, 230},
  };
  for (const Case& c : cases) {
    boost::intrusive_ptr<SGxSprite> sprite = new SGxSprite(&images.strip, false, false);
    // The test keeps its own reference next to the sprite's, because it still needs the framer's
    // animator and frame count after adding it.
    boost::intrusive_ptr<Orix::CrossfadeFramerWrapper> framer = new Orix::CrossfadeFramerWrapper(c.mode);
    sprite->AddParam(framer.get());
    // The count is filled in when the framer is added, from the four columns of the strip.
    EXPECT_EQ(framer->frameCount, 4);
    boost::intrusive_ptr<FixedFrames> frames = new FixedFrames;
    frames->value = c.value;
    framer->animator->AddAnima(frames.get());
    // FixedFrames ignores the step, so its length has no influence on the expected values.
    sprite->UpdateParams(0.01f);
    EXPECT_EQ(sprite->frameA, c.frameA) << c.value.e0 << "->" << c.value.e1 << " mode " << c.mode;
    EXPECT_EQ(sprite->frameB, c.frameB) << c.value.e0 << "->" << c.value.e1 << " mode " << c.mode;
    EXPECT_EQ(sprite->crossfade, c.crossfade) << c.value.e0 << "->" << c.value.e1 << " mode " << c.mode;
    // The additive flag belongs to a running blend in mode 3. Without a blend it has to be off,
    // even in that mode.
    EXPECT_EQ(sprite->crossfadeAdditive, c.mode == 3 && c.crossfade > 0);
  }
}

// One sprite goes through all the updates, so every step starts from the state the previous one
// left. That is how a crossfade value or second frame left over from an earlier blend would show
// up.
TEST(SpriteCrossfade, TheGlobalSwitchAndTheEndOfABlend) {
  Images images;
  boost::intrusive_ptr<SGxSprite> sprite = new SGxSprite(&images.strip, false, false);
  boost::intrusive_ptr<Orix::CrossfadeFramerWrapper> framer = new Orix::CrossfadeFramerWrapper(1);
  sprite->AddParam(framer.get());
  boost::intrusive_ptr<FixedFrames> frames = new FixedFrames;
  framer->animator->AddAnima(frames.get());
  frames->value = {1, 2, 0.5f};
  sprite->UpdateParams(0.01f);
  EXPECT_EQ(sprite->crossfade, 128);
  // A whole frame later the blend is over.
  frames->value = {2, 3, 0.0f};
  sprite->UpdateParams(0.01f);
  EXPECT_EQ(sprite->frameA, 2);
  EXPECT_EQ(sprite->crossfade, 0);
  // The switch is global and would leak into other tests, so it is off for a single update and put
  // back before anything is checked. While it is off there is no blend: three quarters of the way
  // from 2 to 3 shows frame 3 alone.
  Orix::gCrossfadeEnabled = false;
  frames->value = {2, 3, 0.75f};
  sprite->UpdateParams(0.01f);
  Orix::gCrossfadeEnabled = true;
  EXPECT_EQ(sprite->frameA, 3);
  EXPECT_EQ(sprite->crossfade, 0);
  // A weight of 0 changes nothing.
  frames->weight = 0.0f;
  // If applied, this value would set frameA to 0 with a half blend, so a frameA still at 3 proves
  // that it was ignored.
  frames->value = {0, 1, 0.5f};
  sprite->UpdateParams(0.01f);
  EXPECT_EQ(sprite->frameA, 3);
}

TEST(SpriteFramer, AFourCelStripLoopsAndPingPongs) {
  Images images;
  struct Case {
    int bound;
    std::vector<int> frames;
  };
  // 4 frames a second, stepped by 0.3 s: time 1.2, 2.4, 3.6, 4.8, ...
  const Case cases[] = {
      {Orix::kAnimaBoundLooped, {1, 2, 3, 0, 2, 3, 0, 1, 2, 0}},
      {Orix::kAnimaBoundPingPong, {1, 2, 3, 3, 1, 0, 0, 1, 2, 3}},
  };
  for (const Case& c : cases) {
    boost::intrusive_ptr<SGxSprite> sprite = new SGxSprite(&images.strip, false, false);
    sprite->AddParam(new Orix::SGxSpriteSimpleFramer(4.0f, c.bound));
    std::vector<int> seen;
    for (size_t i = 0; i < c.frames.size(); ++i) {
      sprite->UpdateParams(0.3f);
      seen.push_back(sprite->frameA);
    }
    EXPECT_EQ(seen, c.frames) << "bound " << c.bound;
    RecordingRender render;
    sprite->Render(render, At(0, 0));
    ASSERT_EQ(Draws(render).size(), 1u);
    // The frame is also followed into the draw: the source rectangle has to be the cel of the last
    // frame reached.
    EXPECT_EQ(Draws(render)[0].src, Stage::TRect<int>(4 * sprite->frameA, 0, 4, 4));
  }
  boost::intrusive_ptr<SGxSprite> still = new SGxSprite(&images.strip, false, false);
  still->AddParam(new Orix::SGxSpriteSimpleFramer(0.0f, Orix::kAnimaBoundLooped));
  // The frame is set by hand after the framer is added. At a rate of 0 the framer never advances,
  // so ten updates have to leave it alone.
  still->frameA = 2;
  for (int i = 0; i < 10; ++i) still->UpdateParams(0.3f);
  EXPECT_EQ(still->frameA, 2);
}

TEST(SpriteTiler, CellsOverlapByHalfAPixel) {
  Images images;
  boost::intrusive_ptr<SGxSprite> sprite = new SGxSprite(&images.one, false, false);
  sprite->pos = {12, 12, 0};
  sprite->AddParam(new Orix::SGxSpriteTiler({10, 10, 30, 20}, 2.0f, 0.0f, false));
  RecordingRender render;
  sprite->Render(render, At(12, 12));
  const auto draws = Draws(render);
  // Cells of 10x8 anchored at (7, 8); steps of 9.5 and 7.5 from the cell
  // holding (10, 10): x 7, 16.5, 26, 35.5; y 8, 15.5, 23.
  ASSERT_EQ(draws.size(), 12u);
  // Collects the distinct coordinates in order of first appearance, so the check does not depend
  // on whether rows or columns are walked first.
  std::vector<float> xs, ys;
  for (const auto& draw : draws) {
    if (std::find(xs.begin(), xs.end(), draw.a.x) == xs.end()) xs.push_back(draw.a.x);
    if (std::find(ys.begin(), ys.end(), draw.a.y) == ys.end()) ys.push_back(draw.a.y);
  }
  // Draw positions are cell centres, not corners: half a cell, 5 across and 4 down, is added to
  // the corners above. So (7, 8) becomes (12, 12), the position of the sprite itself.
  EXPECT_EQ(xs, (std::vector<float>{12.0f, 21.5f, 31.0f, 40.5f}));
  EXPECT_EQ(ys, (std::vector<float>{12.0f, 19.5f, 27.0f}));
  // Every clip set while drawing is the area; the last one puts back the old clip.
  ASSERT_GE(render.clips.size(), 2u);
  for (size_t i = 0; i + 1 < render.clips.size(); ++i) {
    EXPECT_EQ(render.clips[i], Stage::TRect<int>(10, 10, 30, 20));
  }
}

// A tiled area so far out that a step no longer moves a float position, or
// with more cells than one sprite draws, still ends: its cells are counted.
TEST(SpriteTiler, FarAwayOrCountlessCellsEndWithABoundedCount) {
  Images images;
  // Near 2,000,000,000 neighbouring floats are 128 apart, so adding 9.5 gives the same number back
  // and a loop waiting for the position to pass the edge would not end. The second area would need
  // about 210 million columns. In the third, a width of 8 with a spacing of -9 leaves a cell of
  // -1, so a step would not move forward.
  struct Case {
    Stage::TRect<int> area;
    float spacing;
    bool drawn;
  } cases[] = {
      {{2000000000, 2000000000, 100, 200}, 2.0f, true},  // steps of 9.5 and 7.5 below a float's step there
      {{0, 0, 2000000000, 2000000000}, 2.0f, false},     // beyond the most cells one sprite draws
      {{0, 0, 100000, 1}, -9.0f, false},                 // no width left to step by
  };
  for (const Case& c : cases) {
    boost::intrusive_ptr<SGxSprite> sprite = new SGxSprite(&images.one, false, false);
    // The sprite sits on the corner of the area, so the cells are anchored right beside it even in
    // the far case.
    sprite->pos = {static_cast<float>(c.area.x), static_cast<float>(c.area.y), 0};
    sprite->AddParam(new Orix::SGxSpriteTiler(c.area, c.spacing, 0.0f, false));
    RecordingRender render;
    sprite->Render(render, At(sprite->pos.x, sprite->pos.y));
    EXPECT_EQ(Draws(render).empty(), !c.drawn) << c.area.x << " " << c.area.width;
    // The limit is 65536 draws. The one case that draws needs only a few hundred: about 11 steps
    // across and 27 down.
    EXPECT_LE(Draws(render).size(), 1u << 16) << c.area.x << " " << c.area.width;
  }
}

TEST(SpriteRender, ColourParametersAndPaths) {
  Images images;
  // A colour parameter with alpha 0 hides the sprite.
  boost::intrusive_ptr<SGxSprite> hidden = new SGxSprite(&images.one, false, false);
  hidden->AddParam(new Orix::SGxSpriteColor(Color(255, 255, 255, 0)));
  RecordingRender none;
  hidden->Render(none, At(0, 0));
  EXPECT_TRUE(Draws(none).empty());
  // Pushes and pops have to balance even when the sprite leaves without drawing.
  EXPECT_EQ(none.pushes, none.pops);

  // White context, no colour parameter: no colourising, the fast path.
  boost::intrusive_ptr<SGxSprite> plain = new SGxSprite(&images.one, false, true);
  RecordingRender fast;
  Orix::SGxContext context = At(5, 6);
  // The context is turned by 0.01 radians, which is below the rotation threshold, so the sprite
  // still takes the fast path and the turn is not drawn.
  context.cosine = std::cos(0.01f);
  context.sine = std::sin(0.01f);
  plain->Render(fast, context);
  ASSERT_EQ(Draws(fast).size(), 1u);
  EXPECT_EQ(Draws(fast)[0].op, "image");
  EXPECT_FALSE(Draws(fast)[0].colorize);
  // The sprite is built with true as its last argument, unlike the others in these tests, and its
  // draw carries mode 1.
  EXPECT_EQ(Draws(fast)[0].drawMode, 1);

  // Each reason for the transformed path alone, however small its turn or
  // stretch: a rotation or scale past their thresholds, a rotater or a scale
  // parameter (one within 0.1 of 1 too), the always-transformed flag, a clip
  // polygon, an animated transform above.
  struct Case {
    const char* name;
    float angle;
    Vector2 scale;
    bool rotater;
    Vector2 scaleParam;  // (1, 1): none
    bool flag, clip, animated;
  };
  const Case transformed[] = {
      {"rotated", 0.2f, {1, 1}, false, {1, 1}, false, false, false},
      {"scaled", 0.0f, {1.2f, 1}, false, {1, 1}, false, false, false},
      {"rotater", 0.0f, {1, 1}, true, {1, 1}, false, false, false},
      {"a scale parameter near 1", 0.0f, {1, 1}, false, {1.02f, 1}, false, false, false},
      {"the always-transformed flag", 0.0f, {1, 1}, false, {1, 1}, true, false, false},
      {"a clip polygon", 0.0f, {1, 1}, false, {1, 1}, false, true, false},
      {"an animated transform above", 0.0f, {1, 1}, false, {1, 1}, false, false, true}};
  for (const Case& c : transformed) {
    boost::intrusive_ptr<SGxSprite> sprite = new SGxSprite(&images.one, false, false);
    sprite->angle = c.angle;
    // The rotater starts at angle 0 with speed 0, so its presence alone, not a turn, has to select
    // the transformed path.
    if (c.rotater) sprite->AddParam(new Orix::SGxSimpleSpriteRotater(0.0f, 0.0f));
    // Added only where the row asks for it. A scale parameter forces the transformed path whatever
    // its value, so adding (1, 1) to the other rows would hide the reason they test.
    if (c.scaleParam != Vector2(1, 1)) sprite->AddParam(new Orix::SGxSpriteScale(c.scaleParam));
    if (c.flag) sprite->flags |= SGxSprite::kTransformed;
    sprite->AddParam(new Orix::SGxSpriteColor(Color(255, 0, 0, 255)));
    RecordingRender render;
    Orix::SGxContext scaled = At(5, 6);
    scaled.scale = c.scale;
    // Only the count is set, as a count above 0 is enough to select the path.
    scaled.clipCount = c.clip ? 1 : 0;
    scaled.animated = c.animated;
    sprite->Render(render, scaled);
    ASSERT_FALSE(Draws(render).empty()) << c.name;
    EXPECT_EQ(Draws(render).back().op, "transform") << c.name;
    EXPECT_NEAR(Draws(render).back().angle, c.angle, 1e-6f) << c.name;
    // The scale of the context and that of the parameter are multiplied, axis by axis.
    EXPECT_EQ(Draws(render).back().b, Vector2(c.scale.x * c.scaleParam.x, c.scale.y * c.scaleParam.y)) << c.name;
    EXPECT_TRUE(Draws(render).back().colorize) << c.name;
    // The full channels of the parameter arrive as 254, not 255: multiplying colours loses one
    // step, while 0 stays 0.
    EXPECT_EQ(Draws(render).back().color, Color(254, 0, 0, 254)) << c.name;
  }
}

// Only the exact spellings of the full key select modes 3, 2 and 0. A key that merely matches the
// crossfade prefix without regard to case falls back to mode 1, so "FRAMER.CROSSFADE.Off" blends
// although it ends in "Off". The DisableCrossfade property overrides the key and gives a plain
// wrapper.
TEST(SpriteFramerBinding, KeysChooseTheFramerKind) {
  Images images;
  struct Case {
    const char* key;
    bool disabled;
    int mode;  // -1: a plain framer wrapper
  };
  const Case cases[] = {
      {"Framer.Crossfade.StaticAdditive", false, 3},
      {"Framer.Crossfade.Off", false, 2},
      {"Framer.Crossfade.Original", false, 0},
      {"Framer.Crossfade.Simple", false, 1},
      {"Framer.Crossfade", false, 1},
      {"Framer.Crossfade.off", false, 1},
      {"framer.crossfade.simple", false, 1},
      {"FRAMER.CROSSFADE.Off", false, 1},
      {"framer.crossfade", true, -1},
      {"Framer.Crossfade.Simple", true, -1},
      {"Framer", false, -1},
  };
  for (const Case& c : cases) {
    Orix::AnyProperties properties;
    if (c.disabled) properties.FindOrCreate("DisableCrossfade") = true;
    // The sprite code is handed the address of a local object, so it is reset to null below,
    // before that object goes away and before an assertion can leave the test early.
    Orix::SetSpriteProperties(&properties);
    boost::intrusive_ptr<SGxSprite> sprite = new SGxSprite(&images.strip, false, false);
    sprite->AddParam(new Orix::SGxSpriteSimpleFramer(1.0f, 0));
    boost::intrusive_ptr<FixedFrames> frames = new FixedFrames;
    sprite->BindFramerAnima(c.key, frames.get());
    Orix::SetSpriteProperties(nullptr);
    // The sprite already had a simple framer, so a count of 1 shows that the wrapper took its
    // place and was not added beside it.
    ASSERT_EQ(sprite->params.size(), 1u) << c.key;
    auto* wrapper = dynamic_cast<Orix::FramerWrapper*>(sprite->params[0].get());
    ASSERT_NE(wrapper, nullptr) << c.key;
    // The crossfade wrapper is itself a FramerWrapper, so the first cast succeeds for both kinds
    // and this second one tells them apart.
    auto* crossfade = dynamic_cast<Orix::CrossfadeFramerWrapper*>(wrapper);
    EXPECT_EQ(crossfade ? crossfade->mode : -1, c.mode) << c.key;
    // A second anima goes to the same wrapper.
    sprite->BindFramerAnima(c.key, new FixedFrames);
    EXPECT_EQ(sprite->params.size(), 1u);
  }
}

}  // namespace
