// The "Box" close-up played across three starts of the program on one save
// folder: the first takes the letter in the wall cabinet's close-up by a tap
// as soon as the close-up takes taps (once it has started), turns a dial of the box by a touch and quits
// inside the box's close-up; the second finds that restored from "profiles.dat" (the box's close-up open
// again, the dial's picture too, the letter gone) and plays the box with the desktop's mouse: the third dial
// set alone leaves the lid shut and its glow waiting; once all three are right together the lid lifts, once,
// under the heads-up display, and the glow plays; while the closing dialog shows, Skip asks nothing, and the
// window is closed then. The third start finds the box solved: no close-up of it left to open, the hall's box
// found, the lamp oil given, the achievements told what the box's end tells them (once), the hall's placed
// animation restored where the last start left it. No start reports a content error. A box whose win list
// also names a place it lacks is told so once and solved by its dials all the same.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "tests/game/app/play_run_support.h"

namespace {

al_test::WatchedRun PlayBox(const al_test::TempFolder& data, const std::string& mode) {
  return playrun::Play(data, "AL_PLAY_BOX=" + mode, mode == "after" ? "play: box done\n" : "play: box saved\n",
                       120);
}

using playrun::ExpectInOrder;

TEST(GameBoxRun, TheBoxIsSolvedOnceRightAsAWholeAndEveryStepSurvivesARestart) {
  al_test::TempFolder data("al_game_box");
  playrun::CopyPlayerPastTheOpening(data.path());

  const al_test::WatchedRun half = PlayBox(data, "half");
  ASSERT_TRUE(half.sawStopText) << half.out;
  ExpectInOrder(half.out, {"play: restored popup closed", "play: restored Cabinet.Letter state 1",
                           "play: popup Cabinet open", "play: tap Letter", "object: Cabinet.Letter found",
                           "play: popup Box open", "play: Dial1 shows 120", "play: tap Dial1", "play: Dial1 state 1",
                           "play: box saved"});

  const al_test::WatchedRun finish = PlayBox(data, "finish");
  ASSERT_TRUE(finish.sawStopText) << finish.out;
  // The hall's box waits, hidden, for its padlock; the close-up opens by the
  // developer command all the same. Its dial comes back turned as it was
  // left, and the lid waits for the dials.
  ExpectInOrder(finish.out, {"play: restored popup Cabinet open",
                             "play: restored Cabinet.Letter state 3",
                             "play: hall Box state 0",
                             "play: popups 2",
                             "play: popup Box open",
                             "play: restored Dial1 state 1 enabled 1",
                             "play: restored Lid state 0 enabled 2",
                             "play: anima LidGlow kind 0",
                             "play: click Dial3",
                             "play: Dial3 shows 0",
                             "play: Dial3 right alone: lid shut, glow kind 0",
                             "play: click Dial3",
                             "play: Dial1 shows 240",
                             "play: click Dial1",
                             "play: click Dial2",
                             "play: Dial3 shows 0",
                             "play: dials right",
                             "play: lid open",
                             "play: box dialog says It opens! And there is the lamp oil, safe inside.",
                             "play: lid risen 120",
                             "play: click Skip while the box's dialog shows",
                             "play: no skip question",
                             "play: close the window while the box's dialog shows",
                             "play: box saved"});
  // The heads-up display stays above the box: where the lifting lid's
  // picture reaches the menu button or a rail framing the screen, every
  // frame presented shows them as before the lift.
  EXPECT_TRUE(std::regex_search(
      finish.out, std::regex("play: lid open\nplay: the lid reached [1-9][0-9]* pixels of the heads-up "
                             "display as it lifted, 0 of them changed\n")))
      << finish.out;
  // The glow waits for the lid, which waits for all three dials: it plays only
  // after the click that sets the last of them. Whether the run reads the dials
  // as right in the frame the glow starts or one before depends on how many game
  // steps a frame runs, so that order is not asked.
  const size_t lastClick = finish.out.rfind("play: click Dial3\n");
  const size_t glowPlays = finish.out.find("play: anima LidGlow kind 2\n");
  ASSERT_NE(glowPlays, std::string::npos) << finish.out;
  EXPECT_LT(finish.out.find("play: click Dial2\n"), glowPlays) << finish.out;
  EXPECT_LT(lastClick, glowPlays) << finish.out;

  const al_test::WatchedRun after = PlayBox(data, "after");
  ASSERT_TRUE(after.sawStopText) << after.out;
  // Solved from the moment all its dials were right: the window closed on
  // its closing dialog leaves the box solved, its reward given and the hall's
  // box found.
  ExpectInOrder(after.out, {"play: restored popup closed", "play: restored Cabinet.Letter state 3",
                            "play: hall Box state 3", "play: saved animas 1", "play: popups 1",
                            "play: item OBJ_oil 1", "play: solved yes", "play: box done"});
  // What the box's end tells the achievements (the puzzle solved, its reward
  // arrived) is told once: by the start after the one that left before the
  // end, never by that one.
  EXPECT_EQ(finish.out.find("achievement: puzzle Box solved"), std::string::npos) << finish.out;
  for (const char* told : {"achievement: puzzle Box solved\n", "achievement: item 1 collected\n"})
    EXPECT_EQ(gamerun::CountOf(after.out, told), 1u) << told << after.out;
  // No start reports a content error: a missing tutorial of the close-up
  // that a restart opens among them.
  for (const al_test::WatchedRun* run : {&half, &finish, &after})
    EXPECT_EQ(run->out.find("play: content error"), std::string::npos) << run->out;
  // The hall's moon, which rises once in 4 s, had risen all the way before
  // the second start left: the third finds it standing risen, and it does not
  // rise again.
  EXPECT_NE(finish.out.find("play: anima MoonRise at 4.0\n"), std::string::npos) << finish.out;
  std::smatch first;
  ASSERT_TRUE(std::regex_search(after.out, first, std::regex("play: anima MoonRise at .*\n"))) << after.out;
  EXPECT_TRUE(std::regex_match(first.str(), std::regex("play: anima MoonRise at 4\\.0( playing)?\n"))) << after.out;
}

// A box whose win list also names a place it does not have: the place is
// told once as the location opens and left out of the win list, and the box
// is solved by setting its three dials right, as ever: the lid lifts, the
// closing dialog says what the box gave.
TEST(GameBoxRun, ABoxWhoseWinListNamesAPlaceItLacksIsSolvedByItsDials) {
  al_test::TempFolder data("al_game_box_place");
  playrun::CopyPlayerPastTheOpening(data.path());
  const std::string file = "res/locations/Demo/Box/gameobjects.xml";
  std::ifstream in(std::filesystem::path(AL_CONTENT_DIR) / file);
  std::string objects((std::istreambuf_iterator<char>(in)), {});
  const std::string last = "<Place path=\"Dial3\"/>";
  const size_t at = objects.find(last);
  ASSERT_NE(at, std::string::npos);
  objects.insert(at + last.size(), "<Place path=\"Dial4\"/>");
  const std::filesystem::path content = gamerun::ContentCopy(data.path(), file, &objects);
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_BOX=finish", "play: box saved\n", 120,
                                                "KD_APP_PATH=" + content.string());
  ASSERT_TRUE(run.sawStopText) << run.out;
  const std::string told =
      "play: content error: " + file + ": win-list place Dial4 names nothing the level has; left out of the win list";
  ExpectInOrder(run.out, {told, "play: popup Box open", "play: dials right", "play: lid open",
                          "play: box dialog says It opens! And there is the lamp oil, safe inside.",
                          "play: box saved"});
  EXPECT_EQ(gamerun::CountOf(run.out, "play: content error"), 1u) << run.out;
}

}  // namespace
