// Small units of the tests' own: generators that write known values, and a graph fixture that
// makes and releases units the way the system's factory does.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <new>
#include <vector>

#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_filter.h"
#include "sound/dsp/tune_dsp_graph.h"

namespace TUNE::test {

// What a generator writes: sample (frame f, channel c) = base[c] + slope * (counter + f), where the
// counter runs on across reads. It counts its reads.
struct GeneratorState {
  float base[8] = {};
  float slope = 0.0f;
  unsigned counter = 0;
  int reads = 0;
  // Called from inside the read, to change the graph while it is being read.
  void (*onRead)(GeneratorState* state) = nullptr;
  void* context = nullptr;
};

int generatorRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int inChannels,
                  int outChannels);

TUNE_DSP_DESCRIPTION_EX generatorDescription(int channels);
TUNE_DSP_DESCRIPTION_EX plainDescription(int category = kDSPCategoryFilter);

class DSPGraphTest : public ::testing::Test {
 protected:
  static constexpr int kBlock = 256;

  void SetUp() override { makeGraph(settings()); }
  void TearDown() override;
  virtual DSPGraphSettings settings() const;
  void makeGraph(const DSPGraphSettings& settings);

  // A unit built as the factory builds one: pool memory, system set, description taken over, active.
  DSPFilter* makeUnit(const TUNE_DSP_DESCRIPTION_EX& description, bool active = true);
  DSPFilter* makeGenerator(std::vector<float> values, float slope = 0.0f);
  DSPFilter* makeRoot();
  // The test releases this unit itself; teardown leaves it alone.
  void forget(DSPI* unit) {
    std::replace(mUnits.begin(), mUnits.end(), static_cast<DSPFilter*>(unit),
                 static_cast<DSPFilter*>(nullptr));
  }
  GeneratorState& stateOf(DSPI* generator) {
    return *static_cast<GeneratorState*>(generator->mState.plugindata);
  }

  // One mix step: carry out the queued requests, then pull the root under the graph lock.
  int mix(DSPI* root, float** out, int* channels, unsigned frames = kBlock, int numChannels = 2);

  DSPGraph mGraph;
  unsigned mTick = 0;
  std::vector<DSPFilter*> mUnits;
  std::vector<GeneratorState*> mStates;
};

}  // namespace TUNE::test
