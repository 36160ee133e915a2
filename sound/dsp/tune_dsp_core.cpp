/*
 * Forwards the graph's allocation, memory-report, clock and lock calls to the global memory pool,
 * the tracker and the OS layer; both release functions accept null and do nothing.
 */
#include "sound/dsp/tune_dsp_core.h"

#include "sound/core/tune_globals.h"
#include "sound/core/tune_memorytracker.h"
#include "sound/core/tune_os_time.h"

namespace TUNE {

namespace {

// Leaves room for kMemoryHeaderSize below the 32-bit limit. dspAlloc() turns down anything larger
// before its narrowing cast could cut the size.
constexpr size_t kLargestBlock = 0xFFFFFFFFu - kMemoryHeaderSize;

}  // namespace

void* dspAlloc(size_t size, const char* file, int line, unsigned kind, bool clear) {
  if (size > kLargestBlock) return nullptr;
  return gGlobal->mMemPool->alloc(static_cast<unsigned>(size), file, line, kind, clear);
}

void dspFree(void* block, const char* file, int line) {
  if (block) gGlobal->mMemPool->free(block, file, line);
}

void dspTrackMemory(MemoryTracker* tracker, unsigned kind, size_t bytes) {
  MemoryTracker::add(tracker, false, kind, static_cast<uint32_t>(bytes));
}

uint64_t dspTimeUs() {
  uint64_t now = 0;
  TUNE_OS_Time_GetUs(&now);
  return now;
}

int dspLockCreate(TUNE_OS_CRITICALSECTION** out) {
  return TUNE_OS_CriticalSection_Create(out, false);
}

void dspLockFree(TUNE_OS_CRITICALSECTION* lock) {
  if (lock) TUNE_OS_CriticalSection_Free(lock, false);
}

}  // namespace TUNE
