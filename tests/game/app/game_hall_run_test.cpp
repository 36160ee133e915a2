// The Hall played by taps, headless, by the scripted player of
// game_play_run_main.cpp: two taps where nothing is leave a penalty mark;
// the hint names an unfound object and the key found goes to the belt pack.
// With the desktop's mouse (SDL events through the stand-in) the view zooms
// in, pans and zooms out, and the whole level is clicked to its end (the box's
// puzzle solved by touches). The same walk by taps is game_walk_run_test.cpp.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/app/play_run_support.h"

namespace {

al_test::WatchedRun PlayHall(const al_test::TempFolder& data, const std::string& mode) {
  playrun::CopySavedPlayer(data);
  return playrun::Play(data, "AL_PLAY_HALL=" + mode, "play: hall done\n", 180);
}

using playrun::ExpectInOrder;

TEST(GameHallRun, TheMouseMovesTheViewAndClickingTheWinListCompletesTheLevel) {
  al_test::TempFolder data("al_game_hall");
  playrun::CopySavedPlayer(data);
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=find", "play: walk done\n", 240);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  // The view follows the desktop's mouse, and drags find nothing.
  ExpectInOrder(run.out, {"play: mouse: ctrl drag outwards", "play: mouse: view zoomed in", "play: mouse: drag",
                          "play: mouse: view panned", "play: mouse: ctrl drag inwards",
                          "play: mouse: view shows the whole board", "play: mouse: taps 0 found"});
  ExpectInOrder(run.out, {"play: location Demo level Hall", "play: click Feather", "play: click Drawer",
                          "play: click Coin", "play: click LanternGlass", "play: click Lantern",
                          "play: click LanternHandle", "play: click Lantern", "play: click Scroll",
                          "play: click Keeper", "play: click Box", "play: popup Box open", "play: popup closed",
                          "play: found 8 of 8", "play: level complete", "play: location closed",
                          "play: main menu again"});
  EXPECT_EQ(run.out.find("play: command"), std::string::npos) << "a developer command was used\n" << run.out;
  // The coin is counted: it flies to the counter.
  ExpectInOrder(run.out, {"play: found 8 of 8", "play: counted 1 of 1"});
  EXPECT_EQ(run.out.find("penalty"), std::string::npos) << run.out;
}

TEST(GameHallRun, TwoUselessTapsLeaveAPenaltyMark) {
  al_test::TempFolder data("al_game_hall_miss");
  const al_test::WatchedRun run = PlayHall(data, "miss");
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  ExpectInOrder(run.out, {"play: tap Feather", "play: tap nothing twice", "play: penalty marks 1"});
}

TEST(GameHallRun, TheHintNamesAnUnfoundObjectAndTheKeyGoesToTheBeltPack) {
  al_test::TempFolder data("al_game_hall_hint");
  const al_test::WatchedRun run = PlayHall(data, "hint");
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  // The feather, a locking object, takes any tap while it lies about; once
  // it is found one tap on the key finds the key.
  ExpectInOrder(run.out, {"play: tap hint", "play: tap Feather", "play: tap Key",
                          "play: belt pack shows OBJ_key on screen"});
  const size_t keyTap = run.out.find("play: tap Key\n");
  EXPECT_EQ(run.out.find("play: tap Key\n", keyTap + 1), std::string::npos) << run.out;
  const size_t hint = run.out.find("play: hint on ");
  ASSERT_NE(hint, std::string::npos) << run.out;
  const std::string name = run.out.substr(hint + 14, run.out.find(' ', hint + 14) - hint - 14);
  EXPECT_NE(run.out.find("play: hint on " + name + " unfound\n"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("play: view on " + name + "\n"), std::string::npos) << run.out;
}

}  // namespace
