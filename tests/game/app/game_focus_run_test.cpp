// The Hall, headless, with the scripted player of game_play_run_main.cpp: the
// tutorial question takes the tap on the menu button under it; later the
// desktop's focus event opens the in-game menu, which stays open once the
// focus is back.
#include <gtest/gtest.h>

#include "tests/game/app/play_run_support.h"

namespace {

TEST(GameFocusRun, TheQuestionTakesTheMenuTapAndLosingTheFocusOpensTheMenu) {
  al_test::TempFolder data("al_game_focus");
  gamerun::CopySavedPlayer(data.path());
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=focus", "play: hall done\n", 180);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  playrun::ExpectInOrder(run.out, {"play: location Demo level Hall", "play: tap menu under the question",
                                   "play: menu closed", "play: tap No to tutorials", "play: menu closed",
                                   "play: focus lost",
                                   "play: menu open", "play: focus back", "play: menu open", "play: hall done"});
}

}  // namespace
