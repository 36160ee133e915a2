// Graph changes queued from another thread while a mixer thread pulls the graph.
#include <atomic>
#include <thread>

#include "sound/core/tune_memorytracker.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "tests/sound/dsp/dsp_test_units.h"

namespace TUNE::test {
namespace {

// Runs a mixer thread against a thread that queues connects and disconnects, and checks that no
// tick hears a half-made change. The other tests use one thread: an input that delivers no frames,
// memory reports over a shared unit, and a position passed down a chain of inputs. They share the
// base fixture, whose mix pulls one block through the root.
class GraphThreadsTest : public DSPGraphTest {};

TEST_F(GraphThreadsTest, QueuedChangesFromAnotherThreadLandBetweenTicks) {
  DSPFilter* root = makeRoot();
  constexpr int kSources = 8;
  DSPFilter* sources[kSources];
  // 0.125 is a power of two, so sums of these levels and the division below are exact and can be
  // compared with ==.
  for (DSPFilter*& source : sources) source = makeGenerator({0.125f, 0.125f});

  std::atomic<bool> done{false};
  std::atomic<int> ticks{0};
  // Goes on until the edits are done and at least 50 ticks have passed, so a quick editing loop
  // still leaves the mixer real work.
  std::thread mixer([&] {
    // Every tick sums whole connections only: the sum is always a multiple of one source's level.
    while (!done.load() || ticks.load() < 50) {
      float* out = nullptr;
      int channels = 0;
      EXPECT_EQ(mix(root, &out, &channels), 0);
      if (out && channels == 2) {
        // Takes the last sample of the block. Three connected sources give 0.375 / 0.125 = 3; a
        // connection that was only partly in place could leave a fraction.
        float inputs = out[kBlock * 2 - 1] / 0.125f;
        EXPECT_EQ(inputs, static_cast<float>(static_cast<int>(inputs)));
      }
      ticks.fetch_add(1);
    }
  });
  // Every third round cuts, the others connect. Source 0 is connected in rounds 0, 16 and 24 and
  // cut in round 8, so cuts of absent inputs and repeated connects both occur.
  for (int round = 0; round < 200; ++round) {
    DSPFilter* source = sources[round % kSources];
    if (round % 3 == 2) {
      root->disconnectFrom(source, nullptr);
    } else {
      root->addInput(source, nullptr);
    }
  }
  done.store(true);
  mixer.join();

  // Runs what the mixer left queued. The thread has been joined, so the counts below can be read
  // without a race.
  mGraph.flushDSPConnectionRequests(true);
  EXPECT_EQ(mGraph.pendingRequestCount(), 0);
  int inputs = 0;
  ASSERT_EQ(root->getNumInputs(&inputs, true), 0);
  int outputs = 0;
  for (DSPFilter* source : sources) outputs += source->mNumOutputs;
  // The sources feed nothing but root, so each connection must be counted once at either end.
  EXPECT_EQ(inputs, outputs);
}

// A unit of the test's own that reports a read of no frames.
class EmptyUnit : public DSPFilter {
 public:
  // Returns success with a buffer and two channels, so the zero length is the only sign that
  // nothing came.
  int read(float** out, int* outChannels, unsigned* length, int, int, unsigned) override {
    ++reads;
    *out = mBuffer;
    *outChannels = 2;
    *length = 0;
    clearFlags(kDSPFlagIdle);
    return 0;
  }
  int reads = 0;
};

TEST_F(GraphThreadsTest, InputDeliveringNoFramesCountsAsSilent) {
  DSPFilter* root = makeRoot();
  // makeUnit gives plain DSPFilter objects, so this derived one is built by hand in memory from
  // the library's allocator.
  void* memory = TUNE_DSP_CALLOC(sizeof(EmptyUnit), kMemoryKindUnits);
  auto* empty = new (memory) EmptyUnit();
  empty->mSystem = &mGraph;
  TUNE_DSP_DESCRIPTION_EX description = plainDescription();
  empty->setDescription(&description);
  empty->setFlags(kDSPFlagActive);
  mUnits.push_back(empty);
  root->addInputInternal(empty, false, nullptr, nullptr, false);
  root->addInputInternal(makeGenerator({0.5f, 0.5f}), false, nullptr, nullptr, false);
  float* out = nullptr;
  int channels = 0;
  ASSERT_EQ(mix(root, &out, &channels), 0);
  EXPECT_EQ(empty->reads, 1);
  // Exactly the generator's level: the empty unit was read once but added nothing.
  EXPECT_EQ(out[0], 0.5f);
}

TEST_F(GraphThreadsTest, MemoryReportCountsEachObjectOnce) {
  DSPFilter* root = makeRoot();
  DSPFilter* a = makeUnit(plainDescription());
  DSPFilter* b = makeUnit(plainDescription());
  root->addInputInternal(a, false, nullptr, nullptr, false);
  root->addInputInternal(b, false, nullptr, nullptr, false);
  DSPFilter* shared = makeGenerator({1.0f});
  a->addInputInternal(shared, false, nullptr, nullptr, false);
  b->addInputInternal(shared, false, nullptr, nullptr, false);

  MemoryTracker tracker;
  // The pass without a tracker comes first, and the tracked pass after it must still count the
  // unit.
  shared->getMemoryUsed(nullptr);
  shared->getMemoryUsed(&tracker);
  shared->getMemoryUsed(&tracker);  // already visited
  uint32_t unitBytes = MemoryTracker::sum(&tracker, kMemoryKindUnits, 0);
  // shared feeds both a and b and so has a mix buffer of its own, which is counted with the unit,
  // once.
  EXPECT_EQ(unitBytes, sizeof(DSPFilter) + mGraph.mixBufferBytes());

  MemoryTracker pools;
  mGraph.mDSPConnectionPool.getMemoryUsed(&pools);
  mGraph.mHistoryBufferPool.getMemoryUsed(&pools);
  EXPECT_GT(MemoryTracker::sum(&pools, kMemoryKindConnections, 0), 128 * sizeof(DSPConnectionI));
  EXPECT_GE(MemoryTracker::sum(&pools, kMemoryKindHistoryPool, 0),
            static_cast<uint32_t>(mGraph.largestChannelCount()) * HistoryBufferPool::kBlockBytes);
}

// Stores the position rather than counting calls. It fits only units whose plugindata is a
// GeneratorState.
int countPosition(TUNE_DSP_STATE* state, unsigned position) {
  static_cast<GeneratorState*>(state->plugindata)->counter = position;
  return 0;
}

TEST_F(GraphThreadsTest, RecursiveSetPositionReachesEveryInput) {
  DSPFilter* root = makeRoot();
  DSPFilter* first = makeGenerator({0.0f});
  DSPFilter* second = makeGenerator({0.0f});
  first->mDescription.setposition = countPosition;
  second->mDescription.setposition = countPosition;
  root->addInputInternal(first, false, nullptr, nullptr, false);
  first->addInputInternal(second, false, nullptr, nullptr, false);
  // The second argument makes the call recursive: root reaches first, and first reaches second.
  ASSERT_EQ(root->setPosition(77, true), 0);
  EXPECT_EQ(stateOf(first).counter, 77u);
  EXPECT_EQ(stateOf(second).counter, 77u);

  char name[32];
  // Starts at 1 so that the 0 expected below must have been written by getInfo.
  unsigned version = 1;
  int channels = 0;
  ASSERT_EQ(first->getInfo(name, &version, &channels, nullptr, nullptr), 0);
  EXPECT_STREQ(name, "test generator");
  EXPECT_EQ(version, 0u);
  EXPECT_EQ(channels, 1);
}

}  // namespace
}  // namespace TUNE::test
