// Everything the game remembers about one player: volumes, difficulty, play
// time, completed scenes, the saved state of every location, level and popup,
// the inventory, task-list states and the upgrade panel. The records are
// plain values; the profile file (profile_file.h) stores them field by field.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// One belt-pack slot: an index into the belt-pack item table and its units.
struct InventoryEntry {
  int32_t item = -1;
  int32_t count = 0;
  bool operator==(const InventoryEntry&) const = default;
};

struct DiamondEntry {
  int32_t value = -1;
  uint8_t flag = 0;
  bool operator==(const DiamondEntry&) const = default;
};

// A placed animation's state as the level saved it (kind 0 waiting, 1 delay,
// 2 playing, 3 stopped, 4 dropped).
struct AnimaStateRecord {
  int32_t kind = 0;
  int32_t value = 0;
  bool operator==(const AnimaStateRecord&) const = default;
};

// The saved state of one hidden-object level.
struct LevelSaveState {
  std::string name;
  std::vector<std::string> markedObjects;
  std::vector<std::string> touchedObjects;
  std::vector<std::string> finishedObjects;  // found or finished
  std::vector<AnimaStateRecord> animaStates;
  uint8_t visited = 0;
  uint8_t solved = 0;
  bool operator==(const LevelSaveState&) const = default;
};

// The saved state of one puzzle object of a popup, in file order.
struct PuzzleObjectSaveState {
  std::string name;
  int32_t enabled = 0;
  int32_t state = 0;
  uint8_t placedLook = 0;
  int32_t colourTarget[4] = {};
  uint8_t colouring = 0;
  uint8_t rotating = 0;
  float rotTarget = 0;
  float rotStart = 0;
  float rotSpan = 0;
  int32_t rotDirection = 0;
  float rotDuration = 0;
  int32_t rotEase = 0;
  float rotClock = 0;
  float moveDelta[3] = {};
  float moveTarget[3] = {};
  float moveStart[3] = {};
  float moveDuration = 0;
  int32_t moveEase = 0;
  uint8_t moving = 0;
  int32_t animTag = 0;
  int32_t words[3] = {};
  uint8_t flag = 0;
  std::vector<std::string> collected;
  std::string mountedOn;
  float position[3] = {};
  float scale = 0;
  float angle = 0;  // radians
  uint8_t locked = 0;
  uint8_t right = 0;
  float colourRate[4] = {};
  float colour[4] = {};
  std::vector<std::string> waitFor;
  bool operator==(const PuzzleObjectSaveState&) const = default;
};

// The saved state of one popup (puzzle) level.
struct PopupSaveState {
  std::string name;
  std::vector<PuzzleObjectSaveState> objects;
  // The popup's state word: the level keeps its skip button's elapsed fill in it.
  float skipElapsed = 0;
  uint8_t puzzleStarted = 0;
  bool operator==(const PopupSaveState&) const = default;
};

struct LocationSaveState {
  std::string name;
  std::vector<LevelSaveState> levels;
  std::vector<PopupSaveState> popups;
  float seconds = 0;
  int32_t popupIndex = -1;  // -1: no popup was open
  bool operator==(const LocationSaveState&) const = default;
};

struct GameProgress {
  std::vector<std::string> completedScenes;  // completion order, no duplicates
  std::vector<LocationSaveState> locations;
  int32_t tutorialAnswer = -1;  // -1: not asked yet
  uint8_t introTutorialSeen = 0;
  bool operator==(const GameProgress&) const = default;
};

struct SavedTask {
  std::string name;
  uint32_t state = 0;
  bool operator==(const SavedTask&) const = default;
};

struct LocationTasks {
  std::string location;
  std::vector<SavedTask> tasks;
  bool operator==(const LocationTasks&) const = default;
};

struct LocationEvents {
  std::string location;
  std::vector<std::string> events;
  bool operator==(const LocationEvents&) const = default;
};

struct UpgradeState {
  int32_t selectedSkin = -1;
  int32_t shownSkin = -1;
  uint8_t flag = 0;
  std::vector<DiamondEntry> diamonds;
  bool operator==(const UpgradeState&) const = default;
};

struct PlayerProfile {
  std::string name;
  uint16_t soundVolume = 100;  // percent
  uint16_t musicVolume = 50;   // percent
  uint8_t muted = 0;           // kept in memory only
  uint8_t option = 1;          // kept in memory only
  int32_t difficulty = -1;     // -1: not chosen yet, 0 easy, 1 hard
  int32_t resumeLevel = 0;
  uint8_t flag20 = 1;
  int32_t hintFill = 100;  // percent
  uint32_t playTime = 0;   // seconds
  GameProgress progress;
  std::vector<LocationTasks> tasks;
  std::vector<LocationEvents> events;
  uint8_t dirty = 1;
  UpgradeState upgrade;
  uint32_t hintsUsed = 0;
  uint8_t puzzleSkipped = 0;
  std::vector<InventoryEntry> inventory;

  PlayerProfile() = default;
  explicit PlayerProfile(std::string profileName) : name(std::move(profileName)) {}
  bool operator==(const PlayerProfile&) const = default;

  // Saved states are keyed by exact location and level names.
  LocationSaveState* FindLocationState(const std::string& location);
  const LocationSaveState* FindLocationState(const std::string& location) const;
  // The location's state, appended when missing.
  LocationSaveState& LocationState(const std::string& location);

  LevelSaveState* FindLevelState(const std::string& location, const std::string& level);
  const LevelSaveState* FindLevelState(const std::string& location, const std::string& level) const;
  // The level's state, appended (with its location's) when missing.
  LevelSaveState& AddLevelState(const std::string& location, const std::string& level);

  PopupSaveState* FindPopupRecord(const std::string& location, const std::string& level);
  const PopupSaveState* FindPopupRecord(const std::string& location, const std::string& level) const;
  // The popup's record, appended (with its location's) when missing.
  PopupSaveState& AddPopupRecord(const std::string& location, const std::string& level);

  // Appends the event to the location's list unless it is there already.
  static void AddLocationEvent(PlayerProfile& profile, const std::string& location, const std::string& event);
  // The location's saved tasks, or null.
  static std::vector<SavedTask>* FindSavedTasks(PlayerProfile& profile, const std::string& location);
  static const std::vector<SavedTask>* FindSavedTasks(const PlayerProfile& profile,
                                                      const std::string& location);
};
