// The bitmap font: glyphs are rectangles of atlas images, arranged in layers
// (for example glyphs over a shadow) that a font data object describes.
// Which layers take part depends on the point size and the font's tags.
#pragma once

#include <string>
#include <vector>

#include "framework/font.h"
#include "framework/font_data.h"

namespace Stage {

class AppBase;

// One font layer as used at the current size and tags.
class ActiveFontLayer {
 public:
  virtual ~ActiveFontLayer() = default;

  FontLayer* baseLayer = nullptr;
  Image* scaledImage = nullptr;  // not owned: the base layer's image or none
  bool ownsImage = false;
  TRect<int> scaledCharImageRects[256];
};

// A font's tags are held in upper case, each once; shared by the image fonts.
// Add answers false when the tag is already held, Remove when it is not.
bool AddFontTag(std::vector<std::string>& tags, const std::string& tag);
bool RemoveFontTag(std::vector<std::string>& tags, const std::string& tag);
bool HasFontTag(const std::vector<std::string>& tags, const std::string& tag);

// The colour a layer draws a glyph in: per channel the text's colour times
// the layer's multiplier over 255, plus its adder, at most 255.
Color LayerGlyphColor(const Color& color, const Color& multiplier, const Color& adder);

class ImageFont : public Font {
 public:
  // Reads the descriptor; a bad one leaves the font without layers.
  ImageFont(AppBase* app, const std::string& descriptorFile);
  // Shares font data that is already read (a reference is taken).
  explicit ImageFont(FontData* data);
  ImageFont(const ImageFont& other);
  ImageFont& operator=(const ImageFont&) = delete;
  ~ImageFont() override;

  int StringWidth(const std::string& text) override;
  int CharWidth(char c) override;
  int CharWidthKern(char c, char previous) override;
  void DrawString(Graphics* g, float x, float y, const std::string& text, const Color& color,
                  const TRect<int>& clip) override;
  Font* Duplicate() override;

  virtual void GenerateActiveFontLayers();
  // Draws the text with its baseline at y; optionally the rectangle of every
  // glyph drawn and the advance width.
  virtual void DrawStringEx(Graphics* g, float x, float y, const std::string& text, const Color& color,
                            const TRect<int>& clip, std::vector<TRect<int>>* drawnRects, int* width);
  virtual void SetPointSize(int size);
  virtual int GetPointSize();
  virtual void SetScale(float newScale);
  virtual int GetDefaultPointSize();
  // Tags are kept and compared in upper case.
  virtual bool AddTag(const std::string& tag);
  virtual bool RemoveTag(const std::string& tag);
  virtual bool HasTag(const std::string& tag);
  virtual std::string GetDefine(const std::string& name);
  virtual void Prepare();

  FontData* fontData = nullptr;  // one reference held
  int pointSize = 0;
  std::vector<std::string> tags;
  bool activeLayersValid = false;
  std::vector<ActiveFontLayer> activeLayers;
  float scale = 1.0f;

  // Glyph draw records built per call.
  static constexpr int kMaxGlyphRecords = 4096;
};

}  // namespace Stage
