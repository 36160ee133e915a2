/*
 * Records what the panel asks of its graphics device and writes the PNG sheets it loads. DrawImage
 * turns its arguments into text through Draw, which the tests also call for their expected lines,
 * so both sides share one format. Pixels are not examined; the device keeps the size from the
 * image header and a count of live images.
 */
#include "tests/crossad/panel_test_support.h"

#include <png.h>

#include <cstdio>
#include <filesystem>

namespace crossad_test {

KDust FakeClock::now = 1000000000;
std::vector<std::string> OpenedUrls::urls;
std::string OpenedUrls::unopenable;

namespace {

uint32_t Word(const uint8_t* bytes) {
  return uint32_t{bytes[0]} | uint32_t{bytes[1]} << 8 | uint32_t{bytes[2]} << 16 | uint32_t{bytes[3]} << 24;
}

}  // namespace

// Height comes before width in the header, both little-endian. The returned token is merely a
// non-null handle.
void* RecordingDevice::CreateImage(const void* pvrFile) {
  const auto* header = static_cast<const uint8_t*>(pvrFile);
  imageHeight = static_cast<int32_t>(Word(header + 4));
  imageWidth = static_cast<int32_t>(Word(header + 8));
  ++liveImages;
  return &token_;
}

void RecordingDevice::ReleaseImage(void*) {
  --liveImages;
}

void RecordingDevice::DrawImage(void*, int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t sw, int32_t sh,
                                uint32_t color) {
  draws.push_back(Draw(x, y, sx, sy, sw, sh, color));
}

std::string Draw(int32_t x, int32_t y, int32_t sx, int32_t sy, int32_t sw, int32_t sh, uint32_t color) {
  char text[96];
  std::snprintf(text, sizeof(text), "%d,%d %d,%d,%d,%d %08X", x, y, sx, sy, sw, sh, color);
  return text;
}

void WriteSpriteSheet(const std::string& hostPath, int width, int height) {
  std::filesystem::create_directories(std::filesystem::path(hostPath).parent_path());
  std::vector<uint8_t> pixels(static_cast<size_t>(width) * height * 4);
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = static_cast<uint8_t>(i * 7);
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // The zero row stride tells libpng that the rows are tightly packed.
  png_image_write_to_file(&image, hostPath.c_str(), 0, pixels.data(), 0, nullptr);
  png_image_free(&image);
}

}  // namespace crossad_test
