// The gain effects: the compressor's coefficients and gain reduction, the normalize gain and its
// fall, and the distortion curve.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "sound/dsp/tune_dsp_compressor.h"
#include "sound/dsp/tune_dsp_normalize.h"
#include "tests/sound/dsp/effect_test_support.h"

namespace tunetest {
namespace {

using namespace TUNE;

using DynamicsTest = EffectTest;

float peakOf(const std::vector<float>& signal, size_t from) {
  float peak = 0.0f;
  for (size_t i = from; i < signal.size(); ++i) peak = std::max(peak, std::fabs(signal[i]));
  return peak;
}

TEST_F(DynamicsTest, CompressorTimeConstantsAndLevelsFollowTheirFormulas) {
  DSPI* compressor = create(kCompressor);
  auto* s = state<DSPCompressorState>(compressor);
  EXPECT_NEAR(s->mAttackCoef, std::exp(-1000.0 / 2205000.0), 1e-6);
  EXPECT_NEAR(s->mAttackCoef, 0.999547, 1e-6);
  EXPECT_FLOAT_EQ(s->mPeakDecay, 10.0f / kEffectRate);
  ASSERT_EQ(compressor->setParameter(2, 300.0f), TUNE_OK);
  EXPECT_NEAR(s->mReleaseCoef, std::exp(-1000.0 / (kEffectRate * 300.0)), 1e-6);
  ASSERT_EQ(compressor->setParameter(0, -20.0f), TUNE_OK);
  EXPECT_NEAR(s->mThresholdLinear, 0.1, 1e-6);
  ASSERT_EQ(compressor->setParameter(3, 6.0f), TUNE_OK);
  EXPECT_NEAR(s->mMakeUpGainLinear, std::pow(10.0, 0.3), 1e-5);
}

TEST_F(DynamicsTest, ACompressorAtZeroDecibelsLeavesAQuieterSignalAlone) {
  DSPI* compressor = create(kCompressor);
  const std::vector<float> input = sine(441.0, 20000, 2, 0.5);
  EXPECT_EQ(process(compressor, input, 2), input);
}

TEST_F(DynamicsTest, TheCompressorHoldsPeaksAboveTheThresholdAtThresholdTimesMakeUp) {
  const struct {
    float threshold;
    float makeUp;
  } table[] = {{-12.0f, 0.0f}, {-20.0f, 6.0f}, {-6.0f, 3.0f}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.threshold);
    DSPI* compressor = create(kCompressor);
    ASSERT_EQ(compressor->setParameter(0, row.threshold), TUNE_OK);
    ASSERT_EQ(compressor->setParameter(3, row.makeUp), TUNE_OK);
    ASSERT_EQ(compressor->setParameter(1, 10.0f), TUNE_OK);
    const std::vector<float> output = process(compressor, sine(441.0, 3 * kEffectRate, 2, 1.0), 2);
    const double held = std::pow(10.0, (row.threshold + row.makeUp) / 20.0);
    // The peak hold falls by 10/rate per frame between the sine's peaks: a few percent.
    EXPECT_NEAR(peakOf(output, output.size() - 2 * 4410), held, 0.03 * held);
  }
}

TEST_F(DynamicsTest, TheCompressorEnvelopeRisesWithTheAttackCoefficient) {
  DSPI* compressor = create(kCompressor);
  ASSERT_EQ(compressor->setParameter(0, -20.0f), TUNE_OK);
  const auto* s = state<DSPCompressorState>(compressor);
  const std::vector<float> output = process(compressor, {0.5f, 0.5f, 0.5f}, 1);
  // Frame by frame: peak 0.5, r = 5, envelope = r + c (envelope - r) from 1.0.
  double envelope = 1.0;
  const double c = s->mAttackCoef;
  for (float y : output) {
    envelope = 5.0 + c * (envelope - 5.0);
    EXPECT_NEAR(y, 0.5 / envelope, 1e-5);
  }
}

// A loud burst, then a softer one that is still above the threshold: the envelope comes down
// towards the softer level with the attack's coefficient, since the level stays above the
// threshold; the release's takes over only below it. One row each way round, so that either
// time constant chosen by the direction of change shows.
TEST_F(DynamicsTest, AboveTheThresholdTheEnvelopeFollowsTheAttackBothWays) {
  const struct {
    float attack;
    float release;
  } table[] = {{10.0f, 1000.0f}, {200.0f, 20.0f}};
  constexpr int kLoud = kEffectRate / 20;       // 0.8 for 50 ms
  constexpr int kSoft = 3 * kEffectRate / 10;   // then 0.3 for 300 ms
  std::vector<float> input(kLoud, 0.8f);
  input.resize(kLoud + kSoft, 0.3f);
  for (const auto& row : table) {
    SCOPED_TRACE(row.attack);
    DSPI* compressor = create(kCompressor);
    ASSERT_EQ(compressor->setParameter(0, -20.0f), TUNE_OK);
    ASSERT_EQ(compressor->setParameter(1, row.attack), TUNE_OK);
    ASSERT_EQ(compressor->setParameter(2, row.release), TUNE_OK);
    const std::vector<float> output = process(compressor, input, 1);
    // The peak hold falls at 10 a second, so the level is 0.3 again 50 ms into the soft burst;
    // from there the envelope runs down from r = peak / 0.1 towards r = 3 with the attack's time.
    const double attack = std::exp(-1000.0 / (kEffectRate * row.attack));
    double envelope = 1.0, peak = 0.0;
    for (size_t f = 0; f < input.size(); ++f) {
      peak = std::max(peak - 10.0 / kEffectRate, static_cast<double>(input[f]));
      const double r = peak / 0.1;
      ASSERT_GT(r, 1.0);
      envelope = r + attack * (envelope - r);
      if (f % 2205 == 0 || f + 1 == input.size()) {
        ASSERT_NEAR(output[f], input[f] / envelope, 0.01 * input[f] / envelope) << "frame " << f;
      }
    }
  }
}

TEST_F(DynamicsTest, NormalizeBringsAQuietSignalUpToFullScale) {
  DSPI* normalize = create(kNormalize);
  const int frames = 5 * kEffectRate;
  const std::vector<float> output = process(normalize, std::vector<float>(frames, 0.2f), 1);
  const double fall = 1.0 / (5.0 * kEffectRate);  // per frame with the default fade time
  const double expected = 0.2 / (1.0 - fall * (2 * kEffectRate + 1));
  EXPECT_NEAR(output[2 * kEffectRate], expected, 0.01 * expected);
  EXPECT_NEAR(output.back(), 1.0f, 1e-4f);
}

TEST_F(DynamicsTest, NormalizeGainIsLimitedByTheLowestVolumeAndTheMaximum) {
  const struct {
    float lowest;
    float maximum;
    float level;
    float expectedGain;
  } table[] = {{0.1f, 20.0f, 0.001f, 10.0f},
               {0.01f, 20.0f, 0.001f, 20.0f},
               {0.1f, 20.0f, 0.5f, 2.0f},
               {0.0f, 4.0f, 0.0f, 4.0f}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.level);
    DSPI* normalize = create(kNormalize);
    ASSERT_EQ(normalize->setParameter(0, 0.0f), TUNE_OK);  // the peak follows the signal at once
    ASSERT_EQ(normalize->setParameter(1, row.lowest), TUNE_OK);
    ASSERT_EQ(normalize->setParameter(2, row.maximum), TUNE_OK);
    EXPECT_FLOAT_EQ(state<DSPNormalizeState>(normalize)->mFadeStep, 1.0f);
    const std::vector<float> output = process(normalize, std::vector<float>(64, row.level), 1);
    EXPECT_FLOAT_EQ(output.back(), row.level * row.expectedGain);
    ASSERT_EQ(normalize->reset(), TUNE_OK);
    EXPECT_EQ(state<DSPNormalizeState>(normalize)->mPeak, 1.0f);
  }
}

TEST_F(DynamicsTest, DistortionFollowsItsCurve) {
  const struct {
    float level;
    float x;
    float y;
  } table[] = {{0.0f, 0.3f, 0.3f},
               {0.5f, 1.0f, 1.0f},
               {0.5f, 0.5f, 0.75f},
               {0.5f, -0.5f, -0.75f},
               {0.25f, 0.2f, 0.2f * (1.0f + 2.0f / 3.0f) / (1.0f + 0.2f * 2.0f / 3.0f)},
               {1.0f, 0.01f, 0.01f * 19995.681640625f / (1.0f + 199.94681640625f)}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.level);
    DSPI* distortion = create(kDistortion);
    ASSERT_EQ(distortion->setParameter(0, row.level), TUNE_OK);
    const std::vector<float> output = process(distortion, {row.x, row.x, row.x}, 3);
    for (float v : output) EXPECT_NEAR(v, row.y, 1e-6f);
  }
}

TEST_F(DynamicsTest, GainEffectsLeaveUnselectedChannelsAlone) {
  const std::vector<float> input = sine(441.0, 4096, 2, 0.9);
  for (int kind : {kCompressor, kNormalize, kDistortion}) {
    SCOPED_TRACE(kind);
    DSPI* unit = create(kind);
    if (kind == kCompressor) {
      ASSERT_EQ(unit->setParameter(0, -30.0f), TUNE_OK);
    }
    EXPECT_EQ(process(unit, input, 2, 1024, 0u), input);
    const std::vector<float> output = process(unit, input, 2, 1024, 0x1u);
    bool leftChanged = false;
    for (size_t f = 0; f < 4096; ++f) {
      ASSERT_EQ(output[2 * f + 1], input[2 * f + 1]);
      leftChanged = leftChanged || output[2 * f] != input[2 * f];
    }
    EXPECT_TRUE(leftChanged);
  }
}

}  // namespace
}  // namespace tunetest
