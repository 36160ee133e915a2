/*
 * Builds units by hand for graph tests, pulls blocks through them and cleans up afterwards. A
 * generator's read callback finds its GeneratorState through plugindata and writes a predictable
 * ramp from it. The fixture records units in mUnits and generator states in mStates, and teardown
 * releases both.
 */
#include "tests/sound/dsp/dsp_test_units.h"

#include <algorithm>
#include <cstring>

namespace TUNE::test {

int generatorRead(TUNE_DSP_STATE* state, float*, float* out, unsigned length, int, int outChannels) {
  auto* generator = static_cast<GeneratorState*>(state->plugindata);
  ++generator->reads;
  // Runs before the samples are computed, so a change the hook makes to base, slope or counter
  // already shows in this block. `reads` includes the current read by then.
  if (generator->onRead) generator->onRead(generator);
  for (unsigned f = 0; f < length; ++f) {
    for (int c = 0; c < outChannels; ++c) {
      // With base 1, slope 0.5 and counter 256, frame 0 gets 1 + 0.5 * 256 = 129. base has eight
      // entries, so outChannels must not exceed 8.
      out[f * outChannels + c] =
          generator->base[c] + generator->slope * static_cast<float>(generator->counter + f);
    }
  }
  generator->counter += length;
  return 0;
}

TUNE_DSP_DESCRIPTION_EX generatorDescription(int channels) {
  TUNE_DSP_DESCRIPTION_EX description{};
  std::strcpy(description.name, "test generator");
  description.channels = channels;
  description.read = generatorRead;
  description.mCategory = kDSPCategoryFilter;
  return description;
}

TUNE_DSP_DESCRIPTION_EX plainDescription(int category) {
  TUNE_DSP_DESCRIPTION_EX description{};
  std::strcpy(description.name, "test unit");
  description.mCategory = category;
  return description;
}

DSPGraphSettings DSPGraphTest::settings() const {
  DSPGraphSettings s;
  s.blockLength = kBlock;
  s.maxInputChannels = 8;
  s.outputChannels = 2;
  s.historyBufferCount = 1;
  s.connectionCount = 0;
  return s;
}

void DSPGraphTest::makeGraph(const DSPGraphSettings& s) {
  ASSERT_EQ(mGraph.initGraph(s), 0);
}

// The order matters: queued requests are carried out while their units still exist, states outlive
// the units whose plugindata points at them, and the graph that mSystem points at closes last.
// Null entries are units handed to forget().
void DSPGraphTest::TearDown() {
  mGraph.flushDSPConnectionRequests(true);
  for (DSPFilter* unit : mUnits) {
    if (unit) unit->releaseInternal(true, false);
  }
  for (GeneratorState* state : mStates) delete state;
  mGraph.closeGraph();
}

DSPFilter* DSPGraphTest::makeUnit(const TUNE_DSP_DESCRIPTION_EX& description, bool active) {
  // The object is constructed in pool memory, so it must go back through releaseInternal, not
  // delete.
  void* memory = TUNE_DSP_CALLOC(sizeof(DSPFilter), kMemoryKindUnits);
  if (!memory) return nullptr;
  auto* unit = new (memory) DSPFilter();
  unit->mSystem = &mGraph;
  // As the factory does: the recorded size is at least the class's.
  TUNE_DSP_DESCRIPTION_EX sized = description;
  if (sized.mSize < static_cast<int>(sizeof(DSPFilter))) sized.mSize = sizeof(DSPFilter);
  EXPECT_EQ(unit->setDescription(&sized), 0);
  if (active) unit->setFlags(kDSPFlagActive);
  mUnits.push_back(unit);
  return unit;
}

// The number of values sets the channel count: {0.25, -0.25} makes a stereo generator. More than
// eight would overrun base.
DSPFilter* DSPGraphTest::makeGenerator(std::vector<float> values, float slope) {
  DSPFilter* unit = makeUnit(generatorDescription(static_cast<int>(values.size())));
  auto* state = new GeneratorState;
  std::copy(values.begin(), values.end(), state->base);
  state->slope = slope;
  unit->mState.plugindata = state;
  mStates.push_back(state);
  return unit;
}

DSPFilter* DSPGraphTest::makeRoot() {
  DSPFilter* root = makeUnit(plainDescription());
  EXPECT_EQ(root->updateTreeLevel(0), 0);
  return root;
}

int DSPGraphTest::mix(DSPI* root, float** out, int* channels, unsigned frames, int numChannels) {
  mGraph.flushDSPConnectionRequests(false);
  DSPLockGuard guard(mGraph.mGraphLock);
  // Each mix gets a new tick, which tells root->read that this is a new step and not a repeat of
  // the last one.
  ++mTick;
  unsigned length = frames;
  return root->read(out, channels, &length, mGraph.mSpeakerMode, numChannels, mTick);
}

}  // namespace TUNE::test
