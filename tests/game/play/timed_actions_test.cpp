// Timed actions driven by a stepped clock: each pending entry fires once its
// delay has run, runs every action of its number (particles, then images in
// colour, move, turn order, then animas; each change whose time is not
// negative, at once for a time of 0), and leaves once the objects it changed
// have finished, one entry a frame.
#include "game/play/timed_actions.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <string>

#include "tests/game/play/puzzle_test_support.h"

namespace {

// Steps pending actions by hand and checks what they do to a target that only records. A test puts
// actions in the table, queues their number and calls Frame, which passes the table and the target
// to TimedActions::Update. Particle and anima switches arrive as text in calls, in the order they
// were made, while image changes act on real puzzle objects listed in the target. Frame does not
// update those objects, so a test that wants a change to finish has to update them itself.
struct RecordingTarget : TimedActionTarget {
  void SwitchParticles(const std::string& id, bool live) override { calls.push_back("ps " + id + (live ? " on" : " off")); }
  std::vector<GameObjectPuzzle*> ActionObjects() const override { return objects; }
  void SwitchAnima(const ActionAnima& entry) override {
    calls.push_back("anima " + entry.id.str() + (entry.start ? " start" : " stop"));
  }
  std::vector<GameObjectPuzzle*> objects;
  std::vector<std::string> calls;
};

class TimedActionsTest : public puzzletest::PuzzleTest {
 protected:
  // The reference points into a vector and is good only until the next call adds an entry, so it
  // is used at once and not kept.
  PuzzleAction& Action(const std::string& num, float delay) {
    PuzzleAction& action = table.emplace_back();
    action.num = PooledString(num);
    action.delay = delay;
    return action;
  }
  void Frame(float seconds) { actions.Update(seconds, table, target); }

  std::vector<PuzzleAction> table;
  TimedActions actions;
  RecordingTarget target;
};

TEST_F(TimedActionsTest, AnEntryFiresOnceWhenItsDelayHasRun) {
  Action("1", 0.5f).particles.push_back({PooledString("PS_SPARK"), true});
  actions.Queue("1", 0.5f);
  Frame(0.3f);
  EXPECT_TRUE(target.calls.empty());
  // The two frames make 0.6 s, past the 0.5 s delay, where the first 0.3 s was not. The third
  // frame then shows that the entry does not fire again.
  Frame(0.3f);
  EXPECT_EQ(target.calls, std::vector<std::string>{"ps PS_SPARK on"});
  Frame(0.3f);
  EXPECT_EQ(target.calls.size(), 1u);
  EXPECT_FALSE(actions.IsPending("1")) << "nothing it changed still runs: it left";
}

TEST_F(TimedActionsTest, EveryEntryOfANumberRunsItsActions) {
  ActionParticle off{PooledString("PS_SMOKE"), false};
  Action("2", 0.0f).particles.push_back(off);
  Action("2", 0.0f).animas.push_back({PooledString("Glow"), true, 1.5f});
  actions.Queue("2", 0.0f);
  actions.Queue("2", 0.0f);
  Frame(0.0f);
  // Two queued entries times two table entries give four calls. They come grouped by queued entry,
  // so the particle and anima pair is complete before it repeats.
  EXPECT_EQ(target.calls, (std::vector<std::string>{"ps PS_SMOKE off", "anima Glow start", "ps PS_SMOKE off",
                                                    "anima Glow start"}));
  EXPECT_EQ(actions.pending.size(), 1u) << "one entry leaves per frame";
  Frame(0.0f);
  EXPECT_TRUE(actions.pending.empty());
}

TEST_F(TimedActionsTest, ImageEntriesChangeColourMoveAndTurnAndHoldTheEntryUntilDone) {
  Describe("Lid", PuzzleObjectDesc::kAnima);
  Build(100.0f, 50.0f);
  // The target holds a copy of the pointers, so it is filled after Build, when the objects exist.
  target.objects = level.PuzzleObjects();
  ActionImage image;
  image.path = PooledString("Lid");
  image.color = Color(255, 255, 255, 0);
  image.colorTime = 0.5f;
  image.pos[1] = -100.0f;
  image.distance = 1;
  image.moveTime = 1.0f;
  image.angle = 90.0f;
  image.angleTime = -1.0f;  // no turn
  Action("3", 0.0f).images.push_back(image);
  actions.Queue("3", 0.0f);
  Frame(0.0f);
  GameObjectPuzzle& lid = Object("Lid");
  EXPECT_TRUE(lid.colouring);
  EXPECT_TRUE(lid.moving);
  EXPECT_FALSE(lid.rotating);
  // The object stands at y = 50 and the entry moves it by -100, so the goal is 50 - 100 = -50.
  // Taken as an absolute position it would be -100.
  EXPECT_FLOAT_EQ(lid.moveTarget.y, -50.0f) << "distance makes the move relative";
  EXPECT_EQ(lid.actionIndex, 0);
  for (int frame = 0; frame < 5; ++frame) {
    // The object is advanced before the actions are, so the entry is checked against the object's
    // state of the same frame.
    lid.Update(&level, 0.1f);
    Frame(0.1f);
  }
  // After five steps of 0.1 s the colour's 0.5 s are used up but only half of the move's 1 s. The
  // longest change decides when the entry may leave.
  EXPECT_TRUE(actions.IsPending("3")) << "the move still runs";
  // Ten more steps bring the total to 1.5 s, well past the end of the move, so rounding in the 0.1
  // s steps does not matter.
  for (int frame = 0; frame < 10; ++frame) {
    lid.Update(&level, 0.1f);
    Frame(0.1f);
  }
  EXPECT_FALSE(actions.IsPending("3"));
}

// Each of an image entry's changes runs when its time is not negative; a
// time of 0 changes at once (the colour is there on the same frame).
TEST_F(TimedActionsTest, EachImageChangeRunsWhenItsTimeIsNotNegative) {
  Describe("Lid", PuzzleObjectDesc::kAnima);
  Build(100.0f, 50.0f);
  target.objects = level.PuzzleObjects();
  const struct {
    const char* what;
    float colorTime, moveTime, angleTime;
    bool colouring, moving, rotating;
    float red;  // the colour's red once the entry ran
  } cases[] = {
      {"a colour in half a second", 0.5f, -1.0f, -1.0f, true, false, false, 255.0f},
      {"a colour at once", 0.0f, -1.0f, -1.0f, false, false, false, 10.0f},
      {"no colour", -1.0f, -1.0f, -1.0f, false, false, false, 255.0f},
      {"a move in a second", -1.0f, 1.0f, -1.0f, false, true, false, 255.0f},
      {"a turn", -1.0f, -1.0f, 0.5f, false, false, true, 255.0f},
  };
  // Each row gets a number of its own, starting at 11. The table keeps the earlier rows' actions,
  // and a reused number would run those as well.
  int num = 10;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    GameObjectPuzzle& lid = Object("Lid");
    // The rows share one object, which is never updated here, so the changes begun by the row
    // before are cleared by hand.
    lid.colouring = lid.moving = lid.rotating = false;
    // Starts from full white, so a red of 10 can only come from a colour applied on this frame. A
    // timed colour has begun but still shows 255.
    std::fill(std::begin(lid.colour), std::end(lid.colour), 255.0f);
    ActionImage image;
    image.path = PooledString("Lid");
    image.color = Color(10, 20, 30, 40);
    image.colorTime = c.colorTime;
    image.pos[1] = 10.0f;
    image.moveTime = c.moveTime;
    image.angle = 90.0f;
    image.angleTime = c.angleTime;
    const std::string number = std::to_string(++num);
    Action(number, 0.0f).images.push_back(image);
    actions.Queue(number, 0.0f);
    Frame(0.0f);
    EXPECT_EQ(lid.colouring, c.colouring);
    EXPECT_EQ(lid.moving, c.moving);
    EXPECT_EQ(lid.rotating, c.rotating);
    EXPECT_FLOAT_EQ(lid.colour[0], c.red);
  }
}

TEST_F(TimedActionsTest, ANumberWithoutActionsLeavesAndDisablingActionsDisable) {
  PuzzleObjectDesc& lever = Place("Lever", PuzzleObjectDesc::kClick, {0, 1});
  // The lever names action 7 as one that disables it. The table holds nothing under that number,
  // so the firing alone must have this effect.
  lever.disablingActions.push_back(PooledString("7"));
  Build();
  target.objects = level.PuzzleObjects();
  actions.Queue("7", 0.1f);
  actions.Queue("99", 0.1f);
  Frame(0.2f);
  // Both entries are due after the first frame, but only one leaves in a frame, so a second frame
  // of no length is needed to empty the queue.
  Frame(0.0f);
  EXPECT_TRUE(actions.pending.empty());
  EXPECT_TRUE(Object("Lever").disabled);
}

}  // namespace
