// The whole demo walked by taps alone, headless, by the scripted player of
// game_play_run_main.cpp (AL_PLAY_HALL=walk), as a new player meets it: main
// menu, Play, the difficulty choice, the "Demo" location behind its loading
// screen, the opening dialog, whose end gives the first task, tapped on with
// the mouse where the tutorial question's Yes then shows, which leaves the
// question unanswered; the tutorials taken: the navigation tutorial's three
// steps done with a plain mouse, the wheel rolled away, a drag and the wheel
// rolled back (before them its words, Hint and a drag change nothing, and
// the menu opens and closes over it; before the drag, two short ones, out
// and back, leave the pan step waiting), the candle's tutorial keeping clear of
// the candle, which is taken by a tap while the tutorial shows (the tutorial
// steps on); the in-game menu's goal window showing the first task; every
// object of the Hall found by taps at its place at the normal view, where no
// button or belt pack covers it (parts carried to the lantern, each seen
// held on the pointer, the scroll to the keeper, the coin taken from the open
// drawer, the stone flown to the upgrade panel, the letter in the wall
// cabinet's close-up, found with the test object beside it that offers the
// review window, answered Later);
// the lantern put together lets its key drop and tells of the oil (a dialog
// closed by a tap on its text); the key taken from the belt pack to the
// padlock, which lets the box open; the box's close-up solved by reading its
// dials, the skip-puzzle question declined on the way; the lid lifting, the
// box's closing dialog, the lamp oil leaving the box, carried from the belt
// pack to the lantern, which burns; the goal following each step of the
// story, to what is left once the lantern burns and the book and the cup
// still lie about; the Hall's closing dialog over the lit lantern, the level
// and the location completed; and on the main menu again the new-game question,
// declined. No developer command is used on the way and no content error is
// reported (a missing tutorial or dialog file among them).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "tests/game/app/play_run_support.h"

namespace {

using playrun::ExpectInOrder;

// A copy of the content whose location has a backdrop with music: the
// demo's intro music, with nothing to show; its wall cabinet also holds the
// test object that asks for a review, found as the letter is.
std::filesystem::path MusicLocationCopy(const std::filesystem::path& data) {
  const std::string location =
      R"(<Location Paralax="PX_hall"><Levels><Level path="Hall"/><Level path="Cabinet" Popup=""/>)"
      R"(<Level path="Box" Puzzle="" Popup=""/><Level path="Cellar"/></Levels></Location>)";
  const std::filesystem::path copy =
      gamerun::ContentCopy(data, "res/locations/Demo/Location.xml", &location);
  std::filesystem::create_directories(copy / "res/pxs/PX_hall");
  std::ofstream(copy / "res/pxs/PX_hall/board.xml") << R"(<Board><Music path="intro"/></Board>)";
  playrun::AddReviewTestObject(copy);
  return copy;
}

TEST(GameWalkRun, TheDemoIsPlayedFromTheMenuThroughTheBoxToItsEndByTapsAlone) {
  al_test::TempFolder data("al_game_walk");
  gamerun::CopySavedPlayer(data.path(), "unasked_v5.dat");  // the review window is offered
  const std::filesystem::path content = MusicLocationCopy(data.path());
  const al_test::WatchedRun run =
      playrun::Play(data, "AL_PLAY_HALL=walk", "play: walk done\n", 240, "KD_APP_PATH=" + content.string());
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  // The location's music plays in the hall until the closing dialog, which
  // fades it out and stops it before the main menu's music comes back.
  ExpectInOrder(run.out, {"scene: Demo", "play: music intro plays", "play: location Demo level Hall",
                          "play: dialog shows dialog_end.xml", "play: music intro stops", "scene: main menu",
                          "play: music menu plays"});
  ExpectInOrder(run.out, {"scene: main menu", "play: tap Play", "play: tap Easy", "play: tap OK", "scene: Demo",
                          "play: location Demo level Hall", "play: goal Put the lantern together",
                          "play: tap Yes to tutorials", "play: effects 1 after the start",
                          "play: navigation tutorial says Spread two fingers apart on the hall to look closer.",
                          "play: roll the wheel away", "play: view 272,204 wide 480",
                          "play: navigation tutorial says Now drag one finger to look around the hall.",
                          "play: drag the mouse 60 pixels", "play: drag the mouse 60 pixels back",
                          "play: the pan step still waits, the view at 272,204",
                          "play: drag the mouse", "play: view 512,204 wide 480",
                          "play: navigation tutorial says Pinch two fingers together to see the whole hall again.",
                          "play: roll the wheel back", "play: view 0,0 wide 1024", "play: navigation tutorial done",
                          "play: tap Candle", "object: Hall.Candle found",
                          "play: the candle found under its tutorial, which steps on", "play: tap menu",
                          "play: Goal enabled", "play: tap Goal", "play: goal window says Put the lantern together",
                          "play: tap Continue", "play: tap Feather", "play: tap Diamond",
                          "play: tap Cabinet", "play: tap Letter", "object: Cabinet.AC_test finished",
                          "play: review window shown", "play: tap Later", "play: tap beside the close-up",
                          "play: tap Drawer", "play: tap Coin", "play: tap LanternGlass",
                          "play: LanternGlass held, its picture on the pointer", "play: tap Lantern",
                          "play: tap LanternHandle", "play: LanternHandle held, its picture on the pointer",
                          "play: tap Lantern", "play: tap Scroll", "play: Scroll held, its picture on the pointer",
                          "play: tap Key",
                          "play: tap OBJ_key in the belt pack", "play: tap Padlock", "object: Hall.Padlock found",
                          "play: goal Turn the dials to the sun", "play: tap Box", "play: popup Box open",
                          "play: Dial1 shows 120", "play: tap Dial1", "play: Dial1 shows 0", "play: tap Skip",
                          "play: skip question shown", "play: tap No to skipping", "play: skip question closed",
                          "play: tap Dial3", "play: Dial3 shows 0", "play: dials right", "play: lid open",
                          "play: box dialog says It opens! And there is the lamp oil, safe inside.",
                          "play: goal Fill the lantern with oil", "play: popup closed", "play: hall Box state 2",
                          "play: item OBJ_oil 1", "play: solved yes", "play: tap OBJ_oil in the belt pack",
                          "play: tap DarkLantern", "object: Hall.DarkLantern found", "play: found 9 of 9",
                          "play: aquarium fish 4, 4 moved", "play: panel diamonds 1 of 4 in place",
                          "play: tasks TASK_LIGHT done TASK_BOX done TASK_DIALS done TASK_OIL done TASK_REST shown",
                          "play: level complete",
                          "play: end dialog says The lantern burns again and the hall remembers itself. Thank you, "
                          "traveller: this is where the demo ends.",
                          "play: the end frame shows the lantern lit", "scene: main menu", "play: location closed",
                          "play: main menu again", "play: tap Play", "play: new game question shown",
                          "play: tap Cancel", "play: main menu back"});
  // The letter's dialog starts as the letter finishes and the review window
  // comes as the test object beside it does: whether the letter shows in full
  // before the window covers it or once Later has closed the window depends
  // on the frames in between, so only its showing after the find is held.
  ExpectInOrder(run.out, {"play: tap Letter", "object: Cabinet.Letter finished",
                          "play: dialog shows dialog_Letter_die.xml"});
  // No tap reaches the letter's text under the window: it is read once the
  // window is answered.
  ExpectInOrder(run.out, {"play: review window shown", "play: tap Later",
                          "play: tap the text of dialog_Letter_die.xml", "play: tap beside the close-up"});
  // Taps meant for the keeper's last line, as the tutorial question replaces
  // it, do not answer the question.
  ExpectInOrder(run.out, {"play: press on the keeper's last line where Yes will show",
                          "play: let go, click and press again where Yes shows as the question appears",
                          "play: let go once the question shows in full",
                          "play: the question still asks after the taps meant for the line",
                          "play: tap Yes to tutorials"});
  // The navigation tutorial is no dead end with one mouse: its words, Hint
  // and a drag leave it waiting, and the menu answers while it waits; closed
  // again, the menu leaves Hint as the tutorial holds it, off.
  ExpectInOrder(run.out, {"play: navigation tutorial says Spread two fingers apart on the hall to look closer.",
                          "play: click the tutorial's words", "play: click Hint", "play: drag the mouse",
                          "play: click menu", "play: menu open over the tutorial", "play: click Continue",
                          "play: menu closed", "play: click Hint again", "play: the tutorial still waits, the view whole",
                          "play: roll the wheel away"});
  {
    const size_t from = run.out.find("play: navigation tutorial says");
    const size_t to = run.out.find("play: the tutorial still waits");
    ASSERT_NE(to, std::string::npos) << run.out;
    EXPECT_EQ(run.out.substr(from, to - from).find("hud: hint"), std::string::npos) << run.out;
  }
  // The candle's tutorial shows as the navigation tutorial ends, clear of the candle.
  ExpectInOrder(run.out, {"play: roll the wheel back", "play: tutorial on Candle keeps clear of it", "play: tap Candle"});
  // The lit lantern leaves the rest of the hall to search, to the end.
  ExpectInOrder(run.out, {"object: Hall.DarkLantern found", "play: goal Find everything else the hall hides",
                          "play: tap Book", "play: level complete"});
  // The lantern put together gives the next goal, whenever the keeper had his scroll (the
  // goal can change before or after the scroll is tapped, as the lantern's finish takes).
  ExpectInOrder(run.out, {"play: tap Scroll", "play: tap Keeper", "object: Hall.Keeper found", "play: tap Key"});
  ExpectInOrder(run.out, {"object: Hall.Lantern found", "play: goal Open the box with the key", "play: tap Key"});
  ExpectInOrder(run.out, {"object: Hall.Lantern found", "play: dialog shows dialog_DarkLantern_born.xml",
                          "play: tap the text of dialog_DarkLantern_born.xml", "play: tap Key"});
  // The key and the oil, each used where it is wanted, sound as what they
  // were used on: no drop is heard as their holds end.
  ExpectInOrder(run.out, {"play: tap OBJ_key in the belt pack", "play: tap Padlock",
                          "play: hold of OBJ_key ended, used up: the drop heard 0 times",
                          "play: tap OBJ_oil in the belt pack", "play: tap DarkLantern",
                          "play: hold of OBJ_oil ended, used up: the drop heard 0 times"});
  EXPECT_EQ(gamerun::CountOf(run.out, "play: hold of "), 2u) << run.out;
  // Every item the demo hands out is used: the belt pack is empty at the end.
  EXPECT_EQ(run.out.find(" in the belt pack at the end"), std::string::npos) << run.out;
  // Each piece tapped to carry was seen taken; each tutorial kept clear of its object.
  EXPECT_EQ(run.out.find(" held unseen"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(" not held"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(" covers it"), std::string::npos) << run.out;
  // The goal never goes back to a task already done.
  const size_t box = run.out.find("play: goal Open the box with the key\n");
  ASSERT_NE(box, std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: goal Put the lantern together\n", box), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: goal Turn the dials to the sun\n", run.out.find("play: goal Fill the lantern")),
            std::string::npos)
      << run.out;
  // The reward comes out of the box: it starts in the middle of the close-up.
  EXPECT_NE(run.out.find("play: reward starts at "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(" outside the box"), std::string::npos) << run.out;
  // Every tap landed on the level, at the normal view.
  EXPECT_EQ(run.out.find(" covered by "), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(" off the normal view"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: no object "), std::string::npos) << run.out;
  // The dials were read, not known: no tap on a dial that showed the sun.
  for (const std::string dial : {"Dial1", "Dial2", "Dial3"})
    EXPECT_EQ(run.out.find(dial + " shows 0\nplay: tap " + dial + "\n"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: command"), std::string::npos) << "a developer command was used\n" << run.out;
  EXPECT_EQ(run.out.find("penalty"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find("play: content error"), std::string::npos) << run.out;
  // The lines that play out untouched stay long enough to be read: the
  // closing one before the game is back on the menu.
  EXPECT_EQ(run.out.find("play: line cut before it could be read"), std::string::npos) << run.out;
  ExpectInOrder(run.out,
                {"play: line read: The lantern burns again and the hall remembers itself. Thank you, "
                 "traveller: this is where the demo ends.",
                 "scene: main menu"});
  // A button clicks once a tap or click: the tutorials' question, the
  // in-game menu, the goal window, the close-up's skip button, the skip
  // question, the main menu, the new-game question.
  playrun::ExpectEachClickHeardOnce(
      run.out, {"play: tap Yes to tutorials", "play: click menu", "play: click Continue", "play: tap menu",
                "play: tap Goal", "play: tap OK", "play: tap Continue", "play: tap Skip", "play: tap No to skipping",
                "play: tap Play", "play: tap Cancel"});
}

}  // namespace
