// The Hall played by taps, headless, by the scripted player of
// game_play_run_main.cpp: every win-list object a tap can find is tapped at
// its place on screen and found, the level completes and the location
// closes towards the next scene; a second run taps twice where nothing is
// and a penalty mark shows.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/game/app/play_run_support.h"

namespace {

al_test::WatchedRun PlayHall(const al_test::TempFolder& data, const std::string& mode) {
  const std::filesystem::path saves = data.path() / "AmberLantern2";
  std::filesystem::create_directories(saves);
  std::filesystem::copy_file(std::filesystem::path(AL_FIXTURE_DIR) / "profiles" / "golden_v5.dat",
                             saves / "profiles.dat");
  return playrun::Play(data, "AL_PLAY_HALL=" + mode, "play: hall done\n", 180);
}

using playrun::ExpectInOrder;

TEST(GameHallRun, TappingTheWinListCompletesTheLevelAndClosesTheLocation) {
  al_test::TempFolder data("al_game_hall");
  const al_test::WatchedRun run = PlayHall(data, "find");
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  ExpectInOrder(run.out,
                {"play: location Demo level Hall", "play: tap Candle", "play: tap Book", "play: tap Feather",
                 "play: tap Cup", "play: level complete", "play: location closed"});
  // The objects that are found by a tap were found by theirs; what needs the
  // rules still to come (key parts, the box's puzzle, the keeper's scroll)
  // is completed by the command.
  ExpectInOrder(run.out, {"play: found Candle", "play: found Book", "play: found Feather", "play: found Cup",
                          "play: command cm:level.complete"});
  EXPECT_EQ(run.out.find("penalty"), std::string::npos) << run.out;
}

TEST(GameHallRun, TwoUselessTapsLeaveAPenaltyMark) {
  al_test::TempFolder data("al_game_hall_miss");
  const al_test::WatchedRun run = PlayHall(data, "miss");
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  ExpectInOrder(run.out, {"play: tap nothing twice", "play: penalty marks 1"});
}

}  // namespace
