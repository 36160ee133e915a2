// The read-only descriptor of one level of a location: its kind and name
// (set from "Location.xml") and everything its folder's "gameobjects.xml",
// "board.xml" and "tutorial.xml" describe.
#pragma once

#include <cstdint>
#include <list>
#include <string>
#include <vector>

#include "framework/color.h"
#include "game/app/game_objects_desc.h"
#include "game/app/level_board_file.h"
#include "game/app/puzzle_desc.h"
#include "game/app/tutorial_desc.h"

class StringTable;

struct LevelInfo {
  enum Kind : int32_t { kNone = 0, kHiddenObject = 1, kPuzzle = 2 };

  // Reads the level folder's gameobjects.xml, board.xml, the goal text and
  // tutorial.xml; true when gameobjects.xml and board.xml were both opened.
  // Either one missing or not parsing to its end (an objects file with no
  // element at all among them) is reported as a content error and kept in
  // `damage`; an objects file under another root is told and gives an empty
  // level. The table may be null (every key then reads as "").
  bool LoadGameObjects(const std::string& levelPath, const StringTable* table);
  static bool LoadBoard(LevelBoardInfo& board, const std::string& fileName, std::string* fault = nullptr) {
    return LoadLevelBoard(board, fileName, fault);
  }
  // A level whose objects or board were not read whole cannot be played
  // (objects would be missing, or a win list could not be met).
  bool IsPlayable() const { return damage.empty(); }
  void LoadTutorial() { ::LoadTutorial(*this); }

  // The description with this running index, or null.
  const GameObjectDesc* FindObject(int32_t index) const;

  int32_t kind = kNone;
  PooledString name;
  uint8_t popup = 0;

  uint8_t visualModePresent = 0;
  uint8_t visualColorMode = 0;
  float frontZ = 0.0f;
  PooledString frontImage;
  PooledString maskImage;
  PooledString visualPath;
  Color visualColor;
  std::string visualSound;
  std::vector<PooledString> parentObjNames;
  std::vector<PooledString> childObjNames;
  // Lists: a record keeps its address while later ones are appended.
  std::list<GameObjectDesc> objects;
  std::list<PuzzleObjectDesc> puzzles;
  std::vector<ObjectLink> links;
  std::vector<GroupInfo> groups;
  std::vector<ContainerChild> containerChildren;
  std::vector<PooledString> countedObjects;
  std::vector<HintDialogEntry> hintDialogs;
  std::vector<NoHintEntry> noHints;
  std::vector<TutorialGroupInfo> tutorialGroups;
  std::vector<MouseOnAction> mouseOnActions;
  std::vector<PuzzleAction> actions;
  std::vector<PlatformInfo> platforms;
  std::vector<PooledString> winList;
  PooledString winItem;
  int32_t winItemCount = 1;
  float winDelay = 0.0f;  // seconds
  uint8_t dontDrawStage = 0;
  std::string directory;  // ends in "/"
  std::string resolvedDirectory;
  std::string goalText;
  std::vector<GameAnimaInfo> animaPlacements;
  LevelBoardInfo board;
  // The first fault of its gameobjects.xml or board.xml; "" when both were read whole.
  std::string damage;

 private:
  void NoteDamage(const std::string& file, const std::string& fault);
};
