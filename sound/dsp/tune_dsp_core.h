// The few foundations the DSP graph uses (memory pool, memory tracker, critical sections, clock),
// wrapped where the graph needs a different shape: sizes as size_t, locks that may be absent.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/core/tune_os_misc.h"

namespace TUNE {

class MemoryTracker;

// Memory-pool kinds of the graph's allocations.
constexpr unsigned kMemoryKindOwnMixBuffer = 0x8;
constexpr unsigned kMemoryKindSharedMixBuffer = 0x200000;
constexpr unsigned kMemoryKindGraph = 0x1;

// Memory-report kinds (first group of the tracker).
constexpr unsigned kMemoryKindHistoryPool = 32;
constexpr unsigned kMemoryKindConnections = 8192;
constexpr unsigned kMemoryKindUnits = 16384;

// Null when memory runs out or the size does not fit the pool's 32-bit sizes.
void* dspAlloc(size_t size, const char* file, int line, unsigned kind, bool clear);
void dspFree(void* block, const char* file, int line);
void dspTrackMemory(MemoryTracker* tracker, unsigned kind, size_t bytes);
uint64_t dspTimeUs();

// A memory report's visited wrapper: an object counts itself once per report, `visited` marking
// it; a report without a tracker clears the mark.
template <typename Counted>
int dspMemoryUsedOnce(Counted& counted, bool& visited, MemoryTracker* tracker) {
  if (!tracker) {
    const int result = counted.getMemoryUsedImpl(nullptr);
    visited = false;
    return result;
  }
  if (visited) return TUNE_OK;
  const int result = counted.getMemoryUsedImpl(tracker);
  visited = true;
  return result;
}

#define TUNE_DSP_ALLOC(size, kind) ::TUNE::dspAlloc((size), __FILE__, __LINE__, (kind), false)
#define TUNE_DSP_CALLOC(size, kind) ::TUNE::dspAlloc((size), __FILE__, __LINE__, (kind), true)
#define TUNE_DSP_FREE(block) ::TUNE::dspFree((block), __FILE__, __LINE__)

int dspLockCreate(TUNE_OS_CRITICALSECTION** out);
void dspLockFree(TUNE_OS_CRITICALSECTION* lock);

// Holds a lock for a scope; a null lock, or `take` false, holds nothing.
class DSPLockGuard {
 public:
  explicit DSPLockGuard(TUNE_OS_CRITICALSECTION* lock, bool take = true) : mLock(take ? lock : nullptr) {
    if (mLock) TUNE_OS_CriticalSection_Enter(mLock);
  }
  ~DSPLockGuard() {
    if (mLock) TUNE_OS_CriticalSection_Leave(mLock);
  }
  DSPLockGuard(const DSPLockGuard&) = delete;
  DSPLockGuard& operator=(const DSPLockGuard&) = delete;

 private:
  TUNE_OS_CRITICALSECTION* mLock;
};

}  // namespace TUNE
