// The game's one application object: start-up (initialisation, the loading
// procedure drawn behind the title screen), the scene sequence, the frame
// with its event broadcasts, pause and focus, the application events and the
// way out. All game code reaches it through GameApp::Get().
#pragma once

#include <array>
#include <boost/intrusive_ptr.hpp>
#include <memory>
#include <optional>
#include <string>

#include "engine/generator.h"
#include "framework/app_base.h"
#include "framework/image.h"
#include "game/app/debug_commands.h"
#include "game/app/game_app_event.h"
#include "game/app/location_loader.h"
#include "game/app/played_location.h"
#include "game/app/screen_views.h"
#include "game/app/title_screen_host.h"
#include "standin/sdl_host.h"

class GameContext;
class GameStructure;
class MusicManager;
class MusicTrack;
class WindowFrames;

namespace Orix {
class SGxVecGroup;
}

namespace Stage {
class SoundInstance;
}

class GameApp : public Stage::AppBase,
                public Orix::Subscriber<Orix::GameAppEvent>,
                public TitleScreenHost,
                public GameBoardBuilder,
                public DebugCommandHost {
 public:
  static constexpr const char* kProductName = "AmberLantern2";
  static constexpr const char* kApplicationId = "com.vlmr.aml2";
  // Loading steps counted after the "Game" group besides its resources.
  static constexpr int kExtraLoadingSteps = 1 + 153;
  // Cursors 0 to 3 have pictures of the content (game_cursors.cpp).
  static constexpr int kCursorPictureCount = 4;

  GameApp();
  ~GameApp() override;

  // The one application, or null.
  static GameApp* Get();

  // --- start-up (the framework's hooks) ---
  void InitHook() override;
  void LoadingThreadProc() override;
  // One counted loading step: a frame with the progress bar redrawn.
  void UpdateDuringLoad() override;
  void LoadingCompleted() override;
  // The title screen has faded out: the intro cut-scene starts.
  void LoadingThreadCompleted() override;
  bool LoadGameStructure();
  void CreateIntroParallax(const std::string& name, bool autoContinue, float time);
  void ShowParallaxWithMenuMusic();
  void PlayMenuMusic(bool loop);
  void FadeOutMusic();
  // A found object's own music (GameMusic::PlaySolvedMusic).
  void PlaySolvedMusic(MusicTrack* track);
  // Fades the scene's track in unless it plays already.
  void StartSceneMusic(const std::string& musicName);
  // The scene's track fades out and stops (a level's closing dialog).
  void FadeOutSceneMusic();

  // --- the scene sequence ---
  void GoToScene(int index, bool resetResume) override;
  void StepScene(int step) override;
  void GoToLocation(const std::string& name);
  void GoToParallax(const std::string& name, bool autoContinue, float time);
  void CloseParallax();
  void CloseGameBoard();
  // Builds the location's board through the installed factory; without a
  // factory, or when it builds none, the location opens nothing and the
  // frame returns to the main menu once loading is done.
  void CreateGameBoard(const std::string& locationName, Orix::LoadingProgress& progress) override;
  void SetGameBoardFactory(GameBoardFactory factory) { boardFactory_ = std::move(factory); }
  // The screens library's maker (InstallScreens); without one no screen is shown.
  void SetScreenMaker(std::unique_ptr<ScreenMaker> maker) { screens_ = std::move(maker); }
  void GoToNextScene();
  bool AreAllScenesCompleted();
  void SyncProfileWithGameStructure();
  void ReloadLocation(bool reset) override;
  void ShowMainMenu();
  // In the current profile. The cut-scene that plays at start-up, watched to
  // its end, also counts for every player made later in the run (it was just
  // watched); no other scene counts for anyone but the current player.
  void MarkCurrentSceneCompleted();
  // The players there are as the game starts (a player made after them is
  // new to the run).
  void RememberPlayersAtStart();
  // True from GoToLocation until the frame has dropped the loader and the loading screen.
  bool IsLocationOpening() const { return locationLoader_ != nullptr || loadingScreen_ != nullptr; }

  // --- frame, pause, focus and quit ---
  int PreFilterPointer(const KDEventInputPointer& input) override;
  int PreFilterKey(const KDEventInput& input) override;
  // The framework's update; with a music manager, which runs the music
  // interface's frame step itself, that step is not run a second time.
  void UpdateFrames() override;
  void UpdateFramesF(float elapsed) override;
  // The application's own layers under and over the widgets.
  void PreDrawScreen(Stage::Graphics* g) override;
  void PostDrawScreen(Stage::Graphics* g) override;
  // The frame; the first one after a scene ended unloads the atlas pages it
  // did not draw from.
  bool Redraw() override;
  void GotFocus() override;
  void LostFocus() override;
  // Entering the background: the location's progress goes into the profile file.
  void AppPaused() override;
  void SaveLocationProgress();
  void SetPaused(bool pause, bool force);
  // A window the game shows stands over the played location: the front
  // widget, or anything the widget manager holds above the location's board
  // (the in-game menu's buttons, a question, the achievements or goal
  // window, the review request, the levels list).
  bool IsWindowOverLocation() const;
  void OnEvent(Orix::GameAppEvent& event) override;
  void OnGameAppEvent(const Orix::GameAppEvent& event);
  // A diamond found at a board point goes to the played location's upgrade panel.
  void OnDiamondPicked(float x, float y);
  Stage::SoundInstance* PlaySound(int id, float pan, bool loop, bool autoRelease);
  void ApplyProfileSettings();
  // Saves the profile when it changed, closes the location and quits.
  void Shutdown() override;
  // Stops a location load and quits; saves the profile when it changed.
  void CmdQuit() override;
  void OnExit() {}

  // --- the debug commands' needs ---
  void StepLevel(int step) override;
  void ToggleLens() override;
  void CompleteActiveBoard() override;
  void AddBeltPackItem(const std::string& itemId, int count) override;
  void TogglePopup(int popup) override;
  void FillHintAndSkipButtons() override;
  void CloseMainScreen() override;
  size_t GetSceneCount() const override;
  void ShowLevelsList(bool show) override;
  bool IsLevelsListShown() const;

  // --- TitleScreenHost ---
  float TitleLoadingProgress() override { return GetLoadingThreadProgress(); }
  Stage::Image* TakeImage(const std::string& path) override;
  void DropImage(Stage::Image* image) override;
  Stage::Image* ResourceImage(const std::string& id) override;
  void SetScreenCursor(int cursor) override { SetCursor(cursor); }
  // The pictures of cursors 0 to 3 (game_cursors.cpp), set at start-up.
  void SetCursorImages();
  // The framework's cursor, and the desktop pointer's picture of it.
  void EnforceCursor() override;
  // The windowed mode never changes while the game runs, so "ScreenMode" is
  // never written.
  void SwitchScreenMode() override {}
  void SwitchScreenMode(bool /*windowed*/) override {}
  void SwitchScreenMode(bool /*windowed*/, bool /*is32Bit*/, bool /*force*/) override {}

  // --- state ---
  GameContext* GetContext() const { return context_.get(); }
  GameStructure* GetGameStructure() const { return structure_.get(); }
  MusicManager* GetMusicManager() const { return music_ ? music_->GetManager() : nullptr; }
  TitleView* GetTitleScreen() const { return titleScreen_; }
  CutSceneView* GetParallaxBoard() const { return parallaxBoard_; }
  MainMenuView* GetMainScreen() const { return mainScreen_; }
  PlayedLocation* GetGameBoard() const { return gameBoard_; }
  LoadingView* GetLoadingScreen() const { return loadingScreen_; }
  const std::shared_ptr<LocationLoadingThread>& GetLocationLoader() const { return locationLoader_; }
  const std::shared_ptr<WindowFrames>& GetWindowFrames() const { return windowFrames_; }
  Orix::SGxVecGroup* GetOverGroup() const { return overGroup_.get(); }
  Orix::SGxVecGroup* GetUnderGroup() const { return underGroup_.get(); }
  // Holds the scene group of the cut-scene being shown (not drawn by the application).
  Orix::SGxVecGroup* GetCutSceneGroup() const { return cutSceneGroup_.get(); }
  const std::string& GetCurrentSceneName() const { return currentSceneName_; }
  bool IsFirstRun() const { return firstRun_; }
  bool HasLoadFailed() const { return loadFailed_; }
  int GetProgressCount() const { return progressCount_; }
  int GetProgressTotal() const { return progressTotal_; }
  Stage::Widget* GetFrontWidget() const { return frontWidget_; }
  // The save notice on the screen, or null (save_notices.h).
  MessageView* GetMessage() const { return message_; }
  void SetFrontWidget(Stage::Widget* widget) { frontWidget_ = widget; }

  bool showObjectOutlines = false;
  // Drawn over the level board when set; cleared when the profile dialog switches players.
  bool showLevelOverlay = false;
  bool showFrameRate = false;

 protected:
  // The menu and scene music over the framework's music interface, when
  // there is one and the screens are installed.
  void StartMusic();

 private:
  // Ends the program after the fatal-error report: status -1.
  [[noreturn]] void FailStartup();
  void SetProgress(int done, int total);
  void ApplyStartupVolumes();
  // Puts a scene's board (a cut-scene, a loading screen, a location, the main
  // menu) in front of what is shown; the levels list, which it would hide,
  // closes.
  void ShowSceneWidget(Stage::Widget* widget);
  // Takes a shown screen out of the widget manager and deletes it once it is safe.
  void DropScreen(ScreenView* view);
  void ReleasePagesOfEndedScene();
  void EnterScene(int index);
  void UpdateLocationOpening();
  // Finishes a location reload once its closed board has been deleted.
  void ContinueLocationReload();
  void DrawSceneGroup(Orix::SGxVecGroup* group, Stage::Graphics* g);
  void DrawFrameRate(Stage::Graphics* g);
  // Shows the next waiting save notice in front of everything once no
  // title, cut-scene or loading screen is up, and drops a closed one.
  void UpdateSaveNotices();

  std::unique_ptr<GameContext> context_;
  std::unique_ptr<GameStructure> structure_;
  std::unique_ptr<ScreenMaker> screens_;
  std::unique_ptr<GameMusic> music_;
  boost::intrusive_ptr<Orix::SGxVecGroup> overGroup_;
  boost::intrusive_ptr<Orix::SGxVecGroup> underGroup_;
  boost::intrusive_ptr<Orix::SGxVecGroup> cutSceneGroup_;
  TitleView* titleScreen_ = nullptr;
  CutSceneView* parallaxBoard_ = nullptr;
  MainMenuView* mainScreen_ = nullptr;
  PlayedLocation* gameBoard_ = nullptr;
  GameBoardFactory boardFactory_;
  LoadingView* loadingScreen_ = nullptr;
  std::shared_ptr<WindowFrames> windowFrames_;
  std::shared_ptr<LocationLoadingThread> locationLoader_;
  std::string currentSceneName_;
  // The players saved before this run, and the cut-scenes watched to their
  // end in it: a player made in this run has seen those already.
  std::vector<std::string> playersAtStart_;
  // The start-up cut-scene, once watched to its end ("" until then).
  std::string startupSceneSeen_;
  struct PendingReload {
    const Stage::Widget* closedBoard;
    std::string location;
  };
  std::optional<PendingReload> pendingReload_;
  bool firstRun_ = true;
  bool pageSweepPending_ = false;  // a scene ended; the next frame tells which pages are still drawn
  int progressTotal_ = 0;
  int progressCount_ = 0;
  bool loadFailed_ = false;
  Stage::Widget* frontWidget_ = nullptr;
  MessageView* message_ = nullptr;  // shown as the front widget
  std::array<boost::intrusive_ptr<Stage::Image>, kCursorPictureCount> cursorPictures_;
  std::array<standin::PointerPicture, kCursorPictureCount> pointerPictures_;
  const standin::PointerPicture* shownPointer_ = nullptr;
  // The frame-rate overlay.
  uint64_t frameRateStart_ = 0;
  bool frameRateStarted_ = false;
  int frameRateFrames_ = 0;
  std::string frameRateText_;
};
