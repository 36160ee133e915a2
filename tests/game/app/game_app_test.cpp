// The application in the test process, without a window: the scene sequence
// over a small game structure (the first request shows the main menu, later
// ones the first scene not completed; steps wrap; requests while a location
// opens are ignored), the location's opening through its loading screen, and
// the location's pause count driven by pause events (gameplay time stops
// from a count of 1), and the location that builds no board (back to the
// main menu).
#include "game/app/game_app.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "engine/app_props.h"
#include "engine/game_events.h"
#include "engine/generator.h"
#include "engine/kbd_binds.h"
#include "engine/loading_progress.h"
#include "framework/widget_manager.h"
#include "game/app/content_errors.h"
#include "game/app/game_app_event.h"
#include "game/app/launch_globals.h"
#include "game/app/profile_access.h"
#include "game/app/profile_store.h"
#include "game/app/save_notices.h"
#include "game/screens/loading_screen.h"
#include "game/screens/message_window.h"
#include "game/screens/parallax_board.h"
#include "game/screens/screens_setup.h"
#include "platform/kd_event.h"
#include "tests/engine/command_log.h"
#include "tests/engine/resource_test_support.h"

namespace {

// The location's board as the application sees it: built in steps, it
// records what the application asks of it.
class FakeBoard : public Stage::Widget, public PlayedLocation {
 public:
  FakeBoard(const std::string& name, Orix::LoadingProgress& progress) : name_(name) {
    for (int step = 0; step < 4; ++step) {
      if (!progress.Advance(1)) return;
    }
  }
  Stage::Widget* GetWidget() override { return this; }
  const std::string& GetLocationName() const override { return name_; }
  void Shutdown() override { ++shutdowns; }
  void SaveProgress() override { ++saves; }
  int GetPauseCount() const override { return pauseCount; }
  void SetPauseCount(int count) override { pauseCount = count; }
  bool GetPausedFlag() const override { return paused; }
  void SetPausedFlag(bool flag) override { paused = flag; }
  void LockHud(bool lock) override { hudLocked = lock; }
  void StepLevel(bool forward) override { calls += forward ? "next " : "prev "; }
  void TogglePopup(int step) override { calls += "popup" + std::to_string(step) + " "; }
  void CompleteActiveBoard() override { calls += "complete "; }
  void ToggleLens() override { calls += "lens "; }
  void OpenFirstPopup() override { calls += "first "; }
  void OnDiamondPicked(float x, float y) override {
    calls += "diamond" + std::to_string(static_cast<int>(x)) + "," + std::to_string(static_cast<int>(y)) + " ";
  }
  void OnAnimaFinished(const std::string& name) override { calls += "anima:" + name + " "; }
  void FocusLost(bool windowShown) override { focus += windowShown ? "lost under a window " : "lost "; }
  void FocusBack() override { focus += "back "; }

  int shutdowns = 0;
  int saves = 0;
  int pauseCount = 0;
  bool paused = false;
  bool hudLocked = false;
  std::string focus;
  std::string calls;

 private:
  std::string name_;
};

constexpr char kStructure[] = R"xml(<GameStructure>
  <Paralax path="PX_a"/>
  <Location path="Hall"/>
  <Paralax path="PX_b"/>
</GameStructure>)xml";

class GameAppTest : public ::testing::Test {
 protected:
  void SetUp() override {
    SaveNotice stale;
    while (TakeSaveNotice(&stale)) {
    }
    InstallScreens(app);
    folder.Write("res/locations/GameStructure.xml", kStructure);
    folder.Write("res/mainmenu/board.xml", "<Board/>");
    ASSERT_TRUE(app.LoadGameStructure());
    app.SetGameBoardFactory([](const std::string& name, Orix::LoadingProgress& progress) -> PlayedLocation* {
      return new FakeBoard(name, progress);
    });
  }

  FakeBoard* Board() const { return static_cast<FakeBoard*>(app.GetGameBoard()); }

  std::string CutSceneName() const {
    ParallaxBoard* board = ShownCutScene(app);
    return board && board->GetManager() ? board->GetName() : std::string();
  }

  void SendPause(bool pause) {
    Orix::GameAppEvent event{Orix::GameAppEvent::kPause, &pause};
    Orix::Generator<Orix::GameAppEvent>::Instance().Send(event);
  }

  restest::MountedFolder folder;
  GameApp app;
};

TEST_F(GameAppTest, TheFirstRequestShowsTheMainMenuThenScenesFollowAndStepsWrap) {
  app.GoToNextScene();
  EXPECT_NE(app.GetMainScreen(), nullptr);  // scenes remain, yet the menu comes first
  EXPECT_FALSE(app.IsFirstRun());
  EXPECT_EQ(CutSceneName(), "");
  app.CloseMainScreen();

  app.GoToNextScene();
  EXPECT_EQ(CutSceneName(), "PX_a");
  EXPECT_EQ(app.GetCurrentSceneName(), "PX_a");
  app.StepScene(-1);  // from scene 0 to the last
  EXPECT_EQ(CutSceneName(), "PX_b");
  app.StepScene(1);  // from the last to scene 0
  EXPECT_EQ(CutSceneName(), "PX_a");
}

// Completion lives in the current profile. Only the cut-scene of start-up,
// watched to its end, counts for a player made later in the run; a cut-scene
// one player watched later on is still to come for the others, made later
// or there from the start.
TEST_F(GameAppTest, AWatchedCutSceneCountsOnlyForItsPlayerButTheStartUpOne) {
  ProfileStore& store = *ProfileStore::Create("profiles.dat");
  store.CreateProfile("Cleo", false);
  store.CreateProfile("Anna", true);
  app.RememberPlayersAtStart();
  const auto open = [&] {
    for (int frame = 0; frame < 40 && app.IsLocationOpening(); ++frame) app.UpdateFramesF(10.0f);
  };
  // Anna watches the start-up cut-scene, then the one after the hall.
  app.GoToScene(0, true);
  app.MarkCurrentSceneCompleted();
  app.GoToNextScene();  // the main menu
  app.CloseMainScreen();
  MarkSceneCompleted("Hall");
  app.GoToNextScene();
  ASSERT_EQ(CutSceneName(), "PX_b");
  app.MarkCurrentSceneCompleted();

  const struct {
    const char* player;
    bool made;  // during the run
    std::vector<std::string> scenes;  // entered in turn, each then completed
  } players[] = {{"Ben", true, {"Hall", "PX_b"}}, {"Cleo", false, {"PX_a", "Hall", "PX_b"}}};
  for (const auto& p : players) {
    SCOPED_TRACE(p.player);
    if (p.made) {
      store.CreateProfile(p.player, true);
    } else {
      store.SelectOrCreate(p.player);
    }
    for (const std::string& scene : p.scenes) {
      app.GoToNextScene();
      EXPECT_EQ(app.GetCurrentSceneName(), scene);
      open();
      EXPECT_FALSE(IsSceneCompleted("PX_b"));
      app.MarkCurrentSceneCompleted();
    }
    EXPECT_TRUE(app.AreAllScenesCompleted());
  }
  store.SelectOrCreate("Anna");
  EXPECT_TRUE(app.AreAllScenesCompleted());
  app.CloseGameBoard();
  app.CloseParallax();
  ProfileStore::Destroy();
}

TEST_F(GameAppTest, ALocationOpensBehindItsLoadingScreenAndIgnoresSceneRequestsMeanwhile) {
  app.GoToNextScene();  // past the first request, which shows the main menu
  app.CloseMainScreen();
  app.GoToScene(1, true);
  ASSERT_TRUE(app.IsLocationOpening());
  LocationLoadingScreen* loading = ShownLoadingScreen(app);
  ASSERT_NE(loading, nullptr);
  const std::string backdrop = CutSceneName();
  // Every request to change the scene meanwhile is dropped (a reload finds
  // no location on screen yet).
  const struct {
    const char* request;
    std::function<void()> make;
  } requests[] = {
      {"GoToScene", [this] { app.GoToScene(0, true); }},
      {"StepScene", [this] { app.StepScene(1); }},
      {"GoToNextScene", [this] { app.GoToNextScene(); }},
      {"ReloadLocation", [this] { app.ReloadLocation(false); }},
  };
  for (const auto& r : requests) {
    r.make();
    EXPECT_EQ(ShownLoadingScreen(app), loading) << r.request;
    EXPECT_EQ(app.GetCurrentSceneName(), "Hall") << r.request;
    EXPECT_EQ(CutSceneName(), backdrop) << r.request;
  }

  // The frames: the screen arms, builds the board, and once the backdrop has
  // ended the board is shown and the backdrop closed.
  for (int frame = 0; frame < 40 && app.IsLocationOpening(); ++frame) app.UpdateFramesF(10.0f);
  EXPECT_FALSE(app.IsLocationOpening());
  ASSERT_NE(Board(), nullptr);
  EXPECT_NE(Board()->GetManager(), nullptr);
  EXPECT_EQ(Board()->GetWidth(), 1024);
  EXPECT_EQ(Board()->GetLocationName(), "Hall");
  EXPECT_EQ(app.GetParallaxBoard(), nullptr);

  FakeBoard* board = Board();
  SendPause(false);
  EXPECT_EQ(board->pauseCount, 0);
  SendPause(true);
  SendPause(true);
  EXPECT_EQ(board->pauseCount, 2);
  EXPECT_TRUE(board->paused);
  EXPECT_TRUE(board->hudLocked);
  SendPause(false);
  SendPause(false);
  SendPause(false);
  EXPECT_EQ(board->pauseCount, 0);
  EXPECT_FALSE(board->hudLocked);

  // Gameplay time runs only while the location's pause count is below 1;
  // the loop phases run every frame.
  struct Counted : Orix::Subscriber<Orix::Game::Update>, Orix::Subscriber<Orix::Game::LoopN<0>> {
    Counted() {
      Orix::Generator<Orix::Game::Update>::Instance().Subscribe(this);
      Orix::Generator<Orix::Game::LoopN<0>>::Instance().Subscribe(this);
    }
    void OnEvent(Orix::Game::Update&) override { ++updates; }
    void OnEvent(Orix::Game::LoopN<0>&) override { ++loops; }
    int updates = 0;
    int loops = 0;
  };
  const struct {
    int pauseCount;
    int updates;
  } counts[] = {{0, 1}, {1, 0}, {2, 0}};
  for (const auto& c : counts) {
    Counted counted;
    board->pauseCount = c.pauseCount;
    app.UpdateFramesF(1.0f);
    EXPECT_EQ(counted.updates, c.updates) << "pause count " << c.pauseCount;
    EXPECT_EQ(counted.loops, 1) << "pause count " << c.pauseCount;
  }
  board->pauseCount = 0;

  // The developer's commands reach the board; the background saves its progress.
  app.StepLevel(1);
  app.StepLevel(-1);
  app.TogglePopup(1);
  app.CompleteActiveBoard();
  app.ToggleLens();
  EXPECT_EQ(board->calls, "next prev popup1 complete lens ");
  app.SaveLocationProgress();
  EXPECT_EQ(board->saves, 1);

  // Closing shuts the location down before the board goes to the delete list.
  app.CloseGameBoard();
  EXPECT_EQ(app.GetGameBoard(), nullptr);
  EXPECT_EQ(board->shutdowns, 1);
  EXPECT_TRUE(app.IsAwaitingDelete(board));
}

// Found diamonds and finished board animations reach the played location
// (its upgrade panel); without one they go nowhere.
TEST_F(GameAppTest, DiamondsAndFinishedAnimasGoToThePlayedLocation) {
  const std::string name = "square2.win";
  Orix::GameAppEvent finished{Orix::GameAppEvent::kAnimaFinished, &name};
  app.OnDiamondPicked(1.0f, 2.0f);
  app.OnGameAppEvent(finished);  // no location yet
  app.GoToScene(1, true);
  for (int frame = 0; frame < 40 && app.IsLocationOpening(); ++frame) app.UpdateFramesF(10.0f);
  ASSERT_NE(Board(), nullptr);
  app.OnDiamondPicked(10.0f, 20.0f);
  Orix::Generator<Orix::GameAppEvent>::Instance().Send(finished);
  EXPECT_EQ(Board()->calls, "diamond10,20 anima:square2.win ");
}

TEST_F(GameAppTest, ALocationThatBuildsNoBoardReturnsToTheMainMenu) {
  app.SetGameBoardFactory(nullptr);
  const int errors = ContentErrorCount();
  app.GoToScene(1, true);
  for (int frame = 0; frame < 40 && app.IsLocationOpening(); ++frame) app.UpdateFramesF(10.0f);
  EXPECT_FALSE(app.IsLocationOpening());
  EXPECT_EQ(app.GetGameBoard(), nullptr);
  EXPECT_NE(app.GetMainScreen(), nullptr);
  EXPECT_EQ(ContentErrorCount(), errors + 1);
}

TEST_F(GameAppTest, AReloadReadsTheStructureOnlyOnceTheClosedBoardIsGone) {
  app.GoToScene(1, true);
  for (int frame = 0; frame < 40 && app.IsLocationOpening(); ++frame) app.UpdateFramesF(10.0f);
  ASSERT_NE(app.GetGameBoard(), nullptr);
  app.ReloadLocation(false);
  EXPECT_EQ(app.GetGameBoard(), nullptr);
  EXPECT_FALSE(app.IsLocationOpening());  // the old board still waits for deletion
  app.UpdateFramesF(10.0f);
  EXPECT_FALSE(app.IsLocationOpening());
  app.ProcessSafeDeleteList();
  app.UpdateFramesF(10.0f);
  EXPECT_TRUE(app.IsLocationOpening());
  EXPECT_EQ(app.GetCurrentSceneName(), "Hall");
}

// Losing the focus tells the played location whether a window the game
// shows stands over it (anything shown above its board, or a front widget
// over everything), so that the menu never opens over a window; a forced
// pause tells it nothing. Getting the focus back is told too.
TEST_F(GameAppTest, FocusLossTellsTheLocationWhetherAWindowStandsOverIt) {
  app.LostFocus();  // no location: nothing to tell
  app.GoToScene(1, true);
  for (int frame = 0; frame < 40 && app.IsLocationOpening(); ++frame) app.UpdateFramesF(10.0f);
  ASSERT_NE(Board(), nullptr);
  Stage::Widget front, above, hidden, below;
  hidden.SetVisible(false);
  Stage::WidgetManager& manager = *app.GetWidgetManager();
  struct Case {
    const char* name;
    Stage::Widget* shown;  // added to the manager for the case
    bool beforeTheBoard;   // ... under the board
    bool frontWidget;
    bool force;
    const char* told;
  };
  for (const Case& c : {Case{"plain", nullptr, false, false, false, "lost back "},
                        Case{"a window above the board", &above, false, false, false, "lost under a window back "},
                        Case{"a hidden widget above it", &hidden, false, false, false, "lost back "},
                        Case{"a widget under the board", &below, true, false, false, "lost back "},
                        Case{"front widget", nullptr, false, true, false, "lost under a window back "},
                        Case{"forced", nullptr, false, false, true, ""}}) {
    SCOPED_TRACE(c.name);
    Board()->focus.clear();
    if (c.shown != nullptr && c.beforeTheBoard) {
      manager.RemoveWidget(Board());
      manager.AddWidget(c.shown);
      manager.AddWidget(Board());
    } else if (c.shown != nullptr) {
      manager.AddWidget(c.shown);
    }
    app.SetFrontWidget(c.frontWidget ? &front : nullptr);
    if (c.force) {
      app.SetPaused(true, true);
      app.SetPaused(false, true);
    } else {
      app.LostFocus();
      app.GotFocus();
    }
    EXPECT_EQ(Board()->focus, c.told);
    if (c.shown != nullptr) manager.RemoveWidget(c.shown);
  }
  app.SetFrontWidget(nullptr);
}

// A save notice waits while a location opens, then stands in front of
// everything until its button is pressed; notices come one at a time.
TEST_F(GameAppTest, SaveNoticesShowOneAtATimeInFrontOnceNothingLoads) {
  PostSaveNotice(SaveNotice::kPlayersUnreadable);
  PostSaveNotice(SaveNotice::kSaveFailed);
  PostSaveNotice(SaveNotice::kPlayersUnreadable);  // waiting already: once
  app.GoToScene(1, true);
  for (int frame = 0; frame < 40 && app.IsLocationOpening(); ++frame) {
    EXPECT_EQ(app.GetMessage(), nullptr);  // not over the loading screen
    app.UpdateFramesF(10.0f);
  }
  for (const char* key : {"PROFILES_UNREADABLE_MSG", "SAVE_FAILED_MSG"}) {
    SCOPED_TRACE(key);
    auto* window = dynamic_cast<MessageWindow*>(app.GetMessage());
    ASSERT_NE(window, nullptr);
    EXPECT_EQ(window->GetTextKey(), key);
    EXPECT_EQ(app.GetFrontWidget(), window);
    EXPECT_EQ(window->GetManager(), app.GetWidgetManager());
    app.UpdateFramesF(10.0f);
    EXPECT_EQ(app.GetMessage(), window);  // until it is closed
    window->ButtonDepress(MessageWindow::kButtonOk);
    app.UpdateFramesF(10.0f);  // dropped, and the next one shown
    EXPECT_NE(app.GetMessage(), window);
    EXPECT_TRUE(app.IsAwaitingDelete(window));
    app.ProcessSafeDeleteList();
  }
  EXPECT_EQ(app.GetMessage(), nullptr);
  EXPECT_EQ(app.GetFrontWidget(), nullptr);
}

// The game never changes the windowed mode, and so never writes it.
TEST_F(GameAppTest, TheScreenModeSwitchesDoNothing) {
  const bool windowed = app.IsWindowed();
  Stage::AppBase& base = app;
  base.SwitchScreenMode();
  base.SwitchScreenMode(!windowed);
  base.SwitchScreenMode(!windowed, true, true);
  EXPECT_EQ(app.IsWindowed(), windowed);
  EXPECT_FALSE(std::filesystem::exists(folder.root / "data" / "AmberLantern2" / "ScreenMode"));
}

TEST_F(GameAppTest, FocusLossPausesOnlyTheCutScenePlayer) {
  app.GoToScene(0, true);
  ASSERT_NE(app.GetParallaxBoard(), nullptr);
  app.LostFocus();
  EXPECT_TRUE(ShownCutScene(app)->GetPlayer()->GetPauseCount() > 0);
  app.GotFocus();
  EXPECT_FALSE(ShownCutScene(app)->GetPlayer()->GetPauseCount() > 0);
}

// The key bindings of the game's property files, pressed as the platform
// hands the application its key-down events. A typed sequence runs its
// command whatever the binding's category: one of a category no key press
// runs (5, which nothing makes active, or 40, outside the mask) all the same.
// A developer binding stays a developer's: by its sequence too it runs only
// in developer mode. A key bound with Ctrl or Shift runs with that key held.
TEST_F(GameAppTest, TypedSequencesRunWhateverTheirCategoryButDeveloperOnesOnlyInDeveloperMode) {
  folder.Write("res/properties/properties.dev.xml", R"xml(<App.Properties>
  <Bindings><Bind cmd="cm:typed.plain" seq="qa"/></Bindings>
  <Bindings cat="5"><Bind cmd="cm:typed.five" seq="qb" key="F5"/></Bindings>
  <Bindings cat="40"><Bind cmd="cm:typed.forty" seq="qc" key="F6"/></Bindings>
  <Bindings devmode=""><Bind cmd="cm:typed.developer" seq="qd" key="F7"/></Bindings>
  <Bindings><Bind cmd="cm:key.control" key="CTRL F8"/><Bind cmd="cm:key.shift" key="SHIFT F8"/></Bindings>
</App.Properties>)xml");
  ASSERT_NE(AppProperties, nullptr);
  ASSERT_GE(AppProperties->LoadPropertyFiles(), 1);
  const auto key = [this](uint32_t code, bool down) {
    KDEvent event{};
    event.type = KD_EVENT_INPUT;
    event.userptr = static_cast<Stage::AppBase*>(&app);
    event.data.input.index = static_cast<KDint32>(KD_INPUT_KEY_BASE + code);
    event.data.input.value.l = down ? 1 : 0;
    Stage::AppBase::EventCallback(&event);
  };
  constexpr uint32_t kF5 = 116, kF6 = 117, kF7 = 118, kF8 = 119, kShift = 16, kControl = 17;
  struct Case {
    const char* what;
    std::vector<uint32_t> keys;
    bool developerMode;
    std::vector<std::string> sent;
    std::vector<uint32_t> held = {};  // modifier keys down around the keys
  };
  const Case cases[] = {
      {"category 0 typed", {'Q', 'A'}, false, {"cm:typed.plain"}},
      {"category 5 typed", {'Q', 'B'}, false, {"cm:typed.five"}},
      {"category 40 typed", {'Q', 'C'}, false, {"cm:typed.forty"}},
      {"category 5 and 40 by their keys", {kF5, kF6}, false, {}},
      {"developer binding typed by a player", {'Q', 'D'}, false, {}},
      {"developer binding by its key, by a player", {kF7}, false, {}},
      {"developer binding typed in developer mode", {'Q', 'D'}, true, {"cm:typed.developer"}},
      {"developer binding by its key in developer mode", {kF7}, true, {"cm:typed.developer"}},
      {"a key with Ctrl held", {kF8}, false, {"cm:key.control"}, {kControl}},
      {"a key with Shift held", {kF8}, false, {"cm:key.shift"}, {kShift}},
      {"the same key alone", {kF8}, false, {}},
  };
  restest::CommandLog log;
  for (const Case& c : cases) {
    DeveloperMode = c.developerMode;
    for (uint32_t modifier : c.held) key(modifier, true);
    for (uint32_t code : c.keys) key(code, true);
    for (uint32_t modifier : c.held) key(modifier, false);
    EXPECT_EQ(log.Take(), c.sent) << c.what;
  }
  DeveloperMode = false;
}

}  // namespace
