// What a location's content names, checked once as the location loads:
// every name a file refers to (an object, a level, a belt-pack item, a text
// key, a sound, a dialog file or a character's picture) resolves, or is told
// in one "[content]" line naming the file and the name that resolves to
// nothing; and a level whose win list can never be completed is told. The
// game goes on as before: what names nothing is ignored where it is used.
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/app/belt_pack_items.h"

class Level_Board;
class LocationBoard;
class StringTable;
class TaskList;
struct LocationInfo;

// The lines of one check, each told once however many things lead to it.
class ContentFaults {
 public:
  void Tell(const char* format, ...) __attribute__((format(printf, 2, 3)));

 private:
  std::set<std::string> told_;
};

// What the checks of one location share.
struct LocationContent {
  explicit LocationContent(const LocationBoard& location);

  // A level or close-up of that name in the location's file (solved or not).
  bool HasLevel(const std::string& level) const;
  // The location's level file, as lines name it.
  std::string LocationFile() const;
  // Why the belt-pack item named id cannot be held in this location ("" when
  // it can): no item of the table has the id, or it belongs to another one.
  std::string ItemFault(const std::string& id) const;
  // The key's text is in the location's strings (an empty key names nothing).
  bool HasText(const std::string& key) const;

  std::string name;
  const LocationInfo* info = nullptr;      // null when the game structure lacks it
  std::vector<const Level_Board*> boards;  // the levels, then the close-ups not yet solved
  // The names the levels' links take: objects, placed animations and named
  // particle systems, each with its level's name and a "." before it.
  std::set<std::string> linkables;
  std::shared_ptr<StringTable> strings;  // the location's texts (objects, goals, tasks)
  std::string stringsFile;
  const StringTable* dialogStrings = nullptr;
  std::string dialogStringsFile;
  const BeltPackItemTable* items = nullptr;
};

// The whole check of the location's levels, their dialogs and belt-pack
// items, and what can never be won. Run once its levels are built and linked
// and the belt-pack items are read.
void TellLocationContentFaults(const LocationBoard& location);
// The tasks of the location: each text key and each event that makes a task
// appear or completes it (an object "Level.Object" or a dialog file).
void TellTaskListFaults(const TaskList& tasks, const LocationBoard& location);

// The parts of the check (level_references.cpp, dialog_references.cpp,
// location_reach.cpp).
void TellLevelReferences(const Level_Board& level, const LocationContent& location, ContentFaults& faults);
void TellDialogReferences(const Level_Board& level, const LocationContent& location, ContentFaults& faults);
void TellUnwinnableLevels(const LocationContent& location, ContentFaults& faults);

// Whether a content file is there (through the content's mounts).
bool ContentFileExists(const std::string& path);
// The file the game loads a sound of this name from ("sounds/..." or
// "music/....tsb"): a name without an extension is a ".tsb".
std::string SoundFileName(const std::string& name);
