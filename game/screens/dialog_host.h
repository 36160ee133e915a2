// What the dialogs of a location ask of the location they run in. The
// location board implements it; screens and tests can give their own.
#pragma once

#include <string>

class StringTable;

namespace GameDialog {

class DialogHost {
 public:
  // Object states as the levels keep them.
  static constexpr int kObjectFound = 2;
  static constexpr int kObjectFinished = 3;

  virtual ~DialogHost() = default;
  // The location's own string table, or null when it has loaded none.
  virtual const StringTable* GetLocationStrings() const { return nullptr; }
  // The state word of the named game object of the current level; 0 when
  // there is no current level or no object of that name.
  virtual int GetObjectState(const std::string& /*name*/) const { return 0; }
  // The location's directory, ending in "/" (the prefix of its dialog names).
  virtual std::string GetLocationDirectory() const { return std::string(); }
  // The id of the item the player holds from the belt pack; "" for none.
  virtual std::string GetHeldItemId() const { return std::string(); }
  // True while an achievement notice is on screen: dialogs wait for it.
  virtual bool IsAchievementNotifying() const { return false; }
  // True while the location holds still (it is paused): its dialogs stand
  // where they are, lines, speakers, fades and queue alike, and take up
  // from there once it plays again.
  virtual bool HoldsDialogsStill() const { return false; }
};

}  // namespace GameDialog
