// Real frames drawn with OpenGL ES 1.1 and probed pixel by pixel, drawn
// straight into the window and through the off-screen frame.
#include <GLES/gl.h>
#include <GLES/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "framework/image.h"
#include "platform/kd_egl.h"
#include "tests/framework/gl_test_support.h"

namespace {

using gltest::Rgba;

constexpr int kTolerance = 9;  // the window's framebuffer is 16-bit (5-6-5)
constexpr int kImageSize = 4;

// Red tells the column and green the row, in steps of 60 from 40 to 220. That is far beyond the
// tolerance, so a probe that hits the wrong texel fails.
Rgba Texel(int i, int j) {
  return {40 + i * 60, 40 + j * 60, 200, 255};
}

const Color kBackground(0, 0, 255, 255);

// One 4x4 image on page 0 whose every texel has its own colour.
class TestAtlas {
 public:
  // Fills the shared tile atlas by hand instead of loading one. It needs a current GL context, and
  // the atlas then points into this object's own arrays, so the object must outlive the drawing.
  TestAtlas() {
    images_[0].name = "test.png";
    // An image's operations run from its firstOp up to that of the next entry. Here they are
    // values 0 to 2, ended by the 3 in the second entry.
    images_[0].firstOp = 0;
    images_[0].trimWidth = kImageSize;
    images_[0].trimHeight = kImageSize;
    images_[0].width = kImageSize;
    images_[0].height = kImageSize;
    images_[1].firstOp = 3;  // sentinel
    ops_[0] = 0;             // quad on page 0
    ops_[1] = 0;
    ops_[2] = 0;
    Stage::TileAtlas& atlas = Stage::GetTileAtlas();
    atlas.images = images_;
    atlas.count = 1;
    atlas.ops = ops_;

    std::vector<uint8_t> pixels;
    for (int j = 0; j < kImageSize; ++j) {
      for (int i = 0; i < kImageSize; ++i) {
        const Rgba c = Texel(i, j);
        pixels.insert(pixels.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), uint8_t(c.a)});
      }
    }
    Stage::Texture& page = atlas.pages[0];
    glGenTextures(1, &page.glName);
    glBindTexture(GL_TEXTURE_2D, page.glName);
    // GL's default minifying filter expects mipmaps, and a texture without them counts as
    // incomplete and is not drawn. Nearest also keeps neighbouring texel colours from mixing.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kImageSize, kImageSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    page.width = page.height = kImageSize;
    // A quarter here: the factor that turns texel positions into the 0 to 1 range of texture
    // coordinates.
    page.invWidth = page.invHeight = 1.0f / kImageSize;
    page.filter = 0;
  }
  // The renderer forgets the page before its texture is unloaded, so that it does not take a later
  // texture for one already bound. The atlas pointers are cleared because the arrays behind them
  // go with this object.
  ~TestAtlas() {
    Stage::TileAtlas& atlas = Stage::GetTileAtlas();
    Stage::D3DInterface::ForgetTexture(&atlas.pages[0]);
    atlas.pages[0].Unload();
    atlas.images = nullptr;
    atlas.count = 0;
    atlas.ops = nullptr;
  }
  Stage::Image* image() { return &images_[0]; }
  Stage::Texture* page() { return &Stage::GetTileAtlas().pages[0]; }

 private:
  Stage::Image images_[2];
  int16_t ops_[3];
};

// One way to run the frame: the size drawn at, the size of the window, and whether an off-screen
// frame is expected between them.
struct FrameSetup {
  const char* name;
  int logicalWidth, logicalHeight;
  int windowWidth, windowHeight;
  bool offscreen;
};

void PrintTo(const FrameSetup& setup, std::ostream* out) {
  *out << setup.name;
}

const FrameSetup kSetups[] = {
    {"Letterboxed480In960", 480, 320, 960, 640, true},
    {"Straight960", 960, 640, 960, 640, false},
    {"Straight480", 480, 320, 480, 320, false},
};

// Runs each test in the three setups. Tests draw through r in logical coordinates, then take one
// copy of the frame with ReadLogical and probe that copy, so probes do not depend on the window
// size.
class RendererFrame : public ::testing::TestWithParam<FrameSetup> {
 protected:
  // The frame comes first because the atlas uploads a texture and needs its context. The blue
  // backdrop makes untouched pixels easy to tell from drawn ones.
  void SetUp() override {
    const FrameSetup& s = GetParam();
    frame_ = std::make_unique<gltest::Frame>(s.logicalWidth, s.logicalHeight, s.windowWidth, s.windowHeight);
    ASSERT_TRUE(frame_->ok()) << "no GL ES display";
    r = frame_->renderer;
    atlas_ = std::make_unique<TestAtlas>();
    Fill(Stage::TRect<int>(0, 0, s.logicalWidth, s.logicalHeight), kBackground, 0);
  }
  void TearDown() override {
    // The atlas deletes its texture, which needs the context that ends with the frame.
    atlas_.reset();
    frame_.reset();
  }

  // Mode 0 blends by alpha and mode 1 adds to what is there.
  void Fill(const Stage::TRect<int>& rect, const Color& c, int mode) { r->FillRect(rect, c, mode); }

  // The frame as drawn so far, at the logical size, top row first.
  std::vector<uint8_t> ReadLogical() {
    const FrameSetup& s = GetParam();
    std::vector<uint8_t> bottomUp(static_cast<size_t>(s.logicalWidth) * s.logicalHeight * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Reads from the framebuffer bound at the moment, so it must come before the frame is
    // presented.
    glReadPixels(0, 0, s.logicalWidth, s.logicalHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
    std::vector<uint8_t> topDown(bottomUp.size());
    const size_t row = static_cast<size_t>(s.logicalWidth) * 4;
    // GL returns the bottom row first. Row 0 of the result is therefore copied from row height -
    // 1, and the last one from row 0.
    for (int y = 0; y < s.logicalHeight; ++y) {
      std::copy(bottomUp.begin() + (s.logicalHeight - 1 - y) * row,
                bottomUp.begin() + (s.logicalHeight - y) * row, topDown.begin() + y * row);
    }
    return topDown;
  }
  Rgba At(const std::vector<uint8_t>& pixels, int x, int y) {
    // Four bytes a pixel, row by row: (20, 30) in a 480 wide frame starts at (30 * 480 + 20) * 4 =
    // 57680.
    const size_t at = (static_cast<size_t>(y) * GetParam().logicalWidth + x) * 4;
    return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
  }
  void ExpectPixel(const std::vector<uint8_t>& pixels, int x, int y, const Rgba& want, const char* what) {
    const Rgba got = At(pixels, x, y);
    EXPECT_TRUE(gltest::Near(got, want, kTolerance))
        << what << " at (" << x << ", " << y << "): got " << gltest::Describe(got) << ", want "
        << gltest::Describe(want);
  }
  void ExpectBackground(const std::vector<uint8_t>& pixels, int x, int y, const char* what) {
    ExpectPixel(pixels, x, y, {0, 0, 255, 255}, what);
  }

  std::unique_ptr<gltest::Frame> frame_;
  std::unique_ptr<TestAtlas> atlas_;
  // Borrowed from the frame, and good only while frame_ exists.
  Stage::D3DInterface* r = nullptr;
};

// The window's own framebuffer has the name 1 here, so another name means drawing goes off-screen.
// The screen image keeps the logical width either way.
TEST_P(RendererFrame, UsesTheOffscreenFrameOnlyWhenSizesDiffer) {
  EXPECT_EQ(frame_->display->GetFramebuffer() != 1, GetParam().offscreen);
  EXPECT_EQ(frame_->display->GetFrameTexture() != nullptr, GetParam().offscreen);
  EXPECT_EQ(Stage::GetScreenImage().width, GetParam().logicalWidth);
}

// The image at (20, 30) must fill exactly x 20 to 23 and y 30 to 33. A shift of half a pixel would
// mix or move the texels, and the probes just outside would catch the spill.
TEST_P(RendererFrame, BlitTexelsLandOnWholePixels) {
  const Stage::TRect<int> src(0, 0, kImageSize, kImageSize);
  r->Blt(atlas_->image(), 20.0f, 30.0f, src, Color(255, 255, 255, 255), 0, false);
  const auto pixels = ReadLogical();
  for (int j = 0; j < kImageSize; ++j) {
    for (int i = 0; i < kImageSize; ++i) ExpectPixel(pixels, 20 + i, 30 + j, Texel(i, j), "texel");
  }
  ExpectBackground(pixels, 19, 31, "left of the blit");
  ExpectBackground(pixels, 24, 31, "right of the blit");
  ExpectBackground(pixels, 21, 29, "above the blit");
  ExpectBackground(pixels, 21, 34, "below the blit");
}

// Position and size are taken as whole pixels: x 10 to 13 and y 40 to 42 are filled, while 14 and
// 43 are already background.
TEST_P(RendererFrame, FilledRectangleCoversExactlyItsPixels) {
  Fill(Stage::TRect<int>(10, 40, 4, 3), Color(255, 0, 0, 255), 0);
  const auto pixels = ReadLogical();
  ExpectPixel(pixels, 10, 40, {255, 0, 0, 255}, "top-left");
  ExpectPixel(pixels, 13, 42, {255, 0, 0, 255}, "bottom-right");
  ExpectBackground(pixels, 9, 41, "left");
  ExpectBackground(pixels, 14, 41, "right");
  ExpectBackground(pixels, 11, 39, "above");
  ExpectBackground(pixels, 11, 43, "below");
}

TEST_P(RendererFrame, ScissorClipsInLogicalCoordinates) {
  const Stage::TRect<int> clip(40, 50, 10, 6);
  // GL counts scissor rows from the bottom, so a clip at y 50 with height 6 starts at 320 - 50 - 6
  // = 264 in a 320 high frame. A mistake in that flip would move the green block up or down.
  r->SetClipRect(&clip);
  Fill(Stage::TRect<int>(0, 0, 200, 200), Color(0, 255, 0, 255), 0);
  // Taller than the screen: clipped with the full height, flipped against it.
  const Stage::TRect<int> tall(100, 10, 5, 100000);
  r->SetClipRect(&tall);
  Fill(Stage::TRect<int>(0, 0, 480, 320), Color(255, 0, 0, 255), 0);
  // Null takes the clip away and switches the scissor off.
  r->SetClipRect(nullptr);
  EXPECT_FALSE(r->IsScissorEnabled());
  const auto pixels = ReadLogical();
  ExpectPixel(pixels, 40, 50, {0, 255, 0, 255}, "clip top-left");
  ExpectPixel(pixels, 49, 55, {0, 255, 0, 255}, "clip bottom-right");
  ExpectBackground(pixels, 39, 52, "left of clip");
  ExpectBackground(pixels, 50, 52, "right of clip");
  ExpectBackground(pixels, 45, 49, "above clip");
  ExpectBackground(pixels, 45, 56, "below clip");
  ExpectPixel(pixels, 102, 10, {255, 0, 0, 255}, "tall clip top");
  ExpectPixel(pixels, 102, 199, {255, 0, 0, 255}, "tall clip lower");
  ExpectBackground(pixels, 102, 9, "above tall clip");
}

// Alpha 128 is about half. Normal blending gives red 128 and lowers the blue backdrop to 127;
// adding gives red 128 and leaves blue at 255. The third fill shows that the normal blend comes
// back after an additive one.
TEST_P(RendererFrame, NormalAndAdditiveDrawModes) {
  Fill(Stage::TRect<int>(0, 0, 10, 10), Color(255, 0, 0, 128), 0);
  Fill(Stage::TRect<int>(20, 0, 10, 10), Color(255, 0, 0, 128), 1);
  Fill(Stage::TRect<int>(40, 0, 10, 10), Color(255, 0, 0, 128), 0);  // back to normal
  EXPECT_EQ(r->GetDrawMode(), 0);
  const auto pixels = ReadLogical();
  ExpectPixel(pixels, 5, 5, {128, 0, 127, 255}, "normal blend");
  ExpectPixel(pixels, 25, 5, {128, 0, 255, 255}, "additive blend");
  ExpectPixel(pixels, 45, 5, {128, 0, 127, 255}, "normal again");
}

// Mirroring is tried in two ways: with the last flag of BltStretched and with a negative width. In
// both, column i shows texel column 3 - i, while rows stay as they are. The middle blit has the
// flag off and serves as the comparison.
TEST_P(RendererFrame, MirroredBlitsAndQuads) {
  const Stage::TRect<int> src(0, 0, kImageSize, kImageSize);
  r->BltStretched(atlas_->image(), Stage::TRect<int>(60, 20, 4, 4), src, nullptr, Color(255, 255, 255, 255),
                  0, true, true);
  r->BltStretched(atlas_->image(), Stage::TRect<int>(80, 20, 4, 4), src, nullptr, Color(255, 255, 255, 255),
                  0, true, false);
  // The quad call is used directly, so the test begins the drawing and picks the nearest filter
  // itself.
  r->BeginDraw();
  r->SetLinearFilter(false);
  // Starts at 103.5 and runs back 4 to 99.5, which lands on pixels 100 to 103. The half pixel in
  // both coordinates puts the quad on whole pixels.
  r->DrawTexturedQuad(atlas_->page(), 103.5f, 19.5f, 4, 0, -4, 4, 0xFFFFFFFFu);
  const auto pixels = ReadLogical();
  for (int j = 0; j < kImageSize; ++j) {
    for (int i = 0; i < kImageSize; ++i) {
      ExpectPixel(pixels, 60 + i, 20 + j, Texel(kImageSize - 1 - i, j), "mirrored stretch");
      ExpectPixel(pixels, 80 + i, 20 + j, Texel(i, j), "plain stretch");
      ExpectPixel(pixels, 100 + i, 20 + j, Texel(kImageSize - 1 - i, j), "negative-width quad");
    }
  }
  ExpectBackground(pixels, 59, 21, "left of mirrored");
  ExpectBackground(pixels, 64, 21, "right of mirrored");
}

// Four texels over 16 by 8 pixels make each one 4 wide and 2 high. The probe for texel (2, 1) is
// at (209, 102), one pixel in from the left of its block.
TEST_P(RendererFrame, StretchedBlitScalesTexels) {
  const Stage::TRect<int> src(0, 0, kImageSize, kImageSize);
  r->BltStretched(atlas_->image(), Stage::TRect<int>(200, 100, 16, 8), src, nullptr,
                  Color(255, 255, 255, 255), 0, true, false);
  const auto pixels = ReadLogical();
  for (int j = 0; j < kImageSize; ++j) {
    for (int i = 0; i < kImageSize; ++i) {
      ExpectPixel(pixels, 200 + i * 4 + 1, 100 + j * 2, Texel(i, j), "stretched texel");
    }
  }
}

// The pushed shift of 100 takes the blit from x 20 to 120 and the rectangle from 20 to 120 as
// well. With the extra half pixel, the 2 by 2 rectangle covers 119 to 120 across and 69 to 70
// down, so 121 and 71 are background.
TEST_P(RendererFrame, BlitThroughPushedTransformAndRotation) {
  const Stage::TRect<int> src(0, 0, kImageSize, kImageSize);
  Stage::Matrix3 shift(true);
  shift.Translate(100.0f, 0.0f);
  r->PushTransform(shift);
  r->Blt(atlas_->image(), 20.0f, 60.0f, src, Color(255, 255, 255, 255), 0, false);
  Fill(Stage::TRect<int>(20, 70, 2, 2), Color(255, 0, 0, 255), 0);
  // Popped before the rotated blit, which would otherwise land 100 further right.
  r->PopTransform();
  // Half a turn about the image centre: texel (i, j) lands on (3 - i, 3 - j).
  r->BltRotatedAround(atlas_->image(), 300.0f, 60.0f, nullptr, Color(255, 255, 255, 255), 0,
                      static_cast<float>(M_PI), 2.0f, 2.0f, src);
  const auto pixels = ReadLogical();
  // With a transform pushed, blits and rectangles move half a pixel further up
  // and left, and blits filter linearly: pixel 121 samples between texels 1 and 2.
  ExpectPixel(pixels, 121, 61, {133, 133, 200, 255}, "transformed blit");
  ExpectPixel(pixels, 119, 69, {255, 0, 0, 255}, "transformed rectangle");
  ExpectPixel(pixels, 120, 70, {255, 0, 0, 255}, "transformed rectangle");
  ExpectBackground(pixels, 121, 70, "right of transformed rectangle");
  ExpectBackground(pixels, 120, 71, "below transformed rectangle");
  // Only the four inner texels are probed: pixel (301, 61) must show texel (2, 2), and (302, 61)
  // texel (1, 2).
  for (int j = 1; j < 3; ++j) {
    for (int i = 1; i < 3; ++i) {
      ExpectPixel(pixels, 300 + i, 60 + j, Texel(kImageSize - 1 - i, kImageSize - 1 - j), "rotated");
    }
  }
}

// Goes through the three ways a clip passed with a blit can meet the scissor: it spans the screen
// and is not needed, it is set for this blit alone, or a scissor is already on.
TEST_P(RendererFrame, BltMatrixClipRules) {
  const Stage::TRect<int> src(0, 0, kImageSize, kImageSize);
  const Stage::TRect<int> screen(0, 0, GetParam().logicalWidth, GetParam().logicalHeight);
  Stage::Matrix3 at(true);
  at.Translate(10.0f, 100.0f);
  r->BltMatrix(atlas_->image(), &screen, Color(255, 255, 255, 255), 0, src, at, false, 0, 0, false);
  EXPECT_FALSE(r->IsScissorEnabled()) << "a whole-screen clip never touches the scissor";

  const Stage::TRect<int> left(0, 0, 32, 320);
  at.LoadIdentity();
  // The image covers x 30 to 33 and the clip ends before 32, so two columns are drawn and two are
  // cut off.
  at.Translate(30.0f, 100.0f);  // straddles the clip's right edge at x = 32
  r->BltMatrix(atlas_->image(), &left, Color(255, 255, 255, 255), 0, src, at, false, 0, 0, false);
  EXPECT_FALSE(r->IsScissorEnabled()) << "a clip set for one blit is switched off after it";

  const Stage::TRect<int> outer(0, 0, 52, 320);
  r->SetClipRect(&outer);
  at.LoadIdentity();
  at.Translate(50.0f, 100.0f);
  // The passed clip ends at 32, yet the image at x 50 is drawn up to the outer edge at 52: with a
  // scissor already on, that scissor applies and the blit's own clip does not. The probe at 51
  // shows it.
  r->BltMatrix(atlas_->image(), &left, Color(255, 255, 255, 255), 0, src, at, false, 0, 0, false);
  EXPECT_TRUE(r->IsScissorEnabled()) << "an existing scissor stays on";
  r->SetClipRect(nullptr);

  const auto pixels = ReadLogical();
  ExpectPixel(pixels, 10, 100, Texel(0, 0), "whole-screen clip");
  ExpectPixel(pixels, 31, 100, Texel(1, 0), "inside the one-blit clip");
  ExpectBackground(pixels, 32, 100, "outside the one-blit clip");
  ExpectPixel(pixels, 51, 100, Texel(1, 0), "inside the existing scissor");
  ExpectBackground(pixels, 52, 100, "outside the existing scissor");
}

TEST_P(RendererFrame, PolygonsFilledAndClipped) {
  const Color green(0, 255, 0, 255);
  const Stage::TPoint<int> two[2] = {{0, 0}, {100, 100}};
  // Two points enclose no area, so nothing is drawn and (50, 50), on the line between them, stays
  // background.
  r->FillPolygon(two, 2, nullptr, green, 0, 0, 0);
  const Stage::TPoint<int> square[4] = {{0, 0}, {20, 0}, {20, 20}, {0, 20}};
  // The last two numbers move the polygon, so the square covers x 10 to 29 and y 150 to 169.
  r->FillPolygon(square, 4, nullptr, green, 0, 10, 150);
  const Stage::TRect<int> clip(50, 150, 10, 10);
  // The moved square spans 45 to 64 and the clip 50 to 59, so 47 and 62 lie inside the square but
  // outside the clip and must stay background.
  r->FillPolygon(square, 4, &clip, green, 0, 45, 145);  // only the clip's part is filled
  const Stage::TRect<int> away(300, 300, 5, 5);
  r->FillPolygon(square, 4, &away, green, 0, 100, 150);  // entirely outside its clip
  // A many-sided polygon (a circle) grows past the in-place vertex list.
  std::vector<Stage::TPoint<int>> circle;
  for (int k = 0; k < 150; ++k) {
    const double a = 2.0 * M_PI * k / 150;
    // The radius is 20 about (200, 200), so the centre is filled and the lowest point is at y 220,
    // above the probe at 225.
    circle.push_back({static_cast<int>(200 + 20 * std::cos(a)), static_cast<int>(200 + 20 * std::sin(a))});
  }
  r->FillPolygon(circle.data(), static_cast<int>(circle.size()), nullptr, green, 0, 0, 0);
  const auto pixels = ReadLogical();
  ExpectPixel(pixels, 20, 160, {0, 255, 0, 255}, "square");
  ExpectBackground(pixels, 50, 50, "two-point polygon");
  ExpectPixel(pixels, 52, 152, {0, 255, 0, 255}, "clipped square");
  ExpectBackground(pixels, 47, 152, "clipped away left");
  ExpectBackground(pixels, 62, 152, "clipped away right");
  ExpectBackground(pixels, 110, 160, "polygon outside its clip");
  ExpectPixel(pixels, 200, 200, {0, 255, 0, 255}, "circle centre");
  ExpectBackground(pixels, 200, 225, "below circle");
}

TEST_P(RendererFrame, LinesAndTexturedTriangles) {
  // The line runs at 250.5, through the middle of pixel row 250, so it does not fall between two
  // rows.
  r->DrawLine(10.0f, 250.5f, 60.0f, 250.5f, Color(255, 255, 0, 255), 0);
  // Two triangles share the diagonal of an 8 by 8 square. A vertex starts with its position and
  // then its texture coordinates from 0 to 1, so the whole image is stretched over the square.
  const Stage::TriangleVertex triangles[6] = {{0, 0, 0, 0, 0}, {8, 0, 1, 0, 0}, {0, 8, 0, 1, 0},
                                              {8, 0, 1, 0, 0}, {8, 8, 1, 1, 0}, {0, 8, 0, 1, 0}};
  r->DrawTexturedTriangles(triangles, 2, Color(255, 255, 255, 255), 0, atlas_->image(), 100.0f, 250.0f,
                           false);
  const auto pixels = ReadLogical();
  ExpectPixel(pixels, 30, 250, {255, 255, 0, 255}, "line");
  ExpectBackground(pixels, 30, 252, "below line");
  // Each texel covers 2x2 pixels.
  ExpectPixel(pixels, 100, 250, Texel(0, 0), "triangle texel 0,0");
  ExpectPixel(pixels, 107, 257, Texel(3, 3), "triangle texel 3,3");
  // Offset 3 from the left edge, at two pixels a texel, is still texel 1; the next pixel would be
  // texel 2.
  ExpectPixel(pixels, 103, 250, Texel(1, 0), "triangle texel 1,0");
}

// A mistake where the batches meet would lose or distort a quad. Since 48 vertices are eight
// quads, the last two depend on the second batch.
TEST_P(RendererFrame, TriangleListsLongerThanOneBatch) {
  // Ten quads, 60 vertices: drawn in a full batch of 48 and a rest of 12.
  std::vector<Stage::TriangleVertex> triangles;
  for (int k = 0; k < 10; ++k) {
    const float x = 150.0f + 10.0f * k;
    const Stage::TriangleVertex a{x, 280, 0, 0, 0}, b{x + 8, 280, 1, 0, 0}, c{x, 288, 0, 1, 0},
        d{x + 8, 288, 1, 1, 0};
    // Corners b and c are given twice, as the list has three full vertices for each triangle and
    // does not reuse earlier ones.
    triangles.insert(triangles.end(), {a, b, c, b, d, c});
  }
  // The count is in triangles: 20 of them for 60 vertices.
  r->DrawTexturedTriangles(triangles.data(), 20, Color(255, 255, 255, 255), 0, atlas_->image(), 0, 0, false);
  // Drawn 10 lower with a count of 0; a stray quad would cover y 290 to 297, where the probe at
  // 292 looks.
  r->DrawTexturedTriangles(triangles.data(), 0, Color(255, 255, 255, 255), 0, atlas_->image(), 0, 10, false);
  const auto pixels = ReadLogical();
  for (int k = 0; k < 10; ++k) {
    ExpectPixel(pixels, 150 + 10 * k, 280, Texel(0, 0), "first texel of each quad");
    ExpectPixel(pixels, 157 + 10 * k, 287, Texel(3, 3), "last texel of each quad");
    ExpectBackground(pixels, 158 + 10 * k, 283, "between quads");
  }
  ExpectBackground(pixels, 150, 292, "an empty list draws nothing");
}

// Red and green blocks in opposite corners show that the presented picture is neither flipped nor
// shifted, which a plain backdrop could not tell.
TEST_P(RendererFrame, PresentLetterboxesTheFrame) {
  const FrameSetup& s = GetParam();
  Fill(Stage::TRect<int>(0, 0, 16, 16), Color(255, 0, 0, 255), 0);
  Fill(Stage::TRect<int>(s.logicalWidth - 16, s.logicalHeight - 16, 16, 16), Color(0, 255, 0, 255), 0);
  // Drawn straight, the window's framebuffer is the frame; through the
  // off-screen frame it holds the frame once presented.
  const bool offscreen = frame_->display->GetFrameTexture() != nullptr;
  std::vector<uint8_t> window;
  if (!offscreen) window = frame_->ReadWindow();
  ASSERT_TRUE(frame_->display->PresentFrame());
  if (offscreen) window = frame_->ReadWindow();
  // Two for the 480 frame in the 960 window, one for the straight setups. Eight logical pixels are
  // then the middle of a 16 pixel block at either scale.
  const int scale = s.windowWidth / s.logicalWidth;
  auto expect = [&](int x, int y, const Rgba& want, const char* what) {
    const Rgba got = frame_->Pixel(window, x, y);
    EXPECT_TRUE(gltest::Near(got, want, kTolerance))
        << what << " at (" << x << ", " << y << "): got " << gltest::Describe(got);
  };
  expect(8 * scale, 8 * scale, {255, 0, 0, 255}, "top-left block");
  expect(s.windowWidth - 8 * scale, s.windowHeight - 8 * scale, {0, 255, 0, 255}, "bottom-right block");
  expect(s.windowWidth / 2, s.windowHeight / 2, {0, 0, 255, 255}, "middle");
  if (offscreen) {
    // A narrower screen matrix leaves black bars around a centred frame.
    frame_->owner.SetScreen(1.5f, 120.0f, 80.0f);
    // The frame is drawn again under the new screen placement. At 1.5 it is 720 by 480 in the
    // window, from (120, 80) to (840, 560).
    Fill(Stage::TRect<int>(0, 0, s.logicalWidth, s.logicalHeight), kBackground, 0);
    Fill(Stage::TRect<int>(0, 0, 16, 16), Color(255, 0, 0, 255), 0);
    ASSERT_TRUE(frame_->display->PresentFrame());
    window = frame_->ReadWindow();
    expect(60, 40, {0, 0, 0, 255}, "bar");
    expect(900, 600, {0, 0, 0, 255}, "bar");
    // Two pixels left of the frame's edge at 120, so even a small error in the offset would put
    // blue here.
    expect(118, 200, {0, 0, 0, 255}, "left bar edge");
    // The way back is (132 - 120) / 1.5 = 8 across and (92 - 80) / 1.5 = 8 down, the middle of the
    // red block.
    expect(132, 92, {255, 0, 0, 255}, "scaled top-left block");
    expect(480, 320, {0, 0, 255, 255}, "middle");
  }
}

// The setup's name becomes part of the test's name, where the test library takes letters and
// digits, so the names have no blanks or signs.
INSTANTIATE_TEST_SUITE_P(Setups, RendererFrame, ::testing::ValuesIn(kSetups),
                         [](const ::testing::TestParamInfo<FrameSetup>& info) { return info.param.name; });

}  // namespace

namespace {

// Calls Init again on a running display after each window change. The off-screen frame depends on
// whether the window and logical sizes differ, not on how large the window is, so growing it must
// keep the texture and the framebuffer.
TEST(Display, ResizeKeepsOrDropsTheOffscreenFrame) {
  gltest::Frame frame(480, 320, 960, 640);
  ASSERT_TRUE(frame.ok());
  Stage::DDInterface& display = *frame.display;
  Stage::Texture* texture = display.GetFrameTexture();
  ASSERT_NE(texture, nullptr);
  const GLuint framebuffer = display.GetFramebuffer();
  EXPECT_NE(framebuffer, 1u);

  // Only the window changes (scale 3): the same frame stays.
  EGLDisplay egl = eglGetDisplay(EGL_DEFAULT_DISPLAY);
  EGLConfig config = nullptr;
  EGLint count = 0;
  eglChooseConfig(egl, nullptr, &config, 1, &count);
  const KDint32 larger[2] = {1440, 960};
  kdSetWindowPropertyiv(frame.window, KD_WINDOWPROPERTY_SIZE, larger);
  // The size is set first, then a surface is created for the window, and Init comes last, once the
  // window has its new size.
  eglCreateWindowSurface(egl, config, frame.window, nullptr);
  EXPECT_EQ(display.Init(frame.window, true), 0);
  // The same object and the same framebuffer name: the frame was kept, not made anew at the same
  // size.
  EXPECT_EQ(display.GetFrameTexture(), texture);
  EXPECT_EQ(display.GetFramebuffer(), framebuffer);

  // The window becomes the logical size: frames go straight into it.
  const KDint32 same[2] = {480, 320};
  kdSetWindowPropertyiv(frame.window, KD_WINDOWPROPERTY_SIZE, same);
  eglCreateWindowSurface(egl, config, frame.window, nullptr);
  EXPECT_EQ(display.Init(frame.window, true), 0);
  // At 480 by 320 the window matches the logical size, so the texture is gone and drawing goes to
  // framebuffer 1.
  EXPECT_EQ(display.GetFrameTexture(), nullptr);
  EXPECT_EQ(display.GetFramebuffer(), 1u);
}

// Presenting fails both before Init and after an Init that failed, so a caller gets false in
// either state.
TEST(Display, WithoutAWindowNothingStartsOrPresents) {
  gltest::Owner owner;
  Stage::DDInterface display(&owner);
  EXPECT_FALSE(display.PresentFrame());
  EXPECT_EQ(display.Init(nullptr, true), Stage::DDInterface::kInitEglFailed);
  EXPECT_FALSE(display.IsInitialised());
  EXPECT_FALSE(display.PresentFrame());
  // The shared renderer pointer is set although Init failed, so it does not show that drawing is
  // possible.
  EXPECT_EQ(Stage::gD3DInterface, display.GetRenderer());
}

// The answer compares with the image set before: a new one is a change, the same one again is not,
// and null after an image is.
TEST(Display, CursorImageAnswersWhetherItChanged) {
  gltest::Owner owner;
  Stage::DDInterface display(&owner);
  Stage::Image image;
  EXPECT_TRUE(display.SetCursorImage(&image));
  EXPECT_FALSE(display.SetCursorImage(&image));
  // This also takes the image away from the display before it is destroyed; declared later, it
  // goes first.
  EXPECT_TRUE(display.SetCursorImage(nullptr));
  EXPECT_FALSE(display.HasHardwareCursor());
}

// The clip is kept in logical coordinates and has to be turned into GL's again at each switch
// between window and off-screen frame, since the two differ in size. The viewport changes with it.
TEST(Display, BindingTheWindowAgainRestoresViewportAndScissor) {
  gltest::Frame frame(480, 320, 960, 640);
  ASSERT_TRUE(frame.ok());
  const GLuint offscreen = frame.display->GetFramebuffer();
  Stage::D3DInterface* r = frame.renderer;
  const Stage::TRect<int> clip(10, 20, 30, 40);
  r->SetClipRect(&clip);
  // A shared value set by hand to match the window, twice the logical size; it is put back to 1 at
  // the end for the tests that follow.
  gWindowScaleFactor = 2.0f;
  GLint v[4], s[4];
  Stage::D3DInterface::BindFramebuffer(GL_FRAMEBUFFER_OES, 1);
  glGetIntegerv(GL_VIEWPORT, v);
  glGetIntegerv(GL_SCISSOR_BOX, s);
  EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{0, 0, 960, 640}));
  // In the window the numbers double: x 10 becomes 20, the size 30 by 40 becomes 60 by 80, and the
  // bottom edge is 2 * 260 = 520 rows up.
  EXPECT_EQ(std::vector<GLint>(s, s + 4), (std::vector<GLint>{20, 2 * (320 - 20 - 40), 60, 80}));
  Stage::D3DInterface::BindFramebuffer(GL_FRAMEBUFFER_OES, offscreen);
  glGetIntegerv(GL_VIEWPORT, v);
  glGetIntegerv(GL_SCISSOR_BOX, s);
  EXPECT_EQ(std::vector<GLint>(v, v + 4), (std::vector<GLint>{0, 0, 480, 320}));
  // Back off-screen, the clip has its logical size again, with its bottom edge at 260. The
  // window's scale factor is still 2 and must not apply here.
  EXPECT_EQ(std::vector<GLint>(s, s + 4), (std::vector<GLint>{10, 320 - 20 - 40, 30, 40}));
  gWindowScaleFactor = 1.0f;
  r->SetClipRect(nullptr);
}

}  // namespace
