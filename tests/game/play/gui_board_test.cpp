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

}  // namespace
