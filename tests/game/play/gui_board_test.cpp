// The heads-up display: the hint character's direction table (with the
// corner, which has none), the hint button's fill time by difficulty,
// location and the cheat profile, the hint progress carried in the profile
// from one location to the next, and the in-game menu's counter and pause.
#include "game/play/gui_board.h"

#include <gtest/gtest.h>

#include "engine/loading_progress.h"
#include "framework/widget_manager.h"
#include "game/app/game_app.h"
#include "game/app/game_structure.h"
#include "game/app/profile_access.h"
#include "game/app/settings.h"
#include "game/play/board_loading.h"
#include "game/play/game_board.h"
#include "game/play/location_board.h"
#include "game/play/location_file.h"
#include "game/screens/dialog_manager.h"
#include "game/screens/filling_button.h"
#include "tests/game/play/location_test_support.h"

namespace {

TEST(GuiBoard, TheHintCharacterPointsByTheAngleFromTheBottomRightCorner) {
  const struct {
    Vector2 target;
    const char* gesture;  // null: none
  } cases[] = {
      {{1024.0f, 700.0f}, "animas/03"},                    // straight above: 90 degrees
      {{0.0f, 760.0f}, "animas/01"},                       // about 0.45 degrees
      {{0.0f, 768.0f}, "animas/01"},                       // level with the corner: 0 degrees
      {{924.0f, 668.0f}, "animas/02"},                     // 45 degrees
      {{1024.0f - 173.2f, 668.0f}, "animas/02"},           // just over 30 degrees
      {{1024.0f - 100.0f, 768.0f - 173.3f}, "animas/03"},  // just over 60 degrees
      {{1024.0f, 768.0f}, nullptr},                        // at the corner itself: no direction
      {{1100.0f, 800.0f}, "animas/01"},                    // beyond the corner counts by its distances
  };
  for (const auto& c : cases) {
    const auto gesture = Gui_Board::HintGestureFor(c.target);
    if (c.gesture == nullptr) {
      EXPECT_FALSE(gesture.has_value());
    } else {
      ASSERT_TRUE(gesture.has_value()) << c.target.x << "," << c.target.y;
      EXPECT_EQ(*gesture, c.gesture) << c.target.x << "," << c.target.y;
    }
  }
}

TEST(GuiBoard, TheHintFillTimeGrowsWithTheLocationAndIsZeroForTheCheatProfile) {
  const GameSettings saved = Settings;
  Settings.HintFillUpTime[0] = 60.0f;
  Settings.HintFillUpTime[1] = 90.0f;
  Settings.HintTimeStep[0] = 5.0f;
  Settings.HintTimeStep[1] = 10.0f;
  const struct {
    int difficulty;
    int index;
    const char* name;
    float seconds;
  } cases[] = {
      {1, 2, "Ann", 110.0f},  {0, 0, "Ann", 60.0f},
      {0, 3, "Ann", 75.0f},   {-1, 1, "Ann", 65.0f},  // not chosen yet counts as easy
      {5, 0, "Ann", 90.0f},                           // beyond hard counts as hard
      {1, 2, "k3vdrm", 0.0f},
  };
  for (const auto& c : cases)
    EXPECT_EQ(Gui_Board::HintFillTime(c.difficulty, c.index, c.name), c.seconds) << c.name << c.index;
  Settings = saved;
}

constexpr char kStructure[] = R"xml(<GameStructure>
  <Location path="First"/><Location path="Second"/><Location path="Third"/>
</GameStructure>)xml";
constexpr char kLocation[] = R"xml(<Location><Levels><Level path="A"/></Levels></Location>)xml";
constexpr char kBoard[] = R"xml(<Board rect="0,0,1024,768"/>)xml";
constexpr char kObjects[] = R"xml(<GameObjects/>)xml";

class GuiBoardTest : public locationtest::LocationTestBase {
 protected:
  void SetUp() override {
    folder.Write("res/locations/GameStructure.xml", kStructure);
    for (const char* location : {"First", "Second", "Third"}) {
      const std::string root = std::string("res/locations/") + location;
      folder.Write(root + "/Location.xml", kLocation);
      folder.Write(root + "/A/board.xml", kBoard);
      folder.Write(root + "/A/gameobjects.xml", kObjects);
    }
    LoadLocations();
    saved = Settings;
    Settings.HintFillUpTime[1] = 90.0f;
    Settings.HintTimeStep[1] = 10.0f;
    EditCurrentProfile().difficulty = 1;
    EditCurrentProfile().hintFill = 100;  // as in a new game
  }
  void TearDown() override {
    Settings = saved;
    SetBoardLoadingStep(nullptr);
  }

  std::unique_ptr<Game_Board> Build(const char* location) {
    return std::make_unique<Game_Board>(location, progress);
  }

  GameSettings saved;
};

TEST_F(GuiBoardTest, TheHintProgressCarriesFromOneLocationToTheNextAsAPercentage) {
  EXPECT_EQ(CurrentProfile().hintFill, 100);  // a new game starts full
  {
    const auto board = Build("Third");
    CFillingButton& hint = *board->GetHud()->GetHintButton();
    EXPECT_EQ(hint.GetFillTime(), 110.0f);
    EXPECT_TRUE(hint.IsFull());
    hint.SetElapsed(55.0f);
  }
  EXPECT_EQ(CurrentProfile().hintFill, 50);
  const auto board = Build("First");
  CFillingButton& hint = *board->GetHud()->GetHintButton();
  EXPECT_EQ(hint.GetFillTime(), 90.0f);
  EXPECT_EQ(hint.GetElapsed(), 45.0f);
}

TEST_F(GuiBoardTest, TheMenuOpensOnceClosesOnceAndPausesTheLocation) {
  const auto board = Build("First");
  app.GetWidgetManager()->AddWidget(board.get());
  Gui_Board& hud = *board->GetHud();
  LocationBoard& location = *board->GetLocationBoard();
  hud.ButtonDepress(Gui_Board::kMenuButton);
  hud.ButtonDepress(Gui_Board::kMenuButton);
  EXPECT_EQ(hud.GetMenuCount(), 1);
  EXPECT_EQ(location.pauseCount, 1);
  EXPECT_EQ(board->GetUpgradePanel()->pauseCount, 1);
  EXPECT_TRUE(hud.GetMenu()->IsShown());
  EXPECT_FALSE(hud.GetHintButton()->IsActive());
  EXPECT_TRUE(hud.IsPointVisible(500, 200));  // every tap goes to the display
  hud.ButtonDepress(Gui_Board::kResume);
  hud.ButtonDepress(Gui_Board::kResume);
  EXPECT_EQ(hud.GetMenuCount(), 0);
  EXPECT_EQ(location.pauseCount, 0);
  EXPECT_EQ(board->GetUpgradePanel()->pauseCount, 0);
  EXPECT_FALSE(hud.GetMenu()->IsShown());
  EXPECT_TRUE(hud.GetHintButton()->IsActive());
  EXPECT_FALSE(hud.IsPointVisible(500, 200));
  app.GetWidgetManager()->RemoveWidget(board.get());
}

TEST_F(GuiBoardTest, ALocationClosedWithItsMenuOpenGoesCleanly) {
  auto board = Build("First");
  app.GetWidgetManager()->AddWidget(board.get());
  board->GetHud()->ButtonDepress(Gui_Board::kMenuButton);
  ASSERT_TRUE(board->GetHud()->GetMenu()->IsShown());
  app.GetWidgetManager()->RemoveWidget(board.get());
  board.reset();  // the quit path: no use of the buttons once deleted
}

TEST_F(GuiBoardTest, AHintClickCountsAndTheGestureFollowsTheTarget) {
  const auto board = Build("First");
  Gui_Board& hud = *board->GetHud();
  const uint32_t used = CurrentProfile().hintsUsed;
  hud.ButtonDepress(Gui_Board::kHintButton);
  EXPECT_EQ(CurrentProfile().hintsUsed, used + 1);
  hud.PointAtHint(Vector2(1024.0f, 768.0f));
  hud.PointAtHint(Vector2(1024.0f, 700.0f));
  EXPECT_EQ(hud.hintGestures, std::vector<std::string>{"animas/03"});
}

// A hall and a puzzle close-up, a tutorial dialog and a plain one, and a
// belt-pack item.
class GuiBoardLockTest : public locationtest::LocationTestBase {
 protected:
  static constexpr char kTutorial[] = "res/locations/Loc/Dialogs/tutorial.xml";
  static constexpr char kPlain[] = "res/locations/Loc/Dialogs/plain.xml";

  void SetUp() override {
    EditCurrentProfile() = PlayerProfile();
    EditCurrentProfile().progress.tutorialAnswer = 1;  // no tutorials of its own: the close-up starts at once
    locationtest::WriteHallAndCloseUp(
        folder, {kBoard, R"xml(<GameObjects><JumpObj path="Chest" level="Lock"/></GameObjects>)xml", "Lock",
                 R"xml(<Board rect="212,134,600,500"/>)xml", "<GameObjects/>"});
    folder.Write("res/locations/Loc/TaskList.xml", "<TaskList/>");
    folder.Write("res/strings/Dialogs/Location_Loc.str.xml", "<StringTable/>");
    folder.Write("res/guis/Skins.xml", "<Skins/>");
    folder.Write(kTutorial, R"xml(<Dialog><Character id="a" path="A"/>
  <Speaker id="a"><Text text="T" time="60" tutorial=""/></Speaker></Dialog>)xml");
    folder.Write(kPlain, R"xml(<Dialog><Character id="a" path="A"/>
  <Speaker id="a"><Text text="T" time="60"/></Speaker></Dialog>)xml");
    LoadLocations();
    app.SetGameBoardFactory(&Game_Board::Create);
    app.CreateGameBoard("Loc", progress);
    board = dynamic_cast<Game_Board*>(app.GetGameBoard());
    ASSERT_NE(board, nullptr);
    app.GetWidgetManager()->AddWidget(board);
  }
  void TearDown() override {
    app.CloseGameBoard();
    EditCurrentProfile() = PlayerProfile();
    locationtest::LocationTestBase::TearDown();
  }

  // Which of the display's buttons take presses: menu, hint, skip ("-" for
  // a button not shown).
  std::string Live() const {
    const Gui_Board& hud = *board->GetHud();
    std::string live;
    for (const PSButtonWidget* button : {static_cast<const PSButtonWidget*>(hud.GetMenuButton()),
                                         static_cast<const PSButtonWidget*>(hud.GetHintButton()),
                                         static_cast<const PSButtonWidget*>(hud.GetSkipButton())})
      live += button == nullptr ? '-' : button->IsActive() ? 'L' : '.';
    return live;
  }

  static constexpr char kBoard[] = R"xml(<Board rect="0,0,1024,768">
  <Anima path="chest" name="Chest" pos="300,300,1" image_dummy="40,40"/>
</Board>)xml";
  Game_Board* board = nullptr;
};

// Each lock keeps the buttons it holds: the menu opened over it and closed
// again (Continue), or opened by the focus lost and closed once the focus
// is back, gives back what the lock had, not every button. A tutorial
// leaves the menu button live (no tutorial is a dead end); no other lock
// does. A complete board (the level, or the close-up open) leaves none.
// While the menu is open no button of the display is live.
TEST_F(GuiBoardLockTest, EachLockHoldsItsButtonsOnceTheMenuHasClosedOverIt) {
  LocationBoard& location = *board->GetLocationBoard();
  const struct {
    const char* lock;
    std::function<void()> apply;
    const char* live;  // menu, hint, skip under the lock
  } cases[] = {
      {"none", [] {}, "LL-"},
      {"a tutorial waiting", [&] { ASSERT_TRUE(location.StartDialog(kTutorial, true)); }, "L.-"},
      {"a dialog", [&] { ASSERT_TRUE(location.StartDialog(kPlain, true)); }, "..-"},
      {"a held belt-pack item",
       [&] {
         ASSERT_TRUE(locationtest::HoldItem(*board, 0));
         board->UpdateF(1.0f);
       },
       "..-"},
      {"a close-up open",
       [&] {
         location.GoToBoardByName("Lock", location.CurrentLevel()->GetNormalObjects().at(0).get());
         ASSERT_NE(location.CurrentPopup(), nullptr);
       },
       "LLL"},
      // From its complete flag on, before its closing words and darkening.
      {"a completed level", [&] { location.CurrentLevel()->SetComplete(true); }, "..-"},
      {"a completed close-up",
       [&] {
         location.GoToBoardByName("Lock", location.CurrentLevel()->GetNormalObjects().at(0).get());
         ASSERT_NE(location.CurrentPopup(), nullptr);
         location.CurrentPopup()->SetComplete(true);
       },
       "..."},
  };
  Gui_Board& hud = *board->GetHud();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.lock);
    c.apply();
    EXPECT_EQ(Live(), c.live) << "under the lock";
    const std::string closed(c.live);
    std::string open = closed;
    for (char& button : open) button = button == '-' ? '-' : '.';
    hud.ButtonDepress(Gui_Board::kMenuButton);
    EXPECT_EQ(Live(), open) << "the menu open";
    hud.ButtonDepress(Gui_Board::kResume);
    EXPECT_EQ(Live(), closed) << "the menu closed again";
    app.LostFocus();
    EXPECT_EQ(Live(), open) << "the focus lost";
    app.GotFocus();
    EXPECT_EQ(Live(), open) << "the focus back, the menu still open";
    hud.ButtonDepress(Gui_Board::kResume);
    EXPECT_EQ(Live(), closed) << "the menu closed after the focus came back";
    // The next row starts from a location without the lock.
    location.GetDialogManager()->Skip(true);
    board->GetBeltPack()->SetHeld(-1);
    board->UpdateF(1.0f);
    location.UpdateF(1.0f);
    location.ActiveBoard()->SetComplete(false);
    if (location.CurrentPopup() != nullptr) location.TogglePopup(0);
    location.CurrentLevel()->SetComplete(false);
    ASSERT_EQ(Live(), "LL-") << "left locked";
  }
}

}  // namespace
