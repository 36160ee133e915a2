/*
 * Hands out connection objects from preallocated blocks and takes them back, so a connection's
 * address stays fixed while the pool is open. Each connection is tied to one list node, which sits
 * on either mFreeHead or mUsedHead. init() sets the sizes and must come first; alloc() moves a
 * node to the used list, adding a block when the free list is empty, and free() moves it back.
 * Those two can take the graph's connection lock, while init() and close() take none.
 */
#include "sound/dsp/tune_dsp_connectionpool.h"

#include <cstdint>
#include <new>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_graph.h"

namespace TUNE {

namespace {

constexpr uintptr_t kConnectionAlignment = 16;

}  // namespace

size_t DSPConnectionPool::levelFloatsPerConnection() const {
  return static_cast<size_t>(DSPConnectionI::levelFloatsNeeded(mOutputChannels, mInputChannels));
}

int DSPConnectionPool::init(DSPGraph* system, int count, int outputChannels, int inputChannels) {
  if (count < 0 || outputChannels < 0 || inputChannels < 0) return TUNE_ERR_INVALID_PARAM;
  if (count > INT32_MAX - kBlockGranularity) return TUNE_ERR_INVALID_PARAM;
  mSystem = system;
  // Rounds up to a multiple of 128, and an exact multiple still goes one step higher: 0 and 127
  // give 128, 128 gives 256. The check above keeps the sum within int.
  mConnectionsPerBlock = (count + kBlockGranularity) / kBlockGranularity * kBlockGranularity;
  mOutputChannels = outputChannels;
  mInputChannels = inputChannels;
  // Both heads must be empty lists before addBlock() links new nodes to mFreeHead.
  mUsedHead.initNode();
  mFreeHead.initNode();
  return addBlock();
}

int DSPConnectionPool::blockCount() const {
  int count = 0;
  for (const Block& block : mBlocks) count += block.mConnectionMemory ? 1 : 0;
  return count;
}

int DSPConnectionPool::addBlock() {
  Block* block = nullptr;
  for (Block& candidate : mBlocks) {
    // A slot is vacant only with all three pointers null. A block whose later allocation failed
    // keeps its slot and memory until close() releases them.
    if (!candidate.mConnectionMemory && !candidate.mNodes && !candidate.mLevelMemory) {
      block = &candidate;
      break;
    }
  }
  if (!block) return TUNE_ERR_INTERNAL;

  size_t count = static_cast<size_t>(mConnectionsPerBlock);
  block->mConnectionMemory =
      TUNE_DSP_ALLOC(count * sizeof(DSPConnectionI) + kConnectionAlignment, kMemoryKindGraph);
  if (!block->mConnectionMemory) return TUNE_ERR_MEMORY;
  block->mNodes =
      static_cast<LinkedListNode*>(TUNE_DSP_ALLOC(count * sizeof(LinkedListNode), kMemoryKindGraph));
  if (!block->mNodes) return TUNE_ERR_MEMORY;
  size_t levelFloats = count * levelFloatsPerConnection();
  // The extra byte keeps the request above zero when no level floats are needed.
  block->mLevelMemory =
      static_cast<float*>(TUNE_DSP_CALLOC(levelFloats * sizeof(float) + 1, kMemoryKindGraph));
  if (!block->mLevelMemory) return TUNE_ERR_MEMORY;

  // The 16 spare bytes pay for this rounding: an address ending in hex 8 moves up by 8, and an
  // aligned one stays put.
  uintptr_t aligned = (reinterpret_cast<uintptr_t>(block->mConnectionMemory) + kConnectionAlignment - 1) &
                      ~(kConnectionAlignment - 1);
  block->mConnections = reinterpret_cast<DSPConnectionI*>(aligned);
  float* cursor = block->mLevelMemory;
  for (size_t i = 0; i < count; ++i) {
    DSPConnectionI* connection = new (&block->mConnections[i]) DSPConnectionI();
    connection->init(&cursor, mOutputChannels, mInputChannels);
    LinkedListNode* node = new (&block->mNodes[i]) LinkedListNode();
    node->mNodeData = connection;
    connection->mPoolNode = node;
    node->addBefore(&mFreeHead);
  }
  return TUNE_OK;
}

int DSPConnectionPool::close() {
  for (Block& block : mBlocks) {
    if (block.mConnectionMemory) {
      // Constructors run only after all three allocations succeed, so destructors run under the
      // same condition; a partly allocated block is just freed.
      for (int i = 0; block.mConnections && block.mNodes && block.mLevelMemory && i < mConnectionsPerBlock;
           ++i) {
        block.mConnections[i].~DSPConnectionI();
      }
      TUNE_DSP_FREE(block.mConnectionMemory);
    }
    if (block.mNodes) TUNE_DSP_FREE(block.mNodes);
    if (block.mLevelMemory) TUNE_DSP_FREE(block.mLevelMemory);
    block = Block();
  }
  mUsedHead.initNode();
  mFreeHead.initNode();
  return TUNE_OK;
}

int DSPConnectionPool::alloc(DSPConnectionI** out, bool lock) {
  if (!out) return TUNE_ERR_INVALID_PARAM;
  DSPLockGuard guard(mSystem ? mSystem->mDSPConnectionLock : nullptr, lock);
  if (mFreeHead.isEmpty()) {
    int result = addBlock();
    if (result != TUNE_OK) return result;
    if (mFreeHead.isEmpty()) return TUNE_ERR_INTERNAL;
  }
  // Takes the front node, which is where free() puts a returned one, so the connection freed last
  // is reused first.
  LinkedListNode* node = mFreeHead.mNodeNext;
  node->removeNode();
  node->addBefore(&mUsedHead);
  DSPConnectionI* connection = static_cast<DSPConnectionI*>(node->mNodeData);
  connection->mInputNode.initNode();
  connection->mInputNode.mNodeData = connection;
  connection->mOutputNode.initNode();
  connection->mOutputNode.mNodeData = connection;
  *out = connection;
  return TUNE_OK;
}

int DSPConnectionPool::free(DSPConnectionI* connection, bool lock) {
  if (!connection) return TUNE_ERR_INVALID_PARAM;
  DSPLockGuard guard(mSystem ? mSystem->mDSPConnectionLock : nullptr, lock);
  // The connection must leave the units' lists before its pool node becomes free, or they would
  // still lead to an object that alloc() may hand out again.
  connection->mInputNode.removeNode();
  connection->mOutputNode.removeNode();
  connection->mInputUnit = nullptr;
  connection->mOutputUnit = nullptr;
  if (connection->mPoolNode) {
    connection->mPoolNode->removeNode();
    connection->mPoolNode->addAfter(&mFreeHead);
  }
  return TUNE_OK;
}

int DSPConnectionPool::getMemoryUsedImpl(MemoryTracker* tracker) {
  size_t count = static_cast<size_t>(mConnectionsPerBlock);
  for (const Block& block : mBlocks) {
    if (block.mConnectionMemory) {
      dspTrackMemory(tracker, kMemoryKindConnections, count * sizeof(DSPConnectionI) + kConnectionAlignment);
    }
    if (block.mNodes) dspTrackMemory(tracker, kMemoryKindConnections, count * sizeof(LinkedListNode));
    if (block.mLevelMemory) {
      dspTrackMemory(tracker, kMemoryKindConnections, count * levelFloatsPerConnection() * sizeof(float));
    }
  }
  return TUNE_OK;
}

int DSPConnectionPool::getMemoryUsed(MemoryTracker* tracker) {
  return dspMemoryUsedOnce(*this, mMemoryTrackerVisited, tracker);
}

}  // namespace TUNE
