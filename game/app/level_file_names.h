// The lists of one level's gameobjects.xml whose names must be one entry
// each: its objects (the level's saved finds and every link are keyed by
// them), its placed animations (found by their ids) and its win list.
#pragma once

#include <string>

#include "framework/listed_names.h"

struct LevelFileNames {
  explicit LevelFileNames(const std::string& file)
      : objects(file, "object"), animas(file, "placed animation"), win(file, "win-list object") {}

  ListedNames objects;
  ListedNames animas;
  ListedNames win;
};
