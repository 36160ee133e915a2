/*
 * Measures and draws text with layered bitmap fonts. The font data is shared by reference count,
 * while each font keeps its own size, scale and tags and the list of layers that fit them. Setters
 * only mark that list stale, and Prepare rebuilds it before the next measuring or drawing. Drawing
 * first queues a record per letter and layer in static arrays, sorted into lists by draw order,
 * and then sends the lists to the Graphics from the lowest order up. A layer with a higher order
 * therefore covers the whole string, not just its own letter.
 */
#include "framework/image_font.h"

#include <algorithm>
#include <climits>
#include <cstdint>

#include "framework/float_to_int.h"
#include "framework/graphics.h"
#include "framework/string_utils.h"

namespace Stage {

namespace {

// One letter of one layer waiting to be drawn. Links are indices into gRecords, with -1 as the end
// of a list; a drawMode of -1 keeps the mode of the context.
struct GlyphRecord {
  Image* image = nullptr;
  float x = 0, y = 0;
  TRect<int> src;
  int drawMode = -1;
  Color color{0, 0, 0, 255};
  int next = -1;  // the next record of the same draw order
};

constexpr int kDrawOrders = 256;

// One shared area: drawing text is not re-entrant and allocates nothing.
GlyphRecord gRecords[ImageFont::kMaxGlyphRecords];
// First and last record of each order's list, -1 when it is empty. Both arrays are reset at the
// start of every draw.
int gOrderHead[kDrawOrders];
int gOrderTail[kDrawOrders];

bool Contains(const std::vector<std::string>& list, const std::string& item) {
  return std::find(list.begin(), list.end(), item) != list.end();
}

// Descriptor values are arbitrary ints: sums and products are taken wide and
// brought back to the int range.
int Clamp64(int64_t value) {
  return static_cast<int>(std::clamp<int64_t>(value, INT_MIN, INT_MAX));
}

// Scales by mult / 255, then adds: channel 200, mult 128 and add 10 give 100 + 10 = 110. Only the
// top is capped at 255; a negative sum stays negative.
int ModulateChannel(int channel, int mult, int add) {
  return Clamp64(std::min<int64_t>(255, int64_t{channel} * mult / 255 + add));
}

}  // namespace

ImageFont::ImageFont(AppBase* app, const std::string& descriptorFile) : fontData(new FontData()) {
  fontData->AddRef();
  fontData->Load(app, descriptorFile);
  // Must come before the layers are generated, since they are chosen by point size.
  pointSize = fontData->defaultPointSize;
  GenerateActiveFontLayers();
  activeLayersValid = true;
}

ImageFont::ImageFont(FontData* data) : fontData(data) {
  fontData->AddRef();
  pointSize = fontData->defaultPointSize;
  GenerateActiveFontLayers();
  activeLayersValid = true;
}

// The copy shares the font data and takes its own reference, which its destructor gives back.
// Stale layers are not copied; the flag is copied as false, so the copy builds its own on first
// use.
ImageFont::ImageFont(const ImageFont& other)
    : Font(other),
      fontData(other.fontData),
      pointSize(other.pointSize),
      tags(other.tags),
      activeLayersValid(other.activeLayersValid),
      scale(other.scale) {
  fontData->AddRef();
  if (activeLayersValid) activeLayers = other.activeLayers;
}

ImageFont::~ImageFont() {
  fontData->Release();
}

Font* ImageFont::Duplicate() {
  return new ImageFont(*this);
}

void ImageFont::GenerateActiveFontLayers() {
  // Without loaded data the previous layers and metrics are left as they are.
  if (!fontData->initialized) return;
  activeLayers.clear();
  ascent = ascentPadding = height = lineSpacingOffset = 0;
  bool first = true;
  for (const auto& owned : fontData->fontLayers) {
    FontLayer* layer = owned.get();
    // Both limits are inclusive, and a maximum of -1 means no upper limit: 10 to 20 accepts sizes
    // 10 and 20 but not 21.
    if (pointSize < layer->minPointSize) continue;
    if (pointSize > layer->maxPointSize && layer->maxPointSize != -1) continue;
    bool tagsFit = true;
    // All required tags must be set and no set tag may be excluded. The comparison is exact and
    // AddFontTag stores upper case, so a layer's tags match only in upper case.
    for (const std::string& tag : layer->requiredTags) tagsFit = tagsFit && Contains(tags, tag);
    for (const std::string& tag : tags) tagsFit = tagsFit && !Contains(layer->excludedTags, tag);
    if (!tagsFit) continue;

    ActiveFontLayer& active = activeLayers.emplace_back();
    active.baseLayer = layer;
    if (scale == 1.0f && (layer->pointSize == 0 || layer->pointSize == pointSize)) {
      active.scaledImage = layer->image;
      for (int i = 0; i < 256; ++i) active.scaledCharImageRects[i] = layer->chars[i].imageRect;
    }
    const int layerAscent = Stage::TruncateToInt(static_cast<double>(scale) * layer->ascent);
    const int layerHeight = Stage::TruncateToInt(static_cast<double>(scale) * layer->GetHeight());
    const int layerPadding = Stage::TruncateToInt(static_cast<double>(scale) * layer->ascentPadding);
    const int layerLineOffset = Stage::TruncateToInt(static_cast<double>(scale) * layer->lineSpacingOffset);
    ascent = std::max(ascent, layerAscent);
    height = std::max(height, layerHeight);
    // The first fitting layer sets the value outright. Starting from 0, the minimum could never
    // rise above 0, and the maximum would hide offsets that are all negative.
    ascentPadding = first ? layerPadding : std::min(ascentPadding, layerPadding);
    lineSpacingOffset = first ? layerLineOffset : std::max(lineSpacingOffset, layerLineOffset);
    first = false;
  }
}

// Because setters only clear the flag, several changes in a row cost a single rebuild.
void ImageFont::Prepare() {
  if (activeLayersValid) return;
  GenerateActiveFontLayers();
  activeLayersValid = true;
}

// The letter's advance is that of its widest layer, with the spacing to the previous letter
// counted in front. A previous letter that maps to 0 adds no spacing.
int ImageFont::CharWidthKern(char c, char previous) {
  Prepare();
  const int mapped = fontData->charMap[static_cast<unsigned char>(c)];
  const int mappedPrevious = fontData->charMap[static_cast<unsigned char>(previous)];
  int64_t widest = 0;
  bool first = true;
  for (const ActiveFontLayer& active : activeLayers) {
    const FontLayer* layer = active.baseLayer;
    // Size 15 over a layer made for 10 gives 1.5, so a glyph 7 wide counts as 10 after truncation.
    // A layer with point size 0 follows the scale alone.
    const double factor = layer->pointSize != 0 ? static_cast<double>(pointSize * scale) / layer->pointSize
                                                : static_cast<double>(scale);
    const int64_t w = Stage::TruncateToInt(layer->chars[mapped].width * factor);
    const int64_t sp = mappedPrevious != 0 ? Stage::TruncateToInt(spacing + layer->spacing * factor) : 0;
    // The first layer is taken as it is, so a negative advance is not lifted to 0.
    widest = first ? sp + w : std::max(widest, sp + w);
    first = false;
  }
  return Clamp64(widest);
}

int ImageFont::CharWidth(char c) {
  return CharWidthKern(c, 0);
}

// Goes byte by byte, so each byte of a multi-byte character is measured as a letter of its own.
// The sum is kept in 64 bits and clamped once at the end.
int ImageFont::StringWidth(const std::string& text) {
  int64_t width = 0;
  char previous = 0;
  for (char c : text) {
    width += CharWidthKern(c, previous);
    previous = c;
  }
  return Clamp64(width);
}

void ImageFont::DrawString(Graphics* g, float x, float y, const std::string& text, const Color& color,
                           const TRect<int>& clip) {
  DrawStringEx(g, x, y, text, color, clip, nullptr, nullptr);
}

void ImageFont::DrawStringEx(Graphics* g, float x, float y, const std::string& text, const Color& color,
                             const TRect<int>& /*clip*/, std::vector<TRect<int>>* drawnRects, int* width) {
  if (!fontData->initialized) {
    if (width != nullptr) *width = 0;
    return;
  }
  Prepare();
  if (drawnRects != nullptr) drawnRects->clear();
  const bool oldColorize = g->GetColorizeImages();
  const Color oldColor = g->GetColor();
  g->SetColorizeImages(true);
  std::fill(std::begin(gOrderHead), std::end(gOrderHead), -1);
  std::fill(std::begin(gOrderTail), std::end(gOrderTail), -1);

  const float startX = x;
  int used = 0;
  bool full = false;
  for (size_t i = 0; i < text.size() && !full; ++i) {
    const int c = fontData->charMap[static_cast<unsigned char>(text[i])];
    // Spacing is added after a letter here, so the following one is looked up; 0 at the end of the
    // text means none is added.
    const int next = i + 1 < text.size() ? fontData->charMap[static_cast<unsigned char>(text[i + 1])] : 0;
    // All layers of a letter start at the same x, and the pen then moves by the widest of them.
    // Starting from x means the pen never moves left.
    float penCandidate = x;
    for (const ActiveFontLayer& active : activeLayers) {
      // When the records run out, the text ends here: layers already queued for this letter are
      // still drawn, but the pen does not move past it.
      if (used == kMaxGlyphRecords) {
        full = true;
        break;
      }
      const FontLayer* layer = active.baseLayer;
      const CharData& glyph = layer->chars[c];
      const float quotient = layer->pointSize != 0
                                 ? static_cast<float>(static_cast<int64_t>(pointSize) / layer->pointSize)
                                 : 1.0f;
      const double factor = static_cast<double>(scale * quotient);
      const double offsetX = static_cast<double>(glyph.offset.x) + layer->offset.x;
      // y is the baseline and rise the distance from it up to the glyph's top: ascent 20 with a
      // glyph offset of 5 gives 15, so y 100 puts the top at 85.
      const double rise = static_cast<double>(layer->ascent) - layer->offset.y - glyph.offset.y;
      float gx, gy;
      int64_t w, sp;
      if (factor == 1.0) {
        gx = static_cast<float>(x + offsetX);
        gy = static_cast<float>(y - rise);
        w = glyph.width;
        sp = next != 0 ? int64_t{spacing} + layer->spacing : 0;
      } else {
        gx = static_cast<float>(x + Stage::TruncateToInt(offsetX * factor));
        gy = static_cast<float>(y - Stage::TruncateToInt(rise * factor));
        w = Stage::TruncateToInt(glyph.width * factor);
        sp = next != 0 ? int64_t{Stage::TruncateToInt(layer->spacing * factor)} + spacing : 0;
      }
      // Orders -128 to 127 get a list each, and values beyond share the first or last: base -10
      // and glyph 3 give list 121.
      const int order = static_cast<int>(
          std::clamp<int64_t>(int64_t{layer->baseOrder} + glyph.order + 128, 0, kDrawOrders - 1));
      GlyphRecord& record = gRecords[used];
      record.image = active.scaledImage;
      record.x = gx;
      record.y = gy;
      record.src = active.scaledCharImageRects[c];
      record.drawMode = layer->drawMode;
      record.color = LayerGlyphColor(color, layer->colorMult, layer->colorAdd);
      record.next = -1;
      // Appending at the tail keeps text order within a list, so later letters are drawn over
      // earlier ones.
      if (gOrderTail[order] < 0) {
        gOrderHead[order] = used;
      } else {
        gRecords[gOrderTail[order]].next = used;
      }
      gOrderTail[order] = used;
      ++used;
      if (drawnRects != nullptr) {
        drawnRects->emplace_back(Stage::TruncateToInt(gx), Stage::TruncateToInt(gy), record.src.width, record.src.height);
      }
      penCandidate =
          std::max(penCandidate, static_cast<float>(static_cast<double>(x) + static_cast<double>(sp + w)));
    }
    if (!full) x = penCandidate;
  }
  if (width != nullptr) *width = Stage::TruncateToInt(static_cast<double>(x) - startX);

  for (int order = 0; order < kDrawOrders; ++order) {
    for (int r = gOrderHead[order]; r >= 0; r = gRecords[r].next) {
      const GlyphRecord& record = gRecords[r];
      // The mode is saved and put back for each glyph, so a layer without a mode of its own gets
      // the caller's mode and not that of the glyph before it.
      const int oldMode = g->GetDrawMode();
      if (record.drawMode != -1) g->SetDrawMode(record.drawMode);
      g->SetColor(record.color);
      if (record.image != nullptr) g->DrawImageF(record.image, record.x, record.y, record.src);
      g->SetDrawMode(oldMode);
    }
  }
  // Colour and colourizing were changed for the glyphs and go back to the caller's values.
  g->SetColor(oldColor);
  g->SetColorizeImages(oldColorize);
}

void ImageFont::SetPointSize(int size) {
  pointSize = size;
  activeLayersValid = false;
}

int ImageFont::GetPointSize() {
  return pointSize;
}

void ImageFont::SetScale(float newScale) {
  scale = newScale;
  activeLayersValid = false;
}

int ImageFont::GetDefaultPointSize() {
  return fontData->defaultPointSize;
}

// A multiplier of 255 with an adder of 0 leaves a channel from 0 to 255 unchanged.
Color LayerGlyphColor(const Color& color, const Color& multiplier, const Color& adder) {
  return Color(ModulateChannel(color.r, multiplier.r, adder.r), ModulateChannel(color.g, multiplier.g, adder.g),
               ModulateChannel(color.b, multiplier.b, adder.b), ModulateChannel(color.a, multiplier.a, adder.a));
}

// Tags are stored in upper case, so adding "bold" after "Bold" changes nothing and answers false.
bool AddFontTag(std::vector<std::string>& tags, const std::string& tag) {
  if (HasFontTag(tags, tag)) return false;
  tags.push_back(StringToUpper(tag));
  return true;
}

bool RemoveFontTag(std::vector<std::string>& tags, const std::string& tag) {
  auto it = std::find(tags.begin(), tags.end(), StringToUpper(tag));
  if (it == tags.end()) return false;
  tags.erase(it);
  return true;
}

bool HasFontTag(const std::vector<std::string>& tags, const std::string& tag) {
  return Contains(tags, StringToUpper(tag));
}

bool ImageFont::AddTag(const std::string& tag) {
  // A tag that is already set leaves the current layers valid.
  if (!AddFontTag(tags, tag)) return false;
  activeLayersValid = false;
  return true;
}

bool ImageFont::RemoveTag(const std::string& tag) {
  // Cleared even when the tag turns out to be absent; that costs only a rebuild.
  activeLayersValid = false;
  return RemoveFontTag(tags, tag);
}

bool ImageFont::HasTag(const std::string& tag) {
  return HasFontTag(tags, tag);
}

// A name that is not defined answers an empty string.
std::string ImageFont::GetDefine(const std::string& name) {
  const DataElement* define = fontData->GetDefine(name);
  return define == nullptr ? std::string() : DescParser::DataElementToString(define);
}

}  // namespace Stage
