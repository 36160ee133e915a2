/*
 * Hands out zeroed float buffers as runs of fixed-size blocks, tracked by a table with one entry
 * per block. init must build the table before alloc can serve from it; until then, and whenever no
 * run is long enough, alloc falls back to a separate allocation. free tells the two kinds apart by
 * address, so callers return both the same way.
 */
#include "sound/dsp/tune_historybuffer_pool.h"

#include <cstring>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_core.h"

namespace TUNE {

int HistoryBufferPool::init(int count, int channels) {
  close();
  mBlockSize = kBlockBytes;
  if (count < 0 || channels < 0) return TUNE_ERR_INVALID_PARAM;
  int64_t blocks = static_cast<int64_t>(count) * channels;
  // The pool's byte size must fit the memory pool's 32-bit sizes.
  if (blocks > INT32_MAX / kBlockBytes) return TUNE_ERR_INVALID_PARAM;
  mNumBlocks = static_cast<int>(blocks);
  // With zero blocks the table stays null, and alloc sends each request to the fallback.
  if (mNumBlocks == 0) return TUNE_OK;

  mMemory = TUNE_DSP_ALLOC(static_cast<size_t>(mNumBlocks) * kBlockBytes, kMemoryKindGraph);
  mBlocks =
      static_cast<Entry*>(TUNE_DSP_ALLOC(static_cast<size_t>(mNumBlocks) * sizeof(Entry), kMemoryKindGraph));
  if (!mMemory || !mBlocks) {
    // Either allocation may have succeeded alone; close releases that one and resets the count.
    close();
    return TUNE_ERR_MEMORY;
  }
  char* base = static_cast<char*>(mMemory);
  for (int i = 0; i < mNumBlocks; ++i) {
    mBlocks[i].mRun = 0;
    mBlocks[i].mData = reinterpret_cast<float*>(base + static_cast<size_t>(kBlockBytes) * i);
  }
  return TUNE_OK;
}

float* HistoryBufferPool::blockAddress(int index) const {
  if (!mBlocks || index < 0 || index >= mNumBlocks) return nullptr;
  return mBlocks[index].mData;
}

bool HistoryBufferPool::contains(const void* pointer) const {
  if (!mBlocks || mNumBlocks == 0) return false;
  auto p = reinterpret_cast<uintptr_t>(pointer);
  return p >= reinterpret_cast<uintptr_t>(mBlocks[0].mData) &&
         p <= reinterpret_cast<uintptr_t>(mBlocks[mNumBlocks - 1].mData);
}

int HistoryBufferPool::alloc(float** out, int blocks) {
  if (!out || blocks <= 0) return TUNE_ERR_INVALID_PARAM;
  *out = nullptr;
  if (mBlocks) {
    int start = 0;
    while (start + blocks <= mNumBlocks) {
      int run = 0;
      while (run < blocks && mBlocks[start + run].mRun == 0) ++run;
      if (run == blocks) {
        // Each entry stores the whole run's length, so free needs only the pointer and can check
        // the run.
        for (int i = 0; i < blocks; ++i) mBlocks[start + i].mRun = blocks;
        std::memset(mBlocks[start].mData, 0, static_cast<size_t>(blocks) * kBlockBytes);
        *out = mBlocks[start].mData;
        return TUNE_OK;
      }
      // Any start up to the taken entry would include it: if entry 2 is taken, a search from 0 has
      // run = 2 and resumes at 3.
      start += run + 1;  // continue after the entry that broke the run
    }
  }
  // The limit is 32767 blocks, as 32768 × 65536 is already 2^31.
  if (blocks > INT32_MAX / kBlockBytes) return TUNE_ERR_MEMORY;
  *out = static_cast<float*>(TUNE_DSP_CALLOC(static_cast<size_t>(blocks) * kBlockBytes, kMemoryKindGraph));
  return *out ? TUNE_OK : TUNE_ERR_MEMORY;
}

int HistoryBufferPool::free(float* buffer) {
  if (!buffer) return TUNE_OK;
  if (!contains(buffer)) {
    TUNE_DSP_FREE(buffer);
    return TUNE_OK;
  }
  auto offset = reinterpret_cast<uintptr_t>(buffer) - reinterpret_cast<uintptr_t>(mBlocks[0].mData);
  int index = static_cast<int>(offset / kBlockBytes);
  int run = mBlocks[index].mRun;
  // A run of 0 means the block is already free, so a second free returns an error.
  if (run <= 0 || index + run > mNumBlocks) return TUNE_ERR_INTERNAL;
  for (int i = 0; i < run; ++i) {
    if (mBlocks[index + i].mRun != run) return TUNE_ERR_INTERNAL;
    mBlocks[index + i].mRun = 0;
  }
  return TUNE_OK;
}

int HistoryBufferPool::close() {
  // Pool buffers must be returned before this: once the table is gone, free would pass them to
  // TUNE_DSP_FREE.
  if (mBlocks) TUNE_DSP_FREE(mBlocks);
  if (mMemory) TUNE_DSP_FREE(mMemory);
  mBlocks = nullptr;
  mMemory = nullptr;
  mNumBlocks = 0;
  return TUNE_OK;
}

int HistoryBufferPool::getMemoryUsedImpl(MemoryTracker* tracker) {
  if (mMemory) {
    // Counts samples plus table; fallback buffers are not included.
    dspTrackMemory(
        tracker, kMemoryKindHistoryPool,
        static_cast<size_t>(mNumBlocks) * mBlockSize + static_cast<size_t>(mNumBlocks) * sizeof(Entry));
  }
  return TUNE_OK;
}

int HistoryBufferPool::getMemoryUsed(MemoryTracker* tracker) {
  return dspMemoryUsedOnce(*this, mMemoryTrackerVisited, tracker);
}

}  // namespace TUNE
