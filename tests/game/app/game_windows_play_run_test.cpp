// The Hall played headless with the desktop's mouse by the scripted player
// of game_play_run_main.cpp: what a press takes while a dialog line or a
// window stands over the location, whatever lies beneath it.
#include <gtest/gtest.h>

#include <iterator>
#include <string>
#include <vector>

#include "tests/game/app/play_run_support.h"

namespace game_windows_play_run_test {
namespace {

using playrun::ExpectInOrder;

// A press on the belt pack beside a dialog's words is the dialog's, its move
// and its release too, unless the line is a tutorial's: the key is not
// taken up (not even for the drag), the line steps on (the hall's opening
// to its second speaker), ends or, asked for by Hint, stays; the close-up
// stays open and the padlock the drag lets go on is not opened. Beside a tutorial's words the press is the
// belt pack's, as Menu's is, and the line stays.
TEST(GameWindowsPlayRun, APressOnTheBeltPackBesideADialogsWordsIsTheDialogsUnlessATutorialsLine) {
  al_test::TempFolder data("al_game_pack_words");
  PlayerProfile kim = playrun::HallPlayer(1, {"Feather"});
  kim.inventory.push_back({0, 1});  // the key, the belt pack's first item
  gamerun::SavePlayer(data.path(), kim);
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=packwords", "play: hall done\n", 240);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  const struct {
    const char* press;
    const char* after;
  } rows[] = {
      {"click OBJ_key's slot beside the words of Cabinet's dialog_begin.xml (1 line left)",
       "OBJ_key in its slot, the dialog 1 line left -> ended, the close-up open, found nothing"},
      {"drag from OBJ_key's slot onto the hall beside the words of Cabinet's dialog_begin.xml (1 line left)",
       "OBJ_key in its slot, the dialog 1 line left -> ended, the close-up open, found nothing"},
      {"click OBJ_key's slot beside the words of Box's dialog_begin.xml (1 line left)",
       "OBJ_key in its slot, the dialog 1 line left -> ended, the close-up open, found nothing"},
      {"drag from OBJ_key's slot onto the hall beside the words of Box's dialog_begin.xml (1 line left)",
       "OBJ_key in its slot, the dialog 1 line left -> ended, the close-up open, found nothing"},
      {"click OBJ_key's slot beside the words of Box's hint (1 line left)",
       "OBJ_key in its slot, the dialog 1 line left -> 1 line left, the close-up open, found nothing"},
      {"drag from OBJ_key's slot onto the hall beside the words of Box's hint (1 line left)",
       "OBJ_key in its slot, the dialog 1 line left -> 1 line left, the close-up open, found nothing"},
      {"click OBJ_key's slot beside the words of Box's dialog_end.xml (1 line left)",
       "OBJ_key in its slot, the dialog 1 line left -> ended, the close-up open, found nothing"},
      {"drag from OBJ_key's slot onto the hall beside the words of Box's dialog_end.xml (1 line left)",
       "OBJ_key in its slot, the dialog 1 line left -> ended, the close-up open, found nothing"},
      {"click OBJ_key's slot beside the words of Hall's dialog_begin.xml (2 lines left)",
       "OBJ_key in its slot, the dialog 2 lines left -> 1 line left, found nothing"},
      {"drag from OBJ_key's slot onto the Padlock beside the words of Hall's dialog_begin.xml (2 lines left)",
       "OBJ_key in its slot, the dialog 2 lines left -> 1 line left, found nothing"},
      {"click OBJ_key's slot beside the words of Hall's dialog_end.xml (1 line left)",
       "OBJ_key in its slot, the dialog 1 line left -> ended, found nothing"},
      {"drag from OBJ_key's slot onto the Padlock beside the words of Hall's dialog_end.xml (1 line left)",
       "OBJ_key in its slot, the dialog 1 line left -> ended, found nothing"},
      {"click OBJ_key's slot beside the words of Hall's tutorial_candle.xml (1 line left)",
       "OBJ_key taken up, the dialog 1 line left -> 1 line left, found nothing"},
  };
  std::vector<std::string> lines;
  for (const auto& r : rows) {
    lines.push_back(std::string("play: ") + r.press);
    lines.push_back(std::string("play: after it: ") + r.after);
  }
  lines.push_back("play: pack words done");
  ExpectInOrder(run.out, lines);
  EXPECT_EQ(gamerun::CountOf(run.out, "play: after it: "), std::size(rows)) << run.out;
}

// Over each window the game shows over the hall (the main-menu question,
// the achievements window, an achievement's page and the goal window the
// menu opened, the tutorials' question, the skip question in the box's
// close-up, which a click on the box, its padlock open, opens), the hall's
// tutorials made due and an achievement earned, its notice flying in: the
// hall holds still while the window stands, no tutorial's line comes
// beneath it, Menu takes no press; the menu's pause dims the hall, a
// question's pause does not (the question darkens the screen itself);
// closed by its own button (and the menu by Continue), the hall plays again
// with Menu live.
TEST(GameWindowsPlayRun, AWindowOverTheHallHoldsItStillWhateverComesOverIt) {
  al_test::TempFolder data("al_game_over_windows");
  gamerun::SavePlayer(data.path(), playrun::HallPlayer(1, {"Feather", "Padlock"}));
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=overwindows", "play: hall done\n", 240);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  const struct {
    const char* window;
    const char* dim;
  } windows[] = {
      {"the main-menu question", "drawn"},  {"the achievements window", "drawn"},
      {"an achievement's page", "drawn"},   {"the goal window", "drawn"},
      {"the tutorials' question", "not drawn"}, {"the skip question", "not drawn"},
  };
  std::vector<std::string> lines;
  for (const auto& w : windows) {
    lines.push_back(std::string("play: over ") + w.window + ": " + w.window +
                    " up, the hall paused, Menu off, line none, the pause dim " + w.dim);
    lines.push_back(std::string("play: after ") + w.window + ": the hall playing, Menu live");
  }
  lines.push_back("play: over windows done");
  ExpectInOrder(run.out, lines);
  EXPECT_EQ(run.out.find(" cannot be opened"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace game_windows_play_run_test
