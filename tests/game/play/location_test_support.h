// What the location tests share: a folder of content mounted for the test, a
// test application that reads locations with the game's own reader, and the
// loading progress a board is built with.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "engine/loading_progress.h"
#include "game/app/game_app.h"
#include "game/app/game_structure.h"
#include "game/app/profile_access.h"
#include "game/play/belt_pack_widget.h"
#include "game/play/board_loading.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_file.h"
#include "tests/engine/resource_test_support.h"

namespace locationtest {

// The application's game structure read with the game's own location reader,
// and the profile brought in step with it.
inline void ReadLocations(GameApp& app) {
  app.GetGameStructure()->SetLocationReader(
      [](LocationInfo& info, const std::string& directory, const std::string& path) {
        return LoadLocationXml(info, directory, path);
      });
  ASSERT_TRUE(app.LoadGameStructure());
  app.SyncProfileWithGameStructure();
}

// The files a location reads beside its levels, holding nothing: its task
// list, its dialogs' texts, the belt-pack items and the upgrade panel's skins
// (a file that is not there is told as a content error).
inline void WriteEmptyCompanionFiles(const restest::MountedFolder& folder, const std::string& location) {
  folder.Write("res/locations/" + location + "/TaskList.xml", "<TaskList/>");
  folder.Write("res/strings/Dialogs/Location_" + location + ".str.xml", "<StringTable/>");
  folder.Write("res/locations/BeltPackItems.xml", "<BeltPackItems/>");
  folder.Write("res/guis/Skins.xml", "<Skins/>");
}

// App is the test application: GameApp, or one of its own that stands in
// for a service the test looks at.
template <class App>
class BasicLocationTest : public ::testing::Test {
 protected:
  // Reads the structure written into the folder; call once its files are there.
  void LoadLocations() {
    ReadLocations(app);
    progress.Attach(&stop, 0, 0);
  }
  void TearDown() override { SetBoardLoadingStep(nullptr); }

  restest::MountedFolder folder;
  App app;
  uint8_t stop = 0;
  Orix::LoadingProgress progress;
};

using LocationTestBase = BasicLocationTest<GameApp>;

// A location "Loc" of a hall and one puzzle close-up, and the belt-pack item
// "OBJ_KEY", written into the folder; the close-up's files are its board.xml
// and gameobjects.xml.
struct HallAndCloseUp {
  std::string hallBoard = R"xml(<Board rect="0,0,1024,768"/>)xml";
  std::string hallObjects = R"xml(<GameObjects/>)xml";
  std::string closeUp;
  std::string closeUpBoard;
  std::string closeUpObjects;
};
inline void WriteHallAndCloseUp(const restest::MountedFolder& folder, const HallAndCloseUp& content) {
  folder.Write("res/locations/GameStructure.xml",
               R"xml(<GameStructure><Location path="Loc"/></GameStructure>)xml");
  folder.Write("res/locations/Loc/Location.xml", "<Location><Levels><Level path=\"Hall\"/><Level path=\"" +
                                                     content.closeUp +
                                                     "\" Puzzle=\"\" Popup=\"\"/></Levels></Location>");
  folder.Write("res/locations/Loc/Hall/board.xml", content.hallBoard);
  folder.Write("res/locations/Loc/Hall/gameobjects.xml", content.hallObjects);
  folder.Write("res/locations/Loc/" + content.closeUp + "/board.xml", content.closeUpBoard);
  folder.Write("res/locations/Loc/" + content.closeUp + "/gameobjects.xml", content.closeUpObjects);
  folder.Write("res/locations/BeltPackItems.xml",
               R"xml(<BeltPackItems><Item id="OBJ_KEY" location="Loc"/></BeltPackItems>)xml");
}

// The level's placed animation of that id ("A.Dim": the level's name, a dot,
// its own), or null.
inline Sow::GameAnima* PlacedAnima(const Level_Board& level, const std::string& id) {
  for (const auto& placed : level.GetGameAnimas())
    if (placed->GetId() == id) return placed.get();
  return nullptr;
}

// A close-up's start-up mode hands over to the puzzle mode (a player who
// wants no tutorials); false when it does not.
inline bool StartPuzzle(Level_Board& closeUp) {
  for (int frame = 0; frame < 100 && closeUp.GetEffects()->kind != BoardFX::kPuzzle; ++frame)
    closeUp.UpdateF(10.0f);
  return closeUp.GetEffects()->kind == BoardFX::kPuzzle;
}

// The inventory gets one unit of the item of that index; once it has flown
// into the (empty) belt pack, the player takes it on the pointer. False when
// it cannot be held.
inline bool HoldItem(Game_Board& board, int32_t item) {
  EditCurrentProfile().inventory.push_back({item, 1});
  Orix::BeltPackWidget& beltPack = *board.GetBeltPack();
  for (int frame = 0; frame < 300 && (beltPack.IsBusy() || beltPack.Slots().At(0) == nullptr); ++frame)
    beltPack.UpdateF(5.0f);
  beltPack.SetHeld(0);
  return beltPack.GetHeldIndex() == item;
}

}  // namespace locationtest
