// The upgrade panel's skins and their diamonds through the profile, and the
// goal window over a game board that gives its goal text.
#include "game/screens/upgrade_gui.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/widget_manager.h"
#include "game/app/content_errors.h"
#include "game/app/profile_access.h"
#include "game/screens/goal_window.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

// Positions are in a space of 1024 by 768 and land on a screen of 480 by 320, so 512,384 becomes
// 240,160. Skin One has the three slots most tests fill; Two is there to be selected after it.
constexpr const char* kSkins = R"(<?xml version="1.0"?>
<Skins>
  <Skin Name="One"><Diamond Pos="512,384"/><Diamond Pos="0,0"/><Diamond Pos="1024,768"/></Skin>
  <Skin Name="Two"><Diamond Pos="10,10"/></Skin>
</Skins>)";

class UpgradeGuiTest : public menutest::MenuTestBase {
 protected:
  // The base is set up first and torn down last, so both resets of the upgrade state run within
  // its lifetime and no test sees diamonds another one saved.
  void SetUp() override {
    MenuTestBase::SetUp();
    EditCurrentProfile().upgrade = UpgradeState();
    testsupport::writeHostFile(MountedFolders::app / "res/guis/Skins.xml", kSkins);
  }
  void TearDown() override {
    EditCurrentProfile().upgrade = UpgradeState();
    MenuTestBase::TearDown();
  }
  // The skin index isn't checked: it must be below the number of skins read, and not negative.
  static int CountState(const CUpgradeGUI& panel, int skin, int state) {
    const auto& diamonds = panel.GetSkins()[static_cast<size_t>(skin)].diamonds;
    return static_cast<int>(std::count_if(diamonds.begin(), diamonds.end(),
                                          [&](const CUpgradeGUI::Diamond& d) { return d.state == state; }));
  }
};

TEST_F(UpgradeGuiTest, SkinsReadOntoTheScreen) {
  CUpgradeGUI panel;
  panel.LoadSkins();
  // An assertion that stops the test, since the lines below index into the list.
  ASSERT_EQ(panel.GetSkins().size(), 2u);
  const auto& one = panel.GetSkins()[0];
  EXPECT_EQ(one.name, "One");
  ASSERT_EQ(one.diamonds.size(), 3u);
  EXPECT_EQ(one.diamonds[0].slotX, 240);
  EXPECT_EQ(one.diamonds[0].slotY, 160);
  EXPECT_EQ(one.diamonds[2].slotX, 480);
  // No saved skin: skin 0, nothing collected.
  EXPECT_EQ(panel.GetSelectedSkin(), 0);
  EXPECT_EQ(panel.GetShownSkin(), 0);
  EXPECT_EQ(panel.GetCollected(), 0);
  EXPECT_EQ(CountState(panel, 0, CUpgradeGUI::kNotCollected), 3);
}

TEST_F(UpgradeGuiTest, CollectionRoundTripsThroughTheProfile) {
  {
    // The block ends this panel's life before the next one loads, so what the second shows can
    // only have come through the profile.
    CUpgradeGUI panel;
    panel.LoadSkins();
    // The point is where the diamond was found, not which slot it fills: picking twice at one
    // point fills two slots. Which slots these are isn't assumed, so the checks count states.
    panel.PickDiamond(100.0f, 100.0f);
    panel.PickDiamond(100.0f, 100.0f);
    EXPECT_EQ(panel.GetCollected(), 2);
    EXPECT_EQ(CountState(panel, 0, CUpgradeGUI::kCollectedShown), 2);
    panel.SaveToProfile();
  }
  const UpgradeState& saved = CurrentProfile().upgrade;
  EXPECT_EQ(saved.selectedSkin, 0);
  EXPECT_EQ(saved.shownSkin, 0);
  // Slots still empty are saved too, with flag 0: three entries whose flags add up to 2.
  ASSERT_EQ(saved.diamonds.size(), 3u);
  int collected = 0;
  for (const DiamondEntry& entry : saved.diamonds) collected += entry.flag;
  EXPECT_EQ(collected, 2);

  CUpgradeGUI again;
  again.LoadSkins();
  EXPECT_EQ(again.GetCollected(), 2);
  // No update ran before the save, so both diamonds were still kCollectedShown then. Loading
  // doesn't resume that flight; they come back in place and count as displayed.
  EXPECT_EQ(again.GetDisplayed(), 2);
  EXPECT_EQ(CountState(again, 0, CUpgradeGUI::kInPlace), 2);
  again.SaveToProfile();
  EXPECT_EQ(CurrentProfile().upgrade.diamonds.size(), 3u);  // entries updated, not appended again
}

TEST_F(UpgradeGuiTest, PickingWithNothingLeftDoesNothingNotEvenTheSound) {
  CUpgradeGUI panel;
  panel.LoadSkins();
  // Three picks fill skin One. The fourth doesn't spill over into Two, though that has a free
  // slot.
  for (int i = 0; i < 3; ++i) panel.PickDiamond(1.0f, 1.0f);
  // Taken after the three successful picks, so that their own sounds don't count.
  const size_t sounds = app->sounds->played.size();
  panel.PickDiamond(1.0f, 1.0f);
  EXPECT_EQ(panel.GetCollected(), 3);
  EXPECT_EQ(app->sounds->played.size(), sounds);
}

TEST_F(UpgradeGuiTest, AMissingSkinsFileLeavesNothingToCollect) {
  CUpgradeGUI panel;
  panel.LoadSkins("res/guis/none.xml");
  EXPECT_TRUE(panel.GetSkins().empty());
  EXPECT_EQ(LastContentError(), "res/guis/none.xml: cannot be opened; no diamond can be collected");
  panel.PickDiamond(1.0f, 1.0f);
  EXPECT_EQ(panel.GetCollected(), 0);
  EXPECT_TRUE(panel.GetBorders().empty());
  // An emptied one the same, told apart.
  testsupport::writeHostFile(MountedFolders::app / "res/guis/empty.xml", "");
  // Loading again into the same panel must leave it just as empty, with only the message telling
  // an empty file from a missing one.
  panel.LoadSkins("res/guis/empty.xml");
  EXPECT_TRUE(panel.GetSkins().empty());
  EXPECT_EQ(LastContentError(), "res/guis/empty.xml: holds no Skins element; no diamond can be collected");
}

// A slot is a Diamond inside a Skin; one beside the skins, before or after
// them, belongs to none and is told, once a file.
TEST_F(UpgradeGuiTest, ADiamondOutsideASkinIsIgnoredAndReported) {
  // The stray comes before, after and between the skins. In the last row A is closed without a
  // slot, so a stray wrongly given to the latest skin would show as 1 instead of 0.
  const struct {
    const char* body;
    std::vector<size_t> slots;  // per skin
  } cases[] = {
      {R"(<Skins><Diamond Pos="1,1"/><Skin Name="A"><Diamond Pos="2,2"/></Skin></Skins>)", {1}},
      {R"(<Skins><Skin Name="A"><Diamond Pos="2,2"/></Skin><Diamond Pos="1,1"/></Skins>)", {1}},
      {R"(<Skins><Skin Name="A"/><Diamond Pos="1,1"/><Skin Name="B"><Diamond Pos="2,2"/></Skin></Skins>)", {0, 1}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.body);
    testsupport::writeHostFile(MountedFolders::app / "res/guis/stray.xml", c.body);
    // The count before loading limits the list below to the errors this load adds, leaving out
    // those of earlier rows.
    const int errors = ContentErrorCount();
    CUpgradeGUI panel;
    panel.LoadSkins("res/guis/stray.xml");
    ASSERT_EQ(panel.GetSkins().size(), c.slots.size());
    for (size_t skin = 0; skin < c.slots.size(); ++skin)
      EXPECT_EQ(panel.GetSkins()[skin].diamonds.size(), c.slots[skin]) << "skin " << skin;
    // Once (this folder lacks the diamonds' scene, which is told too).
    const std::vector<std::string> told = RecentContentErrors(ContentErrorCount() - errors);
    EXPECT_EQ(std::count_if(told.begin(), told.end(),
                            [](const std::string& text) {
                              return text == "res/guis/stray.xml: a Diamond outside a Skin is ignored";
                            }),
              1);
  }
}

// Positions at the ends of the int range (the last one saturated from longer digits) scale onto
// the screen without overflowing, and the panel still collects and completes the set.
TEST_F(UpgradeGuiTest, DiamondsAtTheEndsOfTheIntRangeScaleOntoTheScreen) {
  testsupport::writeHostFile(MountedFolders::app / "res/guis/far.xml",
                             R"(<Skins><Skin Name="Far">)"
                             R"(<Diamond Pos="2147483647,2147483647"/>)"
                             R"(<Diamond Pos="-2147483648,-2147483648"/>)"
                             R"(<Diamond Pos="977,56033333333333333333333"/>)"
                             R"(</Skin></Skins>)");
  struct Slot {
    int x, y;
  };
  // Scaling is by 480/1024 and 320/768, with the fraction cut toward zero: 2147483647 gives
  // 1006632959.5 and 894784852.9, and 977 gives 457.97, hence 457. The product 2147483647 * 480
  // doesn't fit in 32 bits, so the scaling needs a wider type on the way.
  const Slot expected[] = {{1006632959, 894784852}, {-1006632960, -894784853}, {457, 894784852}};
  CUpgradeGUI panel;
  panel.LoadSkins("res/guis/far.xml");
  ASSERT_EQ(panel.GetSkins().size(), 1u);
  const auto& diamonds = panel.GetSkins()[0].diamonds;
  ASSERT_EQ(diamonds.size(), std::size(expected));
  for (size_t i = 0; i < diamonds.size(); ++i) {
    EXPECT_EQ(diamonds[i].slotX, expected[i].x) << i;
    EXPECT_EQ(diamonds[i].slotY, expected[i].y) << i;
  }
  for (size_t i = 0; i < diamonds.size(); ++i) panel.PickDiamond(1.0f, 2.0f);
  EXPECT_EQ(panel.GetCollected(), 3);
  // Completing and saving have no expectation of their own; they are run to take the far slots
  // through the rest of the panel's work.
  panel.CompleteSet();
  panel.SaveToProfile();
}

TEST_F(UpgradeGuiTest, RestoredStates) {
  // A completed set: every diamond of the shown skin heads for the centre.
  EditCurrentProfile().upgrade = UpgradeState{0, 0, 1, {{0, 1}, {1, 1}, {2, 1}}};
  // The state above reads as selected skin 0, shown skin 0, complete, then pairs of slot index and
  // collected flag.
  CUpgradeGUI complete;
  complete.LoadSkins();
  EXPECT_TRUE(complete.IsComplete());
  EXPECT_FLOAT_EQ(complete.GetTimer(), CUpgradeGUI::kRestoreTimer);
  EXPECT_EQ(CountState(complete, 0, CUpgradeGUI::kRestoredSet), 3);
  // This slot is about 287 from the point (239, 159), so a distance of 200 shows that loading has
  // already moved the diamond off its slot and toward the centre.
  const CUpgradeGUI::Diamond& corner = complete.GetSkins()[0].diamonds[1];  // slot (0, 0)
  const float dx = 239.0f - corner.x;
  const float dy = 159.0f - corner.y;
  EXPECT_NEAR(std::sqrt(dx * dx + dy * dy), 200.0f, 0.01f);

  // A shown skin before the selected one is complete: its diamonds show as such.
  EditCurrentProfile().upgrade = UpgradeState{1, 0, 0, {}};
  CUpgradeGUI later;
  later.LoadSkins();
  // The saved state has no diamond entries and no complete flag; that skin 0 comes before selected
  // skin 1 is enough to count it as finished.
  EXPECT_EQ(CountState(later, 0, CUpgradeGUI::kOfCompleteSkin), 3);
  later.PickDiamond(5.0f, 5.0f);  // into the selected skin, not shown: straight into place
  EXPECT_EQ(CountState(later, 1, CUpgradeGUI::kInPlace), 1);
  // Skipping the flight, the pick counts as displayed at once, without an update.
  EXPECT_EQ(later.GetDisplayed(), 1);
  later.RemoveDiamonds();
  EXPECT_EQ(CountState(later, 0, CUpgradeGUI::kRemoved), 3);
}

// Only records which window asked to be closed and leaves it in place, so the test can still
// compare and use it afterwards.
class FakeBoard : public GoalHost {
 public:
  std::string GetGoalText() const override { return goal; }
  void CloseGoalWindow(Stage::Widget* window) override { closed = window; }
  std::string goal = "Find the lantern.";
  Stage::Widget* closed = nullptr;
};

TEST_F(UpgradeGuiTest, GoalWindowTakesTheBoardsGoalAndClosesOnOk) {
  FakeBoard board;
  auto window = std::make_unique<GoalWnd>(&board);
  // The unique_ptr keeps ownership, so the window has to leave the root before the test ends. Its
  // close button is a child only between these two calls, as the checks after each show.
  root->AddWidget(window.get());
  EXPECT_EQ(window->GetGoalText(), "Find the lantern.");
  EXPECT_TRUE(window->HasWidget(window->GetCloseButton()));
  EXPECT_TRUE(window->IsPointVisible(0, 0));
  // An id other than the close button's must not reach the board.
  window->ButtonDepress(3);
  EXPECT_EQ(board.closed, nullptr);
  window->ButtonDepress(GoalWnd::kButtonClose);
  EXPECT_EQ(board.closed, window.get());
  root->RemoveWidget(window.get());
  EXPECT_FALSE(window->HasWidget(window->GetCloseButton()));
}

}  // namespace
