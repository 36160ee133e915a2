/*
 * Turns one line of text into a coverage bitmap with FreeType. The text is decoded to code points,
 * measured in a first pass over its glyphs and drawn in a second pass into a bitmap of the
 * measured size. Calls share the faces, opened on first use, and set the pixel size on them anew,
 * so two calls must not overlap.
 */
#include "standin/system_font.h"

#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>

namespace standin {
namespace {

constexpr const char* kRegularFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr const char* kBoldFace = "/usr/share/fonts/truetype/dejavu/DejaVuSans-Bold.ttf";
constexpr char32_t kReplacement = 0xFFFD;
// Nothing the host writes is longer; a longer text is cut there.
constexpr size_t kMaxCharacters = 512;

struct Fonts {
  FT_Library library = nullptr;
  FT_Face regular = nullptr;
  FT_Face bold = nullptr;
  bool tried = false;
};

FT_Face openFace(FT_Library library, const char* path) {
  FT_Face face = nullptr;
  if (FT_New_Face(library, path, 0, &face) != 0) {
    std::fprintf(stderr, "[font] cannot read %s\n", path);
    return nullptr;
  }
  return face;
}

// Opened once for the whole run; the host writes its labels on its own fiber only.
FT_Face faceFor(bool bold) {
  static Fonts* fonts = new Fonts;
  if (!fonts->tried) {
    // Set before the attempt, so fonts that failed to open are not tried again.
    fonts->tried = true;
    if (FT_Init_FreeType(&fonts->library) == 0) {
      fonts->regular = openFace(fonts->library, kRegularFace);
      fonts->bold = openFace(fonts->library, kBoldFace);
    }
  }
  // Bold text falls back to the regular face when the bold one did not open.
  return bold && fonts->bold ? fonts->bold : fonts->regular;
}

// The code points of UTF-8 text.
std::u32string decode(const std::string& utf8) {
  std::u32string out;
  for (size_t i = 0; i < utf8.size() && out.size() < kMaxCharacters;) {
    const auto lead = static_cast<unsigned char>(utf8[i]);
    // The lead byte's high bits give the sequence's length; 0 marks a byte that cannot start one.
    const int length = lead < 0x80 ? 1 : (lead >> 5) == 6 ? 2 : (lead >> 4) == 14 ? 3 : (lead >> 3) == 30 ? 4 : 0;
    char32_t code = length == 1 ? lead : length == 2 ? lead & 0x1F : length == 3 ? lead & 0x0F : lead & 0x07;
    bool valid = length > 0 && i + static_cast<size_t>(length) <= utf8.size();
    for (int k = 1; valid && k < length; ++k) {
      const auto next = static_cast<unsigned char>(utf8[i + static_cast<size_t>(k)]);
      valid = (next >> 6) == 2;
      // Each further byte adds six bits: E2 82 AC goes 0x2, 0x82, 0x20AC.
      code = code << 6 | (next & 0x3F);
    }
    if (!valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      out += kReplacement;
      // Steps over one byte only, so a broken sequence does not swallow a valid character after
      // it.
      i += 1;
      continue;
    }
    out += code;
    i += static_cast<size_t>(length);
  }
  return out;
}

}  // namespace

TextBitmap renderSystemText(const std::string& utf8, int pixelSize, bool bold) {
  TextBitmap bitmap;
  FT_Face face = faceFor(bold);
  if (!face || pixelSize <= 0 || FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) return bitmap;
  const std::u32string text = decode(utf8);
  long advance = 0;
  for (const char32_t code : text) {
    if (FT_Load_Char(face, code, FT_LOAD_DEFAULT) == 0) advance += face->glyph->advance.x;
  }
  // Metrics count 1/64 pixel; adding 63 before the shift rounds up, so 576 gives 9 rows and 601
  // gives 10.
  const int ascent = static_cast<int>((face->size->metrics.ascender + 63) >> 6);
  const int descent = static_cast<int>((-face->size->metrics.descender + 63) >> 6);
  bitmap.width = static_cast<int>((advance + 63) >> 6);
  bitmap.height = ascent + descent;
  bitmap.baseline = ascent;
  if (bitmap.width <= 0 || bitmap.height <= 0) return TextBitmap{};
  bitmap.coverage.assign(static_cast<size_t>(bitmap.width) * static_cast<size_t>(bitmap.height), 0);
  long pen = 0;
  for (const char32_t code : text) {
    // A glyph that fails to load leaves the pen where it is.
    if (FT_Load_Char(face, code, FT_LOAD_RENDER) != 0) continue;
    const FT_GlyphSlot glyph = face->glyph;
    const FT_Bitmap& source = glyph->bitmap;
    const int left = static_cast<int>(pen >> 6) + glyph->bitmap_left;
    const int top = bitmap.baseline - glyph->bitmap_top;
    for (unsigned int row = 0; row < source.rows; ++row) {
      const int y = top + static_cast<int>(row);
      // Glyphs may reach outside the measured box; those pixels are dropped.
      if (y < 0 || y >= bitmap.height) continue;
      for (unsigned int column = 0; column < source.width; ++column) {
        const int x = left + static_cast<int>(column);
        if (x < 0 || x >= bitmap.width) continue;
        const std::uint8_t value = source.buffer[static_cast<long>(row) * source.pitch + column];
        std::uint8_t& out = bitmap.coverage[static_cast<size_t>(y) * static_cast<size_t>(bitmap.width) + static_cast<size_t>(x)];
        // Where glyphs overlap the larger coverage stays, so a later glyph's empty pixels erase
        // nothing.
        out = std::max(out, value);
      }
    }
    pen += glyph->advance.x;
  }
  return bitmap;
}

}  // namespace standin
