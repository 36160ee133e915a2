// A name a content file's list gives a second time, for every list whose
// names the game keys saved progress or look-ups by: the reader keeps the
// first entry (what the name keys stays that entry's), leaves the second out
// and tells it in one line naming the file and the name. The steps of a
// cut-scene, which nothing finds by their ids, are told and all played.
// (The game structure and the resource manifest, which the game cannot go on
// without whole, end it with the fatal line instead: game_structure_test.cpp
// and the whole-program runs; every list on the release program:
// tools/damage-sweep's names-twice table.)
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "engine/vfs/string_table.h"
#include "framework/content_errors.h"
#include "game/app/belt_pack_items.h"
#include "game/app/level_board_file.h"
#include "game/app/level_info.h"
#include "game/app/player_profile.h"
#include "game/app/profile_access.h"
#include "game/app/string_files.h"
#include "game/play/location_file.h"
#include "game/play/task_list.h"
#include "game/screens/cutscene_description.h"
#include "game/screens/dialog_files.h"
#include "tests/engine/resource_test_support.h"

namespace {

// Ends in a slash because file names are added straight to it; ReadLevel passes the same folder
// without one.
constexpr char kLevel[] = "res/loc/lvl/";

// What the reader kept of the list, in order, each entry with what tells the
// first from the second apart.
std::string Levels() {
  // Popup levels are marked in the text, since the reader words its message differently for them:
  // close-up instead of level.
  LocationInfo info;
  LoadLocationXml(info, "res/locations/", "Loc");
  std::string kept;
  for (const LevelInfo& level : info.levels) kept += level.name.str() + (level.popup ? "(popup) " : " ");
  return kept;
}

LevelInfo ReadLevel(int32_t kind) {
  LevelInfo level;
  // The kind has to be set before the load, because it decides which list the objects go to: the
  // cases find Place entries in puzzles for kPuzzle, and FreeObj entries in objects for
  // kHiddenObject.
  level.kind = kind;
  level.LoadGameObjects("res/loc/lvl", nullptr);
  return level;
}

std::string Objects(int32_t kind) {
  // Joins the level's lists into one string, so that an entry dropped from one list but leaking
  // into another still spoils the comparison. A left-out ContObj, for instance, must not leave its
  // Coin behind among the container children.
  const LevelInfo level = ReadLevel(kind);
  std::string kept;
  for (const GameObjectDesc& object : level.objects)
    kept += object.path.str() + ":" + object.item.str() + " ";
  for (const PuzzleObjectDesc& object : level.puzzles)
    kept += object.path.str() + ":" + std::to_string(object.states.size()) + " ";
  for (const ContainerChild& child : level.containerChildren)
    kept += child.container.str() + "/" + child.child.str() + " ";
  for (const GameAnimaInfo& anima : level.animaPlacements)
    kept += anima.id.str() + ":" + anima.path.str() + " ";
  // The prefix keeps a win-list name from being taken for an object of the same name.
  for (const PooledString& name : level.winList) kept += "win:" + name.str() + " ";
  return kept;
}

std::string Board() {
  LevelBoardInfo board;
  LoadLevelBoard(board, std::string(kLevel) + "board.xml");
  std::string kept;
  for (const auto& anima : board.animas)
    kept += anima->name.str() + "@" + std::to_string(int(anima->pos.x)) + " ";
  for (const PSystemPlacement& system : board.psystems)
    kept += system.name.str() + "@" + std::to_string(system.rect[0]) + " ";
  return kept;
}

std::string Tasks() {
  TaskList list;
  list.Load("res/locations/", "Loc", nullptr);
  std::string kept;
  // The die text is the mark here, a for the first task and b for the second.
  for (const TaskList::Task& task : list.GetTasks()) kept += task.name.str() + ":" + task.die.str() + " ";
  return kept;
}

std::string Texts() {
  StringTable table;
  LoadStringFile("res/strings/s.xml", table);
  // Two look-ups show both sides: the key leads to the first text, while #1 still reaches the
  // second. The left-out entry thus loses its key but keeps its place in the table.
  return table.Get(table.Find("HELLO")) + "|" + table.Get(table.Find("#1"));
}

std::string Characters() {
  GameDialog::DialogDesc dialog;
  GameDialog::LoadDialogFile(dialog, std::string(kLevel) + "Dialogs/d.xml");
  std::string kept;
  for (const auto& [id, path] : dialog.characters) kept += id + ":" + path + " ";
  // The count of speakers shows that reading goes on after the repeated character, as the Speaker
  // element stands behind it in the file.
  return kept + std::to_string(dialog.speakers.size());
}

std::string Items() {
  BeltPackItemTable table;
  ReadBeltPackItemRecords(table, "res/locations/BeltPackItems.xml");
  std::string kept;
  for (const BeltPackItemInfo& item : table) kept += item.id + ":" + item.path + " ";
  // The look-up by id must give 1, the first of the two entries named OBJ_b, although the second
  // is still in the table at 2.
  return kept + "found " + std::to_string(FindBeltPackItem(table, "OBJ_b"));
}

std::string Steps() {
  MoveInfo info;
  info.Read("res/pxs/PX_a");
  std::string kept;
  for (const PartInfoPtr& step : info.steps)
    kept += std::to_string(step->kind) + ":" + std::to_string(step->id) + " ";
  return kept;
}

// Names the character k, the id that its case lists twice, so the dialog has a speaker that uses
// it.
const std::string kDialogSpeaker = R"(<Speaker id="k"><Text text="T"/></Speaker>)";

// One damaged file and what should come of it. The text is written to file, read turns the
// reader's result into a string, and that string is compared with kept.
struct Case {
  const char* what;
  std::string file;
  std::string text;
  // Called after the files are in place, so it must do its reading when run and not when the table
  // is built.
  std::function<std::string()> read;
  // Compared exactly, including the space after each entry.
  std::string kept;
  std::string told;  // the one line
};

TEST(NamesListedTwice, TheSecondEntryIsLeftOutWithOneLineNamingTheFileAndTheName) {
  // Most pairs differ in one attribute besides the name, so the kept string shows which entry
  // survived. Some share a name across element types: a FreeObj with a ContObj or with a key's
  // Simple piece, and an Object with a Place in the win list. In the key's case Key itself stays,
  // with an empty item, and just its piece is left out. Popup is given as an empty attribute,
  // since its presence is enough.
  const Case cases[] = {
      {"a level", "res/locations/Loc/Location.xml",
       R"(<Location><Levels><Level path="Hall"/><Level path="Box" Popup=""/>)"
       R"(<Level path="Hall"/></Levels></Location>)",
       Levels, "Hall Box(popup) ",
       "res/locations/Loc/Location.xml: level Hall is listed twice; the second is left out"},
      {"a close-up", "res/locations/Loc/Location.xml",
       R"(<Location><Levels><Level path="Box" Popup=""/><Level path="Box" Popup=""/></Levels></Location>)",
       Levels, "Box(popup) ",
       "res/locations/Loc/Location.xml: close-up Box is listed twice; the second is left out"},
      {"an object", std::string(kLevel) + "gameobjects.xml",
       R"(<GameObjects><FreeObj path="Cup" item="first"/>)"
       R"(<ContObj path="Cup" item="second"><Item name="Coin"/></ContObj></GameObjects>)",
       [] { return Objects(LevelInfo::kHiddenObject); }, "Cup:first ",
       "res/loc/lvl/gameobjects.xml: object Cup is listed twice; the second is left out"},
      {"a key's piece named as an object", std::string(kLevel) + "gameobjects.xml",
       R"(<GameObjects><FreeObj path="Cup" item="first"/>)"
       R"(<KeyObj path="Key"><Simple path="Cup" item="piece"/></KeyObj></GameObjects>)",
       [] { return Objects(LevelInfo::kHiddenObject); },
       "Cup:first Key: ", "res/loc/lvl/gameobjects.xml: object Cup is listed twice; the second is left out"},
      {"a puzzle's place", std::string(kLevel) + "gameobjects.xml",
       R"(<GameObjects><Place path="Dial"><MainState/><State num="1"/></Place>)"
       R"(<Place path="Dial"><MainState/></Place></GameObjects>)",
       [] { return Objects(LevelInfo::kPuzzle); }, "Dial:2 ",
       "res/loc/lvl/gameobjects.xml: object Dial is listed twice; the second is left out"},
      {"a placed animation", std::string(kLevel) + "gameobjects.xml",
       R"(<GameObjects><Anima.Container id="Rise" path="a"/><Anima.Container id="Rise" path="b"/></GameObjects>)",
       [] { return Objects(LevelInfo::kHiddenObject); }, "Rise:a ",
       "res/loc/lvl/gameobjects.xml: placed animation Rise is listed twice; the second is left out"},
      {"a win-list object", std::string(kLevel) + "gameobjects.xml",
       R"(<GameObjects><Win><Object path="Cup"/><Place path="Cup"/></Win></GameObjects>)",
       [] { return Objects(LevelInfo::kHiddenObject); }, "win:Cup ",
       "res/loc/lvl/gameobjects.xml: win-list object Cup is listed twice; the second is left out"},
      {"a board's picture", std::string(kLevel) + "board.xml",
       R"(<Board><Anima path="cup" name="Cup" pos="10,0,0"/><Anima path="cup" name="Cup" pos="20,0,0"/></Board>)",
       Board, "Cup@10 ", "res/loc/lvl/board.xml: Anima Cup is listed twice; the second is left out"},
      {"a board's particle system", std::string(kLevel) + "board.xml",
       R"(<Board><PSystem name="Flame" rect="1,0,0,0"/><PSystem name="Flame" rect="2,0,0,0"/></Board>)",
       Board, "Flame@1 ", "res/loc/lvl/board.xml: PSystem Flame is listed twice; the second is left out"},
      {"a task", "res/locations/Loc/TaskList.xml",
       R"(<TaskList><Task text="TASK_A" die="a"/><Task text="TASK_A" die="b"/></TaskList>)", Tasks,
       "TASK_A:a ", "res/locations/Loc/TaskList.xml: task TASK_A is listed twice; the second is left out"},
      {"a text's key, in another case", "res/strings/s.xml",
       R"(<StringTable><String id="HELLO">first</String><String id="hello">second</String></StringTable>)",
       Texts, "first|second", "res/strings/s.xml: key hello is listed twice; the second is left out"},
      {"a dialog's character", std::string(kLevel) + "Dialogs/d.xml",
       R"(<Dialog><Character id="k" path="Keeper"/><Character id="k" path="Other"/>)" + kDialogSpeaker +
           "</Dialog>",
       Characters, "k:Keeper 1",
       "res/loc/lvl/Dialogs/d.xml: Character k is listed twice; the second is left out"},
      // An item's place in the list is what the profiles save: the second
      // keeps it.
      {"a belt-pack item", "res/locations/BeltPackItems.xml",
       R"(<BeltPackItems><Item id="OBJ_a" path="a"/><Item id="OBJ_b" path="b1"/><Item id="OBJ_b" path="b2"/>)"
       R"(<Item id="OBJ_c" path="c"/></BeltPackItems>)",
       Items, "OBJ_a:a OBJ_b:b1 OBJ_b:b2 OBJ_c:c found 1",
       "res/locations/BeltPackItems.xml: item OBJ_b is listed twice; the second keeps its place in the list, "
       "never "
       "given"},
      {"a cut-scene's step", "res/pxs/PX_a/board.xml",
       R"(<Board><Scene id="1"/><Wait id="2"/><Scene id="1"/></Board>)", Steps, "5:1 6:2 5:1 ",
       "res/pxs/PX_a/board.xml: step id 1 is listed twice; both steps are played"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A new folder for each case, so that no file of an earlier one can be read by the next.
    restest::MountedFolder folder;
    // The level, and the location's levels and texts, have their other files, empty.
    for (const std::string level : {kLevel, "res/locations/Loc/Hall/", "res/locations/Loc/Box/"}) {
      // These plain files go in before the case's own, which may have the same path and then
      // replaces them. In the other order the damaged text would be lost and no message would
      // come.
      folder.Write(level + "gameobjects.xml", "<GameObjects/>");
      folder.Write(level + "board.xml", "<Board/>");
    }
    // Without a text file for the location its absence could add a message of its own and upset
    // the count of one.
    folder.Write("res/strings/Loc.str.xml", "<StringTable></StringTable>");
    folder.Write(c.file, c.text);
    // The current profile is shared by the whole process, so each case starts from a blank one and
    // takes nothing from the case before.
    EditCurrentProfile() = PlayerProfile();
    // Taken after the files are written and just before the read, so that the difference covers
    // this reader's messages alone.
    const int before = ContentErrorCount();
    EXPECT_EQ(c.read(), c.kept);
    // Exactly one: 0 would mean that the repeated name passed in silence, 2 that it was told twice
    // or that something else in the folder was faulty. The last message is printed to show which.
    EXPECT_EQ(ContentErrorCount() - before, 1) << LastContentError();
    EXPECT_EQ(LastContentError(), c.told);
  }
  // Leaves a blank profile behind for whatever test runs next in the same process.
  EditCurrentProfile() = PlayerProfile();
}

}  // namespace
