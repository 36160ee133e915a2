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

}  // namespace
}  // namespace tunetest
