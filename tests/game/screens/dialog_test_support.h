// The dialog tests' side: dialog files written into the test's application
// folder, a location that answers object states and the held item, a frame
// driver that updates a dialog manager as the widget tree does, and the
// content's dialog files and locations as the game finds them.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/vfs/string_table.h"
#include "framework/widget_container.h"
#include "game/app/game_structure.h"
#include "game/app/string_files.h"
#include "game/play/location_file.h"
#include "game/screens/dialog_manager.h"
#include "tests/game/screens/menu_test_support.h"

namespace dlgtest {

class FakeLocation : public GameDialog::DialogHost {
 public:
  const StringTable* GetLocationStrings() const override { return strings; }
  int GetObjectState(const std::string& name) const override {
    auto it = states.find(name);
    return it == states.end() ? 0 : it->second;
  }
  std::string GetLocationDirectory() const override { return "res/locations/Test/"; }
  std::string GetHeldItemId() const override { return heldItem; }
  bool IsAchievementNotifying() const override { return notifying; }

  const StringTable* strings = nullptr;
  std::map<std::string, int> states;
  std::string heldItem;
  bool notifying = false;
};

// One frame of the given hundredths of a second.
inline void Frame(GameDialog::DialogManager& manager, float hundredths) {
  Stage::ModalFlags flags;
  flags.underFlags = Stage::kWidgetFlagUpdate;
  manager.UpdateFAll(&flags, hundredths);
}

class DialogTest : public menutest::MenuTestBase {
 protected:
  // Writes the file under the application folder; answers its path.
  std::string WriteDialog(const std::string& path, const std::string& body) {
    testsupport::writeHostFile(MountedFolders::app / path, "<?xml version=\"1.0\"?>\n" + body);
    return path;
  }
};

// The content's dialog files (files of speakers in a "Dialogs" or "dialogs"
// folder; lists and scenes left out), named from its root, sorted.
inline std::vector<std::string> ContentDialogFiles() {
  std::vector<std::string> files;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(AL_CONTENT_DIR)) {
    const std::string folder = entry.path().parent_path().filename().string();
    if (entry.path().extension() != ".xml" || (folder != "Dialogs" && folder != "dialogs")) continue;
    std::ifstream file(entry.path());
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    if (text.find("<Speaker") == std::string::npos) continue;
    files.push_back(std::filesystem::relative(entry.path(), AL_CONTENT_DIR).generic_string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

// A location the content's game structure lists, read from its own files,
// with the dialog texts its location board loads.
struct ContentLocation {
  LocationInfo info;
  std::shared_ptr<StringTable> dialogTexts;
};

inline std::vector<ContentLocation> ContentLocations() {
  GameStructure structure;
  structure.SetLocationReader([](LocationInfo& info, const std::string& directory, const std::string& path) {
    return LoadLocationXml(info, directory, path);
  });
  std::vector<ContentLocation> locations;
  EXPECT_GT(structure.Load(GameStructure::kDirectory), 0) << structure.GetFault();
  for (size_t index = 0; index < structure.GetLocationCount(); ++index) {
    ContentLocation& place = locations.emplace_back();
    place.info = *structure.GetLocation(index);
    place.dialogTexts = std::make_shared<StringTable>();
    LoadStringFile("res/strings/Dialogs/Location_" + place.info.name + ".str.xml", *place.dialogTexts);
  }
  return locations;
}

}  // namespace dlgtest
