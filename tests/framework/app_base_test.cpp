// The application object on a real (off-screen) window: frame timing, the
// screen matrix and pointer mapping, event routing, focus and life-cycle
// callbacks, the safe-delete list and the one persisted setting.
#include "framework/app_base.h"

#include <gtest/gtest.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <cstdlib>
#include <string>
#include <vector>

#include "crossad/usage_log.h"
#include "framework/dialog.h"
#include "framework/more_games.h"
#include "framework/music_interface.h"
#include "framework/null_sound.h"
#include "framework/widget_manager.h"
#include "platform/kd.h"
#include "platform/kd_file.h"
#include "standin/frame_pacer.h"
#include "standin/url_opener.h"
#include "tests/framework/fake_more_games_panel.h"
#include "tests/framework/widget_test_support.h"
#include "tests/platform/file_test_support.h"

namespace {

using widgettest::RecordingWidget;
using Log = std::vector<std::string>;

class RecordingSound : public Stage::NullSoundManager {
 public:
  explicit RecordingSound(Log* log) : log_(log) {}
  ~RecordingSound() override {
    if (onDelete) onDelete();
  }
  void PauseAll() override { log_->push_back("pause all"); }
  void ResumeAll() override { log_->push_back("resume all"); }
  void SetVolume(float volume) override { log_->push_back("sfx " + std::to_string(volume).substr(0, 4)); }

  std::function<void()> onDelete;

 private:
  Log* log_;
};

class RecordingMusic : public Stage::MusicInterface {
 public:
  explicit RecordingMusic(std::vector<float>* volumes) : volumes_(volumes) {}
  void SetVolume(float volume) override { volumes_->push_back(volume); }

 private:
  std::vector<float>* volumes_;
};

class TestApp : public Stage::AppBase {
 public:
  TestApp() {
    SetLogicalSize(480, 320);
    sound = new RecordingSound(&log);
    soundManager_ = sound;
  }
  void UpdateFramesF(float elapsed) override {
    elapsedSeen.push_back(elapsed);
    AppBase::UpdateFramesF(elapsed);
  }
  void ButtonPress(int id) override { log.push_back("press " + std::to_string(id)); }
  void ButtonDepress(int id) override { log.push_back("depress " + std::to_string(id)); }
  void AppPaused() override { log.push_back("paused"); }
  void AppResumed() override { log.push_back("resumed"); }
  void LoadingThreadProc() override {
    log.push_back("loading");
    if (duringLoad) duringLoad();
  }
  void LoadingCompleted() override { log.push_back("loading completed"); }
  Stage::MusicInterface* CreateMusicInterface(KDWindow*) override {
    return new RecordingMusic(&musicVolumes);
  }

  Log log;
  RecordingSound* sound = nullptr;  // owned by the application
  std::vector<float> musicVolumes;
  std::vector<float> elapsedSeen;
  std::function<void()> duringLoad;
};

void Post(KDEvent* event) {
  ASSERT_NE(event, nullptr);
  kdPostEvent(event);
}

void PostPointer(void* app, KDint32 index, KDint32 select, KDint32 x, KDint32 y) {
  KDEvent* event = kdCreateEvent();
  event->type = KD_EVENT_INPUT_POINTER;
  event->userptr = app;
  event->data.inputpointer = {index, select, x, y};
  Post(event);
}

void PostInput(void* app, KDint32 index, KDint32 value) {
  KDEvent* event = kdCreateEvent();
  event->type = KD_EVENT_INPUT;
  event->userptr = app;
  event->data.input.index = index;
  event->data.input.value.l = value;
  Post(event);
}

void PostType(void* app, KDint32 type, KDint32 value = 0) {
  KDEvent* event = kdCreateEvent();
  event->type = type;
  event->userptr = app;
  event->data.windowfocus.focusstate = value;
  Post(event);
}

// One application per test, initialised on the one window.
class App : public ::testing::Test {
 protected:
  void SetUp() override {
    screenLongSide = 480;
    screenShortSide = 320;
    app = std::make_unique<TestApp>();
    app->Init();
    ASSERT_NE(app->GetWindow(), nullptr);
    widget = new RecordingWidget("w", 0, 0, 480, 320, &log);
    app->GetWidgetManager()->AddWidget(widget);
  }
  void TearDown() override {
    app->GetWidgetManager()->RemoveWidget(widget);
    delete widget;
    app.reset();
    while (kdWaitEvent(0)) {
    }
  }
  // Pumps the queued events, then one frame.
  void Step() { app->RunStep(); }
  // A new application, which reads the display's settings as it starts.
  void ResetApp() {
    TearDown();
    SetUp();
  }

  std::unique_ptr<TestApp> app;
  RecordingWidget* widget = nullptr;
  Log log;
};

TEST(FrameTime, ElapsedIsInHundredthsAndCappedAtTen) {
  const std::pair<uint64_t, float> cases[] = {
      {0, 0.0f}, {16'000'000, 1.6f}, {99'000'000, 9.9f}, {100'000'000, 10.0f}, {2'000'000'000, 10.0f}};
  for (auto [ns, hundredths] : cases) {
    EXPECT_NEAR(Stage::FrameElapsedHundredths(5'000'000'000ull + ns, 5'000'000'000ull), hundredths, 1e-4f)
        << ns;
  }
}

struct ScreenCase {
  int w, h;
  float scale, dx, dy;
};

TEST(ScreenMatrix, ScaleKeepsAspectCentresAndSnapsJustAboveOne) {
  const ScreenCase cases[] = {
      {480, 320, 1.0f, 0.0f, 0.0f},   {504, 336, 1.0f, 12.0f, 8.0f},  // 1.05: treated as 1
      {528, 352, 1.1f, 0.0f, 0.0f},   {960, 320, 1.0f, 240.0f, 0.0f}, {960, 640, 2.0f, 0.0f, 0.0f},
      {1000, 640, 2.0f, 20.0f, 0.0f}, {960, 700, 2.0f, 0.0f, 30.0f},  {240, 160, 0.5f, 0.0f, 0.0f},
  };
  for (const ScreenCase& c : cases) {
    const Stage::Matrix3 m = Stage::ComputeScreenMatrix(c.w, c.h, 480, 320);
    EXPECT_NEAR(m.m00, c.scale, 1e-5f) << c.w << "x" << c.h;
    EXPECT_NEAR(m.m11, c.scale, 1e-5f) << c.w << "x" << c.h;
    EXPECT_NEAR(m.m02, c.dx, 1e-4f) << c.w << "x" << c.h;
    EXPECT_NEAR(m.m12, c.dy, 1e-4f) << c.w << "x" << c.h;
  }
}

TEST_F(App, PointerCoordinatesMapBackThroughTheLetterbox) {
  app->SetScreenSize(960, 640);
  PostPointer(app.get(), KD_INPUT_POINTER_X, 0, 200, 100);
  Step();
  app->SetScreenSize(1000, 640);  // 20 pixels of border left and right
  PostPointer(app.get(), KD_INPUT_POINTER_X, 0, 240, 101);
  PostPointer(app.get(), KD_INPUT_POINTER_X, 0, 979, 639);  // last pixel inside the border
  Step();
  EXPECT_EQ(log, (Log{"w: enter", "w: move 100,50", "w: move 110,50", "w: move 479,319"}));
}

TEST_F(App, ZeroSizedWindowKeepsThePointerMapping) {
  app->SetScreenSize(960, 640);
  app->SetScreenSize(0, 0);
  const Stage::Matrix3& inverse = app->GetInverseScreenMatrix();
  EXPECT_FLOAT_EQ(inverse.m00, 0.5f);
  EXPECT_TRUE(std::isfinite(inverse.m02));
}

TEST_F(App, OnlyTheFirstPointersPrimarySelectClicks) {
  PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 3, 10, 10);  // both bits set at once
  PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 0, 10, 10);
  PostPointer(app.get(), 0x400B, 1, 30, 30);  // a second finger
  PostPointer(app.get(), 0x4009, 1, 40, 40);
  PostPointer(app.get(), 0x4004, 120 << 16, 40, 40);
  PostPointer(app.get(), 0x4004, -240 * 65536, 40, 40);
  app->GetWidgetManager()->SetFocus(widget);
  Step();
  EXPECT_EQ(log, (Log{"w: focus", "w: enter", "w: move 10,10", "w: down 10,10 1", "w: up 10,10 1",
                      "w: move 30,30", "w: move 40,40", "w: wheel 1", "w: wheel -2"}));
}

// A press whose select value says it is a later tap of a quick series (a
// double click's second press) reaches the widgets as a repeat.
TEST_F(App, ALaterTapOfASeriesPressesAsARepeat) {
  for (const KDint32 taps : {1, 2, 3}) {
    PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 1 | taps << KD_POINTER_SELECT_TAPS_SHIFT, 10, 10);
    PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 0, 10, 10);
  }
  Step();
  Log presses;
  for (const std::string& line : log) {
    if (line.find(": down ") != std::string::npos || line.find(": up ") != std::string::npos) presses.push_back(line);
  }
  EXPECT_EQ(presses, (Log{"w: down 10,10 1", "w: up 10,10 1", "w: down 10,10 2", "w: up 10,10 1", "w: down 10,10 2",
                          "w: up 10,10 1"}));
}

// A double click's second press whose first closed its window repeats a
// press that nothing under the pointer took: what the window uncovered hears
// nothing of it, not even the pointer it brings (no enter, no move), though
// the hand put it a pixel away; a new press there it hears.
TEST_F(App, ARepeatThatGoesToNoneMovesThePointerOntoNothing) {
  Log window;
  RecordingWidget top("top", 100, 100, 100, 50, &window);
  app->GetWidgetManager()->AddWidget(&top);
  top.onUp = [&] { app->GetWidgetManager()->RemoveWidget(&top); };
  PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 1, 120, 120);
  PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 0, 120, 120);
  Step();
  log.clear();
  PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 1 | 2 << KD_POINTER_SELECT_TAPS_SHIFT, 121, 121);
  PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 0, 122, 121);
  Step();
  EXPECT_EQ(log, Log{});
  PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 1, 122, 121);
  Step();
  EXPECT_EQ(log, (Log{"w: enter", "w: move 122,121", "w: down 122,121 1"}));
}

// A second finger that comes down while the first finger's press is held
// (a moment after it, as fingers that do not land together do) makes the
// press a pinch for whatever holds it, until the first finger is up; a
// press no other finger joins stays a tap.
TEST_F(App, AFingerThatJoinsAHeldPressMakesItAPinch) {
  for (const bool joined : {true, false}) {
    SCOPED_TRACE(joined ? "joined" : "alone");
    std::vector<bool> atRelease;
    widget->onUp = [&] { atRelease.push_back(app->PressJoinedByAFinger()); };
    PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 1, 100, 100);
    Step();
    if (joined) PostPointer(app.get(), KD_INPUT_POINTER_SELECT + KD_POINTER_SLOT_STRIDE, 1, 160, 100);
    PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 0, 100, 100);
    if (joined) PostPointer(app.get(), KD_INPUT_POINTER_SELECT + KD_POINTER_SLOT_STRIDE, 0, 160, 100);
    Step();
    EXPECT_EQ(atRelease, std::vector<bool>{joined});
    EXPECT_FALSE(app->PressJoinedByAFinger()) << "after the first finger is up";
    widget->onUp = nullptr;
  }
}

// With the first button holding widget a, a second button pressed over widget
// b still goes to a, at a point of a's own. a lies inside a container away
// from the screen's corner, so that its own position (20,20) is not its place
// on the screen (120,70).
TEST_F(App, ASecondButtonOverAnotherWidgetPressesTheHeldOneAtItsOwnPoint) {
  Log held;
  Stage::Widget box;
  box.Resize(100, 50, 150, 150);
  RecordingWidget a("a", 20, 20, 100, 100, &held);
  RecordingWidget b("b", 300, 180, 150, 100, &held);
  box.AddWidget(&a);
  app->GetWidgetManager()->AddWidget(&box);
  app->GetWidgetManager()->AddWidget(&b);
  PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 1, 150, 100);
  PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 3, 350, 230);  // the second button, over b
  PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 1, 350, 230);
  PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 0, 350, 230);
  Step();
  app->GetWidgetManager()->RemoveWidget(&b);
  app->GetWidgetManager()->RemoveWidget(&box);
  box.RemoveWidget(&a);
  Log downs;
  size_t upsOfA = 0;
  for (const std::string& line : held) {
    const bool press = line.find(": down ") != std::string::npos || line.find(": up ") != std::string::npos;
    EXPECT_FALSE(press && line.rfind("b: ", 0) == 0) << line;
    if (line.find(": down ") != std::string::npos) downs.push_back(line);
    if (line.rfind("a: up ", 0) == 0) ++upsOfA;
  }
  EXPECT_EQ(downs, (Log{"a: down 30,30 1", "a: down 230,160 -1"}));
  EXPECT_EQ(upsOfA, 2u) << "both releases go to the held widget";
}

TEST_F(App, KeysArriveAsKeyCodesAndWholeCharacterUnits) {
  app->GetWidgetManager()->SetFocus(widget);
  PostInput(app.get(), KD_INPUT_KEY_BASE + 13, 1);
  PostInput(app.get(), KD_INPUT_CHARACTER_BASE + 0x263A, 2);
  PostInput(app.get(), KD_INPUT_CHARACTER_BASE + 10, 2);
  PostInput(app.get(), KD_INPUT_KEY_BASE + 13, 0);
  Step();
  EXPECT_EQ(log, (Log{"w: focus", "w: key down 13", "w: char 9786", "w: char 10"}));
  EXPECT_FALSE(app->GetWidgetManager()->IsKeyDown(13));
}

TEST_F(App, FocusLossPausesAndRegainResumesAllSound) {
  app->log.clear();
  PostType(app.get(), KD_EVENT_WINDOW_FOCUS, 0);
  PostType(app.get(), KD_EVENT_WINDOW_FOCUS, 1);
  Step();
  app->SetPauseSoundOnFocusLoss(false);
  PostType(app.get(), KD_EVENT_WINDOW_FOCUS, 0);
  PostType(app.get(), KD_EVENT_WINDOW_FOCUS, 1);
  Step();
  EXPECT_EQ(app->log, (Log{"pause all", "resume all"}));
}

TEST_F(App, PauseAndResumeReachTheApplicationWithoutAUserPointer) {
  app->log.clear();
  PostType(nullptr, KD_EVENT_PAUSE);
  PostType(nullptr, KD_EVENT_RESUME);
  PostType(nullptr, KD_EVENT_PAUSE);
  Step();
  EXPECT_EQ(app->log, (Log{"paused", "resumed", "paused"}));
}

TEST_F(App, SafeDeleteWaitsForAStepAtItsOwnDepth) {
  bool frameOwnDeleted = false, outerDeleted = false, idleDeleted = false;
  auto* own = new RecordingWidget("own", 0, 0, 1, 1, nullptr);
  own->SetDeletedFlag(&frameOwnDeleted);
  auto* outer = new RecordingWidget("outer", 0, 0, 1, 1, nullptr);
  outer->SetDeletedFlag(&outerDeleted);
  bool nested = false;
  bool outerSurvivedNested = false;
  widget->onUpdate = [&] {
    if (nested) return;
    nested = true;
    EXPECT_EQ(app->GetUpdateDepth(), 1);
    app->SafeDeleteWidget(own);
    app->SafeDeleteWidget(outer);
    // A dialog waiting for its answer steps the application from inside a frame.
    app->RunStep();
    outerSurvivedNested = !outerDeleted;
  };
  Step();
  EXPECT_TRUE(outerSurvivedNested);
  EXPECT_TRUE(frameOwnDeleted);
  EXPECT_TRUE(outerDeleted);
  // Queued outside any step (depth 0): the flush after the main loop takes it.
  auto* idle = new RecordingWidget("idle", 0, 0, 1, 1, nullptr);
  idle->SetDeletedFlag(&idleDeleted);
  app->SafeDeleteWidget(idle);
  EXPECT_EQ(app->GetSafeDeleteCount(), 1u);
  app->ProcessSafeDeleteList();
  EXPECT_TRUE(idleDeleted);
}

TEST_F(App, WindowCloseEndsTheLoopAndFramesGetCappedTime) {
  int frames = 0;
  widget->onUpdate = [&] {
    if (++frames == 3) PostType(app.get(), KD_EVENT_WINDOW_CLOSE);
  };
  app->Start();
  EXPECT_TRUE(app->IsShuttingDown());
  EXPECT_FALSE(app->IsMainLoopRunning());
  EXPECT_EQ(frames, 3);
  ASSERT_EQ(app->elapsedSeen.size(), 3u);
  EXPECT_EQ(app->elapsedSeen[0], 0.0f);
  for (float e : app->elapsedSeen) EXPECT_LE(e, 10.0f);
  EXPECT_EQ(app->GetDrawCount(), 3u);
  EXPECT_EQ(app->log, (Log{"sfx 0.85", "loading", "loading completed"}));
  EXPECT_EQ(app->GetLoadingThreadProgress(), 1.0f);
}

// The fatal report ends the program with status 255, also while the
// application is already shutting down (a reader that asked to quit just
// before its fatal line): never a clean exit after a fatal line.
TEST_F(App, AFatalReportEndsTheProgramWith255WhateverIsUnderWay) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  for (const bool quitting : {false, true}) {
    SCOPED_TRACE(quitting ? "shutting down" : "running");
    EXPECT_EXIT(
        {
          if (quitting) app->Shutdown();
          app->Popup("Scene 'A' Listed Twice");
        },
        testing::ExitedWithCode(255), "FATAL ERROR: Scene 'A' Listed Twice");
  }
}

// Time that moves only when the pacer sleeps or a frame is "drawn".
class FakePacerClock : public standin::PacerClock {
 public:
  int64_t NowNanoseconds() override { return now; }
  void SleepUntil(int64_t nanoseconds) override {
    if (nanoseconds > now) now = nanoseconds;
    ++sleeps;
  }
  int64_t now = 1'000'000'000;
  int sleeps = 0;
};

TEST_F(App, TheMainLoopPresentsAtTheDisplayRateOnTheOffscreenDriver) {
  // The off-screen display's own rate, then the rate the tests give it.
  const std::string given = std::getenv("AL_STANDIN_REFRESH_HZ") ? std::getenv("AL_STANDIN_REFRESH_HZ") : "";
  struct Row {
    const char* setting;
    int64_t sixtyFrames;
  };
  for (const Row& row : {Row{nullptr, 1'000'000'000}, Row{"30", 2'000'000'000}}) {
    SCOPED_TRACE(row.setting ? row.setting : "the display's own");
    if (row.setting) setenv("AL_STANDIN_REFRESH_HZ", row.setting, 1);
    else unsetenv("AL_STANDIN_REFRESH_HZ");
    ResetApp();
    FakePacerClock clock;
    standin::setPacerClock(&clock);
    constexpr int kFrames = 61;
    constexpr int64_t kDrawTime = 3'000'000;  // well inside a frame at either rate
    int frames = 0;
    int64_t firstDrawn = 0;
    widget->onUpdate = [&] {
      if (frames == 1) firstDrawn = clock.now;
      clock.now += kDrawTime;
      if (++frames == kFrames) PostType(app.get(), KD_EVENT_WINDOW_CLOSE);
    };
    app->Start();
    standin::setPacerClock(nullptr);
    EXPECT_EQ(frames, kFrames);
    // Sixty frames after the first presented one take a second of a 60 Hz
    // display, two of a 30 Hz one, the draw time hidden inside the sleeps.
    EXPECT_EQ(clock.sleeps, kFrames);
    EXPECT_EQ(clock.now - firstDrawn, row.sixtyFrames);
  }
  if (given.empty()) unsetenv("AL_STANDIN_REFRESH_HZ");
  else setenv("AL_STANDIN_REFRESH_HZ", given.c_str(), 1);
}

TEST_F(App, TheLoadingProcedureDrawsFramesItselfAndReportsProgress) {
  app->duringLoad = [&] {
    app->SetLoadingProgress(1, 2);
    EXPECT_FLOAT_EQ(app->GetLoadingThreadProgress(), 0.5f);
    app->UpdateDuringLoad();
    app->UpdateDuringLoad();
    EXPECT_EQ(app->GetDrawCount(), 2u);
    PostType(app.get(), KD_EVENT_WINDOW_CLOSE);
  };
  EXPECT_EQ(app->GetLoadingThreadProgress(), 0.0f);
  app->Start();
  EXPECT_EQ(app->GetDrawCount(), 2u);  // the main loop ended on the close before drawing
  EXPECT_FLOAT_EQ(app->GetLoadingThreadProgress(),
                  0.5f);  // no frame after loading: the completed hook never ran
}

TEST_F(App, DialogRegistryShowsModalDialogsAndQueuesKilledOnesForDeletion) {
  Stage::Dialog* dialog = app->DoDialog(5, true, "Header", "Body", "", Stage::Dialog::kModeYesNo);
  EXPECT_EQ(app->GetDialogCount(), 1);
  EXPECT_EQ(app->GetDialog(5), dialog);
  EXPECT_EQ(app->GetWidgetManager()->GetBaseModal(), dialog);
  EXPECT_EQ(dialog->GetRect().x, 120);  // (W - W/2) / 2, H / 5, W / 2
  EXPECT_EQ(dialog->GetRect().y, 64);
  EXPECT_EQ(dialog->GetRect().width, 240);
  EXPECT_TRUE(app->KillDialog(5));
  EXPECT_FALSE(app->KillDialog(5));
  EXPECT_EQ(app->GetDialogCount(), 0);
  EXPECT_EQ(app->GetDialog(5), nullptr);
  EXPECT_EQ(app->GetWidgetManager()->GetBaseModal(), nullptr);
  EXPECT_FALSE(app->GetWidgetManager()->HasWidget(dialog));
  EXPECT_EQ(app->GetSafeDeleteCount(), 1u);
  app->ProcessSafeDeleteList();
  EXPECT_EQ(app->GetSafeDeleteCount(), 0u);
  app->DoDialog(6, false, "", "", "", Stage::Dialog::kModeNone);  // left open: goes with the application
  EXPECT_EQ(app->GetWidgetManager()->GetBaseModal(), nullptr);
}

// A page whose field has the focus leaves the tree while a modal dialog is up:
// closing the dialog must not hand the focus back to the field, whether the
// page was deleted or only taken out.
TEST_F(App, ClosingAModalForgetsAFocusedFieldWhosePageLeftTheTree) {
  for (const bool deleted : {true, false}) {
    SCOPED_TRACE(deleted ? "page deleted" : "page kept");
    Log fieldLog;
    auto* page = new RecordingWidget("page", 0, 0, 480, 320, nullptr);
    auto* field = new RecordingWidget("field", 10, 10, 100, 20, &fieldLog);
    field->SetWantsFocus(true);
    page->AddWidget(field);
    Stage::WidgetManager* manager = app->GetWidgetManager();
    manager->AddWidget(page);
    PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 1, 20, 20);
    PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 0, 20, 20);
    Step();
    ASSERT_EQ(manager->GetFocusWidget(), field);
    app->DoDialog(5, true, "", "Sure?", "", Stage::Dialog::kModeYesNo);
    // The page closes itself in the next frame's update, as a screen does.
    widget->onUpdate = [&] {
      if (!manager->HasWidget(page)) return;
      manager->RemoveWidget(page);
      if (deleted) {
        app->SafeDeleteWidget(field);
        app->SafeDeleteWidget(page);
      }
    };
    Step();
    fieldLog.clear();
    app->KillDialog(5);
    PostInput(app.get(), KD_INPUT_KEY_BASE + 65, 1);
    PostInput(app.get(), KD_INPUT_CHARACTER_BASE + 'a', 2);
    Step();
    EXPECT_EQ(manager->GetFocusWidget(), nullptr);
    widget->onUpdate = nullptr;
    app->ProcessSafeDeleteList();  // the closed dialog
    if (!deleted) {
      EXPECT_EQ(fieldLog, Log{});
      delete field;
      delete page;
    }
  }
}

TEST_F(App, DialogButtonIdsBecomeButtonIds) {
  app->log.clear();
  app->DialogButtonPress(5, 1000);
  app->DialogButtonPress(5, 1001);
  app->DialogButtonPress(5, 7);
  app->DialogButtonDepress(5, 1000);
  app->DialogButtonDepress(5, 1001);
  EXPECT_EQ(app->log, (Log{"press 2005", "press 3005", "depress 2005", "depress 3005"}));
}

// An address asked for again once it was opened is opened again: nothing
// tells the application that the page was shown, so a request kept pending
// would drop every later tap on the same link. One that failed is tried again.
TEST_F(App, AnAddressAskedForAgainIsOpenedAgain) {
  static std::vector<std::string> opened;
  static int answer = 0;
  opened.clear();
  answer = 0;
  standin::setURLOpener([](const char* url) {
    opened.emplace_back(url);
    return answer;
  });
  EXPECT_TRUE(app->OpenURL("https://example.org/review", false));
  EXPECT_TRUE(app->OpenURL("https://example.org/review", false));
  answer = -1;
  EXPECT_FALSE(app->OpenURL("https://example.org/more", false));
  answer = 0;
  EXPECT_TRUE(app->OpenURL("https://example.org/more", false));
  standin::setURLOpener(nullptr);
  EXPECT_EQ(opened, (std::vector<std::string>{"https://example.org/review", "https://example.org/review",
                                              "https://example.org/more", "https://example.org/more"}));
}

TEST_F(App, MutesNestAndUnmuteRestoresTheStoredVolume) {
  app->log.clear();
  app->Mute(true);
  app->Mute(true);
  app->Unmute(true);
  EXPECT_TRUE(app->IsMuted());
  app->Unmute(true);
  app->Unmute(true);  // nothing left to undo
  EXPECT_FALSE(app->IsMuted());
  EXPECT_EQ(app->log, (Log{"sfx 0.00", "sfx 0.00", "sfx 0.00", "sfx 0.85", "sfx 0.85"}));
  EXPECT_NE(app->GetMusicInterface(), nullptr);
  EXPECT_FALSE(app->GetMusicInterface()->IsSongPlaying(1));
}

TEST_F(App, MusicGivesWayToTheMoreGamesPanelAndSettlesOnItsShare) {
  std::vector<std::string> calls;
  auto* panel = new widgettest::FakePanel(&calls);
  panel->progress = 40;
  CMoreGames::CreateWithPanel(panel);
  app->musicVolumes.clear();
  for (int frame = 0; frame < 6; ++frame) app->UpdateFramesF(10.0f);
  CMoreGames::Destroy();
  ASSERT_EQ(app->musicVolumes.size(), 4u);  // volume set only while the fade moves
  const float volume = app->GetMusicVolume();
  for (size_t i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(app->musicVolumes[i], volume * (0.9f - 0.1f * i)) << i;
  app->UpdateFramesF(10.0f);  // panel gone: back up toward full volume
  EXPECT_FLOAT_EQ(app->musicVolumes.back(), volume * 0.7f);
}

// A press the more-games panel took is the panel's to its release: its
// moves and release reach nothing beneath, whether the panel does not take
// them (let go off its grip) or has gone from under them between two
// frames; the next press is the widget's again.
TEST_F(App, APressThePanelTookKeepsItsMovesAndReleaseFromWhatLiesBeneath) {
  for (const bool gone : {false, true}) {
    SCOPED_TRACE(gone ? "the panel gone after the press" : "the panel takes no move or release");
    Log calls;
    auto* panel = new widgettest::FakePanel(&calls);
    panel->takesMovesAndRelease = false;
    CMoreGames::CreateWithPanel(panel);
    PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 1, 100, 100);
    Step();
    if (gone) CMoreGames::Destroy();
    PostPointer(app.get(), KD_INPUT_POINTER_X, 0, 150, 120);
    PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 0, 200, 140);
    Step();
    EXPECT_EQ(log, Log{});
    std::erase(calls, "update");  // its drawing
    EXPECT_EQ(calls,
              gone ? (Log{"down 100,100", "released"}) : (Log{"down 100,100", "move 150,120", "up 200,140"}));
    CMoreGames::Destroy();
    PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 1, 210, 150);
    PostPointer(app.get(), KD_INPUT_POINTER_SELECT, 0, 210, 150);
    Step();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(Log(log.end() - 2, log.end()), (Log{"w: down 210,150 1", "w: up 210,150 1"}));
    log.clear();
  }
}

class ScreenModeSetting : public testsupport::MountedFolders {};

TEST_F(ScreenModeSetting, MissingOrShortFileKeepsTheWindowedFlag) {
  mountApp();
  std::filesystem::create_directories(data());
  const std::pair<std::optional<std::string>, bool> cases[] = {{std::nullopt, true},
                                                               {std::string(), true},
                                                               {std::string(1, '\1'), true},
                                                               {std::string(1, '\0'), false}};
  for (const auto& [bytes, windowed] : cases) {
    std::filesystem::remove(data() / "ScreenMode");
    if (bytes) testsupport::writeHostFile(data() / "ScreenMode", *bytes);
    TestApp app;
    app.ReadScreenMode();
    EXPECT_EQ(app.IsWindowedFlag(), windowed)
        << (bytes ? "size " + std::to_string(bytes->size()) : "missing");
  }
  TestApp app;
  EXPECT_TRUE(app.WriteSettingBool("ScreenMode", false));
  EXPECT_EQ(testsupport::readHostFile(data() / "ScreenMode"), std::string(1, '\0'));
  bool flag = true;
  EXPECT_TRUE(app.ReadSettingBool("ScreenMode", &flag));
  EXPECT_FALSE(flag);
}

class AppShutdown : public testsupport::MountedFolders {};

// The cross-promotion library is shut down before the sound manager is deleted: a line the
// sound manager's deletion would log comes after the library's last one and is not written.
TEST_F(AppShutdown, TheCrossPromotionLibraryStopsBeforeTheSoundGoes) {
  mountApp();
  std::filesystem::create_directories(data());
  crossad::OpenUsageLog();
  {
    TestApp app;
    app.sound->onDelete = [] { crossad::Report("sound deleted\n"); };
  }
  crossad::CloseUsageLog();
  const std::string lines = testsupport::readHostFile(data() / "crossad.log");
  EXPECT_NE(lines.find("active(false)"), std::string::npos) << lines;
  EXPECT_EQ(lines.find("sound deleted"), std::string::npos) << lines;
}

TEST(NullSound, EverythingSucceedsAndNothingPlays) {
  Stage::NullSoundManager manager;
  EXPECT_TRUE(manager.Initialized());
  EXPECT_TRUE(manager.LoadSoundAt(3, "anything"));
  EXPECT_EQ(manager.LoadSoundByName("other"), 0);
  Stage::SoundInstance* a = manager.AcquireInstance(3);
  Stage::SoundInstance* b = manager.AcquireInstance(200);
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a, b);
  EXPECT_TRUE(a->Play(true, false));
  EXPECT_FALSE(a->IsPlaying());
  EXPECT_FALSE(a->IsFree());
  EXPECT_EQ(a->GetVolume(), 1.0f);
  EXPECT_EQ(manager.GetMasterVolume(), 1.0f);
  Stage::MusicInterface silent;
  EXPECT_FALSE(silent.LoadSong(1, "song.ogg"));
  silent.PlaySong(1, 0, false);
  EXPECT_FALSE(silent.IsSongPlaying(1));
}

}  // namespace
