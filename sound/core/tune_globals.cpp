#include "sound/core/tune_globals.h"

#include <mutex>
#include <new>

#include "sound/core/tune_async.h"
#include "sound/core/tune_file_thread.h"

#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_profile.h"
#include "sound/dsp/tune_dsp_fft.h"

namespace TUNE {

namespace {

constinit LinkedListNode gSystemListHead;
constinit MemPool gMemPool;
constinit Global gGlobalRecord(&gSystemListHead, &gMemPool);

// Two first users of the FFT must not both make it.
std::mutex gFFTCreationLock;
// The FFT's block counts among the mixing layer's memory, as its units and shared mix buffers do.
constexpr unsigned kMemoryKindFFT = 0x200000;

}  // namespace

Global* gGlobal = &gGlobalRecord;
int gSystemReferences = 0;
void* gFFTWorkspace = nullptr;
TUNE_OS_CRITICALSECTION* gSystemCrit = nullptr;

TUNE_RESULT Global::addSystemReference() {
  ++gSystemReferences;
  return TUNE_OK;
}

TUNE_RESULT Global::getFFT(DSPFFT** fft) {
  if (!fft) return TUNE_ERR_INVALID_PARAM;
  std::lock_guard<std::mutex> guard(gFFTCreationLock);
  if (!gFFTWorkspace) {
    void* memory = mMemPool->alloc(sizeof(DSPFFT), __FILE__, __LINE__, kMemoryKindFFT, false);
    if (!memory) return TUNE_ERR_MEMORY;
    auto* made = new (memory) DSPFFT();
    made->init();
    gFFTWorkspace = made;
  }
  *fft = static_cast<DSPFFT*>(gFFTWorkspace);
  return TUNE_OK;
}

TUNE_RESULT Global::release() {
  if (gSystemReferences <= 0) return TUNE_ERR_INTERNAL;
  if (--gSystemReferences > 0) return TUNE_OK;

  TUNE_RESULT first = TUNE_OK;
  auto keepFirst = [&first](TUNE_RESULT result) {
    if (first == TUNE_OK) first = result;
  };
  if (gFFTWorkspace) {
    mMemPool->free(gFFTWorkspace, __FILE__, __LINE__);
    gFFTWorkspace = nullptr;
  }
  // The non-blocking open thread, the profiler and the file layer shut down here.
  keepFirst(AsyncThread::releaseAll());
  if (mProfiler) {
    keepFirst(mProfiler->release());
    mProfiler = nullptr;
  }
  keepFirst(FileThread::shutdown());
  if (mCrit) {
    keepFirst(TUNE_OS_CriticalSection_Free(mCrit, false));
    mCrit = nullptr;
  }
  if (gSystemCrit) {
    keepFirst(TUNE_OS_CriticalSection_Free(gSystemCrit, false));
    gSystemCrit = nullptr;
  }
  return first;
}

}  // namespace TUNE
