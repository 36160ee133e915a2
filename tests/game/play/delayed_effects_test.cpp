// The counted objects' tracks and the highlight, step by fixed step: a
// track flies to its target over its delay, counts once when it arrives and
// is dropped once its particles are gone; the highlight glows while objects
// are still to come and stops when the last one is counted.
#include "game/play/delayed_effects.h"

#include <gtest/gtest.h>

#include <memory>

#include "engine/sgx/sgx_node.h"
#include "tests/engine/particle_test_support.h"

namespace {

class DelayedEffectsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    definition = ptest::Compile("");
    ASSERT_NE(definition, nullptr);
    definition->emitTime = -1.0f;  // endless
  }
  void Step(int steps) {
    for (int i = 0; i < steps; ++i) effects.Update(scene.get(), definition.get(), -900.0f);
  }

  std::shared_ptr<Orix::particle_system_definition> definition;
  boost::intrusive_ptr<Orix::SGxVecGroup> scene{new Orix::SGxVecGroup};
  DelayedEffects effects;
};

TEST_F(DelayedEffectsTest, ATrackFliesToItsTargetCountsOnceAndIsDroppedWhenItsParticlesAreGone) {
  effects.SetCounts(2, 0);
  Orix::SGxParticleNode* track =
      Orix::SGxParticleNode::Create(*scene, definition.get(), Vector2(100.0f, 100.0f), -200.0f, Vector2(0.0f, 0.0f));
  effects.Add(track, 0.05f, Vector2(100.0f, 100.0f), Vector2(18.0f, 740.0f));
  Step(1);
  ASSERT_NE(effects.GetHighlight(), nullptr);
  EXPECT_FLOAT_EQ(effects.GetHighlight()->GetEmitterPos().x, DelayedEffects::kHighlightX);
  EXPECT_FLOAT_EQ(effects.GetHighlight()->GetEmitterPos().y, DelayedEffects::kHighlightY);
  EXPECT_NEAR(track->GetEmitterPos().x, 100.0f - 82.0f * 0.2f, 0.01f);  // a fifth of the way
  EXPECT_NEAR(track->GetEmitterPos().y, 100.0f + 640.0f * 0.2f, 0.01f);
  Step(4);
  EXPECT_EQ(effects.Finished(), 0);
  EXPECT_FALSE(track->emissionDone);
  Step(1);  // the delay runs out
  EXPECT_EQ(effects.Finished(), 1);
  EXPECT_TRUE(track->emissionDone);
  EXPECT_EQ(effects.GetEffects().size(), 1u);
  Step(5);
  EXPECT_EQ(effects.Finished(), 1) << "counted once, however long its particles live";
  EXPECT_TRUE(effects.GetEffects().empty());
  EXPECT_EQ(scene->children.size(), 1u) << "the finished track left the scene; the highlight stays";
  EXPECT_FALSE(effects.GetHighlight()->emissionDone);

  // The last one, even without a picture, stops the highlight.
  effects.Add(nullptr, 0.0f, Vector2(0.0f, 0.0f), Vector2(18.0f, 740.0f));
  Step(1);
  EXPECT_EQ(effects.Finished(), 2);
  EXPECT_TRUE(effects.GetHighlight()->emissionDone);
}

TEST_F(DelayedEffectsTest, TheHighlightFollowsWhatIsLeftToFinish) {
  const struct {
    int toFinish, finished;
    bool highlight, emitting;
  } cases[] = {{0, 0, false, false}, {3, 0, true, true}, {3, 2, true, true}, {3, 3, true, false}, {2, 5, true, false}};
  for (const auto& c : cases) {
    DelayedEffects fresh;
    fresh.SetCounts(c.toFinish, c.finished);
    fresh.Update(scene.get(), definition.get(), -900.0f);
    ASSERT_EQ(fresh.GetHighlight() != nullptr, c.highlight) << c.toFinish << " " << c.finished;
    if (c.highlight) {
      EXPECT_EQ(!fresh.GetHighlight()->emissionDone, c.emitting) << c.toFinish << " " << c.finished;
    }
  }
}

}  // namespace
