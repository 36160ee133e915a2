// The demo's belt-pack items on the demo content: every item of the "Demo"
// location gets a picture node whose scene draws an image.
#include <gtest/gtest.h>

#include "engine/sgx/sgx_draw_sort.h"
#include "engine/sgx/sgx_sprite.h"
#include "game/app/belt_pack_items.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

class BeltPackContentTest : public menutest::ContentTestBase {};

TEST_F(BeltPackContentTest, EveryDemoItemHasAPicture) {
  BeltPackItemTable* table = GameBeltPackItems();
  ASSERT_NE(table, nullptr);
  ASSERT_TRUE(LoadBeltPackItems(*table, kBeltPackItemsFile, "Demo"));
  ASSERT_FALSE(table->empty());
  for (const BeltPackItemInfo& item : *table) {
    ASSERT_TRUE(item.node) << item.id;
    Orix::DrawSortVisitor visitor;
    visitor.Begin(0.0f, Stage::TRect<int>(-1000, -1000, 3000, 3000));
    item.node->Accept(visitor);
    int pictures = 0;
    for (int i = 0; i < visitor.GetEntryCount(); ++i) {
      const auto* sprite = dynamic_cast<const Orix::SGxSprite*>(visitor.GetEntry(i).node.get());
      if (sprite != nullptr && sprite->image != nullptr) ++pictures;
    }
    EXPECT_GT(pictures, 0) << item.id;
  }
  ReleaseBeltPackNodes(*table, "");
}

}  // namespace
