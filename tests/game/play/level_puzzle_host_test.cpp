// What a puzzle close-up asks of its level board in real play: a release
// with a belt-pack item on the pointer sends the item back to the belt pack
// (with a penalty mark) and changes nothing of the puzzle; the solved puzzle
// glides the view back to the close-up's own rectangle; a dragged piece
// stays within the close-up's frame picture; the close-up leaves a band of
// the level in view, where a tap closes it; a skipped puzzle shows itself
// solved.
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "framework/view_rect.h"
#include "framework/widget_manager.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/play/belt_pack_widget.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/play/penalty_manager.h"
#include "tests/game/play/location_test_support.h"

namespace {

// The close-up: a frame picture of its own size and one dial to turn right.
constexpr char kLidBoard[] = R"xml(<Board rect="212,134,600,500">
  <Anima path="frame" name="background" pos="512,384,100" image_dummy="600,500"/>
  <Anima path="dial" name="Dial" pos="512,384,10" image_dummy="80,80"/>
</Board>)xml";
constexpr char kLidObjects[] = R"xml(<GameObjects>
  <Win delay="1"><Place path="Dial"/></Win>
  <Place path="Dial" type="click"><DisablingActions><Action num="7"/></DisablingActions>
    <MainState/><State num="1" right=""><Action num="1"/></State></Place>
  <Actions><Action num="1" delay="0"><Image path="Dial" angle="90" angletime="0.1"/></Action>
    <Action num="7"/><Action num="8"><Image path="Dial" angle="135" angletime="0"/></Action></Actions>
</GameObjects>)xml";
class LevelPuzzleHostTest : public locationtest::LocationTestBase {
 protected:
  void SetUp() override {
    EditCurrentProfile() = PlayerProfile();
    EditCurrentProfile().progress.tutorialAnswer = 1;  // no tutorials: the close-up starts at once
    locationtest::HallAndCloseUp content;
    content.closeUp = "Lid";
    content.closeUpBoard = kLidBoard;
    content.closeUpObjects = kLidObjects;
    locationtest::WriteHallAndCloseUp(folder, content);
    LoadLocations();
    board = std::make_unique<Game_Board>("Loc", progress);
    app.GetWidgetManager()->AddWidget(board.get());
    location = board->GetLocationBoard();
    location->TogglePopup(0);
    lid = location->CurrentPopup();
    ASSERT_NE(lid, nullptr);
    shownView = Stage::GetViewRect();
    ASSERT_TRUE(locationtest::StartPuzzle(*lid));
  }
  void TearDown() override {
    if (board && board->GetParent()) board->GetParent()->RemoveWidget(board.get());
    board.reset();
    EditCurrentProfile() = PlayerProfile();
    locationtest::LocationTestBase::TearDown();
  }
  void TapDial() { lid->GetEffects()->MouseUp(*lid, 0, 512, 384, 0); }
  GameObjectPuzzle& Dial() { return *lid->GetPuzzleObjects().at(0); }

  std::unique_ptr<Game_Board> board;
  LocationBoard* location = nullptr;
  Level_Board* lid = nullptr;
  Stage::ViewRect shownView;
};

// A restore of a saved close-up runs the actions due now (time 0) once and
// drops those still to come: they belong to the play the record replaces.
// The objects take their saved states.
TEST_F(LevelPuzzleHostTest, ARestoredPuzzleRunsItsActionsDueNowOnceAndDropsTheRest) {
  lid->SavePuzzleState();  // the dial in its first state
  TapDial();
  ASSERT_NE(Dial().state, 0);
  lid->QueueAction("7", 0.0f);
  lid->QueueAction("8", 5.0f);
  lid->RestorePuzzleState();
  EXPECT_TRUE(Dial().disabled) << "the action due now (it switches the dial off) did not run";
  EXPECT_EQ(Dial().state, 0) << "the saved state";
  EXPECT_FALSE(lid->IsActionPending("7"));
  EXPECT_FALSE(lid->IsActionPending("8")) << "an action still to come is kept";
  const float angle = Dial().anima->GetSprite()->angle;
  lid->UpdateTimedActions(10.0f);
  EXPECT_EQ(Dial().anima->GetSprite()->angle, angle) << "a dropped action ran";
}

TEST_F(LevelPuzzleHostTest, AReleaseWithAHeldItemSendsItBackWithAMarkAndTurnsNothing) {
  ASSERT_TRUE(locationtest::HoldItem(*board, 0));
  ASSERT_EQ(lid->HeldItemId(), "OBJ_KEY");
  const size_t marks = location->GetPenalties()->Size();
  TapDial();
  EXPECT_EQ(lid->HeldItemId(), "");
  EXPECT_EQ(board->GetBeltPack()->GetHeldIndex(), -1);
  ASSERT_EQ(CurrentProfile().inventory.size(), 1u);  // back in the belt pack, not used up
  EXPECT_EQ(CurrentProfile().inventory[0].count, 1);
  EXPECT_EQ(location->GetPenalties()->Size(), marks + 1);
  EXPECT_EQ(Dial().state, 0);
  EXPECT_FALSE(lid->ReturnHeldItem());  // nothing left on the pointer

  TapDial();  // the same tap with empty hands turns the dial
  EXPECT_EQ(Dial().state, 1);
}

TEST_F(LevelPuzzleHostTest, TheSolvedPuzzleGlidesTheViewBackToTheCloseUp) {
  Stage::SetViewRect(Stage::ViewRect(300.0f, 250.0f, 240.0f, 180.0f), true);  // the player zoomed in
  TapDial();
  lid->UpdateF(1.0f);
  ASSERT_TRUE(lid->IsBoardComplete());
  EXPECT_EQ(Stage::GetViewTarget(), shownView);
  EXPECT_GT(Stage::GetViewMoveFactor(), 0.0f);
}

TEST_F(LevelPuzzleHostTest, ABandOfTheLevelAroundTheCloseUpTakesATapBack) {
  // An eighth of the close-up's size on each side, widened to 4:3.
  EXPECT_GT(shownView.width, 600.0f * 1.2f);
  EXPECT_GT(shownView.height, 500.0f * 1.2f);
  ASSERT_GT(lid->GetX(), 20);
  ASSERT_GT(lid->GetY(), 10);
  // A tap in the band left of the close-up reaches the level, which closes it.
  Level_Board* hall = location->CurrentLevel();
  const int x = lid->GetX() / 2, y = lid->GetY() + lid->GetHeight() / 2;
  hall->MouseButtonDown(x, y, 0, 1);
  hall->MouseButtonUp(x, y, 0, 1);
  EXPECT_EQ(location->CurrentPopup(), nullptr);
}

TEST_F(LevelPuzzleHostTest, ASkippedPuzzleShowsItsPlacesInTheirRightStates) {
  lid->ForceComplete();
  EXPECT_EQ(Dial().state, 1);
  EXPECT_TRUE(Dial().IsRight());
  EXPECT_EQ(Dial().enabled, GameObjectPuzzle::kDisabled);  // nothing is left to turn
  // The right state's action turns the dial's picture as a tap would have.
  for (int frame = 0; frame < 30; ++frame) lid->UpdateF(2.0f);
  ASSERT_NE(Dial().GetAnima(), nullptr);
  ASSERT_NE(Dial().GetAnima()->GetSprite(), nullptr);
  EXPECT_NEAR(Dial().GetAnima()->GetSprite()->angle, 90.0 * M_PI / 180.0, 1e-3);
  EXPECT_EQ(lid->GetEffects()->kind, BoardFX::kCompleted);  // once the dial has turned
}

TEST_F(LevelPuzzleHostTest, TheCloseUpsFramePictureAndTheScreenScaleBoundADraggedPiece) {
  EXPECT_EQ(lid->FrameWidth(), 600);
  EXPECT_EQ(lid->FrameHeight(), 500);
  EXPECT_EQ(location->CurrentLevel()->FrameWidth(), 0);  // a full-screen level has no frame
  EXPECT_EQ(lid->ScreenScale(), ScreenSize::scale);
  // Dragged far off, the dial's centre stays its half size inside the frame.
  const Vector2 at = Dial().ClampDragPosition(1000.0f, 384.0f, *lid);
  EXPECT_FLOAT_EQ(at.x, 812.0f - 40.0f);
}

}  // namespace
