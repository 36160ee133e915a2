// Frames kept as PNG files: what is written reads back the same, and a
// picture that cannot be written is reported, not half made.
#include "framework/frame_capture.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/framework/gl_test_support.h"

namespace {

// The 24 bytes run from 0 to 230 in steps of 10 without repeating, so swapped rows, columns or
// channels would show, and so would alpha being dropped.
TEST(FrameCapture, APngReadsBackAsWritten) {
  const std::string path = testing::TempDir() + "frame_capture_roundtrip.png";
  std::vector<uint8_t> pixels(3 * 2 * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 10);
  ASSERT_TRUE(Stage::WritePngRgba(path, 3, 2, pixels));
  std::vector<uint8_t> back;
  int width = 0, height = 0;
  ASSERT_TRUE(gltest::ReadPng(path, &back, &width, &height));
  EXPECT_EQ(width, 3);
  EXPECT_EQ(height, 2);
  EXPECT_EQ(back, pixels);
  std::filesystem::remove(path);
}

// The buffer holds 64 bytes, enough for 4 by 4, while the last case asks for 5 by 4 and would need
// 80. Besides the false result, no file may be left at the path.
TEST(FrameCapture, AnUnwritablePictureIsRefused) {
  const std::vector<uint8_t> pixels(4 * 4 * 4, 255);
  const std::string folder = testing::TempDir() + "frame_capture_missing_folder";
  // A folder left by another run would let the first case succeed.
  std::filesystem::remove_all(folder);
  const struct {
    const char* what;
    std::string path;
    int width, height;
  } cases[] = {
      {"no such folder", folder + "/shot.png", 4, 4},
      {"empty size", testing::TempDir() + "frame_capture_empty.png", 0, 4},
      {"negative size", testing::TempDir() + "frame_capture_negative.png", 4, -1},
      {"fewer pixels than the size", testing::TempDir() + "frame_capture_short.png", 5, 4},
  };
  for (const auto& c : cases) {
    EXPECT_FALSE(Stage::WritePngRgba(c.path, c.width, c.height, pixels)) << c.what;
    EXPECT_FALSE(std::filesystem::exists(c.path)) << c.what;
  }
}

}  // namespace
