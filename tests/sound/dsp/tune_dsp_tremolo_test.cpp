// The tremolo: the gain curve on a constant input (triangle, square, depth), the period timing,
// channel phases and spread, the phase flag and wide blocks.
#include "sound/dsp/tune_dsp_tremolo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

#include "tests/sound/dsp/effect_test_support.h"

namespace tunetest {
namespace {

using namespace TUNE;

class TremoloTest : public EffectTest {
 protected:
  // A unit whose settings are applied by one block of `channels`, then reset so the next block
  // starts from the curve's value at position 0 without a glide.
  DSPI* settled(int channels, std::initializer_list<std::pair<int, float>> settings) {
    DSPI* unit = create(kTremolo);
    for (const auto& [index, value] : settings) EXPECT_EQ(unit->setParameter(index, value), TUNE_OK);
    process(unit, std::vector<float>(static_cast<size_t>(channels) * 4, 1.0f), channels);
    unit->mState.instance = unit;
    EXPECT_EQ(unit->mDescription.reset(&unit->mState), TUNE_OK);
    return unit;
  }
  std::vector<float> ones(int frames, int channels = 1) {
    return std::vector<float>(static_cast<size_t>(frames) * channels, 1.0f);
  }
};

TEST_F(TremoloTest, ParameterTableAndClamping) {
  DSPI* unit = create(kTremolo);
  ASSERT_NE(unit, nullptr);
  const TUNE_DSP_DESCRIPTION_EX& d = unit->mDescription;
  EXPECT_STREQ(d.name, "TUNE Tremolo");
  ASSERT_EQ(d.numparameters, 8);
  const struct {
    int index;
    const char* name;
    float min, max, def;
    float tooHigh;
  } table[] = {{0, "Frequency", 0.01f, 20.0f, 5.0f, 50.0f}, {1, "Depth", 0.0f, 1.0f, 1.0f, 3.0f},
               {3, "Skew", -1.0f, 1.0f, 0.0f, 2.0f},         {7, "Spread", -1.0f, 1.0f, 0.0f, 9.0f}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.name);
    EXPECT_STREQ(d.paramdesc[row.index].name, row.name);
    EXPECT_EQ(d.paramdesc[row.index].min, row.min);
    EXPECT_EQ(d.paramdesc[row.index].max, row.max);
    EXPECT_EQ(d.paramdesc[row.index].defaultval, row.def);
    float value = 0.0f;
    char text[32] = {};
    ASSERT_EQ(unit->setParameter(row.index, row.tooHigh), TUNE_OK);
    ASSERT_EQ(unit->getParameter(row.index, &value, text, sizeof(text)), TUNE_OK);
    EXPECT_EQ(value, row.max);
  }
}

TEST_F(TremoloTest, DefaultsGiveATriangleOverEightThousandEightHundredTwentySamples) {
  DSPI* unit = settled(1, {});
  auto* s = state<DSPTremoloState>(unit);
  EXPECT_EQ(s->mPeriodInt, 8820);
  EXPECT_FLOAT_EQ(s->mBreak[1], 0.5f);
  const std::vector<float> out = process(unit, ones(2 * 8820), 1, 1000);
  for (int f = 0; f < 2 * 8820; ++f) {
    const int p = f % 8820;
    const float expected = p < 4410 ? p / 4410.0f : 1.0f - (p - 4410) / 4410.0f;
    ASSERT_NEAR(out[f], expected, 2e-4f) << f;
  }
}

TEST_F(TremoloTest, SquareJumpsBetweenLowAndOne) {
  DSPI* unit = settled(1, {{5, 1.0f}, {1, 0.5f}});
  auto* s = state<DSPTremoloState>(unit);
  EXPECT_EQ(s->mRiseStep, 0.0f);
  EXPECT_EQ(s->mFallStep, 0.0f);
  const std::vector<float> out = process(unit, ones(8820), 1);
  for (int f = 0; f < 8820; ++f) {
    const float expected = (f >= 2205 && f < 6615) ? 1.0f : 0.5f;
    ASSERT_EQ(out[f], expected) << f;
  }
}

TEST_F(TremoloTest, DepthZeroLeavesTheSignal) {
  DSPI* unit = settled(2, {{1, 0.0f}});
  const std::vector<float> input = sine(300.0, 20000, 2);
  const std::vector<float> out = process(unit, input, 2);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], input[i], 1e-6f) << i;
}

TEST_F(TremoloTest, PeriodsAverageTheExactLength) {
  const struct {
    float hz;
    int period;
    float fraction;
  } table[] = {{3.0f, 14700, 0.0f}, {7.0f, 6300, 0.0f}, {5.5f, 8018, 0.181818f}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.hz);
    DSPI* unit = settled(1, {{0, row.hz}});
    auto* s = state<DSPTremoloState>(unit);
    EXPECT_EQ(s->mPeriodInt, row.period);
    EXPECT_NEAR(s->mPeriodFrac, row.fraction, 1e-3f);
  }
  // At 5.5 Hz 110 periods take 882000 samples: the position is back at the start, give or take
  // the sample the summed fractions may still owe.
  DSPI* unit = settled(1, {{0, 5.5f}});
  process(unit, ones(882000), 1, 4096);
  EXPECT_LE(std::abs(state<DSPTremoloState>(unit)->mPos[0]), 1);
}

TEST_F(TremoloTest, SpreadOffsetsChannels) {
  DSPI* unit = create(kTremolo);
  ASSERT_EQ(unit->setParameter(7, 1.0f), TUNE_OK);
  process(unit, ones(1, 2), 2, 1);
  auto* s = state<DSPTremoloState>(unit);
  // One frame later: channel 0 starts a quarter period ahead, channel 1 three quarters.
  EXPECT_EQ(s->mPos[0], 2205 + 1);
  EXPECT_EQ(s->mPos[1], 8820 - 2205 + 1);
  // A mono block with spread 0.5 starts two periods back, one corrected: it stays low.
  DSPI* mono = create(kTremolo);
  ASSERT_EQ(mono->setParameter(7, 0.5f), TUNE_OK);
  ASSERT_EQ(mono->setParameter(1, 0.75f), TUNE_OK);
  const std::vector<float> out = process(mono, ones(1000), 1);
  EXPECT_EQ(state<DSPTremoloState>(mono)->mPos[0], -8820 + 1000);
  EXPECT_NEAR(out[999], 0.25f, 1e-6f);
}

TEST_F(TremoloTest, PhaseZeroIsNotAppliedAndAnyOtherValueIs) {
  DSPI* unit = settled(1, {});
  process(unit, ones(100), 1);
  auto* s = state<DSPTremoloState>(unit);
  ASSERT_EQ(unit->setParameter(6, 0.0f), TUNE_OK);
  EXPECT_EQ(s->mPhaseSet, 0);
  process(unit, ones(100), 1);
  EXPECT_EQ(s->mPos[0], 200);
  ASSERT_EQ(unit->setParameter(6, 0.5f), TUNE_OK);
  EXPECT_EQ(s->mPhaseSet, 1);
  process(unit, ones(10), 1);
  EXPECT_EQ(s->mPos[0], 4410 + 10);
}

TEST_F(TremoloTest, BlocksWiderThanSixteenChannelsPassUnchanged) {
  DSPI* unit = create(kTremolo);
  const std::vector<float> input = sine(200.0, 3000, 17);
  EXPECT_EQ(process(unit, input, 17), input);
}

}  // namespace
}  // namespace tunetest
