// The cut-scene description: every element of "board.xml" by its place in
// the file, the defaults and the values a broken attribute leaves.
#include "game/screens/cutscene_description.h"

#include <gtest/gtest.h>

#include "game/app/content_errors.h"
#include "tests/game/screens/cutscene_test_support.h"

namespace {

// Writes small board.xml texts through the fixture, reads them into a MoveInfo and checks the
// board-wide values and the step list that come out. Read takes the cut-scene's folder and adds
// one PartInfo for each step element it accepts, in file order. Its result tells whether the file
// was there, not whether it was well formed: a missing file gives false, while a broken or empty
// one gives true with the steps gathered up to that point.
class CutSceneDescriptionTest : public cuttest::CutSceneTest {};

TEST_F(CutSceneDescriptionTest, ReadsEveryStepInFileOrder) {
  WriteCutScene("PX_a", R"(<Board EffectTime="0.5" TimeToSkip="4">
  <Music path="intro"/>
  <DisableSkip/>
  <BoardsColor White="0"/>
  <FontColor Black=""/>
  <Scene id="7">
    <Anima path="sky" pos="512,384,100"/>
    <PSystem id="PS_STARS" rect="100,200,300,400" z="5" speed="768,0"/>
    <Texts LetterCoeff="0.5" Table="Other">
      <String value="ONE"/>
      <String/>
    </Texts>
    <StaticTexts><String value="TITLE"/></StaticTexts>
    <Music path="ignored here"/>
  </Scene>
  <Border in="1" id="2"/>
  <Border out="1" id="3"/>
  <Border in="1" out="1" id="4"/>
  <Border id="99"/>
  <Transition in="1" id="5"/>
  <Transition out="1" id="x"/>
  <Transition/>
  <Wait id="8"/>
  <Clear/>
  <Other id="9"/>
  <Scene id="10"><Texts LetterCoeff="fast"/></Scene>
</Board>)");
  MoveInfo info;
  ASSERT_TRUE(info.Read("res/pxs/PX_a"));
  // The second Music element, nested in the Scene, must not replace the board's own.
  EXPECT_EQ(info.music, "intro");
  EXPECT_TRUE(info.disableSkip);
  // The colour is the attribute's name and its value does not matter: White with the value 0 still
  // gives White.
  EXPECT_EQ(info.boardsColor, "White");
  EXPECT_EQ(info.fontColor, "Black");
  EXPECT_FLOAT_EQ(info.effectTime, 0.5f);
  EXPECT_FLOAT_EQ(info.timeToSkip, 4.0f);

  // Each pair is a step's kind and id. A Border with both in and out counts as in, hence {1, 4}. A
  // Border or Transition with neither, like id 99, adds no step, and nor does the unknown Other.
  // An id that is absent or not a number reads as 0, hence {4, 0} and {7, 0}.
  const std::vector<std::pair<int, int>> expected = {{5, 7}, {1, 2}, {2, 3}, {1, 4}, {3, 5},
                                                     {4, 0}, {6, 8}, {7, 0}, {5, 10}};
  ASSERT_EQ(info.steps.size(), expected.size());
  for (size_t i = 0; i < expected.size(); ++i) {
    EXPECT_EQ(info.steps[i]->kind, expected[i].first) << i;
    EXPECT_EQ(info.steps[i]->id, expected[i].second) << i;
  }
  const PartInfo& scene = *info.steps[0];
  ASSERT_EQ(scene.GetAnimas().size(), 1u);
  EXPECT_EQ(scene.GetAnimas().front()->path, "res/pxs/PX_a/sky");  // relative to the cut-scene's folder
  EXPECT_FLOAT_EQ(scene.GetAnimas().front()->pos.x, 240.0f);     // on the 480 x 320 screen
  ASSERT_EQ(scene.GetParts().size(), 1u);
  EXPECT_EQ(scene.GetParts()[0].id, "PS_STARS");
  // Places scale by 480 / 1024, so 100 becomes 46.875 and is cut to 46; speeds scale by 480 / 768,
  // so 768 becomes 480.
  EXPECT_EQ(scene.GetParts()[0].x, 46);
  EXPECT_FLOAT_EQ(scene.GetParts()[0].speed[0], 480.0f);
  // A String without a value keeps its place in the list as an empty text.
  EXPECT_EQ(scene.movingTexts, (std::vector<std::string>{"ONE", ""}));
  EXPECT_EQ(scene.staticTexts, (std::vector<std::string>{"TITLE"}));
  EXPECT_FLOAT_EQ(scene.letterCoeff, 0.5f);
  EXPECT_EQ(scene.table, "Other");
  EXPECT_FLOAT_EQ(info.steps.back()->letterCoeff, PartInfo::kDefaultLetterCoeff);
}

TEST_F(CutSceneDescriptionTest, DefaultsAndBrokenValues) {
  WriteCutScene("PX_b", R"(<Board EffectTime="soon"><BoardsColor white="1"/><Scene/></Board>)");
  MoveInfo info;
  // The folder may also be given with a trailing slash.
  ASSERT_TRUE(info.Read("res/pxs/PX_b/"));
  EXPECT_FLOAT_EQ(info.effectTime, MoveInfo::kDefaultEffectTime);
  EXPECT_FLOAT_EQ(info.timeToSkip, MoveInfo::kDefaultTimeToSkip);
  EXPECT_EQ(info.boardsColor, "");  // the attribute name is matched exactly
  EXPECT_EQ(info.music, "");
  ASSERT_EQ(info.steps.size(), 1u);
  EXPECT_EQ(info.steps[0]->id, 0);
}

TEST_F(CutSceneDescriptionTest, AMissingFileOrABrokenOneEndsTheReading) {
  MoveInfo info;
  EXPECT_FALSE(info.Read("res/pxs/PX_none"));
  EXPECT_TRUE(info.steps.empty());

  WriteCutScene("PX_c", R"(<Board><Wait/><Clear/><Scene><Anima path=)");
  EXPECT_TRUE(info.Read("res/pxs/PX_c"));
  // The Scene counts although the fault lies inside it, since its opening tag was already read.
  EXPECT_EQ(info.steps.size(), 3u);  // what came before the fault

  WriteCutScene("PX_e", "");
  EXPECT_TRUE(info.Read("res/pxs/PX_e"));
  // The same MoveInfo held three steps from the read before, so this also shows that Read starts
  // from an empty list.
  EXPECT_TRUE(info.steps.empty());
  EXPECT_EQ(LastContentError(), "res/pxs/PX_e/board.xml: holds no Board element; the cut-scene has no steps");
}

TEST_F(CutSceneDescriptionTest, ClearingAStepEmptiesItsLists) {
  PartInfo part(PartInfo::kScene, 3);
  part.movingTexts = {"A"};
  part.staticTexts = {"B"};
  // Each list gets an entry first; otherwise the checks for emptiness would pass even if Clear did
  // nothing.
  part.AddPart(BoardPart());
  part.Clear();
  EXPECT_EQ(part.kind, 0);
  EXPECT_TRUE(part.movingTexts.empty());
  EXPECT_TRUE(part.staticTexts.empty());
  EXPECT_TRUE(part.GetParts().empty());
}

}  // namespace
