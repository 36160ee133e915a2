// A tiny tiles atlas for scene drawing tests: page 0 holds a strip of four
// 4x4 cels (red, green, blue, yellow) and a white 4x4 image beside it; a
// third image, 24x4 in cels of 6x4, is only an include of the strip, drawn 4
// pixels in from its left; and the test frame that draws scenes over it.
#pragma once

#include <GLES/gl.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <memory>
#include <vector>

#include "engine/sgx/stage_render.h"
#include "framework/graphics.h"

#include "framework/gl_renderer.h"
#include "framework/image.h"
#include "tests/framework/gl_test_support.h"

namespace scenetest {

constexpr int kCel = 4;
constexpr int kPageWidth = 5 * kCel;
const gltest::Rgba kCelColours[4] = {
    {255, 0, 0, 255}, {0, 255, 0, 255}, {0, 0, 255, 255}, {255, 255, 0, 255}};

// Uploads the strip page (four coloured cels, then a white one) as the
// texture of page. The page is held for the caller's life, so images
// released by the code under test never unload it.
inline void UploadStripPage(Stage::Texture& page) {
  std::vector<uint8_t> pixels(kPageWidth * kCel * 4, 255);
  for (int y = 0; y < kCel; ++y) {
    for (int x = 0; x < 4 * kCel; ++x) {
      const gltest::Rgba& c = kCelColours[x / kCel];
      uint8_t* p = &pixels[static_cast<size_t>((y * kPageWidth + x) * 4)];
      p[0] = static_cast<uint8_t>(c.r);
      p[1] = static_cast<uint8_t>(c.g);
      p[2] = static_cast<uint8_t>(c.b);
    }
  }
  glGenTextures(1, &page.glName);
  glBindTexture(GL_TEXTURE_2D, page.glName);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kPageWidth, kCel, 0, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
  glBindTexture(GL_TEXTURE_2D, 0);
  page.width = kPageWidth;
  page.height = kCel;
  page.invWidth = 1.0f / kPageWidth;
  page.invHeight = 1.0f / kCel;
  page.AddRef();
}

class StripAtlas {
 public:
  StripAtlas() {
    images_[0].name = "strip";
    images_[0].width = images_[0].trimWidth = 4 * kCel;
    images_[0].height = images_[0].trimHeight = kCel;
    images_[0].columns = 4;
    images_[1].name = "white";
    images_[1].firstOp = 3;
    images_[1].width = images_[1].trimWidth = kCel;
    images_[1].height = images_[1].trimHeight = kCel;
    images_[2].name = "framed strip";
    images_[2].firstOp = 6;
    images_[2].width = images_[2].trimWidth = 6 * kCel;
    images_[2].height = images_[2].trimHeight = kCel;
    images_[2].columns = 4;
    images_[3].firstOp = 8;  // sentinel
    Stage::TileAtlas& atlas = Stage::GetTileAtlas();
    atlas.images = images_;
    atlas.count = 3;
    atlas.ops = ops_;
    atlas.pageCount = 1;
    UploadStripPage(atlas.pages[0]);
  }
  ~StripAtlas() {
    Stage::TileAtlas& atlas = Stage::GetTileAtlas();
    Stage::D3DInterface::ForgetTexture(&atlas.pages[0]);
    atlas.pages[0].Unload();
    atlas.pages[0].refCount = 0;
    atlas.images = nullptr;
    atlas.count = 0;
    atlas.ops = nullptr;
    atlas.pageCount = 0;
  }
  StripAtlas(const StripAtlas&) = delete;
  StripAtlas& operator=(const StripAtlas&) = delete;

  Stage::Image* strip() { return &images_[0]; }
  Stage::Image* white() { return &images_[1]; }
  Stage::Image* framedStrip() { return &images_[2]; }

 private:
  Stage::Image images_[4];
  int16_t ops_[8] = {0, 0, 0, 0, 4 * kCel, 0, Stage::kImageOpInclude, 0};
};

// A 480 x 320 headless frame cleared to black, the strip atlas installed,
// and a scene renderer drawing into it.
class StripFrameTest : public ::testing::Test {
 protected:
  void SetUp() override {
    frame_ = std::make_unique<gltest::Frame>(480, 320, 480, 320);
    ASSERT_TRUE(frame_->ok()) << "no GL ES display";
    atlas_ = std::make_unique<StripAtlas>();
    frame_->renderer->FillRect(Stage::TRect<int>(0, 0, 480, 320), Color(0, 0, 0, 255), 0);
    render_.g = &g_;
  }
  void TearDown() override {
    atlas_.reset();
    frame_.reset();
  }

  std::unique_ptr<gltest::Frame> frame_;
  std::unique_ptr<StripAtlas> atlas_;
  Stage::Graphics g_;
  Orix::StageRender render_;
  std::vector<uint8_t> pixels_;  // the window, as the test last read it
};

// Where the red cel 0 of the strip shows within 12 pixels of (x, y), inclusive and relative to it;
// `probe(x, y)` gives a pixel of the frame.
struct CelBox {
  int left = 99, right = -99, top = 99, bottom = -99;
  bool operator==(const CelBox&) const = default;
};

template <class Probe>
CelBox RedCelAround(int centreX, int centreY, Probe probe) {
  CelBox box;
  for (int y = centreY - 12; y < centreY + 12; ++y) {
    for (int x = centreX - 12; x < centreX + 12; ++x) {
      if (probe(x, y).r < 128) continue;
      box = {std::min(box.left, x - centreX), std::max(box.right, x - centreX), std::min(box.top, y - centreY),
             std::max(box.bottom, y - centreY)};
    }
  }
  return box;
}

inline std::ostream& operator<<(std::ostream& out, const CelBox& box) {
  return out << "x " << box.left << ".." << box.right << ", y " << box.top << ".." << box.bottom;
}

}  // namespace scenetest
