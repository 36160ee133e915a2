// tutorial.xml: groups with a delay and the tutorials they hold.
#include <gtest/gtest.h>

#include "game/app/content_errors.h"
#include "game/app/level_info.h"
#include "tests/game/app/level_fixture.h"

namespace {

// Writes small tutorial files, loads a level over each and checks which groups and tutorials end
// up in the LevelInfo. The helper wraps a test's markup in the root element and must write the
// file before it loads, since the level is filled during the load. Tests of a missing or damaged
// file skip the helper, so that they control the whole text, and compare the count of content
// errors before and after the load.
class TutorialReaderTest : public LevelFixture {
 protected:
  LevelInfo LoadTutorials(int32_t kind, const std::string& body) {
    Write("tutorial.xml", "<TutorialSystem>" + body + "</TutorialSystem>");
    return Load(kind, "");
  }
};

TEST_F(TutorialReaderTest, GroupsAndTutorials) {
  // Of the six tutorials written, three survive: "early" stands before any group, and the two
  // naming "c" each lack either the dialog or the object.
  LevelInfo level = LoadTutorials(
      LevelInfo::kHiddenObject,
      "<Tutorial object=\"early\" dialog=\"d\"/>"
      "<TutorialGroup delay=\"2.5\" anyone=\"no\">"
      "<Tutorial object=\"a\" dialog=\"a.xml\" found=\"\" DontSkip=\"TRUE\" once=\"\" BoardTime=\"30\"/>"
      "<Tutorial object=\"b\" dialog=\"b.xml\" DontSkip=\"true\" BoardTime=\"x\"/>"
      "<Tutorial object=\"c\"/><Tutorial dialog=\"c.xml\"/></TutorialGroup>"
      "<TutorialGroup><Tutorial object=\"d\" dialog=\"d.xml\"/></TutorialGroup>"
      "<TutorialGroup delay=\"x\"/>");
  ASSERT_EQ(level.tutorialGroups.size(), 2u);
  const TutorialGroupInfo& group = level.tutorialGroups[0];
  EXPECT_EQ(group.enabled, 1);
  // The attribute's presence sets the flag, whatever its value: "no" still gives 1, as the empty
  // found and once do below.
  EXPECT_EQ(group.anyone, 1);
  EXPECT_EQ(group.delay, 2.5f);
  EXPECT_EQ(group.elapsed, 0.0f);
  // The group without delay is not added; its tutorial joins the one before.
  ASSERT_EQ(group.tutorials.size(), 3u);
  const TutorialInfo& a = group.tutorials[0];
  EXPECT_EQ(a.active, 1);
  EXPECT_EQ(a.found, 1);
  EXPECT_EQ(a.object, "a");
  EXPECT_EQ(a.dialog, "a.xml");
  EXPECT_EQ(a.dontSkip, 1);
  EXPECT_EQ(a.once, 1);
  EXPECT_EQ(a.shown, 0);
  EXPECT_EQ(a.boardTime, 30);
  const TutorialInfo& b = group.tutorials[1];
  // Unlike those flags, DontSkip goes by its exact text: "TRUE" gave 1 above, the lower-case
  // "true" gives 0.
  EXPECT_EQ(b.dontSkip, 0);
  EXPECT_EQ(b.boardTime, 0);
  EXPECT_EQ(b.found, 0);
  EXPECT_EQ(group.tutorials[2].object, "d");
  // -1 marks a BoardTime that was not given, distinct from the 0 that the unreadable "x" gives.
  EXPECT_EQ(group.tutorials[2].boardTime, -1);
  // A delay that is no number still adds its group, with a delay of 0; only a missing one does
  // not.
  EXPECT_EQ(level.tutorialGroups[1].delay, 0.0f);
  EXPECT_TRUE(level.tutorialGroups[1].tutorials.empty());
}

TEST_F(TutorialReaderTest, PuzzleLevelsReadNone) {
  // The markup is well formed and would give one group on a hidden object level, so the empty
  // result comes from the level's kind alone.
  LevelInfo puzzle = LoadTutorials(
      LevelInfo::kPuzzle, "<TutorialGroup delay=\"1\"><Tutorial object=\"a\" dialog=\"b\"/></TutorialGroup>");
  EXPECT_TRUE(puzzle.tutorialGroups.empty());
}

TEST_F(TutorialReaderTest, AMissingFileIsNoError) {
  const int told = ContentErrorCount();
  LevelInfo none = Load(LevelInfo::kHiddenObject, "");
  EXPECT_TRUE(none.tutorialGroups.empty());
  EXPECT_EQ(ContentErrorCount(), told);
}

// A level may go without tutorials, but a file that is there and does not
// read whole is told, keeping the groups read before the fault.
TEST_F(TutorialReaderTest, AFileThatDoesNotReadWholeIsTold) {
  const struct {
    std::string text;
    size_t groups;
    std::string told;
  } cases[] = {
      {"", 0, "res/loc/lvl/tutorial.xml: holds no TutorialSystem element; the level has no tutorials"},
      {"<Other><TutorialGroup delay=\"1\"/></Other>", 0,
       "res/loc/lvl/tutorial.xml: holds no TutorialSystem element; the level has no tutorials"},
      {"<TutorialSystem><TutorialGroup delay=\"1\"/><TutorialGroup", 1,
       "res/loc/lvl/tutorial.xml: Unexpected End of File on line 1; the tutorials after it are left out"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    // Taken anew for each case, as the count carries over from one load to the next.
    const int told = ContentErrorCount();
    Write("tutorial.xml", c.text);
    LevelInfo level = Load(LevelInfo::kHiddenObject, "");
    EXPECT_EQ(level.tutorialGroups.size(), c.groups);
    EXPECT_EQ(ContentErrorCount(), told + 1);
    EXPECT_EQ(LastContentError(), c.told);
  }
}

}  // namespace
