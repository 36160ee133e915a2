/*
 * Turns a location's XML into a filled LocationInfo. LoadLocationXml walks the elements in
 * document order: the root element brings in the string table, then each level entry is appended
 * and its objects are read with that table. The table is held in info.strings, so it has to be
 * loaded before the first level is added.
 */
#include "game/play/location_file.h"

#include "engine/vfs/string_table.h"
#include "framework/listed_names.h"
#include "framework/xml_parser.h"
#include "game/app/attr_values.h"
#include "game/app/content_errors.h"
#include "game/app/content_items.h"
#include "game/app/settings.h"
#include "game/app/string_files.h"

namespace {

constexpr char kStringsDirectory[] = "res/strings/";

// Tests the end of name, not of folder, so folder must end with name: "maps/Attic" with "Attic"
// gains a slash, while "maps/Attic/" with "Attic/" stays as it is. An empty name adds nothing.
std::string WithSeparator(const std::string& folder, const std::string& name) {
  if (name.empty() || name.back() == '/' || name.back() == '\\') return folder;
  return folder + "/";
}

}  // namespace

bool LoadLocationXml(LocationInfo& info, const std::string& directory, const std::string& name,
                     const std::function<void()>& step) {
  info.name = name;
  info.stringFile = name + ".str.xml";
  info.strings = nullptr;  // read again with the file
  const std::string locationFolder = WithSeparator(directory + name, name);
  const std::string file = locationFolder + "Location.xml";
  XMLParser parser;
  if (!parser.OpenFile(file)) {
    ReportContentError("%s: cannot be opened; the location has no levels", file.c_str());
    return false;
  }
  XMLElement item;
  bool rootRead = false;
  // Each level's saved progress is keyed by its name: a second entry of one
  // would share (and overwrite) the first one's finds.
  ListedNames levels(file, "level");
  while (parser.NextElement(item)) {
    if (step) step();
    if (item.kind != XMLElement::kStart && item.kind != XMLElement::kText) continue;
    if (item.section.empty() && item.value == "Location") {
      rootRead = true;
      info.parallaxName = AttrText(item, "Paralax");
      LoadLocationStrings(info);
    } else if (item.section == "Location/Levels" && item.value == "Level") {
      const std::string& path = AttrText(item, "path");
      const bool popup = HasAttr(item, "Popup");
      if (levels.First(path, popup ? "close-up" : "level", ListedNames::kLeftOut))
        AddLocationLevel(info, locationFolder, path, HasAttr(item, "Puzzle"), popup);
    }
  }
  if (const std::string fault = ParseFault(parser); !fault.empty()) {
    ReportContentError("%s: %s; the levels after it are left out", file.c_str(), fault.c_str());
  } else if (!rootRead) {
    ReportContentError("%s: holds no Location element; the location has no levels", file.c_str());
  }
  // True means only that the file was opened: after a parse fault the levels read so far stay in
  // info.
  return true;
}

void LoadLocationStrings(LocationInfo& info) {
  if (info.strings) return;
  auto table = std::make_shared<StringTable>();
  LoadStringFile(kStringsDirectory + info.stringFile, *table);
  info.strings = table;
}

void AddLocationLevel(LocationInfo& info, const std::string& locationFolder, const std::string& path,
                      bool puzzle, bool popup) {
  // The entry is appended before its objects are read, so it stays in the list even when
  // LoadGameObjects fails.
  LevelInfo& level = info.levels.emplace_back();
  level.name = PooledString(path);
  level.kind = puzzle ? LevelInfo::kPuzzle : LevelInfo::kHiddenObject;
  level.popup = popup ? 1 : 0;
  std::shared_ptr<StringTable> table = GetLocationStrings(info);
  if (!level.LoadGameObjects(WithSeparator(locationFolder, locationFolder) + path, table.get())) return;
  for (GameObjectDesc& desc : level.objects) {
    // Exactly -1 marks a delay to be filled in; the setting is copied here, at load, and other
    // values, 0 included, are kept.
    if (desc.popupDelay == -1.0f) desc.popupDelay = Settings.TooltipDelay;
  }
}

std::shared_ptr<StringTable> GetLocationStrings(const LocationInfo& info) {
  return info.strings;
}
