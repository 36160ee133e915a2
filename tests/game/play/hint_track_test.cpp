// The hint track on a fake board: which hint wins by priority (key pieces up
// to the accessible count, owned items, applicable pairs, containers, exits
// to popups, show-once objects), the no-hint answer, the random pick among
// equals, and the track's flight at 350 units a second on a fixed step,
// framing the view and marking its arrival.
#include "game/play/hint_track.h"

#include <gtest/gtest.h>

#include <functional>
#include <list>
#include <set>

#include "framework/view_rect.h"
#include "engine/sgx/sgx_psys.h"
#include "framework/widget_manager.h"
#include "game/app/belt_pack_items.h"
#include "game/app/game_context.h"
#include "game/app/player_profile.h"
#include "game/app/profile_access.h"
#include "game/app/screen_size.h"
#include "game/play/game_object_normal.h"
#include "tests/game/play/fake_fx_host.h"
#include "tests/game/play/object_test_support.h"

namespace {

// A board whose answers the tests set by hand. Only Box counts as a popup, only OBJ_key has a belt
// slot, and fills counts how often the track filled the hint button.
struct HintHost : FakeFXHost {
  std::vector<GameObjectNormal*> HiddenObjects() const override { return objects; }
  bool IsBoardComplete() const override { return complete; }
  bool IsLocationPopup(const std::string& level) const override { return level == "Box"; }
  void FillHintButton() override { ++fills; }
  bool BeltPackItemPosition(const std::string& id, float* x, float* y) const override {
    // An unknown item returns false and leaves x and y as they were.
    if (id != "OBJ_key") return false;
    *x = 24.0f;  // screen point of the slot
    *y = 300.0f;
    return true;
  }

  // Not owned: these point at the fixture's objects, so this list has to be emptied whenever those
  // are destroyed.
  std::vector<GameObjectNormal*> objects;
  bool complete = false;
  int fills = 0;
};

// Each test builds a board with the helpers below and runs the track against the host. The
// profile, the belt pack items and the view live outside the fixture, so SetUp sets them anew and
// no test starts from what another left behind.
class HintTrackTest : public objecttest::ObjectTest {
 public:  // the case table builds through these
  void SetUp() override {
    ObjectTest::SetUp();
    EditCurrentProfile() = PlayerProfile();
    BeltPackItemInfo key;
    key.id = "OBJ_key";
    // This is the only item in the table, and the inventory entry {0, 1} that some tests push
    // stands for owning it.
    GameBeltPackItems()->assign(1, key);
    Stage::SetWorldBounds({0.0f, 0.0f, Stage::kBoardWidth, Stage::kBoardHeight});
    Stage::SetMinViewRect({0.0f, 0.0f, 512.0f, 384.0f});
    Stage::SetViewRect({0.0f, 0.0f, Stage::kBoardWidth, Stage::kBoardHeight}, true);
  }
  void TearDown() override {
    host.objects.clear();
    objects.clear();
    EditCurrentProfile() = PlayerProfile();
    GameBeltPackItems()->clear();
    ObjectTest::TearDown();
  }
  // The object is initialised with pointers to its description and picture info, so both must
  // outlive it. With listed false it exists but the host does not report it, and a hint can reach
  // it only through another object's links.
  GameObjectNormal& Add(const std::string& name, int kind, float x, float y = 50.0f, bool listed = true) {
    GameObjectDesc& desc = descriptions.emplace_back();
    desc.path = PooledString(name);
    desc.kind = kind;
    infos.push_back(animatest::MakeInfo("res/levels/pic", x, y));
    auto& object = *objects.emplace_back(std::make_unique<GameObjectNormal>());
    object.Init(&desc, new BoardAnima(infos.back().get()), &board);
    if (listed) host.objects.push_back(&object);
    return object;
  }
  GameObjectDesc& Desc(GameObjectNormal& object) { return *object.description; }
  // The key and its pieces, the pieces in their key's slots.
  GameObjectNormal& AddKey(int accessible, const std::vector<int>& pieceStates) {
    GameObjectNormal& key = Add("Hall.Key", kKeyObj, 100.0f);
    Desc(key).accessiblePieces = accessible;
    for (size_t i = 0; i < pieceStates.size(); ++i) {
      // Pieces stand at 300, 500, 700 and so on, and stay off the host's list, so only their key
      // can bring them into a hint. The link runs both ways: parent and index in the piece, a
      // child entry in the key.
      GameObjectNormal& piece = Add("Hall.Piece" + std::to_string(i), kSimple, 300.0f + 200.0f * i, 50.0f, false);
      piece.state = pieceStates[i];
      piece.parent = &key;
      piece.indexInParent = static_cast<int>(i);
      key.children.push_back({&piece, true});
    }
    return key;
  }
  // Linked as a level links its containers: the content keeps its container
  // as its first slot.
  void PutInContainer(GameObjectNormal& object, GameObjectNormal& container, bool open) {
    object.inContainer = true;
    object.children.insert(object.children.begin(), {&container, true});
    container.children.push_back({&object, true});
    // The flag belongs to the container, so when two things share one drawer the last call decides
    // for both.
    container.open = open;
  }

  HintHost host;
  PSCTrack track;
  // A list, because objects hold pointers to their descriptions and adding another must not move
  // the earlier ones, as a growing vector could.
  std::list<GameObjectDesc> descriptions;
  std::vector<boost::intrusive_ptr<AnimaInfo>> infos;
  std::vector<std::unique_ptr<GameObjectNormal>> objects;
};

// The larger priority wins, so the cup's 4 beats the app object's 1. ShowHint leaves just the
// chosen record in the track, which is why one record is expected even where two objects could
// give a hint.
TEST_F(HintTrackTest, TheHighestPriorityHintIsGiven) {
  struct Case {
    const char* what;
    std::function<void(HintTrackTest&)> build;
    uint32_t priority;
    uint32_t free;
    std::string first;
    std::string second;
  };
  const std::vector<Case> cases = {
      {"free object over app object",
       [](HintTrackTest& t) {
         t.Add("Hall.App", kAppObj, 100.0f);
         t.Add("Hall.Cup", kFreeObj, 400.0f);
       },
       4, 1, "Hall.Cup", ""},
      {"app object alone", [](HintTrackTest& t) { t.Add("Hall.App", kAppObj, 100.0f); }, 1, 1, "Hall.App", ""},
      {"key piece over app object",
       [](HintTrackTest& t) {
         t.Add("Hall.App", kAppObj, 900.0f);
         // An accessible count of -1 does not hold the piece back.
         t.AddKey(-1, {GameObjectNormal::kActive});
       },
       3, 0, "Hall.Key", "Hall.Piece0"},
      {"owned item to the quest object",
       [](HintTrackTest& t) {
         EditCurrentProfile().inventory.push_back({0, 1});
         GameObjectNormal& door = t.Add("Hall.Door", kQuestObj, 600.0f);
         // The door asks for the owned item by its id. The first end of this hint has no name,
         // since the item lies in a belt slot and is not an object on the board.
         t.Desc(door).item = PooledString("OBJ_key");
       },
       3, 0, "", "Hall.Door"},
      {"applicable pair",
       [](HintTrackTest& t) {
         GameObjectNormal& door = t.Add("Hall.Door", kQuestObj, 600.0f);
         t.Desc(door).item = PooledString("OBJ_key");  // not owned
         GameObjectNormal& lever = t.Add("Hall.Lever", kApplicableObj, 200.0f);
         // The partner is given without the "Hall." prefix and still matches Hall.Door.
         t.Desc(lever).applicableObj = PooledString("Door");
       },
       2, 0, "Hall.Lever", "Hall.Door"},
      {"exit to a popup", [](HintTrackTest& t) { t.Desc(t.Add("Hall.ToBox", kJumpObj, 500.0f)).targetLevel = "Box"; },
       0, 1, "Hall.ToBox", ""},
      {"show-once object not yet touched",
       [](HintTrackTest& t) { t.Desc(t.Add("Hall.Keeper", kCharacterObj, 500.0f)).showHintOnce = 1; }, 0, 1,
       "Hall.Keeper", ""},
  };
  for (const Case& c : cases) {
    host.objects.clear();
    objects.clear();
    // An item left over from the case before would change the winner: with OBJ_key still owned,
    // the door of the applicable pair would give the owned item hint of priority 3 instead of the
    // pair's 2.
    EditCurrentProfile().inventory.clear();
    c.build(*this);
    Vector2 point;
    ASSERT_TRUE(track.ShowHint(host, &point)) << c.what;
    ASSERT_EQ(track.records.size(), 1u) << c.what;
    const HintRecord& chosen = track.records.front();
    EXPECT_EQ(chosen.priority, c.priority) << c.what;
    EXPECT_EQ(chosen.free, c.free) << c.what;
    EXPECT_EQ(chosen.first.name, c.first) << c.what;
    EXPECT_EQ(chosen.second.name, c.second) << c.what;
    // A free hint has one end and needs no flight, so the track stays idle; a hint with two ends
    // starts flying. The track is not reset between cases, so this also shows that an earlier
    // flight does not linger.
    EXPECT_EQ(track.hintState, c.free ? PSCTrack::kIdle : PSCTrack::kFlying) << c.what;
  }
}

// An open drawer keeps both ends and raises the priority from 2 to 5. A closed one takes the place
// of the lever inside it, at priority 2. With both things in the same closed drawer there is
// nothing to fly between, so the drawer alone becomes a free hint of priority 3. A hidden drawer
// gives no record.
TEST_F(HintTrackTest, ContainersDecideTheEndsAndPriorityOfAnApplicablePair) {
  const struct {
    const char* what;
    int partnerIn;  // 0 none, 1 open drawer, 2 closed drawer, 3 hidden drawer
    int objectIn;
    size_t records;
    uint32_t priority, free;
    std::string first, second;
  } cases[] = {
      {"no containers", 0, 0, 1, 2, 0, "Hall.Lever", "Hall.Door"},
      {"partner in an open drawer", 1, 0, 1, 5, 0, "Hall.Lever", "Hall.Door"},
      {"object in an open drawer", 0, 1, 1, 5, 0, "Hall.Lever", "Hall.Door"},
      {"partner in a closed drawer", 2, 0, 1, 2, 0, "Hall.Drawer", "Hall.Door"},
      {"both in one closed drawer", 2, 2, 1, 3, 1, "Hall.Drawer", ""},
      {"partner in a hidden drawer", 3, 0, 0, 0, 0, "", ""},
  };
  for (const auto& c : cases) {
    host.objects.clear();
    objects.clear();
    // AddApplicableHint is called directly here, without ShowHint to replace the old records, so
    // they are cleared by hand.
    track.records.clear();
    GameObjectNormal& door = Add("Hall.Door", kQuestObj, 600.0f);
    GameObjectNormal& lever = Add("Hall.Lever", kApplicableObj, 200.0f);
    GameObjectNormal& drawer = Add("Hall.Drawer", kContObj, 400.0f);
    drawer.state = c.partnerIn == 3 ? GameObjectNormal::kHidden : GameObjectNormal::kActive;
    if (c.partnerIn != 0) PutInContainer(lever, drawer, c.partnerIn == 1);
    if (c.objectIn != 0) PutInContainer(door, drawer, c.objectIn == 1);
    // The lever is the partner and becomes the first end, the door is the object and becomes the
    // second.
    track.AddApplicableHint(lever, door);
    ASSERT_EQ(track.records.size(), c.records) << c.what;
    if (c.records == 0) continue;
    EXPECT_EQ(track.records[0].priority, c.priority) << c.what;
    EXPECT_EQ(track.records[0].free, c.free) << c.what;
    EXPECT_EQ(track.records[0].first.name, c.first) << c.what;
    EXPECT_EQ(track.records[0].second.name, c.second) << c.what;
  }
}

TEST_F(HintTrackTest, AnOwnedItemStartsAtItsSlotOnTheBoard) {
  EditCurrentProfile().inventory.push_back({0, 1});
  Desc(Add("Hall.Door", kQuestObj, 600.0f)).item = PooledString("OBJ_key");
  ASSERT_TRUE(track.ShowHint(host, nullptr));
  const HintEndpoint& slot = track.records.front().first;
  // The host gives the slot in screen points and the record holds board units, 1024 by 768 for the
  // full screen. On a screen 480 wide, 24 would become 51.2.
  EXPECT_FLOAT_EQ(slot.x, 24.0f * 1024.0f / static_cast<float>(ScreenSize::width));
  EXPECT_FLOAT_EQ(slot.y, 300.0f * 768.0f / static_cast<float>(ScreenSize::height));
  EXPECT_EQ(slot.rect, Stage::TRect<int>(0, 0, 20, 20));
}

TEST_F(HintTrackTest, AKeyHintsOnlyItsFirstAccessiblePieces) {
  // Found pieces do not count; a hidden one counts without giving a hint.
  const struct {
    int accessible;
    std::vector<int> pieces;
    std::string hinted;
  } cases[] = {
      {2, {GameObjectNormal::kHidden, GameObjectNormal::kHidden, GameObjectNormal::kActive}, "Hall.App"},
      {2, {GameObjectNormal::kFound, GameObjectNormal::kHidden, GameObjectNormal::kActive}, "Hall.Key"},
      {3, {GameObjectNormal::kHidden, GameObjectNormal::kHidden, GameObjectNormal::kActive}, "Hall.Key"},
      {-1, {GameObjectNormal::kFinished, GameObjectNormal::kFound}, "Hall.App"},
  };
  // With two accessible, two hidden pieces use up the count and the active third is not reached.
  // If the first is found instead, the hidden one is first and the active one second, so the key
  // is hinted. With three accessible the active piece is reached past both hidden ones.
  for (const auto& c : cases) {
    host.objects.clear();
    objects.clear();
    AddKey(c.accessible, c.pieces);
    // The app object's priority 1 is below a key piece's 3, so it wins only when the key gives no
    // hint. It also keeps ShowHint from failing in those cases.
    Add("Hall.App", kAppObj, 900.0f);
    ASSERT_TRUE(track.ShowHint(host, nullptr));
    EXPECT_EQ(track.records.front().first.name, c.hinted) << c.accessible;
  }
}

TEST_F(HintTrackTest, NoHintStartsTheDialogAndRefillsTheButton) {
  Desc(Add("Hall.ToCellar", kJumpObj, 500.0f)).targetLevel = "Cellar";  // not a popup
  // A value no hint would give, so the check below can tell that ShowHint left the point alone.
  Vector2 point(-1.0f, -1.0f);
  EXPECT_FALSE(track.ShowHint(host, &point));
  EXPECT_EQ(host.dialogs, std::vector<std::string>{PSCTrack::kNoHintDialog});
  EXPECT_EQ(host.fills, 1);
  EXPECT_EQ(track.hintState, PSCTrack::kIdle);
  EXPECT_FLOAT_EQ(point.x, -1.0f);
  host.complete = true;
  // This cup would give a hint on an unfinished board, so the refusal comes from the board being
  // complete. The dialog count stays at 1: no second no-hint dialog starts.
  Add("Hall.Cup", kFreeObj, 400.0f);
  EXPECT_FALSE(track.ShowHint(host, &point));  // a complete board gives none
  EXPECT_EQ(host.dialogs.size(), 1u);
}

TEST_F(HintTrackTest, EqualHintsAreChosenAtRandom) {
  Add("Hall.Cup", kFreeObj, 100.0f);
  Add("Hall.Book", kFreeObj, 400.0f);
  std::set<std::string> pointed;
  // With an even pick, the chance that 40 presses all name the same object is 2 in 2^40, so a
  // failure here points to the pick and not to bad luck.
  for (int i = 0; i < 40; ++i) {
    ASSERT_TRUE(track.ShowHint(host, nullptr));
    pointed.insert(track.records.front().first.name);
  }
  EXPECT_EQ(pointed.size(), 2u);
}

TEST_F(HintTrackTest, TheTrackFliesToTheThingToFetchAndFramesBothEnds) {
  AddKey(-1, {GameObjectNormal::kActive});  // key at 100, piece at 300: 200 apart
  Vector2 point;
  ASSERT_TRUE(track.ShowHint(host, &point));
  EXPECT_FLOAT_EQ(point.x, 300.0f);  // the view centres on the piece
  EXPECT_FLOAT_EQ(track.target.x, 300.0f);
  EXPECT_FLOAT_EQ(track.trackPosition.x, 100.0f);
  // At 350 units a second, half a second covers 175, which takes the track from 100 to 275, still
  // 25 short of the piece.
  track.Update(host, 0.5f);  // 175 units
  EXPECT_FLOAT_EQ(track.trackPosition.x, 275.0f);
  EXPECT_EQ(track.hintState, PSCTrack::kFlying);
  // The view moves to frame both ends (kept inside the board).
  EXPECT_FLOAT_EQ(Stage::GetViewTarget().width, PSCTrack::FramingRect(track.records.front()).width);
  // A full step would end at 450; the track stops at its target, 300, instead of overshooting.
  track.Update(host, 0.5f);  // arrives and marks the piece
  EXPECT_FLOAT_EQ(track.trackPosition.x, 300.0f);
  EXPECT_EQ(track.hintState, PSCTrack::kIdle);
  EXPECT_TRUE(track.records.empty());
  EXPECT_EQ(track.target.name, "Hall.Piece0");
  // An idle track no longer moves, however much time passes.
  track.Update(host, 0.5f);
  EXPECT_FLOAT_EQ(track.trackPosition.x, 300.0f);
}

// The view goes to the hinted object at the default (smallest) view size,
// whatever size the player left it at.
TEST_F(HintTrackTest, AHintCentresTheViewOnItsObjectAtTheDefaultViewSize) {
  Add("Hall.Cup", kFreeObj, 400.0f);
  Vector2 point;
  ASSERT_TRUE(track.ShowHint(host, &point));
  const Stage::ViewRect& target = Stage::GetViewTarget();
  EXPECT_FLOAT_EQ(target.width, Stage::GetMinViewRect().width);
  EXPECT_FLOAT_EQ(target.height, Stage::GetMinViewRect().height);
  // Only the horizontal centre is compared. The cup is at y 50, so a view 384 high centred on it
  // would start at -142, outside the world bounds.
  EXPECT_FLOAT_EQ(target.x + target.width / 2.0f, point.x);
}

TEST_F(HintTrackTest, FramingIsFourByThreeAroundBothEnds) {
  HintRecord record;
  record.first.rect = Stage::TRect<int>(100, 100, 40, 20);
  record.second.rect = Stage::TRect<int>(300, 120, 40, 20);
  Stage::SetViewRect({0.0f, 0.0f, 200.0f, 150.0f}, true);
  const Stage::TRect<float> frame = PSCTrack::FramingRect(record);
  EXPECT_FLOAT_EQ(frame.width * 3.0f, frame.height * 4.0f);
  const float slop = static_cast<float>(Stage::WidgetManager::GetTouchSlop());
  // The two rects span x from 100 to 340, which gives the 240 and the centre at 220. Together they
  // are only 40 high, so the width decides and the height follows from the 4:3 shape. The touch
  // slop and the margin are added on both sides.
  EXPECT_FLOAT_EQ(frame.width, 240.0f + 2.0f * (slop + PSCTrack::kFramingMargin));
  EXPECT_FLOAT_EQ(frame.x + frame.width / 2.0f, 220.0f);
}

// A hint pressed while the last one still flies (the cheat profile's button
// never needs to recharge) ends that flight, whatever the new answer is: its
// trail is marked finished, or it would sparkle where it stopped.
TEST_F(HintTrackTest, ANewHintEndsAFlightStillOnItsWay) {
  struct Case {
    const char* what;
    std::function<void(HintTrackTest&)> build;
    int stateAfter;
  };
  const std::vector<Case> cases = {
      {"a free hint", [](HintTrackTest& t) { t.Add("Hall.Cup", kFreeObj, 400.0f); }, PSCTrack::kIdle},
      {"no hint", [](HintTrackTest&) {}, PSCTrack::kIdle},
      {"another flight", [](HintTrackTest& t) { t.AddKey(-1, {GameObjectNormal::kActive}); }, PSCTrack::kFlying},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    host.objects.clear();
    // A new track for each case, so the flight set up by hand below is the only one under way.
    track = PSCTrack();
    c.build(*this);
    // The test holds its own reference to the trail, so it can still look at it after the track
    // has let go.
    const PSCTrack::EffectPtr trail(
        new Orix::SGxPSys(Orix::particle_system_definition(), Vector2(0.0f, 0.0f), 0.0f, Vector2(0.0f, 0.0f)));
    track.trackEffect = trail;
    track.hintState = PSCTrack::kFlying;
    track.ShowHint(host, nullptr);
    // The state alone could not prove this for the third case, which is flying again afterwards;
    // the mark on the old trail does.
    EXPECT_NE(trail->emissionDone, 0);
    EXPECT_EQ(track.hintState, c.stateAfter);
  }
}

TEST_F(HintTrackTest, ACompletedBoardEndsTheHintAndKeepsTheButtonFull) {
  AddKey(-1, {GameObjectNormal::kActive});
  ASSERT_TRUE(track.ShowHint(host, nullptr));
  // The last argument reports the board complete. A tenth of a second covers only 35 of the 200
  // units to the piece, so the track cannot have become idle by arriving.
  track.Update(host, 0.1f, true);
  EXPECT_EQ(track.hintState, PSCTrack::kIdle);
  EXPECT_EQ(host.fills, 1);
}

}  // namespace
