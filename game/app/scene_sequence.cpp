/*
 * Moves the application between cut-scenes, locations and the main menu, and tears down what the
 * last one left. A change of scene first closes the parallax and the game board, then enters the
 * new entry, whose name is kept as the current scene for stepping and for marking it completed.
 * Going on picks the first scene in list order that is not completed, or the menu when none is
 * left. A reload of a location is spread over several calls, because the closed board's widget may
 * outlive the call that closes it.
 */
#include "game/app/scene_sequence.h"

#include <algorithm>

#include "engine/app_props.h"
#include "engine/resource_manager.h"
#include "framework/tiles_atlas.h"
#include "framework/widget_manager.h"
#include "game/app/content_errors.h"
#include "game/app/game_app.h"
#include "game/app/game_context.h"
#include "game/app/game_structure.h"
#include "game/app/game_trace.h"
#include "game/app/launch_globals.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/app/screenshot.h"

namespace {
// Goes with auto-continue for cut-scenes entered from the scene list; the parallax put up for a
// location gets -1 and no auto-continue.
constexpr float kCutSceneTime = 10.0f;
constexpr int kMenuCursor = 0;
}  // namespace

int FindSceneIndex(const std::vector<SceneEntry>& scenes, const std::string& name) {
  for (size_t i = 0; i < scenes.size(); ++i) {
    if (scenes[i].name == name) return static_cast<int>(i);
  }
  return -1;
}

// With 5 scenes, a step of 1 from 4 gives 5, which becomes 0, and a step of -1 from 0 gives -1,
// which becomes 4. The wrap goes to the other end and is no remainder: a step of 3 from 4 also
// gives 0.
int StepSceneTarget(int current, int step, int count) {
  int target = current < 0 ? step : current + step;
  if (target < 0) target = count - 1;
  if (target >= count) target = 0;
  return target;
}

void GameApp::GoToScene(int index, bool resetResume) {
  // Tested before anything is closed, so a request made while a location opens is dropped whole
  // and the present screens stay.
  if (IsLocationOpening()) return;
  CloseParallax();
  CloseGameBoard();
  if (resetResume) SetResumeLevelIndex(-1);
  EnterScene(index);
}

void GameApp::EnterScene(int index) {
  // The sign is tested before the cast, which would turn -1 into a huge index.
  const SceneEntry* scene = index >= 0 ? structure_->GetScene(static_cast<size_t>(index)) : nullptr;
  if (!scene) return;
  if (scene->kind == SceneEntry::kCutScene) {
    GoToParallax(scene->name, true, kCutSceneTime);
  } else if (scene->kind == SceneEntry::kLocation) {
    GoToLocation(scene->name);
  } else {
    return;
  }
  // Reached only for the two known kinds; any other entry leaves the current name as it was.
  currentSceneName_ = scene->name;
  GameTrace("scene: %s", currentSceneName_.c_str());
}

void GameApp::StepScene(int step) {
  const int count = static_cast<int>(structure_->GetSceneCount());
  // With no scenes there is no index to wrap to.
  if (count == 0) return;
  GoToScene(StepSceneTarget(FindSceneIndex(structure_->GetScenes(), currentSceneName_), step, count), true);
}

void GameApp::GoToLocation(const std::string& name) {
  const LocationInfo* info = structure_->FindLocation(name);
  if (!screens_) return;
  // A parallax that is still up is kept and shown again. An unknown location gets one with an
  // empty name.
  if (!parallaxBoard_)
    parallaxBoard_ = screens_->MakeCutScene(info ? info->parallaxName : std::string(), false, -1.0f);
  parallaxBoard_->AsWidget()->Resize(0, 0, ScreenSize::width, ScreenSize::height);
  ShowSceneWidget(parallaxBoard_->AsWidget());
  StartSceneMusic(parallaxBoard_->MusicName());
  locationLoader_ = std::make_shared<LocationLoadingThread>(name, this);
  loadingScreen_ = screens_->MakeLoading(locationLoader_);
  // Added after the parallax, which stays in place behind the loading step.
  ShowSceneWidget(loadingScreen_->AsWidget());
}

void GameApp::GoToParallax(const std::string& name, bool autoContinue, float time) {
  CreateIntroParallax(name, autoContinue, time);
  if (!parallaxBoard_) return;
  parallaxBoard_->AsWidget()->Resize(0, 0, ScreenSize::width, ScreenSize::height);
  ShowSceneWidget(parallaxBoard_->AsWidget());
  StartSceneMusic(parallaxBoard_->MusicName());
}

void GameApp::CloseParallax() {
  if (!parallaxBoard_) return;
  DropScreen(parallaxBoard_);
  parallaxBoard_ = nullptr;
  ReleasePagesOfEndedScene();
}

void GameApp::CloseGameBoard() {
  if (!gameBoard_) return;
  gameBoard_->Shutdown();
  Stage::Widget* widget = gameBoard_->GetWidget();
  // A widget that was never added, or was removed already, has no manager to be taken from.
  if (widget->GetManager()) GetWidgetManager()->RemoveWidget(widget);
  SafeDeleteWidget(widget);
  // Clearing the pointer makes a second call return at once, so callers may close without asking
  // first.
  gameBoard_ = nullptr;
  ReleasePagesOfEndedScene();
}

// The scene's images may stay referenced (resources of groups that outlive
// it), which keeps their atlas pages uploaded; the pages that the next frame
// does not draw from give their memory back then (Redraw).
void GameApp::ReleasePagesOfEndedScene() {
  Stage::BeginPageSweep();
  pageSweepPending_ = true;
}

void GameApp::CreateGameBoard(const std::string& locationName, Orix::LoadingProgress& progress) {
  // The old board goes even when no factory is set; gameBoard_ is then null.
  CloseGameBoard();
  if (!boardFactory_) {
    ReportContentError("no game board can be built for %s", locationName.c_str());
    return;
  }
  gameBoard_ = boardFactory_(locationName, progress);
}

void GameApp::GoToNextScene() {
  // The first call after start-up leads to the menu whatever is completed; only later calls search
  // the scene list.
  if (firstRun_) {
    firstRun_ = false;
    CloseParallax();
    CloseGameBoard();
    ShowMainMenu();
    return;
  }
  const std::vector<SceneEntry>& scenes = structure_->GetScenes();
  // A player made after the intro played at start has just watched it.
  if (!startupSceneSeen_.empty() &&
      std::find(playersAtStart_.begin(), playersAtStart_.end(), CurrentProfileName()) == playersAtStart_.end()) {
    // Done before the search below, so that the new player is not sent back to the intro.
    MarkSceneCompleted(startupSceneSeen_);
  }
  // With scenes 0, 1 and 3 completed, this enters 2. The scan starts from 0 each time, so a scene
  // skipped earlier is offered before later ones.
  for (size_t i = 0; i < scenes.size(); ++i) {
    if (IsSceneCompleted(scenes[i].name)) continue;
    if (IsLocationOpening()) return;
    CloseParallax();
    CloseGameBoard();
    EnterScene(static_cast<int>(i));
    return;
  }
  // A missing property table or a missing entry counts as false and leads to the menu.
  const bool* exitAfter = AppProperties ? AppProperties->GetBool("ExitAfterCompleteGame") : nullptr;
  if (exitAfter && *exitAfter) {
    Shutdown();
    return;
  }
  CloseParallax();
  CloseGameBoard();
  ShowMainMenu();
}

bool GameApp::AreAllScenesCompleted() {
  for (const SceneEntry& scene : structure_->GetScenes()) {
    if (!IsSceneCompleted(scene.name)) return false;
  }
  return true;
}

void GameApp::MarkCurrentSceneCompleted() {
  if (currentSceneName_.empty()) return;
  MarkSceneCompleted(currentSceneName_);
  // Until the first step on from it, the scene shown is the one of start-up.
  if (firstRun_) startupSceneSeen_ = currentSceneName_;
}

// The names are compared with the current player's in GoToNextScene, so this must run before a new
// player can be made; one made earlier would count as an old one.
void GameApp::RememberPlayersAtStart() {
  playersAtStart_ = GetProfileNames();
}

void GameApp::ShowMainMenu() {
  // The menu exists once: until CloseMainScreen clears the pointer, further calls change nothing.
  if (mainScreen_ || !screens_) return;
  mainScreen_ = screens_->MakeMainMenu();
  ShowSceneWidget(mainScreen_->AsWidget());
  SetCursor(kMenuCursor);
  GameTrace("scene: main menu");
}

// Walks every level of every location, so it can run again after a reset to put the cleared
// location's records back.
void GameApp::SyncProfileWithGameStructure() {
  for (size_t i = 0; i < structure_->GetLocationCount(); ++i) {
    const LocationInfo* location = structure_->GetLocation(i);
    PlayerProfile& profile = EditCurrentProfile();
    profile.LocationState(location->name);
    for (const LevelInfo& level : location->levels) {
      // Both add only what is missing.
      if (level.popup) profile.AddPopupRecord(location->name, level.name.str());
      profile.AddLevelState(location->name, level.name.str());
    }
  }
}

void GameApp::ReloadLocation(bool reset) {
  if (!gameBoard_) return;
  // The name is copied and the widget's address noted now, since closing the board clears
  // gameBoard_.
  const std::string name = gameBoard_->GetLocationName();
  const Stage::Widget* closed = gameBoard_->GetWidget();
  CloseGameBoard();
  if (reset) {
    ResetLocationProgress(name);
    SyncProfileWithGameStructure();
  }
  // The closed board points into the game structure: the structure is read
  // again once the board is really gone (see ContinueLocationReload).
  pendingReload_ = PendingReload{closed, name};
  // Goes through at once if the widget is gone already; otherwise the request stays pending for a
  // later call.
  ContinueLocationReload();
}

void GameApp::ContinueLocationReload() {
  if (!pendingReload_ || IsAwaitingDelete(pendingReload_->closedBoard)) return;
  // Copied out before the reset destroys it. The request is cleared before loading begins, so it
  // is carried out once.
  const std::string name = pendingReload_->location;
  pendingReload_.reset();
  LoadGameStructure();
  // Comes after the structure is read, so that the location is looked up in the new one.
  GoToLocation(name);
}

// --- what the debug commands reach -------------------------------------------
// The level and board commands act on the location's levels, which the
// location does not have yet.

void GameApp::StepLevel(int step) {
  // The board takes a direction, not a distance: 3 acts like 1, and 0 acts like -1.
  if (gameBoard_) gameBoard_->StepLevel(step > 0);
}

void GameApp::ToggleLens() {
  if (gameBoard_) gameBoard_->ToggleLens();
}

void GameApp::CompleteActiveBoard() {
  if (gameBoard_) gameBoard_->CompleteActiveBoard();
}

void GameApp::AddBeltPackItem(const std::string& itemId, int count) {
  if (gameBoard_) gameBoard_->AddBeltPackItem(itemId, count);
}

void GameApp::TogglePopup(int step) {
  if (gameBoard_) gameBoard_->TogglePopup(step);
}

void GameApp::FillHintAndSkipButtons() {
  if (gameBoard_) gameBoard_->FillHintAndSkipButtons();
}

void GameApp::CloseMainScreen() {
  DropScreen(mainScreen_);
  mainScreen_ = nullptr;
}

size_t GameApp::GetSceneCount() const {
  return structure_->GetSceneCount();
}

void GameApp::ShowLevelsList(bool show) {
  if (ResourceManager* resources = GetResourceManager())
    DebugLevelsList::Show(show, *GetWidgetManager(), *resources, *structure_, context_->levelsList);
}

bool GameApp::IsLevelsListShown() const {
  return DebugLevelsList::IsShown(context_->levelsList);
}

void GameApp::ShowSceneWidget(Stage::Widget* widget) {
  // With a fixed seed, each scene draws the same at every run.
  SeedRandomDrawsFromSetting();
  // A levels list left open is hidden before the new widget is added.
  ShowLevelsList(false);
  GetWidgetManager()->AddWidget(widget);
}
