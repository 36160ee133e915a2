// The whole demo walked by taps alone, headless, by the scripted player of
// game_play_run_main.cpp (AL_PLAY_HALL=walk), as a player meets it: main
// menu, Play, the difficulty choice, the "Demo" location behind its loading
// screen, the opening dialog, whose end gives the first task, which the
// in-game menu's goal window shows; every object of the Hall found by taps at
// its place at the normal view, where no button or belt pack covers it (parts
// carried to the lantern, the scroll to the keeper, the coin taken from the
// open drawer, the stone flown to the upgrade panel, the letter in the wall
// cabinet's close-up, whose finding offers the review window, answered Later,
// the key taken from the belt pack to the padlock, which lets the box open);
// the box's close-up
// solved by reading its dials, the skip-puzzle question declined on the way;
// the lid lifting, the box's closing dialog, the reward leaving the box; the
// Hall's closing dialog, the level and the location completed; and on the
// main menu again the new-game question, declined. No developer command is
// used on the way and no content error is reported.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/app/play_run_support.h"

namespace {

using playrun::ExpectInOrder;

TEST(GameWalkRun, TheDemoIsPlayedFromTheMenuThroughTheBoxToItsEndByTapsAlone) {
  al_test::TempFolder data("al_game_walk");
  gamerun::CopySavedPlayer(data.path(), "unasked_v5.dat");  // the review window is offered
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=walk", "play: walk done\n", 240);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  ExpectInOrder(run.out, {"scene: main menu", "play: tap Play", "play: tap Easy", "play: tap OK", "scene: Demo",
                          "play: location Demo level Hall", "play: tap No to tutorials",
                          "play: effects 1 after the start", "play: tap menu", "play: Goal enabled",
                          "play: tap Goal", "play: goal window says Put the lantern together", "play: tap Continue",
                          "play: tap Feather", "play: tap Diamond", "play: tap Cabinet", "play: tap Letter",
                          "object: Cabinet.Letter finished", "play: review window shown", "play: tap Later",
                          "play: tap beside the close-up", "play: tap Drawer", "play: tap Coin",
                          "play: tap LanternGlass", "play: tap Lantern", "play: tap LanternHandle", "play: tap Lantern",
                          "play: tap Scroll", "play: tap Keeper", "play: tap Key", "play: tap OBJ_key in the belt pack",
                          "play: tap Padlock", "object: Hall.Padlock found", "play: tap Box", "play: popup Box open",
                          "play: Dial1 shows 120", "play: tap Dial1", "play: Dial1 shows 0", "play: tap Skip",
                          "play: skip question shown", "play: tap No to skipping", "play: skip question closed",
                          "play: tap Dial3", "play: Dial3 shows 0", "play: dials right", "play: lid open",
                          "play: box dialog says It opens! And there is my scroll, safe inside.",
                          "play: popup closed", "play: hall Box state 2", "play: item OBJ_scroll 1",
                          "play: solved yes", "play: found 8 of 8", "play: aquarium fish 4, 4 moved",
                          "play: panel diamonds 1 of 4 in place",
                          "play: tasks TASK_LIGHT done TASK_BOX done TASK_DIALS done", "play: level complete",
                          "play: end dialog says The lantern burns again and the hall remembers itself. Thank you, "
                          "traveller: this is where the demo ends.",
                          "scene: main menu", "play: location closed", "play: main menu again", "play: tap Play",
                          "play: new game question shown", "play: tap Cancel", "play: main menu back"});
  // The reward comes out of the box: it starts in the middle of the close-up.
  EXPECT_NE(run.out.find("play: reward starts at "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(" outside the box"), std::string::npos) << run.out;
  // Every tap landed on the level, at the normal view.
  EXPECT_EQ(run.out.find(" covered by "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(" off the normal view"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: no object "), std::string::npos) << run.out;
  // The dials were read, not known: no tap on a dial that showed the sun.
  for (const std::string dial : {"Dial1", "Dial2", "Dial3"})
    EXPECT_EQ(run.out.find(dial + " shows 0\nplay: tap " + dial + "\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: command"), std::string::npos) << "a developer command was used\n" << run.out;
  EXPECT_EQ(run.out.find("penalty"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: content error"), std::string::npos) << run.out;
}

}  // namespace
