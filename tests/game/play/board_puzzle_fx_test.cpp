// The puzzle modes: taps on click places, a piece picked up, laid on a
// place and taken back, refused belt-pack items, places busy with queued
// actions, useless releases, completion with its closing dialog, solved
// record, reward and completed mode; the view a carried magnet scrolls; and
// the storm door's sliding switches.
#include "game/play/board_puzzle_fx.h"

#include <gtest/gtest.h>

#include "game/play/board_sp_puzzle_fx.h"
#include "tests/game/play/fake_fx_host.h"
#include "tests/game/play/puzzle_test_support.h"

namespace {

struct PuzzleFXHost : FakeFXHost, puzzletest::PuzzleBoard {
  PuzzleFXHost() {
    kind = 2;
    name = "Box";
    FakeFXHost::directory = "res/locations/Demo/Box/";
  }
  const std::string& BoardDirectory() const override { return FakeFXHost::directory; }
  const std::vector<std::string>& WinList() const override { return winList; }
  float WinDelay() const override { return winDelay; }
  bool IsBoardComplete() const override { return complete; }
  void SetBoardComplete() override { complete = true; }
  void ClearBoardComplete() override { complete = false; }
  void ShowPenaltyMark(float x, float y) override { marks.emplace_back(x, y); }
  using FakeFXHost::ReturnHeldItem;
  bool ReturnHeldItem() override {
    if (!holdingItem) return false;
    holdingItem = false;
    ++itemsReturned;
    return true;
  }
  bool IsSolved() const override { return PuzzleBoard::solved; }
  bool PointerOnBoard(int* x, int* y) const override {
    *x = pointerAt.first;
    *y = pointerAt.second;
    return pointerOver;
  }

  std::vector<std::string> winList;
  float winDelay = 0.0f;
  bool complete = false;
  std::vector<std::pair<float, float>> marks;
  bool holdingItem = false;
  int itemsReturned = 0;
  bool pointerOver = false;
  std::pair<int, int> pointerAt;
};

class BoardPuzzleFXTest : public puzzletest::PuzzleTest {
 protected:
  void SetUp() override {
    PuzzleTest::SetUp();
    fx = new BoardPuzzleFX(&host);
    host.effects = fx;
  }
  GameObjectPuzzle& Add(PuzzleObjectDesc& desc, float x, float y) { return AddTo(host, desc, x, y); }
  void Tap(int x, int y) {
    fx->MouseDown(host, x, y);
    fx->MouseUp(host, 0, x, y, 0);
  }
  void Drag(int x0, int y0, int x1, int y1) {
    fx->MouseDown(host, x0, y0);
    fx->MouseDrag(host, x1, y1);
    fx->MouseUp(host, 0, x1, y1, 0);
  }

  PuzzleFXHost host;
  boost::intrusive_ptr<BoardPuzzleFX> fx;
};

TEST_F(BoardPuzzleFXTest, TapsTurnClickPlacesAndAMissIsPunished) {
  GameObjectPuzzle& dial = Add(Place("Dial", PuzzleObjectDesc::kClick, {0, 1, 2}), 100.0f, 100.0f);
  Tap(100, 100);
  Tap(100, 100);
  EXPECT_EQ(dial.state, 2);
  EXPECT_TRUE(host.marks.empty());
  Tap(600, 600);
  EXPECT_EQ(host.marks.size(), 1u) << "every useless release on a puzzle is punished";
}

TEST_F(BoardPuzzleFXTest, AHeldBeltPackItemIsSentBackWithAMark) {
  GameObjectPuzzle& dial = Add(Place("Dial", PuzzleObjectDesc::kClick, {0, 1}), 100.0f, 100.0f);
  host.holdingItem = true;
  Tap(100, 100);
  EXPECT_EQ(host.itemsReturned, 1);
  EXPECT_EQ(host.marks.size(), 1u);
  EXPECT_EQ(dial.state, 0);
}

TEST_F(BoardPuzzleFXTest, ABusyPlaceIgnoresTheReleaseWithoutAMark) {
  PuzzleObjectDesc& desc = Place("Dial", PuzzleObjectDesc::kClick, {0, 1});
  StateOf(desc, 1).actions.push_back(PooledString("4"));
  GameObjectPuzzle& dial = Add(desc, 100.0f, 100.0f);
  host.QueueAction("4", 1.0f);
  Tap(100, 100);
  EXPECT_EQ(dial.state, 0);
  EXPECT_TRUE(host.marks.empty());
}

TEST_F(BoardPuzzleFXTest, APieceIsCarriedLaidOnItsPlaceAndTakenBack) {
  PuzzleObjectDesc& lockDesc = Place("Lock", PuzzleObjectDesc::kMount, {0, 1});
  AddList(StateOf(lockDesc, 1), {"Key"});
  StateOf(lockDesc, 1).right = 1;
  GameObjectPuzzle& lock = Add(lockDesc, 500.0f, 300.0f);
  GameObjectPuzzle& key = Add(Piece("Key"), 200.0f, 600.0f);
  fx->MouseDown(host, 200, 600);
  EXPECT_TRUE(key.carried);
  EXPECT_EQ(key.state, PuzzleObjectDesc::kMoving);
  fx->MouseDrag(host, 500, 300);
  key.SetGlobalPos(500.0f, 300.0f, key.GetDepth());
  fx->MouseUp(host, 0, 500, 300, 0);
  EXPECT_FALSE(key.carried);
  EXPECT_TRUE(key.placed);
  EXPECT_EQ(key.mountedOn, &lock);
  EXPECT_EQ(lock.state, 1);
  EXPECT_TRUE(lock.IsRight());
  EXPECT_EQ(key.state, PuzzleObjectDesc::kSolved);
  EXPECT_TRUE(host.marks.empty());

  Tap(100, 100);
  EXPECT_EQ(host.marks.size(), 1u) << "the tap after a drag is not swallowed";

  fx->MouseDown(host, 500, 300);
  EXPECT_TRUE(key.carried) << "a press on a placed piece takes it back";
  EXPECT_FALSE(key.placed);
  EXPECT_FALSE(lock.placed);
}

TEST_F(BoardPuzzleFXTest, ARightButtonReleaseSendsACarriedPieceHome) {
  GameObjectPuzzle& key = Add(Piece("Key"), 200.0f, 600.0f);
  fx->MouseDown(host, 200, 600);
  key.SetGlobalPos(400.0f, 400.0f, 0.0f);
  fx->MouseDrag(host, 400, 400);
  fx->MouseUp(host, 0, 400, 400, 1);
  EXPECT_FALSE(key.carried);
  EXPECT_FLOAT_EQ(key.GetPos().x, 200.0f);
  EXPECT_TRUE(host.marks.empty());
}

// Every puzzle mode lets go of what it carries: a piece goes back to its
// start (a piece carried by a click leaves no release to skip behind, so the
// next tap counts), the magnet is no longer carried; nothing carried,
// nothing is let go.
TEST_F(BoardPuzzleFXTest, EveryPuzzleModeLetsGoOfWhatItCarries) {
  GameObjectPuzzle& key = Add(Piece("Key"), 200.0f, 600.0f);
  GameObjectPuzzle& magnet = Add(Describe("cursor_magnet", PuzzleObjectDesc::kAnima), 700.0f, 100.0f);
  GameObjectPuzzle& dial = Add(Place("Dial", PuzzleObjectDesc::kClick, {0, 1}), 500.0f, 300.0f);
  fx->Init(host);
  ASSERT_EQ(fx->magnet, &magnet);
  const boost::intrusive_ptr<BoardSpPuzzleFX> special(new BoardSpPuzzleFX(&host));
  const struct {
    const char* mode;
    BoardFX* fx;
    bool piece;   // a piece is carried, else the magnet
    bool letGo;   // something was carried
  } cases[] = {{"puzzle", fx.get(), true, true},
               {"puzzle", fx.get(), false, true},
               {"special", special.get(), true, true},
               {"puzzle", fx.get(), true, false}};
  for (const auto& c : cases) {
    if (c.letGo && c.piece) {
      fx->MouseDown(host, 200, 600);  // the click that lifts it: its release is skipped
      fx->MouseUp(host, 0, 200, 600, 0);
      ASSERT_TRUE(key.carried) << c.mode;
      key.SetGlobalPos(400.0f, 400.0f, 0.0f);
      fx->skipNextRelease = true;  // as a press-and-drag leaves it
    }
    if (c.letGo && !c.piece) magnet.carried = true;
    EXPECT_EQ(c.fx->LetGoOfCarried(host, true), c.letGo) << c.mode;
    EXPECT_FALSE(key.carried) << c.mode;
    EXPECT_FALSE(magnet.carried) << c.mode;
    EXPECT_FLOAT_EQ(key.GetPos().x, 200.0f) << c.mode;
    EXPECT_FLOAT_EQ(key.GetPos().y, 600.0f) << c.mode;
    EXPECT_FALSE(key.placed) << c.mode;
  }
  const int before = dial.state;
  fx->magnet = nullptr;  // a release with a magnet only lets it go: the tap is judged as on a level without
  Tap(500, 300);
  EXPECT_NE(dial.state, before) << "the tap after a let-go counts";
  EXPECT_TRUE(host.marks.empty());
}

// On a level with a magnet the press clicks a place the magnet has
// uncovered; the release only lets the magnet go, and marks a tap whose
// press did nothing.
TEST_F(BoardPuzzleFXTest, WithAMagnetOnlyThePressClicksAnUncoveredPlace) {
  Add(Describe("cursor_magnet", PuzzleObjectDesc::kAnima), 700.0f, 100.0f);
  GameObjectPuzzle& hidden = Add(Place("Dial", PuzzleObjectDesc::kClick, {0, 1}), 300.0f, 300.0f);
  GameObjectPuzzle& shown = Add(Place("Lamp", PuzzleObjectDesc::kClick, {0, 1}), 500.0f, 300.0f);
  shown.revealed = true;
  fx->Init(host);
  ASSERT_NE(fx->magnet, nullptr);
  const struct {
    GameObjectPuzzle* place;
    int state;     // after the tap
    size_t marks;  // in all, after the tap
  } cases[] = {{&hidden, 0, 1}, {&shown, 1, 1}};
  for (const auto& c : cases) {
    const Vector2 at = c.place->GetPos();
    Tap(static_cast<int>(at.x), static_cast<int>(at.y));
    EXPECT_EQ(c.place->state, c.state) << c.place->GetName();
    EXPECT_EQ(host.marks.size(), c.marks) << c.place->GetName();
  }
  // A release over a place with the magnet carried lets it go and clicks nothing.
  fx->magnet->carried = true;
  fx->MouseUp(host, 0, 300, 300, 0);
  EXPECT_FALSE(fx->magnet->carried);
  EXPECT_EQ(hidden.state, 0);
}

// A piece picked up on a level with a magnet is put down by its release, as
// on any other level: it is never left stuck to the pointer.
TEST_F(BoardPuzzleFXTest, WithAMagnetAPiecePickedUpIsStillPutDownByItsRelease) {
  Add(Describe("cursor_magnet", PuzzleObjectDesc::kAnima), 700.0f, 100.0f);
  PuzzleObjectDesc& lockDesc = Place("Lock", PuzzleObjectDesc::kMount, {0, 1});
  AddList(StateOf(lockDesc, 1), {"Key"});
  GameObjectPuzzle& lock = Add(lockDesc, 500.0f, 300.0f);
  GameObjectPuzzle& key = Add(Piece("Key"), 200.0f, 600.0f);
  fx->Init(host);
  ASSERT_NE(fx->magnet, nullptr);
  fx->MouseDown(host, 200, 600);
  ASSERT_TRUE(key.carried);
  fx->MouseDrag(host, 500, 300);
  key.SetGlobalPos(500.0f, 300.0f, key.GetDepth());
  fx->MouseUp(host, 0, 500, 300, 0);
  EXPECT_FALSE(key.carried);
  EXPECT_EQ(key.mountedOn, &lock);
}

TEST_F(BoardPuzzleFXTest, AWinListOfRightPlacesEndsInTheCompletedMode) {
  PuzzleObjectDesc& desc = Place("Dial", PuzzleObjectDesc::kClick, {0, 1});
  StateOf(desc, 1).right = 1;
  Add(desc, 100.0f, 100.0f);
  host.winList = {"Dial"};
  host.winDelay = 0.5f;
  host.Frame(0.1f);
  EXPECT_FALSE(host.complete);
  Tap(100, 100);
  host.Frame(0.1f);
  EXPECT_TRUE(host.complete);
  for (int frame = 0; frame < 20 && host.effects == fx; ++frame) host.Frame(0.1f);
  ASSERT_EQ(host.FakeFXHost::dialogs.size(), 1u);
  EXPECT_EQ(host.FakeFXHost::dialogs[0], "res/locations/Demo/Box/Dialogs/dialog_end.xml");
  EXPECT_TRUE(host.PuzzleBoard::solved);
  EXPECT_EQ(host.rewards, 1);
  ASSERT_TRUE(host.effects);
  EXPECT_EQ(host.effects->kind, BoardFX::kCompleted);
}

// The exits still sparkling from a hint hold the solved record back until
// they are gone.
TEST_F(BoardPuzzleFXTest, TheEndWaitsForTheExitHintsToGo) {
  constexpr float kFrame = 0.1f;
  constexpr float kSparkle = 4.0f;
  PuzzleObjectDesc& desc = Place("Dial", PuzzleObjectDesc::kClick, {0, 1});
  StateOf(desc, 1).right = 1;
  Add(desc, 100.0f, 100.0f);
  host.winList = {"Dial"};
  fx->track.exitHints.push_back({nullptr, kSparkle});
  Tap(100, 100);
  float seconds = 0.0f;
  for (; seconds < kSparkle - 3 * kFrame; seconds += kFrame) host.Frame(kFrame);
  EXPECT_TRUE(host.complete);
  EXPECT_FALSE(host.PuzzleBoard::solved) << "solved while the exits sparkle";
  for (; seconds < 30.0f && host.effects == fx; seconds += kFrame) host.Frame(kFrame);
  EXPECT_TRUE(host.PuzzleBoard::solved);
  EXPECT_GE(seconds, kSparkle - 3 * kFrame);
}

TEST_F(BoardPuzzleFXTest, NothingEnabledIsReadyAtOnce) {
  GameObjectPuzzle& dial = Add(Place("Dial", PuzzleObjectDesc::kClick, {0, 1}), 100.0f, 100.0f);
  dial.enabled = GameObjectPuzzle::kDisabled;
  for (int frame = 0; frame < 4; ++frame) host.Frame(0.1f);
  EXPECT_TRUE(host.PuzzleBoard::solved);
}

TEST_F(BoardPuzzleFXTest, PointerOverActionsQueueOnEnterAndLeave) {
  Add(Place("Lock", PuzzleObjectDesc::kClick, {0}), 100.0f, 100.0f);
  for (const char* num : {"on", "off"}) host.actions.emplace_back().num = PooledString(num);
  host.mouseOn.push_back({PooledString("Lock"), PooledString("on"), PooledString("off")});
  host.pointerOver = true;
  host.pointerAt = {100, 100};
  fx->MouseMove(host);
  fx->MouseMove(host);
  host.pointerAt = {600, 600};
  fx->MouseMove(host);
  ASSERT_EQ(host.queued.size(), 2u);
  EXPECT_EQ(host.queued[0], std::make_pair(std::string("on"), BoardPuzzleFX::kOverActionDelay));
  EXPECT_EQ(host.queued[1].first, "off");
}

class SpecialPuzzleTest : public BoardPuzzleFXTest {
 protected:
  void SetUp() override {
    BoardPuzzleFXTest::SetUp();
    special = new BoardSpPuzzleFX(&host);
    host.effects = special;
    host.name = "Storm_puzzle_door";
  }
  boost::intrusive_ptr<BoardSpPuzzleFX> special;
};

TEST(MagnetScrollTest, TheViewMovesTowardsTheEdgesThePointerComesNear) {
  // On a 480 x 320 screen the edges reach 28 pixels in.
  const Stage::ViewRect view(100.0f, 100.0f, 400.0f, 300.0f);
  const struct {
    float x, y;
    float dx, dy;
  } cases[] = {{240, 160, 0, 0},  {27, 160, -5, 0}, {28, 160, 0, 0},  {453, 160, 5, 0},
               {240, 10, 0, -5},  {240, 300, 0, 5}, {5, 315, -5, 5},  {470, 2, 5, -5}};
  for (const auto& c : cases) {
    const Stage::ViewRect moved = MagnetScroll(view, c.x, c.y, 480, 320);
    EXPECT_FLOAT_EQ(moved.x, view.x + c.dx) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(moved.y, view.y + c.dy) << c.x << "," << c.y;
    EXPECT_FLOAT_EQ(moved.width, view.width);
    EXPECT_FLOAT_EQ(moved.height, view.height);
  }
}

TEST_F(SpecialPuzzleTest, OnlySwitchTwoStartsOnItsGoal) {
  for (size_t i = 0; i < special->current.size(); ++i) {
    const bool home =
        special->current[i].row == special->goal[i].row && special->current[i].column == special->goal[i].column;
    EXPECT_EQ(home, std::string(special->current[i].name) == "sw02") << special->current[i].name;
  }
}

TEST_F(SpecialPuzzleTest, ASwitchSlidesIntoTheFreeCellOnly) {
  // sw07 (row 1, column 0) is next to the free centre; sw05 (0, 0) is not.
  GameObjectPuzzle& next = Add(Place("sw07", PuzzleObjectDesc::kClick, {0}), 100.0f, 100.0f);
  GameObjectPuzzle& corner = Add(Place("sw05", PuzzleObjectDesc::kClick, {0}), 300.0f, 100.0f);
  special->MouseUp(host, 0, 300, 100, 0);
  EXPECT_FALSE(corner.moving);
  special->MouseUp(host, 0, 100, 100, 0);
  EXPECT_TRUE(next.moving);
  EXPECT_FLOAT_EQ(next.moveTarget.x, 140.0f) << "one width to the right";
  EXPECT_EQ(special->current[6].column, 1);
}

}  // namespace
