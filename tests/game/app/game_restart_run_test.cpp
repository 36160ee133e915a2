// What a player who quits finds at the next start, by the scripted player of
// game_play_run_main.cpp on one save folder: a tutorial line the quit cut
// short comes again; a puzzle level of its own, once solved, comes back
// solved.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "tests/game/app/damaged_content.h"
#include "tests/game/app/play_run_support.h"

namespace {

using playrun::ExpectInOrder;

// A player who wants the tutorials, back in the Hall with the lantern put
// together and its key lying about: the keeper's tutorial on the key shows,
// and the window is closed while it shows; the next start shows it again.
TEST(GameRestartRun, ATutorialLineCutShortByAQuitIsShownAgain) {
  al_test::TempFolder data("al_game_restart_tutorial");
  gamerun::SavePlayer(data.path(),
                      playrun::HallPlayer(0, {"Candle", "Lantern", "LanternGlass", "LanternHandle"}));
  for (const char* start : {"first", "next"}) {
    SCOPED_TRACE(start);
    const al_test::WatchedRun run =
        playrun::Play(data, "AL_PLAY_TUTORIAL=tutorial_key.xml", "play: saved on the way out\n", 150);
    ASSERT_TRUE(run.sawStopText) << run.out;
    ExpectInOrder(run.out,
                  {"play: location Demo level Hall", "play: dialog shows tutorial_key.xml",
                   "play: tutorial says The key fell out of the lantern. Take it, then tap it in your "
                   "belt pack and tap the padlock.",
                   "play: close the window"});
  }
}

// In a copy of the content whose box is a puzzle level of its own, after the
// hall, the box is skipped: kept solved at once, its dials turned to their
// marks; the window is closed while its closing dialog shows. The next start
// comes back to the box solved, its dials as they were; its end runs then
// (the lamp oil given) and the location opens anew on the box, still solved,
// its end over, the oil given once.
TEST(GameRestartRun, ASolvedPuzzleLevelOfItsOwnComesBackSolvedAndEndsOnce) {
  al_test::TempFolder data("al_game_restart_puzzle");
  gamerun::SavePlayer(data.path(), playrun::HallPlayer(1, {}));
  const std::string location = "res/locations/Demo/Location.xml";
  std::string levels = damaged::ReadText(std::filesystem::path(AL_CONTENT_DIR) / location);
  const std::string closeUp = R"(<Level path="Box" Puzzle="" Popup=""/>)";
  ASSERT_NE(levels.find(closeUp), std::string::npos);
  levels.replace(levels.find(closeUp), closeUp.size(), R"(<Level path="Box" Puzzle=""/>)");
  const std::filesystem::path content = gamerun::ContentCopy(data.path(), location, &levels);
  const auto play = [&](const std::string& mode) {
    return al_test::RunChildUntil(
        {AMBERLANTERN_PLAY_RUN},
        gamerun::GameEnvironment(data.path(), {"KD_DEVELOPER_MODE=1", "KD_APP_PATH=" + content.string(),
                                               "AL_PLAY_STANDALONE=" + mode}),
        "play: saved on the way out\n", 150);
  };

  const al_test::WatchedRun skip = play("skip");
  ASSERT_TRUE(skip.sawStopText) << skip.out;
  ExpectInOrder(skip.out, {"play: level Box", "play: tap Skip", "play: tap Yes to skipping",
                           "play: level Box kept solved, dials show 0 0 0", "play: item OBJ_oil 0",
                           "play: close the window"});

  const al_test::WatchedRun after = play("after");
  ASSERT_TRUE(after.sawStopText) << after.out;
  ExpectInOrder(after.out, {"play: location Demo level Box", "play: level Box kept solved, dials show 0 0 0",
                            "play: item OBJ_oil 0", "play: location Demo opened again",
                            "play: level Box kept solved, dials show 0 0 0", "play: item OBJ_oil 1",
                            "play: the level stays solved, its end over", "play: close the window"});
  EXPECT_EQ(gamerun::CountOf(after.out, "play: item OBJ_oil 1\n"), 1u) << after.out;
  // The hall's box leads to a level, not a close-up: it is never found, so
  // the hall, whose win list names it, can never be won. That alone is
  // told, once each time the location opens (twice in the second start).
  const std::string hall =
      "play: content error: res/locations/Demo/Hall/gameobjects.xml: level Hall can never be won: Box can never be "
      "found\n";
  EXPECT_EQ(gamerun::CountOf(skip.out, "play: content error"), 1u) << skip.out;
  EXPECT_EQ(gamerun::CountOf(skip.out, hall), 1u) << skip.out;
  EXPECT_EQ(gamerun::CountOf(after.out, "play: content error"), 2u) << after.out;
  EXPECT_EQ(gamerun::CountOf(after.out, hall), 2u) << after.out;
}

}  // namespace
