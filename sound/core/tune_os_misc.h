// Locks and semaphores of the sound system's operating-system layer. Handles
// are opaque; platform failures come back as result codes (44 for locks, 33
// for semaphores, 37 for a missing handle).
#pragma once

#include "sound/core/tune_result.h"

struct TUNE_OS_CRITICALSECTION;
struct TUNE_OS_SEMAPHORE;
// A loaded plugin module; every plugin here is built in, so none is loaded.
struct TUNE_OS_LIBRARY;

// A recursive lock. The memory-lock flag selects the one static slot kept for
// the memory pool's own lock, which cannot come from the pool.
TUNE_RESULT TUNE_OS_CriticalSection_Create(TUNE_OS_CRITICALSECTION** section, bool memoryLock);
TUNE_RESULT TUNE_OS_CriticalSection_Enter(TUNE_OS_CRITICALSECTION* section);
TUNE_RESULT TUNE_OS_CriticalSection_Leave(TUNE_OS_CRITICALSECTION* section);
TUNE_RESULT TUNE_OS_CriticalSection_Free(TUNE_OS_CRITICALSECTION* section, bool memoryLock);
// How often the calling thread has entered a lock and not left it yet: 0 when it does not hold the
// lock (another thread may).
int TUNE_OS_CriticalSection_TimesHeld(TUNE_OS_CRITICALSECTION* section);

// A counting semaphore that starts at 0.
TUNE_RESULT TUNE_OS_Semaphore_Create(TUNE_OS_SEMAPHORE** semaphore);
TUNE_RESULT TUNE_OS_Semaphore_Signal(TUNE_OS_SEMAPHORE* semaphore);
// Blocks until the semaphore is signalled.
TUNE_RESULT TUNE_OS_Semaphore_Wait(TUNE_OS_SEMAPHORE* semaphore);
TUNE_RESULT TUNE_OS_Semaphore_Free(TUNE_OS_SEMAPHORE* semaphore);
