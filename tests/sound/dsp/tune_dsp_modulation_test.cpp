// The chorus and the flange: line sizes, the delays their taps read at, the swept tap positions,
// bounded output, saturation and the channel mask.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "sound/dsp/tune_dsp_chorus.h"
#include "sound/dsp/tune_dsp_flange.h"
#include "tests/sound/dsp/effect_test_support.h"

namespace tunetest {
namespace {

using namespace TUNE;

using ModulationTest = EffectTest;

TEST_F(ModulationTest, TheChorusLineFollowsTheDelay) {
  DSPI* chorus = create(kChorus);
  auto* s = state<DSPChorusState>(chorus);
  EXPECT_EQ(s->mBufferLength, 3528u);
  ASSERT_EQ(chorus->setParameter(4, 0.0f), TUNE_OK);
  EXPECT_EQ(s->mBufferLength, 4u);
  ASSERT_EQ(chorus->setParameter(4, 100.0f), TUNE_OK);
  EXPECT_EQ(s->mBufferLength, 8820u);
}

// With no depth every tap sits at half the line: the wet signal is the input half a line late.
TEST_F(ModulationTest, TheChorusTapsReadHalfTheLineBack) {
  DSPI* chorus = create(kChorus);
  const float parameters[] = {0.0f, 1.0f, 0.0f, 0.0f, 40.0f, 0.8f, 0.0f, 0.0f};
  for (int i = 0; i < 8; ++i) ASSERT_EQ(chorus->setParameter(i, parameters[i]), TUNE_OK);
  std::vector<float> input(4000, 0.0f);
  input[100] = 0.5f;
  const std::vector<float> output = process(chorus, input, 1, 512);
  for (int f = 0; f < 4000; ++f) {
    const float expected = f == 100 + 1764 ? std::trunc(0.5f * 32767.0f) / 32767.0f : 0.0f;
    ASSERT_FLOAT_EQ(output[f], expected) << "frame " << f;
  }
}

TEST_F(ModulationTest, TheChorusTapsSweepAQuarterTurnApart) {
  const double length = 3528.0;
  const double step = 5.0 / kEffectRate;
  for (int frames : {1, 100, 2000, 9000}) {
    SCOPED_TRACE(frames);
    DSPI* fresh = create(kChorus);
    ASSERT_EQ(fresh->setParameter(6, 0.5f), TUNE_OK);
    ASSERT_EQ(fresh->setParameter(5, 5.0f), TUNE_OK);
    process(fresh, sine(441.0, frames, 2), 2);
    const auto* t = state<DSPChorusState>(fresh);
    // The taps written by the last frame use the phase it started with.
    const double phase = step * (frames - 1);
    const double offsets[] = {-0.25, 0.0, 0.25};
    for (int k = 0; k < 3; ++k) {
      const double expected = length / 2 + length * 0.25 * (1.0 + std::cos(2.0 * kPi * (phase + offsets[k])));
      // The table lookup, and the phase summed in single precision, are good to a frame.
      EXPECT_NEAR(t->mTap[k], expected, 1.0) << "tap " << k;
    }
  }
}

// A phase summed without end would stop moving within minutes once its step fell under its precision.
TEST_F(ModulationTest, TheChorusPhaseStaysWithinOneTurn) {
  DSPI* chorus = create(kChorus);
  ASSERT_EQ(chorus->setParameter(5, 20.0f), TUNE_OK);
  process(chorus, std::vector<float>(100000, 0.0f), 1);
  const float phase = state<DSPChorusState>(chorus)->mPhase;
  EXPECT_GE(phase, 0.0f);
  EXPECT_LT(phase, 1.0f);
  EXPECT_NEAR(phase, std::fmod(100000.0 * 20.0 / kEffectRate, 1.0), 1e-3);
}

TEST_F(ModulationTest, TheChorusScalesADrySignalBy32768Over32767) {
  DSPI* chorus = create(kChorus);
  const float parameters[] = {1.0f, 0.0f, 0.0f, 0.0f};
  for (int i = 0; i < 4; ++i) ASSERT_EQ(chorus->setParameter(i, parameters[i]), TUNE_OK);
  const std::vector<float> input = sine(441.0, 3000, 2);
  const std::vector<float> output = process(chorus, input, 2);
  for (size_t i = 0; i < input.size(); ++i) ASSERT_FLOAT_EQ(output[i], input[i] * 32768.0f / 32767.0f);
}

TEST_F(ModulationTest, ChorusAndFlangeOutputStaysBounded) {
  const std::vector<float> input = sine(441.0, 30000, 2, 1.0);
  for (int kind : {kChorus, kFlange}) {
    SCOPED_TRACE(kind);
    DSPI* unit = create(kind);
    if (kind == kChorus) {
      for (int i = 0; i < 4; ++i) ASSERT_EQ(unit->setParameter(i, 1.0f), TUNE_OK);
      ASSERT_EQ(unit->setParameter(7, 1.0f), TUNE_OK);
      ASSERT_EQ(unit->setParameter(6, 1.0f), TUNE_OK);
      ASSERT_EQ(unit->setParameter(5, 20.0f), TUNE_OK);
    } else {
      ASSERT_EQ(unit->setParameter(0, 1.0f), TUNE_OK);
      ASSERT_EQ(unit->setParameter(1, 1.0f), TUNE_OK);
      ASSERT_EQ(unit->setParameter(3, 20.0f), TUNE_OK);
    }
    const std::vector<float> output = process(unit, input, 2);
    // Dry plus every tap at full scale is the most either can give.
    const float bound = kind == kChorus ? 4.0f * 32768.0f / 32767.0f + 1e-4f : 2.0f + 1e-4f;
    for (float v : output) {
      ASSERT_TRUE(std::isfinite(v));
      ASSERT_LE(std::fabs(v), bound);
    }
  }
}

TEST_F(ModulationTest, TheChorusLineSaturatesAndAMaskChangeClearsAColumn) {
  DSPI* chorus = create(kChorus);
  for (int i = 0; i < 4; ++i) ASSERT_EQ(chorus->setParameter(i, 1.0f), TUNE_OK);
  ASSERT_EQ(chorus->setParameter(7, 1.0f), TUNE_OK);
  auto* s = state<DSPChorusState>(chorus);
  process(chorus, std::vector<float>(2 * 10, 1.0f), 2, 1024, 0x3);
  EXPECT_EQ(s->mBuffer[2 * 9], 32767);
  EXPECT_EQ(s->mBuffer[2 * 9 + 1], 32767);
  process(chorus, std::vector<float>(2 * 1, 0.0f), 2, 1024, 0x1);
  for (uint32_t p = 0; p < s->mBufferLength; ++p) ASSERT_EQ(s->mBuffer[2 * p + 1], 0);
  EXPECT_EQ(s->mBuffer[2 * 9], 32767);
}

TEST_F(ModulationTest, TheFlangeLineIsAWholeNumberOfBlocksLongerThan40Ms) {
  DSPI* flange = create(kFlange);
  auto* s = state<DSPFlangeState>(flange);
  const uint32_t block = static_cast<uint32_t>(mSystem->mDSPBlockSize);
  ASSERT_EQ(block, 1024u);
  EXPECT_EQ(s->mBufferLength, 2048u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s->mBuffer) % 16, 0u);
  EXPECT_FLOAT_EQ(s->mSweepTarget, 220.5f);
  ASSERT_EQ(flange->setParameter(2, 0.01f), TUNE_OK);
  process(flange, std::vector<float>(2, 0.0f), 2);
  EXPECT_FLOAT_EQ(s->mSweepTarget, 44100.0f * 0.1f / 1000.0f * 0.01f * 0.5f);
  // A sweep under 4 frames is raised to 4 before the depth scales it.
  s->mOutputRate = 24000;
  ASSERT_EQ(flange->setParameter(2, 0.015f), TUNE_OK);
  process(flange, std::vector<float>(2, 0.0f), 2);
  EXPECT_FLOAT_EQ(s->mSweepTarget, 4.0f * 0.015f * 0.5f);
}

// At rate 0 the phase stays at 0: the delay is twice the sweep at full depth, a hundredth of a
// second: 441 frames at 44100 Hz, 240 at the system's own 24000 Hz. Every frame out is the frame
// that many before it, in blocks of the mix's length and in blocks of 700 frames, which wrap
// around the line at every position: never a frame of the block's own future.
class FlangeDelayTest : public EffectTest, public ::testing::WithParamInterface<int> {
 protected:
  FlangeDelayTest() : EffectTest(GetParam()) {}
};

TEST_P(FlangeDelayTest, TheTapReadsTwiceTheSweepBack) {
  const int delay = mRate / 100;
  const auto block = static_cast<uint32_t>(mSystem->mDSPBlockSize);
  for (unsigned length : {block, 700u}) {
    SCOPED_TRACE(length);
    DSPI* flange = create(kFlange);
    const auto* s = state<DSPFlangeState>(flange);
    // Whole mix blocks, room for a block and the delay behind its first frame.
    EXPECT_EQ(s->mBufferLength % block, 0u);
    EXPECT_GE(s->mBufferLength, block + static_cast<uint32_t>(delay) + 1);
    ASSERT_EQ(flange->setParameter(0, 0.0f), TUNE_OK);
    ASSERT_EQ(flange->setParameter(1, 1.0f), TUNE_OK);
    ASSERT_EQ(flange->setParameter(3, 0.0f), TUNE_OK);
    // Multiples of 1/256 pass the 16-bit line unchanged.
    std::vector<float> input(6000);
    for (int f = 0; f < 6000; ++f) input[f] = static_cast<float>((f * 37) % 201 - 100) / 256.0f;
    const std::vector<float> output = process(flange, input, 1, length);
    EXPECT_FLOAT_EQ(s->mDelay, static_cast<float>(delay));
    for (int f = 0; f < 6000; ++f) {
      const float expected = f >= delay ? input[f - delay] : 0.0f;
      ASSERT_FLOAT_EQ(output[f], expected) << "frame " << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Rates, FlangeDelayTest, ::testing::Values(kEffectRate, 0),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return info.param ? "At" + std::to_string(info.param)
                                             : std::string("AtTheSystemsOwnRate");
                         });

TEST_F(ModulationTest, TheFlangeSweepGlidesToANewDepth) {
  DSPI* flange = create(kFlange);
  auto* s = state<DSPFlangeState>(flange);
  ASSERT_EQ(flange->setParameter(2, 0.5f), TUNE_OK);
  process(flange, std::vector<float>(100, 0.0f), 1);
  EXPECT_FLOAT_EQ(s->mSweepTarget, 220.5f * 0.5f * 0.5f);
  EXPECT_NEAR(s->mSweep, 220.5f - 100 * 0.01f, 1e-3f);
}

TEST_F(ModulationTest, AFullScaleFlangeSampleIsStoredAs32767) {
  DSPI* flange = create(kFlange);
  process(flange, {1.0f, -1.0f, 0.5f, -0.25f}, 2);
  const auto* s = state<DSPFlangeState>(flange);
  EXPECT_EQ(s->mBuffer[0], 32767);
  EXPECT_EQ(s->mBuffer[1], -32768);
  EXPECT_EQ(s->mBuffer[2], 16384);
  EXPECT_EQ(s->mBuffer[3], -8192);
}

}  // namespace
}  // namespace tunetest
