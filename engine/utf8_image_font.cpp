/*
 * Measures UTF-8 text by decoding its valid prefix, mapping each code point to a glyph index and
 * taking the widest advance among the active layers. The font data is shared between fonts by
 * reference count, while size, scale and tags belong to each font. A change to one of these marks
 * the active layers stale, and Prepare has them generated again before the next measurement.
 */
#include "engine/utf8_image_font.h"

#include <utf8.h>

#include <algorithm>
#include <cstring>

#include "framework/app_base.h"
#include "framework/image_font.h"
#include "framework/string_utils.h"

namespace Orix {

// The leading sortedCount entries must be in ascending order for the bisection. With keys 65, 67,
// 66 and sortedCount 2, a search for 66 misses in the sorted part and is found in the tail. For a
// key present in both parts the sorted entry wins.
int CodePointMap::Find(uint32_t codePoint) const {
  // A sortedCount larger than the vector is cut to its size, so the end iterator stays in range.
  const size_t sorted = std::min(sortedCount, entries.size());
  auto end = entries.begin() + static_cast<std::ptrdiff_t>(sorted);
  auto it = std::lower_bound(entries.begin(), end, codePoint,
                             [](const std::pair<uint32_t, int>& e, uint32_t cp) { return e.first < cp; });
  if (it != end && it->first == codePoint) return it->second;
  for (auto tail = end; tail != entries.end(); ++tail) {
    if (tail->first == codePoint) return tail->second;
  }
  return defaultValue;
}

bool FontData::HandleCommand(Stage::ListDataElement* /*params*/) {
  return true;
}

ImageFontUTF::ImageFontUTF(Stage::AppBase* app, const std::string& descriptorFile)
    : fontData(new FontData()) {
  fontData->AddRef();
  fontData->Load(app, descriptorFile);
  pointSize = fontData->defaultPointSize;
  activeLayersValid = true;
}

ImageFontUTF::ImageFontUTF(FontData* data) : fontData(data) {
  fontData->AddRef();
  pointSize = fontData->defaultPointSize;
  activeLayersValid = true;
}

// The copy shares the font data and takes its own reference, which its destructor gives back. The
// layer list is copied as pointers, so both fonts refer to the same layers.
ImageFontUTF::ImageFontUTF(const ImageFontUTF& other)
    : Stage::Font(other),
      fontData(other.fontData),
      pointSize(other.pointSize),
      tags(other.tags),
      activeLayersValid(other.activeLayersValid),
      activeLayers(other.activeLayers),
      scale(other.scale) {
  fontData->AddRef();
}

ImageFontUTF::~ImageFontUTF() {
  fontData->Release();
}

Stage::Font* ImageFontUTF::Duplicate() {
  return new ImageFontUTF(*this);
}

size_t ImageFontUTF::ValidPrefixLength(const std::string& text) {
  // The library accepts the two noncharacters U+FFFE and U+FFFF; they end the
  // prefix here as well.
  const char* begin = text.data();
  const char* end = utf8::find_invalid(begin, begin + text.size());
  const char* it = begin;
  while (it != end) {
    const char* start = it;
    // The unchecked decoder is enough here because find_invalid has already verified everything
    // before end.
    const uint32_t cp = utf8::unchecked::next(it);
    if (cp == 0xFFFE || cp == 0xFFFF) return static_cast<size_t>(start - begin);
  }
  return static_cast<size_t>(end - begin);
}

uint32_t ImageFontUTF::DecodeChar(const char* text, int* length) {
  *length = 1;
  if (text == nullptr || text[0] == '\0') return 0;
  // Four bytes hold the longest UTF-8 sequence, and strnlen stops at the NUL, so nothing past the
  // string is read. Bad bytes after the first character do no harm: "A" followed by 0xFF still
  // decodes as "A".
  const std::string head(text, strnlen(text, 4));
  const size_t valid = ValidPrefixLength(head);
  // U+FFFE and U+FFFF also arrive here, since the valid prefix ends before them; they give their
  // lead byte 0xEF and length 1.
  if (valid == 0) return static_cast<unsigned char>(text[0]);
  const char* it = head.data();
  const uint32_t cp = utf8::unchecked::next(it);
  *length = static_cast<int>(it - head.data());
  return cp;
}

int ImageFontUTF::StringWidth(const std::string& text) {
  const char* it = text.data();
  const char* end = it + ValidPrefixLength(text);
  int width = 0;
  uint32_t previous = 0;
  while (it != end) {
    const uint32_t c = utf8::unchecked::next(it);
    width += CharWidthKernUTF(c, previous);
    previous = c;
  }
  return width;
}

// Returns the advance of c after previous, 0 when c has no glyph. Width 10 in a layer of size 20,
// drawn at size 30 and scale 1, becomes 15; kerning -2 and spacing 1 bring it to 14.
int ImageFontUTF::CharWidthKernUTF(uint32_t c, uint32_t previous) {
  Prepare();
  if (c == 0) return 0;
  const int glyph = fontData->glyphMap.Find(c);
  if (glyph < 0) return 0;
  const int previousGlyph = fontData->glyphMap.Find(previous);
  int widest = 0;
  bool first = true;
  for (const UtfFontLayer* layer : activeLayers) {
    if (static_cast<size_t>(glyph) >= layer->glyphs.size()) continue;
    const float factor = layer->pointSize != 0 ? pointSize * scale / layer->pointSize : scale;
    const int w = static_cast<int>(factor * layer->glyphs[glyph].width);
    int sp = 0;
    // Kerning is stored with the preceding glyph and keyed by the following code point. Without a
    // preceding glyph neither kerning nor spacing is added.
    if (previousGlyph >= 0 && static_cast<size_t>(previousGlyph) < layer->glyphs.size()) {
      const int kerning = layer->glyphs[previousGlyph].kerning.Find(c);
      sp = static_cast<int>(kerning * scale) + spacing;
    }
    // The first layer sets the result directly, so a negative advance is not raised to 0 by the
    // maximum.
    widest = first ? sp + w : std::max(widest, sp + w);
    first = false;
  }
  return widest;
}

void ImageFontUTF::DrawString(Stage::Graphics* g, float x, float y, const std::string& text,
                              const Color& color, const Stage::TRect<int>& clip) {
  DrawStringEx(g, x, y, text, color, clip, nullptr, nullptr);
}

void ImageFontUTF::SetPointSize(int size) {
  pointSize = size;
  activeLayersValid = false;
}

void ImageFontUTF::SetScale(float newScale) {
  scale = newScale;
  activeLayersValid = false;
}

bool ImageFontUTF::AddTag(const std::string& tag) {
  if (!Stage::AddFontTag(tags, tag)) return false;
  activeLayersValid = false;
  return true;
}

// Marks the layers stale even when the removal reports false; AddTag does so only on success.
bool ImageFontUTF::RemoveTag(const std::string& tag) {
  activeLayersValid = false;
  return Stage::RemoveFontTag(tags, tag);
}

bool ImageFontUTF::HasTag(const std::string& tag) {
  return Stage::HasFontTag(tags, tag);
}

// An unknown name gives an empty string, which a caller cannot tell from a define with empty text.
std::string ImageFontUTF::GetDefine(const std::string& name) {
  const Stage::DataElement* define = fontData->GetDefine(name);
  return define == nullptr ? std::string() : Stage::DescParser::DataElementToString(define);
}

void ImageFontUTF::Prepare() {
  if (activeLayersValid) return;
  GenerateActiveFontLayers();
  activeLayersValid = true;
}

}  // namespace Orix
