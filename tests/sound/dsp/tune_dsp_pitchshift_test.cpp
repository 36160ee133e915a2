// The pitch shifter: every sample against its design, parameter rounding, the latency at pitch 1,
// a sine's spectral peak moved by the pitch, silence, pass-through, two units of different sizes
// side by side, and samples that are no finite numbers.
#include "sound/dsp/tune_dsp_pitchshift.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <utility>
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

// One channel of the pitch shifter as its design reads, step by step: each hop a Hann-windowed
// frame is transformed, each bin's frequency estimated from its phase advance, the bins moved by
// the pitch, their phases summed, the frame transformed back and added up. The transforms are
// plain sums in double precision; the per-bin arithmetic is in float, as the unit keeps it. The
// windows are scaled so that pitch 1 passes at unity gain (the squared Hann windows of four
// overlapping frames sum to 1.5).
class PitchShiftDesign {
 public:
  PitchShiftDesign(int size, float pitch)
      : mN(size), mPitch(pitch), mWindow(size), mInFIFO(size), mOutFIFO(size), mAccum(size),
        mLastPhase(size / 2 + 1), mSumPhase(size / 2 + 1), mCos(size), mSin(size) {
    for (int k = 0; k < mN; ++k) {
      mWindow[k] = (0.5 - 0.5 * std::cos(2.0 * kPi * k / mN)) / std::sqrt(mN * 1.5);
      mCos[k] = std::cos(2.0 * kPi * k / mN);
      mSin[k] = std::sin(2.0 * kPi * k / mN);
    }
    for (int j = 0; j < 8192; ++j) mTable[j] = static_cast<float>(std::cos(j * (kPi / 2.0) / 8192.0));
  }
  // One block of one channel: a block whose samples' magnitudes sum below 0.001 gives zeros and
  // leaves the channel as it was.
  void block(const float* in, float* out, int frames, int stride) {
    float level = 0.0f;
    for (int f = 0; f < frames; ++f) level += std::fabs(in[static_cast<size_t>(f) * stride]);
    if (level < 0.001f) {
      for (int f = 0; f < frames; ++f) out[static_cast<size_t>(f) * stride] = 0.0f;
      return;
    }
    const int step = mN / 4, latency = mN - step;
    if (mRover == 0) mRover = latency;
    for (int f = 0; f < frames; ++f) {
      mInFIFO[mRover] = in[static_cast<size_t>(f) * stride];
      out[static_cast<size_t>(f) * stride] = mOutFIFO[mRover - latency];
      if (++mRover == mN) {
        mRover = latency;
        frame(step);
      }
    }
  }

 private:
  // The cosine of a fraction of a turn from the quarter-wave table, its index truncated.
  float cosine(float turn) const {
    const int a = std::abs(static_cast<int>(turn * 32768.0f)) & 0x7FFF;
    switch (a >> 13) {
      case 0: return mTable[a];
      case 1: return -mTable[16383 - a];
      case 2: return -mTable[a - 16384];
      default: return mTable[32767 - a];
    }
  }
  void frame(int step) {
    const int half = mN / 2;
    const float pi = static_cast<float>(kPi);
    const float binHz = static_cast<float>(kEffectRate) / static_cast<float>(mN);
    const float expct = 2.0f * pi * static_cast<float>(step) / static_cast<float>(mN);
    std::vector<float> magnitude(half + 1), frequency(half + 1);
    for (int k = 0; k <= half; ++k) {
      double sumRe = 0.0, sumIm = 0.0;
      for (int j = 0; j < mN; ++j) {
        const double x = mInFIFO[j] * mWindow[j];
        sumRe += x * mCos[(j * k) % mN];
        sumIm -= x * mSin[(j * k) % mN];
      }
      const float re = static_cast<float>(sumRe), im = static_cast<float>(sumIm);
      // A bin on the real axis keeps its sign: half a turn when negative.
      const float phase = im == 0.0f && re >= 0.0f ? 0.0f
                          : re == 0.0f             ? (im > 0.0f ? pi / 2.0f : -pi / 2.0f)
                                                   : std::atan2(im, re);
      float d = phase - mLastPhase[k] - static_cast<float>(k) * expct;
      mLastPhase[k] = phase;
      // Back into -pi..pi by an even number of half turns.
      int q = static_cast<int>(d / pi);
      if (q >= 0) q += q & 1;
      else q -= q & 1;
      d -= pi * static_cast<float>(q);
      magnitude[k] = 2.0f * std::sqrt(re * re + im * im);
      frequency[k] = static_cast<float>(k) * binHz + d * (4.0f * binHz / (2.0f * pi));
    }
    std::vector<float> shiftedMagnitude(half + 1, 0.0f), shiftedFrequency(half + 1, 0.0f);
    for (int k = 0; k <= half; ++k) {
      const int j = static_cast<int>(static_cast<float>(k) * mPitch + 0.5f);
      if (j > half) continue;
      shiftedMagnitude[j] += magnitude[k];
      shiftedFrequency[j] = frequency[k] * mPitch;
    }
    std::vector<double> re(half + 1), im(half + 1);
    for (int k = 0; k <= half; ++k) {
      const float t = (shiftedFrequency[k] / binHz - static_cast<float>(k)) * 2.0f * pi / 4.0f +
                      static_cast<float>(k) * expct;
      float& sum = mSumPhase[k];
      sum += t;
      if (sum > pi || sum < -pi) sum -= 2.0f * pi * static_cast<float>(static_cast<int>(sum / (2.0f * pi)));
      const float turn = sum / (2.0f * pi);
      re[k] = shiftedMagnitude[k] * cosine(turn);
      im[k] = shiftedMagnitude[k] * cosine(turn - 0.25f);
    }
    // The synthesis transform of bins 0 to half (the rest zero); its real part, windowed, adds up.
    for (int j = 0; j < mN; ++j) {
      double sum = 0.0;
      for (int k = 0; k <= half; ++k) sum += re[k] * mCos[(j * k) % mN] - im[k] * mSin[(j * k) % mN];
      mAccum[j] += mWindow[j] * sum;
    }
    for (int k = 0; k < step; ++k) mOutFIFO[k] = static_cast<float>(mAccum[k]);
    std::copy(mAccum.begin() + step, mAccum.end(), mAccum.begin());
    std::fill(mAccum.end() - step, mAccum.end(), 0.0);
    std::copy(mInFIFO.begin() + step, mInFIFO.end(), mInFIFO.begin());
  }

  int mN;
  float mPitch;
  std::vector<double> mWindow;
  std::vector<float> mInFIFO, mOutFIFO;
  std::vector<double> mAccum;
  std::vector<float> mLastPhase, mSumPhase;
  std::vector<double> mCos, mSin;
  float mTable[8192];
  int mRover = 0;
};

// Each row shifts two channels against the design: a chord up by a fifth and down by a fourth (the
// bins away from its partials turn by more than half a turn a frame, which the phase estimate
// brings back), and a run whose second channel falls quiet for a block while the first plays on
// (below the silence level: zeros, and the channel goes on as if that block never came), then
// plays a block just above that level.
TEST_F(PitchShiftTest, EverySampleIsTheDesigns) {
  constexpr int kBlock = 512, kFrames = 16 * kBlock;
  const struct {
    const char* name;
    int size;
    float pitch;
    bool quiet;  // channel 1's blocks 6 and 7: below the silence level, then just above it
  } kRows[] = {{"a fifth up", 256, 1.5f, false}, {"a fourth down", 512, 0.75f, false},
               {"a quiet block on one channel", 256, 1.5f, true}};
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    // A chord over a constant: the direct-current bin never turns negative, so its phase never
    // stands at half a turn, where the least rounding would turn its estimate either way.
    std::vector<float> input = sine(440.0, kFrames, 2, 0.3);
    for (const auto& [hz, amplitude] : {std::pair{1017.0, 0.2}, std::pair{3301.0, 0.1}}) {
      const std::vector<float> partial = sine(hz, kFrames, 2, amplitude);
      for (size_t i = 0; i < input.size(); ++i) input[i] += partial[i];
    }
    for (float& x : input) x += 0.25f;
    for (int f = 0; f < kFrames; ++f) input[2 * static_cast<size_t>(f) + 1] *= 0.7f;  // the channels differ
    if (row.quiet) {
      for (int f = 6 * kBlock; f < 8 * kBlock; ++f) {
        // Magnitudes summing to 0.0009 over block 6 and to 0.0011 over block 7.
        input[2 * static_cast<size_t>(f) + 1] = (f < 7 * kBlock ? 0.0009f : 0.0011f) / kBlock * (f % 2 ? 1.0f : -1.0f);
      }
    }
    DSPI* unit = create(kPitchShift);
    ASSERT_EQ(unit->setParameter(0, row.pitch), TUNE_OK);
    ASSERT_EQ(unit->setParameter(1, static_cast<float>(row.size)), TUNE_OK);
    const std::vector<float> output = process(unit, input, 2, kBlock);
    std::vector<float> expected(input.size());
    for (int c = 0; c < 2; ++c) {
      PitchShiftDesign design(row.size, row.pitch);
      for (int b = 0; b < kFrames / kBlock; ++b) {
        const size_t at = static_cast<size_t>(b) * kBlock * 2 + c;
        design.block(&input[at], &expected[at], kBlock, 2);
      }
    }
    // A bin whose phase advance lies within rounding of half a turn from the estimate's limit may
    // be taken either way (and, shifted by a fifth, sound half a turn off from then on): the whole
    // run within 3% of the design's power. A wrong estimate is off by a fifth and more.
    double errorPower = 0.0, power = 0.0;
    for (size_t i = 0; i < output.size(); ++i) {
      errorPower += (output[i] - expected[i]) * (output[i] - expected[i]);
      power += expected[i] * expected[i];
    }
    EXPECT_LT(std::sqrt(errorPower / power), 0.03);
    if (row.quiet) {
      for (int f = 6 * kBlock; f < 7 * kBlock; ++f) ASSERT_EQ(output[2 * static_cast<size_t>(f) + 1], 0.0f) << f;
    }
  }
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
