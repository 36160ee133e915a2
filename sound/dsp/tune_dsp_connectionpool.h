// The system's store of DSP connections. It grows in blocks and never shrinks until it is closed,
// so wiring and unwiring units while sound plays does not allocate per connection.
#pragma once

#include <cstddef>

#include "sound/core/tune_linkedlist.h"

namespace TUNE {

class DSPConnectionI;
class DSPGraph;
class MemoryTracker;

class DSPConnectionPool {
 public:
  static constexpr int kMaxBlocks = 128;
  static constexpr int kBlockGranularity = 128;

  DSPConnectionPool() = default;
  virtual ~DSPConnectionPool() = default;
  DSPConnectionPool(const DSPConnectionPool&) = delete;
  DSPConnectionPool& operator=(const DSPConnectionPool&) = delete;

  virtual int getMemoryUsedImpl(MemoryTracker* tracker);
  int getMemoryUsed(MemoryTracker* tracker);

  // Sizes the pool (connections per block from `count`, level rows for `outputChannels`, level
  // columns for `inputChannels`) and makes its first block.
  int init(DSPGraph* system, int count, int outputChannels, int inputChannels);
  int close();
  int alloc(DSPConnectionI** out, bool lock);
  int free(DSPConnectionI* connection, bool lock);

  int connectionsPerBlock() const { return mConnectionsPerBlock; }
  int blockCount() const;

 private:
  struct Block {
    void* mConnectionMemory = nullptr;       // raw allocation
    DSPConnectionI* mConnections = nullptr;  // the same, aligned to 16 bytes
    LinkedListNode* mNodes = nullptr;
    float* mLevelMemory = nullptr;
  };

  int addBlock();
  size_t levelFloatsPerConnection() const;

  bool mMemoryTrackerVisited = false;
  DSPGraph* mSystem = nullptr;
  Block mBlocks[kMaxBlocks];
  int mOutputChannels = 0;
  int mInputChannels = 0;
  int mConnectionsPerBlock = 0;
  LinkedListNode mUsedHead;
  LinkedListNode mFreeHead;
};

}  // namespace TUNE
