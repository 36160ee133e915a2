// The effects chain of a level board on a fake clock: the start effect picks
// the mode of the board's kind, holds the board for its second, starts the
// begin dialog, waits for the first location's tutorial or a modal dialog,
// then puts the mode in its own place (from inside its update); the
// completion effect darkens the board and changes the scene once.
#include "game/play/board_fx.h"

#include <gtest/gtest.h>

#include "game/app/profile_access.h"
#include "tests/game/play/fake_fx_host.h"

namespace {

TEST(BoardFX, TheStartEffectPicksTheModeOfTheBoardsKind) {
  const struct {
    int kind;
    const char* name;
    int mode;  // -1: none
  } cases[] = {
      {1, "Hall", BoardFX::kNormal},
      {2, "Storm_puzzle_door", BoardFX::kSpPuzzle},
      {2, "Storm_puzzle_door2", BoardFX::kPuzzle},
      {2, "storm_puzzle_door", BoardFX::kPuzzle},
      {0, "Hall", -1},
  };
  for (const auto& c : cases) {
    FakeFXHost host;
    host.kind = c.kind;
    host.name = c.name;
    const BoardFXPtr started(new BoardStartedFX(&host));
    EXPECT_EQ(started->kind, BoardFX::kStarted);
    const BoardFXPtr& next = static_cast<BoardStartedFX&>(*started).next;
    EXPECT_EQ(next ? static_cast<int>(next->kind) : -1, c.mode) << c.name;
    if (next) {
      EXPECT_EQ(next->GetElapsed(), 0.0f);
      EXPECT_EQ(next->GetDuration(), 0.0f);
    }
  }
}

// Replaced from inside its own update, the start effect lives until the update returns.
struct WatchedStart : BoardStartedFX {
  WatchedStart(BoardFXHost* host, bool* gone) : BoardStartedFX(host), gone(gone) {}
  ~WatchedStart() override { *gone = true; }
  bool* gone;
};

TEST(BoardFX, WithoutABeginDialogTheModeTakesOverWhenTheSecondIsOver) {
  FakeFXHost host;
  bool gone = false;
  host.effects = new WatchedStart(&host, &gone);
  const BoardFX* mode = static_cast<BoardStartedFX&>(*host.effects).next.get();
  for (int frame = 0; frame < 3; ++frame) host.Frame(0.25f);
  EXPECT_EQ(host.effects->kind, BoardFX::kStarted);
  EXPECT_FLOAT_EQ(host.effects->GetElapsed(), 0.75f);
  EXPECT_TRUE(host.hintDisabled);
  host.Frame(0.5f);  // clamped to the duration: the hand-over
  EXPECT_EQ(host.effects.get(), mode);
  EXPECT_TRUE(gone);
  EXPECT_FALSE(host.hintDisabled);
  EXPECT_EQ(host.objectUpdates, 4);
  EXPECT_TRUE(host.dialogs.empty());
}

TEST(BoardFX, ABeginDialogStartsOnceAndTheHandOverComesOnALaterFrame) {
  FakeFXHost host;
  host.kind = 2;
  host.name = "Box";
  host.beginPending = true;
  host.effects = new BoardStartedFX(&host);
  EXPECT_FALSE(IsProfileLevelVisited("Demo", "Box"));
  host.Frame(1.0f);
  EXPECT_EQ(host.dialogs, std::vector<std::string>{"res/locations/Demo/Hall/Dialogs/dialog_begin.xml"});
  EXPECT_TRUE(IsProfileLevelVisited("Demo", "Box"));
  EXPECT_EQ(host.goalHints, 1);  // an unsolved puzzle shows its goal
  EXPECT_EQ(host.effects->kind, BoardFX::kStarted);
  host.Frame(0.01f);
  EXPECT_EQ(host.effects->kind, BoardFX::kPuzzle);
  EXPECT_EQ(host.dialogs.size(), 1u);
}

TEST(BoardFX, AModalDialogHoldsTheHandOverUnlessThePlayerWantsTutorials) {
  for (int answer : {-1, 1, 0}) {
    EditCurrentProfile().progress.tutorialAnswer = answer;
    FakeFXHost host;
    host.modalRunning = true;
    host.effects = new BoardStartedFX(&host);
    host.Frame(2.0f);
    EXPECT_EQ(host.effects->kind, answer == 0 ? BoardFX::kNormal : BoardFX::kStarted) << answer;
    host.modalRunning = false;
    host.Frame(0.1f);
    EXPECT_EQ(host.effects->kind, BoardFX::kNormal) << answer;
  }
  EditCurrentProfile().progress.tutorialAnswer = -1;
}

TEST(BoardFX, TheFirstLocationWaitsForTheTutorialAnswer) {
  FakeFXHost host;
  host.firstLocation = true;
  host.effects = new BoardStartedFX(&host);
  host.Frame(1.0f);
  host.Frame(0.1f);
  EXPECT_EQ(host.effects->kind, BoardFX::kStarted);
  EXPECT_EQ(host.finished, (std::vector<std::string>{"1st_island.Fedan_dummy", "1st_island.Fedan_dummy"}));
  EXPECT_EQ(host.tutorialCloseDialogs, 2);
  EditCurrentProfile().progress.tutorialAnswer = 1;
  host.Frame(0.1f);
  EXPECT_EQ(host.effects->kind, BoardFX::kNormal);
  EditCurrentProfile().progress.tutorialAnswer = -1;
}

// The end of a location darkens the board in its first half and closes it
// at the end, on the way to the next scene or to the main menu alike; a
// board still there a frame later (the scene could not change yet) is
// closed again on every frame it lives, its level stopped once.
TEST(BoardFX, TheCompletionDarkensTheBoardAndClosesItUntilItHasGone) {
  for (bool toMenu : {false, true}) {
    SCOPED_TRACE(toMenu ? "to the main menu" : "to the next scene");
    FakeFXHost host;
    host.effects = new BoardCompletedFX(&host, toMenu);
    auto& completed = static_cast<BoardCompletedFX&>(*host.effects);
    host.Frame(0.75f);
    EXPECT_EQ(host.levelStops, 1);
    EXPECT_EQ(completed.FadeAlpha(), 127);
    EXPECT_TRUE(host.closes.empty());
    host.Frame(0.75f);
    EXPECT_EQ(completed.FadeAlpha(), 255);  // full black at half the time
    EXPECT_TRUE(host.closes.empty());
    host.Frame(1.49f);
    EXPECT_TRUE(host.closes.empty()) << "black until the end of the time";
    host.Frame(0.01f);
    EXPECT_EQ(host.closes, std::vector<bool>{toMenu});
    for (int frame = 0; frame < 5; ++frame) host.Frame(0.5f);
    EXPECT_EQ(host.closes, std::vector<bool>(6, toMenu));
    EXPECT_EQ(host.levelStops, 1);
    EXPECT_FLOAT_EQ(completed.GetElapsed(), 3.0f);
  }
}

// The level-begin sound plays once, on the first update, and only for a
// board made active before it.
TEST(BoardFX, TheLevelBeginSoundNeedsTheBoardActiveBeforeTheFirstUpdate) {
  const struct {
    const char* when;
    int activeBeforeFrame;  // -1: never
    size_t heard;
  } cases[] = {{"active before the first update", 0, 1}, {"never active", -1, 0},
               {"active after the first update", 1, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.when);
    FakeFXHost host;
    host.effects = new BoardStartedFX(&host);
    for (int frame = 0; frame < 4; ++frame) {
      if (frame == c.activeBeforeFrame) host.effects->SetActive(true);
      host.Frame(0.1f);
    }
    EXPECT_EQ(host.sounds, std::vector<std::string>(c.heard, "SOUND_GUI_LEVEL_BEGIN"));
  }
}

TEST(BoardFX, ADragLeavesDraggingSetAndAPressClearsIt) {
  FakeFXHost host;
  BoardFXPtr effects(new BoardFX(&host));
  effects->MouseDrag(host, 1, 2);
  EXPECT_TRUE(effects->dragging);
  effects->MouseDown(host, 1, 2);
  EXPECT_FALSE(effects->dragging);
}

}  // namespace
