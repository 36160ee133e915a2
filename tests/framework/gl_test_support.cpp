#include "tests/framework/gl_test_support.h"

#include <GLES/glext.h>
#include <png.h>

#include <cstdlib>

#include "platform/kd_platform.h"
#include "standin/gl_functions.h"

namespace gltest {

Frame::Frame(int logicalWidth, int logicalHeight, int windowPixelWidth, int windowPixelHeight)
    : pixelWidth(windowPixelWidth), pixelHeight(windowPixelHeight) {
  owner.logicalWidth = logicalWidth;
  owner.logicalHeight = logicalHeight;
  owner.windowWidth = windowPixelWidth;
  owner.windowHeight = windowPixelHeight;
  owner.FitScreen();
  window = kdCreateWindow(nullptr, nullptr, nullptr);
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
  display.reset();
  if (window) kdDestroyWindow(window);
}

std::vector<uint8_t> Frame::ReadWindow() const {
  std::vector<uint8_t> bottomUp(static_cast<size_t>(pixelWidth) * pixelHeight * 4);
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
  standin::glFunctions().bindFramebuffer(GL_FRAMEBUFFER_OES, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, pixelWidth, pixelHeight, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  standin::glFunctions().bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(bound));
  std::vector<uint8_t> topDown(bottomUp.size());
  const size_t row = static_cast<size_t>(pixelWidth) * 4;
  for (int y = 0; y < pixelHeight; ++y) {
    std::copy(bottomUp.begin() + (pixelHeight - 1 - y) * row, bottomUp.begin() + (pixelHeight - y) * row,
              topDown.begin() + y * row);
  }
  return topDown;
}

Rgba Frame::Pixel(const std::vector<uint8_t>& pixels, int x, int y) const {
  const size_t at = (static_cast<size_t>(y) * pixelWidth + x) * 4;
  return {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
}

void Frame::WritePng(const std::vector<uint8_t>& pixels, const std::string& path) const {
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(pixelWidth);
  image.height = static_cast<png_uint_32>(pixelHeight);
  image.format = PNG_FORMAT_RGBA;
  png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr);
  png_image_free(&image);
}

bool Near(const Rgba& got, const Rgba& want, int tolerance) {
  return std::abs(got.r - want.r) <= tolerance && std::abs(got.g - want.g) <= tolerance &&
         std::abs(got.b - want.b) <= tolerance;
}

std::string Describe(const Rgba& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

}  // namespace gltest
