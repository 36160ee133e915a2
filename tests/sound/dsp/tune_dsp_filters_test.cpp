// The recursive filters: magnitude responses measured with steady sines against the analytic
// response of each design, and the edge cases of their settings (glides, limits, closed filters).
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "sound/dsp/tune_dsp_highpass.h"
#include "sound/dsp/tune_dsp_itlowpass.h"
#include "sound/dsp/tune_dsp_lowpass.h"
#include "sound/dsp/tune_dsp_lowpass_simple.h"
#include "sound/dsp/tune_dsp_parameq.h"
#include "tests/sound/dsp/effect_test_support.h"

namespace tunetest {
namespace {

using namespace TUNE;
using Complex = std::complex<double>;

// Runs the filter units on sines, constants and silence and compares them with references worked
// out here in double precision. The response functions give the gain of each design at one
// frequency; LowpassModel follows the lowpass frame by frame while its settings move. A test
// creates a unit, sets its parameters and processes a signal, then looks at the output or at the
// unit's state. Settings of the resonant filters glide, so the state after setParameter holds
// targets, and the applied values arrive only as frames are processed.
constexpr double kToleranceDb = 0.1;
// Each has a whole number of periods in one second at 44100 Hz.
constexpr double kFrequencies[] = {441.0, 2205.0, 4410.0, 7350.0, 11025.0};
constexpr double kFs = kEffectRate;

// Position of f relative to fc on the pre-warped analogue axis.
double warped(double f, double fc) {
  // The bilinear transform bends the frequency axis by this tangent, so the ratio is exactly 1 at
  // fc. For f 11025 and fc 5000 it is 1 / 0.372, about 2.69, rather than 2.2.
  return std::tan(kPi * f / kFs) / std::tan(kPi * fc / kFs);
}

double lowpassResponse(double f, double fc, double q) {
  const Complex s(0.0, warped(f, fc));
  // The dampings of a fourth-order Butterworth filter, 2 sin(pi/8) and 2 cos(pi/8), one for each
  // second-order section. At fc each section's gain is q / d, so the product is q * q / 1.414:
  // 0.707 (-3 dB) for q 1 and 6.36 (about 16 dB) for q 3.
  const double damping[] = {0.7653668647301795, 1.8477590650225735};
  Complex h = 1.0;
  for (double d : damping) h /= s * s + s * (d / q) + 1.0;
  return std::abs(h);
}

double highpassResponse(double f, double fc, double q) {
  const Complex s(0.0, warped(f, fc));
  // A single second-order section: zero at direct current, one far above fc, and exactly q at fc,
  // where s * s + 1 vanishes.
  return std::abs(s * s / (s * s + s / q + 1.0));
}

Complex delay(double f, int frames) {
  // A delay of whole frames is a turn of phase with unit magnitude; at 11025 Hz one frame is a
  // quarter turn. The responses below put it in place of each delayed sample.
  return std::polar(1.0, -2.0 * kPi * f * frames / kFs);
}

double itLowpassResponse(double f, double cutoff, double resonance) {
  const double fc = cutoff * (2.0 * kPi / kFs);
  // Each unit of resonance takes 0.1875 dB off the damping: resonance 60 is -11.25 dB, a factor of
  // about 0.274.
  const double damping = std::pow(10.0, resonance * -0.1875 / 20.0);
  // The factor before fc is below 1, so the limit of 2 can only matter for fc above 2, a cutoff
  // beyond about 14037 Hz.
  double d = std::min((1.0 - 2.0 * damping) * fc, 2.0);
  d = (2.0 * damping - d) / fc;
  const double e2 = 1.0 / (fc * fc);
  const double n = d + 1.0 + e2;
  // The input gain 1 / n and the two feedback gains (d + 2 * e2) / n and -e2 / n add up to 1,
  // which makes the gain at direct current exactly 1.
  return std::abs((1.0 / n) / (1.0 - ((d + 2.0 * e2) / n) * delay(f, 1) + (e2 / n) * delay(f, 2)));
}

double simpleLowpassResponse(double f, double cutoff) {
  const double v = kFs / kPi;
  // Up to v, about 14037 Hz, this is the usual RC smoothing coefficient; above it a straight line
  // leads to 1 at 22000 Hz. The two meet at v, where both give 2/3.
  const double a = cutoff > v ? (cutoff - v) / ((22000.0 - v) * 3.0) + 2.0 / 3.0
                              : (1.0 / kFs) / (1.0 / (cutoff * 2.0 * kPi) + 1.0 / kFs);
  const Complex stage = a / (1.0 - (1.0 - a) * delay(f, 1));
  // The same one-pole stage is applied twice in series, hence the square.
  return std::abs(stage * stage);
}

double eqResponse(double f, double centre, double octaves, double gain) {
  const double w = centre * 2.0 * kPi / kFs;
  const double alpha = std::sin(w) / (2.0 / octaves);
  const double c = std::cos(w);
  // At the centre frequency everything but the alpha terms cancels, leaving gain * gain: a gain of
  // 2 gives 4 (12 dB) and 0.3 gives 0.09. With gain 1 numerator and denominator are equal and the
  // response is flat.
  const Complex numerator = (1.0 + alpha * gain) - 2.0 * c * delay(f, 1) + (1.0 - alpha * gain) * delay(f, 2);
  const Complex denominator =
      (1.0 + alpha / gain) - 2.0 * c * delay(f, 1) + (1.0 - alpha / gain) * delay(f, 2);
  return std::abs(numerator / denominator);
}

struct ResponseCase {
  const char* name;
  int kind;
  // Set in index order from parameter 0; the reference function repeats the same values, so the
  // two must be changed together.
  std::vector<float> parameters;
  std::function<double(double)> response;
};

using FilterTest = EffectTest;

TEST_F(FilterTest, MagnitudeResponsesFollowTheirDesignsWithinATenthOfADecibel) {
  const ResponseCase cases[] = {
      {"lowpass 2000 Q1", kLowpass, {2000, 1}, [](double f) { return lowpassResponse(f, 2000, 1); }},
      {"lowpass 5000 Q3", kLowpass, {5000, 3}, [](double f) { return lowpassResponse(f, 5000, 3); }},
      {"highpass 3000 Q1", kHighpass, {3000, 1}, [](double f) { return highpassResponse(f, 3000, 1); }},
      {"highpass 6000 Q4", kHighpass, {6000, 4}, [](double f) { return highpassResponse(f, 6000, 4); }},
      {"IT lowpass 3000 r1", kITLowpass, {3000, 1}, [](double f) { return itLowpassResponse(f, 3000, 1); }},
      {"IT lowpass 5000 r60",
       kITLowpass,
       {5000, 60},
       [](double f) { return itLowpassResponse(f, 5000, 60); }},
      {"simple lowpass 1000",
       kLowpassSimple,
       {1000},
       [](double f) { return simpleLowpassResponse(f, 1000); }},
      {"simple lowpass 18000",
       kLowpassSimple,
       {18000},
       [](double f) { return simpleLowpassResponse(f, 18000); }},
      {"EQ 1000 1oct x2", kParamEQ, {1000, 1, 2}, [](double f) { return eqResponse(f, 1000, 1, 2); }},
      {"EQ 5000 2oct x0.3", kParamEQ, {5000, 2, 0.3f}, [](double f) { return eqResponse(f, 5000, 2, 0.3); }},
  };
  for (const ResponseCase& row : cases) {
    for (double f : kFrequencies) {
      SCOPED_TRACE(std::string(row.name) + " at " + std::to_string(f));
      // A new unit for each frequency, so that neither history nor a half-finished glide carries
      // over from the one before.
      DSPI* unit = create(row.kind);
      for (size_t i = 0; i < row.parameters.size(); ++i)
        ASSERT_EQ(unit->setParameter(int(i), row.parameters[i]), 0);
      const std::vector<float> input = sine(f, 2 * kEffectRate, 2);
      const std::vector<float> output = process(unit, input, 2);
      // Dividing by the sine's amplitude of 0.5 turns the measured level into a gain. The input
      // lasts two seconds so that glides and starting transients can die away.
      const double measured = amplitudeAt(output, 2, f, kEffectRate) / 0.5;
      EXPECT_NEAR(decibels(measured), decibels(row.response(f)), kToleranceDb);
    }
  }
}

TEST_F(FilterTest, TheResonantFiltersGlideOneStepPerFrame) {
  DSPI* lowpass = create(kLowpass);
  auto* s = state<DSPLowPassState>(lowpass);
  ASSERT_EQ(lowpass->setParameter(0, 1000.0f), TUNE_OK);
  ASSERT_EQ(lowpass->setParameter(1, 10.0f), TUNE_OK);
  std::vector<float> frame(1, 0.0f);
  process(lowpass, frame, 1);
  EXPECT_FLOAT_EQ(s->mCutoff, 4940.0f);  // 5000 / 100 + 10 Hz below
  EXPECT_FLOAT_EQ(s->mResonance, 2.0f);
  process(lowpass, std::vector<float>(7, 0.0f), 1);
  EXPECT_FLOAT_EQ(s->mResonance, 9.0f);
  process(lowpass, frame, 1);
  EXPECT_FLOAT_EQ(s->mResonance, 10.0f);
  // The cutoff falls by a hundredth of itself and 10 Hz a frame, so cutoff + 1000 shrinks by 1 %
  // each time: from 6000 to 2000 takes 110 frames, and these 200 are more than enough.
  process(lowpass, std::vector<float>(200, 0.0f), 1);
  EXPECT_FLOAT_EQ(s->mCutoff, 1000.0f);
}

// The lowpass as its design reads, in double precision, on one channel: a glide of one step a
// frame (resonance by 1, cutoff by a hundredth of itself and 10 Hz) with coefficients computed
// afresh for each frame, the two states of the first section rescaled to each section's new gain,
// then fixed coefficients once the settings are reached.
class LowpassModel {
 public:
  // Computes the coefficients for the default settings up front, because frame does so only while
  // a glide is under way.
  explicit LowpassModel(double rate) : mFs(rate) { compute(); }
  void set(float cutoff, float resonance) {
    mCutoffSet = cutoff;
    mResonanceSet = resonance;
  }
  double frame(double x) {
    // The glide moves before the sample is filtered, so the first frame after set already uses the
    // first step. The comparison is exact, which works because step lands on the target itself.
    if (mCutoff != mCutoffSet || mResonance != mResonanceSet) {
      step(&mResonance, mResonanceSet, 1.0f);
      step(&mCutoff, mCutoffSet, mCutoff / 100.0f + 10.0f);
      compute();
    }
    double* h = mHistory;
    // Each section is a direct form II with two delayed values, h[0] and h[1] for the first, h[2]
    // and h[3] for the second. The gain of both sections is applied once, at the input.
    const double w1 = x * mGain - h[0] * mCoef[0][0] - h[1] * mCoef[0][1];
    const double w2 = w1 + h[0] * mCoef[0][2] + h[1] * mCoef[0][3] - h[2] * mCoef[1][0] - h[3] * mCoef[1][1];
    const double y = w2 + h[2] * mCoef[1][2] + h[3] * mCoef[1][3];
    // The older value is moved first; storing w1 before this would lose the previous h[0].
    h[1] = h[0];
    h[0] = w1;
    h[3] = h[2];
    h[2] = w2;
    return y;
  }

 private:
  // The settings move in float, as the unit holds them.
  static void step(float* applied, float set, float by) {
    if (set > *applied) *applied = *applied + by >= set ? set : *applied + by;
    // A step that would reach or pass the target is cut to it: from 1015 towards 1000 the cutoff
    // step is 20.15, and the result is 1000 instead of 994.85.
    if (set < *applied) *applied = *applied - by <= set ? set : *applied - by;
  }
  void compute() {
    const double damping[2] = {0.7653669714927673, 1.8477590084075928};
    // The cutoff is pre-warped here so that it comes out at the intended frequency after the
    // bilinear transform.
    const double wp = 2.0 * mFs * std::tan(kPi * mCutoff / mFs);
    const double fs2 = mFs * mFs;
    for (int s = 0; s < 2; ++s) {
      // Numerator 1; denominator 1 + (d / Q) / wp s + 1 / wp^2 s^2, through the bilinear transform.
      const double b1 = damping[s] / mResonance / wp, b2 = 1.0 / (wp * wp);
      // The first term reduces to 1 / t^2 with t = tan(pi * cutoff / rate). At 5000 Hz and 44100
      // Hz, t is 0.372, so the first section with resonance 1 has 7.22 + 2.06 + 1 = 10.28 and a
      // gain k of 0.097.
      const double ad = 1.0, bd = 4.0 * b2 * fs2 + 2.0 * b1 * mFs + 1.0;
      const double k = ad / bd;
      mCoef[s][0] = (2.0 - 8.0 * b2 * fs2) / bd;
      mCoef[s][1] = (4.0 * b2 * fs2 - 2.0 * b1 * mFs + 1.0) / bd;
      // The numerator 1, 2, 1 sums to 4 and the denominator to 4 / bd, so with k = 1 / bd each
      // section passes direct current at unity.
      mCoef[s][2] = 2.0;
      mCoef[s][3] = 1.0;
      mHistory[s] *= k / mSectionGain[s];
      // Stored only after the ratio above has used the old gain. On the first call the history is
      // zero, so the initial gain of 1 has no effect.
      mSectionGain[s] = k;
    }
    mGain = mSectionGain[0] * mSectionGain[1];
  }

  double mFs;
  float mCutoff = 5000.0f, mCutoffSet = 5000.0f, mResonance = 1.0f, mResonanceSet = 1.0f;
  double mSectionGain[2] = {1.0, 1.0};
  double mHistory[4] = {};
  double mGain = 1.0;
  double mCoef[2][4] = {};
};

// Glides down to a low, resonant setting and back up, over a chord: every sample within a few
// float steps of the design's.
TEST_F(FilterTest, TheLowpassFollowsItsDesignThroughItsGlides) {
  DSPI* unit = create(kLowpass);
  LowpassModel model(kFs);
  std::vector<float> input = sine(441.0, 8192, 1, 0.3);
  for (double f : {2205.0, 7350.0}) {
    const std::vector<float> partial = sine(f, 8192, 1, 0.2);
    for (size_t i = 0; i < input.size(); ++i) input[i] += partial[i];
  }
  const struct {
    size_t from;  // frame, a block's start
    float cutoff, resonance;
  } kChanges[] = {{0, 5000.0f, 1.0f}, {2048, 1000.0f, 4.0f}, {5120, 8000.0f, 2.0f}};
  std::vector<float> output;
  for (size_t c = 0; c < std::size(kChanges); ++c) {
    ASSERT_EQ(unit->setParameter(0, kChanges[c].cutoff), TUNE_OK);
    ASSERT_EQ(unit->setParameter(1, kChanges[c].resonance), TUNE_OK);
    const size_t to = c + 1 < std::size(kChanges) ? kChanges[c + 1].from : input.size();
    // The input is cut at each change, so that a setting takes effect at exactly the frame where
    // the model receives it.
    const std::vector<float> part = process(
        unit, std::vector<float>(input.begin() + kChanges[c].from, input.begin() + to), 1, 512);
    output.insert(output.end(), part.begin(), part.end());
  }
  double worst = 0.0;
  size_t worstAt = 0;
  size_t c = 0;
  for (size_t i = 0; i < input.size(); ++i) {
    if (i == kChanges[c].from) {
      model.set(kChanges[c].cutoff, kChanges[c].resonance);
      // The index stays on the last entry once it is reached; that entry's start frame has passed
      // by then, so it is not applied again.
      c = std::min(c + 1, std::size(kChanges) - 1);
    }
    const double error = std::fabs(output[i] - model.frame(input[i]));
    if (error > worst) {
      worst = error;
      worstAt = i;
    }
  }
  EXPECT_LT(worst, 1e-4) << "at frame " << worstAt;
}

TEST_F(FilterTest, CutoffsAreHeldUnderHalfTheOutputRate) {
  DSPI* lowpass = create(kLowpass);
  // The limit lies 10 Hz below half the rate: 22050 - 10 = 22040, and likewise 11025 - 10 = 11015
  // below.
  EXPECT_FLOAT_EQ(state<DSPLowPassState>(lowpass)->mCutoffMax, 22040.0f);
  ASSERT_EQ(lowpass->setParameter(0, 22000.0f), TUNE_OK);
  EXPECT_FLOAT_EQ(state<DSPLowPassState>(lowpass)->mCutoffSet, 22000.0f);
  state<DSPLowPassState>(lowpass)->mCutoffMax = 11015.0f;  // as a 22050 Hz system would have it
  ASSERT_EQ(lowpass->setParameter(0, 22000.0f), TUNE_OK);
  EXPECT_FLOAT_EQ(state<DSPLowPassState>(lowpass)->mCutoffSet, 11015.0f);
}

TEST_F(FilterTest, TheLowpassPassesDirectCurrentAtUnityGain) {
  DSPI* lowpass = create(kLowpass);
  const std::vector<float> output = process(lowpass, std::vector<float>(8192, 0.5f), 1);
  EXPECT_NEAR(output.back(), 0.5f, 1e-4f);
}

TEST_F(FilterTest, SettingsAtTheirLimitsOpenOrCloseTheFilters) {
  const std::vector<float> input = sine(441.0, 4096, 2);
  {
    SCOPED_TRACE("IT lowpass at 22000 Hz settles without closing");
    DSPI* unit = create(kITLowpass);
    ASSERT_EQ(unit->setParameter(0, 22000.0f), TUNE_OK);
    process(unit, input, 2);
    const auto* s = state<DSPITLowPassState>(unit);
    EXPECT_GT(s->mA0, 0.0f);
    EXPECT_FALSE(s->mB0 == 2.0f && s->mB1 == -1.0f);
  }
  {
    SCOPED_TRACE("IT lowpass at 1 Hz is closed: silence and cleared history");
    DSPI* unit = create(kITLowpass);
    // Fills the history with signal first; otherwise finding it cleared afterwards would prove
    // nothing.
    process(unit, input, 2);
    ASSERT_EQ(unit->setParameter(0, 1.0f), TUNE_OK);
    const std::vector<float> output = process(unit, input, 2);
    const auto* s = state<DSPITLowPassState>(unit);
    EXPECT_EQ(s->mA0, 0.0f);
    // With these coefficients the recursion is 2 * y1 - y2, which continues a straight line: 0.2
    // then 0.3 would give 0.4. Silence therefore depends on the history being cleared too.
    EXPECT_EQ(s->mB0, 2.0f);
    EXPECT_EQ(s->mB1, -1.0f);
    for (float v : output) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(s->mHistory[0][0], 0.0f);
    EXPECT_EQ(s->mHistory[1][1], 0.0f);
  }
  {
    SCOPED_TRACE("highpass at its top cutoff: silence and cleared history");
    DSPI* unit = create(kHighpass);
    auto* s = state<DSPHighPassState>(unit);
    // Lowering the limit also lets the setting reach it, as 22000 lies below the usual 22040.
    s->mCutoffMax = 11015.0f;  // as a 22050 Hz system would have it
    process(unit, input, 2);
    ASSERT_EQ(unit->setParameter(0, 22000.0f), TUNE_OK);
    const std::vector<float> output = process(unit, input, 2);
    EXPECT_EQ(s->mCutoff, 11015.0f);
    // The glide up from 5000 Hz takes fewer than a hundred frames; silence after it.
    for (size_t i = 2 * 100; i < output.size(); ++i) ASSERT_EQ(output[i], 0.0f) << i;
    for (int c = 0; c < 2; ++c) {
      EXPECT_EQ(s->mX1[c], 0.0f);
      EXPECT_EQ(s->mX2[c], 0.0f);
      EXPECT_EQ(s->mY1[c], 0.0f);
      EXPECT_EQ(s->mY2[c], 0.0f);
    }
  }
  {
    SCOPED_TRACE("simple lowpass at 22000 Hz copies its input");
    DSPI* unit = create(kLowpassSimple);
    ASSERT_EQ(unit->setParameter(0, 22000.0f), TUNE_OK);
    // At this cutoff the smoothing coefficient is 1, so the output must equal the input bit for
    // bit.
    EXPECT_EQ(process(unit, input, 2), input);
  }
  {
    SCOPED_TRACE("simple lowpass at 18000 Hz");
    DSPI* unit = create(kLowpassSimple);
    ASSERT_EQ(unit->setParameter(0, 18000.0f), TUNE_OK);
    process(unit, input, 2);
    // From the upper line: 2/3 + (18000 - 14037) / (3 * (22000 - 14037)) = 0.667 + 0.166, about
    // 0.833.
    EXPECT_NEAR(state<DSPLowPassSimpleState>(unit)->mA, 0.833f, 1e-3f);
  }
  {
    SCOPED_TRACE("EQ at gain 1 is flat");
    DSPI* unit = create(kParamEQ);
    const auto* s = state<DSPParamEQState>(unit);
    // The first three coefficients must match the last three, so that numerator and denominator
    // cancel. The samples may still differ by rounding.
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(s->mCoef[i], s->mCoef[i + 3]);
    const std::vector<float> output = process(unit, input, 2);
    for (size_t i = 0; i < input.size(); ++i) ASSERT_NEAR(output[i], input[i], 1e-5f);
  }
}

// After the input stops, a recursive filter's output and state fall towards zero but never into
// the denormal range, where every operation costs many times its normal price (the lowpass at its
// defaults used to stay there). The offset flips at every frame of every channel whatever the
// channel count: a sign kept per channel (four channels flipping it sample by sample) would be a
// constant the highpass removes.
TEST_F(FilterTest, SilenceAfterSignalLeavesNoDenormals) {
  for (const auto& [channels, seconds] : {std::pair{2, 20}, std::pair{4, 5}}) {
    const std::vector<float> signal = sine(441.0, kEffectRate / 2, channels);
    const std::vector<float> silence(static_cast<size_t>(kEffectRate) * channels * seconds, 0.0f);
    for (int kind : {kLowpass, kHighpass, kITLowpass, kLowpassSimple, kParamEQ}) {
      SCOPED_TRACE(std::to_string(channels) + " channels, kind " + std::to_string(kind));
      DSPI* unit = create(kind);
      // At its default gain of 1 the equaliser is flat, so it gets a gain of 2 to have a real
      // response to decay.
      if (kind == kParamEQ) {
        ASSERT_EQ(unit->setParameter(2, 2.0f), TUNE_OK);
      }
      process(unit, signal, channels);
      const std::vector<float> output = process(unit, silence, channels);
      size_t denormal = 0;
      for (float v : output) denormal += std::fpclassify(v) == FP_SUBNORMAL ? 1 : 0;
      EXPECT_EQ(denormal, 0u);
      if (kind == kLowpass) {
        for (float h : state<DSPLowPassState>(unit)->mHistory[0]) EXPECT_NE(std::fpclassify(h), FP_SUBNORMAL);
      }
    }
  }
}

TEST_F(FilterTest, UnselectedChannelsPassUnchangedAndKeepTheirHistory) {
  const std::vector<float> input = sine(2205.0, 2048, 2);
  for (int kind : {kLowpass, kHighpass, kITLowpass, kLowpassSimple, kParamEQ}) {
    SCOPED_TRACE(kind);
    DSPI* unit = create(kind);
    if (kind == kParamEQ) {
      ASSERT_EQ(unit->setParameter(2, 2.0f), TUNE_OK);
    }
    // The last argument selects channels by bit. With no bit set both channels must come back
    // exactly; with 0x1 only the left one may change.
    const std::vector<float> none = process(unit, input, 2, 1024, 0u);
    EXPECT_EQ(none, input);
    const std::vector<float> left = process(unit, input, 2, 1024, 0x1u);
    bool leftChanged = false;
    for (size_t f = 0; f < input.size() / 2; ++f) {
      ASSERT_EQ(left[2 * f + 1], input[2 * f + 1]);
      leftChanged = leftChanged || left[2 * f] != input[2 * f];
    }
    // Without this check a unit that left both channels alone would pass as well.
    EXPECT_TRUE(leftChanged);
  }
}

}  // namespace
}  // namespace tunetest
