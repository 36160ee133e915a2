// The room reverb: every output sample against the reverb's design, parameter scaling and texts,
// the tail against room size, freeze, the dry path, masks, wide blocks and mono blocks kept inside
// their block.
#include "sound/dsp/tune_dsp_reverb.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <utility>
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

// The reverb as its design reads: eight damped combs in parallel and four all-passes in series a
// side, fed the two inputs' sum at a gain of 0.015, the right side's delays 23 frames longer, mixed
// wet (own side and the other side's by the width) and dry. Freeze circulates the combs undamped
// with no input. Only the sides whose speaker bit is set run.
class ReverbDesign {
 public:
  ReverbDesign() {
    const int combs[8] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
    const int allpasses[4] = {556, 441, 341, 225};
    for (int side = 0; side < 2; ++side) {
      for (int i = 0; i < 8; ++i) mComb[side][i].buffer.assign(static_cast<size_t>(combs[i] + 23 * side), 0.0f);
      for (int i = 0; i < 4; ++i) mAllpass[side][i].buffer.assign(static_cast<size_t>(allpasses[i] + 23 * side), 0.0f);
    }
  }
  // Parameters 0 to 5 as the unit takes them, each 0..1.
  void set(int index, float value) {
    switch (index) {
      case 0: mRoom = 0.7f + 0.28f * value; break;
      case 1: mDamp = 0.4f * value; break;
      case 2: mWet = 3.0f * value; break;
      case 3: mDry = 2.0f * value; break;
      case 4: mWidth = value; break;
      default: mFreeze = value >= 0.5f; break;
    }
  }
  void frame(float inL, float inR, bool left, bool right, float* outLeft, float* outRight) {
    const float wet1 = mWet * (0.5f + 0.5f * mWidth);
    const float wet2 = mWet * (1.0f - mWidth) * 0.5f;
    const float feedback = mFreeze ? 1.0f : mRoom;
    const float damp = mFreeze ? 0.0f : mDamp;
    const float input = (inL + inR) * (mFreeze ? 0.0f : 0.015f);
    float out[2] = {0.0f, 0.0f};
    const bool runs[2] = {left, right};
    for (int side = 0; side < 2; ++side) {
      if (!runs[side]) continue;
      for (Comb& comb : mComb[side]) {
        const float output = guarded(comb.buffer[comb.at]);
        comb.store = guarded(output * (1.0f - damp) + comb.store * damp);
        comb.buffer[comb.at] = input + comb.store * feedback;
        comb.at = (comb.at + 1) % comb.buffer.size();
        out[side] += output;
      }
      for (Allpass& allpass : mAllpass[side]) {
        const float bufout = guarded(allpass.buffer[allpass.at]);
        allpass.buffer[allpass.at] = out[side] + bufout * 0.5f;
        out[side] = bufout - out[side];
        allpass.at = (allpass.at + 1) % allpass.buffer.size();
      }
    }
    if (left) *outLeft = out[0] * wet1 + out[1] * wet2 + inL * mDry;
    if (right) *outRight = out[1] * wet1 + out[0] * wet2 + inR * mDry;
  }

 private:
  struct Comb {
    std::vector<float> buffer;
    size_t at = 0;
    float store = 0.0f;
  };
  struct Allpass {
    std::vector<float> buffer;
    size_t at = 0;
  };
  // Zero and denormal values become 0.
  static float guarded(float value) { return std::fpclassify(value) == FP_SUBNORMAL ? 0.0f : value; }

  Comb mComb[2][8];
  Allpass mAllpass[2][4];
  float mRoom = 0.84f, mDamp = 0.2f, mWet = 0.99f, mDry = 1.32f, mWidth = 1.0f;
  bool mFreeze = false;
};

// Each row runs a noise burst and its tail through the unit and through the design, sample for
// sample: the defaults, a narrow width (each side hears the other), each side alone, four channels
// (the two beyond pass), a mono block (its channel is both inputs, the left side runs) and freeze
// switched on while the tail rings and off again.
TEST_F(ReverbTest, EverySampleIsTheDesigns) {
  const struct {
    const char* name;
    int channels;
    uint32_t mask;
    std::vector<std::pair<int, float>> settings;
    bool freezeMidway;
  } kRows[] = {
      {"defaults", 2, 0x3u, {}, false},
      {"a narrow width in a large, bright room", 2, 0x3u, {{0, 0.9f}, {1, 0.1f}, {4, 0.3f}, {2, 0.5f}}, false},
      {"the left side alone", 2, 0x1u, {{4, 0.3f}}, false},
      {"the right side alone", 2, 0x2u, {{4, 0.3f}}, false},
      {"four channels", 4, 0xFu, {{4, 0.6f}}, false},
      {"a mono block", 1, 0x3u, {}, false},
      {"freeze while the tail rings", 2, 0x3u, {{0, 0.7f}}, true},
  };
  constexpr int kFrames = 3 * 4096;
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    DSPI* unit = create(kReverb);
    ReverbDesign design;
    for (const auto& [index, value] : row.settings) {
      ASSERT_EQ(unit->setParameter(index, value), TUNE_OK);
      design.set(index, value);
    }
    std::vector<float> input(static_cast<size_t>(kFrames) * row.channels, 0.0f);
    uint32_t seed = 12345;
    for (size_t i = 0; i < input.size() / 4; ++i) {
      seed = seed * 1664525u + 1013904223u;
      input[i] = static_cast<float>(static_cast<int32_t>(seed) >> 8) / 16777216.0f;  // -0.5..0.5
    }
    std::vector<float> output;
    for (int part = 0; part < 3; ++part) {
      // Freeze holds the second third of the run; the last third lets the tail go.
      if (row.freezeMidway && part > 0) {
        ASSERT_EQ(unit->setParameter(5, part == 1 ? 1.0f : 0.0f), TUNE_OK);
      }
      const auto from = input.begin() + static_cast<std::ptrdiff_t>(part) * 4096 * row.channels;
      const std::vector<float> block =
          process(unit, std::vector<float>(from, from + 4096 * row.channels), row.channels, 1024, row.mask);
      output.insert(output.end(), block.begin(), block.end());
    }
    std::vector<float> expected = input;
    for (int f = 0; f < kFrames; ++f) {
      if (row.freezeMidway && f % 4096 == 0 && f > 0) design.set(5, f == 4096 ? 1.0f : 0.0f);
      float* at = &expected[static_cast<size_t>(f) * row.channels];
      float spare = 0.0f;
      design.frame(at[0], row.channels == 1 ? at[0] : at[1], (row.mask & 1u) != 0,
                   row.channels > 1 && (row.mask & 2u) != 0, &at[0], row.channels == 1 ? &spare : &at[1]);
    }
    double worst = 0.0;
    size_t worstAt = 0;
    for (size_t i = 0; i < output.size(); ++i) {
      if (std::fabs(output[i] - expected[i]) > worst) {
        worst = std::fabs(output[i] - expected[i]);
        worstAt = i;
      }
    }
    EXPECT_LT(worst, 1e-6) << "at sample " << worstAt;
  }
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
