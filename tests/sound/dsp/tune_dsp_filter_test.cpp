// The filter base's read path through graphs of the tests' own generators.
#include "sound/dsp/tune_dsp_filter.h"

#include <cmath>
#include <vector>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "tests/sound/dsp/dsp_test_units.h"

namespace TUNE::test {
namespace {

// Builds small graphs of generators and effects under a root unit, pulls blocks through them and
// checks the samples, channel counts, buffer addresses and read counts that come out. A test
// connects its units first, sets levels on the connections it got back, then calls mix, which
// carries out queued changes before the root reads its inputs. Levels set before the first mix
// still ramp during that block, so settled sums are checked on the second. Some tests call read
// directly instead, to leave a queued change unflushed or to pass a length of their own.
constexpr float kTolerance = 1e-5f;

class FilterReadTest : public DSPGraphTest {
 protected:
  // The internal call links the units at once instead of queueing a request, so a test may inspect
  // the graph before any mix. EXPECT is used because gtest's ASSERT macros cannot stand in a
  // function that returns a value.
  DSPConnectionI* connect(DSPI* reader, DSPI* input) {
    DSPConnectionI* connection = nullptr;
    EXPECT_EQ(reader->addInputInternal(input, true, nullptr, &connection, false), 0);
    return connection;
  }
};

// Left and right levels of the pan table for a mono or a stereo source in stereo mode.
void panLevels(int channels, float pan, float levels[2][2]) {
  // Maps pan from -1..1 to 0..1. A mono source is then spread at constant power: pan 0 gives q 0.5
  // and sqrt(0.5), about 0.707, on each side, whose squares add up to 1.
  float q = (pan + 1.0f) / 2.0f;
  levels[0][0] = levels[0][1] = levels[1][0] = levels[1][1] = 0.0f;
  if (channels == 1) {
    levels[0][0] = std::sqrt(1.0f - q);
    levels[1][0] = std::sqrt(q);
  } else {
    // For a stereo source pan is a balance: one side fades linearly while the other stays at 1,
    // and neither channel leaks into the other. Pan -0.5 gives q 0.25, so left keeps 1 and right
    // gets 0.5.
    levels[0][0] = q <= 0.5f ? 1.0f : 2.0f * (1.0f - q);
    levels[1][1] = q <= 0.5f ? 2.0f * q : 1.0f;
  }
}

struct Source {
  std::vector<float> values;  // one constant per channel
  float volume;
  float pan;
};

struct MixCase {
  const char* name;
  std::vector<Source> sources;
};

class MixedGraphTest : public FilterReadTest, public ::testing::WithParamInterface<MixCase> {};

TEST_P(MixedGraphTest, SumsTheSourcesThroughTheirLevels) {
  DSPFilter* root = makeRoot();
  float expected[2] = {0.0f, 0.0f};
  for (const Source& source : GetParam().sources) {
    DSPFilter* generator = makeGenerator(source.values);
    DSPConnectionI* connection = connect(root, generator);
    int channels = static_cast<int>(source.values.size());
    ASSERT_EQ(connection->setPanMatrix(source.pan, 2, channels, 2), 0);
    ASSERT_EQ(connection->setMix(source.volume), 0);
    float levels[2][2];
    panLevels(channels, source.pan, levels);
    for (int o = 0; o < 2; ++o) {
      // Levels are indexed by output, then input. In MonoPannedAndQuiet the first source adds 0.5
      // * 0.5 * 1 = 0.25 to the left only; the second has q 0.8 and adds 0.2 * 0.447 = 0.089 left
      // and 0.2 * 0.894 = 0.179 right, so about 0.339 and 0.179 are expected.
      for (int i = 0; i < channels; ++i) expected[o] += source.volume * levels[o][i] * source.values[i];
    }
  }
  float* out = nullptr;
  int channels = 0;
  ASSERT_EQ(mix(root, &out, &channels), 0);  // ramps in
  // Only this second block holds settled levels from its first frame on, which lets the loop below
  // compare each frame with one constant.
  ASSERT_EQ(mix(root, &out, &channels), 0);
  ASSERT_EQ(channels, 2);
  for (int f = 0; f < kBlock; ++f) {
    ASSERT_NEAR(out[2 * f], expected[0], kTolerance) << "left, frame " << f;
    ASSERT_NEAR(out[2 * f + 1], expected[1], kTolerance) << "right, frame " << f;
  }
}

// The cases cover both channel counts, hard and partial pans, and mixtures of the two. In
// SilentSource the first source contributes about 7e-7, far below the tolerance, so the case holds
// whether the mixer adds such an input or leaves it out.
INSTANTIATE_TEST_SUITE_P(
    Sources, MixedGraphTest,
    ::testing::Values(MixCase{"MonoCentred", {{{0.5f}, 1.0f, 0.0f}, {{0.25f}, 1.0f, 0.0f}}},
                      MixCase{"MonoPannedAndQuiet", {{{0.5f}, 0.5f, -1.0f}, {{0.8f}, 0.25f, 0.6f}}},
                      MixCase{"StereoBalance", {{{0.3f, -0.2f}, 1.0f, -0.5f}, {{0.1f, 0.4f}, 0.7f, 0.5f}}},
                      MixCase{"MonoAndStereo",
                              {{{0.9f}, 0.3f, 0.2f}, {{0.2f, 0.6f}, 1.0f, 1.0f}, {{-0.4f}, 0.6f, -0.3f}}},
                      MixCase{"SilentSource", {{{1.0f}, 1e-6f, 0.0f}, {{0.5f, 0.5f}, 1.0f, 0.0f}}}),
    [](const ::testing::TestParamInfo<MixCase>& info) { return info.param.name; });

// A connection whose levels were never set gets them on its first mix: unity for matching
// channel counts, the centred pan for a mono source.
TEST_F(FilterReadTest, DefaultLevelsOnFirstMix) {
  DSPFilter* root = makeRoot();
  connect(root, makeGenerator({0.5f}));
  connect(root, makeGenerator({0.1f, 0.2f}));
  float* out = nullptr;
  int channels = 0;
  mix(root, &out, &channels);
  mix(root, &out, &channels);
  // The mono source lands on both sides at 0.5 * 0.707 = 0.354 and the stereo one adds its own
  // channels unscaled: about 0.454 left and 0.554 right.
  float side = 0.5f * std::sqrt(0.5f);
  EXPECT_NEAR(out[0], side + 0.1f, kTolerance);
  EXPECT_NEAR(out[1], side + 0.2f, kTolerance);
}

TEST_F(FilterReadTest, LevelChangeRampsOverSixtyFourFrames) {
  DSPFilter* root = makeRoot();
  DSPFilter* first = makeGenerator({1.0f, 1.0f});
  DSPConnectionI* connection = connect(root, first);
  // The silent second input forces the root to mix. With a lone unity input it would hand on the
  // generator's own buffer.
  connect(root, makeGenerator({0.0f, 0.0f}));
  float* out = nullptr;
  int channels = 0;
  mix(root, &out, &channels);
  EXPECT_EQ(out[0], 1.0f);
  connection->setMix(0.5f);
  mix(root, &out, &channels);
  // The ramp starts from the old level: frame 0 is still 1.0, frame 32 is 0.75 and frame 63 about
  // 0.508. From frame 64 on the level must be exactly 0.5, with no rounding left over from the
  // steps.
  for (int f = 0; f < 64; ++f) EXPECT_NEAR(out[2 * f], 1.0f - 0.5f * f / 64.0f, kTolerance) << f;
  for (int f = 64; f < kBlock; ++f) EXPECT_EQ(out[2 * f], 0.5f) << f;
}

TEST_F(FilterReadTest, LoneUnityInputPassesThroughWithoutACopy) {
  DSPFilter* root = makeRoot();
  DSPFilter* generator = makeGenerator({0.25f, 0.75f});
  connect(root, generator);
  float* out = nullptr;
  int channels = 0;
  ASSERT_EQ(mix(root, &out, &channels), 0);
  EXPECT_EQ(out, generator->mBuffer);
  EXPECT_NE(out, root->mBuffer);
  EXPECT_EQ(channels, 2);
  EXPECT_EQ(out[1], 0.75f);

  // A bypassed effect in between hands the same buffer on.
  DSPFilter* effect = makeUnit(generatorDescription(0));
  effect->setFlags(kDSPFlagBypass);
  // The direct link has to go first, or the root would have two inputs and mix them into its own
  // buffer.
  root->disconnectFromInternal(generator, nullptr, false);
  connect(root, effect);
  connect(effect, generator);
  ASSERT_EQ(mix(root, &out, &channels), 0);
  EXPECT_EQ(out, generator->mBuffer);
}

TEST_F(FilterReadTest, UnitWithTwoOutputsRunsOncePerTick) {
  DSPFilter* root = makeRoot();
  DSPFilter* left = makeUnit(plainDescription());
  DSPFilter* right = makeUnit(plainDescription());
  DSPFilter* generator = makeGenerator({0.5f, 0.25f}, 0.001f);
  connect(root, left);
  connect(root, right);
  connect(left, generator);
  connect(right, generator);
  // The buffer must be there before the first tick, because the block one branch causes to be made
  // is read again by the other.
  ASSERT_TRUE(generator->mHasBuffer);
  float* out = nullptr;
  int channels = 0;
  for (int tick = 1; tick <= 3; ++tick) {
    ASSERT_EQ(mix(root, &out, &channels), 0);
    EXPECT_EQ(stateOf(generator).reads, tick);
    // Both branches carry the same block: the sum is twice the generator's output.
    float first = 0.5f + 0.001f * static_cast<float>((tick - 1) * kBlock);
    EXPECT_NEAR(out[0], 2 * first, kTolerance);
    EXPECT_NEAR(generator->mBuffer[0], first, kTolerance);
  }
  EXPECT_EQ(generator->mOutputChannels, 2);
}

// Graph changes queued while the graph is being read (here from inside a generator's read) are
// carried out by the flush before the next tick.
struct ChangeDuringRead {
  DSPI* root;
  DSPI* added;
  DSPI* removed;
};

void changeGraph(GeneratorState* state) {
  auto* change = static_cast<ChangeDuringRead*>(state->context);
  // Acts on the first read only; the second tick calls this hook again and must not queue the same
  // changes twice.
  if (state->reads != 1) return;
  change->root->addInputQueued(change->added, true, nullptr, nullptr);
  change->root->disconnectFrom(change->removed, nullptr);
}

TEST_F(FilterReadTest, ChangesDuringAReadTakeEffectAtTheNextTick) {
  DSPFilter* root = makeRoot();
  DSPFilter* removed = makeGenerator({0.25f, 0.25f});
  DSPFilter* stays = makeGenerator({0.125f, 0.125f});
  DSPFilter* added = makeGenerator({0.5f, 0.5f});
  // The order matters: removed has to be read before the hook on stays marks it pending, since a
  // pending input is skipped at once. Only then does the first tick give 0.25 + 0.125 = 0.375.
  connect(root, removed);
  connect(root, stays);
  ChangeDuringRead change{root, added, removed};
  stateOf(stays).onRead = changeGraph;
  stateOf(stays).context = &change;

  float* out = nullptr;
  int channels = 0;
  ASSERT_EQ(mix(root, &out, &channels), 0);
  EXPECT_EQ(out[0], 0.375f) << "this tick reads the graph as it was";
  EXPECT_EQ(stateOf(added).reads, 0);
  EXPECT_TRUE(removed->hasFlags(kDSPFlagPending));

  ASSERT_EQ(mix(root, &out, &channels), 0);
  // The flush has swapped 0.25 for 0.5, and 0.5 + 0.125 = 0.625.
  EXPECT_EQ(out[0], 0.625f);
  EXPECT_EQ(root->mNumInputs, 2);
  EXPECT_EQ(stateOf(removed).reads, 1);
  EXPECT_EQ(stateOf(added).reads, 1);
  EXPECT_FALSE(removed->hasFlags(kDSPFlagPending));
}

// An input whose disconnection is queued is no longer read, even before the flush removes it.
TEST_F(FilterReadTest, InputPendingDisconnectionIsSkippedAtOnce) {
  DSPFilter* root = makeRoot();
  DSPFilter* removed = makeGenerator({0.25f, 0.25f});
  connect(root, makeGenerator({0.125f, 0.125f}));
  connect(root, removed);
  ASSERT_EQ(root->disconnectFrom(removed, nullptr), 0);
  DSPLockGuard guard(mGraph.mGraphLock);
  float* out = nullptr;
  int channels = 0;
  unsigned length = kBlock;
  ASSERT_EQ(root->read(&out, &channels, &length, 2, 2, ++mTick), 0);  // no flush before this read
  EXPECT_EQ(out[0], 0.125f);
  EXPECT_EQ(stateOf(removed).reads, 0);
  // The input is still linked, so its silence comes from the pending mark and not from its
  // removal.
  EXPECT_EQ(root->mNumInputs, 2);
}

TEST_F(FilterReadTest, InactiveOrFinishedInputsAreSkipped) {
  DSPFilter* root = makeRoot();
  DSPFilter* generator = makeGenerator({1.0f});
  // An effect whose callback writes zeros of whatever channel count it is given.
  DSPFilter* effect = makeUnit(generatorDescription(0));
  effect->mState.plugindata = new GeneratorState;
  mStates.push_back(static_cast<GeneratorState*>(effect->mState.plugindata));
  connect(root, effect);
  connect(effect, generator);
  // The flag word is overwritten whole in each round, so no bit carries over: not active, active
  // but finished, active but pending.
  for (uint32_t flags : {0u, static_cast<uint32_t>(kDSPFlagActive | kDSPFlagFinished),
                         static_cast<uint32_t>(kDSPFlagActive | kDSPFlagPending)}) {
    generator->mFlags = flags;
    float* out = nullptr;
    int channels = 0;
    ASSERT_EQ(mix(root, &out, &channels), 0);
    EXPECT_EQ(stateOf(generator).reads, 0);
    // The effect's callback ran on a cleared input of the requested channel count.
    EXPECT_EQ(out, effect->mBuffer);
    EXPECT_EQ(channels, 2);
  }
}

TEST_F(FilterReadTest, IdleInputLeavesTheUnitIdle) {
  DSPFilter* root = makeRoot();
  DSPFilter* generator = makeGenerator({1.0f});
  generator->clearFlags(kDSPFlagActive);
  connect(root, generator);
  // Deliberately wrong start values: the read must store null and 0 itself, and still report
  // success.
  float* out = reinterpret_cast<float*>(1);
  int channels = -1;
  ASSERT_EQ(mix(root, &out, &channels), 0);
  EXPECT_EQ(out, nullptr);
  EXPECT_EQ(channels, 0);
  EXPECT_TRUE(root->hasFlags(kDSPFlagIdle));
}

TEST_F(FilterReadTest, LengthIsCutToTheBlock) {
  DSPFilter* root = makeRoot();
  connect(root, makeGenerator({1.0f, 1.0f}));
  float* out = nullptr;
  int channels = 0;
  unsigned length = kBlock * 3;
  // Calling read directly bypasses mix and its flush, so the flush is done by hand. The length is
  // passed by pointer and comes back shortened.
  mGraph.flushDSPConnectionRequests(false);
  ASSERT_EQ(root->read(&out, &channels, &length, 2, 2, ++mTick), 0);
  EXPECT_EQ(length, static_cast<unsigned>(kBlock));
}

TEST_F(FilterReadTest, GeneratorKeepsItsOwnChannelCount) {
  DSPFilter* root = makeRoot();
  DSPFilter* generator = makeGenerator({0.5f});
  connect(root, generator);
  float* out = nullptr;
  int channels = 0;
  ASSERT_EQ(mix(root, &out, &channels), 0);
  // Two channels were asked for, yet a lone unity input is passed on as it is and stays mono.
  EXPECT_EQ(channels, 1);
  EXPECT_EQ(out, generator->mBuffer);
}

TEST_F(FilterReadTest, HistoryRingWrapsAtItsEnd) {
  DSPGraphSettings big = settings();
  // A read is cut to one block, so the 1000 frames mixed below need a block at least that long.
  // The graph is closed and made anew before units are created in it.
  big.blockLength = 1024;
  mGraph.closeGraph();
  makeGraph(big);
  DSPFilter* root = makeRoot();
  DSPFilter* generator = makeGenerator({0.0f, 0.0f}, 1.0f);  // sample = running frame number
  connect(root, generator);
  ASSERT_EQ(root->startBuffering(), 0);
  float* ring = nullptr;
  unsigned position = 1, length = 0;
  root->getHistoryBuffer(&ring, &position, &length);
  ASSERT_NE(ring, nullptr);
  EXPECT_TRUE(mGraph.mHistoryBufferPool.contains(ring));
  EXPECT_EQ(position, 0u);
  EXPECT_EQ(length, 16384u);

  // Writing 1000 frames from 16000 fills 384 slots up to 16383, then wraps: frame 383 lands in the
  // last slot, 384 in slot 0 and 999 in slot 615. The next position is 16000 + 1000 - 16384 = 616,
  // whose slot must still hold its initial zero.
  root->mHistoryPosition = 16000;
  float* out = nullptr;
  int channels = 0;
  ASSERT_EQ(mix(root, &out, &channels, 1000), 0);
  root->getHistoryBuffer(nullptr, &position, nullptr);
  EXPECT_EQ(position, 616u);
  EXPECT_EQ(ring[16000 * 2], 0.0f);
  EXPECT_EQ(ring[16383 * 2 + 1], 383.0f);
  EXPECT_EQ(ring[0], 384.0f);
  EXPECT_EQ(ring[615 * 2], 999.0f);
  EXPECT_EQ(ring[616 * 2], 0.0f);

  EXPECT_EQ(root->stopBuffering(), 0);
  root->getHistoryBuffer(&ring, nullptr, nullptr);
  EXPECT_EQ(ring, nullptr);
}

TEST_F(FilterReadTest, ProfilingFillsThePeakMeter) {
  DSPFilter* root = makeRoot();
  DSPFilter* generator = makeGenerator({0.5f, 1.5f});
  connect(root, generator);
  // The second channel lies above full scale on purpose. The root merely passes the generator's
  // buffer on, but has to record both channels as well.
  mGraph.mFlags |= DSPGraph::kFlagProfiling;
  float* out = nullptr;
  int channels = 0;
  ASSERT_EQ(mix(root, &out, &channels), 0);
  EXPECT_EQ(generator->getPeak(0), 3);
  EXPECT_EQ(generator->getPeak(1), 31);
  EXPECT_EQ(root->mNumPeakChannels, 2);
}

}  // namespace
}  // namespace TUNE::test
