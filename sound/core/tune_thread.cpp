/*
 * Runs one unit of work over and over on an operating system thread and stops it in step with its
 * owner. initThread makes the semaphores first and then the thread, whose loop is callback.
 * mRunning is the handshake at the start and the stop request later, while mEndSema tells
 * closeThread that the loop is done with the object.
 */
#include "sound/core/tune_thread.h"

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_os_time.h"
#include "sound/core/tune_string.h"

namespace TUNE {

namespace {

constexpr int kThreadEventCreated = 3;
constexpr char kUnnamedThread[] = "?????";

}  // namespace

Thread::~Thread() {
  closeThread();
}

void Thread::freeSemaphores() {
  if (mSema) TUNE_OS_Semaphore_Free(mSema);
  if (mEndSema) TUNE_OS_Semaphore_Free(mEndSema);
  mSema = nullptr;
  mEndSema = nullptr;
}

TUNE_RESULT Thread::initThread(const char* name, ThreadCallback callback, void* userData, int priority,
                               void* stack, unsigned int stackSize, bool useWakeSemaphore, int periodMs,
                               SystemI* system) {
  mUserCallback = callback;
  mUserData = userData;
  mPeriod = periodMs;
  // Cleared before the thread exists, because the wait below ends only when the new loop sets it.
  // Returning earlier would let closeThread read false and leave the thread running.
  mRunning.store(false);

  TUNE_RESULT result = TUNE_OS_Semaphore_Create(&mEndSema);
  if (result != TUNE_OK) {
    mEndSema = nullptr;
    return result;
  }
  if (useWakeSemaphore) {
    result = TUNE_OS_Semaphore_Create(&mSema);
    if (result != TUNE_OK) {
      mSema = nullptr;
      freeSemaphores();
      return result;
    }
  }
  if (priority < TUNE_OS_THREAD_PRIORITY_MIN || priority > TUNE_OS_THREAD_PRIORITY_MAX) {
    freeSemaphores();
    return TUNE_ERR_INVALID_PARAM;
  }
  TUNE_strncpy(mName, name ? name : kUnnamedThread, kNameSize);

  result = TUNE_OS_Thread_Create(mName, &Thread::callback, this, priority, stack, stackSize, &mHandle);
  if (result != TUNE_OK) {
    freeSemaphores();
    return result;
  }
  // The loop sets the flag and wakes this wait as its first step.
  mRunning.wait(false);

  if (ThreadEventCallback event = gGlobal->mThreadEventCallback) {
    event(system, kThreadEventCreated, mHandle, mName);
  }
  return TUNE_OK;
}

void* Thread::callback(void* argument) {
  auto* thread = static_cast<Thread*>(argument);
  thread->mRunning.store(true);
  thread->mRunning.notify_all();
  do {
    if (thread->mSema) {
      TUNE_OS_Semaphore_Wait(thread->mSema);
      // closeThread signals this semaphore too, so a wake-up with the flag down ends the loop
      // without another unit of work.
      if (!thread->mRunning.load()) break;
    }
    if (thread->mUserCallback) {
      thread->mUserCallback(thread->mUserData);
    } else {
      thread->threadFunc();
    }
    if (thread->mPeriod != 0) TUNE_OS_Time_Sleep(static_cast<unsigned int>(thread->mPeriod));
  } while (thread->mRunning.load());
  // The owner may free everything once this is signalled: touch nothing after.
  TUNE_OS_Semaphore_Signal(thread->mEndSema);
  return nullptr;
}

TUNE_RESULT Thread::closeThread() {
  if (!mRunning.load()) return TUNE_OK;
  // The flag goes down before the signal: a loop woken first could still read true, run a unit and
  // wait again, and the wait on mEndSema would never end.
  mRunning.store(false);
  if (mSema) TUNE_OS_Semaphore_Signal(mSema);
  TUNE_RESULT result = TUNE_OS_Semaphore_Wait(mEndSema);
  if (result != TUNE_OK) return result;

  if (mSema) {
    result = TUNE_OS_Semaphore_Free(mSema);
    mSema = nullptr;
    if (result != TUNE_OK) return result;
  }
  result = TUNE_OS_Semaphore_Free(mEndSema);
  mEndSema = nullptr;
  if (result != TUNE_OK) return result;
  result = TUNE_OS_Thread_Destroy(mHandle);
  if (result != TUNE_OK) return result;
  // Freed only once the thread is destroyed, since it may be the stack it ran on. initThread does
  // not set this member from its stack argument.
  if (mStack) {
    TUNE_MEMORY_FREE(mStack);
    mStack = nullptr;
  }
  return TUNE_OK;
}

TUNE_RESULT Thread::wakeupThread() {
  if (!mSema) return TUNE_OK;
  return TUNE_OS_Semaphore_Signal(mSema);
}

}  // namespace TUNE
