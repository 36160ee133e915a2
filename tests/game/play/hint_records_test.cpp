// What a hint may point at, on objects linked as a level links them: each
// kind of findable object gives its record and priority, contents of a
// closed container send the player to the container, and one of the top
// records is chosen. (The hint track's tests cover key pieces, owned items
// and applicable pairs.)
#include "game/play/hint_records.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "game/app/level_info.h"
#include "game/play/game_object_links.h"
#include "tests/game/play/hidden_object_fixture.h"

namespace {

// The list is captured by value, so the predicate owns its copy and stays usable after the vector
// passed in is gone.
IsPopupLevel IsPopup(const std::vector<std::string>& popups) {
  return [popups](const std::string& level) { return std::find(popups.begin(), popups.end(), level) != popups.end(); };
}

class HintRecordsTest : public BoardNormalFXTest {
 protected:
  // Links first, because a thing's container is known only from the links made out of the level's
  // data. Fill the level and the descriptions before calling this.
  std::vector<HintRecord> Collect(const std::vector<std::string>& popups = {}) {
    LinkNormalObjects(objects, level);
    return CollectNormalHints(host.objects, IsPopup(popups), OwnedItemSlot());
  }
  GameObjectNormal& Named(size_t piece) { return *objects[piece + 1]; }

  LevelInfo level;
};

// Five objects give three records: the door leads to the Cellar, which is not among the popups,
// and the rug's kind gives none.
TEST_F(HintRecordsTest, EachKindGivesItsRecord) {
  Add("Hall.Cup", kFreeObj, 100.0f);
  Add("Hall.Clock", kAppObj, 200.0f);
  Add("Hall.Box", kJumpObj, 300.0f);
  descriptions.back().targetLevel = PooledString("Box");
  Add("Hall.Door", kJumpObj, 400.0f);
  descriptions.back().targetLevel = PooledString("Cellar");
  Add("Hall.Rug", kAnimaObj, 500.0f);
  const std::vector<HintRecord> records = Collect({"Box"});
  ASSERT_EQ(records.size(), 3u);
  const struct {
    const char* name;
    uint32_t priority;
  } expected[] = {{"Hall.Cup", 4}, {"Hall.Clock", 1}, {"Hall.Box", 0}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(records[i].first.name, expected[i].name);
    EXPECT_EQ(records[i].priority, expected[i].priority);
    EXPECT_EQ(records[i].free, 1u);
  }
  EXPECT_FLOAT_EQ(records[0].first.x, 100.0f);
}

TEST_F(HintRecordsTest, AThingInAClosedContainerSendsThePlayerToTheContainer) {
  Add("Hall.Drawer", kContObj, 300.0f);
  GameObjectNormal& coin = Add("Hall.Coin", kFreeObj, 300.0f);
  // The container comes first and its content second, and the pair must be in the level before
  // Collect links the objects.
  level.containerChildren.push_back({PooledString("Hall.Drawer"), PooledString("Hall.Coin")});
  std::vector<HintRecord> records = Collect();
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].first.name, "Hall.Drawer");
  EXPECT_EQ(records[0].priority, 5u);
  coin.Container()->open = true;
  // The links made by Collect still stand, so only the collecting is repeated. With the drawer
  // open the one record names the coin itself.
  records = CollectNormalHints(host.objects, IsPopupLevel(), OwnedItemSlot());
  ASSERT_EQ(records.size(), 1u);
  EXPECT_EQ(records[0].first.name, "Hall.Coin");
  EXPECT_EQ(records[0].priority, 5u);
}

TEST_F(HintRecordsTest, OneOfTheTopRecordsIsChosen) {
  std::vector<HintRecord> records(4);
  records[0].priority = 1;
  records[1].priority = 4;
  records[1].first.name = "a";
  records[2].priority = 4;
  records[2].first.name = "b";
  records[3].priority = 2;
  HintRecord chosen;
  // Two records share the top priority 4, and the pick is an index among those two, not among all
  // four, so 1 gives "b".
  ASSERT_TRUE(ChooseHint(records, [](size_t) { return size_t{1}; }, &chosen));
  EXPECT_EQ(chosen.first.name, "b");
  // This pick returns the count itself, one past the last index. A record is still chosen, the
  // first of the equals.
  ASSERT_TRUE(ChooseHint(records, [](size_t n) { return n; }, &chosen));
  EXPECT_EQ(chosen.first.name, "a");
  EXPECT_FALSE(ChooseHint({}, [](size_t) { return size_t{0}; }, &chosen));
}

}  // namespace
