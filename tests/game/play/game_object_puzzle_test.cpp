// Puzzle objects: the rules of places and pieces (click cycles, mount and
// apply lists, tangrams), what entering a state changes (other places'
// states and locks, objects, actions, items, task-list events), a circle of
// place changes that must end, the moves, turns and colour changes, the drag
// limits, the magnet's single pulse, and the saved record with a damaged one.
#include "game/play/game_object_puzzle.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "game/app/content_errors.h"
#include "game/app/player_profile.h"
#include "tests/game/play/puzzle_test_support.h"

namespace {

using puzzletest::PuzzleTest;

// A click moves the place to the next number in its own list and wraps at the end, so {0, 3} goes
// 3, 0, 3, 0 without passing through 1 or 2. A list with one number stays where it is.
TEST_F(PuzzleTest, ClickPlacesCycleThroughTheirStates) {
  struct Case {
    std::vector<int> numbers;
    // The state expected after each click; its length also sets how many clicks are sent.
    std::vector<int> visited;
  };
  const Case cases[] = {
      {{0, 1, 2}, {1, 2, 0, 1}},
      {{0, 3}, {3, 0, 3, 0}},
      {{0}, {0, 0}},
  };
  for (const Case& c : cases) {
    // The fixture lives for the whole test, so each row has to drop the last row's descriptions
    // and objects before it builds its own.
    descriptions.clear();
    level.objects.clear();
    Place("Dial", PuzzleObjectDesc::kClick, c.numbers);
    Build();
    GameObjectPuzzle& dial = Object("Dial");
    std::vector<int> seen;
    for (size_t i = 0; i < c.visited.size(); ++i) {
      dial.OnEvent("click", level);
      seen.push_back(dial.state);
    }
    EXPECT_EQ(seen, c.visited);
    dial.OnEvent("tangram", level);
    EXPECT_EQ(dial.state, c.visited.back()) << "only clicks move a click place";
  }
}

TEST_F(PuzzleTest, PiecesTakeTheStateOfTheirEvent) {
  Piece("Gear");
  Build();
  GameObjectPuzzle& gear = Object("Gear");
  // An empty event and an unknown name both put the piece in state 0; only "right" and "bad" have
  // states of their own here.
  const std::pair<const char*, int> table[] = {{"right", 2}, {"bad", 3}, {"", 0}, {"other", 0}};
  for (const auto& [event, state] : table) {
    gear.OnEvent(event, level);
    EXPECT_EQ(gear.state, state) << event;
  }
  // The right flag is set by hand first, so that the check below can show it being taken away. The
  // same empty event that gave 0 above gives kMoving once the piece is carried.
  gear.description->right = 1;
  gear.carried = true;
  gear.OnEvent("", level);
  EXPECT_EQ(gear.state, PuzzleObjectDesc::kMoving);
  EXPECT_FALSE(gear.IsRight()) << "picking a piece up takes its right flag";
}

TEST_F(PuzzleTest, ApplyListsMatchInOrderOrInAnyOrderWithAllcomb) {
  struct Case {
    bool allcomb;
    std::vector<std::string> taps;
    int state;
    std::string refused;  // the piece that heard "bad", if any
  };
  // In the fourth row A and B already bring the lock to state 1, and the extra C then sends it
  // back to 0. In the second row B is refused because the list has to start with A.
  const Case cases[] = {
      {false, {"A", "B"}, 1, ""},
      {false, {"B", "A"}, 0, "B"},
      {true, {"B", "A"}, 1, ""},
      {true, {"A", "B", "C"}, 0, "C"},
      {false, {"C"}, 0, "C"},
  };
  for (const Case& c : cases) {
    descriptions.clear();
    level.objects.clear();
    PuzzleObjectDesc& lock = Place("Lock", PuzzleObjectDesc::kApply, {0, 1});
    AddList(StateOf(lock, 1), {"A", "B"}, c.allcomb);
    Piece("A");
    Piece("B");
    Piece("C");
    Build();
    for (const std::string& name : c.taps) Object("Lock").OnEvent(name, level);
    EXPECT_EQ(Object("Lock").state, c.state);
    std::string refused;
    for (const char* name : {"A", "B", "C"}) {
      if (Object(name).state == PuzzleObjectDesc::kBad) refused = name;
    }
    EXPECT_EQ(refused, c.refused);
    // After a refusal the collected pieces are expected to be gone, except in the B row: there A
    // is tapped after the refusal and may be waiting as the start of a new attempt.
    if (!c.refused.empty()) {
      EXPECT_TRUE(Object("Lock").collected.empty() || c.refused == "B");
    }
  }
}

// A mount place picks the entry whose list names the piece, even when that entry is a wrong one.
// Stone moves the socket to state 2 but hears "bad", because that entry has no right flag; Gem
// then moves it from 2 to 1 and becomes right and locked along with the entry.
TEST_F(PuzzleTest, MountTakesTheFirstNameAndGivesThePieceTheEntrysFlags) {
  PuzzleObjectDesc& socket = Place("Socket", PuzzleObjectDesc::kMount, {0, 1, 2});
  AddList(StateOf(socket, 1), {"Gem"});
  StateOf(socket, 1).right = 1;
  StateOf(socket, 1).locked = 1;
  AddList(StateOf(socket, 2), {"Stone"});
  Piece("Gem");
  Piece("Stone");
  Build();
  Object("Socket").OnEvent("Stone", level);
  EXPECT_EQ(Object("Socket").state, 2);
  EXPECT_EQ(Object("Stone").state, PuzzleObjectDesc::kBad);
  // Mounting acts on one name at once, so nothing is left gathered as it would be on an apply
  // place.
  EXPECT_TRUE(Object("Socket").collected.empty());
  Object("Socket").OnEvent("Gem", level);
  EXPECT_EQ(Object("Socket").state, 1);
  EXPECT_EQ(Object("Gem").state, PuzzleObjectDesc::kSolved);
  EXPECT_TRUE(Object("Gem").IsRight());
  EXPECT_TRUE(Object("Gem").IsLocked());
  EXPECT_TRUE(Object("Socket").IsRight());
}

TEST_F(PuzzleTest, PlaceChangesSetAddAndSubtractUnlessLocked) {
  struct Case {
    int operation;
    int value;
    int start;
    bool locked;
    int expected;
  };
  // Wheel has four states and sums wrap round them: 0 - 1 gives 3, and 2 + 3 = 5 gives 1. Setting
  // a state that isn't in the list leaves the wheel at its start, and so does a lock.
  const Case cases[] = {
      {PlaceStateChange::kMinus, 1, 0, false, 3},
      {PlaceStateChange::kPlus, 3, 2, false, 1},
      {PlaceStateChange::kSet, 2, 0, false, 2},
      {PlaceStateChange::kSet, 7, 1, false, 1},  // no such state
      {PlaceStateChange::kPlus, 1, 0, true, 0},
  };
  for (const Case& c : cases) {
    descriptions.clear();
    level.objects.clear();
    PuzzleObjectDesc& lever = Place("Lever", PuzzleObjectDesc::kClick, {0, 1});
    PlaceStateChange change;
    change.operation = c.operation;
    change.place = PooledString("Wheel");
    change.state = c.value;
    // The change hangs on state 1 of Lever, so the single click from 0 to 1 is what carries it
    // out.
    StateOf(lever, 1).placeChanges.push_back(change);
    Place("Wheel", PuzzleObjectDesc::kClick, {0, 1, 2, 3});
    Build();
    // Start state and lock are written straight into the object after Build, so no entry rules of
    // Wheel run before the click.
    Object("Wheel").state = c.start;
    Object("Wheel").description->locked = c.locked ? 1 : 0;
    Object("Lever").OnEvent("click", level);
    EXPECT_EQ(Object("Wheel").state, c.expected) << c.operation << " " << c.value;
  }
}

// A lock keeps other places from changing this one's state, but it stops neither the place's own
// clicks nor a lock change sent from elsewhere. Without the second, a locked place could not be
// opened by another one.
TEST_F(PuzzleTest, ALockedPlaceStillTakesLockChangesAndItsOwnRules) {
  PuzzleObjectDesc& key = Place("Key", PuzzleObjectDesc::kClick, {0, 1});
  PlaceLockChange unlock;
  unlock.place = PooledString("Dial");
  unlock.lock = false;
  StateOf(key, 1).lockChanges.push_back(unlock);
  PuzzleObjectDesc& dial = Place("Dial", PuzzleObjectDesc::kClick, {0, 1});
  StateOf(dial, 0).locked = 1;
  Build();
  // The locked flag belongs to the entry and reaches the object when that state is entered, so
  // state 0 is entered explicitly here.
  Object("Dial").EnterState(level);
  EXPECT_TRUE(Object("Dial").IsLocked());
  Object("Dial").OnEvent("click", level);
  EXPECT_EQ(Object("Dial").state, 1) << "its own rule runs while locked";
  Object("Key").OnEvent("click", level);
  EXPECT_FALSE(Object("Dial").IsLocked());
}

TEST_F(PuzzleTest, EnteringAStateQueuesActionsGivesItemsAndTellsTheTaskList) {
  PuzzleObjectDesc& chest = Place("Chest", PuzzleObjectDesc::kClick, {0, 1});
  PlaceState& open = StateOf(chest, 1);
  // Only "5" gets an action record below; "9" is there to show that a number without one doesn't
  // stop the rest of the entry.
  open.actions = {PooledString("5"), PooledString("9")};
  open.item = PooledString("OBJ_coin");
  open.itemCount = 2;
  open.dialogPath = "Dialogs/opened.xml";
  ObjectStateChange show;
  show.path = PooledString("Lid");
  show.state = 1;
  open.objectChanges.push_back(show);
  Describe("Lid", PuzzleObjectDesc::kAnima);
  PuzzleAction& action = level.actions.emplace_back();
  action.num = PooledString("5");
  action.delay = 0.25f;
  Build();
  // Lid starts disabled so that the object change to state 1 has a visible effect.
  Object("Lid").enabled = GameObjectPuzzle::kDisabled;
  Object("Chest").OnEvent("click", level);
  ASSERT_EQ(level.queued.size(), 1u) << "an action number without a record is skipped";
  EXPECT_EQ(level.queued[0], std::make_pair(std::string("5"), 0.25f));
  ASSERT_EQ(level.items.size(), 1u);
  EXPECT_EQ(level.items[0].item, "OBJ_coin");
  EXPECT_EQ(level.items[0].count, 2);
  EXPECT_EQ(Object("Lid").enabled, GameObjectPuzzle::kEnabled);
  // The task list hears the object's name and the new state number, joined by a dot.
  EXPECT_EQ(level.taskEvents, std::vector<std::string>{"Chest.1"});
  EXPECT_EQ(level.puzzleDialogs, std::vector<std::string>{"Dialogs/opened.xml"});

  level.effectsKind = 0;  // still starting: no dialog yet
  // Two clicks are needed to enter state 1 again: the first goes back to 0, which has no dialog,
  // and the second would open the dialog if effectsKind allowed it.
  Object("Chest").OnEvent("click", level);
  Object("Chest").OnEvent("click", level);
  EXPECT_EQ(level.puzzleDialogs.size(), 1u);
}

TEST_F(PuzzleTest, PlacesThatChangeEachOtherInACircleStopWithAContentError) {
  for (const char* name : {"Ping", "Pong"}) {
    PuzzleObjectDesc& place = Place(name, PuzzleObjectDesc::kClick, {0, 1});
    PlaceStateChange change;
    change.operation = PlaceStateChange::kPlus;
    change.place = PooledString(std::string(name) == "Ping" ? "Pong" : "Ping");
    change.state = 1;
    // The change is put on both states of both places, so each entry triggers the other place
    // whatever state it is in, and the chain has no natural end.
    for (PlaceState& entry : place.states) entry.placeChanges.push_back(change);
  }
  Build();
  const int errors = ContentErrorCount();
  Object("Ping").OnEvent("click", level);
  // The whole chain reports one error, not one for each nested change. The count is compared with
  // its earlier value, so errors from before the click don't matter.
  EXPECT_EQ(ContentErrorCount(), errors + 1);
  EXPECT_NE(LastContentError().find("circle"), std::string::npos);
  // Entering a state sends a task event, so the number of events shows how deep the chain went:
  // the click itself plus at most kMaxChangeDepth changes.
  EXPECT_LE(level.taskEvents.size(), static_cast<size_t>(GameObjectPuzzle::kMaxChangeDepth) + 1);
}

TEST_F(PuzzleTest, ATangramWithNoPiecesIsLaidAtOnce) {
  Place("Frame", PuzzleObjectDesc::kTangram, {0, 1});
  Build();
  // With no pieces to wait for, the event itself completes the frame and moves it from 0 to 1.
  Object("Frame").OnEvent("tangram", level);
  EXPECT_EQ(Object("Frame").state, 1);
}

TEST_F(PuzzleTest, MovesTurnsAndColoursRunToTheirTargetsAndClearTheTag) {
  Describe("Lid", PuzzleObjectDesc::kAnima);
  Build(100.0f, 50.0f);
  GameObjectPuzzle& lid = Object("Lid");
  lid.animTag = 4;
  // The move is relative to the starting height: 50 - 120 = -70. The move and the turn last 1
  // second, the colour change half a second.
  lid.MoveTo(0.0f, -120.0f, 0.0f, 1.0f, true, 2);
  lid.RotateTo(-15, 1.0f, false, 0);
  lid.ColorTo(Color(255, 255, 255, 0), 0.5f);
  EXPECT_EQ(lid.rotDirection, -1);
  lid.Update(&level, 0.5f);
  // Halfway through, only the range is checked, so the test doesn't depend on the shape of the
  // motion.
  EXPECT_GT(lid.GetPos().y, -70.0f);
  EXPECT_LT(lid.GetPos().y, 50.0f);
  EXPECT_FALSE(lid.colouring);
  EXPECT_EQ(lid.colour[3], 0.0f);
  // The tag stays while the move and the turn are still running, although the colour change has
  // finished.
  EXPECT_EQ(lid.animTag, 4);
  // The two steps add up to 1.1 seconds, past the end, so this also shows that the lid stops on
  // its target and doesn't overshoot.
  lid.Update(&level, 0.6f);
  EXPECT_FALSE(lid.moving);
  EXPECT_FALSE(lid.rotating);
  EXPECT_FLOAT_EQ(lid.GetPos().y, -70.0f);
  EXPECT_NEAR(lid.GetAnima()->GetSprite()->angle, -15.0f * 3.14159265f / 180.0f, 1e-4f);
  EXPECT_EQ(lid.animTag, -1);
}

TEST_F(PuzzleTest, TurnsTakeTheShorterWay) {
  Describe("Wheel", PuzzleObjectDesc::kAnima);
  Build();
  GameObjectPuzzle& wheel = Object("Wheel");
  const struct {
    float from;
    int to;
    int direction;
    float span;
  } table[] = {{0.0f, 90, 1, 90.0f}, {0.0f, 270, -1, 90.0f}, {90.0f, 0, -1, 90.0f}, {350.0f, 10, 1, 20.0f}};
  for (const auto& row : table) {
    // The sprite keeps its angle in radians, while RotateTo takes whole degrees.
    wheel.GetAnima()->GetSprite()->angle = row.from * 3.14159265f / 180.0f;
    wheel.RotateTo(row.to, 1.0f, false, -1);
    EXPECT_EQ(wheel.rotDirection, row.direction) << row.from << " -> " << row.to;
    EXPECT_FLOAT_EQ(wheel.rotSpan, row.span);
    // No Update runs to finish the turn, so it is ended by hand before the next row.
    wheel.rotating = false;
  }
}

TEST_F(PuzzleTest, ADraggedPieceStaysOnTheBoardAndAwayFromTheCorners) {
  Piece("Gear");
  Build();
  GameObjectPuzzle& gear = Object("Gear");  // 40 x 20
  for (float scale : {1.0f, 2.0f}) {
    level.scale = scale;
    const Vector2 corner = gear.ClampDragPosition(-50.0f, -50.0f, level);
    // Half the gear's size is 20 x 10, and a point that far in would be only about 22 from the
    // corner, so the corner distance is a limit of its own. It grows with the scale: 55, then 110.
    EXPECT_GE(std::hypot(corner.x, corner.y), 55.0f * scale - 0.01f);
    const Vector2 inside = gear.ClampDragPosition(500.0f, 2000.0f, level);
    EXPECT_EQ(inside.x, 500.0f);
    // The lower limit is the board height less half the gear's height, 758, and it is the same at
    // both scales.
    EXPECT_EQ(inside.y, 768.0f - 10.0f);
  }
}

TEST_F(PuzzleTest, TheMagnetGlowPulsesOnce) {
  Describe("cursor_magnet", PuzzleObjectDesc::kAnima);
  Build();
  GameObjectPuzzle& magnet = Object("cursor_magnet");
  float highest = 0.0f;
  // Forty frames of 0.1 are 4 seconds, enough for the glow to rise and fall completely.
  for (int frame = 0; frame < 40; ++frame) {
    magnet.Update(&level, 0.1f);
    highest = std::max(highest, magnet.magnetAlpha);
  }
  EXPECT_EQ(highest, 255.0f);
  // A value below zero marks the pulse as over, and later updates leave it alone; otherwise the
  // glow would start again.
  EXPECT_LT(magnet.magnetAlpha, 0.0f);
  const float after = magnet.magnetAlpha;
  magnet.Update(&level, 1.0f);
  EXPECT_EQ(magnet.magnetAlpha, after);
}

TEST_F(PuzzleTest, AWaitingObjectIsEnabledOnceEverythingItWaitsForIsRight) {
  Describe("Lid", PuzzleObjectDesc::kAnima);
  PuzzleObjectDesc& dial = Place("Dial", PuzzleObjectDesc::kClick, {0, 1});
  StateOf(dial, 1).right = 1;
  Build();
  GameObjectPuzzle& lid = Object("Lid");
  lid.enabled = GameObjectPuzzle::kWaiting;
  lid.waitFor = {&Object("Dial")};
  // The waiting object checks its list in its own Update, so it changes on the first update after
  // Dial becomes right, not at the click itself.
  lid.Update(&level, 0.1f);
  EXPECT_EQ(lid.enabled, GameObjectPuzzle::kWaiting);
  Object("Dial").OnEvent("click", level);
  lid.Update(&level, 0.1f);
  EXPECT_EQ(lid.enabled, GameObjectPuzzle::kEnabled);
  EXPECT_TRUE(lid.waitFor.empty());
}

TEST_F(PuzzleTest, TheSavedRecordRestoresTheObject) {
  PuzzleObjectDesc& dial = Place("Dial", PuzzleObjectDesc::kClick, {0, 1, 2});
  StateOf(dial, 2).right = 1;
  Piece("Gear");
  Build();
  GameObjectPuzzle& saved = Object("Dial");
  saved.OnEvent("click", level);
  saved.OnEvent("click", level);
  saved.collected = {"x"};
  saved.mountedOn = &Object("Gear");
  saved.waitFor = {&Object("Gear")};
  saved.SetGlobalPos(300.0f, 200.0f, 7.0f);
  saved.colour[3] = 128.0f;
  PuzzleObjectSaveState record;
  saved.SaveState(record);
  EXPECT_EQ(record.name, "Dial");
  EXPECT_EQ(record.state, 2);
  EXPECT_EQ(record.right, 1);

  // The right flag is kept in the description, not in the object, so it has to be cleared there.
  // Both references name the same Dial, and each value checked later is first overwritten so that
  // only the record can bring it back.
  descriptions.front().right = 0;
  GameObjectPuzzle& fresh = Object("Dial");
  fresh.state = 0;
  fresh.mountedOn = nullptr;
  fresh.waitFor.clear();
  fresh.SetGlobalPos(0.0f, 0.0f, 0.0f);
  fresh.animTag = 3;
  fresh.RestoreState(record, level);
  EXPECT_EQ(fresh.state, 2);
  EXPECT_TRUE(fresh.IsRight());
  EXPECT_EQ(fresh.mountedOn, &Object("Gear"));
  EXPECT_EQ(fresh.waitFor.size(), 1u);
  EXPECT_FLOAT_EQ(fresh.GetPos().x, 300.0f);
  EXPECT_EQ(fresh.colour[3], 128.0f);
  // Restoring drops a leftover animation tag to -1, the value a finished animation also leaves.
  EXPECT_EQ(fresh.animTag, -1);
}

TEST_F(PuzzleTest, ADamagedRecordLeavesTheStartingValues) {
  Place("Dial", PuzzleObjectDesc::kClick, {0, 1, 2});
  Build();
  GameObjectPuzzle& dial = Object("Dial");
  PuzzleObjectSaveState good;
  dial.SaveState(good);
  // NaN compares false with any limit, so a check that only asks whether a value is too small or
  // too large would let it through.
  const float nan = std::numeric_limits<float>::quiet_NaN();
  // Each copy has one broken field in an otherwise good record, so the single error counted below
  // comes from that field. State 9 isn't among Dial's 0, 1 and 2, and a colour of 300 is above
  // 255.
  std::vector<PuzzleObjectSaveState> damaged(5, good);
  damaged[0].state = 9;
  damaged[1].position[0] = nan;
  damaged[2].colour[1] = 300.0f;
  damaged[3].enabled = 7;
  damaged[4].scale = nan;
  for (const PuzzleObjectSaveState& record : damaged) {
    const int errors = ContentErrorCount();
    // The same dial takes all the records in turn, so a bad state, position or colour that slipped
    // in would fail the checks below.
    dial.RestoreState(record, level);
    EXPECT_EQ(ContentErrorCount(), errors + 1);
    EXPECT_EQ(dial.state, 0);
    EXPECT_FLOAT_EQ(dial.GetPos().x, 100.0f);
    EXPECT_EQ(dial.colour[1], 255.0f);
  }
}

}  // namespace
