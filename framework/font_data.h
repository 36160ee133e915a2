// The interpreter of font descriptor files: its commands build the layers
// of a bitmap font (glyph rectangles on an atlas image, offsets, colours,
// draw mode and order, point-size range and tags). One object is shared by
// every copy of an image font.
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "framework/color.h"
#include "framework/font_data_base.h"
#include "framework/stage_rect.h"

namespace Stage {

class AppBase;
class FontData;
struct Image;

struct CharData {
  TRect<int> imageRect;
  TPoint<int> offset;
  int width = 0;
  int order = 0;
};

struct FontLayer {
  FontLayer() = default;
  FontLayer(const FontLayer& other);
  FontLayer& operator=(const FontLayer&) = delete;
  ~FontLayer();
  void SetImage(Image* newImage);  // takes its own reference
  // `height` when set, else the tallest glyph.
  int GetHeight() const { return height != 0 ? height : defaultHeight; }

  FontData* fontData = nullptr;
  std::vector<std::string> requiredTags;
  std::vector<std::string> excludedTags;
  CharData chars[256];
  Color colorMult{255, 255, 255, 255};
  Color colorAdd{0, 0, 0, 0};
  Image* image = nullptr;  // one reference held
  int drawMode = -1;       // -1 keeps the context's mode
  TPoint<int> offset;
  int spacing = 0;
  int minPointSize = -1;
  int maxPointSize = -1;  // -1: no upper bound
  int pointSize = 0;      // 0: drawn at any size
  int ascent = 0;
  int ascentPadding = 0;
  int lineSpacingOffset = 0;
  int height = 0;
  int defaultHeight = 0;
  int baseOrder = 0;
};

class FontData : public FontDataBase {
 public:
  FontData();
  ~FontData() override;

  // Reads the descriptor once, then forgets its defines.
  bool Load(AppBase* application, const std::string& fileName);
  bool HandleCommand(ListDataElement* params) override;

  int defaultPointSize = 0;
  unsigned char charMap[256];
  std::vector<std::unique_ptr<FontLayer>> fontLayers;  // creation order
  std::map<std::string, FontLayer*> layerMap;          // upper-case names

 protected:
  // The atlas image of a resolved path, with a reference taken, or null.
  virtual Image* LookUpImage(const std::string& path);
  // Why a size the descriptor gives does not fit its glyphs (FontSizesFault),
  // or empty.
  virtual std::string SizesFault() const;

 private:
  using Params = std::vector<DataElement*>;
  bool RunCommand(const std::string& name, const Params& args);
  bool RunLayerCommand(const std::string& name, FontLayer* layer, const Params& args);
  bool FindLayer(const DataElement* node, FontLayer** out);
  bool CreateLayer(const Params& args, bool copy);
  bool Define(const Params& args);
  bool CreateHorzSpanRectList(const Params& args);
  bool SetCharMap(const Params& args);
  bool SetImageMap(FontLayer* layer, const Params& args);
  bool SetImage(FontLayer* layer, const DataElement* arg);
  // Per-character setters: every entry applied that fits, then a type error
  // when any did not.
  bool SetPerChar(FontLayer* layer, const Params& args, int kind);
  bool TypeError();
  bool ToInt(const DataElement* node, int* out);
  bool ToIntLists(const DataElement* node, std::vector<std::vector<int>>* out);

  int commandErrors_ = 0;  // errorCount when the command began
};

}  // namespace Stage
