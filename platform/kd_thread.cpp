// Threads, mutexes and condition variables over POSIX threads.
#include "platform/kd_thread.h"

#include <pthread.h>
#include <sched.h>

#include <new>

// Wraps POSIX thread objects in heap records that callers hold by pointer. kdThreadCreate hands a
// record to threadStart, which stores it under a thread-local key and runs the caller's function;
// kdThreadSelf reads it back through that key. kdThreadJoin frees a joinable record, while a
// detached one is freed by the key's destructor, or by threadStart when there is no key.
// threadRegisterMain makes the key, so a thread that starts before it has no record to find.
struct KDThreadAttr {
  pthread_attr_t attr;
  bool detached = false;
};

struct KDThread {
  pthread_t handle{};
  KDint state = 0;  // 1 detached
  void* (*start)(void*) = nullptr;
  void* argument = nullptr;
};

struct KDThreadMutex {
  pthread_mutex_t mutex;
};

struct KDThreadCond {
  pthread_cond_t cond;
};

namespace {

constexpr KDint kThreadDetached = 1;

pthread_key_t selfKey;
bool selfKeyCreated = false;
// Static storage: kdThreadSelf gives out its address, but it must not be deleted, hence the check
// in the key's destructor.
KDThread mainThreadRecord;

// A detached thread's record goes with the thread; joinable ones wait for
// kdThreadJoin.
void selfKeyDestructor(void* value) {
  auto* thread = static_cast<KDThread*>(value);
  if (thread && thread != &mainThreadRecord && thread->state == kThreadDetached) delete thread;
}

void* threadStart(void* value) {
  auto* thread = static_cast<KDThread*>(value);
  if (selfKeyCreated) pthread_setspecific(selfKey, thread);
  // Copied out first, because the record may be deleted before the call below.
  void* (*start)(void*) = thread->start;
  void* argument = thread->argument;
  // A detached record must be freed even without the key (before platformInit).
  if (!selfKeyCreated && thread->state == kThreadDetached) delete thread;
  return start(argument);
}

}  // namespace

void threadRegisterMain() {
  if (!selfKeyCreated && pthread_key_create(&selfKey, selfKeyDestructor) == 0) selfKeyCreated = true;
  // Records the calling thread, so this has to run on the main thread. A repeated call keeps the
  // existing key.
  mainThreadRecord.handle = pthread_self();
  if (selfKeyCreated) pthread_setspecific(selfKey, &mainThreadRecord);
}

void threadDeleteKey() {
  if (!selfKeyCreated) return;
  pthread_key_delete(selfKey);
  // With the flag cleared, kdThreadSelf returns null instead of reading a deleted key, and
  // threadRegisterMain can make a new one.
  selfKeyCreated = false;
}

KDThreadAttr* kdThreadAttrCreate() {
  auto* attr = new (std::nothrow) KDThreadAttr;
  if (!attr) return nullptr;
  if (pthread_attr_init(&attr->attr) != 0) {
    delete attr;
    return nullptr;
  }
  return attr;
}

KDint kdThreadAttrFree(KDThreadAttr* attr) {
  if (!attr) return -1;
  pthread_attr_destroy(&attr->attr);
  delete attr;
  return 0;
}

KDint kdThreadAttrSetDetachState(KDThreadAttr* attr, KDint detachState) {
  if (!attr || (detachState != KD_THREAD_CREATE_JOINABLE && detachState != KD_THREAD_CREATE_DETACHED)) {
    kdSetError(KD_EINVAL);
    return -1;
  }
  bool detached = detachState == KD_THREAD_CREATE_DETACHED;
  if (pthread_attr_setdetachstate(&attr->attr,
                                  detached ? PTHREAD_CREATE_DETACHED : PTHREAD_CREATE_JOINABLE) != 0) {
    return -1;
  }
  // Set only once pthread has accepted the state, so that the copy kdThreadCreate reads agrees
  // with the real attribute.
  attr->detached = detached;
  return 0;
}

KDThread* kdThreadCreate(const KDThreadAttr* attr, void* (*start)(void*), void* argument) {
  auto* thread = new (std::nothrow) KDThread;
  if (!thread) return nullptr;
  // The record must be complete before pthread_create, since the new thread may read it at once.
  thread->start = start;
  thread->argument = argument;
  thread->state = (attr && attr->detached) ? kThreadDetached : 0;
  if (pthread_create(&thread->handle, attr ? &attr->attr : nullptr, threadStart, thread) != 0) {
    delete thread;
    return nullptr;
  }
  return thread;
}

KDint kdThreadJoin(KDThread* thread, void** result) {
  if (!thread || thread->state == kThreadDetached) return -1;
  void* value = nullptr;
  if (pthread_join(thread->handle, &value) != 0) return -1;
  if (result) *result = value;
  // The thread has ended, and the key's destructor leaves joinable records alone, so this is the
  // one place that frees it.
  delete thread;
  return 0;
}

KDThread* kdThreadSelf() {
  if (!selfKeyCreated) return nullptr;
  return static_cast<KDThread*>(pthread_getspecific(selfKey));
}

void threadYield() {
  sched_yield();
}

KDThreadMutex* kdThreadMutexCreate(const KDThreadMutexAttr*) {
  auto* mutex = new (std::nothrow) KDThreadMutex;
  if (!mutex) return nullptr;
  if (pthread_mutex_init(&mutex->mutex, nullptr) != 0) {
    delete mutex;
    return nullptr;
  }
  return mutex;
}

KDint kdThreadMutexFree(KDThreadMutex* mutex) {
  // When destroying fails, the record stays allocated and the caller still owns it.
  if (!mutex || pthread_mutex_destroy(&mutex->mutex) != 0) return -1;
  delete mutex;
  return 0;
}

// Returns pthread's own error code, 0 on success, without setting the KD error. The mutex has
// default attributes, so a thread must not lock it again while holding it.
KDint kdThreadMutexLock(KDThreadMutex* mutex) {
  return pthread_mutex_lock(&mutex->mutex);
}

KDint kdThreadMutexUnlock(KDThreadMutex* mutex) {
  return pthread_mutex_unlock(&mutex->mutex);
}

KDThreadCond* kdThreadCondCreate(const KDThreadCondAttr*) {
  auto* cond = new (std::nothrow) KDThreadCond;
  if (!cond) return nullptr;
  if (pthread_cond_init(&cond->cond, nullptr) != 0) {
    delete cond;
    return nullptr;
  }
  return cond;
}

KDint kdThreadCondFree(KDThreadCond* cond) {
  if (!cond || pthread_cond_destroy(&cond->cond) != 0) return -1;
  delete cond;
  return 0;
}

KDint kdThreadCondSignal(KDThreadCond* cond) {
  return pthread_cond_signal(&cond->cond);
}

// The caller must hold the mutex; it is released during the wait and held again on return. Waits
// can end without a signal, so test the awaited condition in a loop.
KDint kdThreadCondWait(KDThreadCond* cond, KDThreadMutex* mutex) {
  return pthread_cond_wait(&cond->cond, &mutex->mutex);
}
