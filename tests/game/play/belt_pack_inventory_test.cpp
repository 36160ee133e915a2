// The inventory rules: adding units up to an item's limit, and using an item
// up with its replacement item taking the used one's place.
#include "game/play/belt_pack_inventory.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/app/belt_pack_items.h"
#include "game/app/game_context.h"
#include "game/app/profile_access.h"
#include "game/app/profile_store.h"
#include "tests/platform/file_test_support.h"

namespace {

TEST(InventoryAdd, AddsUpToTheItemsLimit) {
  const struct {
    std::vector<InventoryEntry> before;
    int32_t n, max;
    int32_t added;
    std::vector<InventoryEntry> after;
  } cases[] = {
      {{}, 3, 2, 2, {{7, 2}}},         // a new entry is cut to the limit
      {{{7, 2}}, 1, 2, 0, {{7, 2}}},   // already full
      {{{7, 5}}, 1, 3, -2, {{7, 3}}},  // above the limit: drops to it
      {{}, 4, -1, 4, {{7, 4}}},        // no limit
      {{{7, 4}}, 10, -1, 10, {{7, 14}}},
      {{}, 2, 0, 0, {{7, 0}}},         // a limit of 0 still appends an empty entry
      {{{7, 1}}, 0, -1, 0, {{7, 1}}},  // nothing to add
      {{}, -3, -1, 0, {}},
      {{{1, 1}, {7, 1}}, 2, 5, 2, {{1, 1}, {7, 3}}},  // the item's own entry, in place
  };
  for (const auto& c : cases) {
    PlayerProfile profile("Ann");
    profile.inventory = c.before;
    EXPECT_EQ(InventoryAdd(profile, 7, c.n, c.max), c.added) << c.n << " up to " << c.max;
    EXPECT_EQ(profile.inventory, c.after) << c.n << " up to " << c.max;
  }
}

// Items of two locations; the key is used up and gives the door handle of
// its own location or, for the map, the compass of another location.
constexpr char kTable[] = R"(<BeltPackItems>
  <Item id="OBJ_key" location="North" fenix="OBJ_handle"/>
  <Item id="OBJ_handle" location="North" MaxCount="1"/>
  <Item id="OBJ_map" location="North" fenix="OBJ_compass"/>
  <Item id="OBJ_compass" location="South"/>
  <Item id="OBJ_coin" location="North" fenix="OBJ_nothing"/>
</BeltPackItems>)";

class ConsumeTest : public testsupport::MountedFolders {
 protected:
  void SetUp() override {
    MountedFolders::SetUp();
    testsupport::writeHostFile(app / "res/locations/BeltPackItems.xml", kTable);
    mountApp();
    context_ = std::make_unique<GameContext>();
    ProfileStore::Create("profiles.dat")->CreateProfile("Ann", true);
    ASSERT_TRUE(LoadBeltPackItems(Items(), kBeltPackItemsFile, "North"));
  }
  void TearDown() override {
    context_.reset();
    MountedFolders::TearDown();
  }
  static BeltPackItemTable& Items() { return GameContext::Get()->beltPackItems; }
  static std::vector<InventoryEntry>& Inventory() { return EditCurrentProfile().inventory; }

  std::unique_ptr<GameContext> context_;
};

TEST_F(ConsumeTest, UsingAnItemRemovesAllItsUnitsAndGivesItsReplacementInItsPlace) {
  Inventory() = {{0, 4}, {2, 1}};
  Orix::BeltPackItemNode& key = *Items()[0].node;
  key.pos = Vector3(120.0f, 80.0f, -10.0f);
  EXPECT_EQ(ConsumeBeltPackItem(key), 1);
  EXPECT_EQ(CurrentProfile().inventory, (std::vector<InventoryEntry>{{2, 1}, {1, 1}}));
  EXPECT_EQ(Items()[1].node->pos.x, 120.0f);
  EXPECT_EQ(Items()[1].node->pos.y, 80.0f);
  EXPECT_EQ(Items()[1].node->pos.z, -10.0f);

  // Not in the inventory any more: nothing happens.
  EXPECT_EQ(ConsumeBeltPackItem(key), -1);
  EXPECT_EQ(CurrentProfile().inventory, (std::vector<InventoryEntry>{{2, 1}, {1, 1}}));

  // A replacement that names no item gives nothing.
  Inventory().push_back({4, 2});
  EXPECT_EQ(ConsumeBeltPackItem(*Items()[4].node), -1);
  EXPECT_EQ(CurrentProfile().inventory, (std::vector<InventoryEntry>{{2, 1}, {1, 1}}));
}

TEST_F(ConsumeTest, AReplacementOfAnotherLocationComesWithoutPictureAndGoesWithTheNextPurge) {
  Inventory() = {{2, 1}};
  ASSERT_EQ(Items()[3].node, nullptr);
  EXPECT_EQ(ConsumeBeltPackItem(*Items()[2].node), 3);
  EXPECT_EQ(CurrentProfile().inventory, (std::vector<InventoryEntry>{{3, 1}}));
  ASSERT_TRUE(LoadBeltPackItems(Items(), kBeltPackItemsFile, "North"));
  EXPECT_TRUE(CurrentProfile().inventory.empty());
}

}  // namespace
