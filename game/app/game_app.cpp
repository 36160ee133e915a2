/*
 * Builds the application object, takes it through start-up and loading, and tears it down again.
 * InitHook sets up music, profiles, resources and the title screen. LoadingThreadProc then loads
 * the "Game" group and the game structure and prepares the intro cut-scene, which
 * LoadingThreadCompleted puts in the title's place. These steps share the progress counters and
 * loadFailed_, which keeps the title from closing after a failure. Screens and music both come
 * from screens_, so a maker has to be set before InitHook runs.
 */
#include "game/app/game_app.h"

#include <algorithm>
#include <cstdlib>

#include "crossad/front.h"
#include "engine/ambient_sound.h"
#include "engine/app_props.h"
#include "engine/particle_compiler.h"
#include "engine/resource_manager.h"
#include "engine/sgx/sgx_node.h"
#include "framework/image.h"
#include "framework/tiles_atlas.h"
#include "framework/widget_manager.h"
#include "game/app/achievement_manager.h"
#include "game/app/belt_pack_items.h"
#include "game/app/content_errors.h"
#include "game/app/developer_mode.h"
#include "game/app/game_context.h"
#include "game/app/game_structure.h"
#include "game/app/game_trace.h"
#include "game/app/launch_globals.h"
#include "game/app/parallax_seams.h"
#include "game/app/profile_access.h"
#include "game/app/profile_store.h"
#include "game/app/screen_lock.h"
#include "game/app/screen_size.h"
#include "game/app/shared_resources.h"
#include "platform/kd_event.h"

namespace {

GameApp* gGameApp = nullptr;

constexpr char kManifest[] = "res/properties/resources.xml";
constexpr char kProfileFile[] = "profiles.dat";
constexpr char kIntroScene[] = "PX_intro";
constexpr int kLoadingCursor = 11;

float Clamp01(float value) {
  return std::clamp(value, 0.0f, 1.0f);
}

// The developer profile's volume from the properties: v = clamp(volume) kept
// in the profile, v x clamp(coefficient) applied. False when the property is unset.
bool PropertyVolume(const char* name, const char* coefficientName, float* stored, float* applied) {
  // On every false return the outputs are left untouched, so the caller's profile volume stays in
  // force.
  if (!AppProperties) return false;
  const float* volume = AppProperties->GetFloat(name);
  if (!volume) return false;
  // A missing coefficient counts as 1. A volume of 0.8 with a coefficient of 0.5 stores 0.8 and
  // applies 0.4; a volume of 1.5 is first cut to 1.
  const float* coefficient = AppProperties->GetFloat(coefficientName);
  *stored = Clamp01(*volume);
  *applied = *stored * Clamp01(coefficient ? *coefficient : 1.0f);
  return true;
}

}  // namespace

GameApp* GameApp::Get() {
  return gGameApp;
}

GameApp::GameApp()
    : context_(std::make_unique<GameContext>()), structure_(std::make_unique<GameStructure>()) {
  windowCaption_ = AppTitle;
  SetLogicalSize(ScreenSize::width, ScreenSize::height);
  // Both callbacks capture this, which holds because the application owns the structure and
  // destroys it in its own destructor.
  structure_->SetQuitRequest([this] { CmdQuit(); });
  structure_->SetProgressStep([this] { UpdateDuringLoad(); });
  crossad::Initialize(kApplicationId);
  AchievementManager::Startup();
  // Get() returns this object only from here on, so nothing called earlier in the constructor can
  // reach it that way.
  gGameApp = this;
  Orix::Generator<Orix::GameAppEvent>::Instance().Subscribe(this, 0);
  TrimParallaxSeams(ScreenSize::retina);
}

GameApp::~GameApp() {
  // The screens leave the widget manager before the deletes below, so it is not left holding
  // pointers to freed widgets.
  GetWidgetManager()->RemoveAllWidgets(false, false);
  if (gameBoard_) {
    gameBoard_->Shutdown();
    delete gameBoard_;
    gameBoard_ = nullptr;
  }
  delete titleScreen_;
  delete mainScreen_;
  structure_.reset();
  delete parallaxBoard_;
  delete frontWidget_;
  delete loadingScreen_;
  titleScreen_ = nullptr;
  mainScreen_ = nullptr;
  parallaxBoard_ = nullptr;
  frontWidget_ = nullptr;
  loadingScreen_ = nullptr;
  // Screens that DropScreen queued are deleted here, while the resources and the context still
  // exist.
  ProcessSafeDeleteList();
  AchievementManager::Shutdown();
  if (ResourceManager* resources = GetResourceManager()) resources->UnloadGroup("");
  // Cleared only after the screens are gone, so their destructors can still use Get(). The test
  // leaves the pointer alone if another application has replaced it.
  if (gGameApp == this) gGameApp = nullptr;
  context_.reset();
  locationLoader_.reset();
  windowFrames_.reset();
  overGroup_.reset();
  underGroup_.reset();
  cutSceneGroup_.reset();
  music_.reset();
  // The commands were registered with this and a lambda that captures it, so they must not outlive
  // the object.
  if (CommandDispatcher) UnregisterDebugCommands(*CommandDispatcher);
  UnsubscribeAll();
}

// --- initialisation ---------------------------------------------------------

void GameApp::StartMusic() {
  // When either is missing, music_ stays null and the music methods below quietly do nothing.
  if (GetMusicInterface() && screens_) music_ = screens_->MakeMusic(GetMusicInterface());
}

void GameApp::InitHook() {
  StartMusic();
  context_->ambientSounds = std::make_shared<Orix::AmbientSoundManager>(GetSoundManager());
  SetCursor(kLoadingCursor);
  ProfileStoreOptions options;
  options.applySettings = [this] { ApplyProfileSettings(); };
  options.beltPackItemCount = BeltPackItemCountForProfiles;
  ProfileStore::Create(kProfileFile, options);
  RememberPlayersAtStart();
  Orix::InstallParticleSystemCompiler();
  SetResourceManager(new ResourceManager(this));
  RegisterGuiWidgetResource(*GetResourceManager());
  // Comes after the profile store is created, since the volumes are the profile's, and before the
  // menu music so that it starts at the right loudness.
  ApplyStartupVolumes();
  PlayMenuMusic(true);

  ResourceManager& resources = *GetResourceManager();
  if (!resources.LoadManifest(kManifest)) {
    ShowResourceError(false);
    FailStartup();
  }
  // Without its atlas no picture of the content can show: the file at fault
  // is named, rather than the first picture that then fails to load.
  if (!Stage::TileAtlasFault().empty()) {
    ShowContentError(Stage::TileAtlasFault());
    FailStartup();
  }
  // Unlike the atlas fault above, faulty pages are reported without ending start-up.
  for (const std::string& page : Stage::TileAtlasPageFaults()) ReportContentError("%s", page.c_str());
  SetProgress(0, 0);
  if (!resources.LoadResources("App.Init") || !resources.LoadResources("Init")) {
    loadFailed_ = true;
    ShowResourceError(false);
    FailStartup();
  }
  if (screens_) {
    titleScreen_ = screens_->MakeTitle(this);
    titleScreen_->AsWidget()->Resize(0, 0, ScreenSize::width, ScreenSize::height);
    GetWidgetManager()->AddWidget(titleScreen_->AsWidget());
  }
  // The real total replaces the 0 set earlier: with 1000 resources in "Game" it is 1000 + 154 =
  // 1154.
  SetProgress(0, resources.GetNumResources("Game") + kExtraLoadingSteps);
  overGroup_ = new Orix::SGxVecGroup;
  underGroup_ = new Orix::SGxVecGroup;
  cutSceneGroup_ = new Orix::SGxVecGroup;
  SetCursorImages();
  GameTrace("init: title screen up, %d loading steps expected", progressTotal_);
}

void GameApp::FailStartup() {
  GameTrace("fatal: %s", GetResourceManager() ? GetResourceManager()->GetErrorText().c_str() : "");
  std::exit(-1);
}

void GameApp::SetProgress(int done, int total) {
  progressCount_ = done;
  progressTotal_ = total;
  SetLoadingProgress(done, total);
}

void GameApp::ApplyStartupVolumes() {
  float music = GetProfileMusicVolume(), sound = GetProfileSoundVolume();
  if (IsDeveloperProfile()) {
    float stored = 0.0f;
    // A volume found in the properties replaces the profile's for this run and is also saved,
    // without its coefficient, to the profile.
    if (PropertyVolume("MusicVolume", "MusicVolumeCoef", &stored, &music)) SetProfileMusicVolume(stored);
    if (PropertyVolume("SoundVolume", "SoundVolumeCoef", &stored, &sound)) SetProfileSoundVolume(stored);
  }
  SetMusicVolume(music);
  SetSfxVolume(sound);
}

// --- loading ----------------------------------------------------------------

void GameApp::UpdateDuringLoad() {
  SetProgress(progressCount_ + 1, progressTotal_);
  // Marked before the base call so that the frame it runs redraws the title with the new count.
  if (titleScreen_) titleScreen_->AsWidget()->MarkDirty();
  AppBase::UpdateDuringLoad();
}

void GameApp::LoadingThreadProc() {
  KeepScreenAwake(false);
  if (AppProperties) AppProperties->LoadPropertyFiles();
  // Has to follow LoadPropertyFiles, because the switch may be set in those files.
  ReadDeveloperModeSetting(AppProperties);
  // Waits for the logos with the base version, which does not count a step, so the progress bar
  // stands still meanwhile.
  while (titleScreen_ && titleScreen_->LogosTime() < 1.0f && !IsShuttingDown())
    AppBase::UpdateDuringLoad();

  ResourceManager& resources = *GetResourceManager();
  resources.StartLoadResources("Game");
  // Each resource is one counted step, and a shutdown is noticed after each, leaving the rest
  // unloaded.
  while (resources.LoadNextResource()) {
    UpdateDuringLoad();
    if (IsShuttingDown()) return;
  }
  // The loop ends on failure as well as on completion, so the error has to be asked for
  // separately.
  if (resources.HadError()) {
    loadFailed_ = true;
    GameTrace("load: group Game failed: %s", resources.GetErrorText().c_str());
    ShowResourceError(false);
    return;
  }
  ResolveSharedResourceIds(resources);
  GameTrace("load: group Game loaded");
  UpdateDuringLoad();
  if (screens_) windowFrames_ = screens_->MakeWindowFrames(resources);
  if (!LoadGameStructure()) {
    loadFailed_ = true;
    GameTrace("load: game structure failed");
    ShowContentError(structure_->GetFault());  // ends the program, even when a quit was asked for
    CmdQuit();
    return;
  }
  UpdateDuringLoad();
  if (CommandDispatcher) RegisterDebugCommands(*CommandDispatcher, this, [this] { UpdateDuringLoad(); });
  KeepScreenAwake(true);
  // Built while the title screen is still up, but not shown until LoadingThreadCompleted.
  CreateIntroParallax(kIntroScene, true, 0.0f);
  UpdateDuringLoad();
  AchievementManager::LoadBigImages();
  UpdateDuringLoad();
}

void GameApp::LoadingCompleted() {
  AppBase::LoadingCompleted();
  // After a failed load the title is never told to close, so the intro does not follow it.
  if (loadFailed_ || !titleScreen_) return;
  titleScreen_->SetClosing();
  titleScreen_->AsWidget()->MarkDirty();
}

void GameApp::LoadingThreadCompleted() {
  DropScreen(titleScreen_);
  // DropScreen gets only a copy of the pointer, so the member must be cleared here.
  titleScreen_ = nullptr;
  if (ResourceManager* resources = GetResourceManager()) resources->UnloadGroup("Init");
  GameTrace("title: closed");
  ShowParallaxWithMenuMusic();
}

bool GameApp::LoadGameStructure() {
  // A recorded fault fails the load even when Load itself returns a nonzero result.
  return structure_->Load(GameStructure::kDirectory) != 0 && structure_->GetFault().empty();
}

void GameApp::CreateIntroParallax(const std::string& name, bool autoContinue, float time) {
  // An existing cut-scene is kept and the new name ignored; the old one has to be closed first.
  if (parallaxBoard_ || !screens_) return;
  parallaxBoard_ = screens_->MakeCutScene(name, autoContinue, time);
  parallaxBoard_->AsWidget()->Resize(0, 0, ScreenSize::width, ScreenSize::height);
}

void GameApp::ShowParallaxWithMenuMusic() {
  PlayMenuMusic(true);
  if (!parallaxBoard_) return;
  ShowSceneWidget(parallaxBoard_->AsWidget());
  currentSceneName_ = parallaxBoard_->SceneName();
  GameTrace("scene: %s", currentSceneName_.c_str());
}

// --- music ------------------------------------------------------------------

void GameApp::PlayMenuMusic(bool loop) {
  if (music_) music_->PlayMenuMusic(loop);
}

void GameApp::FadeOutMusic() {
  if (music_) music_->FadeOutAll();
}

void GameApp::PlaySolvedMusic(MusicTrack* track) {
  if (music_) music_->PlaySolvedMusic(track);
}

void GameApp::StartSceneMusic(const std::string& musicName) {
  if (music_) music_->StartSceneMusic(musicName);
}

void GameApp::FadeOutSceneMusic() {
  if (music_) music_->FadeOutSceneMusic();
}

void GameApp::DropScreen(ScreenView* view) {
  if (!view) return;
  GetWidgetManager()->RemoveWidget(view->AsWidget());
  // Deletion is deferred because the screen may still be running code further up the call stack.
  SafeDeleteWidget(view->AsWidget());
}

// --- the title screen's needs -----------------------------------------------

Stage::Image* GameApp::TakeImage(const std::string& path) {
  return GetImage(path);
}

void GameApp::DropImage(Stage::Image* image) {
  Stage::Image::Release(image);
}

Stage::Image* GameApp::ResourceImage(const std::string& id) {
  ResourceManager* resources = GetResourceManager();
  // The raw pointer carries no reference of its own, so it is valid only while something else
  // keeps the image loaded.
  return resources ? resources->GetImage(id).get() : nullptr;
}
