// The room reverb: parameter scaling and texts, the tail against room size, freeze, the dry path,
// masks, wide blocks and mono blocks kept inside their block.
#include "sound/dsp/tune_dsp_reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/sound/dsp/effect_test_support.h"

namespace tunetest {
namespace {

using namespace TUNE;

using ReverbTest = EffectTest;

double energy(const std::vector<float>& signal, int channels, int from, int to) {
  double sum = 0.0;
  for (int f = from; f < to; ++f) sum += signal[static_cast<size_t>(f) * channels] * signal[static_cast<size_t>(f) * channels];
  return sum;
}

// A stereo impulse followed by silence.
std::vector<float> impulse(int frames, int channels = 2) {
  std::vector<float> signal(static_cast<size_t>(frames) * channels, 0.0f);
  for (int c = 0; c < channels; ++c) signal[c] = 1.0f;
  return signal;
}

TEST_F(ReverbTest, ParametersScaleAndReadBack) {
  DSPI* unit = create(kReverb);
  ASSERT_NE(unit, nullptr);
  auto* m = state<ReverbModel>(unit);
  const struct {
    int index;
    float set;
    float read;
    const char* text;
  } table[] = {{0, 1.0f, 1.0f, "1.00"}, {1, 0.25f, 0.25f, "0.25"}, {2, 0.5f, 0.5f, "0.50"},
               {3, 0.4f, 0.4f, "0.40"}, {4, 0.0f, 0.0f, "0.00"},   {5, 0.5f, 1.0f, "FREEZE"},
               {5, 0.49f, 0.0f, "NORMAL"}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.index);
    ASSERT_EQ(unit->setParameter(row.index, row.set), TUNE_OK);
    float value = -1.0f;
    char text[32] = {};
    ASSERT_EQ(unit->getParameter(row.index, &value, text, sizeof(text)), TUNE_OK);
    EXPECT_NEAR(value, row.read, 1e-6f);
    EXPECT_STREQ(text, row.text);
  }
  EXPECT_FLOAT_EQ(m->combL[0].feedback, 0.98f);
  EXPECT_FLOAT_EQ(m->combR[7].damp1, 0.1f);
  EXPECT_EQ(m->combR[0].bufsize, 1139);
  EXPECT_EQ(m->allpassL[3].bufsize, 225);
  // Index 6 changes and reports nothing, and succeeds.
  float value = -1.0f;
  EXPECT_EQ(unit->mDescription.setparameter(&unit->mState, 6, 1.0f), TUNE_OK);
  EXPECT_EQ(unit->mDescription.getparameter(&unit->mState, 6, &value, nullptr), TUNE_OK);
  EXPECT_EQ(value, -1.0f);
}

TEST_F(ReverbTest, TheTailGrowsWithRoomSizeAndStaysBounded) {
  double previous = 0.0;
  for (float room : {0.1f, 0.5f, 0.9f}) {
    SCOPED_TRACE(room);
    DSPI* unit = create(kReverb);
    ASSERT_EQ(unit->setParameter(0, room), TUNE_OK);
    ASSERT_EQ(unit->setParameter(3, 0.0f), TUNE_OK);
    const std::vector<float> out = process(unit, impulse(3 * kEffectRate), 2);
    const double early = energy(out, 2, 0, kEffectRate / 10);
    const double late = energy(out, 2, kEffectRate / 2, kEffectRate);
    EXPECT_GT(late, previous);
    EXPECT_LT(late, early);
    // No gain above the input's own energy comes out of the network.
    EXPECT_LT(energy(out, 2, 0, 3 * kEffectRate), 1.0);
    previous = late;
  }
}

TEST_F(ReverbTest, FreezeHoldsTheTail) {
  DSPI* unit = create(kReverb);
  ASSERT_EQ(unit->setParameter(3, 0.0f), TUNE_OK);
  process(unit, sine(300.0, kEffectRate / 4, 2), 2);
  ASSERT_EQ(unit->setParameter(5, 1.0f), TUNE_OK);
  // New input is not heard while frozen; the circulating tail keeps its level.
  const std::vector<float> first = process(unit, sine(1000.0, kEffectRate, 2), 2);
  const std::vector<float> later = process(unit, std::vector<float>(2 * kEffectRate, 0.0f), 2);
  const double a = energy(first, 2, kEffectRate / 2, kEffectRate);
  const double b = energy(later, 2, kEffectRate / 2, kEffectRate);
  EXPECT_GT(a, 1e-3);
  EXPECT_NEAR(b / a, 1.0, 0.2);  // no decay: only the beating of the held partials
  ASSERT_EQ(unit->setParameter(5, 0.0f), TUNE_OK);
  const std::vector<float> released = process(unit, std::vector<float>(8 * kEffectRate, 0.0f), 2);
  EXPECT_LT(energy(released, 2, 3 * kEffectRate, 4 * kEffectRate), a * 1e-3);
}

TEST_F(ReverbTest, DryPassesWhenWetIsZero) {
  DSPI* unit = create(kReverb);
  ASSERT_EQ(unit->setParameter(2, 0.0f), TUNE_OK);
  ASSERT_EQ(unit->setParameter(3, 0.5f), TUNE_OK);  // dry gain 1
  const std::vector<float> input = sine(500.0, 4096, 2);
  EXPECT_EQ(process(unit, input, 2), input);
}

TEST_F(ReverbTest, MasksAndWideBlocks) {
  const std::vector<float> input = sine(500.0, 4096, 4);
  DSPI* unit = create(kReverb);
  EXPECT_EQ(process(unit, input, 4, 1024, 0xCu), input);  // neither bit 0 nor bit 1
  std::vector<float> out = process(unit, input, 4, 1024, 0x2u);
  std::vector<float> wide = process(create(kReverb), input, 4);
  for (int f = 0; f < 4096; ++f) {
    ASSERT_EQ(out[static_cast<size_t>(f) * 4], input[static_cast<size_t>(f) * 4]) << f;  // only bit 1
    for (int c = 2; c < 4; ++c) ASSERT_EQ(wide[static_cast<size_t>(f) * 4 + c], input[static_cast<size_t>(f) * 4 + c]);
  }
  EXPECT_NE(wide, input);
}

TEST_F(ReverbTest, AMonoBlockStaysInsideItsBlock) {
  DSPI* unit = create(kReverb);
  const std::vector<float> input = impulse(kEffectRate, 1);
  // Blocks of 37 frames end exactly at the output's end; any write past it is caught.
  const std::vector<float> out = process(unit, input, 1, 37);
  EXPECT_NEAR(out[0], 0.66f * 2.0f, 1e-6f);
  EXPECT_GT(energy(out, 1, 2000, kEffectRate), 0.0);
}

}  // namespace
}  // namespace tunetest
