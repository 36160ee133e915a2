/*
 * Checks how the text of a board.xml becomes the parts and animas of an MEBoardInfo. Single
 * elements are parsed from memory through ReadPart, mainly to pin down the scaling from board
 * units to screen units; whole files are written to a mounted folder and read with Read. Scaling
 * happens while reading, so the screen size has to be set before either call. Unusable files still
 * count as read: they leave an empty board and a message in LastContentError.
 */
#include "game/screens/board_description.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/xml_parser.h"
#include "game/app/content_errors.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

// Wraps the attributes in one PSystem element and parses that. A test that depends on the screen
// size must open its ScreenScope before calling this.
BoardPart ReadPart(const std::string& attributes) {
  XMLParser parser;
  const std::string text = "<PSystem " + attributes + "/>";
  EXPECT_TRUE(parser.OpenMemory("part.xml", text.data(), text.size()));
  XMLElement element;
  EXPECT_TRUE(parser.NextElement(element));
  BoardPart part;
  EXPECT_TRUE(MEBoardInfo::ReadPart(element, part));
  return part;
}

struct RectCase {
  bool retina;
  const char* rect;
  int x, y, w, h;
};

class BoardPartRect : public testing::TestWithParam<RectCase> {};

// x and width scale by screen width / 1024, y and height by screen height / 768. On 480 x 320, 100
// gives 46.875, kept as 46, and -10 gives -4.69, kept as -4 where rounding down would give -5.
// Missing or unreadable numbers become 0, and a fifth one is ignored.
TEST_P(BoardPartRect, ScalesFromTheBoardTruncatingTowardZero) {
  const RectCase& c = GetParam();
  menutest::ScreenScope screen(c.retina);
  const BoardPart part = ReadPart(std::string("rect=\"") + c.rect + "\"");
  EXPECT_EQ(part.x, c.x);
  EXPECT_EQ(part.y, c.y);
  EXPECT_EQ(part.width, c.w);
  EXPECT_EQ(part.height, c.h);
}

INSTANTIATE_TEST_SUITE_P(
    Table, BoardPartRect,
    testing::Values(RectCase{false, "100,200", 46, 83, 0, 0}, RectCase{false, "-10,0,0,0", -4, 0, 0, 0},
                    RectCase{true, "100,200,1024,768", 93, 166, 960, 640}, RectCase{false, "", 0, 0, 0, 0},
                    RectCase{false, "abc,7,8,9,10", 0, 2, 3, 3},
                    // Values near the int range scale without overflow.
                    RectCase{true, "2147483647,-2147483648", 2013265919, -1789569706, 0, 0}));

// Both components use the screen width over 768, unlike rect: 384 * 480 / 768 = 240. A single
// number leaves the second component at 0.
TEST(BoardPart, SpeedAndTileDistanceFollowWidthOver768) {
  {
    menutest::ScreenScope screen(false);
    const BoardPart part = ReadPart("speed=\"768,0\" tiledist=\"384\"");
    EXPECT_FLOAT_EQ(part.speed[0], 480.0f);
    EXPECT_FLOAT_EQ(part.speed[1], 0.0f);
    EXPECT_FLOAT_EQ(part.tiledist[0], 240.0f);
    EXPECT_FLOAT_EQ(part.tiledist[1], 0.0f);
  }
  menutest::ScreenScope screen(true);
  EXPECT_FLOAT_EQ(ReadPart("speed=\"768,0\"").speed[0], 960.0f);
}

TEST(BoardPart, IdDepthAndSwitchable) {
  const BoardPart part = ReadPart("id=\"PS_FIRE\" z=\"-2.5\" switchable=\"false\"");
  EXPECT_EQ(part.id, "PS_FIRE");
  EXPECT_FLOAT_EQ(part.z, -2.5f);
  // The attribute's presence decides: even the text "false" makes the part switchable, and only
  // leaving it out does not.
  EXPECT_TRUE(part.switchable);
  const BoardPart plain = ReadPart("z=\"deep\"");
  EXPECT_FALSE(plain.switchable);
  EXPECT_EQ(plain.z, 0.0f);
  EXPECT_TRUE(plain.id.empty());
}

class BoardDescriptionTest : public testing::Test {
 protected:
  restest::MountedFolder folder_;
  menutest::ScreenScope screen_{false};
  MEBoardInfo board_;
};

TEST_F(BoardDescriptionTest, MissingFileIsAnEmptyBoard) {
  EXPECT_TRUE(board_.Read("res/nothing"));
  EXPECT_TRUE(board_.GetAnimas().empty());
  EXPECT_TRUE(board_.GetParts().empty());
  EXPECT_TRUE(board_.GetDirectory().empty());
  EXPECT_EQ(LastContentError(), "res/nothing/board.xml: cannot be opened; the board is bare");
}

TEST_F(BoardDescriptionTest, ReadsDirectChildrenOfBoardInFileOrder) {
  folder_.Write("res/mainmenu/board.xml",
                "<Board z=\"3\">text<Anima path=\"a.png\" pos=\"1024,768\"/>"
                "<PSystem id=\"PS_ONE\"/><Group><PSystem id=\"PS_NESTED\"/><Anima path=\"n.png\"/></Group>"
                "<Other/><PSystem id=\"PS_TWO\" rect=\"1024\"></PSystem><Anima path=\"b/c.png\"/></Board>");
  // The second pass reads into the same board, so the unchanged counts also show that the lists
  // are not appended to.
  for (const char* directory : {"res/mainmenu", "res/mainmenu/"}) {
    EXPECT_TRUE(board_.Read(directory));
    EXPECT_EQ(board_.GetDirectory(), "res/mainmenu/");
    ASSERT_EQ(board_.GetParts().size(), 2u);
    EXPECT_EQ(board_.GetParts()[0].id, "PS_ONE");
    EXPECT_EQ(board_.GetParts()[1].id, "PS_TWO");
    EXPECT_EQ(board_.GetParts()[1].x, 480);
    ASSERT_EQ(board_.GetAnimas().size(), 2u);
    // Paths are kept as written, without the board's directory.
    EXPECT_EQ(board_.GetAnimas().front()->path, "a.png");
    EXPECT_EQ(board_.GetAnimas().back()->path, "b/c.png");
  }
}

TEST_F(BoardDescriptionTest, OtherRootContributesNothing) {
  folder_.Write("res/other/board.xml",
                "<Level_Board><PSystem id=\"PS_ONE\"/><Anima path=\"a\"/></Level_Board>");
  EXPECT_TRUE(board_.Read("res/other"));
  EXPECT_TRUE(board_.GetParts().empty());
  EXPECT_TRUE(board_.GetAnimas().empty());
  // The file was opened, so the directory is kept, unlike for a missing file.
  EXPECT_EQ(board_.GetDirectory(), "res/other/");
  EXPECT_EQ(LastContentError(), "res/other/board.xml: holds no Board element; the board is bare");
}

TEST_F(BoardDescriptionTest, BrokenXmlKeepsWhatCameBefore) {
  folder_.Write("res/broken/board.xml", "<Board><PSystem id=\"PS_ONE\"/><PSystem id=<<</Board>");
  EXPECT_TRUE(board_.Read("res/broken"));
  ASSERT_EQ(board_.GetParts().size(), 1u);
  EXPECT_EQ(board_.GetParts()[0].id, "PS_ONE");
}

TEST_F(BoardDescriptionTest, ASecondReadReplacesTheFirst) {
  folder_.Write("res/one/board.xml", "<Board><PSystem id=\"PS_ONE\"/><Anima path=\"a\"/></Board>");
  folder_.Write("res/two/board.xml", "<Board><PSystem id=\"PS_TWO\"/></Board>");
  EXPECT_TRUE(board_.Read("res/one"));
  EXPECT_TRUE(board_.Read("res/two"));
  ASSERT_EQ(board_.GetParts().size(), 1u);
  EXPECT_EQ(board_.GetParts()[0].id, "PS_TWO");
  EXPECT_TRUE(board_.GetAnimas().empty());
  EXPECT_EQ(board_.GetDirectory(), "res/two/");
  // A failed read must clear the previous board as well.
  EXPECT_TRUE(board_.Read("res/none"));
  EXPECT_TRUE(board_.GetParts().empty());
  EXPECT_TRUE(board_.GetDirectory().empty());
}

}  // namespace
