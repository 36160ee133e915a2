// Graph edits carried out at once, the request queue and its flush.
#include <vector>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "tests/sound/dsp/dsp_test_units.h"

namespace TUNE::test {
namespace {

// Builds small unit graphs and checks what connecting, cutting, inserting and removing units does
// to input counts, tree levels and buffers. The earlier tests edit at once through the Internal
// calls; the later ones mostly queue requests, which take effect when flushDSPConnectionRequests
// runs or when a full queue has to make room. What the graph reports through its callback is
// appended to gEvents by recordEvent, so a test can tell a reported refusal from a silent one. The
// fixture empties that list before each test, because the tests compare its exact size.
struct Event {
  int kind;
  void* first;
  void* second;
};
std::vector<Event> gEvents;

int recordEvent(DSPGraph*, int kind, void* first, void* second) {
  gEvents.push_back({kind, first, second});
  return 0;
}

class GraphEditTest : public DSPGraphTest {
 protected:
  // The base SetUp runs first, then the list is emptied before recordEvent is installed, so
  // gEvents holds only what the test itself causes.
  void SetUp() override {
    DSPGraphTest::SetUp();
    gEvents.clear();
    mGraph.mCallback = recordEvent;
  }
  DSPFilter* unit() { return makeUnit(plainDescription()); }
  // The status is dropped; found starts as null, so the result is defined even if getInput writes
  // nothing.
  DSPI* inputOf(DSPI* u, int index) {
    DSPI* found = nullptr;
    u->getInput(index, &found, nullptr, false);
    return found;
  }
};

// The second argument of addInputInternal asks for the loop check. A unit made its own input is
// the shortest loop, and the event then names the same unit twice.
TEST_F(GraphEditTest, LoopsAreRefusedWithTheCheck) {
  DSPFilter* a = unit();
  EXPECT_EQ(a->addInputInternal(a, true, nullptr, nullptr, false), TUNE_ERR_DSP_CONNECTION);
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].kind, kDSPEventLoop);
  EXPECT_EQ(gEvents[0].first, a);
  EXPECT_EQ(gEvents[0].second, a);

  // a <- b <- c: making a an input of c closes a loop.
  DSPFilter* b = unit();
  DSPFilter* c = unit();
  ASSERT_EQ(a->addInputInternal(b, true, nullptr, nullptr, false), 0);
  ASSERT_EQ(b->addInputInternal(c, true, nullptr, nullptr, false), 0);
  EXPECT_EQ(c->addInputInternal(a, true, nullptr, nullptr, false), TUNE_ERR_DSP_CONNECTION);
  EXPECT_EQ(c->mNumInputs, 0);
  // Without the check the same edge is accepted and the loop really exists, so a caller passing
  // false must know that the edge closes none.
  EXPECT_EQ(c->addInputInternal(a, false, nullptr, nullptr, false), 0);
  EXPECT_EQ(c->mNumInputs, 1);
  // Cuts the loop again so that it does not outlast the test.
  c->disconnectFromInternal(a, nullptr, false);
}

// A sound card unit cannot be an input, and that refusal raises no event, unlike a loop. A
// resampler refuses an input that already feeds another unit.
TEST_F(GraphEditTest, CategoryRules) {
  DSPFilter* card = makeUnit(plainDescription(kDSPCategorySoundCard));
  DSPFilter* resampler = makeUnit(plainDescription(kDSPCategoryResampler));
  DSPFilter* a = unit();
  DSPFilter* b = unit();
  EXPECT_EQ(a->addInputInternal(card, true, nullptr, nullptr, false), TUNE_ERR_DSP_CONNECTION);
  EXPECT_TRUE(gEvents.empty());
  // b has no output yet, so the resampler takes it. The next line then gives b a second output
  // without complaint: the rule is applied when the resampler gains the input, not when its input
  // gains another reader.
  EXPECT_EQ(resampler->addInputInternal(b, true, nullptr, nullptr, false), 0);
  EXPECT_EQ(a->addInputInternal(b, true, nullptr, nullptr, false), 0);  // b now feeds two units
  DSPFilter* c = unit();
  ASSERT_EQ(a->addInputInternal(c, true, nullptr, nullptr, false), 0);
  // Same pair of edges as with b but in the other order: c already feeds a, so the resampler is
  // refused.
  EXPECT_EQ(resampler->addInputInternal(c, true, nullptr, nullptr, false), TUNE_ERR_DSP_CONNECTION);
}

TEST_F(GraphEditTest, TreeDepthStopsAtOneHundredTwentyEight) {
  DSPFilter* root = makeRoot();
  DSPI* bottom = root;
  // The 127 units added here take levels 1 to 127, each one below the last.
  for (int level = 1; level < 128; ++level) {
    DSPFilter* next = unit();
    ASSERT_EQ(bottom->addInputInternal(next, false, nullptr, nullptr, false), 0);
    ASSERT_EQ(next->mTreeLevel, level);
    bottom = next;
  }
  DSPFilter* deep = unit();
  // This unit would be at level 128. The call still returns 0 and the connection is made; the only
  // signs of trouble are level -1 and the event, so callers cannot rely on the status.
  EXPECT_EQ(bottom->addInputInternal(deep, false, nullptr, nullptr, false), 0);
  EXPECT_EQ(deep->mTreeLevel, -1);
  EXPECT_EQ(bottom->mNumInputs, 1);
  ASSERT_EQ(gEvents.size(), 1u);
  EXPECT_EQ(gEvents[0].kind, kDSPEventTooDeep);
  EXPECT_EQ(gEvents[0].first, deep);
  // Reading the chain reaches the deep unit, which has no buffer and yields nothing.
  float* out = nullptr;
  int channels = 0;
  EXPECT_EQ(mix(root, &out, &channels), 0);
}

// With one output, shared uses a buffer that is not its own. A second output makes it switch to
// its own, and losing that output brings the earlier buffer back.
TEST_F(GraphEditTest, UnitFeedingTwoOutputsHasItsOwnBuffer) {
  DSPFilter* root = makeRoot();
  DSPFilter* left = unit();
  DSPFilter* right = unit();
  DSPFilter* shared = unit();
  root->addInputInternal(left, false, nullptr, nullptr, false);
  root->addInputInternal(right, false, nullptr, nullptr, false);
  left->addInputInternal(shared, false, nullptr, nullptr, false);
  // Kept to prove below that the very same buffer returns, not merely another one.
  float* levelBuffer = shared->mBuffer;
  ASSERT_NE(levelBuffer, nullptr);
  EXPECT_FALSE(shared->mHasBuffer);
  right->addInputInternal(shared, false, nullptr, nullptr, false);
  EXPECT_TRUE(shared->mHasBuffer);
  EXPECT_TRUE(shared->writesOwnBuffer());
  EXPECT_EQ(right->disconnectFromInternal(shared, nullptr, false), 0);
  EXPECT_FALSE(shared->mHasBuffer);
  EXPECT_EQ(shared->mBuffer, levelBuffer);
  EXPECT_EQ(shared->mTreeLevel, 2);
}

// A unit under two parents at different depths keeps the deeper level, whichever parent comes
// first, and so do the units below it.
TEST_F(GraphEditTest, AUnitUnderTwoParentsKeepsItsDeepestLevel) {
  for (bool deepFirst : {true, false}) {
    SCOPED_TRACE(deepFirst ? "deep parent first" : "shallow parent first");
    DSPFilter* root = makeRoot();
    DSPFilter* middle = unit();
    DSPFilter* deep = unit();
    DSPFilter* shared = unit();
    DSPFilter* below = unit();
    ASSERT_EQ(root->addInputInternal(middle, false, nullptr, nullptr, false), 0);
    ASSERT_EQ(middle->addInputInternal(deep, false, nullptr, nullptr, false), 0);
    // Joined before shared has any parent, so the level of below can only come right if attaching
    // shared passes the new level down.
    ASSERT_EQ(shared->addInputInternal(below, false, nullptr, nullptr, false), 0);
    DSPI* parents[] = {deepFirst ? static_cast<DSPI*>(deep) : root, deepFirst ? static_cast<DSPI*>(root) : deep};
    for (DSPI* parent : parents) ASSERT_EQ(parent->addInputInternal(shared, false, nullptr, nullptr, false), 0);
    EXPECT_EQ(shared->mTreeLevel, 3);
    EXPECT_EQ(below->mTreeLevel, 4);
    EXPECT_TRUE(shared->writesOwnBuffer());
  }
}

TEST_F(GraphEditTest, DisconnectingAUnitThatIsNoInput) {
  DSPFilter* a = unit();
  DSPFilter* b = unit();
  DSPFilter* c = unit();
  a->addInputInternal(b, false, nullptr, nullptr, false);
  EXPECT_EQ(a->disconnectFromInternal(c, nullptr, false), TUNE_ERR_DSP_NOTFOUND);
  EXPECT_EQ(a->mNumInputs, 1);
  // b is connected, but to a and not to c: the search is for that one pair of units.
  EXPECT_EQ(c->disconnectFromInternal(b, nullptr, false), TUNE_ERR_DSP_NOTFOUND);
}

TEST_F(GraphEditTest, InputQueries) {
  DSPFilter* a = unit();
  DSPFilter* b = unit();
  DSPFilter* c = unit();
  a->addInputInternal(b, false, nullptr, nullptr, false);
  a->addInputInternal(c, false, nullptr, nullptr, false);
  DSPI* found = nullptr;
  EXPECT_EQ(a->getInput(2, &found, nullptr, true), TUNE_ERR_INVALID_PARAM);
  // Index -1 asks for the oldest input, here b, which was added before c. Index 2 is refused
  // because only 0 and 1 exist.
  EXPECT_EQ(a->getInput(-1, &found, nullptr, true), 0);
  EXPECT_EQ(found, b);
  DSPConnectionI* connection = nullptr;
  EXPECT_EQ(a->getInput(1, &found, &connection, true), 0);
  EXPECT_EQ(found, c);
  EXPECT_EQ(connection->mOutputUnit, a);
  EXPECT_EQ(c->getOutput(0, &found, nullptr, true), 0);
  EXPECT_EQ(found, a);
  EXPECT_EQ(a->getNumInputs(nullptr, true), TUNE_ERR_INVALID_PARAM);
  // A unit without inputs has none to give at any index, the oldest included.
  EXPECT_EQ(b->getInput(-1, &found, nullptr, true), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(a->getOutput(-1, &found, nullptr, true), TUNE_ERR_INVALID_PARAM);
}

TEST_F(GraphEditTest, RemovingAnInsertedUnitJoinsItsNeighbours) {
  DSPFilter* root = makeRoot();
  DSPFilter* source = unit();
  DSPFilter* effect = unit();
  root->addInputInternal(source, false, nullptr, nullptr, false);
  // Puts effect between the two: root <- source becomes root <- effect <- source.
  ASSERT_EQ(root->insertInputInternal(effect, 0, false, nullptr, false), 0);
  effect->setFlags(kDSPFlagInserted);
  EXPECT_EQ(inputOf(root, 0), effect);
  // Removing a marked unit links its input to its output again and clears both the active and the
  // inserted flag.
  ASSERT_EQ(effect->remove(false), 0);
  EXPECT_EQ(inputOf(root, 0), source);
  EXPECT_EQ(effect->mNumInputs + effect->mNumOutputs, 0);
  EXPECT_FALSE(effect->hasFlags(kDSPFlagActive));
  EXPECT_FALSE(effect->hasFlags(kDSPFlagInserted));
  // Alone, an inserted unit keeps its mark.
  effect->setFlags(kDSPFlagInserted);
  EXPECT_EQ(effect->remove(false), 0);
  EXPECT_TRUE(effect->hasFlags(kDSPFlagInserted));
}

// v already has w as its input when it goes in above old. The flag decides where old ends up: at
// the far end of the chain, or directly on v beside w.
TEST_F(GraphEditTest, InsertingAChainWithOrWithoutKeepingIt) {
  for (bool keepChain : {true, false}) {
    DSPFilter* root = makeRoot();
    DSPFilter* old = unit();
    DSPFilter* v = unit();
    DSPFilter* w = unit();
    root->addInputInternal(old, false, nullptr, nullptr, false);
    v->addInputInternal(w, false, nullptr, nullptr, false);
    v->setFlags(kDSPFlagInserted);
    w->setFlags(kDSPFlagInserted);
    ASSERT_EQ(root->insertInputInternal(v, 0, keepChain, nullptr, false), 0);
    EXPECT_EQ(inputOf(root, 0), v);
    EXPECT_EQ(inputOf(v, 0), w);
    if (keepChain) {
      EXPECT_EQ(inputOf(w, 0), old) << "root <- v <- w <- old";
      EXPECT_EQ(v->mNumInputs, 1);
    } else {
      EXPECT_EQ(inputOf(v, 1), old) << "old becomes v's second input";
      EXPECT_EQ(w->mNumInputs, 0);
    }
  }
}

TEST_F(GraphEditTest, InsertingAfterAUnitsOutput) {
  DSPFilter* root = makeRoot();
  DSPFilter* source = unit();
  DSPFilter* effect = unit();
  root->addInputInternal(source, false, nullptr, nullptr, false);
  // The same kind of insertion, started from the source's side: output 0 of source now leads to
  // effect, and source moves from level 1 down to level 2.
  ASSERT_EQ(source->insertOutputInternal(effect, 0, false), 0);
  EXPECT_EQ(inputOf(root, 0), effect);
  EXPECT_EQ(inputOf(effect, 0), source);
  EXPECT_EQ(source->mTreeLevel, 2);
}

TEST_F(GraphEditTest, QueueFullFlushesBeforeQueuing) {
  DSPFilter* a = unit();
  DSPFilter* b = unit();
  // a and b are never connected, yet each call returns 0: the status covers the queuing only, not
  // the outcome when the request runs. This uses up every record.
  for (int i = 0; i < DSPGraph::kNumRequests; ++i) ASSERT_EQ(a->disconnectFrom(b, nullptr), 0);
  EXPECT_EQ(mGraph.freeRequestCount(), 0);
  EXPECT_TRUE(b->hasFlags(kDSPFlagPending));
  // No record is free, so the queued requests are run first and this one is queued after them.
  // That leaves one pending, and b, which the new request does not name, loses its pending flag
  // while a has it.
  ASSERT_EQ(a->disconnectFrom(nullptr, nullptr), 0);
  EXPECT_EQ(mGraph.pendingRequestCount(), 1);
  EXPECT_EQ(mGraph.freeRequestCount(), DSPGraph::kNumRequests - 1);
  EXPECT_FALSE(b->hasFlags(kDSPFlagPending));
  EXPECT_TRUE(a->hasFlags(kDSPFlagPending));
}

TEST_F(GraphEditTest, DisconnectFromNothingCutsEveryConnection) {
  DSPFilter* a = unit();
  DSPFilter* below = unit();
  DSPFilter* above = unit();
  a->addInputInternal(below, false, nullptr, nullptr, false);
  above->addInputInternal(a, false, nullptr, nullptr, false);
  // A null partner stands for every neighbour, so inputs and outputs are both cut, but not before
  // the flush.
  ASSERT_EQ(a->disconnectFrom(nullptr, nullptr), 0);
  EXPECT_TRUE(a->hasFlags(kDSPFlagPending));
  mGraph.flushDSPConnectionRequests(true);
  EXPECT_EQ(a->mNumInputs + a->mNumOutputs, 0);
  EXPECT_EQ(below->mNumOutputs + above->mNumInputs, 0);
  EXPECT_FALSE(a->hasFlags(kDSPFlagPending));
}

TEST_F(GraphEditTest, FlushForAUnitLeavesOtherRequestsQueued) {
  DSPFilter* a = unit();
  DSPFilter* b = unit();
  DSPFilter* c = unit();
  ASSERT_EQ(a->addInput(b, nullptr), 0);
  // The request names a and b. A flush for c does not run it; a flush for b, the input side, does.
  mGraph.flushDSPConnectionRequests(true, c);
  EXPECT_EQ(mGraph.pendingRequestCount(), 1);
  mGraph.flushDSPConnectionRequests(true, b);
  EXPECT_EQ(mGraph.pendingRequestCount(), 0);
  EXPECT_EQ(a->mNumInputs, 1);
}

TEST_F(GraphEditTest, RefusedQueuedConnectionGoesBackToThePool) {
  DSPFilter* a = unit();
  DSPConnectionI* refused = nullptr;
  // The connection is handed out when the request is queued, before the loop check, so a caller's
  // pointer is of no use once the request has been refused.
  ASSERT_EQ(a->addInputQueued(a, true, nullptr, &refused), 0);  // the loop is found when it runs
  mGraph.flushDSPConnectionRequests(true);
  EXPECT_EQ(a->mNumInputs, 0);
  DSPConnectionI* next = nullptr;
  ASSERT_EQ(mGraph.mDSPConnectionPool.alloc(&next, true), 0);
  // Getting the same object back shows that the refusal returned it to the pool.
  EXPECT_EQ(next, refused);
  mGraph.mDSPConnectionPool.free(next, true);
}

// Requests queued by a request's own operation during a flush run once, in the same flush, even
// when they outnumber the records.
struct FlushContext {
  DSPI* unit;
  DSPI* input;
  int updates = 0;
  int queued = 0;
};
// The update callback is a plain function, so it finds the test's local context here; the test
// resets the pointer before that local goes away.
FlushContext* gFlushContext = nullptr;

int queueMoreOnUpdate(TUNE_DSP_STATE*) {
  FlushContext& context = *gFlushContext;
  ++context.updates;
  // Only the first update queues more. Otherwise every update would queue others and the flush
  // would not end.
  if (context.updates > 1) return 0;
  for (int i = 0; i < DSPGraph::kNumRequests + 40; ++i) {
    if (context.unit->mSystem->queueRequest(kDSPRequestUpdate, context.unit, nullptr, nullptr, 0) == 0) {
      ++context.queued;
    }
  }
  context.unit->addInputQueued(context.input, true, nullptr, nullptr);
  return 0;
}

TEST_F(GraphEditTest, RequestsQueuedDuringAFlushRunOnceInIt) {
  TUNE_DSP_DESCRIPTION_EX description = plainDescription();
  description.update = queueMoreOnUpdate;
  DSPFilter* target = makeUnit(description);
  DSPFilter* input = unit();
  FlushContext context{target, input};
  gFlushContext = &context;
  ASSERT_EQ(mGraph.queueRequest(kDSPRequestUpdate, target, nullptr, nullptr, 0), 0);
  mGraph.flushDSPConnectionRequests(true);
  EXPECT_EQ(context.queued, DSPGraph::kNumRequests + 40);
  // One update for the request queued by the test, plus one for each queued from inside the
  // callback.
  EXPECT_EQ(context.updates, 1 + context.queued);
  EXPECT_EQ(target->mNumInputs, 1);
  EXPECT_EQ(mGraph.pendingRequestCount(), 0);
  EXPECT_EQ(mGraph.freeRequestCount(), DSPGraph::kNumRequests);
  gFlushContext = nullptr;
}

TEST_F(GraphEditTest, DeferredReleaseRunsAtTheNextFlush) {
  DSPFilter* root = makeRoot();
  DSPFilter* source = unit();
  int released = 0;
  TUNE_DSP_DESCRIPTION_EX description = plainDescription();
  // A lambda without captures, because the description holds a plain function pointer; the counter
  // is reached through plugindata instead.
  description.release = [](TUNE_DSP_STATE* state) {
    ++*static_cast<int*>(state->plugindata);
    return 0;
  };
  DSPFilter* effect = makeUnit(description);
  effect->mState.plugindata = &released;
  root->addInputInternal(effect, false, nullptr, nullptr, false);
  effect->addInputInternal(source, false, nullptr, nullptr, false);
  forget(effect);
  ASSERT_EQ(effect->release(true), 0);
  EXPECT_EQ(released, 0);
  EXPECT_EQ(root->mNumInputs, 1);
  mGraph.flushDSPConnectionRequests(true);
  EXPECT_EQ(released, 1);
  // Release cuts both sides and does not join source to root, unlike the removal of an inserted
  // unit.
  EXPECT_EQ(root->mNumInputs, 0);
  EXPECT_EQ(source->mNumOutputs, 0);
}

}  // namespace
}  // namespace TUNE::test
