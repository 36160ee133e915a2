// The drawing context: state, clipping, outlines, lines, polygons, images,
// nine-slice boxes and text with colour codes, drawn into real frames.
#include "framework/graphics.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <string>

#include <unistd.h>

#include "framework/font.h"
#include "framework/tiles_atlas.h"
#include "tests/framework/atlas_test_support.h"

namespace {

using atlastest::kBlue;
using atlastest::kGreen;
using atlastest::kGrey;
using atlastest::kMagenta;
using atlastest::kRed;
using atlastest::kWhite;
using atlastest::Rgba;

// Fixed-width glyphs from the cels of font.png ("abdeGr^", 4x6 each, a 3x5
// block drawn), tinted with the colour the way image fonts tint theirs.
class CelFont : public Stage::Font {
 public:
  explicit CelFont(Stage::Image* sheet) : sheet_(sheet) {
    sheet_->columns = 7;
    ascent = 5;
    height = 6;
    lineSpacingOffset = 1;
  }
  int StringWidth(const std::string& text) override { return 4 * static_cast<int>(text.size()); }
  void DrawString(Stage::Graphics* g, float x, float y, const std::string& text, const Color& color,
                  const Stage::TRect<int>&) override {
    const bool colorize = g->GetColorizeImages();
    const Color saved = g->GetColor();
    g->SetColorizeImages(true);
    g->SetColor(color);
    for (size_t i = 0; i < text.size(); ++i) {
      const char* at = std::strchr(kChars, text[i]);
      if (!at || !*at) continue;
      g->DrawImageF(sheet_, x + 4.0f * static_cast<float>(i), y - static_cast<float>(ascent),
                    Stage::Image::GetCelRect(sheet_, static_cast<int>(at - kChars)));
    }
    g->SetColor(saved);
    g->SetColorizeImages(colorize);
  }
  Font* Duplicate() override { return new CelFont(*this); }

 private:
  static constexpr const char* kChars = "abdeGr^";
  Stage::Image* sheet_;
};

TEST(GraphicsState, NewContextDefaultsAndStack) {
  Stage::Graphics g;
  EXPECT_EQ(g.GetClipRect(), Stage::TRect<int>(0, 0, 0x7FFFFFFF, 0x7FFFFFFF));
  EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
  EXPECT_EQ(g.GetTransX(), 0.0f);
  EXPECT_EQ(g.GetFont(), nullptr);
  EXPECT_EQ(g.GetDrawMode(), 0);
  EXPECT_EQ(g.GetState().colorCodes, 1);
  EXPECT_EQ(g.GetDestination(), &Stage::GetScreenImage());
  g.PopState();  // empty: nothing happens
  g.PushState();
  g.SetColor(Color(1, 2, 3, 4));
  g.Translate(5, 6);
  std::unique_ptr<Stage::Graphics> copy(g.Create());
  EXPECT_EQ(copy->GetColor(), Color(1, 2, 3, 4));
  copy->PopState();
  EXPECT_EQ(copy->GetColor(), Color(1, 2, 3, 4)) << "a copy starts with a fresh stack";
  g.PopState();
  EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));
  EXPECT_EQ(g.GetTransX(), 0.0f);
}

TEST(GraphicsState, ClipsTranslateIntersectAndNeverOverflow) {
  Stage::Graphics g;
  g.TranslateF(10.7f, 20.2f);
  g.ClipRect(0, 0, INT_MAX, INT_MAX);  // the right edge of the old clip is 0x7FFFFFFF
  EXPECT_EQ(g.GetClipRect(), Stage::TRect<int>(10, 20, INT_MAX - 10, INT_MAX - 20));
  g.SetClipRect(5, 5, 100, 100);
  EXPECT_EQ(g.GetClipRect(), Stage::TRect<int>(15, 25, 100, 100));
  g.ClipRect(200, 200, 10, 10);
  EXPECT_EQ(g.GetClipRect(), Stage::TRect<int>(0, 0, 0, 0)) << "empty intersection";
  g.ClearClipRect();
  EXPECT_EQ(g.GetClipRect(), Stage::TRect<int>(0, 0, 0x7FFFFFFF, 0x7FFFFFFF));
}

class GraphicsFrame : public atlastest::AtlasFrame {};

TEST_F(GraphicsFrame, OutlineCoversOneMorePixelEachWay) {
  Stage::Graphics g;
  g.SetColor(Color(255, 255, 255, 255));
  g.Translate(20, 20);
  g.DrawRect(0, 0, 9, 9);  // inside the clip: drawn as four lines
  g.SetClipRect(35, 0, 20, 20);
  g.DrawRect(30, 0, 9, 9);  // crosses the clip's left edge: filled pieces, clipped
  g.SetColor(Color(255, 255, 255, 0));
  g.ClearClipRect();
  g.DrawRect(100, 0, 9, 9);  // alpha 0: nothing
  Snap();
  for (const auto& [x, y] :
       {std::pair{20, 20}, {29, 20}, {20, 29}, {29, 29}, {25, 20}, {20, 25}, {29, 24}, {24, 29}}) {
    ExpectPixel(x, y, kWhite, "outline");
  }
  ExpectPixel(30, 25, kGrey, "right of the outline");
  ExpectPixel(25, 30, kGrey, "below the outline");
  ExpectPixel(25, 25, kGrey, "inside the outline");
  ExpectPixel(57, 20, kWhite, "clipped outline top, inside the clip");
  ExpectPixel(54, 20, kGrey, "top left of the clip");
  ExpectPixel(50, 25, kGrey, "clipped away left edge");
  ExpectPixel(59, 25, kWhite, "clipped outline right edge");
  ExpectPixel(125, 20, kGrey, "transparent outline");
}

TEST_F(GraphicsFrame, LinesAreClippedToTheClip) {
  Stage::Graphics g;
  g.SetColor(Color(255, 255, 255, 255));
  g.Translate(100, 100);
  g.SetClipRect(0, 0, 10, 10);
  g.DrawLine(-5, 5, 20, 5);
  g.DrawLine(5, -30, 5, 40);
  g.DrawLine(-20, -20, -5, -5);  // wholly outside
  Snap();
  ExpectPixel(100, 105, kWhite, "first pixel inside");
  ExpectPixel(108, 105, kWhite, "last pixels inside");
  ExpectPixel(99, 105, kGrey, "left of the clip");
  ExpectPixel(110, 105, kGrey, "right of the clip");
  // The clipped lines end at x = 9 and y = 9, the points a line's rasterisation leaves out.
  ExpectPixel(109, 105, kGrey, "the clipped end point");
  ExpectPixel(105, 109, kGrey, "the vertical line's clipped end point");
  ExpectPixel(105, 101, kWhite, "vertical line");
  ExpectPixel(105, 108, kWhite, "vertical line's last pixel");
  ExpectPixel(105, 99, kGrey, "above the clip");
  ExpectPixel(105, 110, kGrey, "below the clip");
}

TEST_F(GraphicsFrame, FilledRectanglesAndPolygons) {
  Stage::Graphics g;
  g.SetColor(Color(0, 0, 255, 255));
  g.SetClipRect(0, 0, 50, 300);
  g.FillRect(40, 10, 20, 10);  // cut at x = 50
  // An L shape: the notch at the top right must stay empty.
  const Stage::TPoint<int> l[] = {{100, 100}, {110, 100}, {110, 110}, {120, 110}, {120, 120}, {100, 120}};
  g.ClearClipRect();
  g.SetColor(Color(0, 255, 0, 255));
  g.PolyFill(l, 6, false);
  const Stage::TPoint<int> triangle[] = {{200, 100}, {220, 100}, {200, 120}};
  g.PolyFill(triangle, 3, true);
  Snap();
  ExpectPixel(45, 15, kBlue, "inside the clip");
  ExpectPixel(52, 15, kGrey, "cut off by the clip");
  ExpectPixel(105, 105, kGreen, "L upright");
  ExpectPixel(115, 115, kGreen, "L foot");
  ExpectPixel(115, 105, kGrey, "L notch");
  ExpectPixel(121, 115, kGrey, "right of the L");
  ExpectPixel(203, 103, kGreen, "triangle");
  ExpectPixel(217, 117, kGrey, "outside the triangle");
}

TEST_F(GraphicsFrame, NineSliceRepeatsEdgesAndCutsTheLastPiece) {
  Stage::Graphics g;
  // box.png is 12x12: 4x4 red corners, green top and bottom, magenta sides, blue centre.
  // Destination 42x28: the bands are 34 wide (9 pieces of 4, the last cut to 2) and 20 high.
  g.DrawImageBoxFull(Stage::TRect<int>(50, 50, 42, 28), Tile("box.png"));
  Snap();
  ExpectPixel(51, 51, kRed, "top-left corner");
  ExpectPixel(90, 51, kRed, "top-right corner");
  ExpectPixel(51, 76, kRed, "bottom-left corner");
  ExpectPixel(90, 76, kRed, "bottom-right corner");
  ExpectPixel(70, 51, kGreen, "top edge");
  ExpectPixel(87, 52, kGreen, "cut last top piece");
  ExpectPixel(70, 76, kGreen, "bottom edge");
  ExpectPixel(51, 64, kMagenta, "left edge");
  ExpectPixel(90, 64, kMagenta, "right edge");
  ExpectPixel(70, 64, kBlue, "centre");
  ExpectPixel(87, 73, kBlue, "cut last centre piece");
  ExpectPixel(93, 64, kGrey, "right of the box");
  ExpectPixel(70, 79, kGrey, "below the box");
}

TEST_F(GraphicsFrame, ImagesAtPointsPartsAndStretched) {
  Stage::Graphics g;
  Stage::Image* quad = Tile("quad.png");
  g.DrawImageSrcRect(quad, 10, 10, Stage::TRect<int>(8, 0, 8, 8));    // the green quadrant
  g.DrawImageSrcRect(quad, 30, 10, Stage::TRect<int>(0, 0, 17, 16));  // one pixel too wide: nothing
  g.DrawImageStretched(quad, 60, 10, 32, 32);
  g.SetClipRect(0, 0, 112, 300);
  g.DrawImageF(quad, 100.0f, 10.0f, Stage::TRect<int>(0, 0, 16, 16));  // cut by the clip at x = 112
  g.ClearClipRect();
  g.SetColorizeImages(true);
  g.SetColor(Color(255, 0, 0, 255));
  g.DrawImage(Tile("white.png"), 150, 10);
  Snap();
  ExpectPixel(11, 11, kGreen, "source part");
  ExpectPixel(19, 11, kGrey, "source part ends");
  ExpectPixel(35, 15, kGrey, "source past the image");
  ExpectPixel(62, 12, kRed, "stretched top-left");
  ExpectPixel(89, 12, kGreen, "stretched top-right");
  ExpectPixel(89, 39, atlastest::kYellow, "stretched bottom-right");
  ExpectPixel(102, 12, kRed, "float blit inside the clip");
  ExpectPixel(113, 12, kGrey, "float blit cut by the clip");
  ExpectPixel(151, 11, kRed, "colorized image");
}

// A transform in its simple form is drawn by what it holds: none of a scale
// or a rotation places the source's centre on the point rounded half up; a
// scale stretches from the point less half the scaled size, truncated, even
// a scale of (1, 1). Seven columns of the red quadrant, centre 3.5.
TEST_F(GraphicsFrame, SimpleTransformsDrawByWhatTheyHold) {
  Stage::Graphics g;
  Stage::Image* quad = Tile("quad.png");
  const Stage::TRect<int> source(0, 0, 7, 8);
  Stage::Transform identity;
  g.DrawImageTransform(quad, identity, source, 40.0f, 100.0f);
  Stage::Transform unit;
  unit.Scale(1.0f, 1.0f);
  g.DrawImageTransform(quad, unit, source, 70.0f, 100.0f);
  Stage::Transform doubled;
  doubled.Scale(2.0f, 2.0f);
  g.DrawImageTransform(quad, doubled, source, 100.0f, 100.0f);
  Stage::Transform turned;
  turned.RotateRad(0.0f);
  g.DrawImageTransform(quad, turned, source, 130.0f, 100.0f);
  Snap();
  // Along the row y = 98: the first and last columns drawn, and their outer neighbours.
  const struct {
    int x;
    Rgba colour;
    const char* what;
  } columns[] = {
      {36, kGrey, "identity: left of trunc(40 - 3.5 + 0.5)"},
      {37, kRed, "identity starts at 37"},
      {43, kRed, "identity's last column"},
      {44, kGrey, "identity ends at 44"},
      {65, kGrey, "unit scale: left of trunc(70 - 3.5)"},
      {66, kRed, "unit scale stretches from 66"},
      {92, kGrey, "double scale: left of trunc(100 - 7)"},
      {93, kRed, "double scale stretches from 93"},
      {106, kRed, "double scale's last column"},
      {107, kGrey, "double scale ends at 107"},
      {126, kGrey, "rotation: left of trunc(130 - 3.5 + 0.5)"},
      {127, kRed, "rotation by 0 starts at 127"},
  };
  for (const auto& c : columns) ExpectPixel(c.x, 98, c.colour, c.what);
}

TEST_F(GraphicsFrame, ColourCodesInText) {
  Stage::Image* sheet = Tile("font.png");
  CelFont font(sheet);
  Stage::Graphics g;
  g.SetFont(&font);
  g.SetColor(Color(255, 255, 255, 255));
  EXPECT_EQ(g.WriteString("^FF0000^red", 200, 100, 0, -1, true, 0, -1), 12);
  EXPECT_EQ(g.GetColor(), Color(255, 0, 0, 255)) << "left at the last code's colour";
  g.SetColor(Color(255, 255, 255, 255));
  EXPECT_EQ(g.WriteString("a^^b", 200, 120, 0, -1, true, 0, -1), 12) << "^^ is one ^";
  EXPECT_EQ(g.WriteString("ab^12", 200, 140, 0, -1, true, 0, -1), 8) << "a short code ends the line";
  EXPECT_EQ(g.WriteString("^00ff00^Gb", 200, 160, 40, 1, true, 0, -1), 8) << "right-aligned in 40";
  EXPECT_EQ(g.WriteString("ab^0000FF^", 200, 180, 0, -1, true, 0, -1), 8) << "a code that ends the text";
  EXPECT_EQ(g.GetColor(), Color(0, 0, 255, 255)) << "is a whole code: it sets the colour";
  g.SetColor(Color(255, 255, 255, 255));
  g.SetColorCodes(false);
  EXPECT_EQ(g.WriteString("^^", 0, 0, 0, -1, false, 0, -1), 8) << "codes off: every character counts";
  Snap();
  ExpectPixel(201, 97, kRed, "r");
  ExpectPixel(205, 97, kRed, "e");
  ExpectPixel(209, 97, kRed, "d");
  ExpectPixel(203, 97, kGrey, "gap between glyphs");
  ExpectPixel(213, 97, kGrey, "after the text");
  ExpectPixel(205, 117, kWhite, "the ^ glyph");
  ExpectPixel(209, 117, kWhite, "b after ^^");
  ExpectPixel(209, 137, kGrey, "nothing after the short code");
  ExpectPixel(233, 157, kGreen, "right-aligned G");
  ExpectPixel(229, 157, kGrey, "before the right-aligned text");
}

TEST_F(GraphicsFrame, WordWrappingMeasuresWithoutDrawing) {
  CelFont font(Tile("font.png"));
  Stage::Graphics g;
  g.SetFont(&font);
  g.SetColor(Color(255, 255, 255, 255));
  int widest = -1;
  // Four pixels a character, 20 wide: "ab ab" fits, the last "ab" wraps.
  // Baselines at 5 and 5 + 7; the answer adds the descent of 1.
  EXPECT_EQ(g.GetWordWrappedHeight(20, "ab ab ab", -1, &widest), 13);
  EXPECT_EQ(widest, 20);
  EXPECT_EQ(g.GetWordWrappedHeight(8, "abab", 10, &widest), 16)
      << "no space: cut after the last character that fits";
  EXPECT_EQ(widest, 8);
  EXPECT_EQ(g.GetWordWrappedHeight(100, "a\nb", -1, nullptr), 13) << "a newline always breaks";
  EXPECT_EQ(g.GetWordWrappedHeight(2, "ab", -1, nullptr), 13) << "at least one character a line";
  EXPECT_EQ(g.GetColor(), Color(255, 255, 255, 255));
  g.SetColor(Color(0, 0, 255, 255));
  EXPECT_EQ(g.WriteWordWrapped(Stage::TRect<int>(300, 200, 20, 50), "ab ^FF0000^ab ab", -1, -1, &widest), 13);
  EXPECT_EQ(g.GetColor(), Color(0, 0, 255, 255)) << "the colour at the start is restored";
  Snap();
  ExpectPixel(0 + 1, 0 + 1, kGrey, "measuring drew nothing");
  ExpectPixel(301, 202, kBlue, "first line, first glyph");
  ExpectPixel(313, 202, kRed, "first line after the code");
  ExpectPixel(301, 209, kRed, "second line keeps the code's colour");
}

// The demo program renders its frame to a PNG; the probes allow for rounding.
TEST(AtlasDemo, RendersTheDemoFrame) {
  // Named by the process, so that two runs of the suite on one machine do not share the file.
  const std::filesystem::path out =
      std::filesystem::temp_directory_path() / ("al_atlas_demo." + std::to_string(::getpid()) + ".png");
  std::filesystem::remove(out);
  const std::string command =
      std::string(AL_ATLAS_DEMO) + " " + (atlastest::FixtureDir() / "app").string() + " " + out.string();
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(atlastest::ReadPng(out.string(), &pixels, &width, &height));
  ASSERT_EQ(width, 480);
  ASSERT_EQ(height, 320);
  auto at = [&](int x, int y) {
    const size_t i = (static_cast<size_t>(y) * width + x) * 4;
    return Rgba{pixels[i], pixels[i + 1], pixels[i + 2], pixels[i + 3]};
  };
  struct DemoProbe {
    int x, y;
    Rgba want;
    const char* what;
  };
  const DemoProbe probes[] = {
      {26, 26, kRed, "included red"},
      {34, 27, kWhite, "included white"},
      {62, 22, kGreen, "mirrored: green left"},
      {73, 22, kRed, "mirrored: red right"},
      {62, 33, atlastest::kYellow, "mirrored: yellow bottom-left"},
      {101, 21, kRed, "box corner"},
      {130, 21, kGreen, "box top edge"},
      {130, 40, kBlue, "box centre"},
      {101, 40, kMagenta, "box side"},
      {20, 90, kWhite, "line at the clip's left"},
      {68, 90, kWhite, "line at the clip's right"},
      {19, 90, kGrey, "line clipped left"},
      {70, 90, kGrey, "line clipped right"},
      {300, 300, kGrey, "background"},
  };
  for (const DemoProbe& p : probes) {
    EXPECT_TRUE(gltest::Near(at(p.x, p.y), p.want, atlastest::kTolerance))
        << p.what << " at (" << p.x << ", " << p.y << "): " << gltest::Describe(at(p.x, p.y));
  }
  std::filesystem::remove(out);
}

}  // namespace
