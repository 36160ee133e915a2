// The whole demo walked by taps alone, headless, by the scripted player of
// game_play_run_main.cpp (AL_PLAY_HALL=walk): main menu, Play, the difficulty
// choice, the "Demo" location behind its loading screen, every object of the
// Hall's win list found by taps at its place on screen (parts carried to the
// lantern, the scroll to the keeper, the coin taken from the open drawer),
// the box's close-up opened by a tap and solved by touches, the box found
// and its reward given, the level and the location completed, and the main
// menu back. No developer command is used on the way.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/app/play_run_support.h"

namespace {

using playrun::ExpectInOrder;

TEST(GameWalkRun, TheDemoIsPlayedFromTheMenuThroughTheBoxAndBackByTapsAlone) {
  al_test::TempFolder data("al_game_walk");
  playrun::CopySavedPlayer(data);
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=walk", "play: walk done\n", 240);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  ExpectInOrder(run.out, {"scene: main menu", "play: tap Play", "play: tap Easy", "play: tap OK", "scene: Demo",
                          "play: location Demo level Hall", "play: tap No to tutorials",
                          "play: effects 1 after the start", "play: tap Feather", "play: tap Drawer",
                          "play: tap Coin", "play: tap LanternGlass", "play: tap Lantern", "play: tap LanternHandle",
                          "play: tap Lantern", "play: tap Scroll", "play: tap Keeper", "play: tap Box",
                          "play: popup Box open", "play: lock open", "play: tap Dial1", "play: dials right",
                          "play: popup closed", "play: hall Box state 2", "play: item OBJ_scroll 1",
                          "play: solved yes", "play: found 8 of 8", "play: level complete", "scene: main menu",
                          "play: location closed", "play: main menu again"});
  // The key was dragged into the lock by touches (the line ends in its coordinates).
  EXPECT_NE(run.out.find("play: drag BoxKey to Lock from "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: command"), std::string::npos) << "a developer command was used\n" << run.out;
  EXPECT_EQ(run.out.find("penalty"), std::string::npos) << run.out;
}

}  // namespace
