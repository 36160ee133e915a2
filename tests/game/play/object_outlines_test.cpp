// The developer's object outlines: hidden objects still in the scene by
// kind (the tap's target filled), puzzle objects by state with their letters.
#include "game/play/object_outlines.h"

#include <gtest/gtest.h>

#include "tests/game/play/hidden_object_fixture.h"
#include "tests/game/play/puzzle_test_support.h"

namespace {

using HiddenOutlinesTest = BoardNormalFXTest;

TEST_F(HiddenOutlinesTest, ObjectsStillInTheSceneAreOutlinedByKind) {
  GameObjectNormal& door = Add("Hall.Door", kJumpObj, 100.0f);
  GameObjectNormal& cup = Add("Hall.Cup", kFreeObj, 200.0f);
  Add("Hall.Gone", kFreeObj, 300.0f).SetState(GameObjectNormal::kFinished);
  const std::vector<ObjectOutline> outlines = HiddenObjectOutlines(host.objects, &cup);
  ASSERT_EQ(outlines.size(), 2u);
  EXPECT_EQ(outlines[0].rect, door.GetBounds());
  EXPECT_FALSE(outlines[0].filled);
  EXPECT_TRUE(outlines[1].filled);
  const Color grey(192, 192, 192, 230);
  EXPECT_NE(outlines[0].colour.r, grey.r);  // a jump has its own colour
  EXPECT_EQ(outlines[1].colour.r, grey.r);
  EXPECT_EQ(outlines[1].colour.a, grey.a);
}

class PuzzleOutlinesTest : public puzzletest::PuzzleTest {};

TEST_F(PuzzleOutlinesTest, PuzzleObjectsAreLetteredByWhatTheyAre) {
  Place("Lock", PuzzleObjectDesc::kMount, {0, 1});
  Piece("Key");
  Piece("Gem");
  Build();
  Object("Key").carried = true;
  Object("Gem").enabled = GameObjectPuzzle::kWaiting;
  Object("Gem").revealed = true;
  const std::vector<ObjectOutline> outlines = PuzzleObjectOutlines(level.PuzzleObjects());
  ASSERT_EQ(outlines.size(), 3u);
  EXPECT_EQ(outlines[0].label, "P");
  EXPECT_EQ(outlines[1].label, "EPC");
  EXPECT_EQ(outlines[2].label, "ME");
}

}  // namespace
