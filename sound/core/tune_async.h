// The non-blocking open thread ("TUNE thread for TUNE_NONBLOCKING"): sounds created with
// TUNE_NONBLOCKING are handed to it, in order; it opens them fully, sets their open state to ready
// or error, stores the result and calls the creator's completion callback.
#pragma once

#include <atomic>

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_result.h"
#include "sound/core/tune_thread.h"

struct TUNE_OS_CRITICALSECTION;

namespace TUNE {

class SoundI;
class SystemI;

class AsyncThread {
 public:
  static constexpr int kPriority = 1;
  static constexpr unsigned kStackSize = 49152;

  AsyncThread() { mNode.mNodeData = this; }
  AsyncThread(const AsyncThread&) = delete;
  AsyncThread& operator=(const AsyncThread&) = delete;

  // The one thread that serves every request (made and started on first use); stored in the
  // sound's record.
  static TUNE_RESULT getAsyncThread(SoundI* sound, SystemI* system, AsyncThread** out);
  // Sets the sound's open state, appends its record to the thread's queue and wakes the thread.
  static TUNE_RESULT queue(SoundI* sound, int openState);
  // Releases the threads whose owner let them go (system update) or all of them (global release).
  static TUNE_RESULT releaseIdleOwned();
  static TUNE_RESULT releaseAll();
  // Threads alive now.
  static int liveThreads();

  TUNE_RESULT start(SystemI* system);
  TUNE_RESULT release();

  LinkedListNode mNode;  // in the global list of non-blocking threads
  Thread mThread;
  std::atomic<bool> mRunning{false};
  LinkedListNode mQueueHead;
  TUNE_OS_CRITICALSECTION* mCrit = nullptr;
  bool mOwned = false;
  std::atomic<bool> mBusy{false};
  std::atomic<bool> mDone{false};
  SystemI* mSystem = nullptr;

 private:
  // getAsyncThread with the global async lock already held.
  static TUNE_RESULT getAsyncThreadLocked(SoundI* sound, SystemI* system, AsyncThread** out);
  static TUNE_RESULT pass(void* self);
  void serve(SoundI* sound);
};

}  // namespace TUNE
