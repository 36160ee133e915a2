// The game's scene sequence and location descriptors, read from
// "GameStructure.xml" (after "Settings.xml") in "res/locations/": locations
// and cut-scenes in play order, one LocationInfo per location.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/app/level_info.h"

class StringTable;

// The read-only descriptor of one location; filled from the location's own
// files by its reader.
struct LocationInfo {
  std::string name;                      // the "path" attribute: the folder under the directory
  std::string stringFile;                // the location's string file
  std::string parallaxName;              // its backdrop cut-scene
  int32_t index = 0;                     // count of locations before it
  std::shared_ptr<StringTable> strings;  // the location's string table, once read
  std::vector<LevelInfo> levels;
};

struct SceneEntry {
  enum Kind : int32_t { kLocation = 0, kCutScene = 1 };

  int32_t kind = kLocation;
  std::string name;
};

class GameStructure {
 public:
  // Fills a descriptor from directory + path + "/" files (the location file
  // reader); the result is not looked at.
  using LocationReader =
      std::function<bool(LocationInfo& info, const std::string& directory, const std::string& path)>;
  // Asked to stop the game (a duplicate scene name); the profile is not saved.
  using QuitRequest = std::function<void()>;

  inline static constexpr const char* kDirectory = "res/locations/";
  inline static constexpr const char* kFileName = "GameStructure.xml";

  GameStructure() = default;

  void Clear();
  // Reads directory + "Settings.xml" into the global settings, then
  // directory + "GameStructure.xml"; directory ends in "/". The number of
  // scene entries; 0 means failure (missing file, no scenes, or a duplicate
  // scene name, which also requests the quit). A file that does not parse to
  // its end keeps the entries read before the fault.
  int Load(const std::string& directory);
  // What was wrong with the file at the last Load, naming it: missing, not
  // parsing to its end, without scenes or with a scene twice; "" when it was
  // read whole. The application treats any of these as a failed start.
  const std::string& GetFault() const { return fault_; }

  size_t GetSceneCount() const { return scenes_.size(); }
  // The entry at index, or null outside the list.
  const SceneEntry* GetScene(size_t index) const;
  const std::vector<SceneEntry>& GetScenes() const { return scenes_; }

  size_t GetLocationCount() const { return locations_.size(); }
  // Pointers stay valid only until the list is read again.
  const LocationInfo* GetLocation(size_t index) const;
  // The first location of exactly that name, or null.
  const LocationInfo* FindLocation(const std::string& name) const;

  // Hooks of the application; none set means no location files are read,
  // no quit is requested and no progress is counted.
  void SetLocationReader(LocationReader reader) { locationReader_ = std::move(reader); }
  void SetQuitRequest(QuitRequest quit) { quitRequest_ = std::move(quit); }
  void SetProgressStep(std::function<void()> step) { progressStep_ = std::move(step); }

 private:
  void Step() const;
  bool HasScene(const std::string& name) const;
  // False (and the quit requested) for a duplicate name.
  bool AddScene(int32_t kind, const std::string& name);

  std::vector<SceneEntry> scenes_;
  std::vector<LocationInfo> locations_;
  std::string fault_;
  LocationReader locationReader_;
  QuitRequest quitRequest_;
  std::function<void()> progressStep_;
};
