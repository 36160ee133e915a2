/*
 * Checks a list of text lines with no window: its contents, sorting, geometry and pointer
 * handling. Lists can be chained through next and prev as the columns of one table, and adding,
 * removing or sorting lines in the first keeps the others at the same rows. The pointer's position
 * sets the hilited row, and a click reports that row to the listener, which writes down what it is
 * told. With a scroll bar attached, the position shifts which line lies under the pointer.
 */
#include "framework/list_widget.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/framework/stock_widget_support.h"

namespace {

// Keeps each call as one line of text, so that a test can compare order and arguments together; a
// hilite line gives the id, the old row and the new one.
struct Recorder : Stage::ListListener {
  void ListClicked(int id, int index, int count) override {
    log.push_back("click " + std::to_string(id) + " " + std::to_string(index) + " " + std::to_string(count));
  }
  void ListClosed(int id) override { log.push_back("closed " + std::to_string(id)); }
  void ListHiliteChanged(int id, int oldIndex, int newIndex) override {
    log.push_back("hilite " + std::to_string(id) + " " + std::to_string(oldIndex) + " " +
                  std::to_string(newIndex));
  }
  std::vector<std::string> log;
};

class List : public ::testing::Test {
 protected:
  stocktest::FixedFont font{6, 20};
  Recorder recorder;
  Stage::ListWidget list{5, &font, &recorder};
};

TEST_F(List, AlphabeticalInsertIgnoresCaseAndChainGetsDashes) {
  Stage::ListWidget second(6, &font, nullptr);
  list.next = &second;
  second.prev = &list;
  list.AddLine("b", false);
  list.AddLine("d", false);
  EXPECT_EQ(list.AddLine("C", true), 1);
  EXPECT_EQ(list.lines, (std::vector<std::string>{"b", "C", "d"}));
  EXPECT_EQ(second.lines, (std::vector<std::string>{"-", "-", "-"}));
  EXPECT_EQ(second.lineColors.size(), 3u);
  EXPECT_EQ(list.AddLine("zz", true), 3);
  list.RemoveLine(1);
  EXPECT_EQ(list.lines, (std::vector<std::string>{"b", "d", "zz"}));
  EXPECT_EQ(second.lines.size(), 3u);
  // An index of -1 removes nothing: "d" is still at 1.
  list.RemoveLine(-1);
  EXPECT_EQ(list.GetLineIdx("d"), 1);
  EXPECT_EQ(list.GetLineIdx("D"), -1);
  list.RemoveAll();
  EXPECT_TRUE(second.lines.empty());
}

// Keys are padded with zeros to maxNumericPlaces; compared as plain text, "100" would come before
// "12" and "7".
TEST_F(List, SortKeysPadToWidthAndSortBothWays) {
  list.maxNumericPlaces = 3;
  for (const char* line : {"100", "7", "12"}) list.AddLine(line, false);
  EXPECT_EQ(list.SortKey(1), "007");
  list.Sort(true);
  EXPECT_EQ(list.lines, (std::vector<std::string>{"7", "12", "100"}));
  list.Sort(false);
  EXPECT_EQ(list.lines, (std::vector<std::string>{"100", "12", "7"}));
}

TEST_F(List, SortCarriesChainedColumnsAndColours) {
  Stage::ListWidget second(6, &font, nullptr);
  list.next = &second;
  second.prev = &list;
  list.AddLine("b", false);
  list.AddLine("a", false);
  second.SetLine(0, "for b");
  second.SetLine(1, "for a");
  // Colours the whole row of "a", the chained column included, and the sort then carries it from
  // row 1 to row 0.
  list.SetColor("a", Color{1, 2, 3, 255});
  list.Sort(true);
  EXPECT_EQ(list.lines, (std::vector<std::string>{"a", "b"}));
  EXPECT_EQ(second.lines, (std::vector<std::string>{"for a", "for b"}));
  EXPECT_EQ(second.lineColors[0].r, 1);
}

// The margins take 8 of the height: (100 - 8) / 20 = 4.6. At height 20 that would give 0.6, which
// is raised to 1.
TEST_F(List, PageSizeFollowsHeight) {
  list.Resize(0, 0, 100, 100);
  EXPECT_NEAR(list.pageSize, 4.6, 1e-6);
  list.Resize(0, 0, 100, 20);
  EXPECT_DOUBLE_EQ(list.pageSize, 1.0);
}

// The row is the y less the top margin of 4, divided by 20: 47 gives row 2, while 90 gives row 4,
// past the three lines, and so -1.
TEST_F(List, HiliteFollowsPointerAndClicksReportTheRow) {
  list.Resize(0, 0, 100, 100);
  for (const char* line : {"a", "b", "c"}) list.AddLine(line, false);
  list.MouseUp(10, 10, 1);  // nothing hilited: nothing reported
  EXPECT_TRUE(recorder.log.empty());
  list.MouseMove(10, 4 + 2 * 20 + 3);
  EXPECT_EQ(list.hiliteIdx, 2);
  list.MouseUp(10, 47, 1);
  list.MouseMove(10, 90);  // below the last line
  EXPECT_EQ(list.hiliteIdx, -1);
  list.MouseMove(10, 1);  // the top margin belongs to the first line
  EXPECT_EQ(list.hiliteIdx, 0);
  list.MouseUp(10, 1, 1);
  list.MouseDrag(10, -30);  // dragged well above the list
  EXPECT_EQ(list.hiliteIdx, -1);
  EXPECT_EQ(recorder.log, (std::vector<std::string>{"hilite 5 -1 2", "click 5 2 1", "hilite 5 2 -1",
                                                    "hilite 5 -1 0", "click 5 0 1", "hilite 5 0 -1"}));
  list.SetSelect(1);
  EXPECT_EQ(list.selectIdx, 1);
}

TEST_F(List, ScrollBarDrivesPositionAndWheelMovesFive) {
  Stage::ScrollbarWidget bar(1, &list);
  list.scrollbar = &bar;
  list.Resize(0, 0, 100, 100);
  bar.ResizeScrollbar(100, 0, 15, 100);
  for (int i = 0; i < 20; ++i) list.AddLine("line " + std::to_string(i), false);
  EXPECT_DOUBLE_EQ(bar.GetMaxValue(), 20.0);
  list.MouseWheel(-1);
  EXPECT_DOUBLE_EQ(list.position, 5.0);
  list.MouseMove(10, 4 + 3);
  EXPECT_EQ(list.hiliteIdx, 5);
  list.MouseWheel(1);
  EXPECT_DOUBLE_EQ(list.position, 0.0);
  EXPECT_EQ(list.GetOptimalHeight(), 20 * 20 + 8);
  EXPECT_EQ(list.GetOptimalWidth(), 7 * 6 + 16);
}

}  // namespace
