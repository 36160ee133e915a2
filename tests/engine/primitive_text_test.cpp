// Rectangles, polylines, ellipses and text leaves drawn through a recording
// render interface.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "engine/sgx/sgx_context.h"
#include "engine/sgx/sgx_primitives.h"
#include "engine/sgx/sgx_text_nodes.h"
#include "framework/font.h"
#include "tests/engine/recording_render.h"

namespace {

using Orix::SGxContext;
using scenetest::RecordingRender;

// Six pixels a character, ascent 11 (half ascent 5).
class FixedFont : public Stage::Font {
 public:
  FixedFont() { ascent = 11; }
  int StringWidth(const std::string& text) override { return 6 * static_cast<int>(text.size()); }
  Stage::Font* Duplicate() override { return new FixedFont(*this); }
};

// Fields left alone here keep SGxContext's own defaults, so a test sets just the colour, scale,
// rotation or font it is about.
SGxContext At(float x, float y) {
  SGxContext context;
  context.pos = {x, y, 0.0f};
  return context;
}

// The low two bits of the flags place the rectangle across and the next two place it down; 0 and 3
// both centre it. With y growing downwards, the recorded corner is the top left one. Across, code
// 1 gives 100 - 40 = 60, code 2 gives 100 and centring gives 100 - 20 = 80. Down, code 1 gives 50,
// code 2 gives 50 - 20 = 30 and centring gives 40.
TEST(SGxRect, TheAlignmentCodePlacesTheRectangleAroundItsAnchor) {
  struct Case {
    uint32_t flags;
    Vector2 corner;
  };
  // A 40x20 rectangle anchored at (100, 50).
  const Case cases[] = {
      {0, {80, 40}},
      {3 | (3 << 2), {80, 40}},
      {1 | (1 << 2), {60, 50}},  // top-right corner at the anchor
      {2 | (2 << 2), {100, 30}},
      {2, {100, 40}},
      {1 << 2, {80, 50}},
  };
  for (const Case& c : cases) {
    boost::intrusive_ptr<Orix::SGxRect> rect =
        new Orix::SGxRect({0, 0, 0}, {40, 20, 0}, Color(200, 100, 50, 255), c.flags);
    RecordingRender render;
    SGxContext context = At(100, 50);
    context.color = Color(255, 255, 255, 128);
    rect->Draw(render, context);
    ASSERT_EQ(render.calls.size(), 1u);
    EXPECT_EQ(render.calls[0].op, "fill");
    EXPECT_EQ(render.calls[0].a, c.corner) << c.flags;
    EXPECT_EQ(render.calls[0].b, Vector2(40, 20));
    // Shape and context colours are multiplied with a division by 256, so even full white takes a
    // little off: 200 * 255 / 256 is 199, and the alpha 255 * 128 / 256 is 127.
    EXPECT_EQ(render.calls[0].color, Color(199, 99, 49, 127));
  }
}

// The size is scaled before it is centred: 10x10 becomes 20x30, so the corner lies 10 and 15 away
// from the anchor, at (40, 35).
TEST(SGxRect, TheContextScaleSizesTheRectangle) {
  boost::intrusive_ptr<Orix::SGxRect> rect = new Orix::SGxRect({0, 0, 0}, {10, 10, 0}, kOpaqueWhite, 0);
  RecordingRender render;
  SGxContext context = At(50, 50);
  context.scale = {2.0f, 3.0f};
  rect->Draw(render, context);
  ASSERT_EQ(render.calls.size(), 1u);
  EXPECT_EQ(render.calls[0].a, Vector2(40, 35));
  EXPECT_EQ(render.calls[0].b, Vector2(20, 30));
}

TEST(SGxEllipse, TwoSegmentsGiveNinePointsClosedOnTheFirst) {
  boost::intrusive_ptr<Orix::SGxEllipse> ellipse = new Orix::SGxEllipse({20, 10}, 2, kOpaqueWhite);
  // Two segments in each of four quarters make eight points, and the ninth repeats the first to
  // close the outline. Point 2 is therefore a quarter turn, and point 1 is at 45 degrees,
  // 0.7853982 radians.
  ASSERT_EQ(ellipse->PointCount(), 9);
  EXPECT_EQ(ellipse->Point(8), ellipse->Point(0));
  EXPECT_NEAR(ellipse->Point(2).x, 0.0f, 1e-5f);
  EXPECT_NEAR(ellipse->Point(2).y, 10.0f, 1e-5f);
  EXPECT_NEAR(ellipse->Point(1).x, 20.0f * std::cos(0.7853982f), 1e-4f);
}

// Drawn, an ellipse is one closed outline of four lines a segment; one that
// asks for more than 16384 segments a quarter turn is drawn with 16384.
TEST(SGxEllipse, TheOutlineIsClosedAndCappedAt16384SegmentsAQuarter) {
  const struct {
    int segments;
    size_t lines;
  } cases[] = {{1, 4}, {2, 8}, {16384, 65536}, {16385, 65536}, {100000, 65536}, {2147483647, 65536}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.segments);
    boost::intrusive_ptr<Orix::SGxEllipse> ellipse = new Orix::SGxEllipse({20, 10}, c.segments, kOpaqueWhite);
    RecordingRender render;
    ellipse->Draw(render, At(100, 100));
    // This has to stop the test on a mismatch, because front(), back() and the index below need
    // recorded lines.
    ASSERT_EQ(render.calls.size(), c.lines);
    EXPECT_EQ(render.calls.front().a, Vector2(120, 100));
    EXPECT_EQ(render.calls.back().b, Vector2(120, 100));
    bool joined = true;
    // Joints are compared exactly, not nearly, and gathered in one flag so that a broken outline
    // of 65536 lines gives one failure.
    for (size_t i = 1; i < render.calls.size(); ++i) joined = joined && render.calls[i].a == render.calls[i - 1].b;
    EXPECT_TRUE(joined);
    // A quarter of the way round: the top of the ellipse.
    EXPECT_NEAR(render.calls[c.lines / 4].a.x, 100.0f, 1e-3f);
    EXPECT_NEAR(render.calls[c.lines / 4].a.y, 110.0f, 1e-3f);
  }
}

TEST(SGxEllipse, RotationScaleAndClipPolygons) {
  boost::intrusive_ptr<Orix::SGxEllipse> ellipse = new Orix::SGxEllipse({20, 10}, 1, kOpaqueWhite);
  RecordingRender turned;
  SGxContext context = At(0, 0);
  context.cosine = 0.0f;  // a quarter turn
  context.sine = 1.0f;
  // The unequal scale shows the order of the steps. The first point (20, 0) is turned to (0, 20)
  // and then scaled by (2, 1), which leaves (0, 20); scaling first would have given (0, 40).
  context.scale = {2.0f, 1.0f};
  ellipse->Draw(turned, context);
  ASSERT_EQ(turned.calls.size(), 4u);
  EXPECT_NEAR(turned.calls[0].a.x, 0.0f, 1e-4f);
  EXPECT_NEAR(turned.calls[0].a.y, 20.0f, 1e-4f);

  RecordingRender clipped;
  // The same ellipse that just drew four lines draws nothing once the context carries a clip
  // polygon of three points.
  context.clipCount = 3;
  ellipse->Draw(clipped, context);
  EXPECT_TRUE(clipped.calls.empty());

  // Zero segments is accepted and gives no lines at all.
  boost::intrusive_ptr<Orix::SGxEllipse> empty = new Orix::SGxEllipse({20, 10}, 0, kOpaqueWhite);
  RecordingRender none;
  empty->Draw(none, At(0, 0));
  EXPECT_TRUE(none.calls.empty());
}

TEST(SGxText, OneLineAlignsOnItsWidthAndAscent) {
  FixedFont font;
  struct Case {
    uint32_t flags;
    Vector2 at;
  };
  // "abcde" is 30 wide; half the ascent is 5.
  const Case cases[] = {
      {0, {85, 105}}, {1 | (1 << 2), {70, 100}}, {2 | (2 << 2), {100, 110}}, {3 | (3 << 2), {85, 105}}};
  // The position across is 100 less half the width, the whole width or nothing: 85, 70 or 100.
  // Down, it is 100 plus 5, 0 or 10. The 10 is twice the truncated half ascent, not the ascent of
  // 11.
  for (const Case& c : cases) {
    boost::intrusive_ptr<Orix::SGxText> text = new Orix::SGxText("abcde", c.flags);
    RecordingRender render;
    SGxContext context = At(100, 100);
    context.font = &font;
    context.color = Color(1, 2, 3, 4);
    text->Render(render, context);
    ASSERT_EQ(render.calls.size(), 1u);
    EXPECT_EQ(render.calls[0].a, c.at) << c.flags;
    EXPECT_EQ(render.calls[0].font, &font);
    EXPECT_EQ(render.calls[0].color, Color(1, 2, 3, 4));
  }
}

// The separator is the two characters backslash and n, as they stand in content files; a real
// newline stays inside its line. A lone backslash at the end is kept, and a separator alone gives
// two empty lines.
TEST(SGxWrappedText, BackslashNSplitsLinesAndANewlineDoesNot) {
  EXPECT_EQ(Orix::SGxWrappedText::SplitLines("one\\ntwo"), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(Orix::SGxWrappedText::SplitLines("one\ntwo"), (std::vector<std::string>{"one\ntwo"}));
  EXPECT_EQ(Orix::SGxWrappedText::SplitLines("a\\"), (std::vector<std::string>{"a\\"}));
  EXPECT_EQ(Orix::SGxWrappedText::SplitLines("\\n"), (std::vector<std::string>{"", ""}));

  FixedFont font;
  boost::intrusive_ptr<Orix::SGxWrappedText> text = new Orix::SGxWrappedText("ab\\nwide line", 0);
  RecordingRender render;
  SGxContext context = At(100, 100);
  context.font = &font;
  // Each line is centred on its own width: "ab" is 12 wide and starts at 94, "wide line" is 54
  // wide and starts at 73. The second line is one ascent lower, 105 + 11 = 116.
  text->Render(render, context);
  ASSERT_EQ(render.calls.size(), 2u);
  EXPECT_EQ(render.calls[0].text, "ab");
  EXPECT_EQ(render.calls[0].a, Vector2(94, 105));
  EXPECT_EQ(render.calls[1].text, "wide line");
  EXPECT_EQ(render.calls[1].a, Vector2(73, 116));

  // Code 1 downwards moves the first line up to 100, yet the second stays at 116 as in the centred
  // case, so the gap here is 16 and not 11.
  boost::intrusive_ptr<Orix::SGxWrappedText> top = new Orix::SGxWrappedText("ab\\ncd", 2 | (1 << 2));
  RecordingRender topRender;
  top->Render(topRender, context);
  ASSERT_EQ(topRender.calls.size(), 2u);
  EXPECT_EQ(topRender.calls[0].a, Vector2(100, 100));
  EXPECT_EQ(topRender.calls[1].a, Vector2(100, 116));
}

}  // namespace
