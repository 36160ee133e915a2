// One contiguous allocation carved into 64 KB blocks (16384 float samples each), handed out as runs
// of consecutive blocks, first fit. When no run fits, the memory pool serves the request instead.
#pragma once

#include <cstdint>

namespace TUNE {

class MemoryTracker;

class HistoryBufferPool {
 public:
  static constexpr int kBlockBytes = 65536;

  HistoryBufferPool() = default;
  virtual ~HistoryBufferPool() = default;
  HistoryBufferPool(const HistoryBufferPool&) = delete;
  HistoryBufferPool& operator=(const HistoryBufferPool&) = delete;

  virtual int getMemoryUsedImpl(MemoryTracker* tracker);
  int getMemoryUsed(MemoryTracker* tracker);

  int init(int count, int channels);
  int alloc(float** out, int blocks);
  int free(float* buffer);
  int close();

  // True when the pointer lies inside the pool's own blocks.
  bool contains(const void* pointer) const;
  int numBlocks() const { return mNumBlocks; }
  // The address of block `index`, or null outside the pool.
  float* blockAddress(int index) const;

 private:
  struct Entry {
    int32_t mRun;  // 0 free, else the length of the run the block belongs to
    float* mData;
  };

  bool mMemoryTrackerVisited = false;
  int mBlockSize = kBlockBytes;
  int mNumBlocks = 0;
  Entry* mBlocks = nullptr;
  void* mMemory = nullptr;
};

}  // namespace TUNE
