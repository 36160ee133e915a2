/*
 * Wraps recursive pthread mutexes and POSIX semaphores in handles. Create builds the object in
 * memory from the pool, or a lock in the static slot, and Free destroys it and gives pool memory
 * back. Beside its mutex a lock records the holding thread and its depth; Enter and Leave update
 * both while the mutex is held, and TimesHeld reads them without locking.
 */
#include "sound/core/tune_os_misc.h"

#include <pthread.h>
#include <semaphore.h>

#include <atomic>
#include <cerrno>
#include <new>

#include "sound/core/tune_alloc.h"

struct TUNE_OS_CRITICALSECTION {
  pthread_mutex_t mutex;
  // The thread that holds the lock (none: zero) and how often it entered it; only the holder
  // writes them, so a thread that finds itself the holder reads its own count.
  std::atomic<pthread_t> holder{};
  int times = 0;
};

struct TUNE_OS_SEMAPHORE {
  sem_t semaphore;
};

namespace {

// A memory lock is always this one slot, so just one may be in use at a time.
TUNE_OS_CRITICALSECTION gMemoryLockSlot;

bool initRecursive(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attributes;
  if (pthread_mutexattr_init(&attributes) != 0) return false;
  const bool ok = pthread_mutexattr_settype(&attributes, PTHREAD_MUTEX_RECURSIVE) == 0 &&
                  pthread_mutex_init(mutex, &attributes) == 0;
  pthread_mutexattr_destroy(&attributes);
  return ok;
}

}  // namespace

TUNE_RESULT TUNE_OS_CriticalSection_Create(TUNE_OS_CRITICALSECTION** section, bool memoryLock) {
  if (!section) return TUNE_ERR_INVALID_PARAM;
  TUNE_OS_CRITICALSECTION* created = &gMemoryLockSlot;
  if (!memoryLock) {
    void* memory = TUNE_MEMORY_ALLOC(sizeof(TUNE_OS_CRITICALSECTION), TUNE::kMemoryKindNormal);
    if (!memory) return TUNE_ERR_MEMORY;
    created = new (memory) TUNE_OS_CRITICALSECTION;
  }
  if (!initRecursive(&created->mutex)) {
    if (!memoryLock) TUNE_MEMORY_FREE(created);
    return TUNE_ERR_MEMORY;
  }
  *section = created;
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_CriticalSection_Enter(TUNE_OS_CRITICALSECTION* section) {
  if (!section) return TUNE_ERR_INVALID_PARAM;
  if (pthread_mutex_lock(&section->mutex) != 0) return TUNE_ERR_MEMORY;
  // Done after the lock is taken, so no other thread writes the count meanwhile. A nested entry
  // raises the count alone: two entries give 2, with the holder stored once.
  if (section->times++ == 0) section->holder.store(pthread_self(), std::memory_order_relaxed);
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_CriticalSection_Leave(TUNE_OS_CRITICALSECTION* section) {
  if (!section) return TUNE_ERR_INVALID_PARAM;
  // A thread that does not hold the lock changes nothing of it: the unlock below refuses it.
  if (TUNE_OS_CriticalSection_TimesHeld(section) > 0 && --section->times == 0) {
    // This must come before the unlock: afterwards another thread may have stored itself as the
    // holder, and this would wipe it out.
    section->holder.store(pthread_t{}, std::memory_order_relaxed);
  }
  return pthread_mutex_unlock(&section->mutex) == 0 ? TUNE_OK : TUNE_ERR_MEMORY;
}

int TUNE_OS_CriticalSection_TimesHeld(TUNE_OS_CRITICALSECTION* section) {
  if (!section) return 0;
  // Relaxed order is enough: a thread stores only its own id and clears it when it leaves, so a
  // match can come only from its own writes.
  return pthread_equal(section->holder.load(std::memory_order_relaxed), pthread_self()) ? section->times : 0;
}

TUNE_RESULT TUNE_OS_CriticalSection_Free(TUNE_OS_CRITICALSECTION* section, bool memoryLock) {
  if (!section) return TUNE_ERR_INVALID_PARAM;
  pthread_mutex_destroy(&section->mutex);
  // Pass the flag used at creation: with memoryLock set, a lock from the pool is destroyed but its
  // memory is not given back.
  if (!memoryLock && section != &gMemoryLockSlot) TUNE_MEMORY_FREE(section);
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Semaphore_Create(TUNE_OS_SEMAPHORE** semaphore) {
  if (!semaphore) return TUNE_ERR_INVALID_PARAM;
  void* memory = TUNE_MEMORY_ALLOC(sizeof(TUNE_OS_SEMAPHORE), TUNE::kMemoryKindNormal);
  if (!memory) return TUNE_ERR_INTERNAL;
  TUNE_OS_SEMAPHORE* created = new (memory) TUNE_OS_SEMAPHORE;
  if (sem_init(&created->semaphore, 0, 0) != 0) {
    TUNE_MEMORY_FREE(created);
    return TUNE_ERR_INTERNAL;
  }
  *semaphore = created;
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Semaphore_Signal(TUNE_OS_SEMAPHORE* semaphore) {
  if (!semaphore) return TUNE_ERR_INVALID_PARAM;
  return sem_post(&semaphore->semaphore) == 0 ? TUNE_OK : TUNE_ERR_INTERNAL;
}

TUNE_RESULT TUNE_OS_Semaphore_Wait(TUNE_OS_SEMAPHORE* semaphore) {
  if (!semaphore) return TUNE_ERR_INVALID_PARAM;
  // A signal handler can interrupt the wait; returning then would look like a wake-up that nobody
  // signalled.
  while (sem_wait(&semaphore->semaphore) != 0) {
    if (errno != EINTR) return TUNE_ERR_INTERNAL;
  }
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Semaphore_Free(TUNE_OS_SEMAPHORE* semaphore) {
  if (!semaphore) return TUNE_ERR_INVALID_PARAM;
  const bool destroyed = sem_destroy(&semaphore->semaphore) == 0;
  // The memory goes back even when the destroy failed, so the handle is gone either way.
  TUNE_MEMORY_FREE(semaphore);
  return destroyed ? TUNE_OK : TUNE_ERR_INTERNAL;
}
