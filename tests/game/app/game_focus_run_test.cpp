// The Hall, headless, with the scripted player of game_play_run_main.cpp: the
// tutorial question takes the tap on the menu button under it; the keys of
// the desktop's keyboard run the bindings of a property file (on a copy of
// the content that has one): a key and a typed word bound for everyone, in
// developer mode and not, and a key with Ctrl and a word bound for the
// developer, in developer mode only; later the desktop's focus event opens
// the in-game menu, which stays open once the focus is back. Over each
// window the game shows over the hall (the tutorials' question as the hall
// begins, the others later, each opened by clicks) the focus is lost and
// comes back.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/app/play_run_support.h"

namespace {

TEST(GameFocusRun, TheQuestionTakesTheMenuTapKeysRunTheirBindingsAndLosingTheFocusOpensTheMenu) {
  al_test::TempFolder data("al_game_focus");
  // New to the Demo, but its hall's padlock open: a click on the box opens
  // the box's close-up.
  playrun::CopySavedPlayerChanged(data.path(), [](PlayerProfile& player) {
    LevelSaveState hall;
    hall.name = "Hall";
    hall.finishedObjects = {"Padlock"};
    LocationSaveState demo;
    demo.name = "Demo";
    demo.levels.push_back(hall);
    player.progress.locations.push_back(demo);
  });
  const std::string bindings = R"(<App.Properties>
  <Bindings><Bind cmd="cm:level.soundInfo" key="F5"/><Bind cmd="cm:level.showDlgInfo" seq="clue"/></Bindings>
  <Bindings devmode=""><Bind cmd="cm:app.MusicManagerInfo" key="CTRL F6"/><Bind cmd="cm:app.assert" seq="ECHO"/></Bindings>
</App.Properties>)";
  const std::filesystem::path content =
      gamerun::ContentCopy(data.path(), "res/properties/properties.xml", &bindings);
  const al_test::WatchedRun run =
      playrun::Play(data, "AL_PLAY_HALL=focus", "play: hall done\n", 180, "KD_APP_PATH=" + content.string());
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  playrun::ExpectInOrder(run.out, {"play: location Demo level Hall", "play: tap menu under the question",
                                   "play: menu closed", "play: tap No to tutorials", "play: developer mode on",
                                   "play: press F5: sends cm:level.soundInfo",
                                   "play: type clue: sends cm:level.showDlgInfo",
                                   "play: press Ctrl F6: sends cm:app.MusicManagerInfo",
                                   "play: type echo: sends cm:app.assert", "play: developer mode off",
                                   "play: press F5: sends cm:level.soundInfo",
                                   "play: type clue: sends cm:level.showDlgInfo", "play: press Ctrl F6: sends nothing",
                                   "play: type echo: sends nothing", "play: menu closed", "play: focus lost",
                                   "play: menu open", "play: focus back", "play: menu open", "play: hall done"});
  // Over a window the game shows, the lost focus opens no menu: the window
  // stays in front, the hall holds still while the focus is away (and while
  // a question of its own stands, the focus back or not), and the window's
  // own button closes it once the focus is back. The tutorials' question is
  // met as the hall begins, before it is answered; the box's close-up, where
  // the skip question is asked, is opened by a click on the box.
  const struct {
    const char* window;
    const char* away;
    const char* back;
  } windows[] = {
      {"the tutorials' question", "the hall paused, Menu off", "the hall paused, Menu off"},
      {"the main-menu question", "the hall paused, Menu off", "the hall paused, Menu off"},
      {"the achievements window", "the hall paused, Menu off", "the hall paused, Menu off"},
      {"an achievement's page", "the hall paused, Menu off", "the hall paused, Menu off"},
      {"the goal window", "the hall paused, Menu off", "the hall paused, Menu off"},
      {"the skip question", "the hall paused, Menu off", "the hall paused, Menu off"},
      {"the levels list", "the hall paused, Menu live", "the hall playing, Menu live"},
  };
  std::vector<std::string> lines;
  for (const auto& w : windows) {
    // The box's close-up opened by a click on the box.
    if (std::string(w.window) == "the skip question") lines.push_back("play: click Box");
    lines.push_back(std::string("play: focus lost over ") + w.window);
    lines.push_back(std::string("play: away from ") + w.window + ": no menu, " + w.window + " up, " + w.away);
    lines.push_back(std::string("play: back to ") + w.window + ": no menu, " + w.window + " up, " + w.back);
    if (std::string(w.window) == "the tutorials' question") lines.push_back("play: tap No to tutorials");
  }
  lines.push_back("play: focus windows done");
  playrun::ExpectInOrder(run.out, lines);
  EXPECT_EQ(run.out.find(" cannot be opened"), std::string::npos) << run.out;
}

}  // namespace
