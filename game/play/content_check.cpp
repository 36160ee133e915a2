/*
 * Gathers the names a location's content offers and tells the references that resolve to none of
 * them. A LocationContent is built first, from the location's boards and its text and item tables;
 * the level, dialog, item and win-list checks then read it and report through one shared
 * ContentFaults, which drops repeated lines. The task list has an entry point of its own, with its
 * own content and its own set of told lines.
 */
#include "game/play/content_check.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>

#include "engine/vfs/paths.h"
#include "engine/vfs/string_table.h"
#include "game/app/content_errors.h"
#include "game/app/game_app.h"
#include "game/app/game_structure.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/play/location_file.h"
#include "game/play/task_list.h"
#include "platform/kd_file.h"

namespace {

constexpr char kStringsDirectory[] = "res/strings/";

// The own name of a puzzle object and one of its state numbers, as its
// state changes tell the task list ("Dial1.2").
bool IsPuzzleStateEvent(const LocationContent& location, const std::string& event) {
  for (const Level_Board* board : location.boards) {
    for (const auto& object : board->GetPuzzleObjects()) {
      const std::string& name = object->GetName();
      // The event must be longer than the name and a dot, so at least one character of state is
      // left. For "Dial1.2" and the object "Dial1", the size 7 is over 6, the prefix matches and
      // event[5] is the dot, which leaves "2" as the state.
      if (event.size() <= name.size() + 1 || event.compare(0, name.size(), name) != 0 ||
          event[name.size()] != '.')
        continue;
      const std::string state = event.substr(name.size() + 1);
      if (object->description == nullptr) continue;
      for (const PlaceState& entry : object->description->states) {
        // Compared as text, so "Dial1.02" does not match state 2.
        if (std::to_string(entry.num) == state) return true;
      }
    }
  }
  return false;
}

// An event names a dialog file (by its path) or a found object ("Hall.Key").
bool EventResolves(const LocationContent& location, const std::string& event) {
  // A slash marks a dialog path, and such an event is decided by the file alone; it is not tried
  // as an object's name.
  if (event.find('/') != std::string::npos) return ContentFileExists(event);
  for (const Level_Board* board : location.boards) {
    for (const auto& object : board->GetNormalObjects()) {
      if (object->GetName() == event) return true;
    }
  }
  return IsPuzzleStateEvent(location, event);
}

// Each belt-pack item of the location whose "child" or "fenix" names no item.
void TellItemReferences(const LocationContent& location, ContentFaults& faults) {
  if (location.items == nullptr || location.items->empty()) return;
  for (const BeltPackItemInfo& item : *location.items) {
    // Only this location's items are checked, but their child and fenix are looked up in the whole
    // table, so a name kept for another location still resolves.
    if (item.location != location.name) continue;
    if (!item.child.empty() && FindBeltPackItem(*location.items, item.child) < 0) {
      faults.Tell("%s: item %s's child %s names no item of the file; it merges into nothing",
                  kBeltPackItemsFile, item.id.c_str(), item.child.c_str());
    }
    if (!item.fenix.empty() && FindBeltPackItem(*location.items, item.fenix) < 0) {
      faults.Tell("%s: item %s's fenix %s names no item of the file; nothing takes its place",
                  kBeltPackItemsFile, item.id.c_str(), item.fenix.c_str());
    }
  }
}

}  // namespace

void ContentFaults::Tell(const char* format, ...) {
  // A longer line is cut to 1023 characters, and the cut text is what gets compared with the lines
  // already told.
  char text[1024];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  // insert gives true just for a new text, so a line reached by several ways is reported once.
  if (told_.insert(text).second) ReportContentError("%s", text);
}

LocationContent::LocationContent(const LocationBoard& location)
    : name(location.GetLocationName()),
      dialogStrings(location.GetLocationStrings()),
      dialogStringsFile(std::string(kStringsDirectory) + "Dialogs/Location_" + location.GetLocationName() +
                        ".str.xml"),
      items(GameBeltPackItems()) {
  const GameApp* app = GameApp::Get();
  const GameStructure* structure = app ? app->GetGameStructure() : nullptr;
  // Without the application, its structure or an entry for this name, info stays null and strings
  // stays empty; HasLevel then answers false, and HasText lets every key pass.
  info = structure ? structure->FindLocation(name) : nullptr;
  if (info != nullptr) {
    strings = GetLocationStrings(*info);
    stringsFile = kStringsDirectory + info->stringFile;
  }
  // Levels come before close-ups, and the checks that walk boards tell their lines in that order.
  boards.assign(location.GetLevels().begin(), location.GetLevels().end());
  boards.insert(boards.end(), location.GetPopups().begin(), location.GetPopups().end());
  for (const Level_Board* board : boards) {
    const std::string prefix = board->BoardName() + ".";
    for (const auto& object : board->GetNormalObjects()) linkables.insert(object->GetName());
    for (const auto& anima : board->GetGameAnimas()) linkables.insert(anima->GetId());
    for (const auto& system : board->GetNamedParticles()) linkables.insert(system->info->name.str());
    // A puzzle object's name comes without its level, unlike the names inserted above, so the
    // prefix is added here. IsPuzzleStateEvent matches the same name without it.
    for (const auto& object : board->GetPuzzleObjects()) linkables.insert(prefix + object->GetName());
  }
}

bool LocationContent::HasLevel(const std::string& level) const {
  // The structure's entry is asked rather than boards, because boards leaves out the close-ups
  // already solved.
  if (info == nullptr) return false;
  return std::any_of(info->levels.begin(), info->levels.end(),
                     [&](const LevelInfo& entry) { return entry.name.str() == level; });
}

std::string LocationContent::LocationFile() const {
  return std::string(GameStructure::kDirectory) + name + "/Location.xml";
}

std::string LocationContent::ItemFault(const std::string& id) const {
  // A missing table gives the same answer as an unknown id.
  const int32_t index = items != nullptr ? FindBeltPackItem(*items, id) : -1;
  if (index < 0) return std::string("names no belt-pack item of ") + kBeltPackItemsFile;
  const BeltPackItemInfo& item = (*items)[static_cast<size_t>(index)];
  if (item.location != name)
    return std::string("is kept by ") + kBeltPackItemsFile + " for location " + item.location;
  return {};
}

bool LocationContent::HasText(const std::string& key) const {
  // With no string table there is nothing to check against, so a key passes rather than each one
  // being told as a fault.
  if (key.empty() || !strings) return true;
  const int32_t index = strings->Find(key.c_str());
  // Both ends are tested, so an index at or past the count means not found just as a negative one
  // does.
  return index >= 0 && index < strings->GetCount();
}

void TellLocationContentFaults(const LocationBoard& location) {
  const LocationContent content(location);
  ContentFaults faults;
  for (const Level_Board* board : content.boards) {
    TellLevelReferences(*board, content, faults);
    TellDialogReferences(*board, content, faults);
  }
  // Items and win lists concern the whole location, so they are checked once, after the loop over
  // the boards.
  TellItemReferences(content, faults);
  TellUnwinnableLevels(content, faults);
}

void TellTaskListFaults(const TaskList& tasks, const LocationBoard& location) {
  const LocationContent content(location);
  ContentFaults faults;
  const std::string& file = tasks.GetPath();
  for (const TaskList::Task& task : tasks.GetTasks()) {
    if (!content.HasText(task.name.str())) {
      faults.Tell("%s: task %s names no text of %s; it shows none", file.c_str(), task.name.c_str(),
                  content.stringsFile.c_str());
    }
    const struct {
      const char* what;
      // References into task, which outlives this array within the loop's pass; no string is
      // copied.
      const PooledString& event;
      const char* outcome;
    } events[] = {{"born", task.born, "it never shows"}, {"die", task.die, "it is never done"}};
    for (const auto& [what, event, outcome] : events) {
      // A task may leave either event empty, and that is not a fault.
      if (event.str().empty() || EventResolves(content, event.str())) continue;
      faults.Tell("%s: task %s's %s event %s names no object of the location nor a dialog file; %s",
                  file.c_str(), task.name.c_str(), what, event.c_str(), outcome);
    }
  }
}

std::string SoundFileName(const std::string& name) {
  // "click" becomes "click.tsb", while "click.ogg" stays as it is. A dot anywhere in the name
  // counts as an extension, even one in a directory part.
  return name.find('.') == std::string::npos ? name + ".tsb" : name;
}

bool ContentFileExists(const std::string& path) {
  KDStat stat{};
  return kdStat(path.c_str(), &stat) == 0;
}
