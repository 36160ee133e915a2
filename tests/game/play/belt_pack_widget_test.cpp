// The belt-pack widget on a fixed time step: units arriving one every 0.1 s
// and flying to their slot, the spin-up curve, counters, the 17th item
// waiting for a free slot, a full set of ingredients merging into its
// result, taking an item up (not a ReadOnly one), putting it back, using it
// and a full set leaving by itself.
#include "game/play/belt_pack_widget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "game/app/belt_pack_items.h"
#include "game/app/game_context.h"
#include "game/app/player_profile.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/play/belt_pack_inventory.h"
#include "tests/engine/resource_test_support.h"
#include "tests/framework/cancelled_press.h"

namespace {

struct FakeBeltPackHost : BeltPackHost {
  bool HookTakes(int, int, bool down) override {
    if (!down) ++hookReleases;
    return hookTakes;
  }
  bool DialogTakesPress(int, int) override { return dialogTakesPress; }
  void DialogTapped(int, int) override { ++dialogTaps; }
  void ReleaseOnActiveBoard(int x, int y, int, int) override { releases.push_back({x, y}); }
  void SetActiveBoardDragging(bool on) override { dragging = on; }
  void SkipActiveBoardRelease() override { ++skips; }
  void ItemTaken(const std::string& id) override { taken.push_back(id); }

  bool hookTakes = false;
  int hookReleases = 0;
  bool dialogTakesPress = false;
  int dialogTaps = 0;
  std::vector<std::pair<int, int>> releases;
  bool dragging = false;
  int skips = 0;
  std::vector<std::string> taken;
};

constexpr float kStep = 0.05f;  // seconds a frame

class BeltPackWidgetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EditCurrentProfile() = PlayerProfile();
    widget = std::make_unique<Orix::BeltPackWidget>(&host);
    widget->Resize(3, 276, 43, 43);  // the 480 x 320 layout
    widget->MouseEnter();
  }
  void TearDown() override {
    widget.reset();
    EditCurrentProfile() = PlayerProfile();
  }
  // An item of the table with a picture node at the giver's point.
  int32_t AddItem(const std::string& id, int32_t count = 1) {
    BeltPackItemInfo& item = Table().emplace_back();
    item.id = id;
    item.count = count;
    item.node = new Orix::BeltPackItemNode(static_cast<int32_t>(Table().size() - 1), nullptr);
    item.node->pos = Vector3(240.0f, 100.0f, -500.0f);
    return static_cast<int32_t>(Table().size() - 1);
  }
  static BeltPackItemTable& Table() { return *GameBeltPackItems(); }
  static std::vector<InventoryEntry>& Inventory() { return EditCurrentProfile().inventory; }
  void Frame(float seconds = kStep) { widget->UpdateF(seconds * 100.0f); }
  void Frames(float seconds) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += kStep) Frame();
  }
  Orix::ItemsSlots& Slots() { return widget->Slots(); }
  const Orix::ItemSlot& Slot(int i) { return *Slots().At(i); }
  // Slot i of n rests at this widget x (46 and 92 of 1024 at 480 wide).
  static float HomeX(int i, int n) { return 21.0f + 43.0f * static_cast<float>(n - 1 - i); }

  GameContext context;
  FakeBeltPackHost host;
  std::unique_ptr<Orix::BeltPackWidget> widget;
};

TEST_F(BeltPackWidgetTest, UnitsArriveOneEveryTenthOfASecondAndFlyToTheirSlot) {
  const int32_t gem = AddItem("OBJ_gem", 4);
  Frame();  // the instant first synchronisation, with nothing yet
  Inventory().push_back({gem, 3});
  // Frames at 0, 0.05, 0.1, 0.15, 0.2 s: the units start at 0, 0.1 and 0.2 s.
  const int appeared[] = {1, 1, 2, 2, 3, 3};
  for (int expected : appeared) {
    Frame();
    EXPECT_EQ(Slot(0).appearedUnits, expected);
  }
  EXPECT_EQ(Slot(0).displayedUnits, 0);
  EXPECT_TRUE(widget->IsBusy());
  Frames(2.0f);
  EXPECT_FALSE(widget->IsBusy());
  EXPECT_EQ(Slot(0).displayedUnits, 3);
  EXPECT_EQ(Orix::BeltPackWidget::CounterText(Slot(0).displayedUnits, 4), "3/4");
}

TEST_F(BeltPackWidgetTest, AnArrivingUnitSpinsUpThenSettles) {
  Orix::ItemSlot slot;
  slot.itemNode = new Orix::BeltPackItemNode(0, nullptr);
  boost::intrusive_ptr<Orix::ItemAppear> appear(new Orix::ItemAppear(slot));
  const struct {
    float until;
    float scale;
    float cosine;
    bool running;
  } steps[] = {{0.25f, 0.8f, -1.0f, true}, {0.5f, 1.5f, 1.0f, true}, {0.65f, 1.25f, 1.0f, true},
               {0.8f, 1.0f, 1.0f, false}};
  float t = 0.0f;
  for (const auto& step : steps) {
    bool running = true;
    for (; t < step.until - 1e-4f; t += kStep) running = appear->Update(Slots(), slot, kStep);
    EXPECT_NEAR(appear->Node().Scale().scale.x, step.scale, 1e-4f) << step.until;
    EXPECT_NEAR(appear->Node().Rotation().cosine, step.cosine, 1e-3f) << step.until;
    EXPECT_EQ(running, step.running) << step.until;
  }
}

TEST_F(BeltPackWidgetTest, TheBagSitsAtTheBottomLeftOfTheScreen) {
  EXPECT_EQ(Orix::BeltPackWidget::PlaceOnScreen(480, 320, false), Stage::TRect<int>(3, 276, 43, 43));
  EXPECT_EQ(Orix::BeltPackWidget::PlaceOnScreen(960, 640, true), Stage::TRect<int>(5, 548, 86, 86));
}

TEST_F(BeltPackWidgetTest, CountersShowUnitsAndTheSetSize) {
  const struct {
    int32_t units, set;
    const char* text;
  } cases[] = {{1, 1, ""}, {2, 1, "2"}, {3, 4, "3/4"}, {1, 3, "1/3"}, {0, 1, ""}};
  for (const auto& c : cases) EXPECT_EQ(Orix::BeltPackWidget::CounterText(c.units, c.set), c.text);
}

TEST_F(BeltPackWidgetTest, TheSeventeenthItemWaitsForAFreeSlot) {
  for (int i = 0; i < 17; ++i) Inventory().push_back({AddItem("OBJ_" + std::to_string(i)), 1});
  Frame();  // instant
  ASSERT_EQ(Slots().Count(), Orix::ItemsSlots::kMaxSlots);
  EXPECT_EQ(Slot(0).item, 0);
  EXPECT_EQ(Slot(15).item, 15);
  EXPECT_FLOAT_EQ(Slot(15).home.x, HomeX(15, 16));  // the newest shown sits on the bag
  EXPECT_EQ(Inventory().size(), 17u);  // not lost
  EXPECT_FALSE(widget->FindItemPosition("OBJ_16", nullptr));
  Inventory().erase(Inventory().begin());
  Frame();
  ASSERT_EQ(Slots().Count(), 16);
  EXPECT_EQ(Slot(0).item, 1);
  EXPECT_EQ(Slot(15).item, 16);
  EXPECT_EQ(Slot(15).appearedUnits, 1);  // it arrives like a new item
  Frames(2.0f);
  EXPECT_EQ(Slot(15).displayedUnits, 1);
  EXPECT_TRUE(widget->FindItemPosition("OBJ_16", nullptr));
}

TEST_F(BeltPackWidgetTest, AFullSetOfIngredientsMergesIntoItsResult) {
  const int32_t cog = AddItem("OBJ_cog", 2);
  const int32_t spring = AddItem("OBJ_spring", 2);
  const int32_t clock = AddItem("OBJ_clock");
  Table()[cog].childIndex = Table()[spring].childIndex = clock;
  Table()[clock].ingredientCount = 2;
  Inventory() = {{cog, 2}, {spring, 1}};
  Frame();  // instant: one spring is still missing
  EXPECT_EQ(Slots().GetMerge().target, -1);
  Inventory()[1].count = 2;
  Frames(1.5f);  // the second spring arrives; the merge starts
  ASSERT_EQ(Slots().GetMerge().target, clock);
  const Vector2 a = Slots().ScreenPosition(Slot(0)), b = Slots().ScreenPosition(Slot(1));
  const Vector2 point = Slots().GetMerge().point;
  EXPECT_FLOAT_EQ(point.x, (a.x + b.x) / 2.0f);
  EXPECT_FLOAT_EQ(point.y, (a.y + b.y) / 2.0f - 100.0f);
  EXPECT_NE(Slot(0).flags & Orix::ItemSlot::kMerging, 0u);
  for (int frame = 0; frame < 100 && Slots().GetMerge().target >= 0; ++frame) Frame();
  EXPECT_EQ(Slots().GetMerge().target, -1);
  EXPECT_EQ(Slots().GetMerge().unitsMerged, 4);  // four flights landed
  ASSERT_EQ(Inventory(), (std::vector<InventoryEntry>{{clock, 1}}));
  EXPECT_FLOAT_EQ(Table()[clock].node->pos.y, point.y);
  Frame();
  ASSERT_EQ(Slots().Count(), 1);
  EXPECT_EQ(Slot(0).item, clock);
  EXPECT_EQ(Slot(0).appearedUnits, 1);  // the result arrives from the merge point
}

TEST_F(BeltPackWidgetTest, ATapTakesTheItemUnderItAndATapAgainPutsItBack) {
  const int32_t key = AddItem("OBJ_key");
  const int32_t map = AddItem("OBJ_map");
  Table()[map].ReadOnly = true;
  Inventory() = {{map, 1}, {key, 1}};
  Frame();
  // The key (newest) lies on the bag at x 20; the map right of it.
  widget->MouseButtonDown(20, 20, 0, 1);
  EXPECT_EQ(widget->GetHeldIndex(), key);
  EXPECT_EQ(Slot(1).displayedUnits, 0);
  EXPECT_EQ(host.skips, 1);
  EXPECT_EQ(host.taken, std::vector<std::string>{"OBJ_key"});
  widget->MouseButtonDown(20, 20, 0, 1);  // not moved: back at once
  EXPECT_EQ(widget->GetHeldIndex(), -1);
  EXPECT_EQ(Slot(1).displayedUnits, 1);
  widget->MouseButtonDown(20, 20, 0, 1);
  widget->HeldNode()->pos.x += 100.0f;  // the board moved it with the pointer
  widget->MouseButtonDown(20, 20, 0, 1);
  EXPECT_EQ(Slot(1).displayedUnits, 0);  // flying home
  Frames(1.0f);
  EXPECT_EQ(Slot(1).displayedUnits, 1);
  widget->MouseButtonDown(60, 20, 0, 1);  // the map: ReadOnly
  EXPECT_EQ(widget->GetHeldIndex(), -1);
  EXPECT_EQ(Slot(0).displayedUnits, 1);
}

TEST_F(BeltPackWidgetTest, UsingTheHeldItemRemovesItsSlotNextFrame) {
  const int32_t a = AddItem("OBJ_a"), b = AddItem("OBJ_b"), c = AddItem("OBJ_c");
  Inventory() = {{a, 1}, {b, 1}, {c, 1}};
  Frame();
  widget->SetHeld(1);
  ASSERT_EQ(widget->GetHeldIndex(), b);
  EXPECT_EQ(ConsumeBeltPackItem(*widget->HeldNode()), -1);
  Frame();
  ASSERT_EQ(Slots().Count(), 2);
  EXPECT_EQ(widget->GetHeldIndex(), -1);
  EXPECT_EQ(Slot(0).item, a);
  EXPECT_FLOAT_EQ(Slot(0).home.x, HomeX(0, 2));
  EXPECT_FLOAT_EQ(Slot(1).home.x, HomeX(1, 2));
}

TEST_F(BeltPackWidgetTest, AFullSetThatDestroysItselfLeavesAndGivesItsReplacement) {
  const int32_t coin = AddItem("OBJ_coin", 2);
  const int32_t purse = AddItem("OBJ_purse");
  Table()[coin].AutoDestroyPack = true;
  Table()[coin].fenix = "OBJ_purse";
  Inventory() = {{coin, 1}};
  Frame();
  EXPECT_EQ(Inventory().size(), 1u);  // one of two
  Inventory()[0].count = 2;
  Frames(1.5f);
  EXPECT_EQ(Inventory(), (std::vector<InventoryEntry>{{purse, 1}}));
}

TEST_F(BeltPackWidgetTest, ReleasesGoToTheActiveBoardUnlessTheHookTakesThem) {
  widget->MouseButtonUp(10, 5, 0, 1);
  widget->MouseDrag(10, 5);
  EXPECT_TRUE(host.dragging);
  host.hookTakes = true;
  widget->MouseButtonUp(11, 5, 0, 1);
  EXPECT_EQ(host.releases, (std::vector<std::pair<int, int>>{{13, 281}}));
}

// A press held on the belt pack whose touch is cancelled (a view came over
// the game as it was held) is no tap: a running dialog that took the press
// is not tapped, the hook hears no release (it would end a line as tapped);
// the board gets the release, which it takes as no tap too, letting go of
// what the pointer carries. A tap there reaches the dialog or the hook.
TEST_F(BeltPackWidgetTest, ACancelledPressTapsNoDialogAndReachesNoHook) {
  restest::MountedFolder folder;
  restest::TestApp app;
  app.GetWidgetManager()->AddWidget(widget.get());
  const struct {
    const char* what;
    bool toTheDialog;
    size_t boardReleases;  // the cancelled press's, and the tap's unless the dialog took it
  } cases[] = {{"to a running dialog", true, 1}, {"to the belt pack", false, 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.dialogTakesPress = c.toTheDialog;
    host.dialogTaps = host.hookReleases = 0;
    host.releases.clear();
    cancelledpress::ExpectCancelledPressIsNoTap(&app, widget.get(), 20, 290, [&] {
      return std::to_string(host.dialogTaps) + " dialog taps, " + std::to_string(host.hookReleases) +
             " releases the hook heard";
    });
    EXPECT_EQ(host.releases.size(), c.boardReleases);
  }
  app.GetWidgetManager()->RemoveWidget(widget.get());
}

}  // namespace
