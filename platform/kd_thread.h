// Threads, mutexes and condition variables over POSIX threads.
#pragma once

#include "platform/kd_base.h"

struct KDThread;
struct KDThreadAttr;
struct KDThreadMutex;
struct KDThreadMutexAttr;  // no attributes are defined: pass null
struct KDThreadCond;
struct KDThreadCondAttr;  // no attributes are defined: pass null

enum : KDint { KD_THREAD_CREATE_JOINABLE = 0, KD_THREAD_CREATE_DETACHED = 1 };

KDThreadAttr* kdThreadAttrCreate();
KDint kdThreadAttrFree(KDThreadAttr* attr);
KDint kdThreadAttrSetDetachState(KDThreadAttr* attr, KDint detachState);

// A thread running start(argument), or null. Without attributes, or with
// joinable ones, the record lives until kdThreadJoin; a detached thread frees
// its own record when it ends.
KDThread* kdThreadCreate(const KDThreadAttr* attr, void* (*start)(void*), void* argument);
// Joins, stores start's result, frees the record: 0; -1 (record kept) when
// the join fails.
KDint kdThreadJoin(KDThread* thread, void** result);
// The calling thread's record: the main thread's once platformInit ran, null
// on threads made elsewhere.
KDThread* kdThreadSelf();
// Gives up the processor once.
void threadYield();

// The thread-local key and the main thread's record (platformInit) and the
// key's deletion (platformShutdown).
void threadRegisterMain();
void threadDeleteKey();

KDThreadMutex* kdThreadMutexCreate(const KDThreadMutexAttr* attr);
KDint kdThreadMutexFree(KDThreadMutex* mutex);
KDint kdThreadMutexLock(KDThreadMutex* mutex);
KDint kdThreadMutexUnlock(KDThreadMutex* mutex);
KDThreadCond* kdThreadCondCreate(const KDThreadCondAttr* attr);
KDint kdThreadCondFree(KDThreadCond* cond);
KDint kdThreadCondSignal(KDThreadCond* cond);
KDint kdThreadCondWait(KDThreadCond* cond, KDThreadMutex* mutex);
