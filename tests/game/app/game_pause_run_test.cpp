// The Hall played headless with the desktop's mouse by the scripted player
// of game_play_run_main.cpp (AL_PLAY_HALL=pause): what each way of pausing
// the location holds still beneath it, and what goes on running there.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "tests/game/app/damaged_content.h"
#include "tests/game/app/play_run_support.h"

namespace game_pause_run_test {
namespace {

namespace fs = std::filesystem;

// The content's own text of a file, with each pair's first text put in
// place of its second (each must be there).
std::string Changed(const std::string& name,
                    const std::vector<std::pair<std::string, std::string>>& changes) {
  std::string text = damaged::ReadText(fs::path(AL_CONTENT_DIR) / name);
  for (const auto& [from, to] : changes) {
    const size_t at = text.find(from);
    EXPECT_NE(at, std::string::npos) << name << ": " << from;
    if (at != std::string::npos) text.replace(at, from.size(), to);
  }
  return text;
}

// A copy of the content whose lines, close-up start and waits are short, so
// that a pause outlasts each of them within a few seconds: the hall's
// opening (keeper and traveller), the candle's tutorial, the wall cabinet's
// and the box's opening words, the puzzles' goal line and the box's closing
// words all last 1.5 s a speaker; the hint button fills in 4 s and the box's
// skip button in 1 s. It adds a line of two speakers for the hall whose
// words are a tutorial's (the menu stays at hand beneath it). The hall's
// ambient track is its cricket alone, chirping again within half a second
// of each play (no other of its sounds has the music's notes); the moon
// rises by the clock as soon as the hall plays; a trapdoor (the cup's
// picture) leads down to the cellar.
fs::path ShortTimesCopy(const fs::path& data) {
  const fs::path copy = gamerun::ContentCopy(data, "res/locations/Settings.xml", [](const fs::path&) {});
  const std::string speakerTime = R"( time_transition="0.3")";
  const std::map<std::string, std::string> files = {
      {"res/locations/Settings.xml",
       Changed("res/locations/Settings.xml", {{"HintFillUpTime=\"30, 60\"", "HintFillUpTime=\"4, 4\""}})},
      {"res/locations/Demo/Hall/Dialogs/dialog_begin.xml",
       Changed("res/locations/Demo/Hall/Dialogs/dialog_begin.xml",
               {{R"(time="10")", R"(time="1.5")"},
                {R"(time="7")", R"(time="1.5")"},
                {R"( time_transition="0.5")", speakerTime},
                {R"( time_transition="0.5")", speakerTime}})},
      {"res/locations/Demo/Hall/Dialogs/tutorial_candle.xml",
       Changed("res/locations/Demo/Hall/Dialogs/tutorial_candle.xml", {{R"(time="6")", R"(time="1.5")"}})},
      {"res/locations/Demo/Cabinet/Dialogs/dialog_begin.xml",
       Changed("res/locations/Demo/Cabinet/Dialogs/dialog_begin.xml", {{R"(time="12")", R"(time="1.5")"}})},
      {"res/locations/Demo/Box/Dialogs/dialog_begin.xml",
       Changed("res/locations/Demo/Box/Dialogs/dialog_begin.xml", {{R"(time="11")", R"(time="1.5")"}})},
      {"res/locations/Demo/Box/Dialogs/dialog_end.xml",
       Changed("res/locations/Demo/Box/Dialogs/dialog_end.xml", {{R"(time="7")", R"(time="1.5")"}})},
      {"res/dialogs/dialog_minigame_hint.xml",
       Changed("res/dialogs/dialog_minigame_hint.xml", {{R"(time="8")", R"(time="1.5")"}})},
      {"res/locations/Demo/Hall/AmbientTrack.amb.xml",
       R"(<AmbientTrack maxSounds="2"><Ambient path="cricket" volume="0.5 0.8" pan="-0.6 0.6" )"
       R"(interval="0.2 0.5"/></AmbientTrack>)"},
      {"res/locations/Demo/Hall/animas/moon.xml",
       Changed("res/locations/Demo/Hall/animas/moon.xml",
               {{"<Anima.Control><Clamp>", R"(<Anima.Control AbsTime="1"><Clamp>)"}})},
      {"res/locations/Demo/Hall/gameobjects.xml",
       Changed("res/locations/Demo/Hall/gameobjects.xml",
               {{R"(play_rate="0.5" autoplay="NO" activate=""/>)", R"(play_rate="0.5"/>)"},
                {"<GUIObj path=\"Diamond\"/>",
                 "<GUIObj path=\"Diamond\"/><JumpObj path=\"Trapdoor\" level=\"Cellar\"/>"}})},
      {"res/locations/Demo/Hall/board.xml",
       Changed("res/locations/Demo/Hall/board.xml",
               {{"<Aquarium z1", "<Anima path=\"cup\" name=\"Trapdoor\" pos=\"740,340,30\"/><Aquarium z1"}})},
      {"res/locations/Demo/Box/board.xml",
       Changed("res/locations/Demo/Box/board.xml",
               {{R"(SkipPuzzleFillUpTime="10,20")", R"(SkipPuzzleFillUpTime="1,1")"}})},
      {"res/locations/Demo/Hall/Dialogs/two_speakers.xml",
       R"(<Dialog ComplexObjFileName="begin_scene.xml"><Character id="keeper" path="Keeper"/>)"
       R"(<Character id="traveller" path="Traveller"/>)"
       R"(<Speaker id="keeper" pos_start="-160,560" pos_talk="190,560" pos_end="-160,560" time_transition="0.3">)"
       R"(<Text text="TUT_CANDLE" time="1.5" pos="330,480" WindowWidth="440" RelativeWinPos="LC" tutorial=""/>)"
       R"(</Speaker><Speaker id="traveller" pos_start="1190,560" pos_talk="834,560" pos_end="1190,560" )"
       R"(time_transition="0.3"><Text text="DLG_BEGIN_TRAVELLER" time="1.5" pos="694,480" WindowWidth="440" )"
       R"(RelativeWinPos="RC" tutorial=""/></Speaker></Dialog>)"},
  };
  for (const auto& [name, text] : files) gamerun::Rewritten (&text)(copy / name);
  return copy;
}

// A player new to the hall (its opening still to come, the tutorials not yet
// answered) who has put the lantern together there and opened the box's
// padlock with its key: the box opens at a click.
PlayerProfile NewToTheHall() {
  PlayerProfile kim("Kim");
  kim.difficulty = 0;
  kim.progress.completedScenes = {"PX_intro"};
  kim.progress.tutorialAnswer = -1;
  kim.progress.introTutorialSeen = 1;
  LevelSaveState hall;
  hall.name = "Hall";
  hall.finishedObjects = {"LanternGlass", "LanternHandle", "Lantern", "Key", "Padlock"};
  LocationSaveState demo;
  demo.name = "Demo";
  demo.levels.push_back(hall);
  kim.progress.locations.push_back(demo);
  kim.events.push_back({"Demo", {"res/locations/Demo/Hall/Dialogs/dialog_DarkLantern_born.xml"}});
  kim.dirty = 0;
  return kim;
}

// Under each way the location is paused (the in-game menu opened by Menu and
// by a focus loss, its options, goal and achievements windows and its
// main-menu question, the tutorials' and the skip question, a focus loss
// over a question), over a pause longer than their own time, the timed
// things of the location stand still: its seconds, dialog lines and their
// speakers, the tutorials' timer and a tutorial's line, a hint line, a
// close-up's start and its closing, the puzzle's goal line, its win delay
// and its closing words, a found object's fade, the hint button's refill
// while the menu or its window keeps it off, the fish, the moon rising by
// the clock and its glow's frames, and a hint's flight. Each takes
// up where it stood once the pause ends. What runs by its own rules goes on
// beneath: the pause's dim, a penalty mark, an achievement's notice, the
// hall's fade under a close-up, an item flying into the belt pack, a
// counted object flying to its counter, the hint character's gesture, the
// fade from one level to the next, and the hall's ambient sounds and the
// music, as the program's sound has them. A focus loss silences every
// sound until the focus is back.
TEST(GamePauseRun, APauseHoldsTheLocationsTimedThingsStillAndTheyTakeUpWhereTheyStood) {
  al_test::TempFolder data("al_game_pause");
  gamerun::SavePlayer(data.path(), NewToTheHall());
  const fs::path content = ShortTimesCopy(data.path());
  // The program's sound goes to a file, where the scripted player hears it.
  const al_test::WatchedRun run = al_test::RunChildUntil(
      {AMBERLANTERN_PLAY_RUN},
      gamerun::GameEnvironment(
          data.path(), {"KD_DEVELOPER_MODE=1", "AL_PLAY_HALL=pause", "KD_APP_PATH=" + content.string(),
                        "SDL_AUDIODRIVER=disk", "SDL_DISKAUDIOFILE=" + (data.path() / "sound.raw").string()}),
      "play: hall done\n", 240);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  const struct {
    const char* pause;
    const char* held;  // stood still under it, and took up where it stood ("" none)
    const char* runs;  // ran on under it by its own rules ("" none)
  } rows[] = {
      {"a focus loss, the menu opening", "the hall's opening", "the dim"},
      {"a focus loss, the menu opening", "the location's seconds", ""},
      {"a focus loss, the menu opening", "the fish tank's fish", ""},
      {"a focus loss, the menu opening", "the moon's rise", ""},
      {"a focus loss, the menu opening", "the moon's glow", ""},
      {"a focus loss, the menu opening", "the game's sound", ""},
      {"the tutorials' question", "the location's seconds", "an achievement's notice"},
      {"the tutorials' question", "", "the hall's ambient sounds"},
      {"the tutorials' question", "", "the music"},
      {"a focus loss over the tutorials' question", "the location's seconds", ""},
      {"a focus loss over the tutorials' question", "the game's sound", ""},
      {"a focus loss, the menu opening", "the tutorials' timer", "a penalty mark"},
      {"a focus loss, the menu opening", "the Feather's fade", ""},
      {"the options window", "the candle's tutorial", ""},
      {"Menu", "a line of two speakers", ""},
      {"Menu", "", "the hall's ambient sounds"},
      {"Menu", "", "the music"},
      {"the achievements window", "a line of two speakers", ""},
      {"the main-menu question", "a line of two speakers", ""},
      {"Menu", "the wall cabinet's start", "the hall's fade"},
      {"the goal window", "a hint line", ""},
      {"the goal window", "the hint button's refill", ""},
      {"the skip question", "the box's goal line", ""},
      {"a focus loss over the skip question", "the box's goal line", ""},
      {"a focus loss, the menu opening", "the box's win delay", ""},
      {"a focus loss, the menu opening", "the box's closing words", ""},
      {"a focus loss, the menu opening", "the box's closing", ""},
      {"Menu", "the location's seconds", "the oil's flight to the belt pack"},
      {"a focus loss, the menu opening", "", "the coin's flight to the counter"},
      {"a focus loss, the menu opening", "the location's seconds", ""},
      {"a focus loss, the menu opening", "the hint's flight", "the hint character's gesture"},
      {"a focus loss, the menu opening", "the location's seconds", ""},
      {"a focus loss, the menu opening", "", "the fade from the hall"},
      {"a focus loss, the menu opening", "the location's seconds", ""},
  };
  std::vector<std::string> lines;
  for (const auto& r : rows) {
    if (*r.held != '\0')
      lines.push_back(std::string("play: under ") + r.pause + ": " + r.held + " held still");
    if (*r.runs != '\0') lines.push_back(std::string("play: under ") + r.pause + ": " + r.runs + " ran on");
  }
  lines.push_back("play: pause table done");
  playrun::ExpectInOrder(run.out, lines);
  for (const auto& r : rows) {
    // The close-up's closing is told by what follows it, below.
    if (*r.held == '\0' || std::string(r.held) == "the box's closing") continue;
    EXPECT_NE(
        run.out.find(std::string("play: after ") + r.pause + ": " + r.held + " took up where it stood\n"),
        std::string::npos)
        << r.pause << ": " << r.held << "\n"
        << run.out;
  }
  // What each pause left to come came after it, in its order.
  playrun::ExpectInOrder(run.out,
                         {"play: after the pause: the traveller's reply, then the tutorials' question",
                          "play: after the pause: the candle's tutorial came",
                          "play: after the pause: the wall cabinet's opening words came",
                          "play: after the pause: the box's closing words came",
                          "play: after the pause: the box closed by itself, its oil given"});
  for (const char* wrong : {" moved\n", " did not run on\n", " jumped\n", " did not take up\n"})
    EXPECT_EQ(run.out.find(wrong), std::string::npos) << wrong << run.out;
  EXPECT_EQ(run.out.find("play: content error"), std::string::npos) << run.out;
}

}  // namespace
}  // namespace game_pause_run_test
