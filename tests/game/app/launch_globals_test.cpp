/*
 * Pins the values the launch globals hold before any game code runs: layout figures, the credits'
 * lines, the service objects and the starting view rectangle. The tests read the globals directly
 * and build no fixture, so they share one set of values in the process. Whatever a test changes it
 * must put back, or the figures another test expects depend on the order they run in.
 */
#include "game/app/launch_globals.h"

#include <gtest/gtest.h>

#include "engine/app_props.h"
#include "engine/game_cpu.h"
#include "engine/kbd_binds.h"
#include "framework/view_rect.h"

namespace {

TEST(LaunchGlobalsTest, FiguresComeFromThe320Screen) {
  EXPECT_EQ(CreditsRestartY, 236);
  EXPECT_EQ(CreditsTopLimit, 64);
  EXPECT_FLOAT_EQ(CreditsScrollSpeed, 20.833334f);
  EXPECT_EQ(ScreenTextOffset, -21);
  EXPECT_EQ(DialogTopOffset, 41);
}

TEST(LaunchGlobalsTest, TheRetinaSwitchMovesOnlyTheDialogOffset) {
  // At 640 the offset is 83, not twice 41, so it has to be worked out again from the screen size
  // rather than doubled from the earlier whole number.
  UpdateDialogTopOffset(640);
  EXPECT_EQ(DialogTopOffset, 83);
  EXPECT_EQ(MenuOffsetY, 83);  // the same value under the menus' name
  EXPECT_EQ(CreditsRestartY, 236);
  EXPECT_EQ(CreditsTopLimit, 64);
  EXPECT_FLOAT_EQ(CreditsScrollSpeed, 20.833334f);
  // Puts the shared offset back to 41, which the test of the starting figures expects.
  UpdateDialogTopOffset(320);
  EXPECT_EQ(DialogTopOffset, 41);
}

TEST(LaunchGlobalsTest, CreditsKeepTheirLineLayout) {
  EXPECT_EQ(CreditsText.size(), 101u);
  EXPECT_EQ(CreditsText[0], "");
  EXPECT_EQ(CreditsText[16], "iPhone adaptation");
  const struct {
    size_t line;
    const char* heading;
    size_t names;
  } blocks[] = {{18, "Producers", 2},     {22, "Programmers", 3}, {27, "Designers", 6},
                {35, "Artists", 7},       {44, "QA", 7},          {53, "System Administrators", 2},
                {57, "Management", 3},    {62, nullptr, 8},       {74, "Executive Producers", 2},
                {78, "Programming", 3},   {83, "Art Design", 6},  {91, "Sound and music", 3},
                {96, "Special Thanks", 4}};
  // Here line is the heading's index and the names follow it, so the last block, 96 with four
  // names, ends at 100, the last index of the 101 lines.
  for (const auto& block : blocks) {
    SCOPED_TRACE(block.line);
    EXPECT_EQ(CreditsText[block.line - 1], "");
    if (block.heading) {
      EXPECT_EQ(CreditsText[block.line], block.heading);
    }
    for (size_t i = 1; i <= block.names; ++i) EXPECT_FALSE(CreditsText[block.line + i].empty());
  }
  EXPECT_FALSE(CreditsText[72].empty());
  EXPECT_EQ(CreditsText[71], "");
  EXPECT_EQ(CreditsText[73], "");
  for (size_t i = 58; i <= 60; ++i) EXPECT_NE(CreditsText[i].find(" - "), std::string::npos);
}

TEST(LaunchGlobalsTest, ServiceObjectsAndDefaultsExistBeforeAnythingRuns) {
  ASSERT_NE(CommandDispatcher, nullptr);
  ASSERT_NE(AppProperties, nullptr);
  ASSERT_NE(KeyBindings, nullptr);
  EXPECT_EQ(AquariumRandom.GetState(), 7u);
  for (const auto& rect : AchievementIconRects) EXPECT_EQ(rect, Stage::TRect<int>());
  EXPECT_EQ(EmptyString, "");
  EXPECT_NE(AppTitle, nullptr);
}

TEST(LaunchGlobalsTest, TheBoardCameraStartsOnTheScreen) {
  const Stage::ViewRect screen(0.0f, 0.0f, 480.0f, 320.0f);
  EXPECT_EQ(Stage::GetViewRect(), screen);
  EXPECT_EQ(Stage::GetWorldBounds(), screen);
  Stage::RestoreViewLimits();  // the saved slot holds the same
  EXPECT_EQ(Stage::GetWorldBounds(), screen);
}

}  // namespace
