/*
 * Holds one requested path until a present takes it, then reads the frame back from GL and writes
 * it as a binary PPM. Asking only stores the path; the reading needs a current context with the
 * wanted framebuffer bound.
 */
#include "standin/frame_shot.h"

#include <GLES/gl.h>

#include <cstdio>
#include <vector>

#include "standin/log_text.h"

namespace standin {
namespace {

std::string& pendingShot() {
  static std::string path;
  return path;
}

}  // namespace

void requestFrameShot(const std::string& path) {
  // A second request before the next present replaces the first.
  pendingShot() = path;
}

void takePendingFrameShot(int width, int height) {
  std::string& path = pendingShot();
  // A size of zero or less leaves the request pending for a later present.
  if (path.empty() || width <= 0 || height <= 0) return;
  const std::string target = path;
  // Cleared before any writing, so a path that cannot be opened is reported once and not tried
  // again at each present.
  path.clear();
  // The path came typed on an input line.
  const std::string told = logSafe(target);
  std::vector<unsigned char> rgba(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
  // Rows come without padding, as the row offsets below assume.
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, width, height, GL_RGBA, GL_UNSIGNED_BYTE, rgba.data());
  FILE* file = std::fopen(target.c_str(), "wb");
  if (!file) {
    std::fprintf(stderr, "[shot] cannot write %s\n", told.c_str());
    return;
  }
  std::fprintf(file, "P6\n%d %d\n255\n", width, height);
  std::vector<unsigned char> row(static_cast<size_t>(width) * 3);
  // GL rows run bottom-up.
  for (int y = height - 1; y >= 0; --y) {
    const unsigned char* source = rgba.data() + static_cast<size_t>(y) * static_cast<size_t>(width) * 4;
    for (int x = 0; x < width; ++x) {
      row[static_cast<size_t>(x) * 3 + 0] = source[x * 4 + 0];
      row[static_cast<size_t>(x) * 3 + 1] = source[x * 4 + 1];
      row[static_cast<size_t>(x) * 3 + 2] = source[x * 4 + 2];
    }
    std::fwrite(row.data(), 1, row.size(), file);
  }
  const bool written = std::fclose(file) == 0;
  if (written) {
    std::printf("[shot] %s\n", told.c_str());
    std::fflush(stdout);
  } else {
    std::fprintf(stderr, "[shot] cannot write %s\n", told.c_str());
  }
}

}  // namespace standin
