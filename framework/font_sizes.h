// The sizes a font descriptor gives, checked against the glyphs they place
// once the whole descriptor is read (its commands may come in any order).
#pragma once

#include <string>

namespace Stage {

class FontData;

// Why a size of the font is out of the range its glyphs give it, naming the
// layer, the size and the command that sets it; empty when all fit. Each
// layer's extent is its glyphs' height, or their widest rectangle when that
// is wider:
// - its ascent from 0 to the height, its ascent padding from 0 to the ascent
//   (text placed above its line, or below it, would be drawn off its place);
// - its line spacing offset within the height, its spacing, offset, glyph
//   advances (from 0) and glyph offsets within the extent;
// - its point range not empty, its point size not negative, its colours
//   from 0 to 1;
// - at the default point size at least one layer that takes it: in its
//   point range, at its own point size or any (a font with no layer at its
//   size would leave every text in it blank).
std::string FontSizesFault(const FontData& data);

}  // namespace Stage
