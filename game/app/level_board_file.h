// A level's "board.xml" (board rectangle and depth, goal text, placed
// animations, particle-system placements and the aquarium), the particle
// placement that board and dialog files share, and the named dialog lists of
// "Dialogs/DialogLists.xml". All are read while a location loads and are
// read-only afterwards, except a placement's definition, made on first use.
#pragma once

#include <boost/intrusive_ptr.hpp>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/app/anima_info.h"
#include "game/app/string_pool.h"

namespace Orix {
struct particle_system_definition;
}
class ResourceManager;

struct PSystemPlacement {
  // Sets the fields found in the attribute map of one "PSystem" element.
  static bool Read(PSystemPlacement& placement, const std::map<std::string, std::string>& attributes);
  // Gets the definition once: the resource manager's record of id, else the
  // file path + ".xml" (as given, then against baseDirectory). The manager
  // defaults to the running application's. True when one is held afterwards.
  // A placement whose definition could not be had (told then) is not tried
  // again: a level reads its placements anew each time it loads.
  static bool LoadDefinition(PSystemPlacement& placement, const std::string& baseDirectory,
                             ResourceManager* manager = nullptr);

  int32_t rect[4] = {0, 0, 0, 0};  // x, y, width, height
  float z = 10.0f;
  PooledString id;  // a "PS_" resource id
  PooledString name;
  PooledString path;  // particle file without ".xml"
  PooledString parent;
  bool switchable = false;
  // Copies share it; a definition of the resource manager is not owned.
  std::shared_ptr<const Orix::particle_system_definition> definition;
  bool definitionFailed = false;
};

struct FishDefInfo {
  std::string path;
  std::string pathturn;
  float cols = 1.0f;  // whole numbers, at least 1
  float rows = 1.0f;
  float colsturn = 1.0f;
  float rowsturn = 1.0f;
  float fps = 0.0f;  // at least 0
};

struct AquariumArea {
  struct FishCount {
    int32_t min = 0;
    int32_t max = 0;
  };
  int32_t rect[4] = {0, 0, 0, 0};  // width and height at least 0
  float zMin = 0.0f;
  float zMax = 0.0f;
  std::map<int32_t, FishCount> fish;  // by fish definition id
};

struct AquariumInfo {
  std::map<int32_t, FishDefInfo> fishDefs;  // ids are at least 0
  std::vector<AquariumArea> areas;
  std::string directory;  // folder of the board file, ending in "/"
  float z1 = 0.0f;
  float fov = 1.0f;
};

struct LevelBoardInfo {
  std::vector<boost::intrusive_ptr<AnimaInfo>> animas;
  std::vector<PSystemPlacement> psystems;
  AquariumInfo aquarium;
  int32_t rect[4] = {0, 0, 0, 0};
  int32_t z = 0;
  bool hideTaskListProgress = false;
  PooledString cursorId;
  float skipPuzzleFillUpTime[2] = {0.0f, 0.0f};  // per difficulty
  PooledString goalText;
};

// Reads fileName (a level folder + "board.xml") into board, which holds its
// defaults already. False when the file cannot be opened; a file that does
// not parse to its end keeps what was read before the fault, which `fault`
// then tells (see ParseFault).
bool LoadLevelBoard(LevelBoardInfo& board, const std::string& fileName, std::string* fault = nullptr);

struct DialogEntry {
  std::string path;  // full path of the dialog file
  bool repeat = false;
};

struct DialogList {
  int32_t position = 0;  // the next entry to show, kept by the run-time object
  std::vector<DialogEntry> entries;
};

// The dialogs of every "List" named listId in directory +
// "Dialogs/DialogLists.xml", in file order; empty for an empty id, a missing
// file or an unknown id.
DialogList LoadDialogLists(const std::string& directory, const std::string& listId);
