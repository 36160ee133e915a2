// Images and sounds that many boards and windows use, looked up once after
// the "Game" group has loaded; the manifest record type "Gui.Widget" (a GUI
// prototype file) the game registers with its resource manager; and the
// load-once scene files of windows that build their scene on first show.
#pragma once

#include <string>

#include "engine/sgx/sgx_node.h"

namespace Stage {
struct Image;
}

class ResourceManager;

namespace VFS {
class IStream;
}

struct SharedResourceIds {
  // Kept alive by the resource manager's records; no reference is held.
  Stage::Image* penaltyMark = nullptr;        // "IMAGE_PENALTY_MARK"
  Stage::Image* profileFrameBig = nullptr;    // "IMAGE_PROFILE_FRAME_BIG"
  Stage::Image* profileFrameSmall = nullptr;  // "IMAGE_PROFILE_FRAME_SMALL"
  Stage::Image* free = nullptr;               // "IMAGE_FREE"

  // Numeric sound ids; the manager's missing-sound value when absent.
  int badClick = -1;          // "SOUND_BAD_CLICK"
  int jumpLevel = -1;         // "SOUND_JUMP_LEVEL"
  int buttonMouseOver = -1;   // "SOUND_BUTTON_MOUSE_OVER"
  int buttonMousePress = -1;  // "SOUND_BUTTON_MOUSE_PRESS"
  int hintOver = -1;          // "SOUND_GUI_HINT_OVER"
  int hintPress = -1;         // "SOUND_GUI_HINT_PRESS"
  int hintReady = -1;         // "SOUND_GUI_HINT_READY"
  int levelBegin = -1;        // "SOUND_GUI_LEVEL_BEGIN"
  int levelEnd = -1;          // "SOUND_GUI_LEVEL_END"
  int popupLevelOpen = -1;    // "SOUND_GUI_POPUP_LEVEL_OPEN"
  int popupLevelClose = -1;   // "SOUND_GUI_POPUP_LEVEL_CLOSE"
  int puzzleSolved = -1;      // "SOUND_GUI_PUZZLE_SOLVED"
};

// The game's shared ids, filled by ResolveSharedResourceIds.
extern SharedResourceIds SharedIds;

// Looks every shared id up in the manager. Always true.
bool ResolveSharedResourceIds(ResourceManager& manager);

// Makes the manifest element "Gui.Widget" create GUI prototype records.
void RegisterGuiWidgetResource(ResourceManager& manager);

// Reads an open scene file; references inside it resolve against the file's
// own folder and the manager's records (none without a manager). Null when
// the file is no scene.
Orix::SGxNodePtr ReadSceneFile(VFS::IStream& stream, const std::string& file, ResourceManager* manager);

// Loads the scene file at path into node unless node already holds a scene;
// references inside the file resolve against the file's own folder and the
// manager's records. True when node holds a scene afterwards.
bool LoadSceneFileOnce(Orix::SGxNodePtr& node, const std::string& path, ResourceManager& manager);
