// An object's label comes from a press on it: a tap the level took leaves
// the pointer resting on the object and its label shows after its delay.
// A tap a window took (a dialog's, one that closed the close-up) and a board
// shown under the resting pointer (the location after the difficulty's OK,
// a close-up opened by a tap) give what now lies under the pointer no
// label, until a new press there.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "framework/view_rect.h"
#include "framework/widget_manager.h"
#include "game/app/profile_access.h"
#include "game/play/board_fx.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/screens/dialog_manager.h"
#include "tests/game/play/location_test_support.h"

namespace {

constexpr char kStructure[] = R"xml(<GameStructure><Location path="Loc"/></GameStructure>)xml";
constexpr char kLocation[] =
    R"xml(<Location><Levels><Level path="Hall"/><Level path="Lid" Popup=""/></Levels></Location>)xml";
// The vase lies outside the close-up, the door under its knob.
constexpr char kHallBoard[] = R"xml(<Board rect="0,0,1024,768">
  <Anima path="vase" name="Vase" pos="150,650,10" image_dummy="60,60"/>
  <Anima path="door" name="Door" pos="600,350,10" image_dummy="60,60"/>
</Board>)xml";
constexpr char kHallObjects[] = R"xml(<GameObjects>
  <ApplicableObj path="Vase" popup="VASE" PopupDelay="0.2"/><JumpObj path="Door" level="Lid"/>
</GameObjects>)xml";
constexpr char kLidBoard[] = R"xml(<Board rect="400,200,400,300">
  <Anima path="knob" name="Knob" pos="600,350,10" image_dummy="60,60"/>
</Board>)xml";
constexpr char kLidObjects[] =
    R"xml(<GameObjects><ApplicableObj path="Knob" popup="KNOB" PopupDelay="0.2"/></GameObjects>)xml";
constexpr char kDialog[] = "res/locations/Loc/Dialogs/hello.xml";

class HoverLabelTest : public locationtest::LocationTestBase {
 protected:
  void SetUp() override {
    EditCurrentProfile() = PlayerProfile();
    EditCurrentProfile().progress.tutorialAnswer = 1;  // no tutorials
    folder.Write("res/locations/GameStructure.xml", kStructure);
    folder.Write("res/locations/Loc/Location.xml", kLocation);
    folder.Write("res/locations/Loc/Hall/board.xml", kHallBoard);
    folder.Write("res/locations/Loc/Hall/gameobjects.xml", kHallObjects);
    folder.Write("res/locations/Loc/Lid/board.xml", kLidBoard);
    folder.Write("res/locations/Loc/Lid/gameobjects.xml", kLidObjects);
    folder.Write("res/strings/Loc.str.xml",
                 R"xml(<StringTable><String id="VASE" text="A vase"/><String id="KNOB" text="A knob"/></StringTable>)xml");
    locationtest::WriteEmptyCompanionFiles(folder, "Loc");
    folder.Write(kDialog, R"xml(<Dialog><Character id="a" path="A"/>
  <Speaker id="a"><Text text="T" time="60"/></Speaker></Dialog>)xml");
    LoadLocations();
  }
  void TearDown() override {
    Leave();
    locationtest::LocationTestBase::TearDown();
  }
  // The location closed, and the player as at the start.
  void Leave() {
    if (board && board->GetParent()) board->GetParent()->RemoveWidget(board.get());
    board.reset();
    EditCurrentProfile() = PlayerProfile();
    EditCurrentProfile().progress.tutorialAnswer = 1;
  }

  // The location, shown with the pointer resting at a point, its start over.
  void Enter(const Stage::Point2f& pointer) {
    manager().MouseMove(static_cast<int>(pointer.x), static_cast<int>(pointer.y));
    board = std::make_unique<Game_Board>("Loc", progress);
    manager().AddWidget(board.get());
    Level_Board& hall = *board->GetLocationBoard()->CurrentLevel();
    for (int frame = 0; frame < 200 && hall.GetEffects()->kind != BoardFX::kNormal; ++frame) Frame();
    ASSERT_EQ(hall.GetEffects()->kind, BoardFX::kNormal);
  }
  Stage::WidgetManager& manager() { return *app.GetWidgetManager(); }
  void Frame() {
    manager().UpdateFrame();
    manager().UpdateFrameF(5.0f);
  }
  void Tap(const Stage::Point2f& at) {
    manager().MouseDown(static_cast<int>(at.x), static_cast<int>(at.y), 1);
    Frame();
    manager().MouseUp(static_cast<int>(at.x), static_cast<int>(at.y), 1);
  }
  // The label shown after three seconds of the pointer resting (a close-up
  // opened starts in two), or "".
  std::string LabelAfterARest() {
    for (int frame = 0; frame < 60; ++frame) Frame();
    return board->IsHoverPopupShown() ? board->GetHoveredObject()->GetTooltipText() : "";
  }
  // An object's centre on the screen.
  static Stage::Point2f OnScreen(float boardX, float boardY) {
    return Stage::GetViewMatrix().MulPoint(Stage::Point2f{boardX, boardY});
  }

  std::unique_ptr<Game_Board> board;
};

TEST_F(HoverLabelTest, AWindowsTapOrABoardShownUnderThePointerLabelsNothingUntilANewPress) {
  // The hall shows the whole board: where its objects are on the screen.
  Enter(Stage::Point2f{0.0f, 0.0f});
  const Stage::Point2f vase = OnScreen(150, 650), knob = OnScreen(600, 350);
  Leave();
  const struct {
    const char* what;
    Stage::Point2f at;  // where the pointer rests
    std::function<void()> tap;
    const char* label;  // after it
  } cases[] = {
      {"a tap on the vase", vase, [&] { Tap(vase); }, "A vase"},
      {"a tap the dialog took", vase,
       [&] {
         ASSERT_TRUE(board->GetLocationBoard()->StartDialog(kDialog, true));
         Frame();
         Tap(vase);
       },
       ""},
      {"a tap beside the close-up, which closed it", vase,
       [&] {
         board->GetLocationBoard()->GoToBoardByName("Lid", nullptr);
         ASSERT_NE(board->GetLocationBoard()->CurrentPopup(), nullptr);
         Frame();
         Tap(vase);
         ASSERT_EQ(board->GetLocationBoard()->CurrentPopup(), nullptr);
       },
       ""},
      {"a tap on the door, whose close-up opened under the pointer", knob,
       [&] {
         Tap(knob);
         ASSERT_NE(board->GetLocationBoard()->CurrentPopup(), nullptr);
       },
       ""},
      {"the location shown under the resting pointer", vase, [] {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Enter(vase);
    c.tap();
    EXPECT_EQ(LabelAfterARest(), c.label);
    // A new press where the pointer rests labels what it is on.
    manager().MouseDown(static_cast<int>(c.at.x), static_cast<int>(c.at.y), 1);
    EXPECT_EQ(LabelAfterARest(), c.at.x == vase.x ? "A vase" : "A knob");
    manager().MouseUp(static_cast<int>(c.at.x), static_cast<int>(c.at.y), 1);
    Leave();
  }
}

}  // namespace
