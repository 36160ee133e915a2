// A headless GL frame over the mounted test atlas made by
// tools/fixtures/atlas_media.py, and a writer of small hand-made atlases.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "framework/graphics.h"
#include "framework/image.h"
#include "framework/image_io.h"
#include "tests/framework/gl_test_support.h"

namespace atlastest {

using gltest::Rgba;

constexpr int kTolerance = 9;  // the window's framebuffer may be 16-bit (5-6-5)
inline constexpr Rgba kRed{255, 0, 0, 255}, kGreen{0, 255, 0, 255}, kBlue{0, 0, 255, 255},
    kYellow{255, 255, 0, 255}, kMagenta{255, 0, 255, 255}, kWhite{255, 255, 255, 255},
    kCyan{0, 255, 255, 255}, kGrey{64, 64, 64, 255};

std::filesystem::path FixtureDir();
// Mounts the folder as the application folder (its "res/" holds the atlas).
void MountApp(const std::filesystem::path& folder);
void UnmountAll();
std::vector<uint8_t> ReadFile(const std::filesystem::path& path);
void WriteFile(const std::filesystem::path& path, const std::vector<uint8_t>& bytes);
void WriteText(const std::filesystem::path& path, const std::string& text);
// A version-2 PVR file: header, then dataLength pixel bytes (or as many as
// actualPixels says). Its bits a pixel and colour masks are those of the
// pixel type; an alpha mask other than 0 is the type's own.
std::vector<uint8_t> PvrFile(uint32_t width, uint32_t height, uint32_t pixelType, uint32_t dataLength,
                             uint32_t alphaMask = 0xFF000000, uint32_t tag = ImageIO::kPvrTag,
                             size_t actualPixels = SIZE_MAX);
// RGBA pixels of a PNG file, top row first.
using gltest::ReadPng;

// A 480x320 frame over the mounted fixture atlas, cleared to grey.
class AtlasFrame : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

  Stage::Image* Tile(const char* name);
  void Clear(const Rgba& colour);
  // Reads the frame drawn so far.
  void Snap() { pixels_ = frame_->ReadWindow(); }
  Rgba At(int x, int y) const { return frame_->Pixel(pixels_, x, y); }
  void ExpectPixel(int x, int y, const Rgba& want, const std::string& what) const;

  std::unique_ptr<gltest::Frame> frame_;
  std::vector<uint8_t> pixels_;
};

// tiles.bin entry as stored: trim x and y relative to the image's centre.
struct Entry {
  int16_t trimX, trimY, trimWidth, trimHeight, width, height;
  std::vector<uint16_t> ops;
};

// Writes tiles.bin, tiles.txt and tiles.images.txt for the entries and pages.
class AtlasWriter {
 public:
  std::vector<uint8_t> TilesBin() const;
  void Write(const std::filesystem::path& res) const;

  std::vector<std::string> names;
  std::vector<Entry> entries;
  std::vector<std::string> pages;
};

// A folder under /tmp removed again at destruction.
class TempFolder {
 public:
  TempFolder();
  ~TempFolder();
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

}  // namespace atlastest
