// The render adapter's composite operations drawn with OpenGL ES and probed.
#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "engine/sgx/sgx_debug.h"
#include "engine/sgx/stage_render.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "tests/framework/gl_test_support.h"

namespace {

using gltest::Rgba;

// Draws through the render adapter into a real GL ES frame and compares single pixels with the
// expected colours. The fixture opens a 480 by 320 frame, puts one small image in the global tile
// atlas, paints the background black and ties the adapter to a plain drawing context. A test
// issues its draws first and probes afterwards, because the window is read back once and kept for
// the later probes.
constexpr int kTolerance = 9;
constexpr int kImageSize = 4;
const Rgba kWhite{255, 255, 255, 255};
const Rgba kBlack{0, 0, 0, 255};

// One 4x4 image on atlas page 0: white, or white on the left and black on
// the right.
class WhiteAtlas {
 public:
  // The global atlas is pointed at arrays inside this object, so it has to outlive every draw that
  // uses the image. A GL context must be current, since the constructor uploads a texture.
  explicit WhiteAtlas(bool blackRightHalf = false) {
    images_[0].name = "white.png";
    images_[0].trimWidth = images_[0].trimHeight = kImageSize;
    images_[0].width = images_[0].height = kImageSize;
    // Lies outside the atlas count of 1; its firstOp equals the length of ops_, one past the last
    // entry.
    images_[1].firstOp = 3;  // sentinel
    Stage::TileAtlas& atlas = Stage::GetTileAtlas();
    atlas.images = images_;
    atlas.count = 1;
    atlas.ops = ops_;
    std::vector<uint8_t> pixels(kImageSize * kImageSize * 4, 255);
    // With blackRightHalf false the condition fails at once and the image stays white.
    for (size_t texel = 0; blackRightHalf && texel < pixels.size() / 4; ++texel) {
      if (texel % kImageSize < kImageSize / 2) continue;
      // Stops before channel 3, so the black texels keep an alpha of 255 and stay opaque.
      for (size_t channel = 0; channel < 3; ++channel) pixels[texel * 4 + channel] = 0;
    }
    Stage::Texture& page = atlas.pages[0];
    glGenTextures(1, &page.glName);
    glBindTexture(GL_TEXTURE_2D, page.glName);
    // The page has one mipmap level, and GL's default minifying filter would need the whole chain.
    // Nearest filtering also keeps neighbouring texels from blending.
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kImageSize, kImageSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 pixels.data());
    glBindTexture(GL_TEXTURE_2D, 0);
    page.width = page.height = kImageSize;
    page.invWidth = page.invHeight = 1.0f / kImageSize;
  }
  ~WhiteAtlas() {
    Stage::TileAtlas& atlas = Stage::GetTileAtlas();
    // The interface forgets the page while it still holds its texture; only then is the texture
    // unloaded.
    Stage::D3DInterface::ForgetTexture(&atlas.pages[0]);
    atlas.pages[0].Unload();
    // These pointed into this object's own arrays, which are about to go.
    atlas.images = nullptr;
    atlas.count = 0;
    atlas.ops = nullptr;
  }
  Stage::Image* image() { return &images_[0]; }

 private:
  Stage::Image images_[2];
  int16_t ops_[3] = {0, 0, 0};
};

// Interleaved position and texture coordinate, colour apart.
struct Vertex {
  float x, y, z, u, v;
};

class FanSource : public Orix::GeometrySource {
 public:
  // Passing false hides the texture coordinates from the stream mask, though the vertices still
  // contain them.
  explicit FanSource(std::vector<Vertex> vertices, bool texCoords = true)
      : vertices_(std::move(vertices)), texCoords_(texCoords) {}
  uint32_t GetStreamMask() const override {
    return Orix::kStreamPosition | (texCoords_ ? Orix::kStreamTexCoord : 0u);
  }
  int GetVertexCount() const override { return static_cast<int>(vertices_.size()); }
  // Both streams share one array, so they have the same stride of five floats and differ only in
  // where they start. The pointers lead into vertices_, which must not be empty and must live as
  // long as they are used.
  const void* GetStream(uint32_t stream, int* stride) const override {
    *stride = sizeof(Vertex);
    if (stream == Orix::kStreamPosition) return &vertices_[0].x;
    if (stream == Orix::kStreamTexCoord) return &vertices_[0].u;
    return nullptr;
  }

 private:
  std::vector<Vertex> vertices_;
  bool texCoords_;
};

class StageRenderGl : public ::testing::Test {
 protected:
  // The frame comes first because the atlas needs its GL context. A failed assertion here makes
  // gtest skip the test body.
  void SetUp() override {
    frame_ = std::make_unique<gltest::Frame>(480, 320, 480, 320);
    ASSERT_TRUE(frame_->ok()) << "no GL ES display";
    atlas_ = std::make_unique<WhiteAtlas>();
    frame_->renderer->FillRect(Stage::TRect<int>(0, 0, 480, 320), Color(0, 0, 0, 255), 0);
    render_.g = &g_;
  }
  // The atlas deletes a GL texture, so it goes while the frame's context still exists.
  void TearDown() override {
    atlas_.reset();
    frame_.reset();
  }
  // The first call reads the window and later calls reuse that copy, so anything drawn after it is
  // not seen.
  void Expect(int x, int y, const Rgba& want, const char* what) {
    if (pixels_.empty()) pixels_ = frame_->ReadWindow();
    const Rgba got = frame_->Pixel(pixels_, x, y);
    EXPECT_TRUE(gltest::Near(got, want, kTolerance))
        << what << " at (" << x << ", " << y << "): got " << gltest::Describe(got);
  }

  std::unique_ptr<gltest::Frame> frame_;
  std::unique_ptr<WhiteAtlas> atlas_;
  Stage::Graphics g_;
  Orix::StageRender render_;
  std::vector<uint8_t> pixels_;
};

// Four pixels centred on 100 cover 98 to 101, so the probes sit on the edge pixels and just
// outside them.
TEST_F(StageRenderGl, ImagesDrawCentredWithTheWholeSource) {
  render_.DrawImage(atlas_->image(), {100, 100}, {0, 0, -1, -1});
  Expect(98, 98, kWhite, "top-left texel");
  Expect(101, 101, kWhite, "bottom-right texel");
  Expect(97, 99, kBlack, "left of the image");
  Expect(102, 99, kBlack, "right of the image");
  Expect(99, 97, kBlack, "above the image");
}

TEST_F(StageRenderGl, TransformedImagesScaleAboutThePoint) {
  // Doubled to 8 pixels, the image spans about 196 to 203; the probes keep a pixel or more away
  // from its edges.
  render_.DrawImageTransform(atlas_->image(), {200, 100}, 0.0f, {2.0f, 2.0f}, {0, 0, -1, -1});
  Expect(197, 97, kWhite, "inside the doubled image");
  Expect(202, 102, kWhite, "inside the doubled image");
  Expect(194, 100, kBlack, "left of the doubled image");
  Expect(205, 100, kBlack, "right of the doubled image");
}

// Stretched 16 times, the white half ends at one column and the black one
// starts at the next: no blend of the two between them.
TEST_F(StageRenderGl, StretchedImagesKeepTheirTexelsSharp) {
  // The old atlas must go first. Assigning directly would build the new one and then run the old
  // destructor, which would clear the global atlas just filled.
  atlas_.reset();
  atlas_ = std::make_unique<WhiteAtlas>(true);
  // A blue background tells the image's black half from pixels that were not drawn.
  frame_->renderer->FillRect(Stage::TRect<int>(0, 0, 480, 320), Color(0, 0, 255, 255), 0);
  render_.DrawImageStretched(atlas_->image(), {100, 100, 64, 16});
  pixels_ = frame_->ReadWindow();
  int white = 0, black = 0;
  for (int x = 100; x < 164; ++x) {
    const Rgba got = frame_->Pixel(pixels_, x, 108);
    if (gltest::Near(got, kWhite, kTolerance)) {
      ++white;
    } else if (gltest::Near(got, kBlack, kTolerance)) {
      ++black;
    } else {
      ADD_FAILURE() << "a blend at (" << x << ", 108): " << gltest::Describe(got);
    }
  }
  // Each of the 4 texels becomes 64 / 4 = 16 pixels wide, so two white columns give 32.
  EXPECT_EQ(white, 32);
  EXPECT_EQ(black, 32);
  Expect(99, 108, {0, 0, 255, 255}, "left of the image");
  Expect(164, 108, {0, 0, 255, 255}, "right of the image");
}

TEST_F(StageRenderGl, ThreeVerticesMakeOneTriangleAndNoTexCoordsNothing) {
  // Lower-left half of the square (20, 20)-(60, 60).
  std::vector<Vertex> triangle = {{20, 20, 0, 0, 0}, {60, 60, 0, 1, 1}, {20, 60, 0, 0, 1}};
  render_.DrawGeometry(atlas_->image(), FanSource(triangle));
  std::vector<Vertex> shifted = triangle;
  // Moved 100 to the right, the second triangle would show at (125, 55) if it were drawn.
  for (Vertex& v : shifted) v.x += 100;
  render_.DrawGeometry(atlas_->image(), FanSource(shifted, false));
  Expect(25, 55, kWhite, "inside the triangle");
  Expect(55, 25, kBlack, "the other half");
  Expect(125, 55, kBlack, "geometry without texture coordinates");
}

TEST_F(StageRenderGl, LongFansAndPolygonsStopAtTheirBuffers) {
  // A fan of 300 vertices around (240, 160): only the first 128 triangles are
  // drawn, which cover the right-hand side of the circle.
  std::vector<Vertex> fan = {{240, 160, 0, 0.5f, 0.5f}};
  // The last rim point, i = 298, falls on the first again and closes the circle, making 298
  // triangles.
  for (int i = 0; i < 299; ++i) {
    const float a = static_cast<float>(i) * 2.0f * 3.14159265f / 298.0f;
    fan.push_back({240 + 50 * std::cos(a), 160 + 50 * std::sin(a), 0, 0.5f, 0.5f});
  }
  render_.DrawGeometry(atlas_->image(), FanSource(fan));
  // The points after the fourth repeat the first corner, so cutting the list short leaves the
  // square's shape unchanged.
  std::vector<Vector2> polygon(600, Vector2(400, 20));
  polygon[0] = {400, 20};
  polygon[1] = {440, 20};
  polygon[2] = {440, 60};
  polygon[3] = {400, 60};
  render_.SetColor(Color(255, 255, 255, 255));
  render_.PolyFill(polygon.data(), static_cast<int>(polygon.size()));
  Expect(280, 162, kWhite, "right side of the fan");
  // 128 of 298 triangles reach about 155 degrees from the positive x axis. This probe lies near
  // 177 degrees, the white one near 3.
  Expect(200, 162, kBlack, "left side of the fan, past the buffer");
  Expect(420, 40, kWhite, "inside the polygon");
#ifndef NDEBUG
  // The reports are checked only in builds without NDEBUG.
  EXPECT_TRUE(Orix::WasBufferFullReported(Orix::SGxBuffer::kFanTriangles));
  EXPECT_TRUE(Orix::WasBufferFullReported(Orix::SGxBuffer::kPolygonPoints));
#endif
}

}  // namespace
