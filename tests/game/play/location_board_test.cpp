// The location board over a small location (three levels, three popups) in a
// test application: level steps wrap, popups open, step and close as the
// table says (with the heads-up display's pause count), a close-up open when
// the location was left brings the first unsolved one back, objects without
// a board animation are dropped from the level and its win list, the hint
// button is off exactly while the level shown starts, a location
// without levels builds nothing, and a stop request at any construction step
// leaves a board that can still be updated, drawn and deleted.
#include "game/play/location_board.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>

#include "engine/loading_progress.h"
#include "game/app/content_errors.h"
#include "game/app/game_app.h"
#include "game/app/game_structure.h"
#include "game/app/location_loader.h"
#include "game/app/profile_access.h"
#include "game/play/board_loading.h"
#include "game/play/board_normal_fx.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_file.h"
#include "game/play/location_hint.h"
#include "game/screens/confirm_dialog.h"
#include "game/screens/filling_button.h"
#include "framework/view_rect.h"
#include "framework/widget_manager.h"
#include "game/play/belt_pack_widget.h"
#include "tests/game/play/location_test_support.h"

namespace {

constexpr char kStructure[] = R"xml(<GameStructure>
  <Location path="Loc"/>
  <Location path="Empty"/>
</GameStructure>)xml";

constexpr char kLocation[] = R"xml(<Location><Levels>
  <Level path="A"/><Level path="P1" Puzzle="" Popup=""/><Level path="B"/>
  <Level path="P2" Puzzle="" Popup=""/><Level path="C"/><Level path="P3" Puzzle="" Popup=""/>
</Levels></Location>)xml";

// Level A has a picture for the cup only: the book is dropped.
constexpr char kBoardA[] = R"xml(<Board rect="0,0,1024,768">
  <Anima path="cup" name="Cup" pos="100,100,1" image_dummy="20,20"/>
  <Anima path="bg" name="background" pos="512,384,0" image_dummy="8,8"/>
</Board>)xml";
constexpr char kObjectsA[] = R"xml(<GameObjects>
  <Win><Object path="Cup"/><Object path="Book"/></Win>
  <FreeObj path="Cup"/><FreeObj path="Book"/>
</GameObjects>)xml";
// Level B has a door that opens the close-up P1.
constexpr char kBoardB[] = R"xml(<Board rect="0,0,1024,768">
  <Anima path="door" name="Door" pos="300,300,1" image_dummy="20,20"/>
</Board>)xml";
constexpr char kObjectsB[] = R"xml(<GameObjects><JumpObj path="Door" level="P1"/></GameObjects>)xml";
constexpr char kBoard[] = R"xml(<Board rect="212,134,600,500"/>)xml";
constexpr char kObjects[] = R"xml(<GameObjects/>)xml";

class LocationBoardTest : public locationtest::LocationTestBase {
 protected:
  void SetUp() override {
    // The stand-in profile (no store) lives as long as the process.
    EditCurrentProfile() = PlayerProfile();
    folder.Write("res/locations/GameStructure.xml", kStructure);
    folder.Write("res/locations/Loc/Location.xml", kLocation);
    locationtest::WriteEmptyCompanionFiles(folder, "Loc");
    for (const char* level : {"B", "C", "P1", "P2", "P3"}) {
      folder.Write(std::string("res/locations/Loc/") + level + "/board.xml", kBoard);
      folder.Write(std::string("res/locations/Loc/") + level + "/gameobjects.xml", kObjects);
    }
    folder.Write("res/locations/Loc/B/board.xml", kBoardB);
    folder.Write("res/locations/Loc/B/gameobjects.xml", kObjectsB);
    folder.Write("res/locations/Loc/A/board.xml", kBoardA);
    folder.Write("res/locations/Loc/A/gameobjects.xml", kObjectsA);
    LoadLocations();
  }

  std::unique_ptr<Game_Board> Build() { return std::make_unique<Game_Board>("Loc", progress); }
};

TEST_F(LocationBoardTest, LevelStepsWrapBothWays) {
  const auto board = Build();
  LocationBoard& location = *board->GetLocationBoard();
  ASSERT_EQ(location.GetLevels().size(), 3u);
  ASSERT_EQ(location.GetPopups().size(), 3u);
  EXPECT_EQ(location.currentLevel, 0);
  EXPECT_TRUE(location.HasWidget(location.CurrentLevel()));
  const struct {
    int from;
    bool forward;
    int to;
  } cases[] = {{2, true, 0}, {0, false, 2}, {1, true, 2}, {1, false, 0}};
  for (const auto& c : cases) {
    location.StepLevel(location.currentLevel != c.from);  // leave the shown level first
    while (location.currentLevel != c.from) location.StepLevel(true);
    Level_Board* before = location.CurrentLevel();
    location.StepLevel(c.forward);
    EXPECT_EQ(location.currentLevel, c.to) << c.from << (c.forward ? " forward" : " backward");
    EXPECT_FALSE(location.HasWidget(before));
    EXPECT_TRUE(location.HasWidget(location.CurrentLevel()));
  }
  // A level step closes an open popup first.
  location.TogglePopup(0);
  ASSERT_NE(location.CurrentPopup(), nullptr);
  location.StepLevel(true);
  EXPECT_EQ(location.CurrentPopup(), nullptr);
  EXPECT_EQ(board->GetHud()->pauseCount, 0);
}

TEST_F(LocationBoardTest, PopupsOpenStepAndCloseAsTheTableSays) {
  const auto board = Build();
  LocationBoard& location = *board->GetLocationBoard();
  const struct {
    int step;
    int index;  // afterwards
    bool open;
  } sequence[] = {
      {1, 2, true},    // no popup yet (index -1): wraps to the last
      {1, 0, false},   // past the last: wraps to 0 and closes
      {1, 0, true},    // closed: opens the current one, the step is ignored
      {1, 1, true},    // open: steps to the next and stays open
      {-1, 0, true},   // and back
      {-1, 2, false},  // before the first: wraps to the last and closes
      {0, 2, true},    // closed: opens
      {0, 2, false},   // open: closes
  };
  const std::vector<Level_Board*>& popups = location.GetPopups();
  for (const auto& s : sequence) {
    location.TogglePopup(s.step);
    EXPECT_EQ(location.popupIndex, s.index) << s.step;
    EXPECT_EQ(location.popupOpen, s.open) << s.step;
    EXPECT_EQ(board->GetHud()->pauseCount, s.open ? 1 : 0) << s.step;
    for (size_t i = 0; i < popups.size(); ++i)
      EXPECT_EQ(location.HasWidget(popups[i]), s.open && static_cast<int>(i) == s.index) << s.step << " " << i;
    EXPECT_EQ(location.ActiveBoard(), s.open ? popups[s.index] : location.CurrentLevel());
  }
}

TEST_F(LocationBoardTest, TheFirstUnsolvedCloseUpOpensWhenOneWasOpenAndSolvedPopupsGetNoBoard) {
  // The third close-up open when the location is left: its index is kept.
  {
    const auto board = Build();
    LocationBoard& location = *board->GetLocationBoard();
    location.popupIndex = 2;
    location.TogglePopup(0);
    ASSERT_EQ(location.CurrentPopup()->BoardName(), "P3");
    location.SaveLevelIndex();
    EXPECT_EQ(GetLocationPopupIndex("Loc"), 2);
    location.TogglePopup(0);
    location.SaveLevelIndex();
    EXPECT_EQ(GetLocationPopupIndex("Loc"), -1) << "none open";
  }
  // Whichever was open, the next visit opens the first close-up still
  // unsolved; none was open, none opens.
  const struct {
    bool firstSolved;
    int saved;
    const char* opens;  // null: none
  } cases[] = {{false, 2, "P1"}, {false, 0, "P1"}, {true, 2, "P2"}, {true, 1, "P2"},
               {true, 7, "P2"}, {false, -1, nullptr}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.firstSolved ? "P1 solved, " : "") + "saved " + std::to_string(c.saved));
    EditCurrentProfile() = PlayerProfile();
    app.SyncProfileWithGameStructure();
    if (c.firstSolved) MarkProfileLevelSolved("Loc", "P1");
    SetLocationPopupIndex("Loc", c.saved);
    const auto board = Build();
    LocationBoard& location = *board->GetLocationBoard();
    ASSERT_EQ(location.GetPopups().size(), c.firstSolved ? 2u : 3u);
    EXPECT_EQ(location.popupOpen, c.opens != nullptr);
    EXPECT_EQ(board->GetHud()->pauseCount, c.opens ? 1 : 0);
    if (!c.opens) continue;
    ASSERT_NE(location.CurrentPopup(), nullptr);
    EXPECT_EQ(location.CurrentPopup()->BoardName(), c.opens);
  }

  for (const char* popup : {"P1", "P2", "P3"}) MarkProfileLevelSolved("Loc", popup);
  const auto solved = Build();
  EXPECT_TRUE(solved->GetLocationBoard()->GetPopups().empty());
  EXPECT_FALSE(solved->GetLocationBoard()->popupOpen);
  solved->GetLocationBoard()->TogglePopup(1);  // nothing to open
  EXPECT_FALSE(solved->GetLocationBoard()->popupOpen);
}

TEST_F(LocationBoardTest, AnObjectWithoutABoardAnimationIsDroppedFromTheLevelAndItsWinList) {
  const int errors = ContentErrorCount();
  const auto board = Build();
  const Level_Board& level = *board->GetLocationBoard()->GetLevels()[0];
  ASSERT_EQ(level.GetNormalObjects().size(), 1u);
  // Bound by name; the location qualified it with the level's name.
  EXPECT_EQ(level.GetNormalObjects()[0]->GetAnima()->GetInfo()->name.str(), "Cup");
  EXPECT_EQ(level.GetNormalObjects()[0]->GetName(), "A.Cup");
  EXPECT_EQ(level.GetWinList(), std::vector<std::string>{"A.Cup"});
  // The object, then its win-list entry (among what else the made-up location lacks).
  const std::vector<std::string> told = RecentContentErrors(ContentErrorCount() - errors);
  EXPECT_EQ(std::count_if(told.begin(), told.end(),
                          [](const std::string& line) { return line.find(" Book ") != std::string::npos; }),
            2);
  EXPECT_NE(level.GetBackground(), nullptr);
  // Two animations, the two particle layers, the aquarium, the cup's own group, the level fade and
  // the shade around an open container.
  EXPECT_EQ(level.GetSceneGroup()->children.size(), 8u);
}

TEST_F(LocationBoardTest, ACloseUpsObjectsAreNamedLinkedSavedAndRestoredAsALevelsAre) {
  folder.Write("res/locations/GameStructure.xml", R"xml(<GameStructure><Location path="Near"/></GameStructure>)xml");
  folder.Write("res/locations/Near/Location.xml",
               R"xml(<Location><Levels><Level path="Room"/><Level path="Shelf" Popup=""/></Levels></Location>)xml");
  folder.Write("res/locations/Near/Room/board.xml", kBoardB);
  folder.Write("res/locations/Near/Room/gameobjects.xml",
               R"xml(<GameObjects><JumpObj path="Door" level="Shelf"/></GameObjects>)xml");
  folder.Write("res/locations/Near/Shelf/board.xml", R"xml(<Board rect="212,134,600,500">
  <Anima path="note" name="Note" pos="400,300,1" image_dummy="20,20"/>
  <Anima path="ring" name="Ring" pos="500,300,1" image_dummy="20,20"/>
</Board>)xml");
  folder.Write("res/locations/Near/Shelf/gameobjects.xml", R"xml(<GameObjects>
  <FreeObj path="Note"/><FreeObj path="Ring"/><Link><Note link="Ring"/></Link>
</GameObjects>)xml");
  LoadLocations();
  const auto board = std::make_unique<Game_Board>("Near", progress);
  ASSERT_EQ(board->GetLocationBoard()->GetPopups().size(), 1u);
  const Level_Board& shelf = *board->GetLocationBoard()->GetPopups()[0];
  ASSERT_EQ(shelf.GetNormalObjects().size(), 2u);
  EXPECT_EQ(shelf.GetNormalObjects()[0]->GetName(), "Shelf.Note");
  EXPECT_EQ(shelf.GetNormalObjects()[1]->GetName(), "Shelf.Ring");
  // The ring waits, hidden, for the note.
  EXPECT_EQ(shelf.GetNormalObjects()[1]->GetState(), GameObjectNormal::kHidden);
  EXPECT_EQ(board->GetLocationBoard()->GetLevels()[0]->GetNormalObjects()[0]->GetName(), "Room.Door");

  // The note found is saved with the close-up, and the next visit finds it
  // finished.
  shelf.GetNormalObjects()[0]->OnFound();
  const auto again = std::make_unique<Game_Board>("Near", progress);
  const Level_Board& kept = *again->GetLocationBoard()->GetPopups()[0];
  EXPECT_EQ(kept.GetNormalObjects()[0]->GetState(), GameObjectNormal::kFinished);
  EXPECT_NE(kept.GetNormalObjects()[1]->GetState(), GameObjectNormal::kFinished);
}

TEST_F(LocationBoardTest, ALevelInPlayCompletesOnceItsWinListIsFinished) {
  const auto board = Build();
  Level_Board& level = *board->GetLocationBoard()->GetLevels()[0];
  level.SetEffects(new BoardNormalFX(&level));
  level.UpdateF(10.0f);
  EXPECT_EQ(level.complete, 0);
  level.GetNormalObjects()[0]->SetState(GameObjectNormal::kFinished);
  level.UpdateF(10.0f);
  EXPECT_EQ(level.complete, 1);
}

TEST_F(LocationBoardTest, ASolvedPopupIsClosedAndTheObjectThatOpenedItIsFound) {
  const auto board = Build();
  LocationBoard& location = *board->GetLocationBoard();
  location.StepLevel(true);
  Level_Board& level = *location.CurrentLevel();
  ASSERT_EQ(level.BoardName(), "B");
  ASSERT_EQ(level.GetNormalObjects().size(), 1u);
  GameObjectNormal& door = *level.GetNormalObjects()[0];
  location.GoToBoardByName("P1");
  ASSERT_NE(location.CurrentPopup(), nullptr);
  location.CurrentPopup()->solved = 1;
  location.UpdateF(1.0f);
  EXPECT_FALSE(location.popupOpen);
  EXPECT_EQ(door.GetState(), GameObjectNormal::kFound);
}

TEST_F(LocationBoardTest, AHintLetsGoOfTheCarriedObject) {
  const auto board = Build();
  LocationBoard& location = *board->GetLocationBoard();
  Level_Board& level = *location.CurrentLevel();
  ASSERT_EQ(level.GetNormalObjects().size(), 1u);
  // In play (its start carries nothing: it takes no pointer).
  level.SetEffects(new BoardNormalFX(&level));
  GameObjectNormal& cup = *level.GetNormalObjects()[0];
  cup.carried = true;
  level.play.carried = &cup;
  Vector2 target;
  ASSERT_TRUE(ShowLocationHint(location, &target));  // the cup itself is the hint
  EXPECT_FALSE(cup.carried);
  EXPECT_EQ(level.play.carried, nullptr);
}

TEST_F(LocationBoardTest, ADragFromTheBeltPackHoversTheActiveLevelUnderThePointer) {
  const auto board = Build();
  Level_Board& level = *board->GetLocationBoard()->CurrentLevel();
  ASSERT_NE(board->GetBeltPack(), nullptr);
  level.pointerInside = false;
  board->GetBeltPack()->MouseDrag(10, 10);
  EXPECT_TRUE(level.pointerInside);
  EXPECT_TRUE(level.GetEffects()->dragging);
  // The scene point follows the pointer where it is now (not where the last
  // frame saw it), kept on the board.
  Stage::SetViewRect({0.0f, 0.0f, Stage::kBoardWidth, Stage::kBoardHeight}, true);
  board->pointerX = 10.0f;
  board->pointerY = 10.0f;
  Stage::AppBase::Get()->GetWidgetManager()->MouseMove(240, 100000);
  level.UpdateF(1.0f);
  int x = 0, y = 0;
  ASSERT_TRUE(level.PointerOnBoard(&x, &y));
  const Stage::Point2f expected = Stage::GetInverseViewMatrix().MulPoint(Stage::Point2f{240.0f, 0.0f});
  EXPECT_EQ(x, static_cast<int>(expected.x));
  EXPECT_EQ(y, static_cast<int>(Stage::kBoardHeight));
}

// A close-up opened by a tap knows whether the pointer is on it from where
// the tap is, not from where the last frame saw the pointer.
TEST_F(LocationBoardTest, ACloseUpShownByATapIsUnderThePointerWhereTheTapIs) {
  const auto board = Build();
  LocationBoard& location = *board->GetLocationBoard();
  Stage::WidgetManager* manager = Stage::AppBase::Get()->GetWidgetManager();
  const struct {
    int frameX, frameY;  // where the last frame saw the pointer
    int tapX, tapY;      // the tap's own point
    bool inside;
  } cases[] = {{10, 10, 400, 300, true}, {400, 300, 10, 10, false}};
  for (const auto& c : cases) {
    board->pointerX = static_cast<float>(c.frameX);
    board->pointerY = static_cast<float>(c.frameY);
    manager->MouseMove(c.tapX, c.tapY);
    location.OpenFirstPopup();
    ASSERT_NE(location.CurrentPopup(), nullptr);
    EXPECT_EQ(location.CurrentPopup()->pointerInside, c.inside) << c.tapX << "," << c.tapY;
    location.TogglePopup(0);
  }
}

TEST_F(LocationBoardTest, ALocationWithoutLevelsBuildsNoBoard) {
  for (const char* name : {"Empty", "Unknown"}) {
    const int errors = ContentErrorCount();
    EXPECT_EQ(Game_Board::Create(name, progress), nullptr) << name;
    EXPECT_EQ(ContentErrorCount(), errors + 1) << name;
  }
  // A location board built all the same shows nothing and steps nowhere.
  LocationBoard empty(nullptr, "Empty", progress);
  EXPECT_EQ(empty.CurrentLevel(), nullptr);
  empty.StepLevel(true);
  empty.TogglePopup(1);
  empty.CompleteActiveBoard();
  empty.UpdateF(10.0f);
  EXPECT_EQ(empty.ActiveBoard(), nullptr);
}

// The location's loader attaches its progress at 0 of 0; the boards it builds
// raise the total as they learn their pieces, and by the end every step is
// counted in both figures.
TEST_F(LocationBoardTest, TheLoaderFinishesWithEveryCountedStepInItsTotal) {
  struct Builder : GameBoardBuilder {
    void CreateGameBoard(const std::string& name, Orix::LoadingProgress& progress) override {
      board = std::make_unique<Game_Board>(name, progress);
    }
    std::unique_ptr<Game_Board> board;
  } builder;
  int steps = 0;
  SetBoardLoadingStep([&] { ++steps; });
  LocationLoadingThread loader("Loc", &builder);
  ASSERT_TRUE(loader.Run());
  ASSERT_NE(builder.board->GetHud(), nullptr);
  const Orix::LoadingProgress& figures = loader.GetLoadingProgress();
  EXPECT_EQ(figures.GetDone(), steps);
  EXPECT_EQ(figures.GetTotal(), steps);
  EXPECT_GT(steps, 10);
}

TEST_F(LocationBoardTest, AStopRequestAtAnyStepLeavesABoardThatCanBeUsedAndDeleted) {
  int steps = 0;
  SetBoardLoadingStep([&] { ++steps; });
  Build();
  const int total = steps;
  ASSERT_GT(total, 10);
  for (int stopAt = 1; stopAt <= total; ++stopAt) {
    // Each build starts from the same profile: the run before skipped a puzzle.
    EditCurrentProfile() = PlayerProfile();
    steps = 0;
    stop = 0;
    SetBoardLoadingStep([&] {
      if (++steps >= stopAt) stop = 1;
    });
    auto board = Build();
    SetBoardLoadingStep(nullptr);
    EXPECT_EQ(board->GetHud() != nullptr, stopAt == total) << stopAt;  // made before the last step
    board->UpdateF(10.0f);
    board->StepLevel(true);
    board->TogglePopup(1);
    board->CompleteActiveBoard();
    board->Shutdown();
    board.reset();
  }
}

}  // namespace

namespace {

// The game board: the heads-up display's lock is left alone while the display
// is paused (its menu open); the fade from black stops while the location is
// paused; the pause count never goes below 0.
TEST_F(LocationBoardTest, TheGameBoardLocksTheHudOnlyWhileItsMenuIsClosedAndFadesInWhileNotPaused) {
  const auto board = Build();
  board->LockHud(true);
  EXPECT_TRUE(board->IsHudLocked());
  board->GetHud()->RaisePause();
  board->LockHud(false);
  EXPECT_TRUE(board->IsHudLocked());
  board->GetHud()->LowerPause();
  board->LockHud(false);
  EXPECT_FALSE(board->IsHudLocked());

  board->UpdateF(50.0f);
  EXPECT_FLOAT_EQ(board->fadeInElapsed, 0.5f);
  board->SetPauseCount(1);
  board->UpdateF(50.0f);
  EXPECT_FLOAT_EQ(board->fadeInElapsed, 0.5f);
  board->SetPauseCount(-3);
  EXPECT_EQ(board->GetPauseCount(), 0);
  for (int frame = 0; frame < 5; ++frame) board->UpdateF(50.0f);
  EXPECT_FLOAT_EQ(board->fadeInElapsed, Game_Board::kFadeInTime);
}

}  // namespace

namespace {

// A puzzle popup on screen swaps the hint button for its skip-puzzle button;
// that button asks the location's question, and "yes" completes the popup.
TEST_F(LocationBoardTest, APuzzlePopupShowsItsSkipButtonWhoseQuestionCompletesIt) {
  const auto board = Build();
  app.GetWidgetManager()->AddWidget(board.get());
  LocationBoard& location = *board->GetLocationBoard();
  Gui_Board& hud = *board->GetHud();
  EXPECT_TRUE(hud.GetHintButton()->IsVisible());
  location.OpenFirstPopup();
  Level_Board* popup = location.CurrentPopup();
  ASSERT_NE(popup, nullptr);
  ASSERT_NE(popup->GetSkipButton(), nullptr);
  EXPECT_FALSE(hud.GetHintButton()->IsVisible());
  EXPECT_EQ(hud.GetSkipButton(), popup->GetSkipButton());

  // The tap that asks empties the full button; "no" keeps the puzzle and
  // fills the button again at once.
  auto* skip = dynamic_cast<CFillingButton*>(popup->GetSkipButton());
  ASSERT_NE(skip, nullptr);
  skip->SetElapsed(0.0f);
  popup->ButtonDepress(Level_Board::kSkipPuzzleButton);
  ConfirmSkipPuzzleDlg* question = location.GetSkipPuzzleDialog();
  ASSERT_NE(question, nullptr);
  // The question stands over the whole screen, the heads-up display included.
  EXPECT_EQ(app.GetWidgetManager()->GetChildren().back(), question);
  question->ButtonDepress(ConfirmSkipPuzzleDlg::kButtonNo);
  EXPECT_EQ(popup->complete, 0);
  EXPECT_TRUE(skip->IsFull());
  EXPECT_FALSE(IsPuzzleSkipped());
  for (int frame = 0; frame < 20 && question->GetParent(); ++frame) question->UpdateF(10.0f);
  ASSERT_EQ(question->GetParent(), nullptr);

  // "yes" completes the popup, and the player skipped a puzzle.
  popup->ButtonDepress(Level_Board::kSkipPuzzleButton);
  EXPECT_EQ(app.GetWidgetManager()->GetChildren().back(), question);
  question->ButtonDepress(ConfirmSkipPuzzleDlg::kButtonYes);
  EXPECT_EQ(popup->complete, 1);
  EXPECT_TRUE(IsPuzzleSkipped());

  location.TogglePopup(0);
  EXPECT_TRUE(hud.GetHintButton()->IsVisible());
  EXPECT_EQ(hud.GetSkipButton(), nullptr);
  app.GetWidgetManager()->RemoveWidget(board.get());
}

}  // namespace

namespace {

// The hint button is off exactly while the level shown is starting, however
// that level came (a level step either way, a jump by name): a level left
// before its start ended hands nothing over, and the level shown after it,
// past its own start, has the button on at its first update.
TEST_F(LocationBoardTest, TheHintButtonIsOffExactlyWhileTheLevelShownStarts) {
  EditCurrentProfile().progress.tutorialAnswer = 1;  // no tutorial question holds a start
  const auto board = Build();
  Stage::WidgetManager& manager = *app.GetWidgetManager();
  manager.AddWidget(board.get());
  LocationBoard& location = *board->GetLocationBoard();
  const CFillingButton& hint = *board->GetHud()->GetHintButton();
  const auto starting = [&] { return location.CurrentLevel()->GetEffects()->kind == BoardFX::kStarted; };
  enum How { kStay, kForward, kBack, kJump };
  const struct {
    How how;
    const char* to;  // jumped to by name
    bool startRunsOut;
    const char* shown;
    bool off;  // at the level's first update, and after the start ran out when it did
  } steps[] = {
      {kStay, "", false, "A", true},      // the location's first level starts
      {kStay, "", true, "A", false},      // and hands over
      {kForward, "", false, "B", true},   // a level never shown starts
      {kBack, "", false, "A", false},     // left while it starts, for one past its start
      {kJump, "C", false, "C", true},     // a jump to a level never shown
      {kJump, "A", false, "A", false},    // left while it starts by a jump
      {kBack, "", false, "C", true},      // a level left while it started goes on starting
      {kStay, "", true, "C", false},      // and hands over
      {kForward, "", false, "A", false},  // from a level past its start to another
  };
  for (size_t row = 0; row < std::size(steps); ++row) {
    const auto& s = steps[row];
    if (s.how == kForward || s.how == kBack) location.StepLevel(s.how == kForward);
    if (s.how == kJump) location.GoToBoardByName(s.to);
    manager.UpdateFrameF(1.0f);
    for (int update = 0; s.startRunsOut && starting() && update < 1000; ++update) manager.UpdateFrameF(10.0f);
    ASSERT_EQ(location.CurrentLevel()->BoardName(), s.shown) << "row " << row;
    EXPECT_EQ(starting(), s.off) << "row " << row << ": " << s.shown;
    EXPECT_EQ(hint.IsDisabled(), s.off) << "row " << row << ": " << s.shown;
  }
  manager.RemoveWidget(board.get());
}

// "cm:level.complete": a level with a win list is asked to complete; an open
// popup is completed at once, its objects finished.
TEST_F(LocationBoardTest, CompletingTheActiveBoardFinishesAnOpenPopupOrAsksALevelWithAWinList) {
  const auto board = Build();
  LocationBoard& location = *board->GetLocationBoard();
  location.CompleteActiveBoard();
  EXPECT_EQ(location.CurrentLevel()->complete, 1);  // A has a win list
  location.StepLevel(true);
  location.CompleteActiveBoard();
  EXPECT_EQ(location.CurrentLevel()->complete, 0);  // B has none
  location.OpenFirstPopup();
  location.CompleteActiveBoard();
  EXPECT_EQ(location.CurrentPopup()->complete, 1);
  EXPECT_FALSE(location.GetDialogManager()->IsBusy(false));  // the step and the completion end the dialogs

  // Forced complete, a level's objects are finished, but for the ways the
  // player goes on (B's door to a close-up).
  const struct {
    size_t level;
    const char* object;
    int state;
  } objects[] = {{0, "Cup", GameObjectNormal::kFinished}, {1, "Door", GameObjectNormal::kActive}};
  for (const auto& o : objects) {
    Level_Board& level = *location.GetLevels()[o.level];
    level.ForceComplete();
    const auto& normals = level.GetNormalObjects();
    const auto object = std::find_if(normals.begin(), normals.end(),
                                     [&](const auto& normal) { return normal->GetShortName() == o.object; });
    ASSERT_NE(object, normals.end()) << o.object;
    EXPECT_EQ((*object)->GetState(), o.state) << o.object;
  }
}

}  // namespace
