// The Hall played headless with the desktop's mouse (SDL events through the
// stand-in) by the scripted player of game_play_run_main.cpp: the view zooms
// in, pans and zooms out, then the objects are clicked at their places on
// screen (parts carried to the lantern, the scroll to the keeper, the coin
// taken from the open drawer), the box's close-up is solved, its lamp oil
// lights the lantern and the level completes by play alone. A click where
// the box's skip button is, as the box's closing dialog fades, is taken by
// nothing: the close-up, its skip button switched off, stays until the
// dialog has gone, and the hall's hint button comes back only then.
#include <gtest/gtest.h>

#include <string>

#include "tests/game/app/play_run_support.h"

namespace {

using playrun::ExpectInOrder;

TEST(GameMouseRun, TheMouseMovesTheViewAndClickingTheWinListCompletesTheLevel) {
  al_test::TempFolder data("al_game_hall");
  gamerun::CopySavedPlayer(data.path());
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
                          "play: click OBJ_oil in the belt pack", "play: click DarkLantern", "play: found 9 of 9", "play: level complete", "play: location closed",
                          "play: main menu again"});
  EXPECT_EQ(run.out.find("play: command cm:level.complete"), std::string::npos) << run.out;
  ExpectInOrder(run.out, {"play: popup Box open", "play: click where Skip is as the box's dialog fades",
                          "play: popup closed", "play: the box closed after its dialog"});
  ExpectInOrder(run.out, {"play: click where Skip is as the box's dialog fades",
                          "play: the click was taken by nothing"});
  // The coin is counted: it flies to the counter.
  ExpectInOrder(run.out, {"play: found 9 of 9", "play: counted 1 of 1"});
  EXPECT_EQ(run.out.find("penalty"), std::string::npos) << run.out;
}

}  // namespace
