// A background thread of the sound system. It runs one loop: wait for a
// wake-up (when it has a wake semaphore), do one unit of work, sleep for its
// period, until it is told to stop. Users either give a callback or derive and
// supply threadFunc.
#pragma once

#include <atomic>

#include "sound/core/tune_os_thread.h"
#include "sound/core/tune_result.h"

struct TUNE_OS_SEMAPHORE;

namespace TUNE {

class SystemI;

typedef TUNE_RESULT (*ThreadCallback)(void* userData);

class Thread {
 public:
  static constexpr int kNameSize = 256;

  Thread() = default;
  Thread(const Thread&) = delete;
  Thread& operator=(const Thread&) = delete;

  // One unit of work, used when no callback was given.
  virtual TUNE_RESULT threadFunc() { return TUNE_OK; }
  // Stops a thread that is still running.
  virtual ~Thread();

  // Starts the thread and returns once its loop runs. 37 for a priority
  // outside -2 .. 3; otherwise 0 or the error of the semaphore or thread
  // creation, with nothing left running.
  TUNE_RESULT initThread(const char* name, ThreadCallback callback, void* userData, int priority, void* stack,
                         unsigned int stackSize, bool useWakeSemaphore, int periodMs, SystemI* system);
  // Stops the loop after its current unit and sleep (at once when it waits for
  // a wake-up) and frees what initThread made. 0 when nothing runs.
  TUNE_RESULT closeThread();
  // Lets a thread with a wake semaphore run one unit.
  TUNE_RESULT wakeupThread();

  bool __mMemoryTrackerVisited = false;
  char mName[kNameSize] = {};
  TUNE_OS_THREAD mHandle = 0;
  std::atomic<bool> mRunning{false};
  void* mUserData = nullptr;
  // Pool memory owned by the thread, freed at close when set.
  void* mStack = nullptr;
  TUNE_OS_SEMAPHORE* mSema = nullptr;
  TUNE_OS_SEMAPHORE* mEndSema = nullptr;
  ThreadCallback mUserCallback = nullptr;
  int mPeriod = 0;

 private:
  static void* callback(void* thread);
  void freeSemaphores();
};

}  // namespace TUNE
