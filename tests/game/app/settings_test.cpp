/*
 * Writes small Settings.xml texts into a mounted folder, reads them into a GameSettings and checks
 * which values change. What happens to an omitted or malformed attribute depends on the field:
 * some keep their value, others are reset. Failures to open the file or to find a Settings element
 * are checked through LastContentError. The last test works on the global Settings record instead
 * of the fixture's own.
 */
#include "game/app/settings.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/xml_parser.h"
#include "game/app/content_errors.h"
#include "tests/engine/resource_test_support.h"

namespace {

class SettingsTest : public testing::Test {
 protected:
  // Reads a Settings.xml of that text into a fresh record; the number of
  // progress steps taken.
  int Read(const std::string& text) {
    folder_.Write("res/locations/Settings.xml", text);
    int steps = 0;
    // Success means the file could be opened: the empty and the cut-off texts below pass this
    // check too.
    EXPECT_TRUE(ReadSettingsFile("res/locations/Settings.xml", settings_, [&steps] { ++steps; }));
    return steps;
  }

  restest::MountedFolder folder_;
  // gtest builds a new fixture for each test, so every test starts from the default values.
  GameSettings settings_;
};

TEST_F(SettingsTest, NoFileKeepsTheDefaults) {
  EXPECT_FALSE(ReadSettingsFile("res/locations/Settings.xml", settings_, nullptr));
  EXPECT_EQ(LastContentError(),
            "res/locations/Settings.xml: cannot be opened; the settings keep their defaults");
  EXPECT_EQ(settings_.TaskList_MaxNumLines, 5);
  EXPECT_EQ(settings_.PuzzleFadeColor, Color(0, 0, 0, 200));
  EXPECT_EQ(settings_.ShowDialogTime, 100.0f);
  EXPECT_EQ(settings_.TooltipDelay, -1.0f);
  EXPECT_EQ(settings_.CircleSpeed, 40.0f);
  EXPECT_EQ(settings_.HintRadius, 1);
}

TEST_F(SettingsTest, AnEmptyElementResetsTheLineCountAndFadeColourOnly) {
  Read("<Settings/>");
  // The default of 5 lines is replaced by 0, and the fade colour's alpha of 200 goes to 0 as well.
  EXPECT_EQ(settings_.TaskList_MaxNumLines, 0);
  EXPECT_EQ(settings_.PuzzleFadeColor, Color(0, 0, 0, 0));
  EXPECT_EQ(settings_.HintRadius, 1);
  EXPECT_EQ(settings_.OpenContainerTime, 1.0f);
  EXPECT_EQ(settings_.PuzzleFadeTime, 5.0f);
  EXPECT_EQ(settings_.PanaramaCoefficient, 0.15f);
  EXPECT_EQ(settings_.DefaultDialogTextColor, Color(0, 0, 0, 255));
}

TEST_F(SettingsTest, PairsTakeOneOrTwoValues) {
  Read(
      "<Settings HintFillUpTime=\"30\" HintTimeStep=\"30,45\" SkipPuzzleFillUpTime=\"1,2,3\""
      " SkipPuzzleTimeStep=\"1e2\" TaskListPosLeftTop=\"\"/>");
  EXPECT_EQ(settings_.HintFillUpTime[0], 30.0f);
  // A single number sets the first value and leaves the second at 0; in "1,2,3" the third is
  // ignored.
  EXPECT_EQ(settings_.HintFillUpTime[1], 0.0f);
  EXPECT_EQ(settings_.HintTimeStep[0], 30.0f);
  EXPECT_EQ(settings_.HintTimeStep[1], 45.0f);
  EXPECT_EQ(settings_.SkipPuzzleFillUpTime[1], 2.0f);
  // Pairs accept an exponent, which single floats refuse.
  EXPECT_EQ(settings_.SkipPuzzleTimeStep[0], 100.0f);
  EXPECT_EQ(settings_.TaskListPosLeftTop[0], 0.0f);
}

TEST_F(SettingsTest, SingleFloatsArePlainDecimalsOnly) {
  Read(
      "<Settings CircleSpeed=\"1e2\" CircleDelay=\"+1\" PuzzleFadeTime=\"2.5\" TooltipDelay=\"-0.5\""
      " TaskFadeTime=\" 3\"/>");
  // Exponent, plus sign and leading space are each refused, leaving the default in place.
  EXPECT_EQ(settings_.CircleSpeed, 40.0f);
  EXPECT_EQ(settings_.CircleDelay, 0.0f);
  EXPECT_EQ(settings_.PuzzleFadeTime, 2.5f);
  EXPECT_EQ(settings_.TooltipDelay, -0.5f);
  EXPECT_EQ(settings_.TaskFadeTime, 1.0f);
}

TEST_F(SettingsTest, IntegersAndColours) {
  Read(
      "<Settings HintRadius=\"abc\" TaskList_MaxNumLines=\"0x0A\" PuzzleFadeColor=\"255,0,0\""
      " DefaultDialogTextColor=\"10,20\"/>");
  EXPECT_EQ(settings_.HintRadius, 1);
  // Hexadecimal is accepted: 0x0A is 10.
  EXPECT_EQ(settings_.TaskList_MaxNumLines, 10);
  // Components left out become 0, alpha included, so the default alpha does not survive a partial
  // colour.
  EXPECT_EQ(settings_.PuzzleFadeColor, Color(255, 0, 0, 0));
  EXPECT_EQ(settings_.DefaultDialogTextColor, Color(10, 20, 0, 0));
}

TEST_F(SettingsTest, OnlyTopLevelSettingsApplyInFileOrder) {
  int steps = Read(
      "<Settings HintRadius=\"3\" ShowDialogTime=\"7\"/>\n"
      "<Other><Settings HintRadius=\"9\" CircleSpeed=\"1\"/></Other>\n"
      "<Settings TaskList_MaxNumLines=\"4\"/>\n");
  // The later element resets what it omits by the per-field rules.
  EXPECT_EQ(settings_.HintRadius, 1);
  EXPECT_EQ(settings_.TaskList_MaxNumLines, 4);
  EXPECT_EQ(settings_.ShowDialogTime, 7.0f);
  EXPECT_EQ(settings_.CircleSpeed, 40.0f);
  EXPECT_GE(steps, 6);
}

TEST_F(SettingsTest, AFileWithoutSettingsIsTold) {
  Read("");
  EXPECT_EQ(settings_.TaskList_MaxNumLines, 5);
  EXPECT_EQ(LastContentError(),
            "res/locations/Settings.xml: holds no Settings element; the settings keep their defaults");
}

TEST_F(SettingsTest, AParseErrorKeepsWhatCameBefore) {
  Read("<Settings ShowDialogTime=\"7\"/>\n<Settings ShowDialogTime=\"8\"\n");
  // The first element was applied before the parser met the unfinished second one, whose 8 is
  // never stored.
  EXPECT_EQ(settings_.ShowDialogTime, 7.0f);
}

TEST(SettingsValuesTest, DifficultyIndexAndPan) {
  EXPECT_EQ(DifficultyIndex(-1), 0);
  EXPECT_EQ(DifficultyIndex(1), 1);
  EXPECT_EQ(DifficultyIndex(5), 1);
  // Settings is global, so the coefficient is saved here and put back at the end; the EXPECT
  // checks do not stop the test, so a failed one still reaches the restore.
  const float coefficient = Settings.PanaramaCoefficient;
  Settings.PanaramaCoefficient = 0.15f;
  EXPECT_FLOAT_EQ(BoardPan(0.0f), -0.15f);
  EXPECT_FLOAT_EQ(BoardPan(512.0f), 0.0f);
  Settings.PanaramaCoefficient = 10.0f;
  // Pan is 0 at x 512 and grows with the distance from it; at 1024 a coefficient of 10 would give
  // 10, and the result is limited to 1.
  EXPECT_EQ(BoardPan(1024.0f), 1.0f);
  Settings.PanaramaCoefficient = coefficient;
}

}  // namespace
