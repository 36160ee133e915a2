// The pitch shifter: parameter rounding, the latency at pitch 1, a sine's spectral peak moved by
// the pitch, silence, pass-through, two units of different sizes side by side, and samples that are
// no finite numbers.
#include "sound/dsp/tune_dsp_pitchshift.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/sound/dsp/effect_test_support.h"
#include "tests/support/vector_levels.h"

namespace tunetest {
namespace {

using namespace TUNE;

using PitchShiftTest = EffectTest;

// The strongest bin of a Hann-windowed DFT of `frames` frames of channel 0, from frame `first`.
// Each bin turns its phasor by a fixed step instead of calling the trigonometric functions per
// sample: in double precision the drift over a few thousand steps stays far below a bin's power.
double peakFrequency(const std::vector<float>& signal, int channels, int first, int frames) {
  std::vector<double> windowed(static_cast<size_t>(frames));
  for (int n = 0; n < frames; ++n)
    windowed[static_cast<size_t>(n)] = (0.5 - 0.5 * std::cos(2.0 * kPi * n / frames)) *
                                       signal[static_cast<size_t>(first + n) * channels];
  double bestPower = -1.0;
  int best = 0;
  for (int k = 1; k < frames / 2; ++k) {
    const double stepRe = std::cos(2.0 * kPi * k / frames), stepIm = std::sin(2.0 * kPi * k / frames);
    double re = 0.0, im = 0.0, turnRe = 1.0, turnIm = 0.0;
    for (const double x : windowed) {
      re += x * turnRe;
      im -= x * turnIm;
      const double nextRe = turnRe * stepRe - turnIm * stepIm;
      turnIm = turnRe * stepIm + turnIm * stepRe;
      turnRe = nextRe;
    }
    if (re * re + im * im > bestPower) {
      bestPower = re * re + im * im;
      best = k;
    }
  }
  return static_cast<double>(best) * kEffectRate / frames;
}

TEST_F(PitchShiftTest, ParametersRoundAndClamp) {
  DSPI* unit = create(kPitchShift);
  ASSERT_NE(unit, nullptr);
  EXPECT_STREQ(unit->mDescription.name, "TUNE Pitch Shifter");
  const struct {
    int index;
    float set;
    float read;
    const char* text;
  } table[] = {{1, 700.0f, 1024.0f, "1024"}, {1, 5000.0f, 4096.0f, "4096"}, {1, 256.0f, 256.0f, "256"},
               {1, 257.0f, 512.0f, "512"},   {2, 8.0f, 4.0f, "4"},         {0, 3.0f, 2.0f, "2.00"},
               {0, 0.1f, 0.5f, "0.50"},      {3, 2.7f, 2.0f, "2"}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.set);
    ASSERT_EQ(unit->setParameter(row.index, row.set), TUNE_OK);
    float value = 0.0f;
    char text[32] = {};
    ASSERT_EQ(unit->getParameter(row.index, &value, text, sizeof(text)), TUNE_OK);
    EXPECT_EQ(value, row.read);
    EXPECT_STREQ(text, row.text);
  }
  EXPECT_EQ(state<DSPPitchShiftState>(unit)->mLog2FFTSize, 9);
}

// A frame is complete only once every window over it has been added, so the output trails the
// input by one whole FFT size; at pitch 1 it is the input at unity gain.
TEST_F(PitchShiftTest, PitchOneDelaysByOneFrameAtUnityGain) {
  for (int size : {1024, 256}) {
    SCOPED_TRACE(size);
    DSPI* unit = create(kPitchShift);
    ASSERT_EQ(unit->setParameter(1, static_cast<float>(size)), TUNE_OK);
    const int latency = size;
    // Several partials away from DC and the top bin, so no single period hides a wrong lag.
    std::vector<float> input(16384, 0.0f);
    for (double hz : {233.0, 587.0, 1301.0, 3203.0, 7001.0}) {
      const std::vector<float> partial = sine(hz, 16384, 1, 0.1);
      for (size_t i = 0; i < input.size(); ++i) input[i] += partial[i];
    }
    const std::vector<float> output = process(unit, input, 1, 512);
    // Nothing comes out before the first frame has been transformed.
    for (int f = 0; f < size / 4; ++f) ASSERT_EQ(output[f], 0.0f) << f;
    // Once the first full frame has been through, the output is the input moved by the latency.
    // The truncating cosine table costs a little accuracy: the error stays far below the signal.
    double error = 0.0, power = 0.0;
    for (int f = 2 * size; f < 16384; ++f) {
      error += (output[f] - input[f - latency]) * (output[f] - input[f - latency]);
      power += input[f - latency] * input[f - latency];
    }
    EXPECT_LT(std::sqrt(error / power), 0.03);
  }
}

TEST_F(PitchShiftTest, PitchMovesTheSinePeakByTheRatio) {
  const struct {
    float pitch;
    double expected;
  } table[] = {{2.0f, 880.0}, {0.5f, 220.0}, {1.0f, 440.0}};
  constexpr int kFrames = 4096;
  const double bin = static_cast<double>(kEffectRate) / kFrames;
  for (const auto& row : table) {
    SCOPED_TRACE(row.pitch);
    DSPI* unit = create(kPitchShift);
    ASSERT_EQ(unit->setParameter(0, row.pitch), TUNE_OK);
    const std::vector<float> output = process(unit, sine(440.0, 3 * kFrames, 1, 0.5), 1, 1024);
    EXPECT_NEAR(peakFrequency(output, 1, 2 * kFrames, kFrames), row.expected, bin);
  }
}

// The pitch shifter's frame loops and its transform run at each vector level: every level shifts a
// chord (two frame sizes, up and down) into the baseline's very samples.
TEST_F(PitchShiftTest, EveryVectorLevelShiftsAsTheBaselineDoes) {
  std::vector<float> chord = sine(440.0, 3 * 4096, 2, 0.3);
  const std::vector<float> fifth = sine(660.0, 3 * 4096, 2, 0.2);
  for (size_t i = 0; i < chord.size(); ++i) chord[i] += fifth[i];
  for (float pitch : {1.5f, 0.75f}) {
    for (float size : {512.0f, 2048.0f}) {
      std::vector<float> baseline;
      al_test::forEachVectorLevel([&](standin::VectorLevel level) {
        DSPI* unit = create(kPitchShift);
        ASSERT_EQ(unit->setParameter(0, pitch), TUNE_OK);
        ASSERT_EQ(unit->setParameter(1, size), TUNE_OK);
        const std::vector<float> output = process(unit, chord, 2, 1024);
        if (level == standin::VectorLevel::kBaseline) baseline = output;
        EXPECT_EQ(output, baseline) << "pitch " << pitch << " size " << size;
      });
    }
  }
}

TEST_F(PitchShiftTest, TwoUnitsOfDifferentSizesRunSideBySide) {
  DSPI* small = create(kPitchShift);
  DSPI* large = create(kPitchShift);
  ASSERT_EQ(small->setParameter(1, 512.0f), TUNE_OK);
  ASSERT_EQ(large->setParameter(1, 4096.0f), TUNE_OK);
  ASSERT_EQ(small->setParameter(0, 2.0f), TUNE_OK);
  ASSERT_EQ(large->setParameter(0, 2.0f), TUNE_OK);
  const std::vector<float> input = sine(440.0, 3 * 8192, 1, 0.5);
  std::vector<float> a(input.size()), b(input.size());
  // Blocks alternate between the units, as the mixer would run them.
  for (size_t at = 0; at < input.size(); at += 256) {
    std::vector<float> block(input.begin() + at, input.begin() + at + 256);
    for (auto [unit, out] : {std::pair{small, &a}, std::pair{large, &b}}) {
      unit->mState.instance = unit;
      unit->mState.speakermask = 0xFFFF;
      ASSERT_EQ(unit->mDescription.read(&unit->mState, block.data(), out->data() + at, 256, 1, 1), TUNE_OK);
    }
  }
  const double bin = static_cast<double>(kEffectRate) / 8192;
  EXPECT_NEAR(peakFrequency(a, 1, 2 * 8192, 8192), 880.0, bin);
  EXPECT_NEAR(peakFrequency(b, 1, 2 * 8192, 8192), 880.0, bin);
}

// A pitch change starts the phases afresh: two units that have shifted the same chord by different
// pitches, both set to a third one, give the same samples once the frames from before the change
// have left the output (their FIFOs hold the same input; only their phases could differ).
TEST_F(PitchShiftTest, APitchChangeStartsThePhasesAfresh) {
  std::vector<float> input = sine(440.0, 16384, 1, 0.3);
  const std::vector<float> fifth = sine(660.0, 16384, 1, 0.2);
  for (size_t i = 0; i < input.size(); ++i) input[i] += fifth[i];
  constexpr size_t kBlock = 512, kChange = 8192;
  std::vector<float> outputs[2];
  const float before[2] = {1.0f, 1.5f};
  for (int u = 0; u < 2; ++u) {
    DSPI* unit = create(kPitchShift);
    ASSERT_EQ(unit->setParameter(0, before[u]), TUNE_OK);
    outputs[u].resize(input.size());
    for (size_t at = 0; at < input.size(); at += kBlock) {
      if (at == kChange) ASSERT_EQ(unit->setParameter(0, 0.75f), TUNE_OK);
      unit->mState.instance = unit;
      unit->mState.speakermask = 0xFFFF;
      ASSERT_EQ(
          unit->mDescription.read(&unit->mState, input.data() + at, outputs[u].data() + at, kBlock, 1, 1),
          TUNE_OK);
    }
  }
  // The output trails by one FFT size (1024), and a frame's samples leave it one more later.
  for (size_t i = kChange + 2048; i < input.size(); ++i) ASSERT_EQ(outputs[0][i], outputs[1][i]) << i;
  EXPECT_NE(outputs[0][kChange - 1], outputs[1][kChange - 1]) << "the pitches before the change differ";
}

TEST_F(PitchShiftTest, SilenceGivesZerosAndWideBlocksPass) {
  DSPI* unit = create(kPitchShift);
  std::vector<float> quiet(2048, 1e-7f);
  const std::vector<float> output = process(unit, quiet, 1);
  for (float v : output) ASSERT_EQ(v, 0.0f);
  ASSERT_EQ(unit->setParameter(3, 2.0f), TUNE_OK);
  const std::vector<float> input = sine(300.0, 2048, 3);
  EXPECT_EQ(process(unit, input, 3), input);
}

// Samples that are no finite numbers spoil the unit's phases until a reset, but leave nothing
// undefined behind (the phase arithmetic turns floats into integers).
TEST_F(PitchShiftTest, NonFiniteSamplesAreSurvivedAndResetClearsThem) {
  DSPI* unit = create(kPitchShift);
  ASSERT_EQ(unit->setParameter(0, 1.5f), TUNE_OK);
  std::vector<float> input = sine(440.0, 4096);
  input[100] = std::nanf("");
  input[2000] = INFINITY;
  input[3000] = -INFINITY;
  process(unit, input, 1);
  ASSERT_EQ(unit->reset(), TUNE_OK);
  const std::vector<float> output = process(unit, sine(440.0, 8192), 1);
  for (float v : output) ASSERT_TRUE(std::isfinite(v));
}

}  // namespace
}  // namespace tunetest
