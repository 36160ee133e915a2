// The readers of each object element of a hidden-object level: each appends
// a description, sets its kind, reads the shared attributes, the popup and
// the event sounds with the kind's defaults, then the kind's own attributes.
#pragma once

#include <cstdint>

#include "game/app/game_objects_desc.h"
#include "game/app/level_file_names.h"

// What the object walk of one file keeps between elements.
struct ObjectReadState {
  explicit ObjectReadState(const std::string& file) : names(file) {}

  LevelFileNames names;
  int32_t counter = -1;  // the last running index given
  GameObjectDesc* latestKey = nullptr;
  PooledString latestContainer;
  GameObjectDesc* latest = nullptr;  // the description a "Text" fills
  bool refused = false;              // the latest object element was left out, with its children
};

// Dispatches an element directly under "GameObjects" of a hidden-object
// level by its name; false for a name that is no object kind. An object
// whose name the level gave before is left out (told), with its children.
bool CreateObjectDescByKind(LevelInfo& level, const XMLElement& element, const StringTable* table,
                            ObjectReadState& state);
// A "Simple" piece inside a "KeyObj"; ignored without a key.
void ReadSimpleObj(LevelInfo& level, const XMLElement& element, const StringTable* table,
                   ObjectReadState& state);
