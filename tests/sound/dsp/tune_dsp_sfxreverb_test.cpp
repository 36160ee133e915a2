// The environmental reverb and its core: property rounding and the pending-until-flush rule, the
// coefficient cases, the decay time measured from the energy-decay curve, the core's channel
// layout and masks, block lengths beyond the mono buffer, and inactive blocks clearing the tail.
#include "sound/dsp/tune_dsp_sfxreverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "tests/sound/dsp/effect_test_support.h"

namespace tunetest {
namespace {

using namespace TUNE;

using SfxReverbTest = EffectTest;

float parameter(DSPI* unit, int index, std::string* text = nullptr) {
  float value = 0.0f;
  char buffer[32] = {};
  EXPECT_EQ(unit->getParameter(index, &value, buffer, sizeof(buffer)), TUNE_OK);
  if (text) *text = buffer;
  return value;
}

// T60 from the backward-integrated energy of channel 0: the slope between -5 and -25 dB.
double decayTime(const std::vector<float>& signal, int channels) {
  const size_t frames = signal.size() / channels;
  std::vector<double> edc(frames + 1, 0.0);
  for (size_t f = frames; f-- > 0;) edc[f] = edc[f + 1] + signal[f * channels] * signal[f * channels];
  auto levelAt = [&](size_t f) { return 10.0 * std::log10(edc[f] / edc[0]); };
  size_t start = 0, end = 0;
  while (start < frames && levelAt(start) > -5.0) ++start;
  end = start;
  while (end < frames && levelAt(end) > -25.0) ++end;
  const double seconds = static_cast<double>(end - start) / kEffectRate;
  return seconds * 60.0 / 20.0;
}

TEST_F(SfxReverbTest, PropertiesRoundAndWaitForTheFlush) {
  DSPI* unit = create(kSfxReverb);
  ASSERT_NE(unit, nullptr);
  EXPECT_STREQ(unit->mDescription.name, "SFX Reverb");
  auto* s = state<DSPSfxReverbState>(unit);
  flush();
  std::string text;
  EXPECT_EQ(parameter(unit, 1), -10000.0f);
  ASSERT_EQ(unit->setParameter(1, -1234.6f), TUNE_OK);
  EXPECT_EQ(s->mUpdateProps->Room, -1235);
  EXPECT_EQ(parameter(unit, 1), -10000.0f);
  flush();
  EXPECT_EQ(parameter(unit, 1, &text), -1235.0f);
  EXPECT_EQ(text, "-1235");
  ASSERT_EQ(unit->setParameter(8, 1234.5f), TUNE_OK);
  flush();
  EXPECT_EQ(parameter(unit, 8), 1235.0f);
  // The dry level applies at once, and -10000 mB is quiet, not silent.
  ASSERT_EQ(unit->setParameter(0, -10000.0f), TUNE_OK);
  EXPECT_FLOAT_EQ(s->mDryLevelLin, 1e-5f);
  EXPECT_EQ(parameter(unit, 4, &text), 1.0f);
  EXPECT_EQ(text, "1.000000");
  // Out of the table: index 15.
  EXPECT_EQ(unit->mDescription.setparameter(&unit->mState, 15, 0.0f), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(unit->mDescription.getparameter(&unit->mState, 15, nullptr, nullptr), TUNE_ERR_INVALID_PARAM);
}

TEST_F(SfxReverbTest, CoefficientCases) {
  const struct {
    int index;
    float value;
    float mix, correction, firstLine, inputCoeff;
  } table[] = {
      {10, 0.0f, 0.0f, 1.0f, -1.0f, -1.0f},
      {10, 100.0f, 1.0f, 0.35355339f, -1.0f, -1.0f},
      {10, 50.0f, 0.41421356f, 0.78858051f, -1.0f, -1.0f},  // tan and cos cubed of an eighth turn
      {11, 0.0f, -1.0f, -1.0f, 0.0061f, -1.0f},
      {11, 100.0f, -1.0f, -1.0f, 0.061f, -1.0f},
      {11, 50.0f, -1.0f, -1.0f, 0.0129625f, -1.0f},  // 0.061 x (0.1 + 0.9 x 0.5 cubed)
      {11, 30.0f, -1.0f, -1.0f, 0.0075823f, -1.0f},
      {2, 0.0f, -1.0f, -1.0f, -1.0f, 1.0f},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.index);
    DSPI* unit = create(kSfxReverb);
    ASSERT_EQ(unit->setParameter(row.index, row.value), TUNE_OK);
    flush();
    const ASfxDsp& core = state<DSPSfxReverbState>(unit)->mCore;
    if (row.mix >= 0.0f) { EXPECT_NEAR(core.mMixCoeff.target, row.mix, 1e-6f); }
    if (row.correction >= 0.0f) { EXPECT_NEAR(core.mCorrection.target, row.correction, 1e-6f); }
    if (row.firstLine >= 0.0f) { EXPECT_NEAR(core.mLate[0].seconds, row.firstLine, 1e-6f); }
    if (row.inputCoeff >= 0.0f) { EXPECT_EQ(core.mInputCoeff.target, row.inputCoeff); }
  }
  EXPECT_EQ(sfxLowpassCoefficient(1.0f, 5000.0f, 44100.0f), 0.0f);
  // The filter's gain at the reference frequency is the one asked for.
  const float c = sfxLowpassCoefficient(0.5f, 5000.0f, 44100.0f);
  const double w = 2.0 * kPi * 5000.0 / 44100.0;
  const double gain = (1.0 - c) / std::sqrt(1.0 - 2.0 * c * std::cos(w) + c * c);
  EXPECT_NEAR(gain, 0.5, 1e-3);
}

TEST_F(SfxReverbTest, CoreLinesAreSizedAsPowersOfTwo) {
  DSPI* unit = create(kSfxReverb);
  const ASfxDsp& core = state<DSPSfxReverbState>(unit)->mCore;
  const int32_t sizes[] = {4096, 4096, 8192, 8192, 8192, 16384, 16384, 32768};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(core.mLate[i].size, sizes[i]) << i;
  EXPECT_EQ(core.mPre.size, 32768);
  EXPECT_EQ(core.mAllpass[0].size, 512);
  EXPECT_EQ(core.mAllpass[1].size, 512);
  EXPECT_EQ(core.mEarly.size, 4096);
  EXPECT_EQ(sfxLineSize(44100.0f, 2690.0f / 44100.0f), 4096);
  const int32_t offsets[] = {66, 97, 143, 210, 309, 454, 667, 981};
  for (int i = 0; i < 8; ++i) EXPECT_EQ(core.mLate[i].tapOffset, offsets[i]) << i;
}

TEST_F(SfxReverbTest, DecayTimeFollowsTheProperty) {
  for (float seconds : {1.0f, 3.0f}) {
    SCOPED_TRACE(seconds);
    DSPI* unit = create(kSfxReverb);
    const std::pair<int, float> settings[] = {{0, -10000.0f}, {1, 0.0f},  {5, 1.0f},
                                              {4, seconds},   {8, 0.0f}, {6, -10000.0f}};
    for (const auto& [index, value] : settings) ASSERT_EQ(unit->setParameter(index, value), TUNE_OK);
    flush();
    std::vector<float> input(static_cast<size_t>(kEffectRate) * 5, 0.0f);
    for (int f = 0; f < 64; ++f) input[f] = (f % 2 ? -0.5f : 0.5f) * (1.0f - f / 64.0f);
    const std::vector<float> out = process(unit, input, 1);
    double peak = 0.0;
    for (float v : out) peak = std::max(peak, static_cast<double>(std::fabs(v)));
    EXPECT_LT(peak, 1.0);  // no energy gain out of the network
    EXPECT_NEAR(decayTime(out, 1), seconds, 0.15 * seconds);
  }
}

TEST_F(SfxReverbTest, ChannelsTakeTheirLinesAndMasksPassInput) {
  DSPI* unit = create(kSfxReverb);
  ASSERT_EQ(unit->setParameter(1, 0.0f), TUNE_OK);
  ASSERT_EQ(unit->setParameter(0, -10000.0f), TUNE_OK);
  flush();
  const std::vector<float> input = sine(700.0, 8192, 10);
  // More than eight channels: only the (tiny) dry signal.
  std::vector<float> out = process(unit, input, 10);
  for (size_t i = 0; i < out.size(); ++i) ASSERT_NEAR(out[i], input[i] * 1e-5f, 1e-6f);
  // A clear mask bit passes that channel exactly.
  out = process(unit, sine(700.0, 8192, 2), 2, 1024, 0x1u);
  const std::vector<float> stereo = sine(700.0, 8192, 2);
  for (int f = 0; f < 8192; ++f) ASSERT_EQ(out[static_cast<size_t>(f) * 2 + 1], stereo[static_cast<size_t>(f) * 2 + 1]);
  double wet = 0.0;
  for (int f = 4096; f < 8192; ++f) wet += std::fabs(out[static_cast<size_t>(f) * 2]);
  EXPECT_GT(wet, 1.0);
}

// Which early taps and late lines reach which output. With eight outputs output c takes tap and
// line c alone, so the core run with eight outputs on the same mono sum tells what every other
// layout must give: one output all eight, two the even and the odd ones, four 0 and 4, 1 and 5, ...,
// six one each (tap and line 6 and 7 unheard), more than eight none (only the dry signal, here 0).
TEST_F(SfxReverbTest, EachOutputTakesItsShareOfTheEarlyTapsAndLateLines) {
  constexpr int kFrames = 8192;
  constexpr int kBlock = 1024;
  // The core alone, dry 0, on a burst in channel 0 and silence in the others.
  auto run = [this](int channels) {
    DSPI* unit = create(kSfxReverb);
    EXPECT_EQ(unit->setParameter(1, 0.0f), TUNE_OK);  // room
    EXPECT_EQ(unit->setParameter(6, 0.0f), TUNE_OK);  // reflections
    flush();
    ASfxDsp& core = state<DSPSfxReverbState>(unit)->mCore;
    std::vector<float> in(static_cast<size_t>(kFrames) * channels, 0.0f);
    const std::vector<float> burst = sine(700.0, 2048);
    for (size_t f = 0; f < burst.size(); ++f) in[f * channels] = burst[f];
    std::vector<float> out(in.size(), 0.0f);
    for (int at = 0; at < kFrames; at += kBlock) {
      const size_t offset = static_cast<size_t>(at) * channels;
      core.process(in.data() + offset, out.data() + offset, channels, kBlock, kEffectRate, 0.0f, 0xFFFFFFFFu);
    }
    return out;
  };
  const std::vector<float> eight = run(8);
  // Every tap and line is heard, each its own signal.
  for (int j = 0; j < 8; ++j) {
    double energy = 0.0, apart = 0.0;
    for (int f = 0; f < kFrames; ++f) {
      const float v = eight[static_cast<size_t>(f) * 8 + j];
      energy += static_cast<double>(v) * v;
      apart += std::fabs(v - eight[static_cast<size_t>(f) * 8 + (j + 1) % 8]);
    }
    ASSERT_GT(energy, 1e-3) << "tap and line " << j;
    ASSERT_GT(apart, 1e-2) << "tap and line " << j;
  }
  for (int channels : {1, 2, 4, 6, 10}) {
    SCOPED_TRACE(std::to_string(channels) + " outputs");
    const std::vector<float> out = run(channels);
    const int share = channels <= 8 ? 8 / channels : 0;
    for (int f = 0; f < kFrames; ++f) {
      for (int c = 0; c < channels; ++c) {
        float expected = 0.0f;
        for (int p = 0; p < share; ++p) expected += eight[static_cast<size_t>(f) * 8 + c + p * channels];
        ASSERT_NEAR(out[static_cast<size_t>(f) * channels + c], expected, 1e-5f) << "frame " << f << " output " << c;
      }
    }
  }
}

TEST_F(SfxReverbTest, AnInactiveBlockPassesAndCutsTheTail) {
  DSPI* unit = create(kSfxReverb);
  ASSERT_EQ(unit->setParameter(1, 0.0f), TUNE_OK);
  flush();
  process(unit, sine(500.0, 8192, 2), 2);
  const std::vector<float> input = sine(300.0, 1024, 2);
  EXPECT_EQ(process(unit, input, 2, 1024, 0x0u), input);
  const std::vector<float> after = process(unit, std::vector<float>(2 * 4096, 0.0f), 2);
  double tail = 0.0;
  for (float v : after) tail += std::fabs(v);
  EXPECT_LT(tail, 1e-6);
}

TEST_F(SfxReverbTest, BlocksLongerThanTheMonoBufferRunInPieces) {
  DSPI* unit = create(kSfxReverb);
  ASSERT_EQ(unit->setParameter(1, 0.0f), TUNE_OK);
  flush();
  DSPI* twin = create(kSfxReverb);
  ASSERT_EQ(twin->setParameter(1, 0.0f), TUNE_OK);
  flush();
  const int mono = state<DSPSfxReverbState>(unit)->mCore.mMonoLength;
  ASSERT_GT(mono, 0);
  const std::vector<float> input = sine(400.0, 4 * mono, 2);
  // One block of four mono lengths against the same signal in blocks of one.
  const std::vector<float> whole = process(unit, input, 2, 4 * mono);
  const std::vector<float> pieces = process(twin, input, 2, mono);
  EXPECT_EQ(whole, pieces);
}

}  // namespace
}  // namespace tunetest
