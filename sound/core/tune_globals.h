// The sound system's one process-wide record: the list of live systems, the
// memory pool, the mixer clock, the allocation-kind mask, the shared random
// seed and the library-wide locks. It is ready before main (constant
// initialisation, so even other static objects may allocate) and is torn down
// step by step when the last system closes.
#pragma once

#include <cstdint>

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_memory.h"
#include "sound/core/tune_os_thread.h"
#include "sound/core/tune_result.h"

struct TUNE_OS_CRITICALSECTION;

namespace TUNE {

class DSPFFT;
class SystemI;
class Profiler;

// Told about library threads as they start (event 3 with the thread's handle
// and name).
typedef void (*ThreadEventCallback)(SystemI* system, int event, TUNE_OS_THREAD thread, const char* name);

class Global {
 public:
  constexpr Global(LinkedListNode* systemHead, MemPool* memPool)
      : mSystemHead(systemHead), mMemPool(memPool) {}
  Global(const Global&) = delete;
  Global& operator=(const Global&) = delete;

  // One more initialised system; called as the last step of a successful init.
  TUNE_RESULT addSystemReference();
  // One system fewer (system close). 33 when there was none to release; the
  // last one frees the library-wide resources.
  TUNE_RESULT release();
  // The process-wide FFT, made (and its table filled) on first use; 44 when memory runs out.
  TUNE_RESULT getFFT(DSPFFT** fft);

  // Sentinel of the list of live systems.
  LinkedListNode* mSystemHead;
  MemPool* mMemPool;
  // Milliseconds with 32 fraction bits, advanced by every mix.
  uint64_t mDSPClock = 0;
  // Time of the last mix in milliseconds.
  uint64_t mLastMixTimeMs = 0;
  // ANDed with the kind of every allocation; all ones lets every kind pass.
  uint32_t mAllocKindMask = 0xFFFFFFFFu;
  TUNE_OS_CRITICALSECTION* mCrit = nullptr;
  Profiler* mProfiler = nullptr;
  // Shared pseudo-random generator: seed = seed * 214013 + 2531011.
  uint32_t mRandomSeed = 0;
  ThreadEventCallback mThreadEventCallback = nullptr;
};

extern Global* gGlobal;
// Number of initialised systems.
extern int gSystemReferences;
// Workspace shared by every FFT user; allocated on first use.
extern void* gFFTWorkspace;
// Library-wide lock created by the first system init.
extern TUNE_OS_CRITICALSECTION* gSystemCrit;

}  // namespace TUNE
