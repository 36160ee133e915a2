// The hidden-object rules beyond a plain find: a key's parts carried to it,
// a container opened and emptied, an applicable object or the held
// belt-pack item given to a character, a jump to another level, a locking
// object, the glow pulse, and the navigation tutorial's steps.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "framework/tiles_atlas.h"
#include "game/app/achievement_manager.h"
#include "game/app/level_info.h"
#include "game/app/profile_access.h"
#include "game/play/game_object_links.h"
#include "tests/game/play/hidden_object_fixture.h"

namespace {

class HiddenObjectRulesTest : public BoardNormalFXTest {
 protected:
  // A key at (500, 300) with two parts lying at x 100 and 200.
  GameObjectNormal& AddLantern() {
    GameObjectNormal& key = Add("Hall.Lantern", kKeyObj, 500.0f, 300.0f);
    GameObjectDesc& keyDesc = descriptions.back();
    keyDesc.accessiblePieces = 2;
    GameObjectNormal& handle = Add("Hall.Handle", kSimple, 200.0f);
    descriptions.back().priority = 5;
    descriptions.back().keyIndex = keyDesc.index;
    GameObjectNormal& glass = Add("Hall.Glass", kSimple, 100.0f);
    descriptions.back().priority = 3;
    descriptions.back().keyIndex = keyDesc.index;
    LinkNormalObjects(objects, level);
    EXPECT_EQ(key.children.size(), 2u);
    (void)handle;
    (void)glass;
    return key;
  }
  // A drawer at (300, 300) holding a coin at the same place.
  GameObjectNormal& AddDrawer() {
    GameObjectNormal& drawer = Add("Hall.Drawer", kContObj, 300.0f, 300.0f);
    Add("Hall.Coin", kFreeObj, 300.0f, 300.0f);
    level.containerChildren.push_back({PooledString("Hall.Drawer"), PooledString("Hall.Coin")});
    LinkNormalObjects(objects, level);
    return drawer;
  }
  GameObjectNormal& Named(const std::string& name) {
    for (const auto& object : objects)
      if (object->GetName() == name) return *object;
    ADD_FAILURE() << name;
    return *objects.front();
  }
  void Frames(int count, float seconds = 0.125f) {
    for (int i = 0; i < count; ++i) fx->Update(host, seconds);
  }

  LevelInfo level;
};

TEST_F(HiddenObjectRulesTest, AKeysPartsAreOrderedByPriorityAndTheFirstFewRevealed) {
  GameObjectNormal& key = AddLantern();
  EXPECT_EQ(key.children[0].child->GetName(), "Hall.Glass");
  EXPECT_EQ(key.children[1].child->GetName(), "Hall.Handle");
  EXPECT_TRUE(key.children[0].accessible);
  EXPECT_TRUE(key.children[1].accessible);
  EXPECT_EQ(key.children[1].child->indexInParent, 1);
  EXPECT_EQ(key.children[1].child->parent, &key);
  EXPECT_TRUE(key.children[1].child->CanBeFound(false));
}

TEST_F(HiddenObjectRulesTest, ATapNearAKeysCentreHitsIt) {
  GameObjectNormal& key = AddLantern();
  const struct {
    int x, y;
    bool hit;
  } taps[] = {{559, 300, true}, {561, 300, false}, {500, 241, true}, {500, 239, false}};
  for (const auto& t : taps) EXPECT_EQ(key.HitKeySlot(-1, {t.x, t.y}), t.hit) << t.x << "," << t.y;
}

TEST_F(HiddenObjectRulesTest, PartsCarriedToTheirKeyFindItWhenAllAreIn) {
  GameObjectNormal& key = AddLantern();
  GameObjectNormal& glass = Named("Hall.Glass");
  GameObjectNormal& handle = Named("Hall.Handle");
  PressAndRelease(100);  // lifts the glass; its own release leaves it carried
  EXPECT_TRUE(glass.carried);
  EXPECT_EQ(board.play.carried, &glass);
  PressAndRelease(550, 300);  // dropped on the key's centre
  EXPECT_EQ(glass.GetState(), GameObjectNormal::kFound);
  EXPECT_FALSE(glass.carried);
  EXPECT_EQ(board.play.carried, nullptr);
  EXPECT_TRUE(key.selected);
  Frames(1);
  EXPECT_EQ(key.GetState(), GameObjectNormal::kActive);  // a part is still out
  PressAndRelease(200);
  PressAndRelease(500, 300);
  EXPECT_EQ(handle.GetState(), GameObjectNormal::kFound);
  Frames(1);
  EXPECT_EQ(key.GetState(), GameObjectNormal::kFound);
  EXPECT_TRUE(host.marks.empty());
}

TEST_F(HiddenObjectRulesTest, APartDroppedAwayFromItsKeyIsLetGoAndPunished) {
  AddLantern();
  GameObjectNormal& glass = Named("Hall.Glass");
  PressAndRelease(100);
  PressAndRelease(900);
  EXPECT_EQ(glass.GetState(), GameObjectNormal::kActive);
  EXPECT_FALSE(glass.carried);
  EXPECT_EQ(board.play.carried, nullptr);
  EXPECT_EQ(host.marks.size(), 1u);
}

TEST_F(HiddenObjectRulesTest, PartsFlyOntoTheCircleForTimesThatShrinkWithTheirIndex) {
  GameObjectNormal& key = AddKey("Hall.Key", 3);
  key.description->step = 0.71f;
  LinkNormalObjects(objects, level);
  key.Update(&board, 0.5f);
  EXPECT_FLOAT_EQ(key.children[0].flight, 0.5f);
  EXPECT_NEAR(key.children[2].flight, 0.463f, 0.001f);
  key.Update(&board, 0.5f);
  EXPECT_NEAR(key.children[0].flight, 0.621f, 0.001f);
}

TEST_F(HiddenObjectRulesTest, AContainerOpensByATapAndItsContentIsFoundInsideIt) {
  GameObjectNormal& drawer = AddDrawer();
  GameObjectNormal& coin = Named("Hall.Coin");
  EXPECT_EQ(coin.Container(), &drawer);
  Tap(300, 300);
  EXPECT_TRUE(drawer.open);
  EXPECT_EQ(board.play.openContainer, &drawer);
  EXPECT_EQ(coin.GetState(), GameObjectNormal::kActive);
  PressAndRelease(300, 300);
  EXPECT_EQ(coin.GetState(), GameObjectNormal::kFound);
  // Emptied, it shuts.
  EXPECT_FALSE(drawer.open);
  EXPECT_EQ(board.play.openContainer, nullptr);
  EXPECT_TRUE(host.marks.empty());
}

// A tap in the close zone at an open container's bottom edge (strictly
// within 81 pixels of its centre, from 10 above to 15 below the edge)
// closes it; a tap anywhere else beside the frame is taken and does nothing
// else: the container stays open, its contents as they were, and no mark
// shows however often. A tap on the frame goes on to the contents.
TEST_F(HiddenObjectRulesTest, OnlyTheCloseZoneClosesTheContainerATapBesideItDoesNothing) {
  GameObjectNormal& drawer = AddDrawer();
  GameObjectNormal& coin = Named("Hall.Coin");
  const Stage::TRect<int> frame = drawer.ContainerFrameRect();
  const int centre = frame.x + frame.width / 2, bottom = frame.y + frame.height;
  const struct {
    int x, y;
    bool closes;
  } taps[] = {{centre + 80, bottom + 14, true},   {centre - 80, bottom - 9, true},
              {centre + 81, bottom + 5, false},   {centre, bottom + 15, false},
              {frame.x - 40, frame.y, false},     {centre, frame.y - 30, false},
              {frame.x + frame.width + 1, frame.y + 1, false}};
  Tap(300, 300);
  for (const auto& t : taps) {
    ASSERT_TRUE(drawer.open);
    Tap(t.x, t.y);
    EXPECT_EQ(drawer.open, !t.closes) << t.x - centre << "," << t.y - bottom;
    EXPECT_EQ(board.play.openContainer == &drawer, !t.closes);
    EXPECT_EQ(coin.GetState(), GameObjectNormal::kActive);
    EXPECT_TRUE(host.marks.empty());
    if (t.closes) Tap(300, 300);
  }
  Tap(frame.x + 1, frame.y + 1);
  EXPECT_EQ(coin.GetState(), GameObjectNormal::kFound);
}

TEST_F(HiddenObjectRulesTest, AContentOfAClosedContainerIsNotReached) {
  AddDrawer();
  GameObjectNormal& coin = Named("Hall.Coin");
  fx->RefreshHover(host, 300, 300);
  EXPECT_NE(fx->hovered, &coin);
}

// Given what he wants or not, the character answers that, never with what
// a tap on him says (he does not ask for what he was just given).
TEST_F(HiddenObjectRulesTest, AnApplicableObjectGivenToItsCharacterFindsBoth) {
  GameObjectNormal& scroll = Add("Hall.Scroll", kApplicableObj, 100.0f);
  GameObjectNormal& rag = Add("Hall.Rag", kApplicableObj, 200.0f);
  GameObjectNormal& keeper = Add("Hall.Keeper", kCharacterObj, 400.0f);
  descriptions.back().applicableObj = PooledString("Scroll");
  descriptions.back().wrongDialogs.entries = {{"res/wrong.xml", true}};
  descriptions.back().clickDialogs.entries = {{"res/asks.xml", true}};
  PressAndRelease(200);  // the wrong thing: the keeper says so and it stays on the pointer
  PressAndRelease(400);
  EXPECT_EQ(host.dialogs, std::vector<std::string>{"res/wrong.xml"});
  EXPECT_TRUE(rag.carried);
  EXPECT_EQ(keeper.GetState(), GameObjectNormal::kActive);
  PressAndRelease(900, 300);  // let go
  EXPECT_FALSE(rag.carried);
  PressAndRelease(100);
  PressAndRelease(400);
  EXPECT_EQ(keeper.GetState(), GameObjectNormal::kFound);
  EXPECT_EQ(scroll.GetState(), GameObjectNormal::kFound);
  EXPECT_FALSE(scroll.carried);
  EXPECT_EQ(host.dialogs, std::vector<std::string>{"res/wrong.xml"});
}

TEST_F(HiddenObjectRulesTest, TheHeldItemFindsTheCharacterThatWantsIt) {
  GameObjectNormal& keeper = Add("Hall.Keeper", kCharacterObj, 400.0f);
  descriptions.back().wrongDialogs.entries = {{"res/wrong.xml", true}};
  descriptions.back().item = PooledString("OBJ_scroll");
  host.heldItem = "OBJ_key";
  Tap(400);  // the wrong item: it stays on the pointer, unpunished
  EXPECT_EQ(host.heldItem, "OBJ_key");
  EXPECT_TRUE(host.marks.empty());
  Tap(400);  // again: it goes back to its slot and the mark shows
  EXPECT_EQ(host.heldReturns, std::vector<int>{0});
  EXPECT_EQ(host.marks.size(), 1u);
  host.heldItem = "OBJ_scroll";
  Tap(400);
  EXPECT_EQ(keeper.GetState(), GameObjectNormal::kFound);
  EXPECT_EQ(host.heldReturns, (std::vector<int>{0, -1}));  // used up
}

// An item used on its target, from the belt pack or carried, reaches the
// saved file in one write with every find it makes: a program ended at any
// moment leaves the item's use and its finds together.
TEST_F(HiddenObjectRulesTest, AnItemUsedOnItsTargetIsWrittenOnceWithTheFindsItMakes) {
  GameObjectNormal& keeper = Add("Hall.Keeper", kCharacterObj, 400.0f);
  descriptions.back().item = PooledString("OBJ_scroll");
  GameObjectNormal& scroll = Add("Hall.Scroll", kApplicableObj, 600.0f);
  GameObjectNormal& guard = Add("Hall.Guard", kCharacterObj, 800.0f);
  descriptions.back().applicableObj = PooledString("Scroll");
  const struct {
    const char* what;
    std::vector<GameObjectNormal*> finds;
    bool itemUsed;
    std::function<void()> act;
  } cases[] = {
      {"the held belt-pack item on the character that wants it", {&keeper}, true,
       [&] {
         host.heldItem = "OBJ_scroll";
         Tap(400);
       }},
      {"a carried object on its character", {&scroll, &guard}, false,
       [&] {
         PressAndRelease(600);
         PressAndRelease(800);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.heldReturns.clear();
    std::vector<std::string> writes;  // what the file holds at each write
    board.onSave = [&] {
      int found = 0;
      for (const GameObjectNormal* object : c.finds) found += object->GetState() >= GameObjectNormal::kFound;
      const bool used = std::find(host.heldReturns.begin(), host.heldReturns.end(), -1) != host.heldReturns.end();
      writes.push_back(std::to_string(found) + " found" + (used ? ", the item used" : ""));
    };
    c.act();
    board.onSave = nullptr;
    EXPECT_EQ(writes, std::vector<std::string>{std::to_string(c.finds.size()) + " found" +
                                               (c.itemUsed ? ", the item used" : "")});
  }
}

TEST_F(HiddenObjectRulesTest, AHeldItemDraggedOutAndDroppedUselesslyGoesBackToItsSlot) {
  GameObjectNormal& keeper = Add("Hall.Keeper", kCharacterObj, 400.0f);
  descriptions.back().item = PooledString("OBJ_scroll");
  for (const int x : {100, 400}) {  // nothing there; a character that wants another item
    host.heldItem = "OBJ_key";
    host.heldReturns.clear();
    fx->MouseDown(host, x, 50);
    fx->dragging = true;  // the belt pack says so while the finger moves
    fx->MouseUp(host, 0, x, 50, 0);
    EXPECT_TRUE(host.heldItem.empty()) << x;
    EXPECT_EQ(host.heldReturns, std::vector<int>{0}) << x;
  }
  EXPECT_EQ(host.marks.size(), 1u);  // the second useless release is punished, as a tap's is
  // Dragged onto the character that wants it, it is used.
  host.heldItem = "OBJ_scroll";
  fx->MouseDown(host, 400, 50);
  fx->dragging = true;
  fx->MouseUp(host, 0, 400, 50, 0);
  EXPECT_EQ(keeper.GetState(), GameObjectNormal::kFound);
  EXPECT_EQ(host.heldReturns, (std::vector<int>{0, -1}));
}

// A tap on a jump object opens its level, unless the release also lies over
// the belt pack or an achievement's notice shows: then it is a miss.
TEST_F(HiddenObjectRulesTest, AJumpObjectOpensItsLevelUnlessOverTheBeltPackOrWhileANoticeShows) {
  GameObjectNormal& box = Add("Hall.Box", kJumpObj, 400.0f);
  descriptions.back().targetLevel = PooledString("Box");
  AchievementManager* achievements = AchievementManager::Instance();
  ASSERT_NE(achievements, nullptr);
  const struct {
    const char* what;
    bool overBeltPack;
    bool notice;
    bool followed;
  } cases[] = {{"over the belt pack", true, false, false},
               {"while a notice shows", false, true, false},
               {"anywhere else", false, false, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    host.overBeltPack = c.overBeltPack;
    if (c.notice) achievements->Unlock(0);
    ASSERT_EQ(achievements->IsNotifying(), c.notice);
    fx->penaltyArmed = false;
    host.boardsVisited.clear();
    Tap(400);
    EXPECT_EQ(host.boardsVisited.size(), c.followed ? 1u : 0u);
    if (c.followed) EXPECT_EQ(host.boardsVisited[0], "Box");
    EXPECT_TRUE(fx->penaltyArmed);  // a miss arms the mark, as a follow's release does
    for (int frame = 0; frame < 2000 && achievements->IsNotifying(); ++frame) AchievementManager::UpdateGlobal(0.1f);
  }
  EXPECT_TRUE(host.marks.empty());
  EXPECT_EQ(box.GetState(), GameObjectNormal::kActive);
}

TEST_F(HiddenObjectRulesTest, WhileALockingObjectCanBeFoundEveryTapFindsIt) {
  GameObjectNormal& cup = Add("Hall.Cup", kFreeObj, 100.0f);
  GameObjectNormal& feather = Add("Hall.Feather", kFreeObj, 700.0f);
  descriptions.back().locking = 1;
  Tap(100);
  EXPECT_EQ(feather.GetState(), GameObjectNormal::kFound);
  EXPECT_EQ(cup.GetState(), GameObjectNormal::kActive);
  Tap(100);
  EXPECT_EQ(cup.GetState(), GameObjectNormal::kFound);
}

TEST_F(HiddenObjectRulesTest, TheGlowPulsesOnceEveryTenSecondsASecondApartByIndex) {
  GameObjectNormal& first = Add("Hall.a", kFreeObj, 100.0f);
  GameObjectNormal& second = Add("Hall.b", kFreeObj, 200.0f);
  const struct {
    GameObjectNormal* object;
    uint32_t ms;
    int glow;
  } cases[] = {{&first, 0, 0},      {&first, 1020, 255},   {&first, 2040, 0},    {&first, 9000, 0},
               {&first, 11020, 255}, {&first, 1516, 131}, {&second, 20, 255}, {&second, 1020, 5}};
  for (const auto& c : cases) EXPECT_EQ(c.object->Illumination(c.ms, nullptr), c.glow) << c.ms;
}

TEST_F(HiddenObjectRulesTest, AKeysCircleNamesThePartWhoseSlotIsUnderThePointer) {
  // A key at (500, 50) whose slots all lie on its centre (radius 0); part 0
  // has a slot picture, part 1 none.
  GameObjectNormal& key = Add("Hall.Lantern", kKeyObj, 500.0f);
  GameObjectDesc& keyDesc = descriptions.back();
  keyDesc.popupText = "OBJ_LANTERN";
  keyDesc.accessiblePieces = 2;
  keyDesc.rad = 0;
  Add("Hall.Glass", kSimple, 100.0f).description->keyIndex = keyDesc.index;
  Add("Hall.Handle", kSimple, 200.0f).description->keyIndex = keyDesc.index;
  LinkNormalObjects(objects, level);
  key.AddSprite(5, Stage::FindTile("res/levels/key"), 0.0f, 0.0f, 0.0f, 255, 1.0f, 1.0f);
  const struct {
    float glow;
    float pointerX;
    const char* glassText;
    std::string text;
  } cases[] = {
      {0.0f, 500.0f, "OBJ_GLASS", "OBJ_LANTERN"},   // the circle is closed
      {255.0f, 500.0f, "OBJ_GLASS", "OBJ_GLASS"},   // the glass's slot
      {255.0f, 500.0f, "", "Hall.Glass"},          // a part without text gives its name
      {255.0f, 900.0f, "OBJ_GLASS", "OBJ_LANTERN"},  // no slot there
  };
  for (const auto& c : cases) {
    key.glowAlpha = c.glow;
    board.pointerX = c.pointerX;
    key.children[0].child->description->popupText = c.glassText;
    EXPECT_EQ(key.GetTooltipText(), c.text) << c.glow << " " << c.pointerX;
  }
}

// On the hard difficulty a carried part lights the key it is brought near;
// a key already near stays lit while the pointer is within 49 pixels of one
// of its slots, whatever the slot shows there.
TEST_F(HiddenObjectRulesTest, AKeyNearTheCarriedPartStaysLitOverItsSlots) {
  const int difficulty = CurrentProfile().difficulty;
  EditCurrentProfile().difficulty = 1;
  GameObjectNormal& key = AddLantern();
  PressAndRelease(100);  // the glass is carried
  ASSERT_NE(board.play.carried, nullptr);
  key.glowAlpha = 255.0f;  // the circle is open
  const Vector2 slot = key.KeySlotPoint(0);
  const struct {
    bool near;
    float above;  // the pointer this far above the slot
    bool lit;
  } cases[] = {{true, 40.0f, true}, {true, 55.0f, false}, {false, 40.0f, false}};
  for (const auto& c : cases) {
    key.near = c.near;
    key.lit = false;
    fx->RefreshHover(host, static_cast<int>(std::lround(slot.x)),
                     static_cast<int>(std::lround(slot.y - c.above)));
    EXPECT_EQ(key.lit, c.lit) << c.near << " " << c.above;
    EXPECT_EQ(key.near, c.lit) << c.near << " " << c.above;
  }
  EditCurrentProfile().difficulty = difficulty;
}

// The first key the carried part passes lights up; the keys after it keep
// what they had.
TEST_F(HiddenObjectRulesTest, OnlyTheFirstKeyThePartPassesChanges) {
  const int difficulty = CurrentProfile().difficulty;
  EditCurrentProfile().difficulty = 1;
  GameObjectNormal& lantern = AddLantern();
  GameObjectNormal& lamp = Add("Hall.Lamp", kKeyObj, 800.0f, 300.0f);
  PressAndRelease(100);
  ASSERT_NE(board.play.carried, nullptr);
  lamp.near = lamp.lit = true;
  fx->RefreshHover(host, 500, 300);  // on the lantern, far from the lamp
  EXPECT_TRUE(lantern.lit);
  EXPECT_TRUE(lamp.near);
  EXPECT_TRUE(lamp.lit);
  fx->RefreshHover(host, 300, 600);  // near neither: both go out
  EXPECT_FALSE(lantern.near);
  EXPECT_FALSE(lamp.near);
  EXPECT_FALSE(lamp.lit);
  EditCurrentProfile().difficulty = difficulty;
}

TEST_F(HiddenObjectRulesTest, AnObjectNewlyUnderThePointerPlaysItsHoverAnimation) {
  Add("Hall.Clock", kFreeObj, 100.0f);
  descriptions.back().mouseOverAnima = PooledString("ClockTick");
  Add("Hall.Cup", kFreeObj, 300.0f);
  host.name = "Hall";
  fx->RefreshHover(host, 100, 50);
  fx->RefreshHover(host, 100, 50);  // still the same object: no second start
  fx->RefreshHover(host, 300, 50);  // the cup has no animation
  EXPECT_EQ(host.animasPlayed, std::vector<std::string>{"Hall.ClockTick"});
}

TEST_F(HiddenObjectRulesTest, TheNavigationTutorialOpensItsThreeDialogsInTurn) {
  const int32_t answer = CurrentProfile().progress.tutorialAnswer;
  EditCurrentProfile().progress.tutorialAnswer = 0;
  host.navPending = true;
  Frames(4);
  EXPECT_EQ(host.dialogs, (std::vector<std::string>{"res/locations/Demo/Hall/Dialogs/tutorial000.xml",
                                                    "res/locations/Demo/Hall/Dialogs/tutorial001.xml",
                                                    "res/locations/Demo/Hall/Dialogs/tutorial002.xml"}));
  EXPECT_EQ(host.navFinished, 1);
  EXPECT_FALSE(host.navPending);
  EditCurrentProfile().progress.tutorialAnswer = answer;
}

}  // namespace
