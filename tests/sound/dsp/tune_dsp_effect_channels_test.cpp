// Every effect with mono blocks and with blocks wider than its per-channel state: mono is
// processed, and channels past what a unit keeps state for pass through unchanged.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/sound/dsp/effect_test_support.h"

namespace tunetest {
namespace {

using namespace TUNE;

constexpr int kWide = 18;

struct ChannelCase {
  int kind;
  int firstUntouched;  // channels from here on pass unchanged in a wide block
};

const ChannelCase kCases[] = {
    {kLowpass, 0}, {kHighpass, 0}, {kITLowpass, 0}, {kLowpassSimple, 0}, {kParamEQ, 0},    {kEcho, 0},
    {kChorus, 0},  {kFlange, 0},   {kITEcho, 2},    {kCompressor, 16},   {kNormalize, 16}, {kDistortion, 16},
};

void shape(TUNE::DSPI* unit, int kind) {
  // Settings under which each unit audibly changes a sine.
  if (kind == kParamEQ) unit->setParameter(2, 2.5f);
  if (kind == kCompressor) unit->setParameter(0, -30.0f);
  if (kind == kEcho) unit->setParameter(0, 5.0f);
}

using EffectChannelsTest = EffectTest;

TEST_F(EffectChannelsTest, MonoBlocksAreProcessed) {
  const std::vector<float> input = sine(2205.0, 5000, 1, 0.9);
  for (const ChannelCase& row : kCases) {
    SCOPED_TRACE(row.kind);
    DSPI* unit = create(row.kind);
    shape(unit, row.kind);
    flush();
    const std::vector<float> output = process(unit, input, 1, 777);
    bool changed = false;
    for (size_t i = 0; i < input.size(); ++i) {
      ASSERT_TRUE(std::isfinite(output[i]));
      changed = changed || output[i] != input[i];
    }
    EXPECT_TRUE(changed);
  }
}

TEST_F(EffectChannelsTest, ChannelsBeyondAUnitsStatePassUnchanged) {
  const std::vector<float> input = sine(2205.0, 3000, kWide, 0.9);
  for (const ChannelCase& row : kCases) {
    SCOPED_TRACE(row.kind);
    DSPI* unit = create(row.kind);
    shape(unit, row.kind);
    flush();
    const std::vector<float> output = process(unit, input, kWide, 1000);
    for (size_t f = 0; f < 3000; ++f) {
      for (int c = row.firstUntouched; c < kWide; ++c) {
        ASSERT_EQ(output[f * kWide + c], input[f * kWide + c]) << "frame " << f << " channel " << c;
      }
    }
  }
}

// At the rate and block length the program mixes at, no effect is heard before its input: silence
// in, then a burst at the end of a block; everything before the burst's first frame stays silent.
// (The oscillator makes its own sound and is left out.)
using OwnRateEffectsTest = OwnRateEffectTest;

TEST_F(OwnRateEffectsTest, NoEffectSoundsBeforeItsInput) {
  const int kinds[] = {kLowpass,    kITLowpass, kHighpass,      kEcho,   kFlange, kDistortion,
                       kNormalize,  kParamEQ,   kPitchShift,    kChorus, kReverb, kITEcho,
                       kCompressor, kSfxReverb, kLowpassSimple, kDelay,  kTremolo};
  const auto block = static_cast<unsigned>(mSystem->mDSPBlockSize);
  const size_t start = 3 * block - 300;
  std::vector<float> input(2 * 6 * block, 0.0f);
  for (size_t f = start; f < 3 * block; ++f) input[2 * f] = input[2 * f + 1] = (f % 2 ? 0.5f : -0.5f);
  for (int kind : kinds) {
    SCOPED_TRACE(kind);
    DSPI* unit = create(kind);
    flush();
    const std::vector<float> output = process(unit, input, 2, block);
    // The filters keep a tiny offset against denormal numbers: silent is below -100 dB.
    for (size_t i = 0; i < 2 * start; ++i) ASSERT_LT(std::fabs(output[i]), 1e-5f) << "frame " << i / 2;
  }
}

}  // namespace
}  // namespace tunetest
