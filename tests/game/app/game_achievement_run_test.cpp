// The demo completed headless by the scripted player of
// game_play_run_main.cpp: finishing the Hall quickly unlocks the fast-location
// achievements, the first one's notice is drawn, the in-game menu's
// achievements window lists them, and "data/achievements.dat" keeps them
// after the program has ended.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "tests/game/app/play_run_support.h"

namespace {

using playrun::ExpectInOrder;

TEST(GameAchievementRun, CompletingTheDemoUnlocksNoticesAndListsAchievements) {
  al_test::TempFolder data("al_game_achievements");
  const std::filesystem::path saves = gamerun::CopySavedPlayer(data.path());
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=achieve", "play: walk done\n", 280);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  // The demo's one location, done in well under ten minutes: 11 and 12.
  ExpectInOrder(run.out, {"play: level complete", "play: notice 11 shown", "play: unlocked 11 12",
                          "play: tap Achievements", "play: achievements window lists 11 12", "play: menu back",
                          "play: location closed", "play: walk done"});
  std::ifstream file(saves / "achievements.dat", std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(file), {});
  ASSERT_EQ(bytes.size(), 56u);
  EXPECT_EQ(bytes[11 * 4], 2) << "unlocked";
  EXPECT_EQ(bytes[12 * 4], 2) << "unlocked";
  EXPECT_EQ(bytes[0], 0);
  // The game service's stand-in kept the reports.
  std::ifstream service(data.path() / "gameservice");
  const std::string held(std::istreambuf_iterator<char>(service), {});
  EXPECT_NE(held.find("achievement FT 100"), std::string::npos) << held;
  EXPECT_NE(held.find("achievement SFT 100"), std::string::npos) << held;
  // The in-game menu's button and the achievements window's click once a tap.
  playrun::ExpectEachClickHeardOnce(run.out, {"play: tap Achievements", "play: tap OK", "play: tap Continue"});
}

}  // namespace
