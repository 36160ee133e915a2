// The demo completed headless by the scripted player of
// game_play_run_main.cpp: finishing the Hall quickly unlocks the fast-location
// achievements, the first one's notice is drawn, the in-game menu's
// achievements window lists them, and "data/achievements.dat" keeps them
// after the program has ended, in place of a file that could not be read,
// whose save notice the player closed at the start. (The complete hall's
// Menu takes no tap: the window's lost focus opens the menu.) A jump object clicked
// while a notice shows is not followed, and a notice earned as the closing
// dialog shows waits for the dialog, which the open in-game menu holds
// still behind it, until the dialog has played to its end after the menu.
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
  // Never asked for a review: the demo's letter, taken, does not ask.
  const std::filesystem::path saves = playrun::CopyPlayerPastTheOpening(data.path(), "unasked_v5.dat");
  // Achievements whose bytes mean nothing: kept aside, the player told by a
  // save notice, and earned anew from none.
  std::ofstream(saves / "achievements.dat", std::ios::binary) << std::string(56, '\xFF');
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=achieve", "play: walk done\n", 280);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  // The demo's one location, done in well under ten minutes: 11 and 12.
  // Earned in play, 0's notice makes a click on a jump object a miss; 1,
  // earned as the closing dialog shows, waits for the dialog, held still
  // behind the open in-game menu, to play to its end after it.
  EXPECT_EQ(run.out.find("play: a notice shows over a dialog"), std::string::npos) << run.out;
  // The letter, taken, is read: its text drawn over the hall.
  ExpectInOrder(run.out, {"play: tap Letter", "object: Cabinet.Letter finished",
                          "play: dialog shows dialog_Letter_die.xml",
                          "play: the letter reads Keeper, should the lantern ever go dark: its glass and its handle "
                          "are still in the hall, the oil sleeps in the old box, whose dials all look at the sun, and "
                          "the key to the box waits where the light used to be. - The lamplighter (its text drawn)",
                          "play: no review window once the close-up's finds have finished"});
  EXPECT_EQ(run.out.find("review: shown"), std::string::npos) << run.out;
  ExpectInOrder(run.out, {"play: achievement 0 earned in play", "play: click Cabinet while notice 0 shows",
                          "play: the wall cabinet's close-up closed after the click", "play: level complete",
                          "play: achievement 1 earned as the end dialog shows", "play: focus lost",
                          "play: menu open, the notice waits",
                          "play: the end dialog shows behind the open menu, the notice waits", "play: click Continue",
                          "play: the end dialog gone with the menu shut", "play: notice 1 shows with the menu shut",
                          "play: notice 11 shown", "play: unlocked 0 1 11 12", "play: tap menu",
                          "play: the menu stays shut over the complete hall", "play: focus lost", "play: menu open",
                          "play: tap Achievements",
                          "play: achievements window lists 0 1 11 12", "play: menu back",
                          "play: location closed", "play: walk done"});
  std::ifstream file(saves / "achievements.dat", std::ios::binary);
  const std::string bytes(std::istreambuf_iterator<char>(file), {});
  ASSERT_EQ(bytes.size(), 56u);
  for (int index : {0, 1, 11, 12}) EXPECT_EQ(bytes[index * 4], 2) << index << " unlocked";
  EXPECT_EQ(bytes[2 * 4], 0);
  // The game service's stand-in kept the reports.
  std::ifstream service(data.path() / "gameservice");
  const std::string held(std::istreambuf_iterator<char>(service), {});
  EXPECT_NE(held.find("achievement FT 100"), std::string::npos) << held;
  EXPECT_NE(held.find("achievement SFT 100"), std::string::npos) << held;
  ExpectInOrder(run.out, {"play: save notice says ACHIEVEMENTS_UNREADABLE_MSG", "play: tap OK on the save notice",
                          "window: save notice closed", "play: tap Play"});
  // The save notice's button, the in-game menu's and the achievements
  // window's click once a tap.
  playrun::ExpectEachClickHeardOnce(run.out, {"play: tap OK on the save notice", "play: tap Play"});
  playrun::ExpectEachClickHeardOnce(run.out, {"play: tap Achievements", "play: tap OK", "play: tap Continue"});
}

// The review window, shown by the letter taken in the wall cabinet's
// close-up right after the hall's last find (on a copy of the content whose
// close-up holds the test object that asks, found as the letter is) and left
// unanswered, closes as the location's completion begins: the completed hall
// plays out in the open.
TEST(GameReviewRun, TheLocationsCompletionClosesTheReviewWindowLeftOpen) {
  al_test::TempFolder data("al_game_review");
  playrun::CopyPlayerPastTheOpening(data.path(), "unasked_v5.dat");  // the review window is offered
  const std::filesystem::path content =
      gamerun::ContentCopy(data.path(), "res/locations/Demo/Location.xml", [](const std::filesystem::path&) {});
  playrun::AddReviewTestObject(content);
  // The cup, the hall's last find, fades out for 6 s: the hall completes
  // only once the letter has been taken in the close-up opened meanwhile,
  // however slowly the frames come (a complete hall takes no click).
  playrun::InsertIntoCopiedFile(content / "res/locations/Demo/Hall/gameobjects.xml", "<FreeObj path=\"Cup\"",
                                " FadeOutPeriod=\"6\"", true);
  const al_test::WatchedRun run =
      playrun::Play(data, "AL_PLAY_HALL=review", "play: hall done\n", 280, "KD_APP_PATH=" + content.string());
  ASSERT_TRUE(run.sawStopText) << run.out;
  ExpectInOrder(run.out, {"play: click Cup", "play: the hall not complete as the wall cabinet is clicked",
                          "play: click Letter", "object: Cabinet.AC_test finished",
                          "play: review window shown, left unanswered",
                          "play: review window closed as the location completes", "play: review run done"});
}

}  // namespace
