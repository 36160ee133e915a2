// A location's "Location.xml": its parallax scene and its levels in play
// order. Reading it fills the location's descriptor, loads the location's
// string table and reads every level's own files.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "game/app/game_structure.h"

class StringTable;

// Fills info from directory + name + "/Location.xml"; step runs once per item
// fetched (the loading progress). False when the file cannot be opened (the
// location then has no levels and no string table).
bool LoadLocationXml(LocationInfo& info, const std::string& directory, const std::string& name,
                     const std::function<void()>& step = {});
// Creates the location's string table once, from "res/strings/" + its string
// file; a missing file leaves it empty.
void LoadLocationStrings(LocationInfo& info);
// Appends a level and reads its folder, location folder + path.
void AddLocationLevel(LocationInfo& info, const std::string& locationFolder, const std::string& path,
                      bool puzzle, bool popup);
// The location's string table, or null before its file was read.
std::shared_ptr<StringTable> GetLocationStrings(const LocationInfo& info);
// The i-th level; callers keep i below the level count.
inline const LevelInfo& LocationLevel(const LocationInfo& info, size_t i) {
  return info.levels[i];
}
