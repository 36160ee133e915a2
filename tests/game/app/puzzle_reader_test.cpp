// The puzzle sections of gameobjects.xml: places and their states, platforms,
// groups, timed actions and the hint and mouse-over entries.
#include <gtest/gtest.h>

#include <vector>

#include "game/app/level_info.h"
#include "tests/game/app/level_fixture.h"

namespace {

// Every body is read as a puzzle level unless a test calls Load itself with another type, so the
// tests differ mainly in the XML they pass.
class PuzzleReaderTest : public LevelFixture {
 protected:
  LevelInfo LoadPuzzle(const std::string& body) { return Load(LevelInfo::kPuzzle, body); }
  // The pointers lead into level.puzzles, so the LevelInfo must outlive the returned list and its
  // puzzles must not change meanwhile. The vector gives access by position.
  static std::vector<const PuzzleObjectDesc*> Records(const LevelInfo& level) {
    std::vector<const PuzzleObjectDesc*> list;
    for (const PuzzleObjectDesc& desc : level.puzzles) list.push_back(&desc);
    return list;
  }
};

TEST_F(PuzzleReaderTest, PlaceStatesAndWhatTheirChildrenJoin) {
  LevelInfo level = LoadPuzzle(
      "<Place path=\"p\" type=\"apply\">"
      "<Element path=\"e\"/>"
      "<MainState right=\"\"><Sound path=\"s0\"/></MainState>"
      "<State num=\"2\" locked=\"\" item=\"OBJ_i\"><Sound path=\"s1\" looped=\"\" PanCoeff=\"0.5\" "
      "delay=\"x\"/>"
      "<List allcomb=\"\"><a/><b/></List><Action num=\"1\"/><Action num=\"\"/><Dialog "
      "path=\"d.xml\"/></State>"
      "<State num=\"0\"><Sound path=\"s2\"/><List><c/></List></State>"
      "<State num=\"x\"/>"
      "<DisablingActions><Action num=\"9\"/><Action/></DisablingActions>"
      "</Place>");
  auto records = Records(level);
  ASSERT_EQ(records.size(), 1u);
  const PuzzleObjectDesc& place = *records[0];
  EXPECT_EQ(place.puzzleKind, PuzzleObjectDesc::kPlace);
  EXPECT_EQ(place.placeType, PuzzleObjectDesc::kApply);
  EXPECT_EQ(place.index, 0);
  // The path attribute alone is "p"; the reader has put the level's folder in front of it.
  EXPECT_EQ(place.fullPath, "res/loc/lvl/p");
  ASSERT_EQ(place.elementPaths.size(), 1u);
  // Four state elements leave two records: MainState becomes num 0 and num="2" follows it, while
  // num="0" and num="x" make none.
  ASSERT_EQ(place.states.size(), 2u);
  EXPECT_EQ(place.states[0].num, 0);
  // An attribute that is present but empty counts as set, so right="" gives 1, as locked="" does
  // below.
  EXPECT_EQ(place.states[0].right, 1);
  EXPECT_EQ(place.states[0].itemCount, 0);
  const PlaceState& second = place.states[1];
  EXPECT_EQ(second.num, 2);
  EXPECT_EQ(second.locked, 1);
  EXPECT_EQ(second.item, "OBJ_i");
  // No count is written in the XML: naming an item gives 1, and the main state, which names none,
  // has 0.
  EXPECT_EQ(second.itemCount, 1);
  // The Action with an empty num adds nothing, so "1" stands alone.
  EXPECT_EQ(second.actions, (std::vector<PooledString>{"1"}));
  EXPECT_EQ(second.dialogPath, "d.xml");
  // The num="0" state's List joins the state before it.
  ASSERT_EQ(second.lists.size(), 2u);
  EXPECT_EQ(second.lists[0].allcomb, 1);
  EXPECT_EQ(second.lists[0].names, (std::vector<PooledString>{"a", "b"}));
  EXPECT_EQ(second.lists[1].names, (std::vector<PooledString>{"c"}));
  ASSERT_EQ(place.sounds.size(), 3u);
  // A sound's event is the position of its state in states, not the state's num: s1 sits in the
  // state with num 2 but gets 1. s2, from the num="0" element that made no record, also gets 1,
  // the last state's position.
  EXPECT_EQ(place.sounds[0].event, 0u);
  EXPECT_EQ(place.sounds[1].event, 1u);
  EXPECT_TRUE(place.sounds[1].looped);
  EXPECT_EQ(place.sounds[1].panCoeff, 0.5f);
  // Text that is no number reads as 0 here, whereas an Action's delay falls back to -1.
  EXPECT_EQ(place.sounds[1].delay, 0.0f);
  EXPECT_EQ(place.sounds[2].path, "s2");
  EXPECT_EQ(place.sounds[2].event, 1u);
  EXPECT_EQ(place.disablingActions, (std::vector<PooledString>{"9"}));
}

TEST_F(PuzzleReaderTest, PlaceTypesGridAndChanges) {
  LevelInfo level = LoadPuzzle(
      "<Place path=\"a\" type=\"tangram\" gridSize=\"4\" gridStep=\"2.5\"><MainState>"
      "<ChangePlaceState place=\"b\" state=\"1\" operation=\"plus\"/><ChangePlaceState place=\"b\" "
      "operation=\"x\"/>"
      "<ChangePlaceLock place=\"b\"/><ChangePlaceLock place=\"b\" lock=\"0\"/>"
      "<Change path=\"o\"/><Change path=\"o\" state=\"2\"/></MainState></Place>"
      "<Place path=\"b\" type=\"Click\" gridSize=\"-1\"/>"
      "<Anima path=\"c\"/>");
  auto records = Records(level);
  ASSERT_EQ(records.size(), 3u);
  EXPECT_EQ(records[0]->placeType, PuzzleObjectDesc::kTangram);
  EXPECT_EQ(records[0]->gridSize, 4);
  EXPECT_EQ(records[0]->gridStep[0], 2.5f);
  // One number fills the first component and leaves the second at 0.
  EXPECT_EQ(records[0]->gridStep[1], 0.0f);
  const PlaceState& state = records[0]->states[0];
  ASSERT_EQ(state.placeChanges.size(), 2u);
  EXPECT_EQ(state.placeChanges[0].operation, PlaceStateChange::kPlus);
  EXPECT_EQ(state.placeChanges[0].state, 1);
  // An unknown operation does not drop the entry but falls back to kSet, and -10000 stands for the
  // state that was not given. The object changes below use the same value.
  EXPECT_EQ(state.placeChanges[1].operation, PlaceStateChange::kSet);
  EXPECT_EQ(state.placeChanges[1].state, -10000);
  ASSERT_EQ(state.lockChanges.size(), 2u);
  // A lock change without a lock attribute locks; lock="0" unlocks.
  EXPECT_TRUE(state.lockChanges[0].lock);
  EXPECT_FALSE(state.lockChanges[1].lock);
  ASSERT_EQ(state.objectChanges.size(), 2u);
  EXPECT_EQ(state.objectChanges[0].state, -10000);
  EXPECT_EQ(state.objectChanges[1].state, 2);
  // "Click" matches no place type, yet the Place is still recorded, and its negative gridSize
  // becomes 0.
  EXPECT_EQ(records[1]->placeType, PuzzleObjectDesc::kTypeNone);
  EXPECT_EQ(records[1]->gridSize, 0);
  EXPECT_EQ(records[2]->puzzleKind, PuzzleObjectDesc::kAnima);
  // The index runs on across kinds: the Anima follows two Places and so gets 2.
  EXPECT_EQ(records[2]->index, 2);
}

TEST_F(PuzzleReaderTest, PlatformsAndTheirElements) {
  LevelInfo level = LoadPuzzle(
      "<Platform name=\"p\" path=\"pp\" rect=\"1,2,3,4\"><Element path=\"e1\" standact=\"1\" moveact=\"2\" "
      "standsound=\"a\" badsound=\"d\"/><DisablingActions><Action num=\"5\"/></DisablingActions></Platform>"
      "<Platform name=\"skipped\"><Element path=\"e2\"/></Platform>"
      "<Platform name=\"wide\" rect=\"0,0,10\"/>");
  // A rect is needed for a platform record, though three numbers are enough. "skipped" has none,
  // so its Element e2 joins the platform before it, the first one.
  ASSERT_EQ(level.platforms.size(), 2u);
  const PlatformInfo& first = level.platforms[0];
  EXPECT_EQ(first.rect[3], 4);
  EXPECT_EQ(first.elementPaths, (std::vector<PooledString>{"e1", "e2"}));
  EXPECT_EQ(first.disablingActions, (std::vector<PooledString>{"5"}));
  EXPECT_EQ(level.platforms[1].name, "wide");
  auto records = Records(level);
  // Each Element also becomes a puzzle record of its own, even e2, which has neither actions nor
  // sounds.
  ASSERT_EQ(records.size(), 2u);
  const PuzzleObjectDesc& element = *records[0];
  EXPECT_EQ(element.puzzleKind, PuzzleObjectDesc::kPlatformElement);
  // The four states are made from the Element's attributes, not from child tags. standact fills
  // state 0 and moveact state 1; standsound and badsound carry events 0 and 3, so a missing sound
  // in between does not shift the later ones.
  ASSERT_EQ(element.states.size(), 4u);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(element.states[i].num, i);
  EXPECT_EQ(element.states[0].actions, (std::vector<PooledString>{"1"}));
  EXPECT_EQ(element.states[1].actions, (std::vector<PooledString>{"2"}));
  ASSERT_EQ(element.sounds.size(), 2u);
  EXPECT_EQ(element.sounds[0].event, 0u);
  EXPECT_EQ(element.sounds[1].event, 3u);
  EXPECT_EQ(element.sounds[1].path, "d");
}

TEST_F(PuzzleReaderTest, ActionsAndTheirChildren) {
  LevelInfo level = LoadPuzzle(
      "<Actions><Action num=\"1\" delay=\"x\"><PS path=\"PS_A\" live=\"2\"/><PS path=\"PS_B\" live=\"0\"/>"
      "<Image path=\"i\" color=\"255,0,0\" colortime=\"0.5\" pos=\"1,2\" movetime=\"x\" moveacc=\"inc\" "
      "angleacc=\"spin\" angletime=\"2\" distance=\"\"/></Action>"
      "<Action><Image path=\"j\" color=\"300\" colortime=\"1\" moveacc=\"dec\" angle=\"x\" angletime=\"1\"/>"
      "<Anima.Container ID=\"A\" Action=\"START\" Speed=\"x\"/><Anima.Container ID=\"B\" Action=\"start\" "
      "Speed=\"2\"/></Action>"
      "<Action num=\"2\" delay=\"0.5\"/></Actions>");
  // The Action without num makes no record, and its Image and Anima.Container children go to the
  // action with num 1.
  ASSERT_EQ(level.actions.size(), 2u);
  const PuzzleAction& first = level.actions[0];
  // A delay that cannot be read becomes -1.
  EXPECT_EQ(first.delay, -1.0f);
  ASSERT_EQ(first.particles.size(), 2u);
  // Any non-zero number tried here counts as live: "2" is true, "0" false.
  EXPECT_TRUE(first.particles[0].live);
  EXPECT_FALSE(first.particles[1].live);
  ASSERT_EQ(first.images.size(), 2u);  // the second from the Action without num
  const ActionImage& i = first.images[0];
  EXPECT_EQ(i.color.r, 255);
  // Three components leave alpha at 0, not at 255.
  EXPECT_EQ(i.color.a, 0);
  EXPECT_EQ(i.colorTime, 0.5f);
  EXPECT_EQ(i.pos[0], 1.0f);
  EXPECT_EQ(i.pos[2], 0.0f);
  EXPECT_EQ(i.moveTime, -1.0f);
  EXPECT_EQ(i.moveAcc, kAccInc);
  EXPECT_EQ(i.angleAcc, kAccNone);
  // angletime="2" is not taken here, where there is no angle attribute. Image j has angle="x", and
  // its angletime of 1 is taken although the angle itself stays -1.
  EXPECT_EQ(i.angleTime, -1.0f);
  // Present but empty gives 1, not 0.
  EXPECT_EQ(i.distance, 1);
  const ActionImage& j = first.images[1];
  // The component is stored as written, without clamping to 255; only the colour time is held
  // back.
  EXPECT_EQ(j.color.r, 300);
  EXPECT_EQ(j.colorTime, -1.0f);  // out of range: colortime not read
  EXPECT_EQ(j.moveAcc, kAccDec);
  EXPECT_EQ(j.angle, -1.0f);
  EXPECT_EQ(j.angleTime, 1.0f);
  ASSERT_EQ(first.animas.size(), 2u);
  // Only the exact spelling "START" starts the animation; "start" reads as false. An unreadable
  // Speed becomes 1.
  EXPECT_TRUE(first.animas[0].start);
  EXPECT_EQ(first.animas[0].speed, 1.0f);
  EXPECT_FALSE(first.animas[1].start);
  EXPECT_EQ(first.animas[1].speed, 2.0f);
  EXPECT_EQ(level.actions[1].delay, 0.5f);
}

TEST_F(PuzzleReaderTest, LinksGroupsHintsAndMouseOver) {
  LevelInfo level = LoadPuzzle(
      "<Link><Place path=\"a\" link=\"b\"/><Other path=\"x\"/></Link>"
      "<Group path=\"g\"><m1/><m2/></Group>"
      "<HintSystem><Object path=\"h\" Dialog_path=\"d.xml\"/></HintSystem>"
      "<NoHint><Object path=\"n\" numshow=\"3\"/><Object path=\"n2\" numshow=\"\"/></NoHint>"
      "<MouseOnActions><Object path=\"m\" numOn=\"1\" numOff=\"2\"/></MouseOnActions>");
  // The Other child of Link makes no record. The Place's missing delay reads as -10, a different
  // fallback from the -1 of an Action.
  ASSERT_EQ(level.links.size(), 1u);
  EXPECT_EQ(level.links[0].delay, -10.0f);
  EXPECT_EQ(level.links[0].flags, 0);
  ASSERT_EQ(level.groups.size(), 1u);
  // The members are the tag names of the group's children.
  EXPECT_EQ(level.groups[0].members, (std::vector<std::string>{"m1", "m2"}));
  ASSERT_EQ(level.hintDialogs.size(), 1u);
  EXPECT_EQ(level.hintDialogs[0].dialogPath, "d.xml");
  ASSERT_EQ(level.noHints.size(), 2u);
  EXPECT_EQ(level.noHints[0].numshow, 3);
  // The counter is not in the XML and begins at 1. An empty numshow gives -1, so it stays distinct
  // from a written number such as 3.
  EXPECT_EQ(level.noHints[0].counter, 1);
  EXPECT_EQ(level.noHints[1].numshow, -1);
  ASSERT_EQ(level.mouseOnActions.size(), 1u);
  EXPECT_EQ(level.mouseOnActions[0].numOff, "2");
}

// With no MainState before it, the num="0" state has no earlier state to join, so its sound and
// list are dropped while the Place stays. The PS is lost likewise, since no numbered Action
// precedes it.
TEST_F(PuzzleReaderTest, ChildrenWithoutTheirRecordAreIgnored) {
  LevelInfo level = LoadPuzzle(
      "<Place path=\"p\"><State num=\"0\"><Sound path=\"s\"/><List><a/></List></State></Place>"
      "<Platform/><Group/><Actions><Action><PS path=\"x\"/></Action></Actions>");
  ASSERT_EQ(level.puzzles.size(), 1u);
  EXPECT_TRUE(level.puzzles.front().states.empty());
  EXPECT_TRUE(level.puzzles.front().sounds.empty());
  EXPECT_TRUE(level.actions.empty());
}

TEST_F(PuzzleReaderTest, HiddenObjectElementsMeanNothingInAPuzzleAndTheReverse) {
  LevelInfo puzzle = LoadPuzzle("<FreeObj path=\"f\"/><Place path=\"p\"/>");
  EXPECT_TRUE(puzzle.objects.empty());
  EXPECT_EQ(puzzle.puzzles.size(), 1u);
  LevelInfo hidden = Load(LevelInfo::kHiddenObject, "<FreeObj path=\"f\"/><Place path=\"p\"/>");
  EXPECT_EQ(hidden.objects.size(), 1u);
  EXPECT_TRUE(hidden.puzzles.empty());
  // Type 7 is neither of the two kinds: both object and puzzle elements are passed over, but the
  // Win list is still read.
  LevelInfo other = Load(7, "<FreeObj path=\"f\"/><Place path=\"p\"/><Win><Object path=\"w\"/></Win>");
  EXPECT_TRUE(other.objects.empty());
  EXPECT_TRUE(other.puzzles.empty());
  EXPECT_EQ(other.winList.size(), 1u);
}

}  // namespace
