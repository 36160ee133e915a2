/*
 * Tests how the game's structure file is turned into an ordered list of scenes, a separate list of
 * locations and a fault text. Each test writes a small XML file into a mounted folder, loads it
 * and checks the returned scene count against the lists. The callbacks set up by the fixture
 * replace the reading of location files and count quit requests and progress steps, so no real
 * location content is needed. One structure object serves every load within a test, so repeated
 * loads also check that nothing is left from the load before.
 */
#include "game/app/game_structure.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "game/app/settings.h"
#include "tests/engine/resource_test_support.h"

namespace {

class GameStructureTest : public testing::Test {
 protected:
  void SetUp() override {
    structure_.SetLocationReader(
        [this](LocationInfo& info, const std::string& directory, const std::string& path) {
          // Joined with no separator: the reads expected below, such as res/locations/Demo, hold
          // only if the directory passed in ends with a slash.
          reads_.push_back(directory + path);
          // Marks the info, so that a test can tell that the stored location is the one filled in
          // here.
          info.parallaxName = "PX_" + path;
          return true;
        });
    structure_.SetQuitRequest([this] { ++quits_; });
    structure_.SetProgressStep([this] { ++steps_; });
  }

  int Load(const std::string& children) {
    folder_.Write("res/locations/GameStructure.xml", "<GameStructure>\n" + children + "</GameStructure>\n");
    return structure_.Load(GameStructure::kDirectory);
  }

  std::vector<std::string> SceneNames() const {
    std::vector<std::string> names;
    for (const SceneEntry& scene : structure_.GetScenes()) names.push_back(scene.name);
    return names;
  }

  restest::MountedFolder folder_;
  GameStructure structure_;
  std::vector<std::string> reads_;
  int quits_ = 0;
  int steps_ = 0;
};

TEST_F(GameStructureTest, InterleavedScenesKeepOrderAndLocationsCountApart) {
  ASSERT_EQ(Load("<Paralax path=\"PX_intro\"/><Location path=\"Demo\"/>"
                 "<Paralax path=\"PX_mid\"/><Location path=\"Cave\"/>"),
            4);
  EXPECT_EQ(SceneNames(), (std::vector<std::string>{"PX_intro", "Demo", "PX_mid", "Cave"}));
  EXPECT_EQ(structure_.GetScene(0)->kind, SceneEntry::kCutScene);
  EXPECT_EQ(structure_.GetScene(3)->kind, SceneEntry::kLocation);
  EXPECT_EQ(structure_.GetScene(4), nullptr);
  // Stops the test here on a wrong count, since the next lines dereference the entries.
  ASSERT_EQ(structure_.GetLocationCount(), 2u);
  EXPECT_EQ(structure_.GetLocation(0)->index, 0);
  // The index counts locations only: Cave is scene 3 but location 1.
  EXPECT_EQ(structure_.GetLocation(1)->index, 1);
  EXPECT_EQ(reads_, (std::vector<std::string>{"res/locations/Demo", "res/locations/Cave"}));
  const LocationInfo* cave = structure_.FindLocation("Cave");
  ASSERT_NE(cave, nullptr);
  EXPECT_EQ(cave->parallaxName, "PX_Cave");
  EXPECT_EQ(structure_.FindLocation("cave"), nullptr);
  EXPECT_EQ(quits_, 0);
  EXPECT_GT(steps_, 8);
}

// A repeated name ends the load with 0, yet the entries before it stay listed. In the first case
// the second Demo stops the reading, so Cave is never reached; in the last, a missing path and an
// empty one both give the empty name and so clash.
TEST_F(GameStructureTest, DuplicateNamesStopTheReadingAndAskToQuit) {
  struct Case {
    const char* children;
    std::vector<std::string> kept;
    size_t locations;
  } cases[] = {
      {"<Location path=\"Demo\"/><Paralax path=\"Demo\"/><Location path=\"Cave\"/>", {"Demo"}, 1},
      {"<Paralax path=\"PX\"/><Location path=\"PX\"/>", {"PX"}, 1},  // appended and read before the check
      {"<Location/><Paralax path=\"PX\"/><Location path=\"\"/>", {"", "PX"}, 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.children);
    // The counter lives as long as the fixture, so each case starts it again to see its own single
    // request.
    quits_ = 0;
    EXPECT_EQ(Load(c.children), 0);
    EXPECT_EQ(quits_, 1);
    EXPECT_NE(structure_.GetFault().find("Listed Twice"), std::string::npos) << structure_.GetFault();
    EXPECT_EQ(SceneNames(), c.kept);
    EXPECT_EQ(structure_.GetLocationCount(), c.locations);
  }
}

TEST_F(GameStructureTest, OnlyDirectChildrenCount) {
  EXPECT_EQ(Load("<Group><Location path=\"Deep\"/></Group><Paralax path=\"PX\" extra=\"x\"/><Other/>"), 1);
  EXPECT_EQ(SceneNames(), (std::vector<std::string>{"PX"}));
  // The nested location is not even read, besides being left out of the scenes.
  EXPECT_TRUE(reads_.empty());
}

// Names left from the first load would make the second one stop at Demo as a duplicate and return
// 0.
TEST_F(GameStructureTest, LoadingAgainRebuildsTheSameLists) {
  const std::string children = "<Location path=\"Demo\"/><Paralax path=\"PX\"/>";
  ASSERT_EQ(Load(children), 2);
  ASSERT_EQ(Load(children), 2);
  EXPECT_EQ(SceneNames(), (std::vector<std::string>{"Demo", "PX"}));
  EXPECT_EQ(structure_.GetLocationCount(), 1u);
}

TEST_F(GameStructureTest, MissingFileGivesNoScenesButSettingsAreRead) {
  folder_.Write("res/locations/Settings.xml", "<Settings ShowDialogTime=\"12\"/>");
  // Settings outlives the test, so it is put back at the end; the checks between are EXPECT, not
  // ASSERT, so that a failure still reaches that line.
  const GameSettings saved = Settings;
  EXPECT_EQ(structure_.Load(GameStructure::kDirectory), 0);
  EXPECT_EQ(Settings.ShowDialogTime, 12.0f);
  EXPECT_EQ(quits_, 0);
  Settings = saved;
}

// The unclosed second tag adds no scene, while Demo before it still counts, giving 1.
TEST_F(GameStructureTest, AParseErrorKeepsTheEntriesReadSoFar) {
  folder_.Write("res/locations/GameStructure.xml",
                "<GameStructure><Location path=\"Demo\"/><Paralax path=\"PX\"\n");
  EXPECT_EQ(structure_.Load(GameStructure::kDirectory), 1);
}

// Whatever is wrong with the file is told, naming it; the application takes
// any fault as a failed start.
TEST_F(GameStructureTest, EveryFaultOfTheFileIsToldWithTheFile) {
  const std::string in = " in File 'res/locations/GameStructure.xml'";
  struct Case {
    const char* text;  // null: no file
    std::string fault;
  } cases[] = {
      {nullptr, "Game structure file not found: res/locations/GameStructure.xml"},
      {"", "No Scenes" + in},
      {"<GameStructure>\n<Other/>\n</GameStructure>\n", "No Scenes" + in},
      {"<GameStructure><Location path=\"Demo\"/>\n<Paralax path=\"PX\"", "Unexpected End of File on Line 2" + in},
      {"<GameStructure>\n<Paralax path=\"PX\"/>\n<Location path=\"PX\"/>\n", "Scene 'PX' Listed Twice on Line 3" + in},
      {"<GameStructure><Paralax path=\"PX\"/></GameStructure>", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text ? c.text : "no file");
    // Clears the file of the case before, so that a null text really means no file; removing one
    // that is absent is no error.
    std::filesystem::remove(folder_.root / "app/res/locations/GameStructure.xml");
    if (c.text) folder_.Write("res/locations/GameStructure.xml", c.text);
    structure_.Load(GameStructure::kDirectory);
    // The last case expects an empty text, so a good load must also clear the fault left by the
    // duplicate before it.
    EXPECT_EQ(structure_.GetFault(), c.fault);
  }
}

}  // namespace
