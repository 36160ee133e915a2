// The oscillator: each waveform's samples and rate, and the noise generator's sequence.
#include "sound/dsp/tune_dsp_oscillator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/core/tune_globals.h"
#include "tests/sound/dsp/effect_test_support.h"

namespace tunetest {
namespace {

using namespace TUNE;

// Renders each oscillator waveform and compares the samples with values worked out from its
// formula or its phase step. The waveform tests go through play, which creates a unit, sets type
// and frequency and runs silence through it; the last test drives the unit itself so that it can
// look at the phase between parameter changes. Frequencies are picked against the 44100 Hz rate:
// 441 Hz, for instance, gives a period of 100 frames.
class OscillatorTest : public EffectTest {
 protected:
  // The zeros fix how many frames are rendered. They go in as one channel in blocks of 1024, so a
  // longer run also checks that the phase carries over from block to block.
  std::vector<float> play(int type, float frequency, int frames) {
    DSPI* oscillator = create(kOscillator);
    EXPECT_EQ(oscillator->setParameter(0, static_cast<float>(type)), TUNE_OK);
    EXPECT_EQ(oscillator->setParameter(1, frequency), TUNE_OK);
    return process(oscillator, std::vector<float>(frames, 0.0f), 1, 1024);
  }
};

TEST_F(OscillatorTest, TheSineStartsAtZeroAndRunsAtItsFrequency) {
  const std::vector<float> out = play(kOscillatorSine, 441.0f, kEffectRate);
  EXPECT_EQ(out[0], 0.0f);
  EXPECT_NEAR(out[1], std::sin(2.0 * kPi * 441.0 / kEffectRate), 1e-6);
  EXPECT_NEAR(amplitudeAt(out, 1, 441.0, kEffectRate), 1.0, 1e-3);
  for (int n = 0; n < 2000; ++n) ASSERT_NEAR(out[n], std::sin(2.0 * kPi * 441.0 * n / kEffectRate), 2e-3);
}

// At 100 Hz a phase cycle lasts 441 frames and the sign flips once in it, near frames 441, 882 and
// so on: 4000 frames hold about nine flips.
TEST_F(OscillatorTest, TheSquareChangesSignOncePerPhaseCycle) {
  const std::vector<float> out = play(kOscillatorSquare, 100.0f, 4000);
  std::vector<int> changes;
  for (int n = 1; n < 4000; ++n) {
    ASSERT_EQ(std::fabs(out[n]), 1.0f);
    if (out[n] != out[n - 1]) changes.push_back(n);
  }
  ASSERT_GE(changes.size(), 8u);
  EXPECT_EQ(out[0], 1.0f);
  for (size_t i = 0; i < changes.size(); ++i) EXPECT_NEAR(changes[i], 441.0 * (i + 1), 1.0);
}

TEST_F(OscillatorTest, TheSawsRampByTwiceTheFrequencyOverTheRate) {
  for (int type : {kOscillatorSawUp, kOscillatorSawDown}) {
    SCOPED_TRACE(type);
    const std::vector<float> out = play(type, 441.0f, 300);
    const float sign = type == kOscillatorSawUp ? 1.0f : -1.0f;
    EXPECT_EQ(out[0], -sign);
    // Every frame moves by 2 x 441 / 44100 = 0.02; about every 100 frames the ramp jumps back by 2.
    int jumps = 0;
    for (int n = 1; n < 300; ++n) {
      const float step = out[n] - out[n - 1];
      if (std::fabs(step - sign * 0.02f) < 1e-4f) continue;
      ASSERT_NEAR(step, -sign * 1.98f, 1e-3f) << n;
      ++jumps;
    }
    // 299 steps at 100 frames a ramp hold two jumps, or a third when rounding brings the one due
    // at frame 300 forward.
    EXPECT_GE(jumps, 2);
    EXPECT_LE(jumps, 3);
  }
}

TEST_F(OscillatorTest, TheTriangleStaysWithinFullScaleAndRepeatsAtItsTurns) {
  const std::vector<float> out = play(kOscillatorTriangle, 0.05f * kEffectRate, 200);
  // The phase moves 0.05 a frame and the level 0.1, so the first rise is checked up to 0.9, just
  // short of its turn.
  for (int n = 0; n <= 9; ++n) EXPECT_NEAR(out[n], 0.1f * n, 1e-5f);
  int repeats = 0;
  for (int n = 1; n < 200; ++n) {
    ASSERT_LE(std::fabs(out[n]), 1.0f);
    const float step = std::fabs(out[n] - out[n - 1]);
    if (step < 1e-5f) {
      ++repeats;
    } else {
      ASSERT_NEAR(step, 0.1f, 1e-4f) << n;
    }
  }
  EXPECT_GE(repeats, 4);
}

TEST_F(OscillatorTest, NoiseFollowsTheSharedGenerator) {
  const uint32_t seed = 12345;
  gGlobal->mRandomSeed = seed;
  const std::vector<float> out = play(kOscillatorNoise, 440.0f, 1000);
  uint32_t expected = seed;
  for (float v : out) {
    // One draw per sample, wrapping at 32 bits. Seed 12345 becomes 2644521496, whose bits 16 to 30
    // are 7584, giving about -0.537.
    expected = expected * 214013u + 2531011u;
    ASSERT_EQ(v, static_cast<float>((expected >> 16) & 0x7FFF) * 6.1035156e-5f - 1.0f);
    ASSERT_GE(v, -1.0f);
    ASSERT_LT(v, 1.0f);
  }
  // An equal seed at the end shows that nothing but the 1000 samples drew from the generator.
  EXPECT_EQ(gGlobal->mRandomSeed, expected);
}

TEST_F(OscillatorTest, ChangingTheTypeRestartsThePhaseAndTheFrequencyKeepsIt) {
  DSPI* oscillator = create(kOscillator);
  ASSERT_EQ(oscillator->setParameter(0, 2.0f), TUNE_OK);
  process(oscillator, std::vector<float>(10, 0.0f), 1);
  auto* s = state<DSPOscillatorState>(oscillator);
  const float phase = s->mPhase;
  EXPECT_GT(phase, 0.0f);
  ASSERT_EQ(oscillator->setParameter(1, 1000.0f), TUNE_OK);
  EXPECT_EQ(s->mPhase, phase);
  EXPECT_FLOAT_EQ(s->mPhaseStep, 1000.0f / kEffectRate);
  ASSERT_EQ(oscillator->setParameter(0, 3.0f), TUNE_OK);
  EXPECT_EQ(s->mPhase, 0.0f);
}

}  // namespace
}  // namespace tunetest
