// libFuzzer target: a location's content files made of arbitrary bytes.
// The input is split at NUL bytes into Location.xml, gameobjects.xml,
// board.xml, tutorial.xml and Dialogs/DialogLists.xml of a location "F"
// whose level folder is "a", and the belt-pack item table; the location is
// read through its file, with each level it lists (hidden-object or puzzle,
// as the level's entry says), and the item table for location "F". Every
// level the location lists reads the level's files again: the seeds list "a"
// once, as one kind or the other, so an input reads them about once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "fuzz/fuzz_temp_folder.h"
#include "game/app/belt_pack_items.h"
#include "game/app/level_info.h"
#include "game/play/location_file.h"
#include "platform/kd_file.h"
#include "platform/kd_platform.h"

namespace {

const char* const kFiles[] = {"F/Location.xml", "F/a/gameobjects.xml", "F/a/board.xml", "F/a/tutorial.xml",
                              "F/a/Dialogs/DialogLists.xml", "BeltPackItems.xml"};

const std::filesystem::path& Root() {
  return fuzztemp::scratchFolder("al_fuzz_location_readers");
}

void MountFolder() {
  static bool mounted = false;
  if (mounted) return;
  mounted = true;
  std::filesystem::create_directories(Root() / "res" / "locations" / "F" / "a" / "Dialogs");
  setenv("KD_APP_PATH", Root().c_str(), 1);
  mountAdd(fileMountInit, Root().c_str());
}

void WriteParts(const uint8_t* data, size_t size) {
  size_t start = 0;
  for (const char* name : kFiles) {
    size_t end = start;
    while (end < size && data[end] != 0) ++end;
    const size_t length = start < size ? end - start : 0;
    std::ofstream(Root() / "res" / "locations" / name, std::ios::binary | std::ios::trunc)
        .write(reinterpret_cast<const char*>(data + std::min(start, size)),
               static_cast<std::streamsize>(length));
    start = end + 1;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  MountFolder();
  WriteParts(data, size);
  LocationInfo location;
  LoadLocationXml(location, "res/locations/", "F");
  for (const LevelInfo& level : location.levels) {
    for (const GameObjectDesc& desc : level.objects) {
      if (desc.kind == kSimple && level.FindObject(desc.keyIndex) == nullptr) std::abort();
    }
  }
  LoadDialogLists("res/locations/F/a", "L");
  BeltPackItemTable items;
  LoadBeltPackItems(items, "res/locations/BeltPackItems.xml", "F");
  int32_t ingredients = 0, children = 0;
  for (const BeltPackItemInfo& item : items) {
    if (item.childIndex >= static_cast<int32_t>(items.size())) std::abort();
    ingredients += item.ingredientCount;
    children += item.childIndex >= 0 ? 1 : 0;
  }
  if (ingredients != children) std::abort();
  return 0;
}
