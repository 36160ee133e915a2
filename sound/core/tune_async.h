// The non-blocking thread ("TUNE thread for TUNE_NONBLOCKING"): work that would keep the caller
// waiting on a file or a server is handed to it, one request at a time, in the order asked: the
// open of a sound created with TUNE_NONBLOCKING (open state 1), the switch of such a stream to a
// subsound (5) and the seek of such a stream from its channel (7). It does the work, sets the open
// state to ready or error, stores the result, calls the creator's completion callback and then
// every per-pass callback.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_result.h"
#include "sound/core/tune_thread.h"

struct TUNE_OS_CRITICALSECTION;

namespace TUNE {

class ChannelStream;
class SoundI;
class Stream;
class SystemI;

class AsyncThread {
 public:
  static constexpr int kPriority = 1;
  static constexpr unsigned kStackSize = 49152;
  // Called after each request served, with its user data; an answer other than 0 ends that pass's
  // calls.
  using PassCallback = TUNE_RESULT (*)(void* userData);

  AsyncThread() { mNode.mNodeData = this; }
  AsyncThread(const AsyncThread&) = delete;
  AsyncThread& operator=(const AsyncThread&) = delete;

  // The one thread that serves every request (made and started on first use); stored in the
  // sound's record.
  static TUNE_RESULT getAsyncThread(SoundI* sound, SystemI* system, AsyncThread** out);
  // Sets the sound's open state, appends its record to the thread's queue and wakes the thread.
  static TUNE_RESULT queue(SoundI* sound, int openState);
  // A container's stream moves its decoder to subsound `index` (open state 5, in the subsound
  // stream and its container).
  static TUNE_RESULT queueSubSound(SoundI* subsound, int index);
  // The stream playing on `channel` moves to a position (open state 7, in the stream and the
  // stream whose decoder it plays through). A seek still waiting takes the newer place instead.
  static TUNE_RESULT queuePosition(Stream* stream, ChannelStream* channel, uint32_t position, uint32_t unit);
  // Whether a newer request of the sound waits while the thread serves it: the request served
  // then leaves its end to the newer one.
  static bool superseded(const SoundI* sound);
  // Adds a per-pass callback to the thread (started when there is none yet).
  static TUNE_RESULT addPassCallback(SystemI* system, PassCallback callback, void* userData);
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
  LinkedListNode mCallbackHead;  // the per-pass callbacks, in the order added
  TUNE_OS_CRITICALSECTION* mCrit = nullptr;
  bool mOwned = false;
  std::atomic<bool> mBusy{false};
  std::atomic<bool> mDone{false};
  SystemI* mSystem = nullptr;

 private:
  // What one request asks, copied from the sound's record when the thread takes it.
  struct Request {
    int openState = 0;
    int subSound = 0;
    uint32_t position = 0;
    uint32_t unit = 0;
    ChannelStream* channel = nullptr;
  };

  // getAsyncThread with the global async lock already held.
  static TUNE_RESULT getAsyncThreadLocked(SoundI* sound, SystemI* system, AsyncThread** out);
  // Queues the sound in an open state; `target` (when given) is what the request asks for.
  static TUNE_RESULT enqueue(SoundI* sound, int openState, const Request* target);
  static TUNE_RESULT pass(void* self);
  static TUNE_RESULT serve(SoundI* sound, const Request& request);
  void complete(SoundI* sound, TUNE_RESULT result);
  void callPassCallbacks();
};

}  // namespace TUNE
