// The dialog tests' side: dialog files written into the test's application
// folder, a location that answers object states and the held item, and a
// frame driver that updates a dialog manager as the widget tree does.
#pragma once

#include <map>
#include <string>

#include "framework/widget_container.h"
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

}  // namespace dlgtest
