// Image fonts read through the application from the fixture atlas and drawn
// into real frames: layer order, glyph order, shadow colour, and the fatal
// report of a bad descriptor.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/button_widget.h"
#include "framework/content_location.h"
#include "framework/graphics.h"
#include "framework/image_font.h"
#include "platform/kd_file.h"
#include "tests/framework/font_test_support.h"
#include "tests/framework/gl_test_support.h"

namespace {

using gltest::Rgba;

constexpr int kTolerance = 9;  // the window's framebuffer may be 16-bit
constexpr Rgba kGrey{64, 64, 64, 255};
constexpr Rgba kWhite{255, 255, 255, 255};
constexpr Rgba kCyan{0, 255, 255, 255};
// 64 times the remaining 40% is 25.6, rounded to 26.
constexpr Rgba kShadowOnGrey{26, 26, 26, 255};  // black at 60% over grey 64

class FontDrawTest : public ::testing::Test {
 protected:
  // The app is made last: it reads the atlas from the mounted folder, and textures need the GL
  // context the frame brings. The grey backdrop lets black shadows and white glyphs both stand
  // out.
  void SetUp() override {
    mountRemoveAll();
    ASSERT_NE(mountAdd(fileMountInit, (fonttest::FixtureDir() / "app").c_str()), nullptr);
    frame = std::make_unique<gltest::Frame>(480, 320, 480, 320);
    ASSERT_TRUE(frame->ok()) << "no GL ES display";
    app = std::make_unique<fonttest::TestApp>();
    frame->renderer->FillRect(Stage::TRect<int>(0, 0, 480, 320), Color(64, 64, 64, 255), 0);
  }
  void TearDown() override {
    // Undone in reverse, so what the app holds in GL goes while the frame's context still exists.
    app.reset();
    frame.reset();
    mountRemoveAll();
  }
  // Looks at the pixels member, not at the live frame, so a test must store ReadWindow there after
  // drawing.
  void ExpectPixel(int x, int y, const Rgba& want, const char* what) {
    const Rgba got = frame->Pixel(pixels, x, y);
    EXPECT_TRUE(gltest::Near(got, want, kTolerance))
        << what << " at (" << x << ", " << y << "): got " << gltest::Describe(got) << ", want "
        << gltest::Describe(want);
  }

  std::unique_ptr<gltest::Frame> frame;
  std::unique_ptr<fonttest::TestApp> app;
  std::vector<uint8_t> pixels;
};

// Glyph A covers x 100 to 107 and B 104 to 111, both y 92 to 99; their shadows lie 4 further right
// and down. At (105, 98) B's glyph meets A's shadow and wins. At (105, 102) the glyphs have ended
// and A's shadow shows alone, as B's does at (114, 102).
TEST_F(FontDrawTest, ShadowLayerDrawsUnderEveryGlyphAndGlyphsInStringOrder) {
  Stage::ImageFont font(app.get(), "res/fonts/blocks.txt");
  ASSERT_TRUE(font.fontData->initialized) << (app->popups.empty() ? "" : app->popups[0]);
  ASSERT_NE(font.fontData->layerMap["MAIN"]->image, nullptr);
  Stage::Graphics g;
  std::vector<Stage::TRect<int>> rects;
  int width = 0;
  // 'A' at x 100 (advance 4), 'B' at 104; glyphs 8x8 from y 92; shadows 4 right and down.
  font.DrawStringEx(&g, 100.0f, 100.0f, "AB", Color(255, 255, 255, 255), {}, &rects, &width);
  pixels = frame->ReadWindow();
  // A's advance of 4 plus the 8 of B's cell.
  EXPECT_EQ(width, 12);
  // Two glyphs in two layers. The list goes glyph by glyph, A's cell and then A's shadow, although
  // the shadow layer is drawn first.
  ASSERT_EQ(rects.size(), 4u);
  EXPECT_EQ(rects[0], Stage::TRect<int>(100, 92, 8, 8));
  EXPECT_EQ(rects[1], Stage::TRect<int>(104, 96, 8, 8));
  ExpectPixel(101, 93, kWhite, "A alone");
  ExpectPixel(105, 93, kCyan, "B over A");
  ExpectPixel(105, 98, kCyan, "B over both shadows");
  ExpectPixel(101, 98, kWhite, "A over nothing");
  ExpectPixel(105, 102, kShadowOnGrey, "A's shadow");
  ExpectPixel(114, 102, kShadowOnGrey, "B's shadow");
  ExpectPixel(114, 93, kGrey, "background");
}

// The measured width follows the scale, 12 times 2, while no glyph is drawn, so a caller can still
// lay out text at a scale that shows nothing.
TEST_F(FontDrawTest, GlyphsDrawOnlyAtTheirOwnSizeAndScale) {
  Stage::ImageFont font(app.get(), "res/fonts/blocks.txt");
  Stage::Graphics g;
  font.SetScale(2.0f);
  int width = 0;
  font.DrawStringEx(&g, 100.0f, 100.0f, "AB", Color(255, 255, 255, 255), {}, nullptr, &width);
  pixels = frame->ReadWindow();
  EXPECT_EQ(width, 24);
  ExpectPixel(101, 93, kGrey, "nothing drawn at scale 2");
}

TEST_F(FontDrawTest, DejaVuLabelDrawsGlyphsOverTheirShadow) {
  Stage::ImageFont font(app.get(), "res/fonts/label.txt");
  ASSERT_TRUE(font.fontData->initialized) << (app->popups.empty() ? "" : app->popups[0]);
  EXPECT_EQ(font.GetAscent(), 13);
  EXPECT_EQ(font.activeLayers.size(), 2u);
  Stage::Graphics g;
  std::vector<Stage::TRect<int>> rects;
  int width = 0;
  font.DrawStringEx(&g, 20.0f, 40.0f, "Hello", Color(255, 255, 255, 255), {}, &rects, &width);
  pixels = frame->ReadWindow();
  EXPECT_EQ(width, font.StringWidth("Hello"));
  // The 'H' cell: near-white stems, and dark shadow pixels beside them.
  int brightest = 0, darkest = 255;
  // The extra 1 takes in the column and row just past the cell, where the shadow can show beside
  // the stems.
  for (int y = rects[0].y; y < rects[0].y + rects[0].height + 1; ++y) {
    for (int x = rects[0].x; x < rects[0].x + rects[0].width + 1; ++x) {
      const Rgba p = frame->Pixel(pixels, x, y);
      brightest = std::max(brightest, p.g);
      darkest = std::min(darkest, p.g);
    }
  }
  // The backdrop has green 64, so a value of 240 or more can come only from the glyph and one of
  // 35 or less only from the shadow.
  EXPECT_GE(brightest, 240);
  EXPECT_LE(darkest, 35);
}

// Buttons without images fall back to a drawn bevel. A raised one is light at the top and dark at
// the bottom; the sunk one swaps them. The outermost line is white or black, with the grey shade
// one pixel inside it.
TEST_F(FontDrawTest, PlainButtonDrawsAGreyBevelRaisedOrSunk) {
  Stage::ButtonWidget raised(1, nullptr), sunk(2, nullptr);
  raised.Resize(0, 0, 40, 20);
  sunk.Resize(0, 0, 40, 20);
  sunk.inverted = true;  // the pressed look while idle
  Stage::Graphics g;
  g.Translate(100, 100);
  raised.Draw(&g);
  // Translations add up: the second button starts at (100, 140), so its rows are 140 to 159 and
  // its last column is 139.
  g.Translate(0, 40);
  sunk.Draw(&g);
  pixels = frame->ReadWindow();
  const Rgba face{180, 180, 180, 255}, black{0, 0, 0, 255}, shade{132, 132, 132, 255};
  ExpectPixel(120, 110, face, "raised face");
  ExpectPixel(110, 100, kWhite, "raised top");
  ExpectPixel(110, 119, black, "raised bottom");
  ExpectPixel(138, 110, shade, "raised inner right");
  ExpectPixel(110, 140, black, "sunk top");
  ExpectPixel(139, 150, kWhite, "sunk right");
  ExpectPixel(110, 141, shade, "sunk inner top");
}

TEST(FontReportTest, BadDescriptorGoesToTheApplicationsFatalReport) {
  // Declared first, so the folder is mounted before the app is made and removed after the font and
  // the app are gone.
  fonttest::MountedFolder folder;
  folder.Write("res/fonts/bad.txt", "CreateLayer Main;\n\nLayerSetImage Main\n  'missing.png';\n");
  fonttest::TestApp app;
  Stage::ImageFont font(&app, "res/fonts/bad.txt");
  EXPECT_FALSE(font.fontData->initialized);
  ASSERT_EQ(app.popups.size(), 1u);
  // The fatal line says where the content was looked for, as every fatal line does.
  EXPECT_EQ(app.popups[0], "Font Descriptor Error in res/fonts/bad.txt (content looked for in " +
                               Stage::ContentLocation() +
                               ")\r\nFailed to Load Image on Line 3:\r\n\r\nLayerSetImage Main\n'missing.png'");
}

}  // namespace
