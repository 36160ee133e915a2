// The belt-pack item table over a mounted content folder: reading the items
// with their defaults and links, picture nodes for the opened location only,
// records kept from the first reading, the inventory purge when a location
// opens, DontSave items, the game board reading its location's items, and
// the table size the profile reader checks saved items against.
#include "game/app/belt_pack_items.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/loading_progress.h"
#include "game/app/content_errors.h"
#include "game/app/game_context.h"
#include "game/app/profile_access.h"
#include "game/app/profile_store.h"
#include "game/play/game_board.h"
#include "tests/platform/file_test_support.h"

namespace {

// Five items: two of "North" (one picture beside the table, one by its full
// path), two of "South" (one whose picture is missing), and one merge
// result named by both North items.
constexpr char kTable[] = R"(<?xml version="1.0"?>
<BeltPackItems>
  <Item id="OBJ_gear" path="North/gear.xml" location="North" child="OBJ_clock" count="2" MaxCount="3"
        AutoDestroyPack="" ReadOnly="true" DontSave="0"/>
  <Note text="not an item"/>
  <Item id="OBJ_spring" path="res/locations/North/spring.xml" location="North" child="OBJ_clock"/>
  <Item id="OBJ_clock" path="South/clock.xml" location="South" fenix="OBJ_gear" DontSave="true"/>
  <Item id="OBJ_ghost" path="South/missing.xml" location="South" child="OBJ_nothing" DontSave="false"/>
  <Item id="OBJ_clock" location="East"/>
</BeltPackItems>
)";

constexpr char kScene[] = R"(<?xml version="1.0"?>
<SceneGraph><Resources/><Group/></SceneGraph>
)";

class BeltPackItemsTest : public testsupport::MountedFolders {
 protected:
  void SetUp() override {
    MountedFolders::SetUp();
    WriteContent("res/locations/BeltPackItems.xml", kTable);
    WriteContent("res/locations/North/gear.xml", kScene);
    WriteContent("res/locations/North/spring.xml", kScene);
    WriteContent("res/locations/South/clock.xml", kScene);
    mountApp();
  }
  void TearDown() override {
    ProfileStore::Destroy();
    MountedFolders::TearDown();
  }
  void WriteContent(const std::string& name, const std::string& bytes) {
    testsupport::writeHostFile(app / name, bytes);
  }
  static std::vector<InventoryEntry>& Inventory() { return EditCurrentProfile().inventory; }
  static std::vector<bool> HasNodes(const BeltPackItemTable& table) {
    std::vector<bool> nodes;
    for (const BeltPackItemInfo& item : table) nodes.push_back(item.node != nullptr);
    return nodes;
  }
};

TEST_F(BeltPackItemsTest, ReadsEveryItemWithItsDefaultsAndMergeLinks) {
  BeltPackItemTable table;
  ASSERT_TRUE(ReadBeltPackItemRecords(table, kBeltPackItemsFile));
  ASSERT_EQ(table.size(), 5u);
  const BeltPackItemInfo& gear = table[0];
  EXPECT_EQ(gear.id, "OBJ_gear");
  EXPECT_EQ(gear.path, "North/gear.xml");
  EXPECT_EQ(gear.location, "North");
  EXPECT_EQ(gear.count, 2);
  EXPECT_EQ(gear.MaxCount, 3);
  EXPECT_TRUE(gear.AutoDestroyPack);  // present and empty
  EXPECT_TRUE(gear.ReadOnly);
  EXPECT_FALSE(gear.DontSave);  // "0"
  const BeltPackItemInfo& spring = table[1];
  EXPECT_EQ(spring.count, 1);
  EXPECT_EQ(spring.MaxCount, -1);
  EXPECT_FALSE(spring.AutoDestroyPack);
  EXPECT_TRUE(table[2].DontSave);
  EXPECT_FALSE(table[3].DontSave);  // "false"
  EXPECT_EQ(table[2].fenix, "OBJ_gear");
  // Ids are looked up in table order: the first "OBJ_clock" wins.
  EXPECT_EQ(FindBeltPackItem(table, "OBJ_clock"), 2);
  EXPECT_EQ(FindBeltPackItem(table, "obj_clock"), -1);
  const std::vector<int32_t> childIndexes = {table[0].childIndex, table[1].childIndex, table[2].childIndex,
                                             table[3].childIndex, table[4].childIndex};
  EXPECT_EQ(childIndexes, (std::vector<int32_t>{2, 2, -1, -1, -1}));
  EXPECT_EQ(table[2].ingredientCount, 2);
  EXPECT_EQ(table[0].ingredientCount, 0);
  EXPECT_EQ(HasNodes(table), std::vector<bool>(5, false));
}

TEST_F(BeltPackItemsTest, OnlyTheOpenedLocationsItemsGetPictureNodes) {
  BeltPackItemTable table;
  ASSERT_TRUE(LoadBeltPackItems(table, kBeltPackItemsFile, "North"));
  EXPECT_EQ(HasNodes(table), (std::vector<bool>{true, true, false, false, false}));
  for (int i : {0, 1}) {
    Orix::BeltPackItemNode& node = *table[i].node;
    EXPECT_EQ(node.GetItemIndex(), i);
    EXPECT_EQ(node.pos.x, 0.0f);
    EXPECT_EQ(node.Rotation().cosine, 1.0f);
    EXPECT_EQ(node.Rotation().sine, 0.0f);
    EXPECT_EQ(node.Scale().scale.x, 1.0f);
    EXPECT_EQ(node.DiffuseColor().color, Color(255, 255, 255, 255));
    // Both ways of naming the picture reach the scene file.
    EXPECT_NE(node.DiffuseColor().child, nullptr) << i;
  }
  // A fresh reading for another location swaps the nodes; a missing picture
  // still gives a node, without a scene under it, and is told.
  const int errors = ContentErrorCount();
  ASSERT_TRUE(LoadBeltPackItems(table, kBeltPackItemsFile, "South"));
  EXPECT_EQ(HasNodes(table), (std::vector<bool>{false, false, true, true, false}));
  EXPECT_NE(table[2].node->DiffuseColor().child, nullptr);
  EXPECT_EQ(table[3].node->DiffuseColor().child, nullptr);
  EXPECT_EQ(ContentErrorCount(), errors + 1);
  EXPECT_NE(LastContentError().find(": cannot be opened; its scene is left out"), std::string::npos)
      << LastContentError();

  // A table file that is not there is told too.
  BeltPackItemTable none;
  EXPECT_TRUE(LoadBeltPackItems(none, "res/locations/none.xml", "South"));
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(LastContentError(), "res/locations/none.xml: cannot be opened; no belt-pack item is known");

  ReleaseBeltPackNodes(table, "East");
  EXPECT_EQ(HasNodes(table), (std::vector<bool>{false, false, true, true, false}));
  ReleaseBeltPackNodes(table, "");
  EXPECT_EQ(HasNodes(table), std::vector<bool>(5, false));
}

TEST_F(BeltPackItemsTest, RecordsAreStoredOnlyWhenTheTableFirstGrowsToHoldThem) {
  BeltPackItemTable table;
  ASSERT_TRUE(ReadBeltPackItemRecords(table, kBeltPackItemsFile));
  WriteContent("res/locations/BeltPackItems.xml", R"(<BeltPackItems>
    <Item id="OBJ_changed" location="North" count="9"/>
    <Item id="OBJ_spring"/><Item/><Item/><Item/>
    <Item id="OBJ_new" child="OBJ_gear"/>
  </BeltPackItems>)");
  ASSERT_TRUE(LoadBeltPackItems(table, kBeltPackItemsFile, "North"));
  ASSERT_EQ(table.size(), 6u);
  EXPECT_EQ(table[0].id, "OBJ_gear");
  EXPECT_EQ(table[0].count, 2);
  EXPECT_EQ(table[5].id, "OBJ_new");
  // The table grew, so the links were worked out again.
  EXPECT_EQ(table[5].childIndex, 0);
  EXPECT_EQ(table[0].ingredientCount, 1);
  // Nodes follow the file's location names even for stored records.
  EXPECT_NE(table[0].node, nullptr);
  EXPECT_EQ(table[1].node, nullptr);
}

TEST_F(BeltPackItemsTest, OpeningALocationKeepsOnlyItsItemsInTheInventory) {
  ProfileStore::Create("profiles.dat")->CreateProfile("Ann", true);
  BeltPackItemTable table;
  Inventory() = {{0, 1}, {2, 1}, {1, 3}, {9, 1}, {3, 2}};
  ASSERT_TRUE(LoadBeltPackItems(table, kBeltPackItemsFile, "North"));
  // Item 9 is outside the table and belongs to no location.
  EXPECT_EQ(CurrentProfile().inventory, (std::vector<InventoryEntry>{{0, 1}, {1, 3}}));
  EXPECT_NE(CurrentProfile().dirty, 0);

  // Without the file the table stays as it was; the purge still runs.
  std::filesystem::remove(app / "res/locations/BeltPackItems.xml");
  Inventory() = {{2, 1}, {0, 1}};
  ASSERT_TRUE(LoadBeltPackItems(table, kBeltPackItemsFile, "South"));
  EXPECT_EQ(table.size(), 5u);
  EXPECT_EQ(CurrentProfile().inventory, (std::vector<InventoryEntry>{{2, 1}}));
}

TEST_F(BeltPackItemsTest, EnteringALocationDropsTheFirstEntryOfEachDontSaveItem) {
  ProfileStore& store = *ProfileStore::Create("profiles.dat");
  store.CreateProfile("Ann", true);
  BeltPackItemTable table;
  ASSERT_TRUE(ReadBeltPackItemRecords(table, kBeltPackItemsFile));
  Inventory() = {{2, 1}, {0, 1}, {2, 4}};
  ASSERT_TRUE(store.SaveIfDirty());
  DropDontSaveItems(table);
  EXPECT_EQ(CurrentProfile().inventory, (std::vector<InventoryEntry>{{0, 1}, {2, 4}}));
  EXPECT_NE(CurrentProfile().dirty, 0);

  // Nothing to drop: the profile is not opened for modification.
  Inventory() = {{0, 1}};
  ASSERT_TRUE(store.SaveIfDirty());
  ASSERT_EQ(CurrentProfile().dirty, 0);
  DropDontSaveItems(table);
  EXPECT_EQ(CurrentProfile().dirty, 0);
}

// The board of a location reads the table for it and drops DontSave items;
// its end takes the picture nodes along and saves the profile. A board whose
// loading was stopped leaves the belt pack alone.
TEST_F(BeltPackItemsTest, TheGameBoardReadsItsLocationsItems) {
  GameContext context;
  ProfileStore::Create("profiles.dat")->CreateProfile("Ann", true);
  Inventory() = {{0, 1}, {2, 1}, {3, 1}};
  uint8_t stop = 1;
  Orix::LoadingProgress progress;
  progress.Attach(&stop, 0, 10);
  delete new Game_Board("South", progress);
  EXPECT_TRUE(context.beltPackItems.empty());
  EXPECT_EQ(CurrentProfile().inventory.size(), 3u);

  stop = 0;
  auto* board = new Game_Board("South", progress);
  EXPECT_EQ(HasNodes(context.beltPackItems), (std::vector<bool>{false, false, true, true, false}));
  EXPECT_EQ(CurrentProfile().inventory, (std::vector<InventoryEntry>{{3, 1}}));
  delete board;
  EXPECT_EQ(HasNodes(context.beltPackItems), std::vector<bool>(5, false));
  EXPECT_EQ(CurrentProfile().dirty, 0);
  EXPECT_TRUE(std::filesystem::exists(data() / "profiles.dat"));
}

// The profile reader checks saved items against the game's table, read on
// first demand: an item the table does not hold costs only its entry; without
// a table only negative indexes are dropped.
TEST_F(BeltPackItemsTest, SavedInventoryItemsAreCheckedAgainstTheGameTable) {
  const auto saveWithItem = [this](int32_t item) {
    std::filesystem::remove(data() / "profiles.dat");
    ProfileStore& store = *ProfileStore::Create("profiles.dat");
    store.CreateProfile("Ann", true);
    EditCurrentProfile().inventory = {{item, 1}};
    ASSERT_TRUE(store.Save());
  };
  // The inventory entries a store reading the saved file with the check
  // keeps for its one player (-1: no player).
  const auto entriesLoaded = [] {
    ProfileStoreOptions checked;
    checked.beltPackItemCount = BeltPackItemCountForProfiles;
    const ProfileStore& store = *ProfileStore::Create("profiles.dat", checked);
    return store.Profiles().size() == 1 ? static_cast<int>(store.Profiles()[0].inventory.size()) : -1;
  };

  EXPECT_EQ(BeltPackItemCountForProfiles(), -1);  // no game context
  {
    GameContext context;
    saveWithItem(4);
    EXPECT_EQ(entriesLoaded(), 1);
    EXPECT_EQ(context.beltPackItems.size(), 5u);
    saveWithItem(5);
    EXPECT_EQ(entriesLoaded(), 0);
    EXPECT_FALSE(std::filesystem::exists(data() / "profiles.dat.bad"));
  }
  std::filesystem::remove(app / "res/locations/BeltPackItems.xml");
  GameContext context;
  saveWithItem(5);
  EXPECT_EQ(BeltPackItemCountForProfiles(), -1);
  EXPECT_EQ(entriesLoaded(), 1);
}

}  // namespace
