/*
 * Binds the developer's commands to callbacks that act on the host, and builds, shows and hides
 * the levels list. Tables pair names with actions, and BindGroup wraps each row in a callback that
 * asks Allowed every time it runs, so a change of developer mode needs no new registration. The
 * callbacks hold the host as a raw pointer: it must be unregistered, which binds empty callbacks
 * over the same names, before it is destroyed.
 */
#include "game/app/debug_commands.h"

#include <cstdlib>
#include <utility>

#include "engine/game_cpu.h"
#include "engine/gui_proto.h"
#include "engine/gui_widgets.h"
#include "engine/resource_manager.h"
#include "engine/sgx/particle_system.h"
#include "engine/sgx/sgx_sprite_params.h"
#include "framework/widget_manager.h"
#include "game/app/developer_mode.h"
#include "game/app/game_structure.h"
#include "game/app/game_trace.h"
#include "platform/kd_attrib.h"
#include "platform/kd_string.h"

namespace {

using HostAction = void (*)(DebugCommandHost& host);

// Actions capture nothing, so the lambdas in the tables convert to plain function pointers and get
// the host as an argument.
struct Command {
  const char* name;
  HostAction action;  // null: registered, does nothing
};

// The particle switches are on while particles are not drawn or updated.
void ToggleParticleDraw(DebugCommandHost&) {
  Orix::particle_system::drawEnabled = !Orix::particle_system::drawEnabled;
}
void ToggleParticleUpdate(DebugCommandHost&) {
  Orix::particle_system::updateEnabled = !Orix::particle_system::updateEnabled;
}
// The crossfade switch is on while sprites crossfade between their frames.
void ToggleCrossfade(DebugCommandHost&) {
  Orix::gCrossfadeEnabled = !Orix::gCrossfadeEnabled;
}

// A row with a null action is bound like the others, so running it outside developer mode still
// logs the refusal.
const Command kLevelCommands[] = {
    {"cm:level.prev", [](DebugCommandHost& h) { h.StepLevel(-1); }},
    {"cm:level.next", [](DebugCommandHost& h) { h.StepLevel(1); }},
    {"cm:level.showLens", [](DebugCommandHost& h) { h.ToggleLens(); }},
    {"cm:level.switchPopups", nullptr},
    {"cm:level.kill_apply", nullptr},
    {"cm:level.complete", [](DebugCommandHost& h) { h.CompleteActiveBoard(); }},
    {"cm:level.soundInfo", nullptr},
    {"cm:level.showDlgInfo", nullptr},
    {"cm:level.add_apply1", [](DebugCommandHost& h) { h.AddBeltPackItem(kDebugBeltPackItem, 1); }},
    {"cm:level.add_apply2", [](DebugCommandHost& h) { h.AddBeltPackItem(kDebugBeltPackItem, 14); }},
};

const Command kSceneCommands[] = {
    {"cm:scene.prev", [](DebugCommandHost& h) { h.StepScene(-1); }},
    {"cm:scene.next", [](DebugCommandHost& h) { h.StepScene(1); }},
};

const Command kLocationCommands[] = {
    {"cm:location.showPopup", [](DebugCommandHost& h) { h.TogglePopup(1); }},
    {"cm:location.hideObjects", nullptr},
    {"cm:location.fillHint", [](DebugCommandHost& h) { h.FillHintAndSkipButtons(); }},
    {"cm:location.reload", [](DebugCommandHost& h) { h.ReloadLocation(false); }},
    {"cm:location.reset", [](DebugCommandHost& h) { h.ReloadLocation(true); }},
};

const Command kAppCommands[] = {
    {"cm:app.quit", [](DebugCommandHost& h) { h.CmdQuit(); }},
    {"cm:app.showlevs", [](DebugCommandHost& h) { h.ShowLevelsList(true); }},
    {"cm:app.console", [](DebugCommandHost& h) { h.ShowLevelsList(true); }},
    {"cm:app.togglefull", nullptr},
    {"cm:app.assert", nullptr},
    {"cm:app.ferr", nullptr},
    {"cm:app.MusicManagerInfo", nullptr},
    {"cm:app.switchPSysDraw", ToggleParticleDraw},
    {"cm:app.switchPSysUpdate", ToggleParticleUpdate},
    {"cm:app.switchCrossfade", ToggleCrossfade},
};

const char* const kGroups[] = {"cm:", "cm:level.", "cm:scene.", "cm:location.", "cm:app."};

constexpr const char* kStartCommand = "cm:level.start";

// Whether a command may run: developer mode on and a host present.
bool Allowed(const char* name, DebugCommandHost* host) {
  // Tested before the host, so a refusal is logged whether or not there is one; a null host fails
  // silently.
  if (!IsDeveloperMode()) {
    kdLogMessagefKHR("[debug] %s refused: developer mode is off\n", name);
    return false;
  }
  return host != nullptr;
}

template <size_t N>
bool BindGroup(Orix::GameCPU& dispatcher, const Command (&commands)[N], DebugCommandHost* host) {
  for (const Command& command : commands) {
    // The callback copies these pointers. They point to string literals and functions, which last
    // as long as the program, so only the host's lifetime needs care.
    const char* name = command.name;
    const HostAction action = command.action;
    Orix::GameCPU::VoidCallback callback;
    if (host) {
      callback = [name, action, host] {
        if (Allowed(name, host) && action) action(*host);
      };
    }
    if (!dispatcher.BindVoid(name, std::move(callback))) return false;
  }
  return true;
}

void StartScene(const char* text, DebugCommandHost* host) {
  if (!Allowed(kStartCommand, host)) return;
  // The main screen closes before the text is parsed, so a text with no usable index closes it
  // too.
  host->CloseMainScreen();
  // With 12 scenes the indexes 0 to 11 are accepted; 12, a negative number, or the -1 given for
  // null or unnumbered text changes no scene.
  const int index = ParseSceneIndex(text);
  // An index past the scene list stays on the current scene.
  if (index >= 0 && static_cast<size_t>(index) < host->GetSceneCount()) host->GoToScene(index, true);
}

// Fills every list of the tree, however deep, with the scene lines.
class ListFiller : public Orix::Gui::GuiVisitor {
 public:
  explicit ListFiller(std::vector<std::string> lines) : lines_(std::move(lines)) {}
  void VisitWidget(Stage::Widget* widget) override { VisitChildren(widget); }
  // A list ends the descent on its branch: it takes the lines and its children are not visited.
  void VisitList(Stage::ListWidget* list) override {
    for (const std::string& line : lines_) list->AddLine(line, false);
  }

 private:
  const std::vector<std::string> lines_;
};

// The lines the lists of the tree hold.
class LineCounter : public Orix::Gui::GuiVisitor {
 public:
  void VisitWidget(Stage::Widget* widget) override { VisitChildren(widget); }
  void VisitList(Stage::ListWidget* list) override { lines += list->GetLineCount(); }
  // Summed over the lists of the tree: two lists of 30 lines give 60.
  int lines = 0;
};

std::shared_ptr<Stage::Widget> BuildLevelsList(ResourceManager& resources, const GameStructure& structure) {
  // The cast gives null both for a null pointer and for a resource of another type, so one test
  // covers the two.
  auto* record =
      dynamic_cast<SharedRes<Orix::Gui::Proto>*>(resources.GetAnyRes(DebugLevelsList::kPrototypeId));
  if (record == nullptr || !record->value) return nullptr;
  std::shared_ptr<Stage::Widget> widget =
      Orix::Gui::WidgetWrapper::Factory::CreateWidget(record->value.get());
  if (!widget) return nullptr;
  ListFiller filler(LevelsListLines(structure));
  // Filled once, before the widget is handed out; showing it again later adds no second set of
  // lines.
  filler.Visit(widget.get());
  return widget;
}

}  // namespace

bool RegisterDebugCommands(Orix::GameCPU& dispatcher, DebugCommandHost* host,
                           const std::function<void()>& step) {
  // A group without an id ends the registration before any command is bound and before step has
  // run.
  for (const char* group : kGroups) {
    if (dispatcher.GetCommandId(group) < 0) return false;
  }
  auto afterGroup = [&step] {
    if (step) step();
  };
  Orix::GameCPU::Callback start;
  if (host) start = [host](const char* text) { StartScene(text, host); };
  // After the first failure the && skips the remaining binds, while afterGroup still runs four
  // times, so loading progress advances equally. Commands bound before the failure stay bound.
  bool ok = BindGroup(dispatcher, kLevelCommands, host) && dispatcher.Bind(kStartCommand, std::move(start));
  afterGroup();
  ok = ok && BindGroup(dispatcher, kSceneCommands, host);
  afterGroup();
  ok = ok && BindGroup(dispatcher, kLocationCommands, host);
  afterGroup();
  ok = ok && BindGroup(dispatcher, kAppCommands, host);
  afterGroup();
  return ok;
}

void UnregisterDebugCommands(Orix::GameCPU& dispatcher) {
  // The null step becomes an empty std::function, which afterGroup tests before calling.
  RegisterDebugCommands(dispatcher, nullptr, nullptr);
}

int ParseSceneIndex(const char* text) {
  if (text == nullptr) return -1;
  char* end = nullptr;
  const int index = kdStrtol(text, &end, 10);
  // When no digits were read, end still equals text. "7abc" gives 7 and "abc" gives -1; "-3" gives
  // -3, which StartScene turns down.
  return end == text ? -1 : index;
}

std::vector<std::string> LevelsListLines(const GameStructure& structure) {
  std::vector<std::string> lines;
  for (const SceneEntry& scene : structure.GetScenes()) {
    // Cut-scenes get a line as well, so a line's position in the result equals its scene's index.
    lines.push_back(scene.kind == SceneEntry::kCutScene ? DebugLevelsList::kCutSceneLine : scene.name);
  }
  return lines;
}

void DebugLevelsList::Show(bool show, Stage::WidgetManager& manager, ResourceManager& resources,
                           const GameStructure& structure, std::shared_ptr<Stage::Widget>& holder) {
  // A null holder counts as hidden, so hiding a list that was never built returns here and
  // RemoveWidget below always gets a widget.
  if (show == IsShown(holder)) return;
  if (show) {
    // If building fails the holder stays null, and the next request to show tries again.
    if (!holder) holder = BuildLevelsList(resources, structure);
    if (!holder) return;
    manager.AddWidget(holder.get());
    LineCounter counter;
    counter.Visit(holder.get());
    GameTrace("window: levels list, %d lines", counter.lines);
  } else {
    // The holder keeps owning the widget after its removal, so the next show reuses it.
    manager.RemoveWidget(holder.get());
    GameTrace("window: levels list closed");
  }
}

bool DebugLevelsList::IsShown(const std::shared_ptr<Stage::Widget>& holder) {
  // Read from the widget itself rather than a separate flag, so there is no second state to keep
  // in step with the manager.
  return holder && holder->GetManager() != nullptr;
}
