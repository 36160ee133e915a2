/*
 * Copies the pixels of a GL framebuffer into a tightly packed RGBA array and writes such an array
 * as a PNG. Both functions take their byte count from PixelBytes, where 0 stands for an empty
 * picture.
 */
#include "framework/frame_capture.h"

#include <GLES/glext.h>
#include <png.h>

#include <algorithm>

#include "standin/gl_functions.h"

namespace Stage {

namespace {
constexpr size_t kBytesPerPixel = 4;

size_t PixelBytes(int width, int height) {
  if (width <= 0 || height <= 0) return 0;
  // Widened before multiplying, so that a large picture does not overflow int.
  return static_cast<size_t>(width) * static_cast<size_t>(height) * kBytesPerPixel;
}
}  // namespace

std::vector<uint8_t> ReadFramebufferRgba(GLuint name, int width, int height) {
  const size_t bytes = PixelBytes(width, height);
  if (bytes == 0) return {};
  std::vector<uint8_t> bottomUp(bytes);
  GLint bound = 0;
  glGetIntegerv(GL_FRAMEBUFFER_BINDING_OES, &bound);
  standin::glFunctions().bindFramebuffer(GL_FRAMEBUFFER_OES, name);
  // This setting stays in force after the call.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, bottomUp.data());
  standin::glFunctions().bindFramebuffer(GL_FRAMEBUFFER_OES, static_cast<GLuint>(bound));
  // GL counts rows from the bottom; pictures start at the top.
  std::vector<uint8_t> topDown(bytes);
  const size_t row = static_cast<size_t>(width) * kBytesPerPixel;
  const size_t rows = static_cast<size_t>(height);
  // With 3 rows, output row 0 comes from GL row 2.
  for (size_t y = 0; y < rows; ++y)
    std::copy_n(bottomUp.data() + (rows - 1 - y) * row, row, topDown.data() + y * row);
  return topDown;
}

bool WritePngRgba(const std::string& path, int width, int height, const std::vector<uint8_t>& pixels) {
  const size_t bytes = PixelBytes(width, height);
  if (bytes == 0 || pixels.size() < bytes) return false;
  png_image image = {};
  image.version = PNG_IMAGE_VERSION;
  image.width = static_cast<png_uint_32>(width);
  image.height = static_cast<png_uint_32>(height);
  image.format = PNG_FORMAT_RGBA;
  // A row stride of 0 tells libpng that the rows are tightly packed, as ReadFramebufferRgba
  // returns them.
  const bool written = png_image_write_to_file(&image, path.c_str(), 0, pixels.data(), 0, nullptr) != 0;
  png_image_free(&image);
  return written;
}

}  // namespace Stage
