// Particle-system objects: off stops emitting at the next update (also right
// after Start made the system), links wait for every source to finish and for
// the largest delay, "invertlink" runs the system from the start, one-shot
// systems switch once, a restore switches on unlinked systems and at once
// those whose sources are finished, and a system can live in an anima container.
#include "game/play/psystem_obj.h"

#include <gtest/gtest.h>

#include <list>
#include <memory>

#include "game/app/game_objects_desc.h"
#include "game/app/level_board_file.h"
#include "game/play/game_object_normal.h"
#include "tests/engine/particle_test_support.h"
#include "tests/game/play/object_test_support.h"

namespace {

// Drives one particle object through hand-stepped updates and checks when it emits, when it
// switches and where its system is placed. A test builds sources with Source, joins them to the
// object with LinkTo, sets their states directly and then calls Update or Run, because finished
// sources and waiting delays take effect only when the object is updated. Emitting reads the
// outcome from the live system, while the object's state field tells what is wanted. The objects
// share the fixture's placement, so a test that needs another definition changes it before it
// constructs the object.
class PSystemObjTest : public objecttest::ObjectTest {
 protected:
  void SetUp() override {
    ObjectTest::SetUp();
    placement.rect[0] = 200;
    placement.rect[1] = 150;
    placement.rect[2] = 30;
    placement.rect[3] = 10;
    // Start is expected to carry this over as the system's depth, just as the first two rect
    // values become its position and the last two its emitter size.
    placement.z = 5.0f;
    placement.name = PooledString("fire");
    std::shared_ptr<Orix::particle_system_definition> definition = ptest::Compile("");
    ASSERT_NE(definition, nullptr);
    // A negative emit time keeps emission from ending by itself, so when a test sees emission
    // stop, the object under test has stopped it.
    definition->emitTime = -1.0f;  // endless
    placement.definition = definition;
  }
  // Makes an object that can be a link's source. The description lives in a std::list and the
  // object behind a unique_ptr, so the pointer given to Init and the returned reference stay valid
  // when a test asks for a second source.
  GameObjectNormal& Source(const std::string& name) {
    GameObjectDesc& desc = descriptions.emplace_back();
    desc.path = PooledString(name);
    desc.kind = kFreeObj;
    auto& source = *sources.emplace_back(std::make_unique<GameObjectNormal>());
    source.Init(&desc, nullptr, &board);
    return source;
  }
  static ObjectLink Link(uint8_t flags, float delay) {
    ObjectLink link;
    link.flags = flags;
    link.delay = delay;
    return link;
  }
  // Steps of 1/8 s add up exactly.
  void Run(PSystemObj& fire, float seconds, float step = 0.125f) {
    // The small tolerance keeps a rounding error in t from adding a step at the end. With the
    // default step, 0.375 s gives updates at t = 0, 0.125 and 0.25, which is three, and the next t
    // of 0.375 ends the loop.
    for (float t = 0.0f; t < seconds - 1e-4f; t += step) fire.Update(&board, step);
  }
  // Counts a missing system as not emitting, so it can be asked before a system was made.
  static bool Emitting(const PSystemObj& fire) { return fire.system && !fire.system->emissionDone; }

  void TearDown() override {
    // The sources were initialised with the fixture's board, so they go before the base class
    // tears down. The particle objects are locals of the test bodies and are gone by then, so none
    // outlives the sources it was linked to.
    sources.clear();
    ObjectTest::TearDown();
  }

  PSystemPlacement placement;
  // Declared before the sources, so that on destruction the descriptions outlast the objects
  // initialised from them.
  std::list<GameObjectDesc> descriptions;
  std::vector<std::unique_ptr<GameObjectNormal>> sources;
};

TEST_F(PSystemObjTest, AnOffSystemStopsEmittingAtItsNextUpdateAlsoRightAfterStart) {
  PSystemObj fire(&placement);
  EXPECT_EQ(fire.state, PSystemObj::kOff);
  // Start makes the system and lets it emit even though the state is still off. The state is
  // applied by the next Update, which is why emission is expected here and its end only after one
  // short step.
  fire.Start(&board);
  ASSERT_NE(fire.system, nullptr);
  ASSERT_EQ(board.scene->children.size(), 1u);
  EXPECT_EQ(board.scene->children[0].get(), fire.system.get());
  EXPECT_EQ(fire.system->position, Vector2(200.0f, 150.0f));
  EXPECT_EQ(fire.system->depth, 5.0f);
  EXPECT_EQ(fire.system->GetEmitterSize(), Vector2(30.0f, 10.0f));
  EXPECT_EQ(placement.definition->shape->GetSize(), Vector2());  // the placement's definition is unchanged
  EXPECT_TRUE(Emitting(fire));
  fire.Update(&board, 0.01f);
  EXPECT_FALSE(Emitting(fire));

  fire.state = PSystemObj::kOn;  // on again: the same system emits again
  // Kept to prove that switching on again reuses the system in the scene instead of adding a
  // second one.
  Orix::SGxPSys* first = fire.system.get();
  fire.Update(&board, 0.01f);
  EXPECT_EQ(fire.system.get(), first);
  EXPECT_TRUE(Emitting(fire));
  // Stop ends the emission at once, without waiting for an Update as a change of state does.
  fire.Stop();
  EXPECT_FALSE(Emitting(fire));
}

TEST_F(PSystemObjTest, AnInvertedLinkRunsTheSystemUntilItsSourcesFinishAndTheDelayIsOver) {
  GameObjectNormal& lamp = Source("Hall.lamp");
  PSystemObj fire(&placement);
  lamp.LinkTo(Link(ObjectLink::kInvertLink, 0.5f), &fire);
  EXPECT_TRUE(fire.inverted);
  EXPECT_EQ(fire.state, PSystemObj::kOn);
  // Twice as long as the link's delay, so the system would already be off here if the delay ran
  // before the source finished.
  Run(fire, 1.0f);
  EXPECT_TRUE(Emitting(fire));
  lamp.SetState(GameObjectNormal::kFound);  // found is not yet finished
  Run(fire, 1.0f);
  EXPECT_TRUE(Emitting(fire));
  lamp.SetState(GameObjectNormal::kFinished);
  // Three steps reach 0.375 s, still short of the 0.5 s delay. The single step after it reaches
  // exactly 0.5 s and switches the system off.
  Run(fire, 0.375f);
  EXPECT_TRUE(Emitting(fire));
  Run(fire, 0.125f);
  EXPECT_EQ(fire.state, PSystemObj::kOff);
  EXPECT_FALSE(Emitting(fire));
  EXPECT_TRUE(fire.waitList.empty());
}

TEST_F(PSystemObjTest, TwoLinksWithDelaysOneAndTwoAndAHalfWaitTwoAndAHalfAfterTheLastSource) {
  GameObjectNormal& valve = Source("Hall.valve");
  GameObjectNormal& wheel = Source("Hall.wheel");
  PSystemObj fire(&placement);
  valve.LinkTo(Link(0, 1.0f), &fire);
  wheel.LinkTo(Link(0, 2.5f), &fire);
  // The delays are not added up: 1.0 and 2.5 give 2.5, not 3.5.
  EXPECT_EQ(fire.linkDelay, 2.5f);
  valve.SetState(GameObjectNormal::kFinished);
  // Longer than the largest delay on purpose: a wait counted from the first finished source would
  // have ended within these 3 s.
  Run(fire, 3.0f);  // one source left: nothing counts
  EXPECT_EQ(fire.state, PSystemObj::kOff);
  wheel.SetState(GameObjectNormal::kFinished);
  // Nineteen steps of 0.125 s make 2.375 s, and the twentieth reaches 2.5 s. The pair of checks
  // pins the switch to that one step.
  Run(fire, 2.375f);
  EXPECT_EQ(fire.state, PSystemObj::kOff);
  Run(fire, 0.125f);
  EXPECT_EQ(fire.state, PSystemObj::kOn);
  EXPECT_TRUE(Emitting(fire));
}

TEST_F(PSystemObjTest, AOneShotSystemSwitchesOnceAndOnlyOnWhenItsDefinitionIsEndless) {
  struct Case {
    float emitTime;
    int startState;
    int endState;
  } cases[] = {{-1.0f, PSystemObj::kOff, PSystemObj::kOn},
               {0.0f, PSystemObj::kOff, PSystemObj::kOn},
               {2.0f, PSystemObj::kOff, PSystemObj::kOff},
               {2.0f, PSystemObj::kOn, PSystemObj::kOff}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.emitTime);
    auto definition = std::make_shared<Orix::particle_system_definition>();
    definition->emitTime = c.emitTime;
    placement.definition = definition;
    GameObjectNormal& lamp = Source("Hall.lamp");
    PSystemObj fire(&placement);
    fire.oneShot = true;
    lamp.LinkTo(Link(0, 5.0f), &fire);  // one-shot systems do not wait for the delay
    // Set after linking, so the row's start state is what the update finds, whatever the link did
    // to it.
    fire.state = c.startState;
    lamp.SetState(GameObjectNormal::kFinished);
    // One step of 0.1 s is far below the 5 s delay, so a switch here shows that the delay was
    // skipped.
    fire.Update(&board, 0.1f);
    EXPECT_EQ(fire.state, c.endState);
    EXPECT_TRUE(fire.waitList.empty());
    // The scene is shared by the rows, so the system this row may have added is taken out before
    // the next one.
    board.scene->RemoveAll();
  }
}

// A restored level: an unlinked system is on; one whose sources all came
// back finished switches at its first update, its 2.5 s delay not replayed;
// one with a source still to find keeps its state and its wait.
TEST_F(PSystemObjTest, ARestoreSwitchesOnUnlinkedSystemsAndAtOnceThoseWhoseSourcesAreFinished) {
  enum Links { kNone, kAllFinished, kNotAllFinished };
  const struct {
    Links links;
    int before;
    bool flagged;
    int after;
  } cases[] = {
      {kNone, PSystemObj::kOff, false, PSystemObj::kOn},
      {kNone, PSystemObj::kOn, false, PSystemObj::kOn},
      {kAllFinished, PSystemObj::kOff, true, PSystemObj::kOn},
      {kAllFinished, PSystemObj::kOn, true, PSystemObj::kOff},
      {kNotAllFinished, PSystemObj::kOff, false, PSystemObj::kOff},
      {kNotAllFinished, PSystemObj::kOn, false, PSystemObj::kOn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "links " << c.links << ", before " << c.before);
    PSystemObj fire(&placement);
    if (c.links != kNone) {
      // "invertlink" starts the system on.
      const uint8_t flags = c.before == PSystemObj::kOn ? ObjectLink::kInvertLink : 0;
      GameObjectNormal& valve = Source("Hall.valve");
      GameObjectNormal& wheel = Source("Hall.wheel");
      valve.LinkTo(Link(flags, 1.0f), &fire);
      wheel.LinkTo(Link(flags, 2.5f), &fire);
      valve.SetState(GameObjectNormal::kFinished);
      if (c.links == kAllFinished) wheel.SetState(GameObjectNormal::kFinished);
    }
    // Unlinked rows have no link to set the state, so it is written here. For linked rows it
    // repeats what the flags already gave.
    fire.state = c.before;
    fire.SettleRestoredLinks();
    // Read before the update, because Update uses the flag up and leaves it false.
    EXPECT_EQ(fire.allFinished, c.flagged);
    fire.Update(&board, 0.125f);
    EXPECT_EQ(fire.state, c.after);
    EXPECT_EQ(Emitting(fire), c.after == PSystemObj::kOn);
    EXPECT_FALSE(fire.allFinished);
    // An unfinished wait keeps both entries, including the valve that has already finished. A
    // completed one empties the list.
    EXPECT_EQ(fire.waitList.size(), c.links == kNotAllFinished ? 2u : 0u);
    // Outlasts the 2.5 s delay, so a wait that was wrongly started again would show as a second
    // switch.
    Run(fire, 3.0f);  // nothing switches again
    EXPECT_EQ(fire.state, c.after);
    board.scene->RemoveAll();
  }
}

TEST_F(PSystemObjTest, AContainerHoldsTheSystemInsteadOfTheScene) {
  auto info = animatest::MakeInfo("res/levels/pic", 40.0f, 40.0f);
  BoardAnimaPtr shelf(new BoardAnima(info.get()));
  PSystemObj fire(&placement);
  // Set before Start, since Start decides where the new system is attached.
  fire.container = shelf.get();
  fire.Start(&board);
  EXPECT_TRUE(board.scene->children.empty());
  ASSERT_NE(shelf->children, nullptr);
  ASSERT_EQ(shelf->children->children.size(), 2u);
  // The system sits behind a first child, so it is looked for at index 1, not 0.
  EXPECT_EQ(shelf->children->children[1].get(), fire.system.get());
}

TEST_F(PSystemObjTest, WithoutADefinitionNothingIsMadeAndParticleLinksChangeNoObject) {
  placement.definition.reset();
  PSystemObj fire(&placement);
  // On is the state that would make a system at the next update, so the null system afterwards is
  // due to the absent definition alone.
  fire.state = PSystemObj::kOn;
  fire.Update(&board, 0.1f);
  EXPECT_EQ(fire.system, nullptr);
  GameObjectNormal& lamp = Source("Hall.lamp");
  // Here the particle object is the source instead of the target. Even an inverted link must leave
  // the lamp active and with nothing to wait for.
  fire.LinkTo(Link(ObjectLink::kInvertLink, 1.0f), &lamp);
  EXPECT_EQ(lamp.GetState(), GameObjectNormal::kActive);
  EXPECT_TRUE(lamp.waitList.empty());
}

}  // namespace
