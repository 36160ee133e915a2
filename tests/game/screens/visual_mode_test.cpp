// Visual modes and scene fades: every colour curve of a fade, both ways, with
// a channel that does not change; the overlay and window layout of both
// visual modes; their decoration read from a level board file.
#include "game/screens/scene_fade.h"
#include "game/screens/visual_mode.h"

#include <gtest/gtest.h>

#include <vector>

#include "engine/sgx/sgx_context.h"
#include "framework/image.h"
#include "tests/engine/recording_render.h"
#include "tests/game/screens/cutscene_test_support.h"

namespace {

constexpr float kStep = 0.25f;

struct FadeCase {
  const char* what;
  Color a, b;
  float duration;
  bool reverse;
  // The shown colour after each update of 0.25 s.
  std::vector<Color> curve;
};

class SceneFadeCurve : public testing::TestWithParam<FadeCase> {};

TEST_P(SceneFadeCurve, RunsLinearlyAndStops) {
  const FadeCase& c = GetParam();
  SceneFade fade(c.a, c.b, c.duration, -10.0f);
  fade.Start(c.duration, c.reverse);
  for (size_t i = 0; i < c.curve.size(); ++i) {
    fade.Update(kStep);
    const Color shown = fade.GetShown();
    EXPECT_EQ(shown.r, c.curve[i].r) << c.what << " update " << i;
    EXPECT_EQ(shown.g, c.curve[i].g) << c.what << " update " << i;
    EXPECT_EQ(shown.b, c.curve[i].b) << c.what << " update " << i;
    EXPECT_EQ(shown.a, c.curve[i].a) << c.what << " update " << i;
  }
  EXPECT_FALSE(fade.IsActive());
  fade.Update(kStep);
  const Color last = fade.GetShown();
  EXPECT_EQ(last.a, c.curve.back().a) << "an idle fade stays";
}

INSTANTIATE_TEST_SUITE_P(
    Table, SceneFadeCurve,
    testing::Values(
        // B to A: the alpha runs 200 -> 0 over the second.
        FadeCase{"alpha down", {0, 0, 0, 0}, {0, 0, 0, 200}, 1.0f, false,
                 {{0, 0, 0, 150}, {0, 0, 0, 100}, {0, 0, 0, 50}, {0, 0, 0, 0}}},
        // A to B with reverse.
        FadeCase{"alpha up", {0, 0, 0, 0}, {0, 0, 0, 200}, 1.0f, true,
                 {{0, 0, 0, 50}, {0, 0, 0, 100}, {0, 0, 0, 150}, {0, 0, 0, 200}}},
        // Red falls from A to B: that channel stays at A without reverse, at B
        // with it; blue rises and runs.
        FadeCase{"a channel below A", {200, 0, 0, 255}, {100, 0, 100, 255}, 0.5f, false,
                 {{200, 0, 50, 255}, {200, 0, 0, 255}}},
        FadeCase{"a channel below A, reversed", {200, 0, 0, 255}, {100, 0, 100, 255}, 0.5f, true,
                 {{100, 0, 50, 255}, {100, 0, 100, 255}}},
        // No duration: colour B, still.
        FadeCase{"no duration", {0, 0, 0, 0}, {10, 20, 30, 40}, 0.0f, false, {{10, 20, 30, 40}}}));

TEST(SceneFade, DrawsTheBoardOnlyWhileRunningOrVisible) {
  SceneFade fade({0, 0, 0, 0}, {0, 0, 0, 200}, 2.0f, -10.0f);
  scenetest::RecordingRender render;
  Orix::SGxContext at;
  fade.Draw(render, at);
  EXPECT_TRUE(render.calls.empty());  // idle and transparent
  fade.Start(2.0f, false);
  fade.Update(0.5f);
  fade.Draw(render, at);
  ASSERT_EQ(render.calls.size(), 1u);
  EXPECT_EQ(render.calls[0].op, "fill");
  EXPECT_FLOAT_EQ(render.calls[0].b.x, 1024.0f);
  EXPECT_FLOAT_EQ(render.calls[0].b.y, 768.0f);
  EXPECT_EQ(render.calls[0].color.a, 150);
  EXPECT_TRUE(render.calls[0].colorize);
  for (int i = 0; i < 8; ++i) fade.Update(0.25f);
  render.calls.clear();
  fade.Draw(render, at);
  EXPECT_TRUE(render.calls.empty());
  EXPECT_FLOAT_EQ(fade.GetPosition().z, -10.0f);
}

class VisualModeTest : public cuttest::ContentCutSceneTest {};

TEST_F(VisualModeTest, ColourModeFillsAroundASquareWindow) {
  // IMAGE_LOADING_PROGRESS is 200 x 12: the colour mode's window is 200 x 200.
  VisualMode mode(10, 20, 30, 200, "IMAGE_LOADING_PROGRESS", -5.0f, "", "");
  EXPECT_TRUE(mode.IsColourMode());
  scenetest::RecordingRender render;
  Orix::SGxContext at;
  mode.Draw(render, at);
  ASSERT_EQ(render.calls.size(), 1u);  // the window is not shown: all the board
  EXPECT_EQ(render.calls[0].op, "fill");
  EXPECT_EQ(render.calls[0].color.b, 30);

  mode.windowShown = true;
  mode.x = 400.7f;
  mode.y = 300.0f;
  EXPECT_EQ(mode.WindowRect(), (Stage::TRect<int>{300, 200, 200, 200}));
  render.calls.clear();
  mode.Draw(render, at);
  ASSERT_EQ(render.calls.size(), 5u);
  const std::vector<Stage::TRect<int>> bands = {
      {0, 0, 300, 768}, {300, 0, 200, 200}, {500, 0, 524, 768}, {300, 400, 200, 368}};
  for (size_t i = 0; i < bands.size(); ++i) {
    EXPECT_EQ(render.calls[i].op, "fill");
    EXPECT_FLOAT_EQ(render.calls[i].a.x, static_cast<float>(bands[i].x)) << i;
    EXPECT_FLOAT_EQ(render.calls[i].a.y, static_cast<float>(bands[i].y)) << i;
    EXPECT_FLOAT_EQ(render.calls[i].b.x, static_cast<float>(bands[i].width)) << i;
    EXPECT_FLOAT_EQ(render.calls[i].b.y, static_cast<float>(bands[i].height)) << i;
    EXPECT_EQ(render.calls[i].color.a, 200);
  }
  EXPECT_EQ(render.calls[4].op, "image");
  EXPECT_FLOAT_EQ(render.calls[4].a.x, 400.7f);
  EXPECT_EQ(render.calls[4].color.r, 255);  // the window in its own colours
  EXPECT_EQ(render.pushes, render.pops);
}

TEST_F(VisualModeTest, ImageModeDrawsTheOverlayClippedToEachBand) {
  VisualMode mode("IMAGE_LOADING_PROGRESS_BG", "IMAGE_LOADING_PROGRESS", -5.0f, "", "");
  EXPECT_FALSE(mode.IsColourMode());
  mode.windowShown = true;
  mode.x = 512.0f;
  mode.y = 384.0f;
  EXPECT_EQ(mode.WindowRect(), (Stage::TRect<int>{412, 378, 200, 12}));
  scenetest::RecordingRender render;
  mode.Draw(render, Orix::SGxContext());
  ASSERT_EQ(render.calls.size(), 5u);
  ASSERT_EQ(render.clips.size(), 4u);
  EXPECT_EQ(render.clips[1], (Stage::TRect<int>{412, 0, 200, 378}));
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(render.calls[static_cast<size_t>(i)].a.x, 512.0f);
  EXPECT_NE(render.calls[0].image, render.calls[4].image);
}

TEST_F(VisualModeTest, CarriesTheDecorationOfALevelBoardFile) {
  VisualMode mode(0, 0, 0, 255, "IMAGE_LOADING_PROGRESS", -5.0f, "res/locations/Demo/Hall", "");
  // The Hall's board: its background, the moon and its light, the fish tank and one picture a
  // hidden object (22 animas), and three particle systems.
  EXPECT_EQ(mode.GetAnimaCount(), 22u);
  EXPECT_EQ(mode.GetParticleSystemCount(), 3u);
  EXPECT_EQ(mode.GetGroup()->children.size(), 25u);
  ASSERT_NE(mode.FindAnima("MoonGlow"), nullptr);
  ASSERT_NE(mode.FindAnima("Moon"), nullptr);
  EXPECT_EQ(mode.FindAnima("Sun"), nullptr);
  EXPECT_FLOAT_EQ(mode.GetScene()->pos.x, 240.0f);
  EXPECT_FLOAT_EQ(mode.GetScene()->pos.y, 145.0f);  // 320 x 350 / 768
  EXPECT_EQ(mode.GetSound(), -1);
  EXPECT_FLOAT_EQ(mode.GetPosition().x, 240.0f);
  EXPECT_FLOAT_EQ(mode.GetPosition().y, 125.0f);
}

}  // namespace
