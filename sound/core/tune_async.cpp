#include "sound/core/tune_async.h"

#include <mutex>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"
#include "sound/core/tune_system.h"

namespace TUNE {

namespace {
// The global async lock over the list of non-blocking threads.
std::mutex gAsyncLock;
LinkedListNode gAsyncThreadHead;
}  // namespace

TUNE_RESULT AsyncThread::getAsyncThread(SoundI* sound, SystemI* system, AsyncThread** out) {
  std::lock_guard<std::mutex> lock(gAsyncLock);
  return getAsyncThreadLocked(sound, system, out);
}

TUNE_RESULT AsyncThread::getAsyncThreadLocked(SoundI* sound, SystemI* system, AsyncThread** out) {
  if (!out) return TUNE_ERR_INVALID_PARAM;
  *out = nullptr;
  AsyncThread* thread = nullptr;
  if (!gAsyncThreadHead.isEmpty()) {
    thread = static_cast<AsyncThread*>(gAsyncThreadHead.mNodeNext->mNodeData);
    // A thread still being set up finishes before its lock can be had.
    TUNE_OS_CriticalSection_Enter(thread->mCrit);
    TUNE_OS_CriticalSection_Leave(thread->mCrit);
  } else {
    void* memory = TUNE_MEMORY_CALLOC(sizeof(AsyncThread), 0x1);
    if (!memory) return TUNE_ERR_MEMORY;
    thread = new (memory) AsyncThread();
    // Owned by the systems it serves: released by an update once it has nothing left to do.
    thread->mOwned = true;
    TUNE_RESULT result = thread->start(system);
    if (result != TUNE_OK) {
      thread->~AsyncThread();
      TUNE_MEMORY_FREE(memory);
      return result;
    }
    thread->mNode.addBefore(&gAsyncThreadHead);
  }
  if (sound && sound->mAsyncRecord) sound->mAsyncRecord->mThread = thread;
  *out = thread;
  return TUNE_OK;
}

TUNE_RESULT AsyncThread::start(SystemI* system) {
  mSystem = system;
  TUNE_RESULT result = TUNE_OS_CriticalSection_Create(&mCrit, false);
  if (result != TUNE_OK) return result;
  mRunning = true;
  result = mThread.initThread("TUNE thread for TUNE_NONBLOCKING", pass, this, kPriority, nullptr, kStackSize,
                              true, 0, system);
  if (result != TUNE_OK) {
    mRunning = false;
    TUNE_OS_CriticalSection_Free(mCrit, false);
    mCrit = nullptr;
  }
  return result;
}

TUNE_RESULT AsyncThread::queue(SoundI* sound, int openState) {
  if (!sound || !sound->mAsyncRecord) return TUNE_ERR_INVALID_PARAM;
  sound->mOpenState = openState;
  AsyncThread* thread = nullptr;
  {
    // Under the global lock the thread cannot be released as idle between finding it and queueing.
    std::lock_guard<std::mutex> lock(gAsyncLock);
    TUNE_RESULT result = getAsyncThreadLocked(sound, sound->mSystem, &thread);
    if (result != TUNE_OK) return result;
    TUNE_OS_CriticalSection_Enter(thread->mCrit);
    sound->mAsyncRecord->mNode.mNodeData = sound;
    sound->mAsyncRecord->mNode.addBefore(&thread->mQueueHead);
    thread->mDone = false;
    TUNE_OS_CriticalSection_Leave(thread->mCrit);
  }
  return thread->mThread.wakeupThread();
}

TUNE_RESULT AsyncThread::pass(void* self) {
  auto* thread = static_cast<AsyncThread*>(self);
  while (thread->mRunning.load()) {
    TUNE_OS_CriticalSection_Enter(thread->mCrit);
    if (thread->mQueueHead.isEmpty()) {
      // Nothing more to do: the owner may let the thread go.
      if (thread->mOwned) thread->mDone = true;
      TUNE_OS_CriticalSection_Leave(thread->mCrit);
      break;
    }
    LinkedListNode* node = thread->mQueueHead.mNodeNext;
    node->removeNode();
    auto* sound = static_cast<SoundI*>(node->mNodeData);
    thread->mBusy = true;
    TUNE_OS_CriticalSection_Leave(thread->mCrit);
    thread->serve(sound);
  }
  return TUNE_OK;
}

void AsyncThread::serve(SoundI* sound) {
  AsyncRecord* record = sound->mAsyncRecord;
  TUNE_RESULT result = TUNE_OK;
  switch (sound->mOpenState.load()) {
    case TUNE_OPENSTATE_LOADING: {
      const void* name = record->mMemory ? record->mMemory : record->mName;
      SoundI* target = sound;
      // The sound's own system: one thread serves the requests of every system.
      result = sound->mSystem->createSoundInternal(
          name, record->mMode, record->mStreamBufferSize, record->mStreamBufferUnit,
          record->mHaveInfo ? &record->mInfo : nullptr, nullptr, false, &target);
      break;
    }
    case TUNE_OPENSTATE_SEEKING:
      if (sound->isStream()) {
        auto* stream = static_cast<Stream*>(sound);
        result = stream->setPosition(0, TUNE_TIMEUNIT_PCM);
        if (result == TUNE_OK) result = stream->initialFill();
      }
      break;
    default:
      break;
  }

  record->mResult = result;
  sound->setFlag(SoundI::kBusy);
  const int state = result == TUNE_OK ? TUNE_OPENSTATE_READY : TUNE_OPENSTATE_ERROR;
  sound->mOpenState = state;
  if (sound->mParent) sound->mParent->mOpenState = state;
  if (sound->isStream() && sound->mNumSubSounds == 1 && sound->mSubSounds && sound->mSubSounds[0]) {
    sound->mSubSounds[0]->mOpenState = state;
  }
  mBusy = false;
  if (record->mHaveInfo && record->mInfo.nonblockcallback) {
    sound->mUserData = record->mInfo.userdata;
    record->mInfo.nonblockcallback(sound, result);
  }
  sound->clearFlag(SoundI::kBusy);
}

TUNE_RESULT AsyncThread::release() {
  {
    std::lock_guard<std::mutex> lock(gAsyncLock);
    mNode.removeNode();
  }
  mRunning = false;
  TUNE_RESULT result = mThread.closeThread();
  if (mCrit) TUNE_OS_CriticalSection_Free(mCrit, false);
  mCrit = nullptr;
  this->~AsyncThread();
  TUNE_MEMORY_FREE(this);
  return result;
}

TUNE_RESULT AsyncThread::releaseIdleOwned() {
  while (true) {
    AsyncThread* idle = nullptr;
    {
      std::lock_guard<std::mutex> lock(gAsyncLock);
      for (LinkedListNode* node = gAsyncThreadHead.mNodeNext; node != &gAsyncThreadHead && !idle;
           node = node->mNodeNext) {
        auto* thread = static_cast<AsyncThread*>(node->mNodeData);
        TUNE_OS_CriticalSection_Enter(thread->mCrit);
        if (thread->mDone.load() && !thread->mBusy.load() && thread->mQueueHead.isEmpty()) {
          node->removeNode();
          idle = thread;
        }
        TUNE_OS_CriticalSection_Leave(thread->mCrit);
      }
    }
    if (!idle) return TUNE_OK;
    TUNE_RESULT result = idle->release();
    if (result != TUNE_OK) return result;
  }
}

int AsyncThread::liveThreads() {
  std::lock_guard<std::mutex> lock(gAsyncLock);
  int count = 0;
  for (LinkedListNode* node = gAsyncThreadHead.mNodeNext; node != &gAsyncThreadHead; node = node->mNodeNext) {
    ++count;
  }
  return count;
}

TUNE_RESULT AsyncThread::releaseAll() {
  while (true) {
    AsyncThread* thread = nullptr;
    {
      std::lock_guard<std::mutex> lock(gAsyncLock);
      if (gAsyncThreadHead.isEmpty()) return TUNE_OK;
      thread = static_cast<AsyncThread*>(gAsyncThreadHead.mNodeNext->mNodeData);
    }
    thread->release();
  }
}

}  // namespace TUNE
