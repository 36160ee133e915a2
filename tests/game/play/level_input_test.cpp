// The level board's pointer input with scripted pointers: a one-finger drag
// pans the view and its release is no tap; two fingers from the platform's
// pointer state pinch the view in and out (each board keeps its own last
// finger positions); a tap reaches the effects object in scene coordinates.
#include <gtest/gtest.h>

#include <functional>

#include "engine/loading_progress.h"
#include "framework/view_rect.h"
#include "game/app/game_app.h"
#include "game/app/game_objects_desc.h"
#include "game/app/game_structure.h"
#include "game/play/board_loading.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/play/location_file.h"
#include "game/screens/dialog_manager.h"
#include "platform/kd_event.h"
#include "tests/framework/cancelled_press.h"
#include "tests/game/play/location_test_support.h"

namespace {

constexpr char kStructure[] = R"xml(<GameStructure><Location path="Loc"/></GameStructure>)xml";
constexpr char kLocation[] =
    R"xml(<Location><Levels><Level path="A"/><Level path="B"/></Levels></Location>)xml";
constexpr char kBoard[] = R"xml(<Board rect="0,0,1024,768"/>)xml";
constexpr char kObjects[] = R"xml(<GameObjects/>)xml";

// Records the taps that reach it.
class TapLog : public BoardFX {
 public:
  explicit TapLog(BoardFXHost* board) : BoardFX(board, kNormal) {}
  void MouseUp(BoardFXHost&, int, int x, int y, int) override { taps.push_back({x, y}); }
  std::vector<std::pair<int, int>> taps;
};

class LevelInputTest : public locationtest::LocationTestBase {
 protected:
  void SetUp() override {
    folder.Write("res/locations/GameStructure.xml", kStructure);
    folder.Write("res/locations/Loc/Location.xml", kLocation);
    for (const char* level : {"A", "B"}) {
      folder.Write(std::string("res/locations/Loc/") + level + "/board.xml", kBoard);
      folder.Write(std::string("res/locations/Loc/") + level + "/gameobjects.xml", kObjects);
    }
    LoadLocations();
    board = std::make_unique<Game_Board>("Loc", progress);
    level = board->GetLocationBoard()->CurrentLevel();
    ASSERT_NE(level, nullptr);
    level->navStep = 0;
    log = new TapLog(level);
    level->SetEffects(log);
    Stage::SetWorldBounds(Stage::ViewRect(0, 0, 1024, 768));
    Stage::SetViewRect(Stage::ViewRect(0, 0, 1024, 768), true);
  }
  void TearDown() override {
    pointerStateSet(0, 0, 0, 0);
    pointerStateSet(1, 0, 0, 0);
    board.reset();
    SetBoardLoadingStep(nullptr);
  }

  std::unique_ptr<Game_Board> board;
  Level_Board* level = nullptr;
  TapLog* log = nullptr;
};

TEST_F(LevelInputTest, ATapReachesTheEffectsInSceneCoordinates) {
  // The view shows a 240 x 160 part of the board on the 480 x 320 screen.
  Stage::SetViewRect(Stage::ViewRect(100, 50, 240, 160), true);
  level->MouseButtonDown(200, 100, 0, 1);
  level->MouseButtonUp(200, 100, 0, 1);
  ASSERT_EQ(log->taps.size(), 1u);
  EXPECT_EQ(log->taps[0], std::make_pair(200, 100));
}

// A press held on the scene whose touch is cancelled (a view came over the
// game as it was held) is no tap: nothing of the scene is tapped. A tap
// there reaches the effects.
TEST_F(LevelInputTest, ACancelledPressTapsNothingOfTheScene) {
  app.GetWidgetManager()->AddWidget(board.get());
  cancelledpress::ExpectCancelledPressIsNoTap(&app, level, 200, 100,
                                              [&] { return std::to_string(log->taps.size()) + " taps"; });
  app.GetWidgetManager()->RemoveWidget(board.get());
}

// While a modal dialog runs, a tap beside its text reaches the scene only
// while the text shown now is a tutorial text, whichever speaker it is.
TEST_F(LevelInputTest, AModalDialogPassesTapsOnlyWhileItsShownTextIsATutorialText) {
  const struct {
    const char* first;   // attributes of the first speaker's text
    const char* second;  // and of the second's
    size_t tapsOnFirst, tapsOnSecond;
  } cases[] = {{"tutorial=\"1\"", "", 1, 0}, {"", "tutorial=\"1\"", 0, 1}, {"", "", 0, 0}};
  LocationBoard* location = board->GetLocationBoard();
  GameDialog::DialogManager* dialogs = location->GetDialogManager();
  const auto frame = [dialogs] {  // a tenth of a second
    Stage::ModalFlags flags;
    flags.underFlags = Stage::kWidgetFlagUpdate;
    dialogs->UpdateFAll(&flags, 10.0f);
  };
  int n = 0;
  for (const auto& c : cases) {
    const std::string path = "res/locations/Loc/A/Dialogs/two" + std::to_string(n++) + ".xml";
    folder.Write(path, std::string(R"(<Dialog><Character id="a" path="A"/><Character id="b" path="B"/>)") +
                           R"(<Speaker id="a" time_transition="0.5"><Text text="ONE" time="5" )" + c.first +
                           "/></Speaker>" +
                           R"(<Speaker id="b" time_transition="0.5"><Text text="TWO" time="5" )" + c.second +
                           "/></Speaker></Dialog>");
    ASSERT_TRUE(location->StartDialog(path, true));
    for (int i = 0; i < 6; ++i) frame();  // the first text is shown in full
    ASSERT_TRUE(location->IsDialogRunning());
    log->taps.clear();
    level->MouseButtonDown(900, 700, 0, 1);
    level->MouseButtonUp(900, 700, 0, 1);
    EXPECT_EQ(log->taps.size(), c.tapsOnFirst) << c.first << "|" << c.second;
    dialogs->Skip(false);
    frame();  // the first speaker fades out (half a second) as the second comes in
    ASSERT_TRUE(location->IsDialogRunning());
    log->taps.clear();
    level->MouseButtonDown(900, 700, 0, 1);
    level->MouseButtonUp(900, 700, 0, 1);
    EXPECT_EQ(log->taps.size(), c.tapsOnSecond) << c.first << "|" << c.second;
    dialogs->Skip(true);
  }
}

// Two fingers over a dialog are a pinch, never a tap, in whatever order
// their events come: the wheel's fingers or a touch screen's, both down
// before the press is taken, or the second finger joining a frame after the
// first's press (as fingers that do not land together do). The press comes
// to the level on a dialog's last line, and beside a tutorial's words (which
// let taps through to the scene): the line stays, and nothing of the scene
// is tapped; the view stays where the dialog holds it. A single finger's
// tap there steps the line on.
TEST_F(LevelInputTest, TwoFingersOverADialogLeaveItsLineWhateverTheOrderOfTheirEvents) {
  LocationBoard* location = board->GetLocationBoard();
  GameDialog::DialogManager* dialogs = location->GetDialogManager();
  const auto frame = [dialogs] {  // a tenth of a second
    Stage::ModalFlags flags;
    flags.underFlags = Stage::kWidgetFlagUpdate;
    dialogs->UpdateFAll(&flags, 10.0f);
  };
  const struct {
    const char* line;
    const char* attributes;  // of its text
  } lines[] = {{"a dialog's last line", ""}, {"a tutorial's words", "tutorial=\"1\""}};
  const struct {
    const char* order;
    int fingers;       // 1: a tap
    bool secondLate;   // the second finger comes down after the first's press is taken (one: it drags)
  } orders[] = {{"two fingers down together", 2, false}, {"the second finger a frame late", 2, true},
                {"one finger", 1, false}, {"one finger dragged", 1, true}};
  int n = 0;
  for (const auto& line : lines) {
    for (const auto& order : orders) {
      SCOPED_TRACE(std::string(line.line) + ", " + order.order);
      const std::string path = "res/locations/Loc/A/Dialogs/line" + std::to_string(n++) + ".xml";
      folder.Write(path, std::string(R"(<Dialog><Character id="a" path="A"/>)") +
                             R"(<Speaker id="a" time_transition="0.5"><Text text="ONE" time="5" )" + line.attributes +
                             "/></Speaker></Dialog>");
      ASSERT_TRUE(location->StartDialog(path, false));
      for (int i = 0; i < 12; ++i) frame();  // shown in full, a tap would step it on
      ASSERT_TRUE(location->IsDialogRunning());
      const Stage::ViewRect view = Stage::GetViewRect();
      log->taps.clear();
      // The fingers 40 pixels apart, spreading to 100.
      pointerStateSet(0, 280, 160, 1);
      if (order.fingers == 2 && !order.secondLate) pointerStateSet(1, 320, 160, 1);
      level->MouseButtonDown(280, 160, 0, 1);
      if (order.fingers == 1 && order.secondLate) {
        for (int step = 1; step <= 4; ++step) level->MouseDrag(280 + 20 * step, 160);
      }
      if (order.fingers == 2) {
        pointerStateSet(1, 320, 160, 1);
        level->MouseDrag(320, 160);  // the platform's event of the second finger moves the pointer there
        for (int step = 1; step <= 3; ++step) {
          pointerStateSet(1, 320 + 10 * step, 160, 1);
          level->MouseDrag(320 + 10 * step, 160);
          pointerStateSet(0, 280 - 10 * step, 160, 1);
          level->MouseDrag(280 - 10 * step, 160);
        }
        pointerStateSet(1, 0, 0, 0);
        level->MouseDrag(350, 160);
      }
      pointerStateSet(0, 0, 0, 0);
      level->MouseButtonUp(order.fingers == 2 ? 250 : 280, 160, 0, 1);
      EXPECT_EQ(location->IsDialogRunning(), order.fingers == 2) << "the line was stepped on";
      EXPECT_TRUE(log->taps.empty() || order.fingers == 1) << "the scene was tapped";
      EXPECT_EQ(Stage::GetViewRect().width, view.width) << "the view zoomed under the dialog";
      dialogs->Skip(true);
      for (int i = 0; i < 12; ++i) frame();
      level->pinching = false;
    }
  }
}

TEST_F(LevelInputTest, AOneFingerDragPansAndItsReleaseIsNoTap) {
  Stage::SetViewRect(Stage::ViewRect(200, 200, 480, 320), true);
  level->MouseButtonDown(300, 300, 0, 1);
  level->MouseDrag(300, 300);  // no movement: the release stays a tap
  EXPECT_FALSE(level->releaseConsumed);
  // One screen unit per board unit: the finger moves right and down by 40
  // and 20, and the view the other way.
  level->MouseDrag(340, 320);
  EXPECT_FLOAT_EQ(Stage::GetViewRect().x, 160.0f);
  EXPECT_FLOAT_EQ(Stage::GetViewRect().y, 180.0f);
  level->MouseButtonUp(340, 320, 0, 1);
  EXPECT_TRUE(log->taps.empty());
  // The next press and release without a drag is a tap again.
  level->MouseButtonDown(340, 320, 0, 1);
  level->MouseButtonUp(340, 320, 0, 1);
  EXPECT_EQ(log->taps.size(), 1u);
}

TEST_F(LevelInputTest, TwoScriptedFingersPinchTheViewInAndOut) {
  const struct {
    int step;    // navigation-tutorial step
    int spread;  // how far the fingers move apart (negative: together)
    bool zooms;
  } cases[] = {
      {0, 100, true},  {0, -100, true}, {1, 100, true},  {1, -100, false},
      {3, -100, true}, {3, 100, false}, {2, 100, false},
  };
  for (const auto& c : cases) {
    Stage::SetViewRect(Stage::ViewRect(112, 84, 800, 600), true);
    level->navStep = static_cast<uint8_t>(c.step);
    pointerStateSet(0, 400, 384, 1);
    pointerStateSet(1, 600, 384, 1);
    level->MouseButtonDown(400, 384, 0, 1);
    level->MouseDrag(400, 384);
    pointerStateSet(0, 400 - c.spread / 2, 384, 1);
    pointerStateSet(1, 600 + c.spread / 2, 384, 1);
    level->MouseDrag(400 - c.spread / 2, 384);
    const float width = Stage::GetViewRect().width;
    if (!c.zooms) {
      EXPECT_FLOAT_EQ(width, 800.0f) << c.step << " " << c.spread;
    } else if (c.spread > 0) {
      EXPECT_LT(width, 800.0f) << c.step;  // spreading zooms in
    } else {
      EXPECT_GT(width, 800.0f) << c.step;
    }
    pointerStateSet(1, 0, 0, 0);
    level->MouseButtonUp(400, 384, 0, 1);
    level->pinching = false;
  }
  EXPECT_TRUE(log->taps.empty());  // every gesture with two fingers is no tap
}

TEST_F(LevelInputTest, EachBoardKeepsItsOwnFingerPositions) {
  const std::vector<Level_Board*>& levels = board->GetLocationBoard()->GetLevels();
  Level_Board* other = levels[0] == level ? levels[1] : levels[0];
  pointerStateSet(0, 100, 100, 1);
  pointerStateSet(1, 300, 100, 1);
  EXPECT_TRUE(level->Pinch());
  EXPECT_EQ(level->fingers[2], 300);
  EXPECT_EQ(other->fingers[2], 0);
  EXPECT_FALSE(other->pinching);
}

// An object in an open container is linked to it when the container lists
// it; a contained object's first link is its container, whose activity it
// reports. The effects object's hover can be cleared at once.
TEST_F(LevelInputTest, ContainedObjectsAnswerForTheirContainer) {
  GameObjectDesc chestDescription, coinDescription;
  chestDescription.kind = kContObj;
  coinDescription.kind = kFreeObj;
  GameObjectNormal chest, coin, stray;
  chest.description = &chestDescription;
  coin.description = &coinDescription;
  stray.description = &coinDescription;
  chest.children = {{&coin}};
  coin.inContainer = true;
  coin.children = {{&chest}};
  stray.inContainer = true;  // it names the chest, which does not list it
  stray.children = {{&chest}};
  EXPECT_FALSE(level->IsHeldKeyLinked(coin));  // no container open
  level->play.openContainer = &chest;
  EXPECT_TRUE(level->IsHeldKeyLinked(coin));
  EXPECT_FALSE(level->IsHeldKeyLinked(stray));
  EXPECT_FALSE(level->IsHeldKeyLinked(chest));  // in no container
  level->play.openContainer = nullptr;
  EXPECT_TRUE(Level_Board::FirstLinkActive(coin));
  EXPECT_FALSE(Level_Board::FirstLinkActive(chest));
  chest.state = GameObjectNormal::kFound;
  EXPECT_FALSE(Level_Board::FirstLinkActive(coin));

  log->topHovered = log->hovered = &coin;
  coin.hovered = true;
  log->topHoverDirty = log->hoverDirty = false;
  EXPECT_FALSE(log->SetHover(&chest, false));  // neither dirty nor forced, and not in front
  EXPECT_TRUE(log->SetHover(nullptr, true));
  EXPECT_EQ(log->hovered, nullptr);
  EXPECT_EQ(log->topHovered, nullptr);
  EXPECT_FALSE(coin.hovered);
}

TEST_F(LevelInputTest, AnElementIsHitByItsRectangleOrNearItsPicture) {
  const Stage::TRect<int> rect(10, 20, 30, 40);
  EXPECT_TRUE(Level_Board::HitTestElement(rect, {10, 20}));
  EXPECT_TRUE(Level_Board::HitTestElement(rect, {39, 59}));
  EXPECT_FALSE(Level_Board::HitTestElement(rect, {40, 20}));
  EXPECT_FALSE(Level_Board::HitTestElement(rect, {9, 30}));
}

}  // namespace
