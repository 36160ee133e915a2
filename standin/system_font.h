// The host's system font: the DejaVu Sans faces (regular and bold) that the
// system's font package installs, rendered by FreeType. Labels of the host's
// own views (a dialog's title) are written in it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace standin {

// One line of text as coverage values (0 to 255), `width` x `height` pixels,
// top row first, the letters' baseline `baseline` rows from the top. Empty
// when the font cannot be read.
struct TextBitmap {
  int width = 0;
  int height = 0;
  int baseline = 0;
  std::vector<std::uint8_t> coverage;
};

// Renders UTF-8 text (broken sequences show as the replacement character) at
// `pixelSize` pixels to the em.
TextBitmap renderSystemText(const std::string& utf8, int pixelSize, bool bold);

}  // namespace standin
