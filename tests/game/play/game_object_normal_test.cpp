// Hidden objects and puzzle objects as built so far: state changes and what
// they sound, links between objects (waiting hidden, birth after the delay
// and fade-in, "visible", "invertlink" auto-find), the fade-out to finished,
// the reveal of a key's next part, a container finding its children, the
// sound rules of the loop and mouse-over cues, the own music of a found
// object, names, and the links puzzle objects give but never take.
#include "game/play/game_object_normal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <list>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "engine/generator.h"
#include "framework/image.h"
#include "framework/view_rect.h"
#include "game/app/belt_pack_items.h"
#include "game/app/game_app_event.h"
#include "game/app/game_context.h"
#include "game/app/profile_access.h"
#include "game/app/settings.h"
#include "game/play/game_object_puzzle.h"
#include "tests/game/play/music_test_support.h"
#include "tests/game/play/object_test_support.h"

namespace {

using objecttest::CueSounds;

class EventLog : public Orix::Subscriber<Orix::GameAppEvent> {
 public:
  EventLog() { Orix::Generator<Orix::GameAppEvent>::Instance().Subscribe(this); }
  void OnEvent(Orix::GameAppEvent& event) override {
    if (event.kind == Orix::GameAppEvent::kAnimaFinished)
      names.push_back(*static_cast<const std::string*>(event.argument));
  }
  std::vector<std::string> names;
};

class GameObjectNormalTest : public objecttest::ObjectTest {
 protected:
  GameObjectDesc& Describe(const std::string& name, int kind = kFreeObj) {
    GameObjectDesc& desc = descriptions.emplace_back();
    desc.path = PooledString(name);
    desc.kind = kind;
    desc.fadeInPeriod = 0.5f;
    desc.fadeOutPeriod = 0.5f;
    return desc;
  }
  GameObjectNormal& Make(GameObjectDesc& desc, float x = 100.0f) {
    infos.push_back(animatest::MakeInfo("res/levels/pic", x, 50.0f));
    auto& object = *objects.emplace_back(std::make_unique<GameObjectNormal>());
    BoardAnima* anima = new BoardAnima(infos.back().get());
    board.scene->Add(anima->GetRoot());
    object.Init(&desc, anima, &board);
    return object;
  }
  // Two simple parts of the key, the first one found (or both), and the pictures of its circle.
  std::vector<GameObjectNormal*> GiveTwoParts(GameObjectNormal& key, bool bothFound) {
    std::vector<GameObjectNormal*> parts;
    for (int i = 0; i < 2; ++i) {
      GameObjectNormal& part = Make(Describe("Hall.piece" + std::to_string(i), kSimple));
      part.parent = &key;
      part.indexInParent = i;
      key.children.push_back({&part, bothFound || i == 0, 0.0f});
      parts.push_back(&part);
    }
    circlePicture.width = circlePicture.height = 10;
    for (int id = 1; id < 4 + 6 * 2; ++id) key.AddSprite(id, &circlePicture, 0.0f, 0.0f, 0.0f, 0, 1.0f, 1.0f);
    return parts;
  }
  Stage::Image circlePicture;
  static ObjectLink Link(uint8_t flags = 0, float delay = ObjectLink::kNoDelay) {
    ObjectLink link;
    link.flags = flags;
    link.delay = delay;
    return link;
  }
  static int PictureAlpha(GameObjectNormal& object) {
    return animatest::ParamsOf(*object.GetAnima()->GetSprite()).color->color.a;
  }
  // Steps of 1/8 s add up exactly.
  void Run(float seconds, float step = 0.125f) {
    for (float t = 0.0f; t < seconds - 1e-4f; t += step) {
      for (auto& object : objects) object->Update(&board, step);
    }
  }
  CueSounds& sounds() { return *app->sounds; }

  void TearDown() override {
    objects.clear();
    ObjectTest::TearDown();
  }

  std::list<GameObjectDesc> descriptions;
  std::vector<boost::intrusive_ptr<AnimaInfo>> infos;
  std::vector<std::unique_ptr<GameObjectNormal>> objects;
};

SoundDesc Sound(uint32_t event, const char* path) {
  SoundDesc sound;
  sound.event = event;
  sound.path = path;
  return sound;
}

TEST_F(GameObjectNormalTest, InitMakesItActiveAndSettingTheSameStateRunsNothing) {
  GameObjectDesc& desc = Describe("Hall.lamp");
  desc.sticked = 1;
  desc.sounds = {Sound(kSoundSolved, "solved"), Sound(kSoundSolved2, "solved2"),
                 Sound(kSoundUntilSolved, "loop")};
  GameObjectNormal& lamp = Make(desc);
  EXPECT_EQ(lamp.GetState(), GameObjectNormal::kActive);
  EXPECT_TRUE(lamp.selected);
  lamp.clock = 0.3f;
  lamp.SetState(GameObjectNormal::kActive);
  EXPECT_EQ(lamp.clock, 0.3f);
  EXPECT_TRUE(sounds().instances.empty());

  lamp.Update(&board, 0.1f);  // active: the loop plays
  ASSERT_EQ(sounds().Played(), std::vector<int>{CueSounds::kFirstId + 2});
  lamp.SetState(GameObjectNormal::kFound);
  EXPECT_EQ(lamp.clock, 0.0f);
  EXPECT_TRUE(sounds().instances[0]->detached);
  EXPECT_EQ(sounds().Played(),
            (std::vector<int>{CueSounds::kFirstId + 2, CueSounds::kFirstId, CueSounds::kFirstId + 1}));
}

TEST_F(GameObjectNormalTest, TheLoopOnlyPlaysWhileActiveAndIsNotRestartedAndMouseOverWaitsForItsEnd) {
  GameObjectDesc& desc = Describe("Hall.clock");
  desc.sounds = {Sound(kSoundUntilSolved, "tick"), Sound(kSoundMouseOver, "over")};
  GameObjectNormal& clock = Make(desc);
  clock.PlaySoundKind(kSoundUntilSolved);
  clock.PlaySoundKind(kSoundUntilSolved);
  EXPECT_EQ(sounds().instances.size(), 1u);
  clock.PlaySoundKind(kSoundMouseOver);
  clock.PlaySoundKind(kSoundMouseOver);
  EXPECT_EQ(sounds().instances.size(), 2u);
  sounds().instances[1]->playing = false;
  clock.PlaySoundKind(kSoundMouseOver);
  EXPECT_EQ(sounds().instances.size(), 3u);

  clock.StopAllSounds();
  clock.SetState(GameObjectNormal::kHidden);
  clock.PlaySoundKind(kSoundUntilSolved);
  EXPECT_EQ(sounds().instances.size(), 3u);
}

TEST_F(GameObjectNormalTest, ALinkedObjectWaitsHiddenThenIsBornAfterTheDelayAndTheFadeIn) {
  GameObjectNormal& key = Make(Describe("Hall.key"));
  GameObjectNormal& door = Make(Describe("Hall.door"));
  key.LinkTo(Link(0, 0.25f), &door);
  EXPECT_EQ(door.GetState(), GameObjectNormal::kHidden);
  EXPECT_EQ(door.waitList, std::vector<GameObjectNormal*>{&key});
  Run(1.0f);
  EXPECT_EQ(door.GetState(), GameObjectNormal::kHidden);
  EXPECT_EQ(PictureAlpha(door), 0);

  key.OnFound();
  EXPECT_EQ(key.GetState(), GameObjectNormal::kFound);
  Run(0.25f);  // the link delay
  EXPECT_EQ(PictureAlpha(door), 0);
  Run(0.375f);  // into the fade-in of 0.5 s
  EXPECT_EQ(door.GetState(), GameObjectNormal::kHidden);
  EXPECT_EQ(PictureAlpha(door), 127);
  Run(0.25f);
  EXPECT_EQ(door.GetState(), GameObjectNormal::kActive);
  EXPECT_TRUE(door.waitList.empty());
  EXPECT_EQ(PictureAlpha(door), 255);
}

TEST_F(GameObjectNormalTest, AVisibleLinkDrawsTheHiddenObjectAndAnInvertedOneIsFoundWithItsSource) {
  GameObjectNormal& lever = Make(Describe("Hall.lever"));
  GameObjectNormal& gate = Make(Describe("Hall.gate"));
  GameObjectNormal& bell = Make(Describe("Hall.bell"));
  lever.LinkTo(Link(ObjectLink::kVisible), &gate);
  lever.LinkTo(Link(ObjectLink::kInvertLink, 0.25f), &bell);
  EXPECT_TRUE(gate.visibleWhileHidden);
  EXPECT_EQ(bell.GetState(), GameObjectNormal::kActive);
  EXPECT_TRUE(bell.startsActive);
  Run(0.5f);
  EXPECT_EQ(PictureAlpha(gate), 255);  // drawn although hidden
  EXPECT_EQ(bell.GetState(), GameObjectNormal::kActive);

  EventLog events;
  lever.OnFound();
  Run(0.25f);  // the delay has to drop below 0
  EXPECT_EQ(bell.GetState(), GameObjectNormal::kActive);
  Run(0.125f);
  EXPECT_EQ(bell.GetState(), GameObjectNormal::kFound);
  EXPECT_EQ(events.names, (std::vector<std::string>{"Hall.lever", "Hall.bell"}));
}

TEST_F(GameObjectNormalTest, TheFadeOutEndsInFinishedAndTheObjectLeavesTheScene) {
  GameObjectDesc& quick = Describe("Hall.cup");
  quick.fadeOutPeriod = 0.0f;
  GameObjectNormal& cup = Make(quick);
  GameObjectNormal& vase = Make(Describe("Hall.vase"));
  ASSERT_EQ(board.scene->children.size(), 2u);
  cup.OnFound();
  cup.Update(&board, 0.01f);  // a fade-out of 0 ends in the first frame
  EXPECT_EQ(cup.GetState(), GameObjectNormal::kFinished);
  EXPECT_EQ(board.scene->children.size(), 1u);

  vase.OnFound();
  vase.Update(&board, 0.25f);
  EXPECT_EQ(vase.GetState(), GameObjectNormal::kFound);
  EXPECT_EQ(PictureAlpha(vase), 127);
  vase.Update(&board, 0.25f);
  EXPECT_EQ(vase.GetState(), GameObjectNormal::kFinished);
  EXPECT_TRUE(board.scene->children.empty());
}

// The level's state is saved (profile file and all) as soon as an object is
// found, before its fade, once per object: a second tap, its fade and its
// finish save nothing more.
TEST_F(GameObjectNormalTest, AFoundObjectSavesTheLevelStateAtOnceAndOnce) {
  GameObjectNormal& cup = Make(Describe("Hall.cup"));
  cup.OnFound();
  EXPECT_EQ(cup.GetState(), GameObjectNormal::kFound);
  EXPECT_EQ(board.levelSaves, 1);
  cup.OnFound();
  Run(1.0f);
  EXPECT_EQ(cup.GetState(), GameObjectNormal::kFinished);
  EXPECT_EQ(board.levelSaves, 1);
}

// A node's alpha and place, as the object left them.
int NodeAlpha(GameObjectNormal& object, int id) {
  Orix::SGxSprite* node = object.FindNode(id);
  return node ? animatest::ParamsOf(*node).color->color.a : -1;
}

// A key's circle opens with its glow: the big circle and the revealed parts
// show, the parts still hidden only their pins; a found part swaps its
// pictures for the found ones. Closed again, everything but the resting pin
// fades away.
TEST_F(GameObjectNormalTest, AKeysCircleAndItsPartsShowWithItsGlow) {
  GameObjectNormal& key = Make(Describe("Hall.chest", kKeyObj), 300.0f);
  const std::vector<GameObjectNormal*> parts = GiveTwoParts(key, false);
  key.lit = true;
  Run(8.0f);  // the glow grows to full at CircleSpeed per second
  ASSERT_EQ(key.glowAlpha, 255.0f);
  EXPECT_EQ(NodeAlpha(key, 2), 255);  // the big circle
  EXPECT_EQ(NodeAlpha(key, 3), 10);   // the pin rests
  // Part 0 is revealed and waits: its circle and picture, and its waiting pin.
  const std::vector<int> waiting = {0, 255, 255, 0, 255, 0};
  const std::vector<int> hidden = {0, 0, 0, 0, 255, 0};
  const std::vector<int> found = {255, 0, 0, 255, 0, 255};
  const auto partAlphas = [&](int part) {
    std::vector<int> alphas;
    for (int n = 0; n < 6; ++n) alphas.push_back(NodeAlpha(key, 4 + 6 * part + n));
    return alphas;
  };
  EXPECT_EQ(partAlphas(0), waiting);
  EXPECT_EQ(partAlphas(1), hidden);
  // Part 0 has landed on its slot, on the circle round the key.
  const Vector3 slot = key.FindNode(6)->pos;
  const Vector2 centre = key.GetPos();
  EXPECT_GT(std::hypot(slot.x - centre.x, slot.y - centre.y), 50.0f);

  parts[0]->SetState(GameObjectNormal::kFound);
  Run(0.125f);
  EXPECT_EQ(partAlphas(0), found);
  key.lit = false;
  Run(8.0f);
  EXPECT_EQ(NodeAlpha(key, 2), 0);
  EXPECT_EQ(partAlphas(0), std::vector<int>(6, 0));
}

// An open container shows its frame and close button as far as it is open.
TEST_F(GameObjectNormalTest, AnOpenContainersFrameAndCloseButtonShow) {
  GameObjectNormal& drawer = Make(Describe("Hall.drawer", kContObj));
  GameObjectNormal& coin = Make(Describe("Hall.coin", kSimple));
  drawer.children.push_back({&coin, true, 0.0f});
  coin.inContainer = true;
  coin.children.push_back({&drawer, true, 0.0f});
  Stage::Image picture;
  picture.width = picture.height = 10;
  for (int id = 1; id <= 3; ++id) drawer.AddSprite(id, &picture, 0.0f, 0.0f, 0.0f, 0, 1.0f, 1.0f);
  Run(0.125f);
  EXPECT_EQ(NodeAlpha(drawer, 2), 0);
  EXPECT_EQ(NodeAlpha(drawer, 3), 0);
  drawer.open = true;
  Run(2.0f);
  EXPECT_EQ(NodeAlpha(drawer, 2), 255);
  EXPECT_EQ(NodeAlpha(drawer, 3), 255);
  drawer.open = false;
  Run(2.0f);
  EXPECT_EQ(NodeAlpha(drawer, 3), 0);
}

TEST_F(GameObjectNormalTest, AFoundPartRevealsTheNextHiddenPartOfItsKeyOnly) {
  GameObjectNormal& key = Make(Describe("Hall.chest", kKeyObj));
  std::vector<GameObjectNormal*> parts;
  for (int i = 0; i < 4; ++i) {
    GameObjectNormal& part = Make(Describe("Hall.piece" + std::to_string(i), kSimple));
    part.parent = &key;
    part.indexInParent = i;
    key.children.push_back({&part, i == 0, 0.5f});
    parts.push_back(&part);
  }
  key.children[2].accessible = true;
  parts[0]->SetState(GameObjectNormal::kFound);
  EXPECT_TRUE(key.children[1].accessible);
  EXPECT_EQ(key.children[1].flight, 0.0f);
  EXPECT_FALSE(key.children[3].accessible);
  EXPECT_TRUE(key.touched);
  EXPECT_TRUE(parts[1]->IsAccessibleInParent());
  EXPECT_FALSE(parts[3]->IsAccessibleInParent());
  parts[2]->SetState(GameObjectNormal::kFound);
  EXPECT_TRUE(key.children[3].accessible);
  EXPECT_EQ(parts[0]->GetTooltipText(), "");  // key parts have no tooltip
}

// A part that comes into play inside the open container is taken out of it
// on the pointer, and a key that comes into play on the level shown puts
// the whole level in view; both stop a hint in flight (a key only when born).
TEST_F(GameObjectNormalTest, ComingIntoPlayStopsAFlyingHintAndAKeyShowsTheWholeLevel) {
  const Stage::ViewRect whole(0.0f, 0.0f, 1024.0f, 768.0f), zoomed(100.0f, 100.0f, 400.0f, 300.0f);
  Stage::SetWorldBounds(whole);
  const struct {
    const char* name;
    int kind;
    bool inOpenContainer;
    bool currentLevel;
    bool carried;
    bool wholeView;
  } cases[] = {
      {"Hall.coin", kSimple, true, true, true, false},    // out of the drawer: the view glides back
      {"Hall.chest", kKeyObj, false, true, false, true},  // at once
      {"Hall.box", kKeyObj, false, false, false, false},  // a level not shown keeps the view
      {"Hall.cup", kFreeObj, false, true, false, false},
  };
  for (const auto& c : cases) {
    GameObjectNormal& source = Make(Describe(c.name + std::string("_source")));
    GameObjectNormal& object = Make(Describe(c.name, c.kind));
    GameObjectNormal& drawer = Make(Describe(c.name + std::string("_drawer"), kContObj));
    source.LinkTo(Link(), &object);
    if (c.inOpenContainer) {
      object.inContainer = true;
      object.children.push_back({&drawer, true, 0.0f});
      drawer.open = true;
      board.play.openContainer = &drawer;
    }
    board.currentLevel = c.currentLevel;
    board.hintResets = 0;
    Stage::SetViewRect(zoomed, true);
    source.OnFound();
    Run(1.0f);
    ASSERT_EQ(object.GetState(), GameObjectNormal::kActive) << c.name;
    EXPECT_EQ(object.carried, c.carried) << c.name;
    EXPECT_EQ(board.hintResets, c.inOpenContainer || c.kind == kKeyObj ? 1 : 0) << c.name;
    EXPECT_EQ(Stage::GetViewRect() == whole, c.wholeView) << c.name;
    EXPECT_EQ(Stage::GetViewMoveFactor() > 0.0f, c.inOpenContainer) << c.name;
    board.play = HiddenObjectPlay();
  }
  Stage::SetViewRect(whole, true);
}

// Its fade over, a part sparkles where its picture rides on its key's circle.
TEST_F(GameObjectNormalTest, AFinishedPartLeavesFromItsSlotOnTheKey) {
  GameObjectNormal& key = Make(Describe("Hall.chest", kKeyObj), 300.0f);
  const std::vector<GameObjectNormal*> parts = GiveTwoParts(key, true);
  key.lit = true;
  Run(8.0f);  // the glow is full and the parts have landed on their slots
  parts[1]->OnFound();
  Run(1.0f);
  ASSERT_EQ(parts[1]->GetState(), GameObjectNormal::kFinished);
  const Vector3 slot = key.FindNode(6 * 1 + 6)->pos;
  EXPECT_EQ(parts[1]->GetGlobalPos(), Vector3(slot.x, slot.y, GameObject::kDefaultDepth));
  EXPECT_NE(parts[0]->GetPos(), parts[1]->GetPos());
}

TEST_F(GameObjectNormalTest, AFoundContainerFindsItsRemainingChildren) {
  GameObjectNormal& box = Make(Describe("Hall.box", kContObj));
  GameObjectNormal& ring = Make(Describe("Hall.ring"));
  GameObjectNormal& coin = Make(Describe("Hall.coin"));
  coin.SetState(GameObjectNormal::kFinished);
  box.children = {{&ring, true, 0.0f}, {&coin, true, 0.0f}};
  box.OnFound();
  EXPECT_EQ(ring.GetState(), GameObjectNormal::kFound);
  EXPECT_EQ(coin.GetState(), GameObjectNormal::kFinished);
}

TEST_F(GameObjectNormalTest, NamesAndTexts) {
  GameObjectDesc& desc = Describe("Hall.old_map");
  desc.popupText = "An old map";
  GameObjectNormal& map = Make(desc);
  EXPECT_EQ(map.GetName(), "Hall.old_map");
  EXPECT_EQ(map.GetShortName(), "old_map");
  EXPECT_EQ(map.GetTooltipText(), "An old map");
  GameObjectNormal& plain = Make(Describe("plain"));
  EXPECT_EQ(plain.GetShortName(), "plain");
}

TEST_F(GameObjectNormalTest, PuzzleObjectsLinkToOthersButTakeNoLinks) {
  GameObjectNormal& lamp = Make(Describe("Hall.lamp"));
  PuzzleObjectDesc placeDesc;
  placeDesc.path = PooledString("Box.place");
  auto info = animatest::MakeInfo("res/levels/pic");
  GameObjectPuzzle place;
  place.Init(&placeDesc, new BoardAnima(info.get()), &board);
  EXPECT_EQ(place.GetName(), "Box.place");
  EXPECT_EQ(place.mountedOn, nullptr);
  EXPECT_EQ(place.enabled, GameObjectPuzzle::kDisabled);

  place.LinkTo(Link(), &lamp);  // hidden objects ignore puzzle links
  EXPECT_EQ(lamp.GetState(), GameObjectNormal::kActive);
  EXPECT_TRUE(lamp.waitList.empty());
  lamp.LinkTo(Link(), &place);  // puzzle objects accept nothing
  EXPECT_EQ(place.state, 0);
  EXPECT_TRUE(place.waitFor.empty());
}

}  // namespace

namespace {

// What a find does from each state: only hidden and active objects are found.
TEST_F(GameObjectNormalTest, OnlyHiddenAndActiveObjectsAreFound) {
  const struct {
    int from;
    int after;
    bool event;
  } cases[] = {
      {GameObjectNormal::kHidden, GameObjectNormal::kFound, true},
      {GameObjectNormal::kActive, GameObjectNormal::kFound, true},
      {GameObjectNormal::kFound, GameObjectNormal::kFound, false},
      {GameObjectNormal::kFinished, GameObjectNormal::kFinished, false},
  };
  for (const auto& c : cases) {
    EventLog events;
    GameObjectNormal& object = Make(Describe("Hall.cup" + std::to_string(c.from)));
    object.SetState(c.from);
    object.clock = 0.25f;
    object.OnFound();
    EXPECT_EQ(object.GetState(), c.after) << c.from;
    EXPECT_EQ(events.names.size(), c.event ? 1u : 0u) << c.from;
    EXPECT_EQ(object.clock, c.event ? 0.0f : 0.25f) << c.from;
  }
}

TEST_F(GameObjectNormalTest, AFoundObjectsItemLandsInTheInventoryOnce) {
  GameContext* context = GameContext::Get();
  ASSERT_NE(context, nullptr);
  context->beltPackItems.clear();
  BeltPackItemInfo& bolt = context->beltPackItems.emplace_back();
  bolt.id = "OBJ_bolt";
  bolt.MaxCount = 10;
  EditCurrentProfile().inventory.clear();

  GameObjectDesc& desc = Describe("Hall.box");
  desc.item = PooledString("OBJ_bolt");
  desc.itemCount = 2;
  GameObjectDesc& linked = Describe("Hall.lid");
  GameObjectNormal& box = Make(desc);
  GameObjectNormal& lid = Make(linked);
  lid.LinkTo(Link(ObjectLink::kInvertLink), &box);  // the box is found with its source
  EventLog events;
  box.OnFound();  // a tap
  lid.OnFound();
  Run(0.25f);     // the link's auto-find reaches a box already found
  box.OnFound();  // and a second tap
  EXPECT_EQ(CurrentProfile().inventory, (std::vector<InventoryEntry>{{0, 2}}));
  EXPECT_EQ(std::count(events.names.begin(), events.names.end(), "Hall.box"), 1);
  context->beltPackItems.clear();
}

TEST_F(GameObjectNormalTest, AQuestObjectOrCharacterFoundByItsItemGivesNothingBack) {
  GameContext* context = GameContext::Get();
  ASSERT_NE(context, nullptr);
  context->beltPackItems.clear();
  context->beltPackItems.emplace_back().id = "OBJ_key";
  for (const ObjectKind kind : {kQuestObj, kCharacterObj}) {
    EditCurrentProfile().inventory.clear();
    GameObjectDesc& desc = Describe("Hall.padlock" + std::to_string(kind), kind);
    desc.item = PooledString("OBJ_key");  // the item it wants
    GameObjectNormal& padlock = Make(desc);
    padlock.OnFound();
    EXPECT_EQ(padlock.GetState(), GameObjectNormal::kFound) << kind;
    EXPECT_TRUE(CurrentProfile().inventory.empty()) << kind;
  }
  context->beltPackItems.clear();
}

TEST_F(GameObjectNormalTest, AFoundObjectTellsTheTaskListOnceAndItsLinkedOneIsBornWithItsDialogs) {
  GameObjectNormal& cup = Make(Describe("Hall.Cup"));
  GameObjectNormal& saucer = Make(Describe("Hall.Saucer"), 300.0f);
  cup.LinkTo(Link(), &saucer);  // the saucer waits hidden for the cup
  cup.OnFound();
  Run(2.0f);
  EXPECT_EQ(board.taskEvents, std::vector<std::string>{"Hall.Cup"});
  EXPECT_EQ(saucer.GetState(), GameObjectNormal::kActive);
  EXPECT_EQ(board.dialogs,
            (std::vector<std::string>{"res/locations/Demo/Hall/Dialogs/dialog_Cup_die.xml",
                                      "res/locations/Demo/Hall/Dialogs/dialog_Saucer_born.xml"}));
}

TEST_F(GameObjectNormalTest, AFoundPartSoundsFromWhereItWasTapped) {
  GameObjectDesc& desc = Describe("Hall.glass", kSimple);
  SoundDesc solved = Sound(kSoundSolved, "solved");
  solved.panCoeff = 1.0f;
  desc.sounds = {solved};
  GameObjectNormal& glass = Make(desc, 100.0f);
  board.pointerX = 1024.0f;  // tapped at the right edge
  glass.OnFound();
  ASSERT_EQ(sounds().instances.size(), 1u);
  EXPECT_FLOAT_EQ(sounds().instances[0]->pan, BoardPan(1024.0f, Settings.PanaramaCoefficient));
  EXPECT_GT(sounds().instances[0]->pan, 0.0f);
}

// A piece taken shows its carried image at the pointer in place of its
// picture; once found, that image fades out where the piece was let go, also
// when the press and the release came within one frame.
TEST_F(GameObjectNormalTest, AFoundPieceFadesItsCarriedImageWhereItWasLetGo) {
  for (const int kind : {kSimple, kApplicableObj}) {
    GameObjectNormal& glass = Make(Describe("Hall.glass", kind), 100.0f);
    Stage::Image lifted;
    lifted.width = lifted.height = 10;
    glass.AddSprite(2, &lifted, 100.0f, 50.0f, 0.0f, 0, 1.0f, 1.0f);
    Run(0.125f);
    EXPECT_EQ(NodeAlpha(glass, 2), 0) << kind;
    EXPECT_EQ(PictureAlpha(glass), 255) << kind;
    glass.carried = true;
    board.pointerX = 200.0f;
    Run(0.125f);
    EXPECT_EQ(NodeAlpha(glass, 2), 255) << kind;
    EXPECT_EQ(glass.FindNode(2)->pos.x, 200.0f) << kind;
    EXPECT_EQ(PictureAlpha(glass), 0) << kind;
    // Pressed and let go at 600 before the next update.
    board.pointerX = 600.0f;
    glass.carried = false;
    glass.OnFound();
    glass.Update(&board, 0.25f);
    EXPECT_EQ(glass.FindNode(2)->pos.x, 600.0f) << kind;
    EXPECT_EQ(NodeAlpha(glass, 2), 127) << kind;
    EXPECT_EQ(PictureAlpha(glass), 0) << kind;
    board.pointerX = 900.0f;  // the next tap leaves it there
    glass.Update(&board, 0.125f);
    EXPECT_EQ(glass.FindNode(2)->pos.x, 600.0f) << kind;
    EXPECT_EQ(NodeAlpha(glass, 2), 63) << kind;
    objects.clear();
  }
}

// A found object with its own music takes the place of the application's
// track once that has ended (or when there is none): faded in once at 0.02;
// while the track plays, it stays silent.
TEST_F(GameObjectNormalTest, AFoundObjectsMusicFadesInOnceTheCurrentTrackHasEnded) {
  auto* songs = new objecttest::RecordedSongs;
  app.reset();
  app = std::make_unique<objecttest::MusicObjectsApp>(songs);
  animatest::InstallSizedAtlas({{"levels/pic", 40, 20}});
  const struct {
    const char* what;
    bool menuMusicStarted;
    bool menuMusicEnded;
    bool fades;
  } cases[] = {
      {"no track was started", false, false, true},
      {"the menu music plays", true, false, false},
      {"the menu music has ended", true, true, true},
  };
  int n = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameObjectDesc& desc = Describe("Hall.music_box" + std::to_string(n));
    desc.musicOnSolve = "solved" + std::to_string(n++);
    GameObjectNormal& object = Make(desc);
    ASSERT_TRUE(object.musicTrack);
    if (c.menuMusicStarted) app->PlayMenuMusic(true);
    if (c.menuMusicEnded) songs->playing.clear();
    songs->fades.clear();
    object.OnFound();
    const int id = object.musicTrack->GetId();
    const auto fade = std::find_if(songs->fades.begin(), songs->fades.end(),
                                   [id](const objecttest::RecordedSongs::Fade& f) { return f.id == id; });
    ASSERT_EQ(fade != songs->fades.end(), c.fades);
    if (!c.fades) continue;
    EXPECT_FLOAT_EQ(fade->step, 0.02f);
    EXPECT_TRUE(fade->once);
    songs->playing.clear();  // the next case starts with nothing playing
  }
  objects.clear();
}

}  // namespace
