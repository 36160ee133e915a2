/*
 * Builds a real window and display for drawing tests, and turns finished frames into RGBA bytes
 * that probes can compare. A Frame's constructor sets everything up and its destructor undoes it.
 * Between the two, DrawWidget paints and returns the window's pixels, which Pixel and WritePng
 * interpret using the frame's stored pixel size.
 */
#include "tests/framework/gl_test_support.h"

#include <png.h>

#include <cstdlib>

#include "framework/frame_capture.h"
#include "framework/graphics.h"
#include "framework/widget.h"
#include "platform/kd_platform.h"

namespace gltest {

Frame::Frame(int logicalWidth, int logicalHeight, int windowPixelWidth, int windowPixelHeight)
    : pixelWidth(windowPixelWidth), pixelHeight(windowPixelHeight) {
  owner.logicalWidth = logicalWidth;
  owner.logicalHeight = logicalHeight;
  owner.windowWidth = windowPixelWidth;
  owner.windowHeight = windowPixelHeight;
  // Needs the four sizes above: 480x320 logical in a 960x720 window gives scale 2 and offsets 0
  // and 40.
  owner.FitScreen();
  window = kdCreateWindow(nullptr, nullptr, nullptr);
  // Leaves display null and initResult at -1, so ok() reports false.
  if (!window) return;
  const KDint32 size[2] = {windowPixelWidth, windowPixelHeight};
  kdSetWindowPropertyiv(window, KD_WINDOWPROPERTY_SIZE, size);
  KDNativeWindow native = nullptr;
  kdRealizeWindow(window, &native);
  display = std::make_unique<Stage::DDInterface>(&owner);
  renderer = display->GetRenderer();
  initResult = display->Init(window, true);
}

Frame::~Frame() {
  // The display was initialised on this window, so it goes first.
  display.reset();
  if (window) kdDestroyWindow(window);
}

std::vector<uint8_t> Frame::ReadWindow() const {
  return Stage::ReadFramebufferRgba(1, pixelWidth, pixelHeight);
}

std::vector<uint8_t> Frame::DrawWidget(Stage::Widget& widget, const Color& background, int width, int height) const {
  Stage::Graphics g;
  g.SetColor(background);
  g.FillRect(0, 0, width, height);
  Stage::ModalFlags flags;
  flags.overFlags = flags.underFlags = Stage::kWidgetFlagDraw;
  widget.DrawAll(&flags, &g);
  return ReadWindow();
}

Rgba Frame::Pixel(const std::vector<uint8_t>& pixels, int x, int y) const {
  // Four bytes a pixel, rows packed: (3, 2) at width 480 starts at byte 3852.
  const size_t at = (static_cast<size_t>(y) * pixelWidth + x) * 4;
  return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

void Frame::WritePng(const std::vector<uint8_t>& pixels, const std::string& path) const {
  Stage::WritePngRgba(path, pixelWidth, pixelHeight, pixels);
}

bool ReadPng(const std::string& path, std::vector<uint8_t>* pixels, int* width, int* height) {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return false;
  // Set between the two libpng calls, so the size below and the decoded data are both four bytes a
  // pixel.
  image.format = PNG_FORMAT_RGBA;
  pixels->resize(PNG_IMAGE_SIZE(image));
  const bool ok = png_image_finish_read(&image, nullptr, pixels->data(), 0, nullptr) != 0;
  *width = static_cast<int>(image.width);
  *height = static_cast<int>(image.height);
  png_image_free(&image);
  return ok;
}

// Alpha is not compared.
bool Near(const Rgba& got, const Rgba& want, int tolerance) {
  return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
         std::abs(got.b - want.b) <= tolerance;
}

std::string Describe(const Rgba& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

}  // namespace gltest
