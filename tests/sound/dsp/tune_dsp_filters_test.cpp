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

constexpr double kToleranceDb = 0.1;
// Each has a whole number of periods in one second at 44100 Hz.
constexpr double kFrequencies[] = {441.0, 2205.0, 4410.0, 7350.0, 11025.0};
constexpr double kFs = kEffectRate;

// Position of f relative to fc on the pre-warped analogue axis.
double warped(double f, double fc) {
  return std::tan(kPi * f / kFs) / std::tan(kPi * fc / kFs);
}

double lowpassResponse(double f, double fc, double q) {
  const Complex s(0.0, warped(f, fc));
  const double damping[] = {0.7653668647301795, 1.8477590650225735};
  Complex h = 1.0;
  for (double d : damping) h /= s * s + s * (d / q) + 1.0;
  return std::abs(h);
}

double highpassResponse(double f, double fc, double q) {
  const Complex s(0.0, warped(f, fc));
  return std::abs(s * s / (s * s + s / q + 1.0));
}

Complex delay(double f, int frames) {
  return std::polar(1.0, -2.0 * kPi * f * frames / kFs);
}

double itLowpassResponse(double f, double cutoff, double resonance) {
  const double fc = cutoff * (2.0 * kPi / kFs);
  const double damping = std::pow(10.0, resonance * -0.1875 / 20.0);
  double d = std::min((1.0 - 2.0 * damping) * fc, 2.0);
  d = (2.0 * damping - d) / fc;
  const double e2 = 1.0 / (fc * fc);
  const double n = d + 1.0 + e2;
  return std::abs((1.0 / n) / (1.0 - ((d + 2.0 * e2) / n) * delay(f, 1) + (e2 / n) * delay(f, 2)));
}

double simpleLowpassResponse(double f, double cutoff) {
  const double v = kFs / kPi;
  const double a = cutoff > v ? (cutoff - v) / ((22000.0 - v) * 3.0) + 2.0 / 3.0
                              : (1.0 / kFs) / (1.0 / (cutoff * 2.0 * kPi) + 1.0 / kFs);
  const Complex stage = a / (1.0 - (1.0 - a) * delay(f, 1));
  return std::abs(stage * stage);
}

double eqResponse(double f, double centre, double octaves, double gain) {
  const double w = centre * 2.0 * kPi / kFs;
  const double alpha = std::sin(w) / (2.0 / octaves);
  const double c = std::cos(w);
  const Complex numerator = (1.0 + alpha * gain) - 2.0 * c * delay(f, 1) + (1.0 - alpha * gain) * delay(f, 2);
  const Complex denominator =
      (1.0 + alpha / gain) - 2.0 * c * delay(f, 1) + (1.0 - alpha / gain) * delay(f, 2);
  return std::abs(numerator / denominator);
}

struct ResponseCase {
  const char* name;
  int kind;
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
      DSPI* unit = create(row.kind);
      for (size_t i = 0; i < row.parameters.size(); ++i)
        ASSERT_EQ(unit->setParameter(int(i), row.parameters[i]), 0);
      const std::vector<float> input = sine(f, 2 * kEffectRate, 2);
      const std::vector<float> output = process(unit, input, 2);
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
  process(lowpass, std::vector<float>(200, 0.0f), 1);
  EXPECT_FLOAT_EQ(s->mCutoff, 1000.0f);
}

TEST_F(FilterTest, CutoffsAreHeldUnderHalfTheOutputRate) {
  DSPI* lowpass = create(kLowpass);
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
    process(unit, input, 2);
    ASSERT_EQ(unit->setParameter(0, 1.0f), TUNE_OK);
    const std::vector<float> output = process(unit, input, 2);
    const auto* s = state<DSPITLowPassState>(unit);
    EXPECT_EQ(s->mA0, 0.0f);
    EXPECT_EQ(s->mB0, 2.0f);
    EXPECT_EQ(s->mB1, -1.0f);
    for (float v : output) ASSERT_EQ(v, 0.0f);
    EXPECT_EQ(s->mHistory[0][0], 0.0f);
    EXPECT_EQ(s->mHistory[1][1], 0.0f);
  }
  {
    SCOPED_TRACE("simple lowpass at 22000 Hz copies its input");
    DSPI* unit = create(kLowpassSimple);
    ASSERT_EQ(unit->setParameter(0, 22000.0f), TUNE_OK);
    EXPECT_EQ(process(unit, input, 2), input);
  }
  {
    SCOPED_TRACE("simple lowpass at 18000 Hz");
    DSPI* unit = create(kLowpassSimple);
    ASSERT_EQ(unit->setParameter(0, 18000.0f), TUNE_OK);
    process(unit, input, 2);
    EXPECT_NEAR(state<DSPLowPassSimpleState>(unit)->mA, 0.833f, 1e-3f);
  }
  {
    SCOPED_TRACE("EQ at gain 1 is flat");
    DSPI* unit = create(kParamEQ);
    const auto* s = state<DSPParamEQState>(unit);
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
    const std::vector<float> none = process(unit, input, 2, 1024, 0u);
    EXPECT_EQ(none, input);
    const std::vector<float> left = process(unit, input, 2, 1024, 0x1u);
    bool leftChanged = false;
    for (size_t f = 0; f < input.size() / 2; ++f) {
      ASSERT_EQ(left[2 * f + 1], input[2 * f + 1]);
      leftChanged = leftChanged || left[2 * f] != input[2 * f];
    }
    EXPECT_TRUE(leftChanged);
  }
}

}  // namespace
}  // namespace tunetest
