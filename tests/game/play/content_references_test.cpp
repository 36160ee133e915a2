// The demo location opened on small copies of its files, each with one name
// it refers to made wrong, one row a kind of reference: the line that tells
// it, naming the file and the name that resolves to nothing, comes once as
// the location opens (with the level that can never be won, where the wrong
// name makes it so, and nothing else); the location opens and plays, what
// names nothing ignored as the game's rules ignore it.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <regex>
#include <string>
#include <utility>
#include <vector>

#include "engine/ambient_sound.h"
#include "engine/loading_progress.h"
#include "game/app/belt_pack_items.h"
#include "game/app/content_errors.h"
#include "game/app/game_structure.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "tests/game/app/damaged_content.h"
#include "tests/game/play/demo_copy_fixture.h"
#include "tests/game/play/location_test_support.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

namespace fs = std::filesystem;

// Relative to the content root and ending in a slash, so one string serves to read the intact
// file, to place the changed copy and to spell the path in an expected line. Being a char array,
// it has to become a std::string before a literal can be added to it.
constexpr char kDemo[] = "res/locations/Demo/";
const std::string kHall = std::string(kDemo) + "Hall/gameobjects.xml";
const std::string kBox = std::string(kDemo) + "Box/gameobjects.xml";
const std::string kCellar = std::string(kDemo) + "Cellar/gameobjects.xml";
// The start of the second line told when a wrong name cuts the Hall's chain of finds; the row adds
// the unreachable win-list objects. It is built from kHall, so it must stay below it: constants of
// one file are initialised in the order they are written.
const std::string kHallNever = kHall + ": level Hall can never be won: ";
// This table lies outside the Demo folder, and its path turns up in lines told about the Hall's
// and the Box's objects, wherever an item name is looked up and not found.
const std::string kItems = "res/locations/BeltPackItems.xml";
const std::string kStrings = "res/strings/Demo.str.xml";
const std::string kHallAmbient = std::string(kDemo) + "Hall/AmbientTrack.amb.xml";
const std::string kMoon = std::string(kDemo) + "Hall/animas/moon.xml";
// How the XML reader tells a file whose root element is never closed.
const std::string kAmbientCutShort = "does not read (Error reading end tag.)";

// One change of a file: the first match of the pattern replaced.
struct Edit {
  // Relative path, joined to AL_CONTENT_DIR for reading and to the mounted app folder for writing.
  std::string file;
  // An ECMAScript regular expression, not plain text: a dot matches any character, and parentheses
  // inside the raw string's own R"( )" form a group. A pattern that matches nothing fails the test
  // instead of passing silently.
  std::string pattern;
  // Uses the format of std::regex_replace, so $1 puts back the first group. With
  // "Ambience$1Ambience" the root's opening and closing names both change, while the text between
  // them, caught by the group, stays as it was.
  std::string replacement;
};

// One case of the table, filled by position: kind, edits, told, plays, written. The last two may
// be left off, but a row that gives written without a check has to pass nullptr for plays, as the
// close-up's ambient sound does.
struct Row {
  // Shown by SCOPED_TRACE with a failure, so it should tell the row apart from the others.
  const char* kind;
  // Each edit starts from the shipped text, not from an earlier edit's result, so two edits of the
  // same file would not add up: the later copy would replace the earlier one. A row may have none
  // when it writes whole files instead.
  std::vector<Edit> edits;
  // The complete set, compared by exact text: a line missing, told twice or not listed here fails
  // the row. The order in which they are told does not matter.
  std::vector<std::string> told;  // every line the location's opening tells
  // What the game does with the name, looked at once the location plays.
  std::function<void(LocationBoard&)> plays = nullptr;
  // Files of the content's tree written whole (name, text), beside the edits.
  std::vector<std::pair<std::string, std::string>> written = {};
};

// Looks through levels and close-ups alike, by bare name such as "Box". The list of levels is
// copied so that the popups can be appended without touching the location; levels come first, so a
// level would win over a close-up of the same name. Gives null when neither has it.
Level_Board* Board(const LocationBoard& location, const std::string& name) {
  std::vector<Level_Board*> boards = location.GetLevels();
  boards.insert(boards.end(), location.GetPopups().begin(), location.GetPopups().end());
  const auto found = std::find_if(boards.begin(), boards.end(),
                                  [&](const Level_Board* board) { return board->BoardName() == name; });
  return found != boards.end() ? *found : nullptr;
}

// Takes the object's own name and adds the level, since the names kept on the board are qualified:
// "Hall" and "Key" look for "Hall.Key". The comparison is exact, case included. The pointer still
// belongs to the board, so it must not outlive the location; null means no such level or no such
// object.
const GameObjectNormal* Object(const LocationBoard& location, const std::string& level,
                               const std::string& name) {
  const Level_Board* board = Board(location, level);
  if (board == nullptr) return nullptr;
  for (const auto& object : board->GetNormalObjects()) {
    if (object->GetName() == level + "." + name) return object.get();
  }
  return nullptr;
}

// Board animations are matched by the name in their info, without the level prefix that Object and
// PlacedControl add. The first match is returned, still owned by the level, or null.
const BoardAnima* BoardAnimaNamed(const Level_Board& level, const std::string& name) {
  for (const auto& anima : level.GetAnimas()) {
    if (anima->GetInfo()->name.str() == name) return anima.get();
  }
  return nullptr;
}

// The control of the level's placed animation of that (own) name.
const Orix::AnimaControl* PlacedControl(const Level_Board& level, const std::string& id) {
  // The lookup needs the qualified id, so "MoonRise" in the Hall becomes "Hall.MoonRise". An
  // animation that is not there gives null, which callers assert on before using the control.
  const Sow::GameAnima* anima = locationtest::PlacedAnima(level, level.BoardName() + "." + id);
  return anima != nullptr ? anima->GetControl() : nullptr;
}

// The sounds the Hall's ambient track plays.
size_t HallAmbientSounds(LocationBoard& location) {
  // The location must have a Hall, since the board is used unchecked. No track and a track without
  // sounds both give 0, so the rows expecting 0 accept either way of being silent.
  const Orix::TheAmbientTrack* track = Board(location, "Hall")->GetAmbientTrack();
  return track != nullptr ? track->GetSounds().size() : 0;
}

// The box's dials turned by clicks until each is right: the puzzle's rules
// then find every name of its win list right.
void DialsRightWinTheBox(LocationBoard& location) {
  Level_Board* box = Board(location, "Box");
  // A failed ASSERT leaves only this helper, not the test that called it, so the row still shuts
  // the location down and removes its copies.
  ASSERT_NE(box, nullptr);
  // The whole list is compared in order: it shows both that the added Dial4 was left out and that
  // the three right names before it were kept.
  EXPECT_EQ(box->GetWinList(), (std::vector<std::string>{"Dial1", "Dial2", "Dial3"}));
  for (GameObjectPuzzle* dial : box->PuzzleObjects()) {
    // rfind with position 0 is a starts-with test. It passes over the other puzzle places, such as
    // the Lid, which are not turned here.
    if (dial->GetName().rfind("Dial", 0) != 0) continue;
    // IsRight is asked before each click, so a dial that is already right is left alone and one
    // that becomes right is not turned on. The limit of four clicks makes a dial that never gets
    // right fail the next check rather than loop for ever.
    for (int click = 0; click < 4 && !dial->IsRight(); ++click) dial->OnEvent("click", *box);
    EXPECT_TRUE(dial->IsRight()) << dial->GetName();
  }
  // Goes by the names of the win list instead of the dials just clicked, so a name left there
  // without an object behind it fails here.
  for (const std::string& name : box->GetWinList()) {
    const GameObjectPuzzle* object = FindPuzzleObject(*box, name);
    EXPECT_TRUE(object != nullptr && object->IsRight()) << name;
  }
}

using ContentReferencesTest = demotest::DemoCopyTest;

// The rows share the fixture's app, root and progress, so each one must leave them as it found
// them: location shut down, widget taken off the root, copies deleted. A failed ASSERT in the loop
// itself ends the whole test, and the rows after it do not run.
TEST_F(ContentReferencesTest, EachNameThatResolvesToNothingIsToldOnceAndTheLocationPlays) {
  // Many Hall rows break one chain: the Lantern uncovers the Key, the Key gives OBJ_key, the
  // Padlock takes it and uncovers the Box, the Box's puzzle gives OBJ_oil and DarkLantern wants
  // that. A break before the Box therefore makes "Box, DarkLantern" unreachable, while a wrong
  // OBJ_oil leaves the Box within reach and names DarkLantern alone. A row on this chain needs
  // both its own line and the one from kHallNever.
  const Row rows[] = {
      {"a hidden-object level's win list",
       {{kHall, R"(<Object path="Candle"/>)", R"(<Object path="Candle"/><Object path="Ghost"/>)"}},
       {kHall + ": win-list object Ghost names nothing the level has; left out of the win list"},
       [](LocationBoard& location) { EXPECT_EQ(Board(location, "Hall")->GetWinList().size(), 9u); }},
      {"a puzzle's win list",
       {{kBox, R"(<Place path="Dial3"/>)", R"(<Place path="Dial3"/><Place path="Dial4"/>)"}},
       {kBox + ": win-list place Dial4 names nothing the level has; left out of the win list"},
       DialsRightWinTheBox},
      {"a puzzle's win list naming a place dropped for want of its picture",
       {{std::string(kDemo) + "Box/board.xml", R"(name="Dial3")", R"(name="Dial3Gone")"}},
       {std::string(kDemo) +
            "Box/board.xml: object Dial3 of gameobjects.xml has no board animation of its name; dropped",
        kBox + ": link Dial3 -> Lid names no puzzle object; skipped",
        kBox + ": win-list place Dial3 was dropped; left out of the win list"},
       [](LocationBoard& location) {
         // The dropped Dial3 leaves no gap or empty entry behind; the list simply becomes two
         // names long.
         EXPECT_EQ(Board(location, "Box")->GetWinList(), (std::vector<std::string>{"Dial1", "Dial2"}));
       }},
      {"a link",
       {{kHall, R"(<Padlock link="Box")", R"(<Padlok link="Box")"}},
       {kHall + ": link Padlok -> Box: Padlok names nothing of the location; skipped"},
       [](LocationBoard& location) {
         // Nothing waits for what is not there: the box is in play at once.
         EXPECT_EQ(Object(location, "Hall", "Box")->GetState(), GameObjectNormal::kActive);
       }},
      {"an object linked to itself",
       {{kHall, R"(<Lantern link="Key"/>)", R"(<Lantern link="Key"/><Box link="Box"/>)"}},
       {kHall + ": Box is linked to itself; it never shows",
        kHallNever + "Box, DarkLantern can never be found"}},
      {"the key linked behind the lock it opens",
       {{kHall, R"(<Lantern link="Key"/>)", R"(<Lantern link="Key"/><Padlock link="Key"/>)"}},
       {kHall + ": Key, Padlock wait on one another in a circle; none of them is ever found",
        kHallNever + "Box, DarkLantern can never be found"}},
      {"links in a circle",
       {{kHall, R"(<Lantern link="Key"/>)", R"(<Lantern link="Key"/><Box link="Padlock"/>)"}},
       {kHall + ": Box, Padlock wait on one another in a circle; none of them is ever found",
        kHallNever + "Box, DarkLantern can never be found"}},
      {"the belt-pack item a quest object wants",
       {{kHall, R"(<QuestObj path="Padlock" item="OBJ_key")", R"(<QuestObj path="Padlock" item="OBJ_kee")"}},
       {kHall + ": Padlock's item OBJ_kee names no belt-pack item of " + kItems + "; it can never be given",
        kHallNever + "Box, DarkLantern can never be found"}},
      {"the belt-pack item a found object gives",
       {{kHall, R"(<FreeObj path="Key" item="OBJ_key")", R"(<FreeObj path="Key" item="OBJ_kee")"}},
       {kHall + ": Key's item OBJ_kee names no belt-pack item of " + kItems + "; nothing is given",
        kHall + ": Padlock wants the belt-pack item OBJ_key, which nothing of the location gives; it can "
                "never be "
                "given",
        kHallNever + "Box, DarkLantern can never be found"}},
      {"a belt-pack item nothing gives",
       {{kHall, R"(<FreeObj path="Key" item="OBJ_key")", R"(<FreeObj path="Key")"}},
       {kHall + ": Padlock wants the belt-pack item OBJ_key, which nothing of the location gives; it can "
                "never be "
                "given",
        kHallNever + "Box, DarkLantern can never be found"}},
      {"a puzzle's reward item",
       {{kBox, R"(app_item="OBJ_oil")", R"(app_item="OBJ_oyl")"}},
       {kBox + ": the win list's item OBJ_oyl names no belt-pack item of " + kItems + "; nothing is given",
        kHall + ": DarkLantern wants the belt-pack item OBJ_oil, which nothing of the location gives; it can "
                "never "
                "be given",
        kHallNever + "DarkLantern can never be found"}},
      {"an item's fenix",
       {{kItems, R"(<Item id="OBJ_oil")", R"(<Item id="OBJ_oil" fenix="OBJ_lamp")"}},
       {kItems + ": item OBJ_oil's fenix OBJ_lamp names no item of the file; nothing takes its place"}},
      {"the object a character takes",
       {{kHall, R"(ApplicableObj="Scroll")", R"(ApplicableObj="Scrol")"}},
       {kHall + ": Keeper's ApplicableObj Scrol names no object of the level; it is ignored",
        kHallNever + "Scroll can never be found"}},
      {"a close-up's hot spot",
       {{kHall, R"(level="Box")", R"(level="Boxx")"}},
       {kHall +
            ": Box's level Boxx names no level of res/locations/Demo/Location.xml; a tap on it does nothing",
        kHallNever + "Box, DarkLantern can never be found"},
       [](LocationBoard& location) {
         // Its label is there; the jump goes nowhere.
         EXPECT_EQ(Object(location, "Hall", "Box")->description->popupText, "Old box");
         // Remembered before the jump, because a name that resolves to nothing must leave the
         // player on the very same board.
         Level_Board* before = location.CurrentLevel();
         location.GoToBoardByName("Boxx");
         EXPECT_EQ(location.CurrentLevel(), before);
         // A jump can also open a close-up without changing the level, so the popup is checked as
         // well.
         EXPECT_EQ(location.CurrentPopup(), nullptr);
       }},
      {"a hot spot leading to the level it lies in",
       {{kHall, R"(level="Box")", R"(level="Hall")"}},
       {kHall + ": Box's level Hall is the level it lies in; a tap on it does nothing",
        kHallNever + "Box, DarkLantern can never be found"},
       [](LocationBoard& location) {
         // Makes the jump directly by name, without a tap on the object. Going to the level
         // already shown must neither change it nor open it as a close-up.
         location.GoToBoardByName("Hall");
         EXPECT_EQ(location.CurrentLevel(), Board(location, "Hall"));
         EXPECT_EQ(location.CurrentPopup(), nullptr);
       }},
      {"a hot spot leading to the close-up it lies in",
       {{std::string(kDemo) + "Cabinet/gameobjects.xml", R"(<FreeObj path="Letter")",
         R"(<JumpObj path="Letter" level="Cabinet")"}},
       {std::string(kDemo) + "Cabinet/gameobjects.xml: Letter's level Cabinet is the close-up it lies in; a tap "
                             "on it shuts the close-up, and what it covers can never be taken"},
       [](LocationBoard& location) {
         // The same call is made twice: the first opens the close-up, the second, naming the one
         // already open, shuts it. That is why what lies under such a hot spot cannot be taken.
         location.GoToBoardByName("Cabinet");
         // Without this check the last expectation would also pass if the close-up had never
         // opened.
         ASSERT_EQ(location.CurrentPopup(), Board(location, "Cabinet"));
         location.GoToBoardByName("Cabinet");
         EXPECT_EQ(location.CurrentPopup(), nullptr);
       }},
      {"a placed animation's track naming a node the board lacks",
       {{kMoon, R"(slot="Moon/Position")", R"(slot="Mon/Position")"}},
       {kMoon + ": track Mon/Position of placed animation MoonRise names Mon, which the board of Demo/Hall "
                "does not have; it drives nothing"},
       [](LocationBoard& location) {
         // The moon fades in where the board puts it, and the rise plays on.
         const Level_Board& hall = *Board(location, "Hall");
         // Only the Position track was renamed; the Visibility track of the same file still names
         // the Moon. So one property must be left without an animator while the other has one.
         const BoardAnima* moon = BoardAnimaNamed(hall, "Moon");
         ASSERT_NE(moon, nullptr);
         EXPECT_FALSE(moon->position->animator);
         // An ASSERT, because the next line reads through this pointer.
         ASSERT_TRUE(moon->visibility);
         EXPECT_TRUE(moon->visibility->animator);
         // Looked up by the animation's own name; the helper adds the level.
         const Orix::AnimaControl* rise = PlacedControl(hall, "MoonRise");
         ASSERT_NE(rise, nullptr);
         // Checked after the row's twenty updates: one track that drives nothing must not stop the
         // whole animation.
         EXPECT_TRUE(rise->IsPlaying());
       }},
      {"a placed animation's track naming what a board animation lacks",
       {{kMoon, R"(slot="Moon/Visibility")", R"(slot="Moon/Colour")"}},
       {kMoon + ": track Moon/Colour of placed animation MoonRise names Moon/Colour, which the board of "
                "Demo/Hall does not have; it drives nothing"},
       [](LocationBoard& location) {
         // The mirror of the row above: the Position track is right and drives the moon, and the
         // other one names a property the moon does not have. Here visibility itself is expected
         // to be null, not merely without an animator as position is there.
         const BoardAnima* moon = BoardAnimaNamed(*Board(location, "Hall"), "Moon");
         ASSERT_NE(moon, nullptr);
         EXPECT_TRUE(moon->position->animator);
         EXPECT_FALSE(moon->visibility);
       }},
      {"a dialog's character",
       {{std::string(kDemo) + "Hall/Dialogs/dialog_begin.xml", R"(path="Keeper")", R"(path="Keepr")"}},
       {std::string(kDemo) +
        "Hall/Dialogs/dialog_begin.xml: Character keeper's picture node Keepr is not in " + kDemo +
        "Hall/Dialogs/begin_scene.xml; the whole scene moves in its place"}},
      {"a dialog's text key",
       {{std::string(kDemo) + "Hall/Dialogs/dialog_begin.xml", R"(text="DLG_BEGIN_KEEPER")",
         R"(text="DLG_BEGIN_KEEPR")"}},
       {std::string(kDemo) +
        "Hall/Dialogs/dialog_begin.xml: Text DLG_BEGIN_KEEPR names no text of "
        "res/strings/Dialogs/Location_Demo.str.xml or STR_DIALOGS; it shows none of its own"}},
      {"the object a dialog waits on",
       {{std::string(kDemo) + "Hall/Dialogs/dialog_begin.xml", R"(<Dialog ComplexObjFileName="begin_scene.xml">)",
         R"(<Dialog ComplexObjFileName="begin_scene.xml" CheckObjectToBeAlive="Candel">)"}},
       {std::string(kDemo) + "Hall/Dialogs/dialog_begin.xml: CheckObjectToBeAlive Candel names no object of the "
                             "level; it is ignored"}},
      {"an object's label",
       {{kHall, R"(popup="OBJ_CANDLE")", R"(popup="OBJ_CANDEL")"}},
       {kHall + ": Candle's popup OBJ_CANDEL names no text of " + kStrings +
        "; it shows no text of its own"}},
      {"an object's text",
       {{kHall, R"(Text="HINT_BOOK")", R"(Text="HINT_BOK")"}},
       {kHall + ": Book's Text HINT_BOK names no text of " + kStrings + "; it shows no text of its own"}},
      {"a level's goal",
       {{std::string(kDemo) + "Cellar/board.xml", R"(goal_text="GOAL_CELLAR")", R"(goal_text="GOAL_CELAR")"}},
       {std::string(kDemo) + "Cellar/board.xml: the goal text GOAL_CELAR names no text of " + kStrings +
        "; no goal of its own shows"}},
      {"an object's sound",
       {{kHall, R"(sound_taken="Objects/key_taken")", R"(sound_taken="Objects/key_takn")"}},
       {kHall +
        ": Key's sound_taken Objects/key_takn names no sound file (sounds/Objects/key_takn.tsb); it is "
        "silent"}},
      {"an object's music",
       {{kHall, R"(<FreeObj path="Coin")", R"(<FreeObj path="Coin" music_solved="coin_tune")"}},
       {kHall + ": Coin's music_solved coin_tune names no sound file (music/coin_tune.tsb); it is silent"}},
      {"a level's sound",
       {{kHall, R"(sound="ambient/night_wind")", R"(sound="ambient/nigt_wind")"}},
       {kHall +
        ": VisualMode's sound ambient/nigt_wind names no sound file (sounds/ambient/nigt_wind.tsb); it is "
        "silent"}},
      {"a level's ambient sound",
       {{kHallAmbient, R"(path="cricket")", R"(path="crickett")"}},
       {std::string(kDemo) + "Hall/AmbientTrack.amb.xml: Ambient sounds/ambient/crickett.tsb names no sound file; it "
                             "is silent"}},
      {"an ambient track under another root",
       {{kHallAmbient, R"(AmbientTrack( maxSounds="2">[\s\S]*</)AmbientTrack)", "Ambience$1Ambience"}},
       {kHallAmbient + ": holds no AmbientTrack element; the level plays no ambient sound"},
       [](LocationBoard& location) { EXPECT_EQ(HallAmbientSounds(location), 0u); }},
      {"an ambient track that does not read",
       {{kHallAmbient, "</AmbientTrack>", ""}},
       {kHallAmbient + ": " + kAmbientCutShort + "; the level plays no ambient sound"},
       [](LocationBoard& location) { EXPECT_EQ(HallAmbientSounds(location), 0u); }},
      {"an ambient track listing no sound",
       {{kHallAmbient, R"(<Ambient path="cricket"[\s\S]*owl"[^>]*/>)", ""}},
       {kHallAmbient + ": lists no Ambient; the level plays no ambient sound"},
       [](LocationBoard& location) { EXPECT_EQ(HallAmbientSounds(location), 0u); }},
      {"an ambient track whose first sound has no path",
       {{kHallAmbient, R"(<Ambient path="cricket")", R"(<Ambient file="cricket")"}},
       {kHallAmbient + ": its first Ambient has no path, which ends the list; the level plays no ambient sound"},
       [](LocationBoard& location) { EXPECT_EQ(HallAmbientSounds(location), 0u); }},
      {"an ambient track with a later sound without a path",
       {{kHallAmbient, R"(<Ambient path="wind")", R"(<Ambient file="wind")"}},
       {kHallAmbient + ": Ambient 2 of 3 has no path, which ends the list; it and the 1 after it are never heard"},
       [](LocationBoard& location) { EXPECT_EQ(HallAmbientSounds(location), 1u); }},
      {"an ambient track that plays no sound at once",
       {{kHallAmbient, R"(maxSounds="2")", R"(maxSounds="0")"}},
       {kHallAmbient + ": maxSounds is 0; the level plays no ambient sound"}},
      {"an ambient sound at volume 0",
       {{kHallAmbient, R"(volume="0.5 0.8")", R"(volume="0 0")"}},
       {kHallAmbient + ": Ambient sounds/ambient/cricket.tsb plays at volume 0; it is silent"}},
      {"a close-up's ambient sound",
       {},
       {std::string(kDemo) + "Box/AmbientTrack.amb.xml: Ambient sounds/ambient/creak.tsb names no sound file; it "
                             "is silent"},
       nullptr,
       {{std::string(kDemo) + "Box/AmbientTrack.amb.xml", R"(<AmbientTrack><Ambient path="creak"/></AmbientTrack>)"}}},
      {"a puzzle place's sound",
       {{kBox, R"(<Sound path="actions/dial_click"/>)", R"(<Sound path="actions/dial_clik"/>)"}},
       {kBox + ": Dial1's Sound actions/dial_clik names no sound file (sounds/actions/dial_clik.tsb); it is "
               "silent"}},
      {"a task's text",
       {{std::string(kDemo) + "TaskList.xml", R"(text="TASK_BOX")", R"(text="TASK_BOXX")"}},
       {std::string(kDemo) + "TaskList.xml: task TASK_BOXX names no text of " + kStrings +
        "; it shows none"}},
      {"a task's object",
       {{std::string(kDemo) + "TaskList.xml", R"(die="Hall.Padlock")", R"(die="Hall.Padlok")"}},
       {std::string(kDemo) + "TaskList.xml: task TASK_BOX's die event Hall.Padlok names no object of the "
                             "location nor a dialog file; it is never done"}},
      {"a task's dialog",
       {{std::string(kDemo) + "TaskList.xml", R"(Dialogs/dialog_begin.xml" die)",
         R"(Dialogs/dialog_bgin.xml" die)"}},
       {std::string(kDemo) + "TaskList.xml: task TASK_LIGHT's born event " + kDemo +
        "Hall/Dialogs/dialog_bgin.xml names no object of the location nor a dialog file; it never shows"}},
      {"a tutorial's object",
       {{std::string(kDemo) + "Hall/tutorial.xml", R"(object="Candle")", R"(object="Candel")"}},
       {std::string(kDemo) +
        "Hall/tutorial.xml: tutorial tutorial_candle.xml's object Candel names no object of "
        "the level; it is ignored"}},
      {"a tutorial's dialog",
       {{std::string(kDemo) + "Hall/tutorial.xml", R"(dialog="tutorial_candle.xml")",
         R"(dialog="tutorial_candel.xml")"}},
       {std::string(kDemo) + "Hall/tutorial.xml: tutorial tutorial_candel.xml names no dialog file (" +
        kDemo + "Hall/Dialogs/tutorial_candel.xml); it never shows"}},
      {"a hint's object",
       {{kBox, R"(<Object path="Dial1" Dialog_path)", R"(<Object path="Dial9" Dialog_path)"}},
       {kBox + ": HintSystem's Object Dial9 names no object of the level; it is ignored"}},
      {"a hint's dialog",
       {{kBox, R"(Dialog_path="Dialogs/hint_dials.xml")", R"(Dialog_path="Dialogs/hint_dial.xml")"}},
       {kBox + ": HintSystem's Dialog_path Dialogs/hint_dial.xml names no dialog file (" + kDemo +
        "Box/Dialogs/hint_dial.xml); it never shows"}},
      {"an object kept from hints",
       {{kBox, R"(<Object path="Dial2" numshow)", R"(<Object path="Dial7" numshow)"}},
       {kBox + ": NoHint's Object Dial7 names no object of the level; it is ignored"}},
      {"a container's content",
       {{kHall, R"(<Item name="Coin"/>)", R"(<Item name="Coins"/>)"}},
       {kHall + ": Drawer's content Coins names no object of the level; it is ignored"}},
      {"a container listing itself",
       {{kHall, R"(<Item name="Coin"/>)", R"(<Item name="Coin"/><Item name="Drawer"/>)"}},
       {kHall + ": Drawer lists itself among its contents; it is ignored"},
       [](LocationBoard& location) {
         // The changed file lists two contents, Coin and Drawer. With the Drawer itself ignored,
         // exactly one child must be left.
         const GameObjectNormal* drawer = Object(location, "Hall", "Drawer");
         ASSERT_NE(drawer, nullptr);
         // Has to be an ASSERT, since the next line takes the first element.
         ASSERT_EQ(drawer->children.size(), 1u);
         // Compares pointers, so the child must be the Hall's own Coin object and not just
         // something with the same name.
         EXPECT_EQ(drawer->children[0].child, Object(location, "Hall", "Coin"));
       }},
      {"a container's content named in another case",
       {{kHall, R"(<Item name="Coin"/>)", R"(<Item name="coin"/>)"}},
       {kHall + ": Drawer's content coin names no object of the level; it is ignored"},
       [](LocationBoard& location) { EXPECT_TRUE(Object(location, "Hall", "Drawer")->children.empty()); }},
      {"a counted object",
       {{kHall, R"(<Count path="Coin"/>)", R"(<Count path="Coins"/>)"}},
       {kHall + ": CountObjects' Count Coins names no object of the level; it is ignored"}},
      {"a character's dialog list",
       {{kHall, R"(ObjClick_id="KeeperAsks")", R"(ObjClick_id="KeeperAsk")"}},
       {kHall + ": Keeper's ObjClick_id KeeperAsk names no list of " + kDemo +
        "Hall/Dialogs/DialogLists.xml; a tap on it starts no dialog"}},
      {"a character's wrong-item list",
       {{kHall, R"(ObjClick_id="KeeperAsks")", R"(ObjClick_id="KeeperAsks" ObjWrong_id="KeeperFrowns")"}},
       {kHall + ": Keeper's ObjWrong_id KeeperFrowns names no list of " + kDemo +
        "Hall/Dialogs/DialogLists.xml; the default wrong-item dialogs show"}},
      {"a dialog of a dialog list",
       {{std::string(kDemo) + "Hall/Dialogs/DialogLists.xml", R"(path="keeper_asks.xml")",
         R"(path="keeper_ask.xml")"}},
       {std::string(kDemo) + "Hall/Dialogs/DialogLists.xml: the Dialog " + kDemo +
        "Hall/Dialogs/keeper_ask.xml names no dialog file; it never shows"}},
      {"a place a state changes",
       {{kBox, R"(<ChangePlaceState place="Lid")", R"(<ChangePlaceState place="Lidd")"}},
       {kBox + ": Lid's state 0 ChangePlaceState Lidd names no place of the level; it is ignored"}},
      {"a state a place is set to",
       {{kBox, R"(<ChangePlaceState place="Lid" state="1"/>)", R"(<ChangePlaceState place="Lid" state="7"/>)"}},
       {kBox + ": Lid's state 0 ChangePlaceState Lid names state 7, which Lid does not have; it is ignored"},
       [](LocationBoard& location) {
         // EnterState takes the board it acts on and needs it non-const, hence the plain pointer
         // kept here.
         Level_Board* box = Board(location, "Box");
         ASSERT_NE(box, nullptr);
         GameObjectPuzzle* lid = FindPuzzleObject(*box, "Lid");
         ASSERT_NE(lid, nullptr);
         // Enters the Lid's present state directly, without solving the puzzle. State 0 holds the
         // changed ChangePlaceState, which now asks for state 7.
         lid->EnterState(*box);
         // The unknown number must not be stored: the Lid stays in state 0.
         EXPECT_EQ(lid->state, 0);
       }},
      {"an action a state runs",
       {{kBox, R"(<Action num="10"/>)", R"(<Action num="19"/>)"}},
       {kBox + ": Dial1's state 0 Action 19 names no action of the level; nothing runs"}},
      {"a group's member",
       {{kBox, R"(<Group path="Dials"><Dial1/>)", R"(<Group path="Dials"><Dial9/>)"}},
       {kBox + ": group Dials's member Dial9 names no object of the level; it is ignored"}},
      {"an action's picture",
       {{kBox, R"(<Image path="Dial1" angle="120")", R"(<Image path="Dial7" angle="120")"}},
       {kBox + ": action 10's Image Dial7 names no object of the level; it is ignored"}},
      {"a mouse-over action",
       {{kBox, R"(<HintSystem>)", R"(<MouseOnActions><Object path="Dial1" numOn="99"/></MouseOnActions><HintSystem>)"}},
       {kBox + ": MouseOnActions' numOn 99 names no action of the level; nothing runs"}},
      {"a puzzle place never right",
       {{kBox, R"(<State num="3" right="">)", R"(<State num="3">)"}},
       {kBox + ": level Box can never be won, only skipped: Dial3 can never be right"}},
      {"an empty win list",
       {{kCellar, R"(<Object path="Cup"/>)", ""}},
       {kCellar + ": level Cellar can never be won: its win list is empty"}},
      {"a level without objects",
       {{kCellar, R"(<FreeObj path="Cup"[^>]*/>)", ""}},
       {kCellar + ": win-list object Cup names nothing the level has; left out of the win list",
        kCellar + ": level Cellar can never be won: its win list names nothing it has"}},
  };
  // For each row the order matters: the copies are written first, then the error count is noted,
  // the location opened and stepped, the told lines compared and the row's own check run; only
  // then is everything taken down.
  for (const Row& row : rows) {
    SCOPED_TRACE(row.kind);
    // The paths written for this row, kept so that exactly these files are deleted at its end.
    std::vector<fs::path> copies;
    for (const Edit& edit : row.edits) {
      // Read from the shipped content, not from the mounted folder, so nothing an earlier row
      // wrote can get into the text.
      const std::string intact = damaged::ReadText(fs::path(AL_CONTENT_DIR) / edit.file);
      // Only the first match changes. Where the same text stands again further on, it stays right,
      // so one wrong name is tested at a time.
      const std::string changed = std::regex_replace(intact, std::regex(edit.pattern), edit.replacement,
                                                     std::regex_constants::format_first_only);
      // Guards the table against changes of the demo: if the pattern no longer matches, the row
      // would open the intact file and test nothing. The pattern is printed to show which edit
      // went stale.
      ASSERT_NE(changed, intact) << edit.pattern;
      // The copy keeps the file's relative path under the mounted app folder, so the game reads it
      // in place of the shipped file while the rest of the demo comes from where it was.
      const fs::path copy = MountedFolders::app / edit.file;
      // The mounted folder need not have the location's subfolders yet; for folders that exist
      // already this does nothing.
      fs::create_directories(copy.parent_path());
      testsupport::writeHostFile(copy, changed);
      copies.push_back(copy);
    }
    // These files are written as they stand and may have no shipped counterpart, so there is no
    // intact text to compare with.
    for (const auto& [file, text] : row.written) {
      const fs::path copy = MountedFolders::app / file;
      fs::create_directories(copy.parent_path());
      testsupport::writeHostFile(copy, text);
      copies.push_back(copy);
    }
    // As at a start: the belt-pack items are read afresh.
    if (BeltPackItemTable* items = GameBeltPackItems()) items->clear();
    // The count runs on across rows, so the row is judged by the difference. It is taken before
    // the game structure loads, so lines told during that load are counted too.
    const int errors = ContentErrorCount();
    ASSERT_TRUE(app->LoadGameStructure());
    app->SyncProfileWithGameStructure();
    std::unique_ptr<PlayedLocation> played(Game_Board::Create("Demo", progress));
    // A wrong name must not keep the location from opening.
    ASSERT_NE(played, nullptr);
    // A reference into the played location, used again after Shutdown to take the widget off the
    // root; played must therefore live until the end of the loop body.
    Stage::Widget& widget = *played->GetWidget();
    widget.Resize(0, 0, 480, 320);
    root->AddWidget(&widget);  // as shown: the task list is read
    // Twenty updates let the opening run on, so a line told late, or told again on a later update,
    // is still counted below.
    for (int step = 0; step < 20; ++step) widget.UpdateF(10.0f);
    // Asks for as many of the latest lines as were added since the row began: with a count of 7
    // before and 9 now, the last 2.
    const std::vector<std::string> told = RecentContentErrors(ContentErrorCount() - errors);
    // Wants exactly one, so a name reported again by a second pass over the file fails as surely
    // as one never reported.
    for (const std::string& line : row.told) EXPECT_EQ(std::count(told.begin(), told.end(), line), 1) << line;
    // Together with the counts above this rules out extra lines. The full list is printed, since
    // an unexpected line is not named by the loop.
    EXPECT_EQ(told.size(), row.told.size()) << ::testing::PrintToString(told);
    // The cast is not checked at run time; it relies on Game_Board::Create having made a
    // Game_Board.
    LocationBoard& location = *static_cast<Game_Board*>(played.get())->GetLocationBoard();
    // An empty std::function is false, so rows without a check pass on. It runs before Shutdown,
    // while the boards it looks at are still in play, and may change them, as this location is not
    // used again.
    if (row.plays) row.plays(location);
    played->Shutdown();
    // The root must let go of the widget before played is destroyed at the end of the loop body,
    // or it would be left with a dangling pointer.
    root->RemoveWidget(&widget);
    // Deleting the copies brings the shipped files back for the next row. The folders made for
    // them may stay, being empty of changes.
    for (const fs::path& copy : copies) fs::remove(copy);
  }
}

// A hot spot in the open cabinet's close-up that leads to the box's close-up
// opens it in the cabinet's place: one close-up shown, and closing it goes
// back to the Hall.
TEST_F(ContentReferencesTest, AHotSpotInACloseUpLeadingToAnotherOpensItInItsPlace) {
  // Works on the demo as shipped: the jumps are made by name, so no hot spot has to be added to
  // the cabinet's file.
  ASSERT_TRUE(app->LoadGameStructure());
  app->SyncProfileWithGameStructure();
  std::unique_ptr<PlayedLocation> played(Game_Board::Create("Demo", progress));
  ASSERT_NE(played, nullptr);
  root->AddWidget(played->GetWidget());
  Game_Board& board = *static_cast<Game_Board*>(played.get());
  LocationBoard& location = *board.GetLocationBoard();
  Level_Board* cabinet = Board(location, "Cabinet");
  Level_Board* box = Board(location, "Box");
  // Both are checked before the first jump, as a null here would make the later comparisons with
  // CurrentPopup meaningless.
  ASSERT_TRUE(cabinet != nullptr && box != nullptr);
  location.GoToBoardByName("Cabinet");
  // Makes sure that one close-up really is open before the second jump; otherwise the test would
  // only show a close-up opening from the Hall.
  ASSERT_EQ(location.CurrentPopup(), cabinet);
  location.GoToBoardByName("Box");
  EXPECT_EQ(location.CurrentPopup(), box);
  // CurrentPopup alone is not enough: the cabinet could still hang in the location's widget tree
  // under the box. So both boards are looked up there too.
  EXPECT_TRUE(location.HasWidget(box));
  EXPECT_FALSE(location.HasWidget(cabinet));
  // One closing after two openings. It must lead to no close-up at all, not back to the cabinet
  // that was open first.
  location.TogglePopup(0);
  EXPECT_EQ(location.CurrentPopup(), nullptr);
  EXPECT_FALSE(location.HasWidget(box));
  EXPECT_FALSE(location.HasWidget(cabinet));
  // Two close-ups were opened and just one was closed by hand, so the swap must not leave a pause
  // behind.
  EXPECT_FALSE(board.GetHud()->IsPaused());
  played->Shutdown();
  root->RemoveWidget(played->GetWidget());
}

// The demo as it is names nothing that is not there: the hall's rising
// moon is on its board, where each track of the rise drives it.
TEST_F(ContentReferencesTest, TheDemoContentNamesNothingThatIsNotThere) {
  // Noted before anything loads, so a wrong name in the game structure would count as well as one
  // in the location.
  const int errors = ContentErrorCount();
  ASSERT_TRUE(app->LoadGameStructure());
  app->SyncProfileWithGameStructure();
  std::unique_ptr<PlayedLocation> played(Game_Board::Create("Demo", progress));
  ASSERT_NE(played, nullptr);
  root->AddWidget(played->GetWidget());
  // The counterpart of the table above: if the intact demo told a line of its own, the exact
  // counts of the rows there would be off too. The lines are printed to show which name is meant.
  EXPECT_EQ(ContentErrorCount(), errors)
      << ::testing::PrintToString(RecentContentErrors(ContentErrorCount() - errors));
  // No updates are run here, so the tracks must already be tied to the board once the location has
  // been opened and added to the root.
  const BoardAnima* moon =
      BoardAnimaNamed(*Board(*static_cast<Game_Board*>(played.get())->GetLocationBoard(), "Hall"), "Moon");
  ASSERT_NE(moon, nullptr);
  EXPECT_TRUE(moon->position->animator);
  // Visibility may be null, as the row with the wrong property name shows, so it is tested before
  // its animator is read.
  EXPECT_TRUE(moon->visibility && moon->visibility->animator);
  // The same order as in the other tests: shut down first, then off the root, with played still
  // alive for GetWidget.
  played->Shutdown();
  root->RemoveWidget(played->GetWidget());
}

}  // namespace
