// Location.xml: the level list, the location's string table and the popup
// delays given from the settings; and the demo content's "Demo" location
// read through the game structure, compared as a descriptor dump.
#include "game/play/location_file.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <iostream>
#include <sstream>

#include "engine/sgx/sgx_node_io.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"
#include "engine/vfs/string_table.h"
#include "framework/xml_parser.h"
#include "game/app/content_errors.h"
#include "game/app/game_structure.h"
#include "game/app/settings.h"
#include "platform/kd_file.h"
#include "tests/engine/resource_test_support.h"

namespace {

// The fixture for tests that write a small location of their own and read it back with
// LoadLocationXml, so no demo content is involved. The googletest runner builds a new fixture for
// each test, so files written by one test belong to that test's folder_ alone.
class LocationFileTest : public ::testing::Test {
 protected:
  // 0.75 has an exact binary form, so the tests can compare delays with EXPECT_EQ. It also differs
  // from the 2 written in the XML and from the unset -1, so a failing value tells where it came
  // from.
  void SetUp() override { Settings.TooltipDelay = 0.75f; }
  // Settings is a global shared with the other tests in the program. It goes back to its defaults,
  // not to whatever stood there before SetUp.
  void TearDown() override { Settings = GameSettings(); }

  // The folder is pasted into the path as it stands, so it must be empty or end in a slash: "h/"
  // gives res/locations/Loc/h/gameobjects.xml, while "" puts the level's files beside
  // Location.xml.
  void WriteLevel(const std::string& folder, const std::string& objects) {
    folder_.Write("res/locations/Loc/" + folder + "gameobjects.xml",
                  "<GameObjects>" + objects + "</GameObjects>");
    // An empty board is enough for a level to be read to its end; without the file the popup
    // delays would not be filled in from the settings.
    folder_.Write("res/locations/Loc/" + folder + "board.xml", "<Board/>");
  }
  // Loading reads the level files and texts in the same call, so a test must write those before it
  // calls this. The expected true result means that Location.xml could be opened, not that it was
  // whole: the broken and empty texts below come through here too.
  LocationInfo Read(const std::string& location) {
    folder_.Write("res/locations/Loc/Location.xml", location);
    LocationInfo info;
    EXPECT_TRUE(LoadLocationXml(info, "res/locations/", "Loc"));
    return info;
  }

  restest::MountedFolder folder_;
};

TEST_F(LocationFileTest, LevelKindsAndPopupsByPresence) {
  // The mere presence of Puzzle makes kind 2 and its absence kind 1, whatever the value, so
  // "false" and "" both count; Popup works the same way. Level a has only Puzzle (2, 0), b only
  // Popup (1, 1), c both (2, 1) and d neither (1, 0). The fifth Level stands outside Levels and
  // must not be counted.
  const std::string levels =
      "<Location Paralax=\"PX_back\"><Levels>"
      "<Level path=\"a\" Puzzle=\"false\"/><Level path=\"b\" Popup=\"no\"/><Level path=\"c\" Puzzle=\"\" "
      "Popup=\"\"/>"
      "<Level path=\"d\"/></Levels><Level path=\"outside\"/></Location>";
  LocationInfo info = Read(levels);
  EXPECT_EQ(info.name, "Loc");
  EXPECT_EQ(info.stringFile, "Loc.str.xml");
  EXPECT_EQ(info.parallaxName, "PX_back");
  ASSERT_EQ(info.levels.size(), 4u);
  const int32_t kinds[] = {2, 1, 2, 1};
  const uint8_t popups[] = {0, 1, 1, 0};
  const char* names[] = {"a", "b", "c", "d"};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(LocationLevel(info, i).kind, kinds[i]) << i;
    EXPECT_EQ(LocationLevel(info, i).popup, popups[i]) << i;
    EXPECT_EQ(LocationLevel(info, i).name, names[i]) << i;
  }
  // The directory ends in a slash, which lets callers append a file name directly.
  EXPECT_EQ(info.levels[0].directory, "res/locations/Loc/a/");
}

TEST_F(LocationFileTest, PopupDelaysComeFromTheSettingsOnlyWhenAbsent) {
  // Object a names no delay and takes 0.75 from the settings; b keeps its own 2.
  WriteLevel("h/", "<FreeObj path=\"a\"/><FreeObj path=\"b\" PopupDelay=\"2\"/>");
  // Written by hand, not through WriteLevel, because that would add the board.xml this level has
  // to lack.
  folder_.Write("res/locations/Loc/bad/gameobjects.xml", "<GameObjects><FreeObj path=\"c\"/></GameObjects>");
  LocationInfo info = Read("<Location><Levels><Level path=\"h\"/><Level path=\"bad\"/></Levels></Location>");
  ASSERT_EQ(info.levels.size(), 2u);
  ASSERT_EQ(info.levels[0].objects.size(), 2u);
  EXPECT_EQ(info.levels[0].objects.front().popupDelay, 0.75f);
  EXPECT_EQ(info.levels[0].objects.back().popupDelay, 2.0f);
  // A level without board.xml stays with what was read, without the settings' delay.
  ASSERT_EQ(info.levels[1].objects.size(), 1u);
  // -1 is what an object without PopupDelay holds until the settings' delay replaces it.
  EXPECT_EQ(info.levels[1].objects.front().popupDelay, -1.0f);
}

TEST_F(LocationFileTest, StringTableLoadsOnceAndResolvesTexts) {
  // The table has to exist before Read: ids are exchanged for texts during the load, so the
  // descriptors already hold "Pop" and "Goal", not "P" and "G".
  folder_.Write(
      "res/strings/Loc.str.xml",
      "<StringTable NotFoundString=\"?\"><String id=\"P\" text=\"Pop\"/><String id=\"G\" text=\"Goal\"/>"
      "</StringTable>");
  WriteLevel("", "<FreeObj path=\"a\" popup=\"P\"/>");
  // This replaces the empty board that WriteLevel has just written, so it must come after that
  // call.
  folder_.Write("res/locations/Loc/board.xml", "<Board goal_text=\"G\"/>");
  // The first Location element is empty and the second holds the levels, so reading must not stop
  // at the first. The Level has no path: its name stays empty and its directory is the location's
  // own.
  LocationInfo info = Read("<Location/><Location><Levels><Level/></Levels></Location>");
  std::shared_ptr<StringTable> table = GetLocationStrings(info);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->GetCount(), 2);
  ASSERT_EQ(info.levels.size(), 1u);
  EXPECT_TRUE(info.levels[0].name.empty());
  EXPECT_EQ(info.levels[0].directory, "res/locations/Loc/");
  EXPECT_EQ(info.levels[0].objects.front().popupText, "Pop");
  EXPECT_EQ(info.levels[0].goalText, "Goal");
}

TEST_F(LocationFileTest, AMissingFileGivesNoLevelsAndNoTable) {
  LocationInfo info;
  EXPECT_FALSE(LoadLocationXml(info, "res/locations/", "Nowhere"));
  EXPECT_TRUE(info.levels.empty());
  // Asking for the table here must not report an error of its own, since the check below still
  // expects the load's message as the last one.
  EXPECT_EQ(GetLocationStrings(info), nullptr);
  EXPECT_EQ(LastContentError(),
            "res/locations/Nowhere/Location.xml: cannot be opened; the location has no levels");
}

// A file that does not read whole keeps the levels read before the fault,
// and says why.
TEST_F(LocationFileTest, BrokenXmlKeepsTheLevelsReadBeforeAndIsTold) {
  // Level a has both its files, which leaves Location.xml as the only broken thing in the first
  // two cases.
  WriteLevel("a/", "");
  const struct {
    const char* text;
    size_t levels;
    const char* told;
  } cases[] = {
      {"<Location><Levels><Level path=\"a\"/><Level path=\"b\" <</Levels></Location>", 1,
       "res/locations/Loc/Location.xml: Unexpected '<' on line 1; the levels after it are left out"},
      {"<Location><Levels><Level path=\"a\"/>\n", 1,
       "res/locations/Loc/Location.xml: Unexpected End of File on line 2; the levels after it are left out"},
      {"", 0, "res/locations/Loc/Location.xml: holds no Location element; the location has no levels"},
  };
  for (const auto& c : cases) {
    // The counter runs on from case to case, so each case compares with its own starting value.
    // The last message alone could be left over from an earlier read.
    const int errors = ContentErrorCount();
    LocationInfo info = Read(c.text);
    EXPECT_EQ(info.levels.size(), c.levels) << c.text;
    EXPECT_GT(ContentErrorCount(), errors) << c.text;
    EXPECT_EQ(LastContentError(), c.told);
  }
}

// --- the demo content ---------------------------------------------------------

void DumpLevel(std::ostream& out, const LevelInfo& level) {
  // The dump is compared character by character with kDemoDump, so a change to wording or spacing
  // here needs the same change there. The cast prints popup as a number, where a byte-sized
  // integer would come out as a character.
  out << "level " << level.name.str() << " kind " << level.kind << " popup " << int(level.popup) << " dir "
      << level.directory << "\n";
  out << "  board rect " << level.board.rect[0] << "," << level.board.rect[1] << "," << level.board.rect[2]
      << "," << level.board.rect[3] << " z " << level.board.z << " goal \"" << level.goalText << "\" animas "
      << level.board.animas.size() << " psystems " << level.board.psystems.size() << "\n";
  // Optional parts are printed only when set, so a part missing from a line in the expected text
  // is itself a checked result.
  for (const GameObjectDesc& o : level.objects) {
    out << "  object " << o.index << " " << o.path.str() << " kind " << o.kind << " sounds "
        << o.sounds.size();
    if (!o.item.empty()) out << " item " << o.item.str();
    // The delay appears only beside a popup text; an object without one, such as the Drawer, shows
    // neither.
    if (!o.popupText.empty()) out << " popup \"" << o.popupText << "\" " << o.popupDelay;
    if (!o.pieces.empty()) out << " pieces " << o.pieces.size();
    // Zero is a valid index, so only a negative value means that there is no key. LanternGlass and
    // LanternHandle both show key 6, the index of the Lantern, whose own line shows two pieces.
    if (o.keyIndex >= 0) out << " key " << o.keyIndex;
    if (!o.text.text.empty()) out << " text \"" << o.text.text << "\"";
    if (!o.clickDialogs.entries.empty() || !o.wrongDialogs.entries.empty()) {
      out << " dialogs " << o.clickDialogs.entries.size() << "/" << o.wrongDialogs.entries.size();
    }
    out << "\n";
  }
  for (const PuzzleObjectDesc& p : level.puzzles) {
    out << "  place " << p.index << " " << p.path.str() << " kind " << p.puzzleKind << " type " << p.placeType
        << " states";
    // The suffixes mark a right state with r and a locked one with l: "0 1 2r" is three states
    // with number 2 the right one.
    for (const PlaceState& s : p.states) out << " " << s.num << (s.right ? "r" : "") << (s.locked ? "l" : "");
    out << " sounds " << p.sounds.size() << "\n";
  }
  out << "  win";
  for (const PooledString& w : level.winList) out << " " << w.str();
  out << "\n  links " << level.links.size() << " containers " << level.containerChildren.size() << " actions "
      << level.actions.size() << " groups " << level.groups.size() << " animas "
      << level.animaPlacements.size() << "\n";
  for (const TutorialGroupInfo& g : level.tutorialGroups) {
    out << "  tutorials delay " << g.delay << (g.anyone ? " anyone" : "") << ":";
    for (const TutorialInfo& t : g.tutorials) out << " " << t.object.str() << "=" << t.dialog.str();
    out << "\n";
  }
}

// The raw string starts right after its parenthesis and ends with a newline, as the dump does. The
// order of levels matters too, because the test below takes Hall as level 0 and Box as level 2.
constexpr char kDemoDump[] = R"(location Demo index 0 strings Demo.str.xml
level Hall kind 1 popup 0 dir res/locations/Demo/Hall/
  board rect 0,0,1024,768 z 0 goal "Find what the hall hides and light the lantern." animas 22 psystems 3
  object 0 Key kind 3 sounds 2 item OBJ_key popup "Key" 0.8
  object 1 Candle kind 3 sounds 1 popup "Candle" 0.5
  object 2 Book kind 3 sounds 1 popup "Book" 0.8 text "Someone has marked a page about lanterns."
  object 3 Feather kind 3 sounds 1 popup "Feather" 0.8
  object 4 Cup kind 3 sounds 1 popup "Cup" 0.8
  object 5 Scroll kind 7 sounds 1 popup "Scroll" 0.8
  object 6 Lantern kind 1 sounds 3 popup "Lantern" 0.8 pieces 2
  object 7 LanternGlass kind 0 sounds 3 key 6
  object 8 LanternHandle kind 0 sounds 3 key 6
  object 9 Drawer kind 2 sounds 3
  object 10 Coin kind 3 sounds 1 popup "Coin" 0.8
  object 11 Cabinet kind 5 sounds 1 popup "Wall cabinet" 0.8
  object 12 Padlock kind 8 sounds 1 item OBJ_key popup "Padlock" 0.8 dialogs 0/1
  object 13 Box kind 5 sounds 1 popup "Old box" 0.8
  object 14 Keeper kind 9 sounds 2 dialogs 2/1
  object 15 Diamond kind 10 sounds 0
  object 16 DarkLantern kind 8 sounds 1 item OBJ_oil popup "Lantern" 0.8 dialogs 0/1
  object 17 LitLantern kind 4 sounds 1
  win Candle Book Coin Feather Cup Scroll Lantern Box DarkLantern
  links 6 containers 1 actions 0 groups 0 animas 1
  tutorials delay 8: Candle=tutorial_candle.xml
  tutorials delay 20 anyone: Key=tutorial_key.xml Box=tutorial_box.xml
level Cabinet kind 1 popup 1 dir res/locations/Demo/Cabinet/
  board rect 312,234,400,300 z 50 goal "Look in the keeper's wall cabinet." animas 2 psystems 0
  object 0 Letter kind 3 sounds 1 popup "Letter" 0.8
  win
  links 0 containers 0 actions 0 groups 0 animas 0
level Box kind 2 popup 1 dir res/locations/Demo/Box/
  board rect 212,134,600,500 z 50 goal "Open the old box." animas 6 psystems 0
  place 0 Dial1 kind 1 type 3 states 0 1 2r sounds 3
  place 1 Dial2 kind 1 type 3 states 0 1r 2 sounds 3
  place 2 Dial3 kind 1 type 3 states 0 1 2 3r sounds 4
  place 3 Lid kind 1 type 2 states 0 1r sounds 0
  win Dial1 Dial2 Dial3
  links 4 containers 0 actions 11 groups 1 animas 1
level Cellar kind 1 popup 0 dir res/locations/Demo/Cellar/
  board rect 0,0,1024,768 z 0 goal "Find the cup the keeper dropped in the cellar." animas 2 psystems 0
  object 0 Cup kind 3 sounds 1 popup "Cup" 0.8
  win Cup
  links 0 containers 0 actions 0 groups 0 animas 0
)";

// This test uses no fixture: it mounts the real content, loads it through GameStructure, compares
// the dump, then checks details and the files and texts that the records name. The mount must come
// before Load, which reads through it.
TEST(DemoLocation, EveryReaderLoadsItIntoTheExpectedDescriptors) {
  mountRemoveAll();
  setenv("KD_APP_PATH", AL_CONTENT_DIR, 1);
  ASSERT_NE(mountAdd(fileMountInit, AL_CONTENT_DIR), nullptr) << AL_CONTENT_DIR;
  GameStructure structure;
  // GameStructure gets its location reader from outside; this one hands each location to the same
  // LoadLocationXml that the tests above call directly.
  structure.SetLocationReader([](LocationInfo& info, const std::string& directory, const std::string& path) {
    return LoadLocationXml(info, directory, path);
  });
  ASSERT_EQ(structure.Load(GameStructure::kDirectory), 2);
  const LocationInfo* demo = structure.FindLocation("Demo");
  ASSERT_NE(demo, nullptr);
  std::ostringstream dump;
  dump << "location " << demo->name << " index " << demo->index << " strings " << demo->stringFile << "\n";
  for (const LevelInfo& level : demo->levels) DumpLevel(dump, level);
  // Printed before the comparison, so after a deliberate content change the new text can be taken
  // from the test's output.
  std::cout << dump.str();
  EXPECT_EQ(dump.str(), kDemoDump);

  // Details the dump leaves out.
  const LevelInfo& box = demo->levels[2];
  // Each dial state turns its dial's picture; the last action lifts the lid.
  const PuzzleAction& turn = box.actions[1];
  // The dump's 11 actions fit the dials' 3 + 3 + 4 states plus one for the lid, and this second
  // action still belongs to Dial1.
  ASSERT_EQ(turn.images.size(), 1u);
  EXPECT_EQ(turn.images[0].path.str(), "Dial1");
  EXPECT_FLOAT_EQ(turn.images[0].angle, 240.0f);
  EXPECT_FLOAT_EQ(turn.images[0].angleTime, 0.3f);
  const PuzzleAction& lid = box.actions.back();
  ASSERT_EQ(lid.images.size(), 1u);
  EXPECT_EQ(lid.images[0].moveAcc, kAccInc);
  EXPECT_EQ(lid.images[0].angleAcc, kAccSin);
  EXPECT_EQ(lid.images[0].distance, 1);
  // The lid waits for every dial, and the glow over it for the lid (by
  // links, not by this action).
  EXPECT_TRUE(lid.animas.empty());
  ASSERT_EQ(box.links.size(), 4u);
  EXPECT_EQ(box.links[2].name.str(), "Dial3");
  EXPECT_EQ(box.links[2].link.str(), "Lid");
  EXPECT_EQ(box.links[3].name.str(), "Lid");
  EXPECT_EQ(box.links[3].link.str(), "LidGlow");
  const LevelInfo& hall = demo->levels[0];
  // FindObject is given the index shown in the dump, where object 14 is the Keeper.
  const GameObjectDesc& keeper = *hall.FindObject(14);
  // Dialog entries hold a full path, here one outside the Demo location. The existence checks
  // below therefore use entry.path as it is, while tutorial and hint paths get the level's
  // directory put in front.
  EXPECT_EQ(keeper.wrongDialogs.entries[0].path, "res/locations/Default/Dialogs/wrong_item.xml");
  // The Hall's fish tank: one kind of fish, three or four of them in the water.
  const AquariumInfo& tank = hall.board.aquarium;
  ASSERT_EQ(tank.fishDefs.size(), 1u);
  EXPECT_EQ(tank.fishDefs.begin()->second.path, "fish");
  EXPECT_FLOAT_EQ(tank.fishDefs.begin()->second.cols, 4.0f);
  ASSERT_EQ(tank.areas.size(), 1u);
  ASSERT_EQ(tank.areas[0].fish.size(), 1u);
  EXPECT_EQ(tank.areas[0].fish.begin()->second.min, 3);
  EXPECT_EQ(tank.areas[0].fish.begin()->second.max, 5);
  ASSERT_EQ(hall.board.psystems.size(), 3u);
  // The cast is needed because demo is reached through a pointer to const, while LoadDefinition
  // takes a placement it may change.
  EXPECT_TRUE(PSystemPlacement::LoadDefinition(const_cast<PSystemPlacement&>(hall.board.psystems[0]),
                                               hall.directory, nullptr));

  // Every file and text key the location's records name is there.
  auto exists = [](const std::string& path) {
    KDFile* file = kdFopen(path.c_str(), "rb");
    if (file != nullptr) kdFclose(file);
    return file != nullptr;
  };
  for (const LevelInfo& level : demo->levels) {
    for (const GameObjectDesc& desc : level.objects) {
      for (const DialogList* list : {&desc.clickDialogs, &desc.wrongDialogs}) {
        for (const DialogEntry& entry : list->entries) EXPECT_TRUE(exists(entry.path)) << entry.path;
      }
    }
    for (const TutorialGroupInfo& group : level.tutorialGroups) {
      for (const TutorialInfo& tutorial : group.tutorials) {
        // A tutorial names only its file: tutorial_candle.xml in the Hall becomes
        // res/locations/Demo/Hall/Dialogs/tutorial_candle.xml.
        EXPECT_TRUE(exists(level.directory + "Dialogs/" + tutorial.dialog.str())) << tutorial.dialog.str();
      }
    }
    for (const GameAnimaInfo& placement : level.animaPlacements) {
      const std::string file = level.directory + placement.path.str() + ".xml";
      VFS::IStreamPtr stream = VFS::OpenFile(file);
      // Fatal, unlike the check after it, because the archive is built on this stream at once.
      ASSERT_TRUE(stream) << file;
      VFS::LoaderXml archive(stream.get(), file);
      boost::shared_ptr<Orix::AnimaContainer> container;
      EXPECT_TRUE(Orix::SGxNodeIO::LoadAnimaContainer(archive, container, "Anima.Container")) << file;
    }
    for (const HintDialogEntry& hint : level.hintDialogs) {
      EXPECT_TRUE(exists(level.directory + hint.dialogPath)) << hint.dialogPath;  // as the hint starts it
    }
    // A level's own particle file names the picture of its particles: one
    // without would draw them as bare squares.
    for (const PSystemPlacement& placement : level.board.psystems) {
      // A placement with an empty path names no particle file of the level, so there is nothing to
      // open.
      if (placement.path.str().empty()) continue;
      XMLParser particles;
      ASSERT_TRUE(particles.OpenFile(level.directory + placement.path.str() + ".xml")) << placement.path.str();
      XMLElement element;
      bool pictured = false;
      while (particles.NextElement(element)) {
        // A missing ImageId reads as an empty string and counts as no picture. The result is
        // assigned anew at each Params element, so the last one in the file decides.
        if (element.kind == XMLElement::kStart && element.value == "Params")
          pictured = !element.attributes["ImageId"].empty();
      }
      EXPECT_TRUE(pictured) << placement.path.str();
    }
  }
  std::shared_ptr<StringTable> strings = GetLocationStrings(*demo);
  ASSERT_TRUE(strings);
  XMLParser tasks;
  ASSERT_TRUE(tasks.OpenFile("res/locations/Demo/TaskList.xml"));
  XMLElement item;
  int taskCount = 0;
  while (tasks.NextElement(item)) {
    // End tags, and Task elements outside the TaskList section, are passed over, so each task is
    // counted once.
    if (item.kind != XMLElement::kStart || item.section != "TaskList" || item.value != "Task") continue;
    ++taskCount;
    // Find gives an index, so 0 is a hit and a negative result means that the key is not in the
    // table.
    EXPECT_GE(strings->Find(item.attributes["text"].c_str()), 0) << item.attributes["text"];
  }
  // Without the exact count, a file in which no element matched would pass, as the loop would
  // check nothing.
  EXPECT_EQ(taskCount, 5);
  XMLParser items;
  ASSERT_TRUE(items.OpenFile("res/locations/BeltPackItems.xml"));
  int itemCount = 0;
  while (items.NextElement(item)) {
    if (item.kind != XMLElement::kStart || item.section != "BeltPackItems" || item.value != "Item") continue;
    ++itemCount;
    EXPECT_EQ(item.attributes["location"], "Demo");
    // Item paths are relative to res/locations/, not to the Demo folder.
    EXPECT_TRUE(exists("res/locations/" + item.attributes["path"])) << item.attributes["path"];
  }
  EXPECT_EQ(itemCount, 3);
  // Settings and mounts are global, so both are reset for the tests that run after this one.
  Settings = GameSettings();
  mountRemoveAll();
}

}  // namespace
