// The description records of a puzzle level's "gameobjects.xml": places
// with their numbered states, platforms and their elements, groups, timed
// actions, hint entries and mouse-over actions; and the reader of those
// sections. The puzzle objects and rules build on them.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/color.h"
#include "game/app/game_objects_desc.h"
#include "game/app/level_file_names.h"

struct StateList {
  uint8_t allcomb = 0;
  std::vector<PooledString> names;
};

struct ObjectStateChange {
  PooledString path;
  int32_t state = 0;
};

struct PlaceStateChange {
  enum Operation : int32_t { kSet = 0, kPlus = 1, kMinus = 2 };
  int32_t operation = kSet;
  PooledString place;
  int32_t state = 0;
};

struct PlaceLockChange {
  PooledString place;
  bool lock = false;
};

struct PlaceState {
  uint8_t locked = 0;
  uint8_t right = 0;
  int32_t num = 0;
  std::vector<PooledString> actions;
  std::vector<StateList> lists;
  std::string dialogPath;
  std::vector<ObjectStateChange> objectChanges;
  std::vector<PlaceStateChange> placeChanges;
  std::vector<PlaceLockChange> lockChanges;
  PooledString item;
  int32_t itemCount = 0;  // set by a "State" element only
};

struct PuzzleObjectDesc : GameObjectDesc {
  enum PuzzleKind : int32_t { kPlace = 1, kPlatformElement = 2, kAnima = 3 };
  enum PlaceType : int32_t { kTypeNone = 0, kMount = 1, kApply = 2, kClick = 3, kTangram = 4 };
  // States of a platform element.
  enum PlatformState : int32_t { kStanding = 0, kMoving = 1, kSolved = 2, kBad = 3 };

  int32_t puzzleKind = 0;
  int32_t placeType = kTypeNone;
  std::vector<PooledString> disablingActions;
  std::vector<PlaceState> states;
  std::vector<PooledString> elementPaths;
  float gridStep[2] = {0.0f, 0.0f};
  int32_t gridSize = 0;
  uint8_t right = 0;   // the current state's flag at run time
  uint8_t locked = 0;  // the current state's flag at run time
  int32_t runTimeWord = -1;
};

struct PlatformInfo {
  PooledString name;
  int32_t rect[4] = {0, 0, 0, 0};
  PooledString path;
  std::vector<PooledString> elementPaths;
  std::vector<PooledString> disablingActions;
};

struct GroupInfo {
  PooledString path;
  std::vector<std::string> members;
};

struct ActionParticle {
  PooledString path;  // particle-system id
  bool live = false;
};

// Acceleration codes of moves and turns.
enum Acceleration : int32_t { kAccNone = -1, kAccSin = 0, kAccDec = 1, kAccInc = 2 };

struct ActionImage {
  PooledString path;
  Color color{255, 255, 255, 255};
  float colorTime = -1.0f;
  float pos[3] = {0.0f, 0.0f, 0.0f};
  uint8_t distance = 0;
  float moveTime = -1.0f;
  int32_t moveAcc = kAccNone;
  float angle = 0.0f;
  float angleTime = -1.0f;
  int32_t angleAcc = kAccNone;
};

struct ActionAnima {
  PooledString id;
  bool start = false;
  float speed = 1.0f;
};

struct PuzzleAction {
  PooledString num;
  float delay = -1.0f;  // seconds
  std::vector<ActionParticle> particles;
  std::vector<ActionImage> images;
  std::vector<ActionAnima> animas;
};

struct HintDialogEntry {
  PooledString path;
  std::string dialogPath;
};

struct NoHintEntry {
  PooledString path;
  int32_t numshow = -1;
  int32_t counter = 1;
};

struct MouseOnAction {
  PooledString path;
  PooledString numOn;
  PooledString numOff;
};

// "sin" 0, "dec" 1, "inc" 2, anything else -1.
int32_t ParseAcceleration(const std::string& text);

// Reads the puzzle sections of one level's file, item by item, keeping the
// current place, state, list, platform, group and action between items.
class PuzzleReader {
 public:
  // An object whose name the level gave before is left out (told), with its
  // children; so is a placed animation's id given twice.
  PuzzleReader(LevelInfo& level, int32_t& counter, LevelFileNames& names)
      : level_(level), counter_(counter), names_(names) {}

  // One start tag or text item of a puzzle level.
  void Read(const XMLElement& item);

 private:
  void ReadTopLevel(const XMLElement& item);
  void ReadPlaceChild(const std::string& section, const XMLElement& item);
  void ReadStateChild(const XMLElement& item);
  void ReadPlatformElement(const XMLElement& item);
  void ReadActionChild(const XMLElement& item);
  PuzzleObjectDesc& AppendRecord(int32_t puzzleKind, const XMLElement& item);
  PlaceState* CurrentState();
  StateList* CurrentList();

  LevelInfo& level_;
  int32_t& counter_;
  LevelFileNames& names_;
  PuzzleObjectDesc* place_ = nullptr;
  int32_t state_ = -1;  // index into the place's states
  int32_t list_ = -1;   // index into the current state's lists
};
