// A puzzle close-up in its location: a link from a place makes the places
// and pieces it names wait until the place is right (a group's pieces too);
// a place's states are taken in the order of their numbers, its sounds with
// them; a puzzle right as a whole is kept solved from that moment, and a
// visit after the game left on its way to the end finds the close-up solved,
// its opening object found and its reward given, once. A damaged saved skip
// fill starts the skip button empty; closing a close-up switches its skip
// button on again.
#include <gtest/gtest.h>

#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/widget_manager.h"
#include "game/app/profile_access.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/screens/filling_button.h"
#include "tests/game/play/location_test_support.h"

namespace {

constexpr char kHallBoard[] = R"xml(<Board rect="0,0,1024,768">
  <Anima path="chest" name="Chest" pos="300,300,1" image_dummy="40,40"/>
</Board>)xml";
constexpr char kHallObjects[] = R"xml(<GameObjects><JumpObj path="Chest" level="Lock"/></GameObjects>)xml";
constexpr char kLockBoard[] = R"xml(<Board rect="212,134,600,500">
  <Anima path="frame" name="background" pos="512,384,100" image_dummy="600,500"/>
  <Anima path="lever" name="Lever" pos="400,384,10" image_dummy="60,60"/>
  <Anima path="hatch" name="Hatch" pos="600,384,10" image_dummy="60,60"/>
  <Anima path="gem" name="Gem" pos="512,250,10" image_dummy="30,30"/>
</Board>)xml";
// The lever's states stand out of order in the file; its right one is 2.
// The hatch and the gems wait for the lever; a link from the gem, a piece,
// names no place to wait for.
constexpr char kLockObjects[] = R"xml(<GameObjects>
  <Win delay="5" app_item="OBJ_KEY" ItemCount="1"><Place path="Lever"/></Win>
  <Place path="Lever" type="click">
    <MainState/>
    <State num="2" right=""><Sound path="lever_right"/></State>
    <State num="1"><Sound path="lever_half"/></State>
  </Place>
  <Place path="Hatch" type="click"><MainState/><State num="1" right=""/></Place>
  <Platform name="Tray" path="Tray" rect="0,0,100,100"><Element path="Gem"/></Platform>
  <Group path="Gems"><Gem/></Group>
  <Link>
    <Place path="Lever" link="Hatch"/>
    <Place path="Lever" link="Gems"/>
    <Place path="Gem" link="Hatch"/>
  </Link>
</GameObjects>)xml";

class LocationPuzzleTest : public locationtest::LocationTestBase {
 protected:
  void SetUp() override {
    EditCurrentProfile() = PlayerProfile();
    EditCurrentProfile().progress.tutorialAnswer = 1;  // no tutorials: the close-up starts at once
    locationtest::WriteHallAndCloseUp(folder, {kHallBoard, kHallObjects, "Lock", kLockBoard, kLockObjects});
    LoadLocations();
  }
  void TearDown() override {
    Leave();
    EditCurrentProfile() = PlayerProfile();
    locationtest::LocationTestBase::TearDown();
  }
  // The location built afresh, as a visit builds it.
  LocationBoard& Enter() {
    Leave();
    board = std::make_unique<Game_Board>("Loc", progress);
    app.GetWidgetManager()->AddWidget(board.get());
    return *board->GetLocationBoard();
  }
  void Leave() {
    if (board && board->GetParent()) board->GetParent()->RemoveWidget(board.get());
    board.reset();
  }
  // The close-up opened by the hall's chest; its start-up hands over to the puzzle mode.
  Level_Board& OpenLock() {
    LocationBoard& location = *board->GetLocationBoard();
    location.GoToBoardByName("Lock", Chest(location));
    Level_Board* lock = location.CurrentPopup();
    EXPECT_NE(lock, nullptr);
    EXPECT_TRUE(locationtest::StartPuzzle(*lock));
    return *lock;
  }
  static GameObjectNormal* Chest(const LocationBoard& location) {
    return location.CurrentLevel()->GetNormalObjects().at(0).get();
  }
  static GameObjectPuzzle& Object(const Level_Board& lock, const std::string& name) {
    return *FindPuzzleObject(lock, name);
  }
  static void Tap(Level_Board& lock, const std::string& name) {
    const Stage::TRect<int> bounds = Object(lock, name).GetBounds();
    lock.GetEffects()->MouseUp(lock, 0, bounds.x + bounds.width / 2, bounds.y + bounds.height / 2, 0);
  }
  static int Keys() {
    int count = 0;
    for (const InventoryEntry& entry : CurrentProfile().inventory) count += entry.count;
    return count;
  }

  std::unique_ptr<Game_Board> board;
};

TEST_F(LocationPuzzleTest, APlaceMakesWhatItsLinkNamesWaitUntilItIsRight) {
  Enter();
  Level_Board& lock = OpenLock();
  GameObjectPuzzle& lever = Object(lock, "Lever");
  GameObjectPuzzle& hatch = Object(lock, "Hatch");
  GameObjectPuzzle& gem = Object(lock, "Gem");
  EXPECT_EQ(lever.enabled, GameObjectPuzzle::kEnabled);
  EXPECT_EQ(hatch.enabled, GameObjectPuzzle::kWaiting);
  EXPECT_EQ(hatch.waitFor, std::vector<GameObjectPuzzle*>{&lever});  // not for the gem: no place
  EXPECT_EQ(gem.enabled, GameObjectPuzzle::kWaiting);                // a piece of the group the link names
  EXPECT_EQ(gem.waitFor, std::vector<GameObjectPuzzle*>{&lever});

  // The states in the order of their numbers: the first tap gives state 1.
  Tap(lock, "Lever");
  EXPECT_EQ(lever.state, 1);
  EXPECT_FALSE(lever.IsRight());
  lock.UpdateF(1.0f);
  EXPECT_EQ(hatch.enabled, GameObjectPuzzle::kWaiting);
  Tap(lock, "Lever");
  EXPECT_EQ(lever.state, 2);
  EXPECT_TRUE(lever.IsRight());
  lock.UpdateF(1.0f);
  EXPECT_EQ(hatch.enabled, GameObjectPuzzle::kEnabled);
  EXPECT_TRUE(hatch.waitFor.empty());
  EXPECT_EQ(gem.enabled, GameObjectPuzzle::kEnabled);

  // Each sound stays with its state: numbered by the state's new place.
  for (const SoundCue& cue : lever.soundCues) {
    ASSERT_NE(cue.record, nullptr);
    EXPECT_EQ(cue.kind, cue.record->path == "lever_right" ? 2 : 1) << cue.record->path;
  }
}

TEST(PlaceStateOrder, StatesFollowTheirNumbersByAnExchangeSort) {
  const struct {
    const char* what;
    std::vector<std::pair<int, const char*>> states;  // number and name, in file order
    std::vector<std::string> order;
  } cases[] = {
      {"numbers 2, 2, 1: the 1, then the second 2, then the first",
       {{2, "first"}, {2, "second"}, {1, "one"}},
       {"one", "second", "first"}},
      {"three equal numbers keep their order", {{2, "a"}, {2, "b"}, {2, "c"}}, {"a", "b", "c"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PuzzleObjectDesc place;
    for (const auto& [num, name] : c.states) {
      PlaceState& state = place.states.emplace_back();
      state.num = num;
      state.dialogPath = name;
      place.sounds.emplace_back().event = static_cast<uint32_t>(place.states.size() - 1);
      place.sounds.back().path = name;
    }
    Level_Board::OrderPlaceStates(place);
    std::vector<std::string> order;
    for (const PlaceState& state : place.states) order.push_back(state.dialogPath);
    EXPECT_EQ(order, c.order);
    for (const SoundDesc& sound : place.sounds) EXPECT_EQ(place.states[sound.event].dialogPath, sound.path);
  }
}

TEST_F(LocationPuzzleTest, ASolveIsKeptFromItsMomentAndTheNextVisitGetsWhatItsEndOwesOnce) {
  Enter();
  Level_Board& lock = OpenLock();
  Tap(lock, "Lever");
  Tap(lock, "Lever");
  lock.UpdateF(1.0f);
  // Right as a whole: solved in the profile at once, while its end waits.
  EXPECT_TRUE(IsProfileLevelSolved("Loc", "Lock"));
  EXPECT_FALSE(lock.IsSolved());
  ASSERT_NE(lock.GetSkipButton(), nullptr);
  EXPECT_TRUE(lock.GetSkipButton()->IsDisabled());
  EXPECT_EQ(Keys(), 0);
  // The game leaves before the end: the close-up is not saved as open.
  board->GetLocationBoard()->SaveProgress();
  EXPECT_EQ(GetLocationPopupIndex("Loc"), -1);

  LocationBoard& again = Enter();
  EXPECT_TRUE(again.GetPopups().empty());
  EXPECT_EQ(Chest(again)->GetState(), GameObjectNormal::kFinished);
  EXPECT_EQ(Keys(), 1);
  again.SaveProgress();
  Enter();
  EXPECT_EQ(Keys(), 1);
}

TEST_F(LocationPuzzleTest, AnEndThatGaveItsRewardIsSavedWithItsOpenerFound) {
  // Saved as the game goes to the background, or as it quits.
  for (const bool quit : {false, true}) {
    EditCurrentProfile() = PlayerProfile();
    EditCurrentProfile().progress.tutorialAnswer = 1;
    Enter();
    Level_Board& lock = OpenLock();
    Tap(lock, "Lever");
    Tap(lock, "Lever");
    // The end runs (the reward given) before the location has closed the close-up.
    for (int frame = 0; frame < 100 && !lock.IsSolved(); ++frame) lock.UpdateF(10.0f);
    ASSERT_TRUE(lock.IsSolved());
    EXPECT_EQ(Keys(), 1);
    if (quit) {
      board->GetLocationBoard()->Shutdown();
    } else {
      board->GetLocationBoard()->SaveProgress();
    }

    LocationBoard& again = Enter();
    EXPECT_EQ(Chest(again)->GetState(), GameObjectNormal::kFinished) << quit;
    EXPECT_EQ(Keys(), 1) << quit;
  }
}

// A saved skip fill that is no number (a damaged save) starts the button
// empty, and it fills in its time.
TEST_F(LocationPuzzleTest, ADamagedSavedSkipFillStartsEmptyAndFills) {
  SetProfilePopupSkipElapsed("Loc", "Lock", std::numeric_limits<float>::quiet_NaN());
  Enter();
  Level_Board& lock = OpenLock();
  auto* skip = dynamic_cast<CFillingButton*>(lock.GetSkipButton());
  ASSERT_NE(skip, nullptr);
  EXPECT_EQ(skip->GetElapsed(), 0.0f);
  const int frames = static_cast<int>(skip->GetFillTime() * 10.0f) + 2;  // of a tenth of a second
  for (int frame = 0; frame < frames; ++frame) skip->UpdateF(10.0f);
  EXPECT_TRUE(skip->IsFull());
}

// Closing a close-up switches its skip-puzzle button on again, however the
// display's lock left it.
TEST_F(LocationPuzzleTest, ClosingACloseUpSwitchesItsSkipButtonOnAgain) {
  LocationBoard& location = Enter();
  Level_Board& lock = OpenLock();
  lock.GetSkipButton()->SetActive(false);
  location.TogglePopup(0);
  EXPECT_EQ(location.CurrentPopup(), nullptr);
  EXPECT_TRUE(lock.GetSkipButton()->IsActive());
}

}  // namespace
