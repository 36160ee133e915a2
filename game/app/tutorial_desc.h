// Tutorials of a hidden-object level ("tutorial.xml"): groups of hint
// dialogs that point the player at objects after a delay. The level board
// runs them; puzzle levels have none.
#pragma once

#include <cstdint>
#include <vector>

#include "game/app/string_pool.h"

struct LevelInfo;

struct TutorialInfo {
  uint8_t active = 1;
  uint8_t found = 0;
  PooledString object;  // path of the game object
  PooledString dialog;  // dialog file under the level's "Dialogs/" folder
  uint8_t dontSkip = 0;
  uint8_t once = 0;
  uint8_t shown = 0;
  int32_t boardTime = -1;
};

struct TutorialGroupInfo {
  uint8_t enabled = 1;
  uint8_t anyone = 0;
  float delay = 0.0f;  // seconds
  float elapsed = 0.0f;
  std::vector<TutorialInfo> tutorials;
};

// Reads the level directory's "tutorial.xml" into the level's groups; only
// for hidden-object levels, and a missing file is no error.
void LoadTutorial(LevelInfo& level);
