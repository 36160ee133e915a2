/*
 * Turns the commands of a font descriptor into glyph layers. Load has the base class read the
 * file; as commands arrive, HandleCommand splits off the name, RunCommand checks it and its
 * argument count against a table, and layer commands go on to RunLayerCommand with the layer
 * looked up by name. A layer must be created before other commands can refer to it, and needs its
 * image before its image map, whose rectangles are checked against that image. Handlers return
 * false after an error. A layer holds a counted reference to its image, which copying and
 * destruction keep in balance.
 */
#include "framework/font_data.h"

#include <algorithm>
#include <climits>
#include <cstring>

#include "framework/app_base.h"
#include "framework/font_sizes.h"
#include "framework/image.h"
#include "framework/path_utils.h"
#include "framework/string_utils.h"

namespace Stage {

namespace {

// Selects which CharData field SetPerChar fills, and so whether its third argument is read as
// integers or as pairs.
constexpr int kPerCharWidths = 0;
constexpr int kPerCharOffsets = 1;
constexpr int kPerCharOrders = 2;

// The result points into the node, so it is valid no longer than the node itself.
const std::string* SingleText(const DataElement* node) {
  if (node == nullptr || node->isList) return nullptr;
  return &static_cast<const SingleDataElement*>(node)->value;
}

// Glyph rectangles are placed against the image's size; the image is not drawn here.
long long ImageWidth(const Image* image) {
  return image->width;
}
long long ImageHeight(const Image* image) {
  return image->height;
}

}  // namespace

// `image` is left out of the list so that it starts null and SetImage in the body takes this
// copy's own reference; if the pointer were copied here, SetImage would see no change and add
// none. The copy is written by hand, so a new field must be added here too or CREATELAYERFROM
// drops it.
FontLayer::FontLayer(const FontLayer& other)
    : fontData(other.fontData),
      requiredTags(other.requiredTags),
      excludedTags(other.excludedTags),
      colorMult(other.colorMult),
      colorAdd(other.colorAdd),
      drawMode(other.drawMode),
      offset(other.offset),
      spacing(other.spacing),
      minPointSize(other.minPointSize),
      maxPointSize(other.maxPointSize),
      pointSize(other.pointSize),
      ascent(other.ascent),
      ascentPadding(other.ascentPadding),
      lineSpacingOffset(other.lineSpacingOffset),
      height(other.height),
      defaultHeight(other.defaultHeight),
      baseOrder(other.baseOrder) {
  std::copy(std::begin(other.chars), std::end(other.chars), std::begin(chars));
  SetImage(other.image);
}

FontLayer::~FontLayer() {
  SetImage(nullptr);
}

void FontLayer::SetImage(Image* newImage) {
  if (newImage == image) return;
  // The new reference is taken before the old one is dropped. Null is allowed on either side, so
  // the same code serves a first assignment, a replacement and the destructor's clearing.
  if (newImage != nullptr) Image::AddRef(newImage);
  if (image != nullptr) Image::Release(image);
  image = newImage;
}

FontData::FontData() {
  // Characters start out mapped to themselves, so SETCHARMAP needs to list just those that differ.
  for (int i = 0; i < 256; ++i) charMap[i] = static_cast<unsigned char>(i);
}

FontData::~FontData() = default;

bool FontData::Load(AppBase* application, const std::string& fileName) {
  // False means the data was already loaded, and its layers are left alone. A failed read still
  // returns true; the caller learns of it from `initialized`.
  if (!FontDataBase::Load(application, fileName)) return false;
  // A descriptor that made no layer (an emptied file, say) draws no
  // character: every text in its font would be blank.
  if (initialized && fontLayers.empty()) initialized = Error("No Layer Created");
  // A size its glyphs cannot have would place every text off its line, or
  // draw none of it.
  if (initialized) {
    const std::string fault = SizesFault();
    // Error returns false, so one assignment both reports the fault and marks the data as not
    // loaded.
    if (!fault.empty()) initialized = Error(fault);
  }
  ClearDefines();
  return true;
}

std::string FontData::SizesFault() const {
  return FontSizesFault(*this);
}

Image* FontData::LookUpImage(const std::string& path) {
  if (app == nullptr) return nullptr;
  return app->GetImage(path);
}

// Returns false on both paths, which lets callers end with `ToInt(...) || TypeError()`.
bool FontData::TypeError() {
  // A conversion that already reported its own error is not reported twice.
  if (errorCount != commandErrors_) return false;
  return Error("Invalid Paramater Type");
}

bool FontData::ToInt(const DataElement* node, int* out) {
  const std::string* text = SingleText(node);
  return text != nullptr && StringToInt(*text, out);
}

bool FontData::ToIntLists(const DataElement* node, std::vector<std::vector<int>>* out) {
  out->clear();
  ListDataElement list;
  if (!DataToList(node, &list)) return false;
  // The entries are already substituted; one that is no list of integers
  // becomes an empty entry, which the per-entry size checks reject.
  for (const DataElement* child : list.children) {
    std::vector<int> values;
    if (child->isList) {
      for (const DataElement* item : static_cast<const ListDataElement*>(child)->children) {
        int value = 0;
        if (item->isList || !StringToInt(static_cast<const SingleDataElement*>(item)->value, &value)) {
          // The emptied entry is still pushed below, so positions keep matching the character
          // list: (1 2) followed by an entry holding a nested list gives {1, 2} and {}.
          values.clear();
          break;
        }
        values.push_back(value);
      }
    }
    out->push_back(std::move(values));
  }
  return true;
}

bool FontData::FindLayer(const DataElement* node, FontLayer** out) {
  const std::string* name = SingleText(node);
  if (name == nullptr) return TypeError();
  // CreateLayer stores names in upper case, so the lookup ignores case. `out` is written on
  // success alone.
  auto it = layerMap.find(StringToUpper(*name));
  if (it == layerMap.end()) return Error("Undefined Layer");
  *out = it->second;
  return true;
}

bool FontData::HandleCommand(ListDataElement* params) {
  // Noted before any argument is converted, so that TypeError can tell an error raised by this
  // command from earlier ones.
  commandErrors_ = errorCount;
  const std::string* name = SingleText(params->children.front());
  if (name == nullptr) return Error("Missing Command");
  // The list must hold at least the command name. The parameters are pointers borrowed from it, so
  // a handler that keeps a value has to copy it.
  Params args(params->children.begin() + 1, params->children.end());
  return RunCommand(StringToUpper(*name), args);
}

namespace {

// Parameter counts after the command name; -1 accepts any.
const std::map<std::string, int>& CommandTable() {
  // Counts include the layer name: LAYERSETCHARWIDTHS has 3, for the layer, the characters and the
  // widths.
  static const std::map<std::string, int> table = {
      {"DEFINE", 2},
      {"CREATEHORZSPANRECTLIST", 3},
      {"SETDEFAULTPOINTSIZE", 1},
      {"SETCHARMAP", 2},
      {"CREATELAYER", 1},
      {"CREATELAYERFROM", 2},
      {"LAYERREQUIRETAGS", 2},
      {"LAYEREXCLUDETAGS", 2},
      {"LAYERPOINTRANGE", 3},
      {"LAYERSETPOINTSIZE", 2},
      {"LAYERSETIMAGE", 2},
      {"LAYERSETDRAWMODE", 2},
      {"LAYERSETCOLORMULT", 2},
      {"LAYERSETCOLORADD", 2},
      {"LAYERSETASCENT", 2},
      {"LAYERSETASCENTPADDING", 2},
      {"LAYERSETLINESPACINGOFFSET", 2},
      {"LAYERSETOFFSET", 2},
      {"LAYERSETCHARWIDTHS", 3},
      {"LAYERSETSPACING", 2},
      {"LAYERSETIMAGEMAP", 3},
      {"LAYERSETCHAROFFSETS", 3},
      {"LAYERSETKERNINGPAIRS", -1},
      {"LAYERSETBASEORDER", 2},
      {"LAYERSETCHARORDERS", 3},
  };
  return table;
}

}  // namespace

bool FontData::RunCommand(const std::string& name, const Params& args) {
  auto entry = CommandTable().find(name);
  if (entry == CommandTable().end()) return Error("Unknown Command");
  // A negative count accepts the command here, before the layer lookup, so its arguments are not
  // examined.
  if (entry->second < 0) return true;
  // Handlers index `args` without checking its size, so the exact count must be settled before one
  // is called.
  if (static_cast<int>(args.size()) != entry->second) return Error("Invalid Number of Parameters");

  if (name == "DEFINE") return Define(args);
  if (name == "CREATEHORZSPANRECTLIST") return CreateHorzSpanRectList(args);
  if (name == "SETDEFAULTPOINTSIZE") return ToInt(args[0], &defaultPointSize) || TypeError();
  if (name == "SETCHARMAP") return SetCharMap(args);
  if (name == "CREATELAYER") return CreateLayer(args, false);
  if (name == "CREATELAYERFROM") return CreateLayer(args, true);
  FontLayer* layer = nullptr;
  if (!FindLayer(args[0], &layer)) return false;
  return RunLayerCommand(name, layer, args);
}

bool FontData::RunLayerCommand(const std::string& name, FontLayer* layer, const Params& args) {
  auto setInt = [&](int* field) { return ToInt(args[1], field) || TypeError(); };
  if (name == "LAYERSETPOINTSIZE") return setInt(&layer->pointSize);
  if (name == "LAYERSETASCENT") return setInt(&layer->ascent);
  if (name == "LAYERSETASCENTPADDING") return setInt(&layer->ascentPadding);
  if (name == "LAYERSETLINESPACINGOFFSET") return setInt(&layer->lineSpacingOffset);
  if (name == "LAYERSETSPACING") return setInt(&layer->spacing);
  if (name == "LAYERSETBASEORDER") return setInt(&layer->baseOrder);
  if (name == "LAYERPOINTRANGE") {
    int low = 0, high = 0;
    // Both bounds are converted before either is stored, so a bad one leaves the old range intact.
    if (!ToInt(args[1], &low) || !ToInt(args[2], &high)) return TypeError();
    layer->minPointSize = low;
    layer->maxPointSize = high;
    return true;
  }
  if (name == "LAYERSETDRAWMODE") {
    int mode = 0;
    // The default of -1 cannot be set from a descriptor; a layer meant to keep the context's mode
    // omits this command.
    if (!ToInt(args[1], &mode) || (mode != 0 && mode != 1)) return TypeError();
    layer->drawMode = mode;
    return true;
  }
  if (name == "LAYERREQUIRETAGS" || name == "LAYEREXCLUDETAGS") {
    std::vector<std::string> tags;
    if (!DataToStringVector(args[1], &tags)) return TypeError();
    auto& target = name == "LAYERREQUIRETAGS" ? layer->requiredTags : layer->excludedTags;
    // Tags are appended, so repeated commands add up, and a layer made by CREATELAYERFROM extends
    // the tags it copied.
    for (const std::string& tag : tags) target.push_back(StringToUpper(tag));
    return true;
  }
  if (name == "LAYERSETCOLORMULT" || name == "LAYERSETCOLORADD") {
    std::vector<double> values;
    if (!DataToDoubleVector(args[1], &values) || values.size() != 4) return TypeError();
    for (double value : values) {
      // Written as a negated range test so that NaN, which fails both comparisons, is rejected
      // too. The casts below are undefined for values outside the int range.
      if (!(value * 255.0 > INT_MIN && value * 255.0 < INT_MAX)) return TypeError();
    }
    // Fractions are scaled and truncated: 0.5 gives 127 and 1.0 gives 255. Values above 1 are not
    // clamped here, so 2.0 is passed on as 510.
    Color c(static_cast<int>(values[0] * 255.0), static_cast<int>(values[1] * 255.0),
            static_cast<int>(values[2] * 255.0), static_cast<int>(values[3] * 255.0));
    (name == "LAYERSETCOLORMULT" ? layer->colorMult : layer->colorAdd) = c;
    return true;
  }
  if (name == "LAYERSETOFFSET") {
    std::vector<int> point;
    if (!DataToIntVector(args[1], &point) || point.size() != 2) return TypeError();
    layer->offset = TPoint<int>(point[0], point[1]);
    return true;
  }
  if (name == "LAYERSETIMAGE") return SetImage(layer, args[1]);
  if (name == "LAYERSETIMAGEMAP") return SetImageMap(layer, args);
  if (name == "LAYERSETCHARWIDTHS") return SetPerChar(layer, args, kPerCharWidths);
  if (name == "LAYERSETCHAROFFSETS") return SetPerChar(layer, args, kPerCharOffsets);
  if (name == "LAYERSETCHARORDERS") return SetPerChar(layer, args, kPerCharOrders);
  // Reached when a name has an entry in the command table but no branch above; a new layer command
  // needs both.
  return Error("Unknown Command");
}

bool FontData::Define(const Params& args) {
  const std::string* name = SingleText(args[0]);
  if (name == nullptr || name->empty() || IsImmediate(*name)) return TypeError();
  std::unique_ptr<DataElement> value;
  if (args[1]->isList) {
    auto list = std::make_unique<ListDataElement>();
    if (!SubstituteDefines(static_cast<const ListDataElement*>(args[1]), list.get())) return false;
    value = std::move(list);
  } else if (const DataElement* other = GetDefine(*SingleText(args[1]))) {
    // A name that is already defined is replaced by a copy of its present value, so redefining it
    // later does not change this one.
    value.reset(other->Duplicate());
  } else {
    value.reset(args[1]->Duplicate());
  }
  // A list can take in earlier defines and so grow deeper with each command; the depth is checked
  // before the value is stored for others to build on.
  if (ListDepth(value.get()) > kMaxListDepth) return Error(kTooDeepMessage);
  defines[StringToUpper(*name)] = std::move(value);
  return true;
}

bool FontData::CreateHorzSpanRectList(const Params& args) {
  const std::string* name = SingleText(args[0]);
  std::vector<int> rect, widths;
  if (name == nullptr || name->empty() || IsImmediate(*name)) return TypeError();
  if (!DataToIntVector(args[1], &rect) || rect.size() != 4) return TypeError();
  if (!DataToIntVector(args[2], &widths)) return TypeError();
  auto list = std::make_unique<ListDataElement>();
  // Lays the widths side by side from the rectangle's left edge, keeping its y and height; its own
  // width plays no part. (10 0 99 20) with widths (5 7) gives (10 0 5 20) and (15 0 7 20). The
  // running x is 64-bit so that the sum can pass the int range.
  long long x = rect[0];
  for (int width : widths) {
    auto* item = new ListDataElement();
    for (long long v : {x, static_cast<long long>(rect[1]), static_cast<long long>(width),
                        static_cast<long long>(rect[3])}) {
      item->children.push_back(new SingleDataElement(std::to_string(v)));
    }
    list->children.push_back(item);
    x += width;
  }
  defines[StringToUpper(*name)] = std::move(list);
  return true;
}

bool FontData::SetCharMap(const Params& args) {
  std::vector<std::string> from, to;
  if (!DataToStringVector(args[0], &from) || !DataToStringVector(args[1], &to)) return TypeError();
  if (from.size() != to.size()) return Error("List Size Mismatch");
  bool allFit = true;
  for (size_t i = 0; i < from.size(); ++i) {
    if (from[i].size() != 1 || to[i].size() != 1) {
      allFit = false;
      continue;
    }
    // The casts to unsigned char keep characters above 127 from becoming negative indices where
    // char is signed.
    charMap[static_cast<unsigned char>(from[i][0])] = static_cast<unsigned char>(to[i][0]);
  }
  return allFit || TypeError();
}

bool FontData::CreateLayer(const Params& args, bool copy) {
  const std::string* name = SingleText(args[0]);
  if (name == nullptr) return TypeError();
  FontLayer* source = nullptr;
  // The source is looked up before the new name is registered, so a layer cannot be copied from
  // itself.
  if (copy && !FindLayer(args[1], &source)) return false;
  const std::string key = StringToUpper(*name);
  if (layerMap.count(key) != 0) return Error("Layer Already Exists");
  auto layer = copy ? std::make_unique<FontLayer>(*source) : std::make_unique<FontLayer>();
  layer->fontData = this;
  // The map holds a plain pointer to a layer that `fontLayers` owns. It is taken before the move
  // empties `layer`, and stays valid as the vector grows because the layer itself does not move.
  layerMap[key] = layer.get();
  fontLayers.push_back(std::move(layer));
  return true;
}

bool FontData::SetImage(FontLayer* layer, const DataElement* arg) {
  std::string file;
  if (!DataToString(arg, &file)) return TypeError();
  // A relative file name is resolved against the descriptor's own directory. When the lookup
  // fails, the layer keeps the image it had.
  Image* image = LookUpImage(GetPathFrom(file, GetFileDir(sourceFile, true)));
  if (image == nullptr) return Error("Failed to Load Image");
  layer->SetImage(image);
  Image::Release(image);  // the lookup's reference; the layer holds its own
  return true;
}

bool FontData::SetImageMap(FontLayer* layer, const Params& args) {
  std::vector<std::string> chars;
  std::vector<std::vector<int>> rects;
  if (!DataToStringVector(args[1], &chars) || !ToIntLists(args[2], &rects)) return TypeError();
  if (chars.size() != rects.size()) return Error("List Size Mismatch");
  if (layer->image == nullptr) return Error("Layer image not set");
  // Sizes and positions are 64-bit here so that adding shifts and widths taken from the descriptor
  // does not overflow before the bounds check.
  const long long imageWidth = ImageWidth(layer->image);
  const long long imageHeight = ImageHeight(layer->image);
  long long shiftX = 0, shiftY = 0;
  bool allFit = true;
  for (size_t i = 0; i < chars.size(); ++i) {
    if (chars[i].size() != 1 || rects[i].size() != 4) {
      allFit = false;
      continue;
    }
    const long long w = rects[i][2], h = rects[i][3];
    long long x = rects[i][0] - shiftX;
    long long y = rects[i][1] + shiftY;
    // A rectangle past the right edge wraps to the start of the next row, and the shifts carry
    // over to later entries. With an image 100 wide, (80 0 40 10) becomes (0 10 40 10) and sets
    // the shifts to 80 and 10; then (120 0 40 10) lands at (40 10 40 10).
    if (x + w > imageWidth) {
      shiftX += x;
      shiftY += h;
      y += h;
      x = 0;
    }
    // Checked after wrapping and before the casts to int. An error here ends the command, but
    // glyphs stored by earlier entries stay.
    if (x < 0 || y < 0 || w < 0 || h < 0 || x + w > imageWidth || y + h > imageHeight) {
      return Error("Image rectangle out of bounds");
    }
    layer->chars[static_cast<unsigned char>(chars[i][0])].imageRect =
        TRect<int>(static_cast<int>(x), static_cast<int>(y), static_cast<int>(w), static_cast<int>(h));
  }
  int tallest = 0;
  for (const CharData& glyph : layer->chars) {
    // Counts glyphs from earlier image maps as well, with the offsets known at this point, so
    // character offsets that should affect the height must be set first.
    tallest = std::max(tallest, glyph.imageRect.height + glyph.offset.y);
  }
  layer->defaultHeight = tallest;
  return allFit || TypeError();
}

bool FontData::SetPerChar(FontLayer* layer, const Params& args, int kind) {
  std::vector<std::string> chars;
  if (!DataToStringVector(args[1], &chars)) return TypeError();
  std::vector<int> numbers;
  std::vector<std::vector<int>> pairs;
  // Offsets need two numbers per character and so arrive as a list of lists; widths and orders are
  // plain integers.
  const bool converted =
      kind == kPerCharOffsets ? ToIntLists(args[2], &pairs) : DataToIntVector(args[2], &numbers);
  if (!converted) return TypeError();
  const size_t count = kind == kPerCharOffsets ? pairs.size() : numbers.size();
  if (chars.size() != count) return Error("List Size Mismatch");
  bool allFit = true;
  for (size_t i = 0; i < count; ++i) {
    if (chars[i].size() != 1 || (kind == kPerCharOffsets && pairs[i].size() != 2)) {
      allFit = false;
      continue;
    }
    // A character listed twice keeps its last value. Just the field chosen by `kind` changes, so
    // widths, orders and offsets can be set in any order.
    CharData& glyph = layer->chars[static_cast<unsigned char>(chars[i][0])];
    if (kind == kPerCharWidths) glyph.width = numbers[i];
    if (kind == kPerCharOrders) glyph.order = numbers[i];
    if (kind == kPerCharOffsets) glyph.offset = TPoint<int>(pairs[i][0], pairs[i][1]);
  }
  return allFit || TypeError();
}

}  // namespace Stage
