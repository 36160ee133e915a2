/*
 * Keeps a graph's shared buffers, pools and locks, and defers changes to its connections.
 * queueRequest() records a change and flags the units, and flushDSPConnectionRequests() later
 * carries the records out in the order queued, through runRequest(). Records move between a free
 * and a pending list under mDSPConnectionLock; the graph lock is taken second, so code that needs
 * both has to keep that order. initGraph() comes first, and closeGraph() undoes it and drops
 * requests that have not run.
 */
#include "sound/dsp/tune_dsp_graph.h"

#include <cstring>
#include <new>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

constexpr uintptr_t kBufferAlignment = 16;

bool hasOutputTo(DSPI* unit, DSPI* output) {
  for (LinkedListNode* n = unit->mOutputHead.mNodeNext; n != &unit->mOutputHead; n = n->mNodeNext) {
    if (static_cast<DSPConnectionI*>(n->mNodeData)->mOutputUnit == output) return true;
  }
  return false;
}

bool hasInputFrom(DSPI* unit, DSPI* input) {
  for (LinkedListNode* n = unit->mInputHead.mNodeNext; n != &unit->mInputHead; n = n->mNodeNext) {
    if (static_cast<DSPConnectionI*>(n->mNodeData)->mInputUnit == input) return true;
  }
  return false;
}

}  // namespace

// Puts the built-in records on the free list. Each node points back at its record, because the
// lists link nodes and the record is reached through mNodeData.
DSPGraph::DSPGraph() {
  for (DSPConnectionRequest& request : mRequests) {
    request.mNode.mNodeData = &request;
    request.mNode.addBefore(&mRequestFreeHead);
  }
}

DSPGraph::~DSPGraph() {
  closeGraph();
}

// Rounds up to a multiple of 16, so hexadecimal 1004 becomes 1010 and an aligned address stays as
// it is. The result must not be freed; the pointer passed in is the one to free.
float* DSPGraph::alignBuffer(void* memory) {
  auto address = (reinterpret_cast<uintptr_t>(memory) + kBufferAlignment - 1) & ~(kBufferAlignment - 1);
  return reinterpret_cast<float*>(address);
}

size_t DSPGraph::mixBufferBytes() const {
  return static_cast<size_t>(mDSPBlockSize) * largestChannelCount() * sizeof(float) + kBufferAlignment;
}

// A second call is refused until closeGraph() has run. Once a step has failed the later ones are
// skipped, and the caller gets the first error.
int DSPGraph::initGraph(const DSPGraphSettings& settings) {
  if (mInitialised) return TUNE_ERR_INVALID_PARAM;
  if (settings.blockLength <= 0 || settings.maxInputChannels <= 0 || settings.outputChannels <= 0 ||
      settings.historyBufferCount < 0 || settings.connectionCount < 0) {
    return TUNE_ERR_INVALID_PARAM;
  }
  mDSPBlockSize = settings.blockLength;
  mMaxInputChannels = settings.maxInputChannels;
  mOutputChannels = settings.outputChannels;
  mSpeakerMode = settings.speakerMode;
  mInitialised = true;  // from here on closeGraph undoes whatever was made

  int result = TUNE_OK;
  if (dspLockCreate(&mGraphLock) || dspLockCreate(&mDSPLock) || dspLockCreate(&mDSPConnectionLock)) {
    result = TUNE_ERR_MEMORY;
  }
  if (result == TUNE_OK) {
    result = mDSPConnectionPool.init(this, settings.connectionCount, mOutputChannels, mMaxInputChannels);
  }
  if (result == TUNE_OK) result = mHistoryBufferPool.init(settings.historyBufferCount, largestChannelCount());
  if (result == TUNE_OK) {
    mDSPTempBufferMemory = TUNE_DSP_CALLOC(mixBufferBytes(), kMemoryKindSharedMixBuffer);
    if (!mDSPTempBufferMemory) result = TUNE_ERR_MEMORY;
    mDSPTempBuffer = alignBuffer(mDSPTempBufferMemory);
  }
  if (result != TUNE_OK) closeGraph();
  return result;
}

// Does nothing on a graph that is not initialised, so the destructor can call it after an explicit
// close or a failed initGraph().
int DSPGraph::closeGraph() {
  if (!mInitialised) return TUNE_OK;
  mDSPConnectionPool.close();
  mHistoryBufferPool.close();
  for (int level = 0; level < kMaxTreeLevels; ++level) {
    if (mDSPMixBuffMemory[level]) TUNE_DSP_FREE(mDSPMixBuffMemory[level]);
    mDSPMixBuffMemory[level] = nullptr;
    mDSPMixBuff[level] = nullptr;
  }
  if (mDSPTempBufferMemory) TUNE_DSP_FREE(mDSPTempBufferMemory);
  mDSPTempBufferMemory = nullptr;
  mDSPTempBuffer = nullptr;
  // Requests still pending concern units that are gone; overflow records go back to the memory pool.
  while (!mRequestPendingHead.isEmpty()) {
    auto* request = static_cast<DSPConnectionRequest*>(mRequestPendingHead.mNodeNext->mNodeData);
    request->mNode.removeNode();
    if (request->mOverflow) {
      request->~DSPConnectionRequest();
      TUNE_DSP_FREE(request);
    } else {
      request->mNode.addBefore(&mRequestFreeHead);
    }
  }
  dspLockFree(mGraphLock);
  dspLockFree(mDSPLock);
  dspLockFree(mDSPConnectionLock);
  mGraphLock = mDSPLock = mDSPConnectionLock = nullptr;
  mInitialised = false;
  return TUNE_OK;
}

// A tree level has one buffer, made on first request and kept until closeGraph(), so callers
// asking for the same level share it. It is zeroed only when allocated; later users find the
// previous contents.
int DSPGraph::getSharedMixBuffer(int level, float** out) {
  if (!out || level < 0 || level >= kMaxTreeLevels) return TUNE_ERR_INVALID_PARAM;
  if (!mDSPMixBuff[level]) {
    mDSPMixBuffMemory[level] = TUNE_DSP_CALLOC(mixBufferBytes(), kMemoryKindSharedMixBuffer);
    if (!mDSPMixBuffMemory[level]) return TUNE_ERR_MEMORY;
    mDSPMixBuff[level] = alignBuffer(mDSPMixBuffMemory[level]);
  }
  *out = mDSPMixBuff[level];
  return TUNE_OK;
}

void DSPGraph::raiseEvent(int event, DSPI* first, DSPI* second) {
  if (mCallback) mCallback(this, event, first, second);
}

int DSPGraph::pendingRequestCount() const {
  int count = 0;
  for (const LinkedListNode* n = mRequestPendingHead.mNodeNext; n != &mRequestPendingHead; n = n->mNodeNext)
    ++count;
  return count;
}

int DSPGraph::freeRequestCount() const {
  int count = 0;
  for (const LinkedListNode* n = mRequestFreeHead.mNodeNext; n != &mRequestFreeHead; n = n->mNodeNext)
    ++count;
  return count;
}

int DSPGraph::queueRequest(int kind, DSPI* target, DSPI* unit, DSPConnectionI* connection, int index,
                           unsigned targetFlags, unsigned unitFlags) {
  // An empty free list makes this call flush, which takes the same lock again on this thread, so
  // the lock has to allow re-entry.
  DSPLockGuard guard(mDSPConnectionLock);
  if (mRequestFreeHead.isEmpty()) flushDSPConnectionRequests(true, nullptr);

  DSPConnectionRequest* request = nullptr;
  if (!mRequestFreeHead.isEmpty()) {
    request = static_cast<DSPConnectionRequest*>(mRequestFreeHead.mNodeNext->mNodeData);
    request->mNode.removeNode();
  } else {
    // Every record is pending because a flush on this thread is carrying them out: take one more
    // record from the memory pool, which the running flush carries out and frees.
    void* memory = TUNE_DSP_ALLOC(sizeof(DSPConnectionRequest), kMemoryKindGraph);
    if (!memory) return TUNE_ERR_MEMORY;
    request = new (memory) DSPConnectionRequest();
    request->mNode.mNodeData = request;
    request->mOverflow = true;
  }
  request->mTarget = target;
  request->mUnit = unit;
  request->mConnection = connection;
  request->mKind = kind;
  request->mIndex = index;
  request->mNode.addBefore(&mRequestPendingHead);
  // Flags go on last, after the allocation that can fail, so no unit is left marked for a request
  // that was not queued. A unit given kDSPFlagPending is skipped by DSPFilter::read() until the
  // flag is cleared, as runRequest() does after a disconnection.
  if (targetFlags && target) target->setFlags(targetFlags);
  if (unitFlags && unit) unit->setFlags(unitFlags);
  return TUNE_OK;
}

// Requests that disconnect a whole side name only their target, yet they change its neighbours
// too. If A feeds B and A is to lose its outputs, the request concerns B, which is found by
// walking A's outputs.
bool DSPGraph::requestConcerns(const DSPConnectionRequest& request, DSPI* unit) const {
  if (request.mTarget == unit || request.mUnit == unit) return true;
  if (!request.mTarget) return false;
  bool outputs = request.mKind == kDSPRequestDisconnectOutputs || request.mKind == kDSPRequestDisconnectAll;
  bool inputs = request.mKind == kDSPRequestDisconnectInputs || request.mKind == kDSPRequestDisconnectAll;
  if (outputs && hasOutputTo(request.mTarget, unit)) return true;
  if (inputs && hasInputFrom(request.mTarget, unit)) return true;
  return false;
}

void DSPGraph::runRequest(DSPConnectionRequest& request) {
  DSPI* target = request.mTarget;
  DSPI* unit = request.mUnit;
  if (!target) return;
  switch (request.mKind) {
    case kDSPRequestAddInput:
    case kDSPRequestAddInputChecked:
      target->addInputInternal(unit, request.mKind == kDSPRequestAddInputChecked, request.mConnection,
                               nullptr, false);
      break;
    case kDSPRequestDisconnectFrom:
      target->disconnectFromInternal(unit, request.mConnection, false);
      (unit ? unit : target)->clearFlags(kDSPFlagPending);
      break;
    case kDSPRequestDisconnectInputs:
      target->disconnectAllInternal(true, false, false);
      break;
    case kDSPRequestDisconnectOutputs:
      target->disconnectAllInternal(false, true, false);
      // The mark comes off only after the links are gone, since a reader may take an active unit
      // again once it is cleared.
      target->clearFlags(kDSPFlagPending);
      break;
    case kDSPRequestDisconnectAll:
      target->disconnectAllInternal(true, true, false);
      target->clearFlags(kDSPFlagPending);
      break;
    case kDSPRequestInsertInput:
    case kDSPRequestInsertInputKeepChain:
      target->insertInputInternal(unit, request.mIndex, request.mKind == kDSPRequestInsertInputKeepChain,
                                  request.mConnection, false);
      if (unit) {
        unit->setFlags(kDSPFlagInserted);
        unit->reset();
        // Set last: readers skip a unit without this flag, so they do not pull from it before its
        // reset.
        unit->setFlags(kDSPFlagActive);
      }
      break;
    case kDSPRequestUpdate:
      if (target->mDescription.update) {
        target->mState.instance = target;
        target->mDescription.update(&target->mState);
      }
      break;
    case kDSPRequestInsertOutput:
      target->insertOutputInternal(unit, request.mIndex, false);
      break;
    case kDSPRequestRelease:
      // Target is not used again after its release; for this kind the check below reads only the
      // request.
      target->releaseInternal(true, false);
      break;
    default:
      break;
  }
  // A prepared connection that the request did not link (refused or failed) goes back to the pool.
  bool prepared = request.mKind == kDSPRequestAddInput || request.mKind == kDSPRequestAddInputChecked ||
                  request.mKind == kDSPRequestInsertInput || request.mKind == kDSPRequestInsertInputKeepChain;
  DSPConnectionI* connection = request.mConnection;
  if (prepared && connection && !connection->mInputUnit && !connection->mOutputUnit) {
    mDSPConnectionPool.free(connection, false);
  }
}

int DSPGraph::flushDSPConnectionRequests(bool takeGraphLock, DSPI* unit) {
  DSPLockGuard connectionGuard(mDSPConnectionLock);
  // The connection lock is held for the whole flush, so only a call made on the flushing thread,
  // from inside a running request, can find mFlushing set. That call returns at once and leaves
  // its requests to the outer loop.
  if (mFlushing.load() || mRequestPendingHead.isEmpty()) return TUNE_OK;
  mFlushing.store(true);
  // With a unit given, the queue runs only if some pending request concerns that unit, but then it
  // runs in full, which keeps the requests in the order they were queued.
  if (unit) {
    bool concerned = false;
    for (LinkedListNode* n = mRequestPendingHead.mNodeNext; n != &mRequestPendingHead && !concerned;
         n = n->mNodeNext) {
      concerned = requestConcerns(*static_cast<DSPConnectionRequest*>(n->mNodeData), unit);
    }
    if (!concerned) {
      mFlushing.store(false);
      return TUNE_OK;
    }
  }
  {
    // With takeGraphLock false the caller has to hold the graph lock itself.
    DSPLockGuard graphGuard(mGraphLock, takeGraphLock);
    // Requests queued by a request's own operation land behind it and are carried out here too.
    while (!mRequestPendingHead.isEmpty()) {
      auto* request = static_cast<DSPConnectionRequest*>(mRequestPendingHead.mNodeNext->mNodeData);
      // Unlinked before it runs, so a request queued meanwhile cannot find this record on the free
      // list and overwrite it.
      request->mNode.removeNode();
      runRequest(*request);
      if (request->mOverflow) {
        request->~DSPConnectionRequest();
        TUNE_DSP_FREE(request);
        continue;
      }
      // A free record keeps no pointers to units that may be gone by the time it is reused.
      request->mTarget = nullptr;
      request->mUnit = nullptr;
      request->mConnection = nullptr;
      request->mNode.addBefore(&mRequestFreeHead);
    }
  }
  mFlushing.store(false);
  return TUNE_OK;
}

}  // namespace TUNE
