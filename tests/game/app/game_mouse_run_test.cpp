// The Hall played headless with the desktop's mouse (SDL events through the
// stand-in) by the scripted player of game_play_run_main.cpp: the view zooms
// in, pans and zooms out, then the objects are clicked at their places on
// screen (parts carried to the lantern, the scroll to the keeper, the coin
// taken from the open drawer), the box's close-up is solved, its lamp oil
// lights the lantern and the level completes by play alone. On the way: the
// button held on the wall cabinet and on the lantern shows each one's label
// whole, inside the rails that frame the screen and clear of what it names
// and of the lantern's glass; the open drawer darkens the hall around it;
// with the lantern lit and things still to find, the in-game menu's goal
// window names what is left; the candle, lit now and then by the board while
// it lay about, leaves no light on the shelf once taken.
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
  // The coin is counted: it flies to the counter.
  ExpectInOrder(run.out, {"play: found 9 of 9", "play: counted 1 of 1"});
  ExpectInOrder(run.out,
                {"play: press Cabinet",
                 "play: label Wall cabinet whole, clear of the screen's rails and of Cabinet and LanternGlass",
                 "play: click Cabinet", "play: click Drawer", "play: the drawer's close-up darkens the hall around it",
                 "play: click Coin", "play: press Lantern",
                 "play: label Lantern whole, clear of the screen's rails and of Lantern and LanternGlass",
                 "play: click Lantern", "play: click LanternGlass"});
  ExpectInOrder(run.out, {"object: Hall.DarkLantern found", "play: the candle glows as it is taken", "play: click Candle",
                          "play: click menu", "play: Goal enabled", "play: click Goal",
                          "play: goal window says Find everything else the hall hides", "play: click OK",
                          "play: click Continue", "play: click Book", "play: level complete",
                          "play: the shelf is dark where the candle stood"});
  EXPECT_EQ(run.out.find("penalty"), std::string::npos) << run.out;
}

}  // namespace
