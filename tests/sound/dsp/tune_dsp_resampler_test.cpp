// The resampler unit over a ramp generator: the linear kernel is exact on a ramp, so every output
// frame can be checked against the position it was read at, across many ring blocks.
#include "sound/dsp/tune_dsp_resampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <new>
#include <vector>

#include "sound/dsp/tune_resample_kernels.h"
#include "tests/sound/dsp/dsp_test_units.h"

namespace TUNE::test {
namespace {

// Drives the resampler between a ramp generator and a root filter and reads its position straight
// off the output. The ramp's frame n has the value n, so an output sample equals the input
// position it was read at. The fixture builds the units, playRamp links them and sets the
// frequency, and mixBlocks pulls blocks through the root. Other tests call the unit directly to
// check seeking, the finished state and refusals. This output rate is the divisor of each step:
// 24000 Hz advances half an input frame per output frame.
constexpr int kRate = 48000;

class ResamplerTest : public DSPGraphTest {
 protected:
  // The output rate is set before a test can call setFrequency, whose step depends on it.
  void SetUp() override {
    DSPGraphTest::SetUp();
    mGraph.mPlaybackOutputRate = kRate;
    mRoot = makeRoot();
    mRamp = makeGenerator({0.0f}, 1.0f);
  }
  // Queued connection requests are flushed while the resamplers still exist; the resamplers are
  // then released before the base fixture takes the graph down.
  void TearDown() override {
    mGraph.flushDSPConnectionRequests(true);
    for (DSPResampler* unit : mResamplers) unit->releaseInternal(true, false);
    DSPGraphTest::TearDown();
  }

  // Builds the unit by hand in zeroed memory, and gives it its graph before setDescription runs.
  // The finished state is cleared because a finished unit delivers no block. The watch is the unit
  // whose tick decides when an unlocked finish is reported.
  DSPResampler* makeResampler(DSPI* watch = nullptr) {
    void* memory = TUNE_DSP_CALLOC(sizeof(DSPResampler), kMemoryKindUnits);
    auto* unit = new (memory) DSPResampler();
    unit->mSystem = &mGraph;
    TUNE_DSP_DESCRIPTION_EX description = plainDescription(kDSPCategoryResampler);
    description.mSize = sizeof(DSPResampler);
    description.mWatch = watch;
    EXPECT_EQ(unit->setDescription(&description), 0);
    unit->setFlags(kDSPFlagActive);
    unit->setFinished(false, false);
    mResamplers.push_back(unit);
    return unit;
  }

  // root <- resampler <- ramp generator
  DSPResampler* playRamp(float frequency) {
    DSPResampler* unit = makeResampler();
    EXPECT_EQ(mRoot->addInput(unit, nullptr), 0);
    EXPECT_EQ(unit->addInput(mRamp, nullptr), 0);
    unit->setFrequency(frequency);
    return unit;
  }

  // Joins the mono output of successive mixes. A mix without a buffer ends the run early, and the
  // short result then fails a caller's size check.
  std::vector<float> mixBlocks(int blocks) {
    std::vector<float> all;
    for (int b = 0; b < blocks; ++b) {
      float* out = nullptr;
      int channels = 0;
      EXPECT_EQ(mix(mRoot, &out, &channels), 0);
      EXPECT_EQ(channels, 1);
      if (!out) return all;
      all.insert(all.end(), out, out + kBlock);
    }
    return all;
  }

  DSPFilter* mRoot = nullptr;
  DSPFilter* mRamp = nullptr;
  std::vector<DSPResampler*> mResamplers;
};

// One ratio and kernel to run. The name becomes the test's suffix, so it must be unique and made
// of letters, digits or underscores.
struct RampCase {
  const char* name;
  float frequency;
  int method;
};

class ResamplerRampTest : public ResamplerTest, public ::testing::WithParamInterface<RampCase> {};

TEST_P(ResamplerRampTest, ReadsTheInputAtEveryStepAcrossBlocks) {
  mGraph.mResampleMethod = GetParam().method;
  DSPResampler* unit = playRamp(GetParam().frequency);
  // The step is 32.32 fixed point, so dividing by 2^32 gives input frames per output frame. Taking
  // it from the unit keeps the rounding of the step itself out of the comparison.
  const double step = static_cast<double>(unit->mStep) / 4294967296.0;
  const std::vector<float> out = mixBlocks(12);
  ASSERT_EQ(out.size(), 12u * kBlock);
  for (size_t n = 0; n < out.size(); ++n) {
    double position = static_cast<double>(n) * step;
    // Without interpolation the sample at or before the position is returned. At 44100 Hz the step
    // is 0.91875, so frame 100 stands at 91.875: the linear kernel gives 91.875, this one 91.
    if (GetParam().method == kResampleMethodNone) position = std::floor(position);
    // The tolerance grows with the position, from 0.002 at the start to 0.004 at 1000, as float
    // values get coarser and errors in the position add up.
    ASSERT_NEAR(out[n], position, 2e-3 * (1.0 + position / 1000.0)) << n;
  }
}

INSTANTIATE_TEST_SUITE_P(Ratios, ResamplerRampTest,
                         ::testing::Values(RampCase{"Copy", 48000.0f, kResampleMethodLinear},
                                           RampCase{"Up", 44100.0f, kResampleMethodLinear},
                                           RampCase{"Down", 96000.0f, kResampleMethodLinear},
                                           RampCase{"Awkward", 61234.5f, kResampleMethodLinear},
                                           RampCase{"NegativeFrequency", -44100.0f, kResampleMethodLinear},
                                           RampCase{"PointUp", 44100.0f, kResampleMethodNone},
                                           RampCase{"PointDown", 70000.0f, kResampleMethodNone}),
                         [](const ::testing::TestParamInfo<RampCase>& info) { return info.param.name; });

TEST_F(ResamplerTest, FrequencyOfTheOutputRateCopiesTheInput) {
  DSPResampler* unit = playRamp(static_cast<float>(kRate));
  EXPECT_EQ(unit->mStep, kResampleOne);
  const std::vector<float> out = mixBlocks(4);
  // Equality can be exact here: a step of one lands on whole positions, so no fraction enters the
  // kernel.
  for (size_t n = 0; n < out.size(); ++n) ASSERT_EQ(out[n], static_cast<float>(n)) << n;
}

// The sign goes into mDirection and the magnitude into mFrequency, so the step stays positive. A
// later positive frequency sets the direction back to 0.
TEST_F(ResamplerTest, NegativeFrequencyRecordsDirection) {
  DSPResampler* unit = makeResampler();
  unit->setFrequency(-24000.0f);
  EXPECT_EQ(unit->mDirection, 1);
  EXPECT_EQ(unit->mFrequency, 24000.0f);
  EXPECT_EQ(unit->mStep, kResampleOne / 2);
  unit->setFrequency(24000.0f);
  EXPECT_EQ(unit->mDirection, 0);
}

TEST_F(ResamplerTest, SeekPullsTwoBlocksBeforeOutput) {
  DSPResampler* unit = playRamp(static_cast<float>(kRate));
  mixBlocks(3);
  GeneratorState& ramp = stateOf(mRamp);
  // Copies are taken because ramp is a reference whose counts move on with the next mix.
  const unsigned counter = ramp.counter;
  const int reads = ramp.reads;
  EXPECT_EQ(unit->setPosition(0, false), 0);
  const std::vector<float> out = mixBlocks(1);
  EXPECT_EQ(ramp.reads - reads, 2);
  ASSERT_FALSE(out.empty());
  // The seek does not rewind the generator. The first frame out is the first one pulled after the
  // seek, so input buffered before it has been dropped.
  EXPECT_EQ(out[0], static_cast<float>(counter));
}

TEST_F(ResamplerTest, FinishedWithLockAtOnceWithoutLockAfterTheWatchTicks) {
  DSPResampler* unit = makeResampler(mRoot);
  mRoot->mTick = 10;
  bool finished = true;
  ASSERT_EQ(unit->getFinished(&finished), 0);
  EXPECT_FALSE(finished);

  EXPECT_EQ(unit->setFinished(true, true), 0);
  ASSERT_EQ(unit->getFinished(&finished), 0);
  EXPECT_TRUE(finished);

  // Clears the finished state so that the unlocked finish starts from a running unit, at watch
  // tick 10. It is reported only two ticks later, at 12.
  unit->setFinished(false, false);
  EXPECT_EQ(unit->setFinished(true, false), 0);
  ASSERT_EQ(unit->getFinished(&finished), 0);
  EXPECT_FALSE(finished);
  mRoot->mTick = 11;  // the block in which it ended goes out
  ASSERT_EQ(unit->getFinished(&finished), 0);
  EXPECT_FALSE(finished);
  mRoot->mTick = 12;
  ASSERT_EQ(unit->getFinished(&finished), 0);
  EXPECT_TRUE(finished);
  // A pending disconnection holds the report back.
  unit->setFlags(kDSPFlagPending);
  ASSERT_EQ(unit->getFinished(&finished), 0);
  EXPECT_FALSE(finished);
  unit->clearFlags(kDSPFlagPending);
}

TEST_F(ResamplerTest, FinishedUnitGivesNoBlock) {
  DSPResampler* unit = playRamp(static_cast<float>(kRate));
  mixBlocks(1);
  unit->setFinished(true, true);
  // Starts with a pointer that is not null and a channel count of 5, so the test can tell that
  // read overwrote both. Having no block still counts as success.
  float* out = reinterpret_cast<float*>(&out);
  int channels = 5;
  unsigned length = kBlock;
  EXPECT_EQ(unit->read(&out, &channels, &length, 2, 2, mTick + 1), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(channels, 0);
}

TEST_F(ResamplerTest, HugeFrequencyStaysInsideTheRing) {
  // Far past the block length per output frame: the step is held at one block per frame.
  DSPResampler* unit = playRamp(1.0e9f);
  const std::vector<float> out = mixBlocks(3);
  ASSERT_EQ(out.size(), 3u * kBlock);
  // 1.0e9 / 48000 is about 20833 input frames per output frame. mStep keeps that full value, so
  // the limit is applied while reading and not in setFrequency. The cast comes before the shift
  // because shifting an int by 32 is undefined.
  EXPECT_GT(unit->mStep, static_cast<uint64_t>(kBlock) << 32);
}

TEST_F(ResamplerTest, RefusesAnInputThatAlreadyFeedsAnotherUnit) {
  DSPResampler* unit = makeResampler();
  DSPFilter* other = makeUnit(plainDescription());
  // The ramp gets its first output here, which is what makes the resampler turn it down as an
  // input.
  ASSERT_EQ(other->addInputInternal(mRamp, true, nullptr, nullptr, true), 0);
  EXPECT_EQ(unit->addInput(mRamp, nullptr), 14);
}

TEST_F(ResamplerTest, NonFloatFormatIsRefused) {
  // Built without makeResampler, which expects setDescription to succeed and lists the unit for
  // TearDown. This one is not listed, so the test destroys it itself.
  void* memory = TUNE_DSP_CALLOC(sizeof(DSPResampler), kMemoryKindUnits);
  auto* unit = new (memory) DSPResampler();
  unit->mSystem = &mGraph;
  TUNE_DSP_DESCRIPTION_EX description = plainDescription(kDSPCategoryResampler);
  description.mFormat = 2;
  EXPECT_EQ(unit->setDescription(&description), 37);
  unit->destroy();
}

}  // namespace
}  // namespace TUNE::test
