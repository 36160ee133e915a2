// The Hall played headless with the desktop's mouse (SDL events through the
// stand-in) by the scripted player of game_play_run_main.cpp: the view zooms
// in by two rolls of the wheel (the second going on from where the first
// left, never out on the way), pans by a drag and zooms out by the wheel,
// then the objects are clicked at their places on
// screen (parts carried to the lantern, the scroll to the keeper, the coin
// taken from the open drawer), the box's close-up is solved, its lamp oil
// lights the lantern and the level completes by play alone (darkening on its
// way to the next scene, and from its completion on, as its closing dialog
// has gone and its notices come, it takes no hint and opens no menu). The keeper is
// pressed with the scroll as the lantern settles, and the button let go once
// the lantern's dialog has come up under the press: he takes the scroll there.
// A click where the box's skip button is, as the box's closing dialog fades,
// is taken by nothing: the close-up, its skip button switched off, stays
// until the dialog has gone, and the hall's hint button comes back only then.
// On the way: the button held on the wall cabinet and on the lantern shows
// each one's label whole, inside the rails that frame the screen and clear
// of what it names and of the lantern's glass; the open drawer darkens the
// hall around it; with the lantern lit and things still to find, the
// in-game menu's goal window names what is left; the candle, lit now and
// then by the board while it lay about, leaves no light on the shelf once
// taken; a placed particle system switched by a finished object (the
// lantern's flame, the candle's) switches at the frame after the one the
// object finished in. The wheel presses and opens nothing (menus, the more-games
// panel's web page, a dialog line), and pieces dragged with the mouse are
// used or go back, lighting the keys they are carried near on the hard
// difficulty (AL_PLAY_HALL=wheel and drag). The presses a window, a dialog or
// a leaving hall takes, clicked once, twice or three times, press and label
// nothing beneath; every gesture over every state of a dialog is a tap or a
// pinch as it should be (AL_PLAY_HALL=presses and gestures).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/game/app/damaged_content.h"
#include "tests/game/app/play_run_support.h"

namespace {

using playrun::ExpectInOrder;

// A copy of the content whose Feather and Coin have music of their own when
// found: "found", the demo's menu music under another name.
std::filesystem::path FoundMusicHallCopy(const std::filesystem::path& data) {
  namespace fs = std::filesystem;
  const std::string objectsFile = "res/locations/Demo/Hall/gameobjects.xml";
  std::string objects = damaged::ReadText(fs::path(AL_CONTENT_DIR) / objectsFile);
  for (const std::string object : {R"(<FreeObj path="Feather")", R"(<FreeObj path="Coin")"}) {
    EXPECT_NE(objects.find(object), std::string::npos) << object;
    objects.insert(objects.find(object) + object.size(), R"( music_solved="found")");
  }
  const fs::path copy = gamerun::ContentCopy(data, objectsFile, &objects);
  fs::create_symlink(fs::path(AL_CONTENT_DIR) / "music/menu.tsb", copy / "music/found.tsb");
  return copy;
}

TEST(GameMouseRun, TheMouseMovesTheViewAndClickingTheWinListCompletesTheLevel) {
  al_test::TempFolder data("al_game_hall");
  gamerun::CopySavedPlayer(data.path());
  const std::filesystem::path content = FoundMusicHallCopy(data.path());
  const al_test::WatchedRun run =
      playrun::Play(data, "AL_PLAY_HALL=find", "play: walk done\n", 240, "KD_APP_PATH=" + content.string());
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  // A found object's own music waits while the hall's track plays, and once
  // that track has ended takes its place, played once.
  ExpectInOrder(run.out, {"play: music menu plays", "play: click Feather",
                          "play: the Feather is found while menu plays: its music is not heard",
                          "play: the track menu ended", "play: music menu stops", "play: click Coin",
                          "play: music found plays", "play: music found stops", "play: level complete"});
  EXPECT_EQ(gamerun::CountOf(run.out, "play: music found plays"), 1u) << run.out;
  // The view follows the desktop's mouse, and drags find nothing.
  ExpectInOrder(run.out, {"play: mouse: wheel away", "play: mouse: view zoomed in", "play: mouse: wheel away again",
                          "play: mouse: view zoomed in further", "play: mouse: drag", "play: mouse: view panned",
                          "play: mouse: wheel back", "play: mouse: view shows the whole board",
                          "play: mouse: taps 0 found"});
  ExpectInOrder(
      run.out,
      {"play: location Demo level Hall", "play: click Feather", "play: click Drawer", "play: click Coin",
       "play: click LanternGlass", "play: click Lantern", "play: click LanternHandle", "play: click Lantern",
       "play: click Scroll", "play: press Keeper with the Scroll before the lantern's dialog",
       "play: click Box", "play: popup Box open", "play: popup closed",
       "play: click OBJ_oil in the belt pack", "play: click DarkLantern", "play: found 9 of 9",
       "play: level complete", "play: location closed", "play: main menu again"});
  // The completed hall takes no hint and opens no menu: once its closing
  // dialog has gone, as its notices come, and on its way to the next scene.
  ExpectInOrder(run.out, {"play: level complete", "play: click Hint and Menu once the closing dialog has gone, a notice showing",
                          "play: the complete hall took no hint and opened no menu",
                          "play: click Hint and Menu as the hall closes",
                          "play: location closed", "play: the closing hall took no hint and opened no menu"});
  // A dialog that opens while a press is held does not take its release.
  ExpectInOrder(run.out,
                {"play: press Keeper with the Scroll before the lantern's dialog",
                 "play: opened under the press: dialog_DarkLantern_born.xml", "play: let go on Keeper",
                 "object: Hall.Keeper found", "play: the Keeper took the Scroll as the dialog opened",
                 "play: tap the text of dialog_DarkLantern_born.xml"});
  EXPECT_EQ(run.out.find("play: a dialog was up before the keeper's press"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: command cm:level.complete"), std::string::npos) << run.out;
  ExpectInOrder(run.out, {"play: popup Box open", "play: click where Skip is as the box's dialog fades",
                          "play: popup closed", "play: the box closed after its dialog"});
  ExpectInOrder(run.out, {"play: click where Skip is as the box's dialog fades",
                          "play: the click was taken by nothing"});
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
  // A placed particle system hears of the object that switches it at the
  // frame after the one it finished in: the lantern's flame lights, the
  // candle's goes out.
  ExpectInOrder(run.out, {"object: Hall.DarkLantern finished",
                          "play: LanternFlame switched on the frame after DarkLantern finished"});
  ExpectInOrder(run.out,
                {"object: Hall.Candle finished",
                 "play: CandleFlame switched off the frame after Candle finished", "play: level complete"});
  EXPECT_EQ(run.out.find("penalty"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: line cut before it could be read"), std::string::npos) << run.out;
  // A button of a window clicks once a tap or click: the main menu, the
  // difficulty, the tutorials' question, the in-game menu, the goal window.
  playrun::ExpectEachClickHeardOnce(run.out, {"play: tap Play", "play: tap Easy", "play: tap OK",
                                              "play: tap No to tutorials", "play: click menu", "play: click Goal",
                                              "play: click OK", "play: click Continue"});
}

// A double click on a window that closes on its first click (the desktop's
// mouse, as SDL gives it: the second press counted the second click): the
// second click is the window's, and what the window uncovers hears nothing
// of it; a new click there is heard. A new player's "New player" window,
// whose OK lies over the menu's Play; the intro's "Tap to skip", over the
// menu's Tell a friend that follows.
TEST(GameMouseRun, TheSecondClickOfADoubleClickOnAClosingWindowPressesNothingItUncovers) {
  struct Case {
    const char* mode;
    bool savedPlayer;
    std::vector<std::string> lines;  // whole lines, in order
    const char* secondClick;         // the line of the second click: no button answers until the next click
    const char* button;              // the uncovered button's line, once the new click comes
  };
  const Case cases[] = {
      {"new", false,
       {"window: profile (new player)", "play: type Ann", "play: double-click OK over the menu's button 11",
        "window: profile closed, player Ann", "play: after the double click the menu waits",
        "play: then a new click on the menu's button 11", "menu: button 11", "window: difficulty",
        "play: the difficulty choice shows"},
       "play: double-click OK over the menu's button 11", "menu: button 11"},
      {"intro", true,
       {"play: click Tap to skip of PX_intro, the first click of a double click", "scene: main menu",
        "play: the second press of the double click comes on the menu's button 12",
        "play: then a new click on the menu's button 12", "menu: button 12"},
       "play: the second press of the double click comes on the menu's button 12", "menu: button 12"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    al_test::TempFolder data("al_game_double");
    if (c.savedPlayer) gamerun::CopySavedPlayer(data.path());
    const al_test::WatchedRun run =
        playrun::Play(data, std::string("AL_PLAY_DOUBLE=") + c.mode, "play: hall done\n", 150);
    ASSERT_TRUE(run.sawStopText) << run.out;
    EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
    ExpectInOrder(run.out, c.lines);
    const size_t second = run.out.find(c.secondClick);
    const size_t next = run.out.find("play: then a new click", second);
    if (second == std::string::npos || next == std::string::npos) continue;
    EXPECT_EQ(run.out.substr(second, next - second).find("menu: button "), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find(c.button), run.out.find(c.button, next)) << run.out;
  }
}

// A copy of the content whose hall has a dialog of three lines, each long
// enough to wait for the player: what AL_PLAY_HALL=presses and gestures
// open.
std::filesystem::path ThreeLineDialogCopy(const std::filesystem::path& data) {
  const std::string dialog = R"(<?xml version="1.0" encoding="utf-8"?>
<Dialog>
  <Character id="keeper" path="Keeper"/>
  <Character id="traveller" path="Traveller"/>
  <Speaker id="keeper" time_transition="0.5">
    <Text text="DLG_BEGIN_KEEPER" time="60" pos="330,480" WindowWidth="440" RelativeWinPos="LC" Align="Left"/>
  </Speaker>
  <Speaker id="traveller" time_transition="0.5">
    <Text text="DLG_BEGIN_TRAVELLER" time="60" pos="694,480" WindowWidth="440" RelativeWinPos="RC" Align="Left"/>
  </Speaker>
  <Speaker id="keeper" time_transition="0.5">
    <Text text="DLG_BEGIN_KEEPER" time="60" pos="330,480" WindowWidth="440" RelativeWinPos="LC" Align="Left"/>
  </Speaker>
</Dialog>
)";
  return gamerun::ContentCopy(data, "res/locations/Demo/Hall/Dialogs/three_lines.xml", &dialog);
}

// The line that follows the first one starting with `prefix`, or "".
std::string LineAfter(const std::string& out, const std::string& prefix) {
  const size_t at = out.find("play: " + prefix);
  if (at == std::string::npos) return "";
  const size_t next = out.find("\nplay: ", at);
  if (next == std::string::npos) return "";
  return out.substr(next + 1, out.find('\n', next + 1) - next - 1);
}

// With SDL's own clicks (each press with the click count SDL gives it), one,
// two and three clicks on each window that takes a press, with an object
// with a label under it: a dialog's first, middle and last line, the in-game
// menu's Continue, the tutorials' question. None of those presses labels
// the object, asks a hint or opens the menu; a new press there labels it.
// A click on Hint in the hall asks a hint, the level the run stepped to
// having been left while it started. Then the main-menu question's Yes,
// double-clicked: the hall on its way out
// takes no hint from a click on Hint, opens no menu from a click on Menu,
// labels nothing under a press, and leaves in its three seconds.
TEST(GameMouseRun, APressAWindowTakesWithItsRepeatsPressesAndLabelsNothingBeneath) {
  al_test::TempFolder data("al_game_presses");
  gamerun::CopySavedPlayer(data.path());
  const std::filesystem::path content = ThreeLineDialogCopy(data.path());
  const al_test::WatchedRun run =
      playrun::Play(data, "AL_PLAY_HALL=presses", "play: hall done\n", 600, "KD_APP_PATH=" + content.string());
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  for (const char* window : {"a dialog's first line", "a dialog's middle line", "a dialog's last line",
                             "the in-game menu's Continue", "the tutorials' question"}) {
    for (const char* clicks : {"1", "2", "3"}) {
      const std::string row = std::string(window) + " clicked " + clicks;
      SCOPED_TRACE(row);
      const size_t at = run.out.find("play: " + row + " over ");
      ASSERT_NE(at, std::string::npos) << run.out;
      EXPECT_NE(run.out.compare(at, row.size() + 24, "play: " + row + " over no labelled object"), 0);
      EXPECT_NE(run.out.find("play: " + row + ": label none, hints asked 0, menu shut\n"), std::string::npos)
          << run.out;
      const std::string after = LineAfter(run.out, row + ": ");
      EXPECT_EQ(after.rfind("play: a new press there labels ", 0), 0u) << after;
      EXPECT_EQ(after.find("labels nothing"), std::string::npos) << after;
    }
  }
  ExpectInOrder(run.out, {"play: Cellar left while it starts",
                          "play: a click on Hint in the live hall asks 1 hint", "play: click Main menu",
                          "play: click Hint, then Menu, then press the object as the hall leaves",
                          "scene: main menu", "play: presses done"});
  // It leaves within its three seconds (a menu opened over it would have
  // held it back).
  const std::string left = LineAfter(run.out, "click Hint, then Menu, then press the object as the hall leaves");
  const std::string expected = "play: the hall left: hints asked 0, menu never opened, label none, after ";
  ASSERT_EQ(left.rfind(expected, 0), 0u) << left << "\n" << run.out;
  EXPECT_LE(std::stoi(left.substr(expected.size())), 4) << left;
}

// Every gesture of the desktop (the wheel's three notches in one frame and a
// frame apart, a drag, a double click) and two fingers of a touch screen
// whose second comes a frame after the first, over each state of a dialog:
// the wheel and two fingers are a pinch, never a tap, and leave every line,
// the question and a tutorial's words as they are; a drag and a double click
// step a line on once (a double click's second press is the line's, and the
// next line takes no tap in its first second), answer the question once and
// close a tutorial's words.
TEST(GameMouseRun, EveryGestureOfTheDesktopOverEachStateOfADialog) {
  al_test::TempFolder data("al_game_gestures");
  gamerun::CopySavedPlayer(data.path());
  const std::filesystem::path content = ThreeLineDialogCopy(data.path());
  const al_test::WatchedRun run =
      playrun::Play(data, "AL_PLAY_HALL=gestures", "play: hall done\n", 600, "KD_APP_PATH=" + content.string());
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  const char* const gestures[] = {"the wheel's three notches at once", "the wheel's three notches a frame apart",
                                  "a drag across it", "a double click", "two fingers, the second a frame late"};
  const struct {
    const char* window;
    const char* stays;
    const char* tapped;  // after a drag or a double click
  } windows[] = {
      {"a dialog's first line", "the dialog has 3 lines left", "the dialog has 2 lines left"},
      {"a dialog's middle line", "the dialog has 2 lines left", "the dialog has 1 line left"},
      {"a dialog's last line", "the dialog has 1 line left", "the dialog has ended"},
      {"the tutorials' question", "the question stays", "the question answered 1"},
      {"a tutorial's words", "the dialog has 1 line left", "the dialog has ended"},
  };
  for (const auto& window : windows) {
    for (size_t g = 0; g < std::size(gestures); ++g) {
      const bool tap = g == 2 || g == 3;
      // The question's drag is on its caption: nothing to answer there.
      const bool answers = tap && !(std::string(window.window) == "the tutorials' question" && g == 2);
      const std::string line =
          std::string("play: ") + gestures[g] + " over " + window.window + ": " + (answers ? window.tapped : window.stays);
      EXPECT_NE(run.out.find(line + "\n"), std::string::npos) << line << "\n" << run.out;
    }
  }
}

// Each "wheel over X" line is answered by what that wheel did.
std::vector<std::string> WheelResults(const std::string& out) {
  std::vector<std::string> results;
  std::istringstream lines(out);
  std::string line;
  while (std::getline(lines, line)) {
    if (line.rfind("play: the wheel over ", 0) == 0) results.push_back(line);
  }
  return results;
}

// A notch of the wheel over each button of the main menu, over the
// more-games panel's list of games (the pages of the demo's own site, in the
// web view) and over each button of the in-game menu presses nothing and
// opens nothing; on the hall it steps no dialog line on, and it still zooms,
// lifting no piece.
TEST(GameMouseRun, TheWheelPressesAndOpensNothingAndStillZoomsTheHall) {
  al_test::TempFolder data("al_game_wheel");
  gamerun::CopySavedPlayer(data.path());
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=wheel", "play: hall done\n", 240);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  ExpectInOrder(run.out,
                {"menu: active",
                 "play: wheel over menu button 11",
                 "play: wheel over menu button 14",
                 "play: wheel over the main menu done",
                 "play: click the more-games grip",
                 "play: more-games list shown",
                 "play: wheel over the list of games",
                 "play: the wheel over the list of games pressed and opened nothing",
                 "play: the wheel over the list of games again pressed and opened nothing",
                 "play: more-games panel closed",
                 "play: tap Play",
                 "play: location Demo level Hall",
                 "play: wheel over the hall under the line Then I will find what it lost. Where should I "
                 "begin?",
                 "play: the line still shows after the wheel",
                 "play: tap No to tutorials",
                 "play: click Feather",
                 "play: wheel away on the hall over LanternGlass",
                 "play: the hall zoomed in, nothing taken",
                 "play: the hall shows the whole board",
                 "play: click menu",
                 "play: wheel over in-game menu button 6",
                 "play: wheel over the in-game menu done",
                 "play: wheel done"});
  const std::vector<std::string> results = WheelResults(run.out);
  EXPECT_GE(results.size(), 8u) << run.out;
  for (const std::string& result : results)
    EXPECT_NE(result.find(" pressed and opened nothing"), std::string::npos) << result << "\n" << run.out;
  // No menu button answered before the player's own tap on Play.
  const size_t play = run.out.find("play: tap Play\n");
  ASSERT_NE(play, std::string::npos) << run.out;
  EXPECT_EQ(run.out.rfind("menu: button ", play), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: opened "), std::string::npos) << run.out;
}

constexpr char kHallFolder[] = "res/locations/Demo/Hall/";

// A copy of the content whose hall has a second key, the lamp (a bare
// lantern frame left of the lantern, later in the board's order), with a
// part of its own, the wick, lying by the wall; the lantern's glass has a
// picture on the lantern's circle.
std::filesystem::path TwoKeyHallCopy(const std::filesystem::path& data) {
  const std::filesystem::path hall = std::filesystem::path(AL_CONTENT_DIR) / kHallFolder;
  std::string objects = damaged::ReadText(hall / "gameobjects.xml");
  std::string board = damaged::ReadText(hall / "board.xml");
  const std::string objectsEnd = "</GameObjects>", boardEnd = "</Board>";
  EXPECT_NE(objects.find(objectsEnd), std::string::npos);
  EXPECT_NE(board.find(boardEnd), std::string::npos);
  objects.insert(
      objects.find(objectsEnd),
      R"(<KeyObj path="Lamp" angle="20" rad="90" AccessibleObjCnt="1"><Simple path="LampWick"/></KeyObj>)");
  board.insert(board.find(boardEnd), R"(<Anima path="lantern_frame" name="Lamp" pos="400,300,30"/>)"
                                     R"(<Anima path="lantern_handle" name="LampWick" pos="60,520,20"/>)");
  const std::filesystem::path copy =
      gamerun::ContentCopy(data, kHallFolder, [](const std::filesystem::path&) {});
  const std::map<std::string, const std::string*> files = {{"gameobjects.xml", &objects},
                                                           {"board.xml", &board}};
  for (const auto& [name, text] : files) gamerun::Rewritten(text)(copy / kHallFolder / name);
  // The lantern's glass gets its picture on the lantern's circle: the
  // atlas's second name for the glass's own picture is renamed to it (the
  // list stays sorted and as long).
  std::string tiles = damaged::ReadText(copy / "res/tiles.txt");
  const std::string glassPng = "\nlocations/Demo/Hall/lantern_glass.png\n";
  EXPECT_NE(tiles.find(glassPng), std::string::npos);
  tiles.replace(tiles.find(glassPng), glassPng.size(), "\nlocations/Demo/Hall/lantern_glass_b\n");
  gamerun::Rewritten(&tiles)(copy / "res/tiles.txt");
  return copy;
}

// Pieces dragged with the mouse: let go where a tap would use them (the
// lantern's glass and handle on the lantern, the scroll on the keeper, who
// takes it while the lantern's dialog shows) they are used; let go where
// nothing takes them (the handle on the wall cabinet, the scroll on the
// padlock) they go back; no label stays once a piece is let go. Then a dial
// of the box turned by a click once its close-up plays clicks. The dialog lines that play out untouched stay
// long enough to be read. First, on the hard difficulty and in a copy of the content whose hall has a second
// key beside the lantern, the lamp: the lantern's glass carried with the button held lights a key it is
// brought near; the lit lantern stays lit while the pointer is within 49 pixels of one of its slots (40 out
// from them, off their pictures) and goes dark past that (56 out), each place reached by one move of the
// mouse, from the centre out over the circle, from one slot to the other or across the 49 pixels; dark, it
// does not light again 40 out. The first key the glass passes lights and the keys after it keep their light:
// the lamp, lit beside it, stays lit between the two, where the lantern, first in the board's order, lights.
// The glass, which in this copy has its picture on the lantern's circle, finishes there: its sparkle starts
// from that slot.
TEST(GameMouseRun, ADraggedPieceIsUsedWhereATapWouldUseItAndGoesBackElsewhere) {
  al_test::TempFolder data("al_game_drag");
  gamerun::CopySavedPlayer(data.path());
  const std::filesystem::path content = TwoKeyHallCopy(data.path());
  const al_test::WatchedRun run =
      playrun::Play(data, "AL_PLAY_HALL=drag", "play: hall done\n", 240, "KD_APP_PATH=" + content.string());
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  const struct {
    const char* where;
    const char* keys;
  } glow[] = {
      {"onto the Lantern", "Lantern lit, Lamp dark"},
      {"40 px out from the Lantern's slot 0", "Lantern lit, Lamp dark"},
      {"40 px out from the Lantern's slot 1", "Lantern lit, Lamp dark"},
      {"56 px out from the Lantern's slot 1", "Lantern dark, Lamp dark"},
      {"40 px out from the Lantern's slot 1", "Lantern dark, Lamp dark"},
      {"onto the Lantern", "Lantern lit, Lamp dark"},
      {"56 px out from the Lantern's slot 0", "Lantern dark, Lamp dark"},
      {"beside the Lamp", "Lantern dark, Lamp lit"},
      {"between the Lantern and the Lamp", "Lantern lit, Lamp lit"},
  };
  std::vector<std::string> glowLines = {"play: tap Hard", "play: click Feather",
                                        "play: press LanternGlass and carry it with the button held"};
  for (const auto& row : glow)
    glowLines.push_back(std::string("play: LanternGlass carried ") + row.where + ": " + row.keys);
  for (const char* line : {"play: let go LanternGlass where it lay", "play: LanternGlass went back",
                           "play: drag LanternGlass onto Lantern"})
    glowLines.push_back(line);
  ExpectInOrder(run.out, glowLines);
  EXPECT_EQ(gamerun::CountOf(run.out, "play: LanternGlass carried "), std::size(glow)) << run.out;
  // A part's sparkle starts from its picture on its key's circle.
  ExpectInOrder(run.out, {"play: drag LanternGlass onto Lantern", "object: Hall.LanternGlass finished",
                          "play: LanternGlass finished on its slot on Lantern"});
  EXPECT_EQ(run.out.find("play: content error"), std::string::npos) << run.out;
  ExpectInOrder(
      run.out,
      {"play: line read: Ah, a traveller at last! The lantern has gone dark and the hall has lost its way.",
       "play: line read: Then I will find what it lost. Where should I begin?",
       "play: click Feather",
       "play: drag LanternGlass onto Lantern",
       "object: Hall.LanternGlass found",
       "play: LanternGlass used on Lantern",
       "play: no label once LanternGlass was let go",
       "play: drag LanternHandle onto Cabinet",
       "play: LanternHandle went back",
       "play: no label once LanternHandle was let go",
       "play: drag LanternHandle onto Lantern",
       "object: Hall.LanternHandle found",
       "play: LanternHandle used on Lantern",
       "play: no label once LanternHandle was let go",
       "play: drag Scroll onto Padlock",
       "play: Scroll went back",
       "play: no label once Scroll was let go",
       "play: drag Scroll onto Keeper",
       "object: Hall.Keeper found",
       "play: Scroll used on Keeper",
       "play: no label once Scroll was let go",
       "play: popup Box open",
       "play: click Dial1 once the close-up plays",
       "play: Dial1 turned after its first second, its click sounds",
       "play: hall done"});
  EXPECT_EQ(run.out.find("object: Hall.Cabinet"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: line cut before it could be read"), std::string::npos) << run.out;
}

// A piece lifted by a click, then let go each way: a click or a drag where
// nothing takes it sends it back, as does a drag released over a button of
// the heads-up display (the keeper under the Hint button is not given the
// scroll), a click on Hint or Menu, the window losing the focus (the
// menu opens), the tutorials' question coming up over everything and a click
// on an achievement's notice (which takes the press); a drag or a click onto
// what takes it uses it. A dialog that
// comes up as it is carried does not change that; one that shows as it is
// clicked takes the whole click, and the piece stays. It is never left
// floating, and no label stays once it is let go.
TEST(GameMouseRun, APieceCarriedByAClickIsUsedOrGoesBackHoweverItIsLetGo) {
  al_test::TempFolder data("al_game_carry");
  gamerun::CopySavedPlayer(data.path());
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=carry", "play: hall done\n", 240);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  const struct {
    const char* piece;
    const char* letGo;
    const char* outcome;
    const char* hudAfter;
  } cases[] = {
      {"Scroll", "drag Scroll onto Hint button", "Scroll went back", "hints asked 0, menu closed"},
      {"Scroll", "drag Scroll onto Menu button", "Scroll went back", "hints asked 0, menu closed"},
      {"LanternGlass", "click LanternGlass then Cabinet", "LanternGlass went back",
       "hints asked 0, menu closed"},
      {"LanternGlass", "drag LanternGlass onto Cabinet", "LanternGlass went back",
       "hints asked 0, menu closed"},
      {"LanternGlass", "click LanternGlass then Hint button", "LanternGlass went back",
       "hints asked 1, menu closed"},
      {"LanternGlass", "click LanternGlass then Menu button", "LanternGlass went back",
       "hints asked 0, menu open"},
      {"LanternGlass", "the window loses the focus with LanternGlass carried", "LanternGlass went back",
       "hints asked 0, menu open"},
      {"LanternGlass", "the tutorial question comes up with LanternGlass carried", "LanternGlass went back",
       "hints asked 0, menu closed"},
      {"LanternGlass", "click the achievement notice", "LanternGlass went back", "hints asked 0, menu closed"},
      {"LanternGlass", "drag LanternGlass onto Lantern", "LanternGlass used on Lantern",
       "hints asked 0, menu closed"},
  };
  std::vector<std::string> lines = {"play: click Feather"};
  for (const auto& c : cases) {
    for (const std::string& line :
         {std::string("click ") + c.piece, std::string(c.piece) + " carried", std::string(c.letGo),
          std::string(c.outcome), "no label once " + std::string(c.piece) + " was let go",
          std::string(c.hudAfter)})
      lines.push_back("play: " + line);
  }
  // The handle clicked onto the lantern completes it; the scroll, clicked
  // at once, is carried as the lantern's dialog comes up, and dragged onto
  // the padlock (which does not want it) while the dialog shows; clicked
  // again while it shows, it stays where it lies (the dialog takes the
  // whole click, its press too); clicked once the dialog has gone, it is
  // carried until a click gives it to the keeper.
  for (const char* line :
       {"play: click LanternHandle then Lantern", "play: LanternHandle used on Lantern", "play: click Scroll",
        "play: dialog shows dialog_DarkLantern_born.xml", "play: Scroll still carried as a dialog shows",
        "play: drag Scroll onto Padlock", "play: Scroll went back", "play: no label once Scroll was let go",
        "play: a dialog shows as Scroll is clicked", "play: click Scroll",
        "play: Scroll left where it lies: the dialog took the click", "play: click Scroll", "play: Scroll carried",
        "play: Scroll still carried once the dialog has gone", "play: click Scroll then Keeper",
        "object: Hall.Keeper found", "play: Scroll used on Keeper", "play: no label once Scroll was let go",
        "play: carry done"})
    lines.push_back(line);
  ExpectInOrder(run.out, lines);
  EXPECT_EQ(run.out.find(" left floating over "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: a label stayed once "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("object: Hall.Cabinet"), std::string::npos) << run.out;
  EXPECT_EQ(gamerun::CountOf(run.out, "object: Hall.Keeper found\n"), 1u) << run.out;
}

// A phone's screen of scale 2 (960x640 pixels), whose "-2x" asks for the
// 960x640 screen. On content laid out as the product lays it out (the
// demo's own pictures in an archive of their own, the archive of
// double-size pictures beside it), the game lays out that screen with the
// double-size pictures. Where the 2x pictures are not what the game reads
// (the archive copied into the demo's folder, whose own pictures come
// first; no archive at all), it keeps the 480x320 screen and says why, and
// the phone shows it stretched over its 960x640 pixels. On each, from the
// title on, the window shows each frame the game draws whole, filling it
// (the title, the intro, the main menu, the hall, and the screen of each
// press, each pictured as the desktop shows the window), the title, the
// intro, the main menu and the hall drawn to the frame's edges (a screen laid
// out for pictures it does not have leaves black round them); and each button
// clicked with the desktop's mouse where the window shows it answers
// (AL_PLAY_HALL=window): every button of the heads-up display on the
// 960x640 screen, Menu, the menu's Continue and Hint on the 480x320 one.
TEST(GameMouseRun, OnAScale2ScreenTheWindowShowsEachFrameWholeAndEachButtonAnswersWhereItShows) {
  namespace fs = std::filesystem;
  const struct {
    const char* press;
    const char* click;
    const char* answer;
  } presses[] = {
      {"the hall", "Menu", "the in-game menu opens"},
      {"the in-game menu", "Continue", "the in-game menu closes"},
      {"the hall", "Hint", "a hint is asked"},
      {"the hall", "OBJ_key in the belt pack", "OBJ_key is taken up"},
      {"the hall, OBJ_key held", "the slot of OBJ_key", "OBJ_key is back in its slot"},
      {"the box's close-up", "Skip", "the skip question shows"},
      {"the skip question", "No", "the skip question goes"},
  };
  const struct {
    const char* what;
    std::function<fs::path(const fs::path& data)> content;
    const char* frame;  // the screen the game lays out
    size_t presses;     // the first presses made
    const char* line;   // what the game says of the screen
  } cases[] = {
      {"the demo's pictures in an archive, the 2x archive beside it", gamerun::ContentFor960x640, "960x640",
       std::size(presses), nullptr},
      {"the 2x archive copied into the demo's folder",
       [](const fs::path& data) {
         return gamerun::ContentCopy(data, "AmberLantern2.2x", [](const fs::path& archive) {
           fs::create_symlink(AL_IN_BUILD("content/960x640/AmberLantern2.2x"), archive);
         });
       },
       "480x320", 3,
       "[screen] the pictures of AmberLantern2.2x are not shown: the content folder's own res/tiles.bin "
       "comes first; the 480x320 screen is shown, scaled to the window\n"},
      {"the demo without the 2x archive", [](const fs::path&) { return fs::path(AL_CONTENT_DIR); }, "480x320",
       3, "[screen] no AmberLantern2.2x in the content: the 480x320 screen is shown, scaled to the window\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    al_test::TempFolder data("al_game_scale2");
    PlayerProfile kim = playrun::HallPlayer(1, {"Feather"});
    kim.inventory.push_back({0, 1});  // the key, the belt pack's first item
    gamerun::SavePlayer(data.path(), kim);
    const fs::path content = c.content(data.path());
    const al_test::WatchedRun run = al_test::RunChildUntil(
        gamerun::WithErrorsInOutput(AMBERLANTERN_PLAY_RUN),
        gamerun::GameEnvironment(
            data.path(),
            {"KD_DEVELOPER_MODE=1", "AL_PLAY_HALL=window", "AL_STANDIN_SCALE=2",
             "AL_PLAY_WINDOW_PRESSES=" + std::to_string(c.presses), "KD_APP_PATH=" + content.string(),
             // The same frames drawn on the processor on one thread: the
             // renderer's helper threads doubled the processor time of a
             // run of 960x640 frames.
             "LP_NUM_THREADS=0"}),
        "play: hall done\n", 240);
    ASSERT_TRUE(run.sawStopText) << run.out;
    EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
    if (c.line) {
      EXPECT_NE(run.out.find(c.line), std::string::npos) << run.out;
    }
    EXPECT_EQ(run.out.find("[screen]"), c.line ? run.out.rfind("[screen]") : std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("[content]"), std::string::npos) << run.out;
    const std::string window =
        std::string("play: the window 960x640 shows the whole frame of ") + c.frame + ": ";
    ExpectInOrder(run.out, {window + "the title", "play: the title is drawn to the frame's edges",
                            window + "the intro", "play: the intro is drawn to the frame's edges",
                            window + "the main menu", "play: the main menu is drawn to the frame's edges",
                            "play: tap Play", "play: location Demo level Hall", window + "the hall",
                            "play: the hall is drawn to the frame's edges"});
    std::vector<std::string> lines = {"play: location Demo level Hall"};
    for (size_t i = 0; i < c.presses; ++i) {
      lines.push_back(window + presses[i].press);
      lines.push_back(std::string("play: click ") + presses[i].click);
      lines.push_back(std::string("play: ") + presses[i].click + ": " + presses[i].answer);
    }
    lines.push_back("play: window presses done");
    ExpectInOrder(run.out, lines);
    EXPECT_EQ(gamerun::CountOf(run.out, "play: the window "), 3 + c.presses) << run.out;
  }
}

// The key of the belt pack let go over each button of the heads-up display,
// dragged out of its slot or tapped there first: it goes back to its slot
// every time, and neither what lies under the button (the keeper under
// Hint) nor the button answers. Tapped, it also goes back by a click on its
// slot and as the window loses the focus (which opens the in-game menu).
// Each of these ends of the hold sounds the drop once.
TEST(GameMouseRun, ABeltPackItemLetGoOverAnyButtonOfTheDisplayGoesBackToItsSlot) {
  al_test::TempFolder data("al_game_pack_hud");
  PlayerProfile kim = playrun::HallPlayer(1, {"Feather"});
  kim.inventory.push_back({0, 1});  // the key, the belt pack's first item
  gamerun::SavePlayer(data.path(), kim);
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=pack", "play: hall done\n", 240);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  const struct {
    const char* letGo;
    const char* after;
    const char* menu;
  } cases[] = {{"drag OBJ_key out of the belt pack onto the Menu button", "the Menu button", "closed"},
               {"drag OBJ_key out of the belt pack onto the Hint button", "the Hint button", "closed"},
               {"click the Menu button", "the Menu button", "closed"},
               {"click the Hint button", "the Hint button", "closed"},
               {"click its slot", "a click on its slot", "closed"},
               {"the window loses the focus and gets it back", "the focus lost", "open"},
               {"drag OBJ_key out of the belt pack onto the Skip button", "the Skip button", "closed"},
               {"click the Skip button", "the Skip button", "closed"}};
  std::vector<std::string> lines;
  for (const auto& c : cases) {
    lines.push_back(std::string("play: ") + c.letGo);
    lines.push_back("play: hold of OBJ_key ended, back in the belt pack: the drop heard once");
    lines.push_back(std::string("play: OBJ_key back in its slot after ") + c.after);
    lines.push_back(std::string("play: answered by no dialog, hints asked 0, menu ") + c.menu +
                    ", skip question not shown");
  }
  lines.push_back("play: pack done");
  ExpectInOrder(run.out, lines);
  EXPECT_EQ(gamerun::CountOf(run.out, "play: OBJ_key back in its slot after "), std::size(cases)) << run.out;
  EXPECT_EQ(gamerun::CountOf(run.out, "play: hold of OBJ_key ended, back in the belt pack: the drop heard once\n"),
            std::size(cases))
      << run.out;
  EXPECT_EQ(gamerun::CountOf(run.out, "play: hold of "), std::size(cases)) << run.out;
}

constexpr char kBoxFolder[] = "res/locations/Demo/Box/";

// A file of the demo's box close-up, named from its folder.
std::string BoxFile(const std::string& name) {
  return damaged::ReadText(std::filesystem::path(AL_CONTENT_DIR) / kBoxFolder / name);
}

// A copy of the content whose box close-up has these files (named from its
// folder) written whole, over the demo's or beside them; the copy's folder.
std::filesystem::path BoxCopy(const std::filesystem::path& data, const std::map<std::string, std::string>& files) {
  const std::filesystem::path copy = gamerun::ContentCopy(data, kBoxFolder, [](const std::filesystem::path&) {});
  for (const auto& [name, text] : files) gamerun::Rewritten(&text)(copy / kBoxFolder / name);
  return copy;
}

// A click a dialog line takes reaches nothing beneath its words, and a
// click on Menu beside them is the menu's: in the wall cabinet's close-up
// (in a copy of the content whose letter lies under the close-up's opening
// words), Menu beside the opening line opens the menu and the line stays,
// there again after Continue; a click on the words where they lie beside
// the close-up leaves it open, and so does one on the hall beside both (the
// line is no tutorial's: it takes every tap), one where they lie over the letter leaves
// the letter, one on a line's words over the menu button opens no menu;
// in the hall, a click on a line's words over the lantern's glass lifts no
// glass, and neither does a drag from a tutorial's line's words over it (a
// tutorial lets a press beside its words through, not one on them). Each
// click and the drag end the line.
// A close-up takes no click while it starts, whatever its kind: in a copy
// of the content whose box's first dial speaks as it turns to its second
// state, a click on the dial as the box's close-up opens, and one on the
// letter as the wall cabinet's opens, leave them as they were; once each
// close-up has handed over to its play (its goal text or its opening words
// gone) the same click turns the dial, whose words play out in full, and
// takes the letter, whose words (the letter read) play out in full too.
TEST(GameMouseRun, ACloseUpTakesNoClickWhileItStartsNorAnyItsLineTakes) {
  namespace fs = std::filesystem;
  al_test::TempFolder data("al_game_closeup_tap");
  gamerun::SavePlayer(data.path(), playrun::HallPlayer(1, {"Feather"}));
  std::string text = BoxFile("gameobjects.xml");
  const std::string secondState = R"(<State num="1"><Action num="11"/>)";
  ASSERT_NE(text.find(secondState), std::string::npos);
  text.replace(text.find(secondState), secondState.size(),
               R"(<State num="1"><Dialog path="Dialogs/dial_turned.xml"/><Action num="11"/>)");
  const fs::path content = BoxCopy(
      data.path(),
      {{"gameobjects.xml", text},
       {"Dialogs/dial_turned.xml",
        R"(<Dialog ComplexObjFileName="keeper_scene.xml"><Character id="keeper" path="keeper"/>)"
        R"(<Speaker id="keeper" pos_start="-200,420" pos_talk="120,420" pos_end="-200,420" )"
        R"(color_start="255,255,255,0" color_talk="255,255,255,255" time_transition="0.4">)"
        R"(<Text text="HINT_DIALS" time="8" pos="300,520" WindowWidth="420" RelativeWinPos="LC" Align="Left"/>)"
        R"(</Speaker></Dialog>)"}});
  // The cabinet's letter under its opening words; a line whose words lie
  // over the menu button, and one of the hall's own.
  std::string cabinet = damaged::ReadText(fs::path(AL_CONTENT_DIR) / "res/locations/Demo/Cabinet/board.xml");
  const std::string letter = R"(name="Letter" pos="560,432,30")";
  ASSERT_NE(cabinet.find(letter), std::string::npos);
  cabinet.replace(cabinet.find(letter), letter.size(), R"(name="Letter" pos="560,520,30")");
  const auto line = [](const char* pos, const char* anchor, const char* more = "") {
    return std::string(R"(<Dialog><Character id="keeper" path="keeper"/><Speaker id="keeper" time_transition="0.4">)"
                       R"(<Text text="DLG_CABINET_BEGIN" time="30" pos=")") +
           pos + R"(" WindowWidth="300" RelativeWinPos=")" + anchor + R"(" Align="Left")" + more +
           R"(/></Speaker></Dialog>)";
  };
  const std::map<std::string, std::string> more = {
      {"res/locations/Demo/Cabinet/board.xml", cabinet},
      {"res/locations/Demo/Cabinet/Dialogs/words_over_menu.xml", line("20,20", "LT")},
      {"res/locations/Demo/Hall/Dialogs/words.xml", line("300,520", "LC")},
      {"res/locations/Demo/Hall/Dialogs/tutorial_words.xml", line("300,520", "LC", R"( tutorial="")")}};
  for (const auto& [name, text] : more) gamerun::Rewritten(&text)(content / name);
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=closeup", "play: hall done\n", 240,
                                                "KD_APP_PATH=" + content.string());
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  const struct {
    const char* click;
    const char* after;
  } words[] = {
      {"Menu beside the words of dialog_begin.xml", "after Menu: the menu open, the close-up open, the line shows"},
      {"", "after Continue: the menu shut, the close-up open, the line shows"},
      {"the words beside the close-up",
       "after the click beside the close-up: the menu shut, the close-up open, the line gone"},
      {"", "click the hall beside the close-up and the words"},
      {"", "after the click on the hall: the menu shut, the close-up open, the line gone"},
      {"the words over the Letter",
       "after the click over the Letter: the menu shut, the close-up open, the line gone, the Letter as it was"},
      {"the words over Menu", "after the click over Menu: the menu shut, the close-up open, the line gone"},
      {"the words over LanternGlass",
       "after the click over LanternGlass: the menu shut, the close-up closed, the line gone, LanternGlass in its "
       "place"},
      {"", "drag from the tutorial's words over LanternGlass onto the hall beside"},
      {"", "after the drag from the tutorial's words: the menu shut, the close-up closed, the line gone, LanternGlass "
           "never lifted, not found"},
  };
  std::vector<std::string> lines = {"play: popup Cabinet open"};
  for (const auto& w : words) {
    if (*w.click != '\0') lines.push_back(std::string("play: click ") + w.click);
    lines.push_back(std::string("play: ") + w.after);
  }
  lines.push_back("play: popup Box open");
  ExpectInOrder(run.out, lines);
  ExpectInOrder(
      run.out,
      {"play: popup Box open", "play: click Dial1 as the close-up opens",
       "play: dialog shows dialog_minigame_hint.xml", "play: Dial1 as it was once the close-up handed over",
       "play: click Dial1 as the close-up plays", "play: Dial1 changed by the click, dial_turned.xml shows",
       "play: line read: A tap turns a dial. Its sun must point at the sun above it.",
       "play: popup Cabinet open", "play: click Letter as the close-up opens",
       "play: Letter as it was once the close-up handed over", "play: click Letter as the close-up plays",
       "object: Cabinet.Letter found", "play: Letter changed by the click",
       "play: dialog shows dialog_Letter_die.xml",
       "play: line read: Keeper, should the lantern ever go dark: its glass and its handle are still in the hall, the "
       "oil sleeps in the old box, whose dials all look at the sun, and the key to the box waits where the light used "
       "to be.\n- The lamplighter",
       "play: the close-ups played"});
  EXPECT_EQ(run.out.find(" changed once the close-up handed over"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: line cut before it could be read"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: content error"), std::string::npos) << run.out;
}

// A copy of the content whose box holds a piece, the gem, on its platform
// (the tray) and a place that takes it, the socket, reaching under the menu
// button; with what more the box's objects and board hold (written at
// their files' ends).
std::filesystem::path GemBoxCopy(const std::filesystem::path& data, const std::string& moreObjects = "",
                                 const std::string& moreBoard = "") {
  std::string text = BoxFile("gameobjects.xml");
  std::string board = BoxFile("board.xml");
  const std::string end = "</GameObjects>", boardEnd = "</Board>";
  EXPECT_NE(text.find(end), std::string::npos);
  EXPECT_NE(board.find(boardEnd), std::string::npos);
  text.insert(text.find(end), R"(<Platform name="Tray" rect="660,340,200,120"><Element path="Gem"/></Platform>)"
                              R"(<Place path="Socket" type="mount"><MainState/>)"
                              R"(<State num="1" right=""><List><Gem/></List></State></Place>)" +
                                  moreObjects);
  board.insert(board.find(boardEnd), R"(<Anima path="lid" name="Socket" pos="300,100,45"/>)"
                                     R"(<Anima path="dial" name="Gem" pos="720,400,10"/>)" +
                                         moreBoard);
  return BoxCopy(data, {{"gameobjects.xml", text}, {"board.xml", board}});
}

// In such a copy of the content: the gem, dragged or clicked up, is let go each way: over the
// menu or the skip button (where a release beneath would mount it, or
// leave it on the pointer), by a click on either button, and by the window
// losing the focus (the menu opens): each time it goes back to its start,
// mounted nowhere, and the next click, on a dial, counts. Dragged onto its
// tray it goes back too; dragged onto the socket's end clear of the
// button, it is mounted. Clicked up and then onto a dial, it is the gem's
// click: the dial does not turn and the gem stays on the pointer. Every way the close-up goes away or is covered
// lets go of it too: a click on the hall beside it (which closes it; it is
// at its start when the close-up opens again), the tutorials' question, a
// click on an achievement's notice, the scene changing to the intro
// cut-scene with the press still held (saved at its start, it is there when
// the location comes back), and the box completed as it is carried.
TEST(GameMouseRun, ABoxPieceLetGoAnyWayGoesBackToItsStartAndTheNextClickCounts) {
  namespace fs = std::filesystem;
  al_test::TempFolder data("al_game_piece");
  gamerun::SavePlayer(data.path(), playrun::HallPlayer(1, {"Feather"}));
  const fs::path content = GemBoxCopy(data.path());
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=piece", "play: hall done\n", 240,
                                                "KD_APP_PATH=" + content.string());
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  ASSERT_NE(run.out.find("play: the Menu button at "), std::string::npos) << run.out;
  ExpectInOrder(run.out, {"play: popup Box open", " lies over the Socket"});
  const struct {
    const char* letGo;
    const char* traced;  // the game's own line for where the gem went, or the player's for the dial
    const char* outcome;
  } cases[] = {
      {"drag Gem onto Menu", "piece: Box.Gem back at its start", "Gem at its start, not mounted after Menu"},
      {"drag Gem onto Skip", "piece: Box.Gem back at its start", "Gem at its start, not mounted after Skip"},
      {"click Gem, then Menu", "piece: Box.Gem back at its start", "Gem at its start, not mounted after Menu"},
      {"click Gem, then Skip", "piece: Box.Gem back at its start", "Gem at its start, not mounted after Skip"},
      {"click Gem, then the window", "piece: Box.Gem back at its start",
       "Gem at its start, not mounted after the window"},
      {"drag Gem onto Tray", "piece: Box.Gem back at its start", "Gem at its start, not mounted after Tray"},
      {"drag Gem onto Socket", "piece: Box.Gem mounted on Socket", "Gem mounted on Socket after Socket"},
      {"click Gem, then Dial1", "play: Dial1 did not turn under the carried Gem", "Gem still carried after Dial1"},
      {"click Gem, then the hall beside the close-up", "piece: Box.Gem back at its start",
       "Gem at its start, not mounted after the hall beside the close-up"},
      {"click Gem, then the tutorial question", "piece: Box.Gem back at its start",
       "Gem at its start, not mounted after the tutorial question"},
      {"click Gem, then the achievement notice", "piece: Box.Gem back at its start",
       "Gem at its start, not mounted after the achievement notice"},
      {"click Gem, then the intro cut-scene", "piece: Box.Gem back at its start",
       "Gem at its start, not mounted after the intro cut-scene"},
      {"click Gem, then the box's completion", "piece: Box.Gem back at its start",
       "Gem at its start, not mounted after the box's completion"},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) {
    lines.push_back(std::string("play: ") + c.letGo);
    lines.push_back("piece: Box.Gem carried");
    lines.push_back(c.traced);
    lines.push_back(std::string("play: ") + c.outcome);
    // Solved, the box is gone: no click follows its completion.
    if (&c != &cases[std::size(cases) - 1]) lines.push_back("play: the next click turned Dial3");
  }
  lines.push_back("play: piece done");
  ExpectInOrder(run.out, lines);
  EXPECT_EQ(gamerun::CountOf(run.out, "piece: Box.Gem mounted on "), 1u) << run.out;
  EXPECT_EQ(run.out.find("play: content error"), std::string::npos) << run.out;
}

// Each press and release is judged at its own point, with no frame between
// the last move and the button: the key of the belt pack and the scroll
// stroked onto a button of the heads-up display and let go while still
// moving go back (the keeper under the hint button gets neither, and
// neither button answers); a quick click on the hint button (its press and
// release in one frame) with the key taken from the belt pack sends the key
// back and the button does not answer; in
// a copy of the content whose box also holds the magnet and a pointer-over
// action on the gem, the gem stroked onto the menu or the skip button goes
// back to its start (the socket under the menu button does not take it),
// the magnet stroked there is let go, and the magnet dragged out of the
// close-up and back over the gem in one move and held there has the gem's
// pointer-over action see it come back across the close-up's frame at that
// move (where it is as the move is judged, not where the last frame drew it).
// With the magnet in the box only presses act: a click on a dial the magnet
// has not uncovered turns nothing and its release shows the miss mark; a
// click on a dial it has uncovered turns it at the press, and the release
// marks nothing; the magnet's release lets it go; the gem a press picked up
// is put down on the socket by its release. In the hall, while a dialog's
// second text comes in as its first fades out, a click beside the words
// reaches the hall only when the text coming in is a tutorial text. Then a
// press on a button of the display, with the belt pack's key taken by a
// click or the scroll lifted by one, lets it go as it lands, however it is
// slid and lifted; and the window losing the focus lets it go too.
TEST(GameMouseRun, EachPressAndReleaseIsJudgedAtItsOwnPointWithNoFrameBeforeIt) {
  namespace fs = std::filesystem;
  al_test::TempFolder data("al_game_stroke");
  PlayerProfile kim = playrun::HallPlayer(1, {"Feather"});
  kim.inventory.push_back({0, 1});  // the key, the belt pack's first item
  gamerun::SavePlayer(data.path(), kim);
  const fs::path content = GemBoxCopy(
      data.path(),
      R"(<Anima path="cursor_magnet"/><MouseOnActions><Object path="Gem" numOn="21" numOff="20"/>)"
      R"(<Object path="Dial2" numOn="unhide_dial"/></MouseOnActions>)",
      R"(<Anima path="dial" name="cursor_magnet" pos="330,380,5"/>)");
  // The keeper's first dialog a tutorial text and then a plain one, his
  // second the other way; each text comes in and goes over two seconds,
  // the first shown for three in all.
  const auto keeperSays = [](const std::string& first, const std::string& second) {
    std::string text = R"(<Dialog ComplexObjFileName="keeper_scene.xml">)"
                       R"(<Character id="keeper" path="keeper"/>)";
    for (const std::string& words : {first + R"( time="3")", second + R"( time="8")"}) {
      text += R"(<Speaker id="keeper" pos_start="-200,420" pos_talk="120,420" pos_end="-200,420" )"
              R"(color_start="255,255,255,0" color_talk="255,255,255,255" time_transition="2">)"
              R"(<Text pos="300,520" WindowWidth="420" RelativeWinPos="LC" Align="Left" )" + words +
              "/></Speaker>";
    }
    return text + "</Dialog>";
  };
  const std::string asks = keeperSays(R"(text="TUT_KEY" tutorial="")", R"(text="DLG_KEEPER_ASKS")");
  const std::string waits = keeperSays(R"(text="DLG_KEEPER_WAITS")", R"(text="TUT_BOX" tutorial="")");
  gamerun::Rewritten(&asks)(content / "res/locations/Demo/Hall/Dialogs/keeper_asks.xml");
  gamerun::Rewritten(&waits)(content / "res/locations/Demo/Hall/Dialogs/keeper_waits.xml");
  const al_test::WatchedRun run = playrun::Play(data, "AL_PLAY_HALL=stroke", "play: hall done\n", 240,
                                                "KD_APP_PATH=" + content.string());
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  const char* const kNothingAnswered = "answered by no dialog, hints asked 0, menu closed, skip question not shown";
  const struct {
    const char* stroke;
    const char* outcome;
    std::string answered;
  } cases[] = {
      {"stroke OBJ_key onto the Hint button, let go moving", "OBJ_key back in its slot after the Hint button",
       std::string(kNothingAnswered) + ", Keeper waits"},
      {"stroke OBJ_key onto the Menu button, let go moving", "OBJ_key back in its slot after the Menu button",
       std::string(kNothingAnswered) + ", Keeper waits"},
      {"stroke Scroll onto the Hint button, let go moving", "Scroll went back after the Hint button",
       std::string(kNothingAnswered) + ", Keeper waits"},
      {"click OBJ_key in the belt pack\nplay: quick click on the Hint button with OBJ_key held",
       "OBJ_key back in its slot after the Hint button", std::string(kNothingAnswered) + ", Keeper waits"},
      {"stroke Gem onto the Menu button, let go moving", "Gem at its start, not mounted after the Menu button",
       kNothingAnswered},
      {"stroke Gem onto the Skip button, let go moving", "Gem at its start, not mounted after the Skip button",
       kNothingAnswered},
      {"stroke cursor_magnet onto the Menu button, let go moving", "cursor_magnet let go after the Menu button",
       kNothingAnswered},
      {"stroke cursor_magnet onto the Skip button, let go moving", "cursor_magnet let go after the Skip button",
       kNothingAnswered},
      {"drag cursor_magnet out of the close-up\nplay: move cursor_magnet back over Gem in one move and hold it there",
       "Gem under the magnet as it came back across the close-up's frame", kNothingAnswered},
  };
  std::vector<std::string> lines;
  for (const auto& c : cases) {
    lines.push_back(std::string("play: ") + c.stroke);
    lines.push_back(std::string("play: ") + c.outcome);
    lines.push_back("play: " + c.answered);
  }
  // With the magnet in the box only presses act; the gem a press picked up
  // is still put down by its release.
  const struct {
    const char* act;
    const char* afterPress;
    const char* afterRelease;
  } magnetCases[] = {
      {"click Dial1, which the magnet has not uncovered", "Dial1 in state 0 (0 before the press), no mark",
       "Dial1 in state 0 (0 before the press), a mark"},
      {"drag cursor_magnet over Dial2 and let go there", "cursor_magnet carried, Dial2 covered, no mark",
       "cursor_magnet let go, Dial2 uncovered, no mark"},
      {"click Dial2, which the magnet has uncovered", "Dial2 in state 1 (0 before the press), no mark",
       "Dial2 in state 1 (0 before the press), no mark"},
      {"drag Gem onto Socket with the magnet in the box", "Gem still carried, no mark",
       "Gem mounted on Socket, no mark"},
  };
  for (const auto& c : magnetCases) {
    lines.push_back(std::string("play: ") + c.act);
    lines.push_back(std::string("play: ") + c.afterPress + " after the press");
    lines.push_back(std::string("play: ") + c.afterRelease + " after the release");
  }
  // A click beside the keeper's words reaches the hall only while the text
  // coming in now is a tutorial text, whatever the words fading out were.
  const struct {
    const char* clicked;
    const char* comingIn;
    const char* outcome;
  } besideCases[] = {
      {"Candle", "Have you seen my scroll? I left it on the table. (a plain text)",
       "Candle not found, the text gone on"},
      {"Book", "Tap the box to look at it closely. (a tutorial text)", "Book found, the text gone on"},
  };
  for (const auto& c : besideCases) {
    lines.push_back(std::string("play: click ") + c.clicked + " beside the words while " + c.comingIn +
                    " comes in as the words before fade out");
    lines.push_back(std::string("play: ") + c.outcome);
  }
  // A press on a button of the display lets go of the key the belt pack
  // gave a click, or the scroll a click lifted, as it lands: whether it is
  // then slid onto the wall, another button or out of the window, the key is
  // back in its slot, the scroll in its place, the corner button live, no
  // label names what the pointer left, and a later click on the padlock or
  // the keeper solves nothing; in the box's close-up the same for its skip
  // button. So too when the window loses the focus and its menu is closed.
  const std::string nothingAnswered = std::string(kNothingAnswered) + ", Keeper waits";
  const struct {
    const char* what;
    const char* act;      // the press, slid and lifted, or the focus lost
    const char* lifted;   // where it was lifted, or "the menu closed"
    const char* corner;   // the corner's button
    const char* later;    // what a later click finds, if one is made
  } pressCases[] = {
      {"OBJ_key", "press the Hint button with OBJ_key held, slide and lift on the wall", "lifted on the wall",
       "Hint", "Padlock"},
      {"OBJ_key", "press the Menu button with OBJ_key held, slide and lift on Hint", "lifted on Hint", "Hint",
       "Padlock"},
      {"OBJ_key", "press the Hint button with OBJ_key held, slide and lift on outside the window",
       "lifted on outside the window", "Hint", "Padlock"},
      {"Scroll", "press the Hint button with Scroll carried, slide and lift on the wall", "lifted on the wall",
       "Hint", "Keeper"},
      {"Scroll", "press the Hint button with Scroll carried, slide and lift on Menu", "lifted on Menu", "Hint",
       "Keeper"},
      {"Scroll", "press the Menu button with Scroll carried, slide and lift on outside the window",
       "lifted on outside the window", "Hint", "Keeper"},
      {"Scroll", "press the Menu button with Scroll carried, slide and lift on it", "lifted on Menu", "Hint",
       "Keeper"},
      {"Scroll", "the window loses the focus with Scroll carried", "the menu closed", "Hint", "Keeper"},
      {"OBJ_key", "the window loses the focus with OBJ_key held", "the menu closed", "Hint", "Padlock"},
      {"OBJ_key", "press the Skip button with OBJ_key held, slide and lift on the box", "lifted on the box", "Skip",
       nullptr},
      {"OBJ_key", "press the Menu button with OBJ_key held, slide and lift on Skip", "lifted on Skip", "Skip",
       nullptr},
      {"OBJ_key", "press the Skip button with OBJ_key held, slide and lift on outside the window",
       "lifted on outside the window", "Skip", nullptr},
  };
  for (const auto& c : pressCases) {
    const std::string what = c.what;
    const bool key = what == "OBJ_key";
    lines.push_back(key ? "play: click OBJ_key in the belt pack" : "play: click " + what);
    lines.push_back(std::string("play: ") + c.act);
    if (std::string(c.lifted) != "the menu closed") lines.push_back("play: " + what + " let go at the press");
    lines.push_back("play: " + what + (key ? " back in its slot" : " back in its place") + " once " + c.lifted);
    lines.push_back("play: no label since");
    lines.push_back(std::string("play: ") + c.corner + " live");
    lines.push_back(std::string("play: ") + (c.later ? nothingAnswered : std::string(kNothingAnswered)));
    if (c.later) lines.push_back(std::string("play: ") + c.later + " waits after the later click");
  }
  lines.push_back("play: stroke done");
  ExpectInOrder(run.out, lines);
  EXPECT_EQ(run.out.find("play: a label since: "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("object: Hall.Padlock found"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("(the move before it lies on a button)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("(on the words)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(" covered by "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("object: Hall.Keeper found"), std::string::npos) << run.out;
  // Only the drag onto the socket mounts the gem.
  EXPECT_EQ(gamerun::CountOf(run.out, "piece: Box.Gem mounted on "), 1u) << run.out;
  ExpectInOrder(run.out, {"play: drag Gem onto Socket with the magnet in the box",
                          "piece: Box.Gem mounted on Socket"});
  EXPECT_EQ(run.out.find("play: content error"), std::string::npos) << run.out;
}

}  // namespace
