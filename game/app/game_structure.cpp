/*
 * Builds the play order from the structure file in one pass, after the settings have been read. A
 * location goes into both lists, a cut-scene only into the scene list, and AddScene keeps names
 * unique across the two kinds. Load reports problems through its count and the fault text
 * together, while the optional hooks fill in locations, count progress and request the quit.
 */
#include "game/app/game_structure.h"

#include <algorithm>
#include <cinttypes>

#include "framework/xml_parser.h"
#include "game/app/attr_values.h"
#include "game/app/settings.h"
#include "platform/kd_attrib.h"
#include "platform/kd_string.h"

namespace {

constexpr const char* kSection = "GameStructure";

bool IsDirectChild(const XMLElement& element) {
  return (element.kind == XMLElement::kStart || element.kind == XMLElement::kText) &&
         element.section == kSection;
}

}  // namespace

// The hooks are left set, so the same object can load again.
void GameStructure::Clear() {
  scenes_.clear();
  locations_.clear();
  fault_.clear();
}

const SceneEntry* GameStructure::GetScene(size_t index) const {
  return index < scenes_.size() ? &scenes_[index] : nullptr;
}

const LocationInfo* GameStructure::GetLocation(size_t index) const {
  return index < locations_.size() ? &locations_[index] : nullptr;
}

const LocationInfo* GameStructure::FindLocation(const std::string& name) const {
  auto found = std::find_if(locations_.begin(), locations_.end(),
                            [&name](const LocationInfo& info) { return info.name == name; });
  return found == locations_.end() ? nullptr : &*found;
}

void GameStructure::Step() const {
  if (progressStep_) progressStep_();
}

// The kind is not compared: a cut-scene named like a location counts as a duplicate.
bool GameStructure::HasScene(const std::string& name) const {
  return std::any_of(scenes_.begin(), scenes_.end(),
                     [&name](const SceneEntry& scene) { return scene.name == name; });
}

bool GameStructure::AddScene(int32_t kind, const std::string& name) {
  if (HasScene(name)) {
    if (quitRequest_) quitRequest_();
    return false;
  }
  scenes_.push_back({kind, name});
  return true;
}

// A return of 0 for a duplicate leaves the entries read so far in place, so callers must go by the
// result and not by the lists.
int GameStructure::Load(const std::string& directory) {
  Step();
  Clear();
  ReadSettingsFile(directory + kSettingsFileName, Settings, [this] { Step(); });
  Step();

  kdLogMessagefKHR("game structure...");
  const KDust start = kdGetTimeUST();
  const std::string file = directory + kFileName;
  const std::string inFile = " in File '" + file + "'";
  XMLParser parser;
  if (parser.OpenFile(file)) {
    int32_t locationCount = 0;
    XMLElement element;
    const auto add = [&](int32_t kind, const std::string& name) {
      if (AddScene(kind, name)) return true;
      fault_ = "Scene '" + name + "' Listed Twice on Line " + std::to_string(parser.GetLineNumber()) + inFile;
      return false;
    };
    while (parser.NextElement(element)) {
      Step();
      if (!IsDirectChild(element)) continue;
      if (element.value == "Location") {
        const std::string& path = AttrText(element, "path");
        LocationInfo info;
        info.name = path;
        // Counts locations only: in the order location, cut-scene, location, the second location
        // has index 1 but scene position 2.
        info.index = locationCount;
        locations_.push_back(std::move(info));
        // The reader gets the stored entry itself; that reference holds only until the next
        // location is added, which may move the list.
        if (locationReader_) locationReader_(locations_.back(), directory, path);
        if (!add(SceneEntry::kLocation, path)) return 0;
        ++locationCount;
      }
      Step();
      // The spelling has to match the element name in the file; other names are passed over
      // without a fault.
      if (element.value == "Paralax") {
        if (!add(SceneEntry::kCutScene, AttrText(element, "path"))) return 0;
      }
    }
    // Checked before the empty list, so a parse error that left no scenes is reported as the parse
    // error. Entries already read still count in the result.
    if (parser.HasFailed()) {
      fault_ = parser.GetErrorText() + " on Line " + std::to_string(parser.GetLineNumber()) + inFile;
    } else if (scenes_.empty()) {
      fault_ = "No Scenes" + inFile;
    }
  } else {
    fault_ = (parser.WasOpened() ? "Game structure file cannot be read: " : "Game structure file not found: ") + file;
  }
  // The clock counts nanoseconds, and the division truncates: 12,345,678 gives 12 ms.
  const uint64_t elapsedMs = (kdGetTimeUST() - start) / 1000000u;
  kdLogMessagefKHR("%" PRIu64 " ms\n", elapsedMs);
  Step();
  return static_cast<int>(scenes_.size());
}
