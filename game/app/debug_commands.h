// The developer's named commands ("cm:level.*", "cm:scene.*",
// "cm:location.*", "cm:app.*") in the engine's command dispatcher, and the
// debug levels list they open. Every command is refused outside developer
// mode (developer_mode.h). The commands act through a host, which the
// application implements and unregisters before it goes away; the three
// engine switches (particle drawing, particle updates, crossfades) they
// toggle themselves.
#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <string>
#include <vector>

class GameStructure;
class ResourceManager;

namespace Orix {
class GameCPU;
}
namespace Stage {
class Widget;
class WidgetManager;
}  // namespace Stage

// What the commands do. Operations that need a game board or a location board
// do nothing without one.
class DebugCommandHost {
 public:
  virtual ~DebugCommandHost() = default;

  // The location board's level step: -1 backwards, 1 forwards.
  virtual void StepLevel(int step) = 0;
  virtual void ToggleLens() = 0;
  virtual void CompleteActiveBoard() = 0;
  // Gives count belt-pack items of that id at the centre of the active board.
  virtual void AddBeltPackItem(const std::string& itemId, int count) = 0;
  virtual void TogglePopup(int popup) = 0;
  // The hint button, then the skip-puzzle button, filled at once.
  virtual void FillHintAndSkipButtons() = 0;

  // Safe-deletes the main screen when it is open.
  virtual void CloseMainScreen() = 0;
  virtual size_t GetSceneCount() const = 0;
  virtual void GoToScene(int index, bool resetResume) = 0;
  virtual void StepScene(int step) = 0;
  virtual void ReloadLocation(bool reset) = 0;
  // Quits; the application saves a changed profile on every way out.
  virtual void CmdQuit() = 0;
  virtual void ShowLevelsList(bool show) = 0;
};

// The item "cm:level.add_apply1" and "cm:level.add_apply2" give.
inline constexpr const char* kDebugBeltPackItem = "OBJ_bolt";

// Interns the command groups and binds every command to the host (null:
// bound to nothing). step runs after each of the four groups (the loading
// progress). False when the dispatcher's table is full.
bool RegisterDebugCommands(Orix::GameCPU& dispatcher, DebugCommandHost* host,
                           const std::function<void()>& step);
// Binds every command to nothing, so a key binding that still names one no
// longer reaches the host.
void UnregisterDebugCommands(Orix::GameCPU& dispatcher);

// The scene index a "cm:level.start" text names: a decimal integer after
// leading blanks (saturated to int); -1 when the text starts with none.
int ParseSceneIndex(const char* text);

// One line per scene: the location name, or "----------" for a cut-scene.
std::vector<std::string> LevelsListLines(const GameStructure& structure);

// The debug levels list: built once from the GUI prototype "GUI_LISTLEVS"
// (its lists, however deep in the tree, filled with the scene lines) and kept
// in holder; shown by adding it to the manager, hidden by removing it, and
// counted shown exactly while it is in the manager's tree. Showing when shown
// or hiding when hidden does nothing, so the commands, which only show, never
// close it: the in-game menu's one entry passes !IsShown(). Without the
// prototype nothing is shown.
class DebugLevelsList {
 public:
  static constexpr const char* kPrototypeId = "GUI_LISTLEVS";
  static constexpr const char* kCutSceneLine = "----------";

  static void Show(bool show, Stage::WidgetManager& manager, ResourceManager& resources,
                   const GameStructure& structure, std::shared_ptr<Stage::Widget>& holder);
  static bool IsShown(const std::shared_ptr<Stage::Widget>& holder);
};
