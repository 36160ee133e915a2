// The engine's font for UTF-8 text: measures by code point, looks glyphs up
// by code point and applies per-pair kerning. Its descriptor is parsed (and
// its errors reported) like a bitmap font's, but no command fills glyphs,
// so such a font measures every string as 0 and draws nothing.
#pragma once

#include <cstdint>
#include <list>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "framework/font.h"
#include "framework/font_data_base.h"

namespace Stage {
class AppBase;
struct Image;
}  // namespace Stage

namespace Orix {

// Code point to value: a sorted leading part searched by bisection, then an
// unsorted tail searched in order, then the default.
struct CodePointMap {
  int Find(uint32_t codePoint) const;

  std::vector<std::pair<uint32_t, int>> entries;
  size_t sortedCount = 0;
  int defaultValue = -1;
};

struct UtfGlyph {
  int width = 0;
  CodePointMap kerning{{}, 0, 0};  // following code point to kerning offset, 0 when absent
};

struct UtfFontLayer {
  std::vector<std::string> requiredTags;
  std::vector<std::string> excludedTags;
  Stage::Image* image = nullptr;
  int pointSize = 0;
  std::vector<UtfGlyph> glyphs;
};

// Load reads the descriptor once and keeps its defines.
class FontData : public Stage::FontDataBase {
 public:
  // Every command is accepted and nothing is stored.
  bool HandleCommand(Stage::ListDataElement* params) override;

  int defaultPointSize = 0;
  CodePointMap glyphMap;
  std::list<UtfFontLayer> fontLayers;
  std::map<std::string, UtfFontLayer*> layerMap;
};

class ImageFontUTF : public Stage::Font {
 public:
  ImageFontUTF(Stage::AppBase* app, const std::string& descriptorFile);
  // Shares font data that is already read (a reference is taken).
  explicit ImageFontUTF(FontData* data);
  ImageFontUTF(const ImageFontUTF& other);
  ImageFontUTF& operator=(const ImageFontUTF&) = delete;
  ~ImageFontUTF() override;

  bool IsLoaded() const { return fontData != nullptr && fontData->initialized; }

  // Measures the text up to its first invalid UTF-8 sequence.
  int StringWidth(const std::string& text) override;
  void DrawString(Stage::Graphics* g, float x, float y, const std::string& text, const Color& color,
                  const Stage::TRect<int>& clip) override;
  Stage::Font* Duplicate() override;

  virtual void GenerateActiveFontLayers() {}
  virtual void DrawStringEx(Stage::Graphics* /*g*/, float /*x*/, float /*y*/, const std::string& /*text*/,
                            const Color& /*color*/, const Stage::TRect<int>& /*clip*/,
                            std::vector<Stage::TRect<int>>* /*drawnRects*/, int* /*width*/) {}
  // The code point starting at text and its length in bytes; 0 and 1 for an
  // empty string, the lead byte and 1 for an invalid sequence.
  virtual uint32_t DecodeChar(const char* text, int* length);
  virtual int CharWidthKernUTF(uint32_t c, uint32_t previous);
  virtual void SetPointSize(int size);
  virtual int GetPointSize() { return pointSize; }
  virtual void SetScale(float newScale);
  virtual int GetDefaultPointSize() { return fontData->defaultPointSize; }
  virtual bool AddTag(const std::string& tag);
  virtual bool RemoveTag(const std::string& tag);
  virtual bool HasTag(const std::string& tag);
  virtual std::string GetDefine(const std::string& name);
  virtual void Prepare();

  // The length of the text's longest valid UTF-8 prefix.
  static size_t ValidPrefixLength(const std::string& text);

  FontData* fontData = nullptr;
  int pointSize = 0;
  std::vector<std::string> tags;
  bool activeLayersValid = false;
  std::list<UtfFontLayer*> activeLayers;
  float scale = 1.0f;
};

}  // namespace Orix
