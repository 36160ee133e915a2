/*
 * Reads image and font resources from an archive and loads them through the tiles atlas, the image
 * font reader and the resource map. FindFactory walks the linked list of factories for the one
 * with a given name, which creates the empty resource. Serialize fills its fields and Load works
 * from them, so they have to be set before it runs. File paths are resolved against the context's
 * directory before they are used.
 */
#include "engine/vfs/resource_factories.h"

#include <cstdio>

#include "engine/ascii.h"
#include "engine/vfs/archive.h"
#include "engine/vfs/paths.h"
#include "framework/app_base.h"
#include "framework/cel_grid.h"
#include "framework/content_errors.h"
#include "framework/image_font.h"
#include "framework/path_utils.h"
#include "framework/tiles_atlas.h"

namespace VFS {

namespace {

// Registered in this order so that the list reads "Image" before "Font".
// FindFactory lives in this file, so whoever looks factories up also links
// these two.
FontResFactory gFontResFactory;
ImageResFactory gImageResFactory;

constexpr uint32_t kDefaultAlphaColor = 0xFFFFFF;
constexpr char kRefPrefix[] = "!ref:";
constexpr size_t kRefPrefixLength = sizeof kRefPrefix - 1;

uint16_t ReadUInt16(IOArchive& archive, const char* name, uint16_t defaultValue) {
  uint16_t value = defaultValue;
  // The default itself is returned on failure, so whatever a failed read left in value does not
  // matter.
  if (!archive.EnterAttribute(name) || !SerializeValue(archive.GetValueStream(), value)) return defaultValue;
  return value;
}

void SetBit(uint8_t& flags, uint8_t bit, bool on) {
  flags = static_cast<uint8_t>(on ? (flags | bit) : (flags & ~bit));
}

boost::intrusive_ptr<Stage::Image> LookUpTile(const std::string& name) {
  // The atlas lookup has taken a reference for us.
  return boost::intrusive_ptr<Stage::Image>(Stage::FindTile(name.c_str()), false);
}

}  // namespace

ResFactory* FindFactory(const std::string& name) {
  for (auto* factory = ResFactory::Head(); factory != nullptr; factory = factory->GetNext()) {
    // The first match from the head wins, and case is ignored. The cast relies on the list holding
    // only ResFactory objects.
    if (Orix::EqualsNoCase(factory->GetName(), name)) return static_cast<ResFactory*>(factory);
  }
  return nullptr;
}

bool ImageRes::Serialize(IOArchive& archive) {
  if (!BaseRes::Serialize(archive)) return false;
  archive.SerializeString("alphagrid", alphaGrid, "");
  archive.SerializeString("alphaimage", alphaImage, "");
  archive.SerializeUInt("alphacolor", alphaColor, kDefaultAlphaColor);
  rows = ReadUInt16(archive, "rows", 1);
  cols = ReadUInt16(archive, "cols", 1);
  std::string blend;
  archive.SerializeString("blend", blend, "");
  additive = blend == "add";
  // "noalpha" and "nopal" can only clear a bit, while the attributes below default to the bit's
  // present value and so change it only when given.
  if (archive.SerializeBool("noalpha", false)) SetBit(imageFlags, kUseAlpha, false);
  if (archive.SerializeBool("nopal", false)) SetBit(imageFlags, kPalettize, false);
  SetBit(imageFlags, kA4R4G4B4, archive.SerializeBool("a4r4g4b4", (imageFlags & kA4R4G4B4) != 0));
  SetBit(imageFlags, kA8R8G8B8, archive.SerializeBool("a8r8g8b8", (imageFlags & kA8R8G8B8) != 0));
  SetBit(imageFlags, kDDSurface, archive.SerializeBool("ddsurface", (imageFlags & kDDSurface) != 0));
  SetBit(imageFlags, kNoBits, archive.SerializeBool("nobits", (imageFlags & kNoBits) != 0));
  SetBit(imageFlags, kMinSubdivide, archive.SerializeBool("minsubdivide", (imageFlags & kMinSubdivide) != 0));
  return true;
}

bool ImageRes::Load(ResContext& context) {
  flags |= kLoaded;  // a failed load is not tried again
  const std::string name = Stage::NormalizePath(ResolvePath(path, context.GetDirectory()));
  image = LookUpTile(name);
  if (image) {
    std::string told;
    // A grid that does not fit is only reported; the image is kept and the load counts as done.
    if (!Stage::FitCelGrid(*image, cols, rows, &told)) ReportContentError("%s: %s", name.c_str(), told.c_str());
    return true;
  }
  frames.clear();
  // The cast keeps the product out of int, which 65535 x 65535 would overflow; in uint32_t it
  // fits.
  const uint32_t count = static_cast<uint32_t>(rows) * cols;
  if (count > kMaxFrames) return true;
  frames.reserve(count);
  for (uint32_t frame = 1; frame <= count; ++frame) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "_%02u", frame);
    // A frame not found is stored as null, so frames[i] is still frame i + 1, with "_01" at index
    // 0.
    frames.push_back(LookUpTile(name + suffix));
  }
  if (!frames.empty()) image = frames.front();
  return true;
}

bool FontRes::Serialize(IOArchive& archive) {
  if (!BaseRes::Serialize(archive)) return false;
  archive.SerializeString("image", imagePath, "");
  archive.SerializeString("tags", tags, "");
  return true;
}

bool FontRes::Load(ResContext& context) {
  if (flags & kLoaded) return font != nullptr;
  flags |= kLoaded;
  ResMap* map = context.GetMap();
  if (map != nullptr && !id.empty()) {
    font = AnyToSharedFont(map->Find(id));
    if (font) return true;
  }
  if (path.empty()) return false;
  // "!ref:title" looks up the id "title" in the map; without a map it fails.
  if (path.compare(0, kRefPrefixLength, kRefPrefix) == 0) {
    if (map == nullptr) return false;
    font = AnyToSharedFont(map->Find(path.substr(kRefPrefixLength)));
    return font != nullptr;
  }
  auto* loaded = new Stage::ImageFont(Stage::AppBase::Get(), ResolvePath(path, context.GetDirectory()));
  // The constructor has no result to test, so fontData tells whether reading worked. font takes
  // ownership only after that, hence the delete here.
  if (loaded->fontData == nullptr || !loaded->fontData->initialized) {
    delete loaded;
    return false;
  }
  font.reset(loaded);
  return true;
}

}  // namespace VFS
