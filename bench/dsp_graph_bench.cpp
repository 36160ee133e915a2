// Samples per second summed through a graph of 64 inputs feeding one unit, beside a plain loop that
// adds the same buffers with the same gains. The ratio of the two rates is the figure.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "sound/dsp/tune_dsp_connection.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_filter.h"
#include "sound/dsp/tune_dsp_graph.h"

namespace {

using namespace TUNE;

constexpr int kInputs = 64;
constexpr int kBlock = 1024;
constexpr int kChannels = 2;

struct Source {
  std::vector<float> samples;
};

// Each input hands out a prepared stereo block, as a playing sample would.
int copySource(TUNE_DSP_STATE* state, float*, float* out, unsigned length, int, int outChannels) {
  auto* source = static_cast<Source*>(state->plugindata);
  // The buffer holds 1024 frames of 2 channels, so a request must not go beyond 2048 floats.
  std::memcpy(out, source->samples.data(), sizeof(float) * length * outChannels);
  return 0;
}

// The values follow a fixed pattern between 0 and 0.199, the same for both benchmarks: input 3,
// sample 10 gives 73 thousandths, 0.073.
std::vector<Source> makeSources() {
  std::vector<Source> sources(kInputs);
  for (int i = 0; i < kInputs; ++i) {
    sources[i].samples.resize(kBlock * kChannels);
    for (int s = 0; s < kBlock * kChannels; ++s)
      sources[i].samples[s] = 0.001f * static_cast<float>((s * 7 + i) % 200);
  }
  return sources;
}

// Shared by both mixes so that they do the same arithmetic. Gains run from 0.2 for input 0 on the
// left to 0.93 for input 63 on the right.
float gainOf(int input, int channel) {
  return 0.2f + 0.01f * static_cast<float>(input) + 0.1f * channel;
}

// The unit is constructed in memory from the sound library's own allocator, so callers end it with
// releaseInternal and not with delete.
DSPFilter* makeUnit(DSPGraph& graph, const TUNE_DSP_DESCRIPTION_EX& description) {
  auto* unit = new (TUNE_DSP_CALLOC(sizeof(DSPFilter), kMemoryKindUnits)) DSPFilter();
  unit->mSystem = &graph;
  unit->setDescription(&description);
  unit->setFlags(kDSPFlagActive);
  return unit;
}

void BM_GraphMix(benchmark::State& state) {
  DSPGraph graph;
  DSPGraphSettings settings;
  settings.blockLength = kBlock;
  settings.maxInputChannels = kChannels;
  settings.outputChannels = kChannels;
  settings.connectionCount = kInputs;
  graph.initGraph(settings);
  std::vector<Source> sources = makeSources();

  // The root has an empty description, with no read callback: its work is to sum what its inputs
  // deliver.
  TUNE_DSP_DESCRIPTION_EX rootDescription{};
  DSPFilter* root = makeUnit(graph, rootDescription);
  root->updateTreeLevel(0);
  std::vector<DSPFilter*> inputs;
  for (int i = 0; i < kInputs; ++i) {
    TUNE_DSP_DESCRIPTION_EX description{};
    description.channels = kChannels;
    description.read = copySource;
    DSPFilter* input = makeUnit(graph, description);
    // The unit keeps a pointer into the vector, so sources must not be resized and must outlive
    // the reads.
    input->mState.plugindata = &sources[i];
    DSPConnectionI* connection = nullptr;
    root->addInputInternal(input, false, nullptr, &connection, false);
    // A two by two matrix with zeros off the diagonal, so left feeds only left and right only
    // right. Input 5 gets 0.25, 0, 0, 0.35.
    const float levels[] = {gainOf(i, 0), 0.0f, 0.0f, gainOf(i, 1)};
    connection->setLevels(levels, kChannels);
    connection->finishRamp();
    inputs.push_back(input);
  }

  unsigned tick = 0;
  for (auto _ : state) {
    // These three are passed by address, so they are set afresh for each read, and the tick rises
    // by one each time.
    float* out = nullptr;
    int channels = 0;
    unsigned length = kBlock;
    root->read(&out, &channels, &length, 2, kChannels, ++tick);
    benchmark::DoNotOptimize(out);
  }
  // One iteration counts 64 x 1024 x 2 = 131,072 samples. The plain loop counts the same, so the
  // two rates can be divided directly.
  state.SetItemsProcessed(state.iterations() * kInputs * kBlock * kChannels);

  // The inputs go before the root they feed, and the graph closes last, once its units are
  // released.
  for (DSPFilter* input : inputs) input->releaseInternal(true, false);
  root->releaseInternal(true, false);
  graph.closeGraph();
}

void BM_PlainMix(benchmark::State& state) {
  std::vector<Source> sources = makeSources();
  std::vector<float> output(kBlock * kChannels);
  for (auto _ : state) {
    // Without clearing, each iteration would add onto the sums of the one before.
    std::fill(output.begin(), output.end(), 0.0f);
    for (int i = 0; i < kInputs; ++i) {
      const float* in = sources[i].samples.data();
      float left = gainOf(i, 0);
      float right = gainOf(i, 1);
      for (int f = 0; f < kBlock; ++f) {
        output[2 * f] += left * in[2 * f];
        output[2 * f + 1] += right * in[2 * f + 1];
      }
    }
    benchmark::DoNotOptimize(output.data());
  }
  state.SetItemsProcessed(state.iterations() * kInputs * kBlock * kChannels);
}

BENCHMARK(BM_GraphMix);
BENCHMARK(BM_PlainMix);

}  // namespace

BENCHMARK_MAIN();
