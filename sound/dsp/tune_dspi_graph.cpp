// Graph edits carried out at once: connecting, disconnecting, inserting, removing and releasing
// units, the list queries, and the tree levels with the mix buffers that follow them.
#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_graph.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

// Valid only for nodes that belong to a connection. A unit's own mNode carries a DSPI pointer, and
// a list head is not an entry at all.
DSPConnectionI* connectionOf(LinkedListNode* node) {
  return static_cast<DSPConnectionI*>(node->mNodeData);
}

// Holds the connection lock and then the graph lock for one edit.
class EditLocks {
 public:
  // Members are built in the order they are declared and destroyed in reverse, so the connection
  // lock is taken first and released last. Swapping the two declarations would invert the lock
  // order and could deadlock against another edit.
  EditLocks(DSPGraph* system, bool take)
      : mConnection(system && take ? system->mDSPConnectionLock : nullptr),
        mGraph(system && take ? system->mGraphLock : nullptr) {}

 private:
  DSPLockGuard mConnection;
  DSPLockGuard mGraph;
};

// A unit's connection count; with `lock`, read under the connection lock once the pending
// connection changes are made.
int readCount(DSPI* unit, const int& field, int* count, bool lock) {
  if (!count) return TUNE_ERR_INVALID_PARAM;
  if (!lock || !unit->mSystem) {
    *count = field;
    return TUNE_OK;
  }
  unit->mSystem->flushDSPConnectionRequests(true, unit);
  DSPLockGuard guard(unit->mSystem->mDSPConnectionLock);
  *count = field;
  return TUNE_OK;
}

}  // namespace

// Owning an allocation is not enough: the answer is false while mBuffer still points at a shared
// buffer. The comparison uses the aligned address, because that is what mBuffer is given.
bool DSPI::writesOwnBuffer() const {
  return mBufferMemory && mBuffer == DSPGraph::alignBuffer(mBufferMemory);
}

// Does nothing if the unit already has a buffer. It leaves mBuffer alone, so the caller must point
// it at the aligned memory.
int DSPI::allocOwnBuffer() {
  if (mBufferMemory) return TUNE_OK;
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  mBufferMemory = TUNE_DSP_CALLOC(mSystem->mixBufferBytes(), kMemoryKindOwnMixBuffer);
  if (!mBufferMemory) return TUNE_ERR_MEMORY;
  mHasBuffer = true;
  return TUNE_OK;
}

// mBuffer is not touched and may still point into the freed block, so each caller must redirect or
// clear it. Once mBufferMemory is null, writesOwnBuffer() can only say false, so it has to be
// asked beforehand.
int DSPI::freeOwnBuffer() {
  if (mBufferMemory) TUNE_DSP_FREE(mBufferMemory);
  mBufferMemory = nullptr;
  mHasBuffer = false;
  return TUNE_OK;
}

int DSPI::getNumInputs(int* count, bool lock) {
  return readCount(this, mNumInputs, count, lock);
}

int DSPI::getNumOutputs(int* count, bool lock) {
  return readCount(this, mNumOutputs, count, lock);
}

namespace {

int lookUp(DSPGraph* system, LinkedListNode* head, int count, int index, bool inputList, DSPI** unit,
           DSPConnectionI** connection, bool lock) {
  if (lock && system) system->flushDSPConnectionRequests(true, nullptr);
  DSPLockGuard guard(system ? system->mDSPConnectionLock : nullptr, lock);
  if (index >= count || count <= 0) return TUNE_ERR_INVALID_PARAM;
  // An empty list, or a walk that comes back round to the head, means the count and the list
  // disagree. Stopping here keeps the head from being read as a connection.
  if (head->isEmpty()) return TUNE_ERR_INTERNAL;
  LinkedListNode* node = head->mNodeNext;
  for (int i = 0; i < index; ++i) {
    node = node->mNodeNext;
    if (node == head) return TUNE_ERR_INTERNAL;
  }
  DSPConnectionI* found = connectionOf(node);
  if (connection) *connection = found;
  // Gives the unit at the far end: the one read for an input list, the reader for an output list.
  if (unit) *unit = inputList ? found->mInputUnit : found->mOutputUnit;
  return TUNE_OK;
}

}  // namespace

int DSPI::getInput(int index, DSPI** unit, DSPConnectionI** connection, bool lock) {
  return lookUp(mSystem, &mInputHead, mNumInputs, index, true, unit, connection, lock);
}

int DSPI::getOutput(int index, DSPI** unit, DSPConnectionI** connection, bool lock) {
  return lookUp(mSystem, &mOutputHead, mNumOutputs, index, false, unit, connection, lock);
}

int DSPI::updateTreeLevel(int level) {
  // A unit with several readers keeps its deepest level: at level 5 through one reader, a call
  // with 3 from another changes nothing.
  if (mNumOutputs >= 2 && mTreeLevel > level) return TUNE_OK;
  // Also bounds the recursion. The level grows by one per step, so even a loop in the graph stops
  // at 128.
  if (level >= kMaxTreeLevel) {
    if (mSystem) mSystem->raiseEvent(kDSPEventTooDeep, this, nullptr);
    return TUNE_ERR_DSP_CONNECTION;
  }
  mTreeLevel = static_cast<int16_t>(level);
  if (level < 0 || !mSystem) {
    // Cut off from the root: no shared buffer belongs to the unit, and its inputs keep theirs.
    if (!writesOwnBuffer()) mBuffer = nullptr;
    return TUNE_OK;
  }
  float* shared = nullptr;
  // Units on one level write to the same shared buffer, unless they have their own. It is fetched
  // before the inputs are visited, so a failure leaves the units below as they were.
  if (!writesOwnBuffer()) {
    int result = mSystem->getSharedMixBuffer(level, &shared);
    if (result != TUNE_OK) return result;
  }
  for (LinkedListNode* n = mInputHead.mNodeNext; n != &mInputHead; n = n->mNodeNext) {
    DSPI* input = connectionOf(n)->mInputUnit;
    // The result is dropped on purpose of the walk: an input that lands too deep raises its own
    // event, and the other inputs still get their levels.
    if (input) input->updateTreeLevel(level + 1);
  }
  if (!writesOwnBuffer()) mBuffer = shared;
  return TUNE_OK;
}

// TUNE_OK means `unit` is this unit or feeds it, directly or through others; any other result
// counts as not found. The search is depth first and keeps no record of visited units, so one with
// two readers is searched once per path.
int DSPI::findInputPath(DSPI* unit, bool lock) {
  if (unit == this) return TUNE_OK;
  int count = 0;
  int result = getNumInputs(&count, lock);
  if (result != TUNE_OK || count < 1) return TUNE_ERR_INVALID_PARAM;
  for (int i = 0; i < count; ++i) {
    DSPConnectionI* connection = nullptr;
    result = getInput(i, nullptr, &connection, lock);
    if (result != TUNE_OK) return result;
    if (connection->mInputUnit && connection->mInputUnit->findInputPath(unit, lock) == TUNE_OK)
      return TUNE_OK;
  }
  return TUNE_ERR_INVALID_PARAM;
}

int DSPI::addInputInternal(DSPI* input, bool checkLoop, DSPConnectionI* connection, DSPConnectionI** out,
                           bool lock) {
  if (!input) return TUNE_ERR_INVALID_PARAM;
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  if (category() == kDSPCategoryResampler && input->mNumOutputs > 0) return TUNE_ERR_DSP_CONNECTION;
  if (input->category() == kDSPCategorySoundCard) return TUNE_ERR_DSP_CONNECTION;
  // If this unit already feeds `input`, the new link would close a loop. With B reading A, adding
  // B as an input of A searches from B, finds A and is refused. The search takes the connection
  // lock itself, so it must run before EditLocks.
  if (checkLoop && input->findInputPath(this, lock) == TUNE_OK) {
    mSystem->raiseEvent(kDSPEventLoop, this, input);
    return TUNE_ERR_DSP_CONNECTION;
  }

  EditLocks locks(mSystem, lock);
  bool taken = false;
  if (!connection) {
    int result = mSystem->mDSPConnectionPool.alloc(&connection, true);
    if (result != TUNE_OK) return result;
    taken = true;
  }
  // The list is circular, so adding before the head appends: a third input gets index 2.
  connection->mInputNode.addBefore(&mInputHead);
  ++mNumInputs;
  connection->mOutputNode.addBefore(&input->mOutputHead);
  ++input->mNumOutputs;
  connection->mInputUnit = input;
  connection->mOutputUnit = this;
  // A connection handed in by the queue keeps the levels it was given when the request was made.
  if (taken) connection->reset();

  // A level of 128 or more raises an event but leaves the connection made.
  if (mTreeLevel >= 0) input->updateTreeLevel(mTreeLevel + 1);
  if (!mBufferMemory && mTreeLevel >= 0) {
    float* shared = nullptr;
    if (mSystem->getSharedMixBuffer(mTreeLevel, &shared) != TUNE_OK) return TUNE_ERR_MEMORY;
    mBuffer = shared;
  }
  // With a second reader the block must outlast the first read, while a shared buffer can be
  // overwritten by another unit of the same level. The input therefore moves to a buffer of its
  // own.
  if (input->mNumOutputs >= 2) {
    int result = input->allocOwnBuffer();
    if (result != TUNE_OK) return result;
    input->mBuffer = DSPGraph::alignBuffer(input->mBufferMemory);
  }
  if (out) *out = connection;
  return TUNE_OK;
}

int DSPI::disconnectFromInternal(DSPI* input, DSPConnectionI* connection, bool lock) {
  if (!input) {
    // Disconnect from everything. Each pass must remove a connection, so no pass can repeat forever.
    for (int before = mNumInputs; mNumInputs > 0; before = mNumInputs) {
      // Index 0 is right on every pass, since removing a connection moves the next one to the
      // front. The nested calls take the locks themselves, so this branch must finish before
      // EditLocks below.
      DSPI* unit = nullptr;
      DSPConnectionI* found = nullptr;
      int result = getInput(0, &unit, &found, lock);
      if (result != TUNE_OK) return result;
      disconnectFromInternal(unit, found, lock);
      if (mNumInputs >= before) return TUNE_ERR_INTERNAL;
    }
    for (int before = mNumOutputs; mNumOutputs > 0; before = mNumOutputs) {
      DSPI* unit = nullptr;
      DSPConnectionI* found = nullptr;
      int result = getOutput(0, &unit, &found, lock);
      if (result != TUNE_OK) return result;
      if (unit) unit->disconnectFromInternal(this, found, lock);
      if (mNumOutputs >= before) return TUNE_ERR_INTERNAL;
    }
    return TUNE_OK;
  }

  EditLocks locks(mSystem, lock);
  // Without a given connection, the first one joining the two units is cut; if they are joined
  // twice, the other stays.
  if (!connection) {
    for (LinkedListNode* n = mInputHead.mNodeNext; n != &mInputHead; n = n->mNodeNext) {
      if (connectionOf(n)->mInputUnit == input) {
        connection = connectionOf(n);
        break;
      }
    }
    if (!connection) return TUNE_ERR_DSP_NOTFOUND;
  } else if (!connection->mInputUnit && !connection->mOutputUnit) {
    return TUNE_OK;
  }
  // A connection that does not join the two units would corrupt both lists.
  if (connection->mOutputUnit != this || connection->mInputUnit != input) return TUNE_ERR_DSP_NOTFOUND;

  connection->mInputNode.removeNode();
  --mNumInputs;
  // With at most one reader left, this unit no longer needs its own buffer and returns to the
  // shared one of its level, or to none if it has no level.
  if (mBufferMemory && mNumOutputs <= 1) {
    if (writesOwnBuffer()) {
      float* shared = nullptr;
      if (mTreeLevel >= 0 && mSystem) mSystem->getSharedMixBuffer(mTreeLevel, &shared);
      mBuffer = shared;
    }
    freeOwnBuffer();
  }

  connection->mOutputNode.removeNode();
  --input->mNumOutputs;
  if (input->mBufferMemory && input->mNumOutputs <= 1) {
    // Must be read before the buffer is freed. An input going from two readers to one then has
    // mBuffer cleared, and updateTreeLevel() with its current level gives it the shared buffer
    // again.
    bool wasOwn = input->writesOwnBuffer();
    input->freeOwnBuffer();
    if (wasOwn) input->mBuffer = nullptr;
    input->updateTreeLevel(input->mTreeLevel);
  }
  return mSystem ? mSystem->mDSPConnectionPool.free(connection, lock) : TUNE_OK;
}

int DSPI::disconnectAllInternal(bool inputs, bool outputs, bool lock) {
  if (inputs) {
    int count = 0;
    int result = getNumInputs(&count, lock);
    if (result != TUNE_OK) return result;
    // The count is taken once and index 0 is cut that many times, because the remaining
    // connections move up after each removal.
    for (int i = 0; i < count; ++i) {
      DSPI* unit = nullptr;
      DSPConnectionI* connection = nullptr;
      result = getInput(0, &unit, &connection, lock);
      if (result == TUNE_OK) result = disconnectFromInternal(unit, connection, lock);
      if (result != TUNE_OK) return result;
    }
  }
  if (outputs) {
    int count = 0;
    int result = getNumOutputs(&count, lock);
    if (result != TUNE_OK) return result;
    for (int i = 0; i < count; ++i) {
      DSPI* unit = nullptr;
      DSPConnectionI* connection = nullptr;
      result = getOutput(0, &unit, &connection, lock);
      if (result == TUNE_OK)
        result = unit ? unit->disconnectFromInternal(this, connection, lock) : TUNE_ERR_INTERNAL;
      if (result != TUNE_OK) return result;
    }
  }
  return TUNE_OK;
}

// An inserted unit with exactly one input and one output is spliced out: where A reads U and U
// reads B, A ends up reading B. In the other cases the unit is just disconnected and its
// neighbours are not joined.
int DSPI::remove(bool lock) {
  if (!hasFlags(kDSPFlagInserted)) return disconnectFromInternal(nullptr, nullptr, lock);
  int inputs = 0;
  int outputs = 0;
  int result = getNumInputs(&inputs, lock);
  if (result == TUNE_OK) result = getNumOutputs(&outputs, lock);
  if (result != TUNE_OK) return result;
  if (inputs == 0 && outputs == 0) return TUNE_OK;
  if (inputs == 1 && outputs == 1) {
    clearFlags(kDSPFlagActive);
    DSPI* input = nullptr;
    DSPI* output = nullptr;
    // Both neighbours must be fetched before the disconnection, which empties the lists they are
    // found through.
    result = getInput(0, &input, nullptr, lock);
    if (result == TUNE_OK) result = getOutput(0, &output, nullptr, lock);
    if (result == TUNE_OK) result = disconnectFromInternal(nullptr, nullptr, lock);
    if (result != TUNE_OK) return result;
    // No loop check is needed, as the two were already linked through this unit. The link uses a
    // fresh connection with reset levels, appended to the output's inputs.
    result = output->addInputInternal(input, false, nullptr, nullptr, lock);
    if (result == TUNE_OK) clearFlags(kDSPFlagInserted);
    return result;
  }
  clearFlags(kDSPFlagInserted);
  return disconnectFromInternal(nullptr, nullptr, lock);
}

int DSPI::releaseInternal(bool freeUnit, bool lock) {
  // The history ring goes back to its pool whichever way the unit is released.
  stopBuffering();
  // If the splice fails, a plain disconnection is tried. If that fails too, the unit is not freed,
  // because others may still point at it.
  if (remove(lock) != TUNE_OK) {
    int result = disconnectFromInternal(nullptr, nullptr, lock);
    if (result != TUNE_OK) return result;
  }
  freeOwnBuffer();
  mBuffer = nullptr;
  // Runs while the unit still exists, since the callback is given the state stored inside it;
  // destroy() has to come last.
  if (mDescription.release) mDescription.release(callbackState());
  if (freeUnit) destroy();
  return TUNE_OK;
}

// Puts `unit` between this unit and the reader at outputIndex. Linking the reader first gives
// `unit` its level before this unit joins below it: under a reader at level 1, `unit` gets 2 and
// this one 3.
int DSPI::insertOutputInternal(DSPI* unit, int outputIndex, bool lock) {
  if (!unit) return TUNE_ERR_INVALID_PARAM;
  DSPI* output = nullptr;
  int result = getOutput(outputIndex, &output, nullptr, lock);
  if (result != TUNE_OK) return result;
  result = output->disconnectFromInternal(this, nullptr, lock);
  if (result != TUNE_OK) return result;
  result = output->addInputInternal(unit, false, nullptr, nullptr, lock);
  if (result != TUNE_OK) return result;
  return unit->addInputInternal(this, false, nullptr, nullptr, lock);
}

namespace {

// The last unit of a chain of inserted units below `unit` (following input 0). A chain is never
// deeper than the tree, which bounds the walk even on a miswired graph.
DSPI* bottomOfChain(DSPI* unit, bool lock) {
  DSPI* bottom = unit;
  for (int steps = 0; steps < DSPI::kMaxTreeLevel; ++steps) {
    DSPI* input = nullptr;
    if (bottom->getInput(0, &input, nullptr, lock) != TUNE_OK || !input) break;
    if (!input->hasFlags(kDSPFlagInserted)) break;
    bottom = input;
  }
  return bottom;
}

}  // namespace

int DSPI::insertInputInternal(DSPI* unit, int inputIndex, bool keepChain, DSPConnectionI* connection,
                              bool lock) {
  if (!unit) return TUNE_ERR_INVALID_PARAM;
  // An inserted unit may head a chain, so only the chain's outer ends are cut, the outputs of its
  // top and the inputs of its bottom, and its inner links stay. Other units are cut off
  // completely.
  if (unit->hasFlags(kDSPFlagInserted)) {
    unit->disconnectAllInternal(false, true, lock);
    bottomOfChain(unit, lock)->disconnectAllInternal(true, false, lock);
  } else {
    int result = unit->disconnectFromInternal(nullptr, nullptr, lock);
    if (result != TUNE_OK) return result;
  }

  DSPI* oldInput = nullptr;
  DSPConnectionI* oldConnection = nullptr;
  // No input at that index is not an error: `unit` is then simply added, with nothing to put below
  // it.
  if (getInput(inputIndex, &oldInput, &oldConnection, lock) != TUNE_OK) oldInput = nullptr;
  if (oldInput) {
    int result = disconnectFromInternal(oldInput, oldConnection, lock);
    if (result != TUNE_OK) return result;
  }
  int result = addInputInternal(unit, false, connection, nullptr, lock);
  if (result != TUNE_OK) return result;
  // With keepChain and V inserted below `unit`, the old input goes under V, so data runs from the
  // old input through V and `unit` to this one. The chain is walked only now, after `unit` is
  // linked and before the old input is joined again.
  DSPI* bottom = keepChain ? bottomOfChain(unit, lock) : unit;
  if (oldInput) return bottom->addInputInternal(oldInput, false, nullptr, nullptr, lock);
  return TUNE_OK;
}

}  // namespace TUNE
