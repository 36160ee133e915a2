// The Hall played headless by the scripted player of game_play_run_main.cpp.
// With the desktop's mouse (SDL events through the stand-in) the view zooms
// in, pans and zooms out, and the objects are clicked at their places on screen
// (parts carried to the lantern, the scroll to the keeper, the coin taken
// from the open drawer) and found, the box's close-up opens; only the box's
// puzzle is finished by command; the level completes and the location
// closes towards the next scene. A second run taps twice where nothing is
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

TEST(GameHallRun, TheMouseMovesTheViewAndClickingTheWinListCompletesTheLevel) {
  al_test::TempFolder data("al_game_hall");
  const al_test::WatchedRun run = PlayHall(data, "find");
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
                          "play: level complete", "play: location closed"});
  // Every object of the win list but the box's puzzle was found by taps;
  // the command only finishes the box.
  ExpectInOrder(run.out, {"play: found Candle", "play: found Book", "play: found Feather", "play: found Cup",
                          "play: found Scroll", "play: found Lantern", "play: found Coin", "play: found 7 of 8", "play: counted 1 of 1",
                          "play: command cm:level.complete"});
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
