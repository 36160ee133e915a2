// board.xml (board values, placed animations, particle placements, the
// aquarium), particle definitions of a placement and the dialog lists.
#include <gtest/gtest.h>

#include "engine/particle_compiler.h"
#include "engine/particle_def.h"
#include "engine/resource_manager.h"
#include "game/app/content_errors.h"
#include "game/app/level_board_file.h"
#include "tests/engine/resource_test_support.h"

namespace {

// The folder part, res/lvl/, matters too: the reader puts it before animation paths and hands it
// to the aquarium as its directory.
constexpr char kBoardFile[] = "res/lvl/board.xml";

class LevelBoardReaderTest : public ::testing::Test {
 protected:
  // Gives back the board by value, starting from the defaults on each call, so nothing from an
  // earlier text carries over. The true result says that the file was opened; what the text held
  // is left to the caller's checks.
  LevelBoardInfo Read(const std::string& text) {
    folder_.Write(kBoardFile, text);
    LevelBoardInfo board;
    EXPECT_TRUE(LoadLevelBoard(board, kBoardFile));
    return board;
  }

  restest::MountedFolder folder_;
};

TEST_F(LevelBoardReaderTest, BoardValues) {
  // Bad or short values fall back quietly: two numbers fill the first two places of rect and leave
  // the rest 0, and a z that is no number reads as 0. The flag takes the exact word true, so True
  // leaves it off.
  LevelBoardInfo board = Read(
      "<Board rect=\"10,20\" z=\"x\" goal_text=\"G\" HideTaskListProgress=\"True\" CursorID=\"C\" "
      "SkipPuzzleFillUpTime=\"45\"/>");
  EXPECT_EQ(board.rect[0], 10);
  EXPECT_EQ(board.rect[1], 20);
  EXPECT_EQ(board.rect[2], 0);
  EXPECT_EQ(board.z, 0);
  EXPECT_EQ(board.goalText, "G");
  EXPECT_FALSE(board.hideTaskListProgress);
  EXPECT_EQ(board.cursorId, "C");
  EXPECT_EQ(board.skipPuzzleFillUpTime[0], 45.0f);
  EXPECT_EQ(board.skipPuzzleFillUpTime[1], 0.0f);

  // Whole numbers may be written in hexadecimal, so 0x10 gives 16. The rect belongs to a child
  // element and must not end up in the board's own.
  board = Read("<Board z=\"0x10\" HideTaskListProgress=\"true\"><Other rect=\"1,1,1,1\"/></Board>");
  EXPECT_EQ(board.z, 16);
  EXPECT_TRUE(board.hideTaskListProgress);
  EXPECT_EQ(board.rect[0], 0);
}

TEST_F(LevelBoardReaderTest, AnimasAndParticlePlacements) {
  // The two kinds of placement treat their paths differently: an Anima's path gets the board's
  // folder at once and also serves as its missing name, while a PSystem keeps its path as written
  // until its definition is loaded. Rows of 0 are raised to 1.
  LevelBoardInfo board = Read(
      "<Board><Anima path=\"glow\" pos=\"1,2,3\" rows=\"0\"/>"
      "<PSystem id=\"PS_A\" name=\"n\" parent=\"p\" path=\"ps/a\" rect=\"1,2,3,4\" z=\"x\" "
      "switchable=\"false\"/>"
      "<PSystem z=\"4.5\"/><Deep><PSystem/></Deep></Board>");
  ASSERT_EQ(board.animas.size(), 1u);
  EXPECT_EQ(board.animas[0]->path, "res/lvl/glow");
  EXPECT_EQ(board.animas[0]->name, "glow");
  EXPECT_EQ(board.animas[0]->rows, 1);
  // Two, not three: the PSystem inside Deep is skipped, because placements are taken from the
  // Board's direct children.
  ASSERT_EQ(board.psystems.size(), 2u);
  const PSystemPlacement& a = board.psystems[0];
  EXPECT_EQ(a.id, "PS_A");
  EXPECT_EQ(a.name, "n");
  EXPECT_EQ(a.parent, "p");
  EXPECT_EQ(a.path, "ps/a");
  EXPECT_EQ(a.rect[3], 4);
  // An unreadable z gives 10 here, unlike the board's own z, which gives 0.
  EXPECT_EQ(a.z, 10.0f);
  // The attribute's presence is what counts, not its text: switchable="false" still switches it
  // on, and the second placement, without the attribute, stays off.
  EXPECT_TRUE(a.switchable);
  EXPECT_EQ(board.psystems[1].z, 4.5f);
  EXPECT_FALSE(board.psystems[1].switchable);
}

TEST_F(LevelBoardReaderTest, Aquarium) {
  // The aquarium is spread over two top-level elements: Board gives its view values, Level_Board
  // its fish and areas. The second part leaves the fov of 2 from the first in place.
  LevelBoardInfo board = Read(
      "<Board><Aquarium z1=\"x\" fov=\"2\"/></Board>"
      "<Level_Board><Aquarium><FishDefinitions>"
      "<FishDef id=\"1\"><Animation path=\"f\" pathturn=\"t\" cols=\"0\" rows=\"3\" fps=\"-2\"/>"
      "<Animation path=\"ignored\"/></FishDef>"
      "<FishDef id=\"1\"><Animation path=\"g\" cols=\"2\" fps=\"12\"/></FishDef>"
      "<FishDef id=\"-4\"/><FishDef/>"
      "</FishDefinitions><AreaDefinitions>"
      "<AreaDef rect=\"1,2,-3,4\" z=\"3,1\"><Fish id=\"1\" number=\"3\"/><Fish id=\"1\" number=\"9\"/>"
      "<Fish id=\"7\" number=\"1\"/></AreaDef>"
      "<AreaDef z=\"nan\"><Fish id=\"0\" number=\"5,2\"/><Fish id=\"1\" number=\"1e30,-1\"/></AreaDef>"
      "</AreaDefinitions></Aquarium></Level_Board>");
  const AquariumInfo& aquarium = board.aquarium;
  EXPECT_EQ(aquarium.directory, "res/lvl/");
  EXPECT_EQ(aquarium.z1, 0.0f);
  EXPECT_EQ(aquarium.fov, 2.0f);
  // FishDef without an id also lands on 0, so it shares the entry of the clamped -4 and the four
  // elements make two definitions.
  ASSERT_EQ(aquarium.fishDefs.size(), 2u);  // ids 1 and 0 (clamped from -4)
  const FishDefInfo& fish = aquarium.fishDefs.at(1);
  // A repeated definition replaces the earlier one whole. The rows are back at 1 and pathturn is
  // empty, although the first entry for id 1 gave 3 and t.
  EXPECT_EQ(fish.path, "g");
  EXPECT_EQ(fish.pathturn, "");
  EXPECT_EQ(fish.cols, 2.0f);
  EXPECT_EQ(fish.rows, 1.0f);
  EXPECT_EQ(fish.fps, 12.0f);
  ASSERT_EQ(aquarium.areas.size(), 2u);
  const AquariumArea& area = aquarium.areas[0];
  // A negative size is raised to 0, and the z pair is sorted, so 3,1 becomes the range 1 to 3.
  EXPECT_EQ(area.rect[2], 0);
  EXPECT_EQ(area.rect[3], 4);
  EXPECT_EQ(area.zMin, 1.0f);
  EXPECT_EQ(area.zMax, 3.0f);
  // One fish is left of three: id 7 has no definition, and the second entry for id 1 is dropped.
  // Among an area's fish the first entry wins, the opposite of the definitions, so the maximum
  // stays 3 and not 9.
  ASSERT_EQ(area.fish.size(), 1u);
  EXPECT_EQ(area.fish.at(1).min, 0);
  EXPECT_EQ(area.fish.at(1).max, 3);
  const AquariumArea& second = aquarium.areas[1];
  // A pair is sorted as well, 5,2 giving 2 to 5, while a single number such as 3 above means 0 up
  // to it. In the next fish -1 is raised to 0 and 1e30 is held at the largest 32-bit value instead
  // of overflowing.
  EXPECT_EQ(second.fish.at(0).min, 2);
  EXPECT_EQ(second.fish.at(0).max, 5);
  EXPECT_EQ(second.fish.at(1).min, 0);
  EXPECT_EQ(second.fish.at(1).max, INT32_MAX);
}

TEST_F(LevelBoardReaderTest, AnAquariumElementDropsWhatWasReadBefore) {
  // The order is the reverse of the test above: the Board's Aquarium comes last, so it clears the
  // fish and areas already read and starts from the default fov of 1.
  LevelBoardInfo board = Read(
      "<Level_Board><Aquarium><FishDefinitions><FishDef id=\"2\"/></FishDefinitions>"
      "<AreaDefinitions><Fish id=\"2\"/><AreaDef/></AreaDefinitions></Aquarium></Level_Board>"
      "<Board><Aquarium z1=\"1.5\"/></Board>");
  EXPECT_TRUE(board.aquarium.fishDefs.empty());
  EXPECT_TRUE(board.aquarium.areas.empty());
  EXPECT_EQ(board.aquarium.z1, 1.5f);
  EXPECT_EQ(board.aquarium.fov, 1.0f);
}

TEST_F(LevelBoardReaderTest, AMissingFileKeepsTheDefaults) {
  LevelBoardInfo board;
  // A value other than the default shows that a failed read leaves the caller's board untouched
  // rather than resetting it.
  board.z = 7;
  EXPECT_FALSE(LoadLevelBoard(board, "res/none/board.xml"));
  EXPECT_EQ(board.z, 7);
}

// A board file without its Board element (emptied, say) is not read whole.
TEST_F(LevelBoardReaderTest, AFileWithoutItsBoardIsAFault) {
  for (const char* text : {"", "<Level_Board/>", "<Other rect=\"1,2\"/>"}) {
    folder_.Write(kBoardFile, text);
    LevelBoardInfo board;
    std::string fault;
    // The result is still true, since the file was there and could be opened; the missing element
    // is told through the fault text alone. A caller that needs a whole board must look at both.
    EXPECT_TRUE(LoadLevelBoard(board, kBoardFile, &fault));
    EXPECT_EQ(fault, "holds no Board element") << text;
  }
  folder_.Write(kBoardFile, "<Board/>");
  LevelBoardInfo board;
  // Filled beforehand to show that a good read clears the text, so a caller may reuse one string
  // for several files.
  std::string fault = "x";
  EXPECT_TRUE(LoadLevelBoard(board, kBoardFile, &fault));
  EXPECT_EQ(fault, "");
}

TEST_F(LevelBoardReaderTest, DialogLists) {
  folder_.Write("res/lvl/Dialogs/DialogLists.xml",
                "<List id=\"a\"><Dialog path=\"1.xml\" repeat=\"false\"/><Other path=\"x\"/></List>");
  // The folder is given without its closing slash here and with it below; both forms must lead to
  // the same file.
  DialogList list = LoadDialogLists("res/lvl", "a");
  ASSERT_EQ(list.entries.size(), 1u);
  EXPECT_EQ(list.position, 0);
  EXPECT_EQ(list.entries[0].path, "res/lvl/Dialogs/1.xml");
  // As with switchable, repeat is on when the attribute is present, whatever it says.
  EXPECT_TRUE(list.entries[0].repeat);
  // An unknown id, an empty id and a missing file end alike, in an empty list and not in a
  // failure.
  EXPECT_TRUE(LoadDialogLists("res/lvl/", "b").entries.empty());
  EXPECT_TRUE(LoadDialogLists("res/lvl/", "").entries.empty());
  EXPECT_TRUE(LoadDialogLists("res/none/", "a").entries.empty());
  // A list file that lists nothing is told; one that is not there is none.
  folder_.Write("res/empty/Dialogs/DialogLists.xml", "");
  // The error count runs on through the whole process, so the test compares it with the value just
  // before the call.
  int errors = ContentErrorCount();
  EXPECT_TRUE(LoadDialogLists("res/empty/", "a").entries.empty());
  EXPECT_EQ(ContentErrorCount(), errors + 1);
  EXPECT_EQ(LastContentError(),
            "res/empty/Dialogs/DialogLists.xml: holds no List element; no dialog is listed");
  errors = ContentErrorCount();
  LoadDialogLists("res/none/", "a");
  EXPECT_EQ(ContentErrorCount(), errors);

  // Several lists of one id add up in file order; ids compare exactly.
  folder_.Write("res/two/Dialogs/DialogLists.xml",
                "<List id=\"a\"><Dialog path=\"1\"/></List><List id=\"A\"><Dialog path=\"x\"/></List>"
                "<List id=\"a\"><Dialog path=\"2\"/><Deep><Dialog path=\"y\"/></Deep></List>");
  list = LoadDialogLists("res/two/", "a");
  // Two of the four dialogs remain: the list A is another id, and the Dialog inside Deep is not a
  // direct child of its list.
  ASSERT_EQ(list.entries.size(), 2u);
  EXPECT_EQ(list.entries[1].path, "res/two/Dialogs/2");
  EXPECT_FALSE(list.entries[1].repeat);
}

TEST_F(LevelBoardReaderTest, ParticleDefinitionFromTheResourceElseTheFile) {
  Orix::InstallParticleSystemCompiler();
  // The two files differ in Rate, 5 against 9, so a definition tells which of them it came from.
  folder_.Write("res/ps/shared.xml", "<ParticleSystem><Params Rate=\"5\"/></ParticleSystem>");
  folder_.Write("res/lvl/ps/own.xml", "<ParticleSystem><Params Rate=\"9\"/></ParticleSystem>");
  folder_.Write("res/m.xml",
                "<ResourceManifest><Resources id=\"G\"><PSystem id=\"PS_SHARED\" path=\"res/ps/shared\"/>"
                "</Resources></ResourceManifest>");
  restest::TestApp app;
  ResourceManager manager(&app);
  ASSERT_TRUE(manager.LoadManifest("res/m.xml")) << manager.GetErrorText();
  ASSERT_TRUE(manager.LoadResources("G")) << manager.GetErrorText();

  PSystemPlacement both;
  PSystemPlacement::Read(both, {{"id", "PS_SHARED"}, {"path", "ps/own"}});
  ASSERT_TRUE(PSystemPlacement::LoadDefinition(both, "res/lvl/", &manager));
  // The resource wins when both are found, and the placement holds the manager's own object rather
  // than a second one read from the file.
  EXPECT_EQ(both.definition.get(), manager.GetParticleSystem("PS_SHARED"));

  PSystemPlacement fileOnly;
  // The unknown id makes the look-up fall through to the file, whose name is the folder, the path
  // and .xml joined.
  PSystemPlacement::Read(fileOnly, {{"id", "PS_UNKNOWN"}, {"path", "ps/own"}});
  ASSERT_TRUE(PSystemPlacement::LoadDefinition(fileOnly, "res/lvl/", &manager));
  EXPECT_EQ(fileOnly.definition->rate, 9.0f);
  PSystemPlacement copy = fileOnly;
  // The copy already holds a definition, so the load succeeds without needing the missing folder,
  // and both placements share one object.
  EXPECT_TRUE(PSystemPlacement::LoadDefinition(copy, "res/none/", &manager));
  EXPECT_EQ(copy.definition, fileOnly.definition);

  PSystemPlacement none;
  PSystemPlacement::Read(none, {{"path", "ps/missing"}});
  EXPECT_FALSE(PSystemPlacement::LoadDefinition(none, "res/lvl/", &manager));
  EXPECT_EQ(LastContentError(), "res/lvl/ps/missing.xml: cannot be opened; its particles are left out");
  PSystemPlacement empty;
  // With neither id nor path there is nothing to look for, and the load simply reports false.
  EXPECT_FALSE(PSystemPlacement::LoadDefinition(empty, "res/lvl/", &manager));
}

}  // namespace
