#include "sound/core/tune_async.h"

#include <mutex>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_channel_stream.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"
#include "sound/core/tune_stream_refill.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_core.h"

namespace TUNE {

namespace {
// The global async lock over the list of non-blocking threads.
std::mutex gAsyncLock;
LinkedListNode gAsyncThreadHead;

struct PassCallbackEntry {
  LinkedListNode mNode;
  AsyncThread::PassCallback mCallback = nullptr;
  void* mUserData = nullptr;
};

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
  return enqueue(sound, openState, nullptr);
}

TUNE_RESULT AsyncThread::queueSubSound(SoundI* subsound, int index) {
  Request target;
  target.subSound = index;
  return enqueue(subsound, TUNE_OPENSTATE_SEEKING, &target);
}

TUNE_RESULT AsyncThread::queuePosition(Stream* stream, ChannelStream* channel, uint32_t position, uint32_t unit) {
  Request target;
  target.position = position;
  target.unit = unit;
  target.channel = channel;
  return enqueue(stream, TUNE_OPENSTATE_SETPOSITION, &target);
}

TUNE_RESULT AsyncThread::enqueue(SoundI* sound, int openState, const Request* target) {
  if (!sound || !sound->mAsyncRecord) return TUNE_ERR_INVALID_PARAM;
  AsyncRecord* record = sound->mAsyncRecord;
  AsyncThread* thread = nullptr;
  {
    // Under the global lock the thread cannot be released as idle between finding it and queueing.
    std::lock_guard<std::mutex> lock(gAsyncLock);
    TUNE_RESULT result = getAsyncThreadLocked(sound, sound->mSystem, &thread);
    if (result != TUNE_OK) return result;
    DSPLockGuard queueLock(thread->mCrit);
    if (target) {
      record->mSubSound = target->subSound;
      record->mPosition = target->position;
      record->mPositionUnit = target->unit;
      record->mPositionChannel = target->channel;
    }
    // A container's stream and its subsound stream share one record and one decoder: one request
    // of the two waits at a time. A request of the other one still waiting was made moot by this
    // one (its channels were stopped first) and goes.
    auto* waiting = static_cast<SoundI*>(record->mNode.mNodeData);
    if (!record->mNode.isEmpty() && waiting != sound) waiting->mOpenState = TUNE_OPENSTATE_READY;
    sound->mOpenState = openState;
    // The stream whose decoder a subsound stream plays through waits with it.
    if (sound->mParent && openState != TUNE_OPENSTATE_LOADING) sound->mParent->mOpenState = openState;
    record->mNode.mNodeData = sound;
    if (record->mNode.isEmpty()) record->mNode.addBefore(&thread->mQueueHead);
    thread->mDone = false;
  }
  return thread->mThread.wakeupThread();
}

bool AsyncThread::superseded(const SoundI* sound) {
  const AsyncRecord* record = sound ? sound->mAsyncRecord : nullptr;
  if (!record || !record->mThread) return false;
  DSPLockGuard queueLock(record->mThread->mCrit);
  return !record->mNode.isEmpty() && record->mNode.mNodeData == sound;
}

TUNE_RESULT AsyncThread::addPassCallback(SystemI* system, PassCallback callback, void* userData) {
  if (!callback) return TUNE_ERR_INVALID_PARAM;
  std::lock_guard<std::mutex> lock(gAsyncLock);
  AsyncThread* thread = nullptr;
  TUNE_RESULT result = getAsyncThreadLocked(nullptr, system, &thread);
  if (result != TUNE_OK) return result;
  void* memory = TUNE_MEMORY_CALLOC(sizeof(PassCallbackEntry), 0x1);
  if (!memory) return TUNE_ERR_MEMORY;
  auto* entry = new (memory) PassCallbackEntry();
  entry->mCallback = callback;
  entry->mUserData = userData;
  entry->mNode.mNodeData = entry;
  DSPLockGuard queueLock(thread->mCrit);
  entry->mNode.addBefore(&thread->mCallbackHead);
  return TUNE_OK;
}

TUNE_RESULT AsyncThread::pass(void* self) {
  auto* thread = static_cast<AsyncThread*>(self);
  while (thread->mRunning.load()) {
    SoundI* sound = nullptr;
    Request request;
    {
      DSPLockGuard queueLock(thread->mCrit);
      if (thread->mQueueHead.isEmpty()) {
        // Nothing more to do: the owner may let the thread go.
        if (thread->mOwned) thread->mDone = true;
        break;
      }
      LinkedListNode* node = thread->mQueueHead.mNodeNext;
      node->removeNode();
      sound = static_cast<SoundI*>(node->mNodeData);
      const AsyncRecord* record = sound->mAsyncRecord;
      request.openState = sound->mOpenState.load();
      request.subSound = record->mSubSound;
      request.position = record->mPosition;
      request.unit = record->mPositionUnit;
      request.channel = record->mPositionChannel;
      thread->mBusy = true;
    }
    thread->complete(sound, serve(sound, request));
    thread->callPassCallbacks();
  }
  return TUNE_OK;
}

TUNE_RESULT AsyncThread::serve(SoundI* sound, const Request& request) {
  AsyncRecord* record = sound->mAsyncRecord;
  if (request.openState == TUNE_OPENSTATE_LOADING) {
    const void* name = record->mMemory ? record->mMemory : record->mName;
    SoundI* target = sound;
    // The sound's own system: one thread serves the requests of every system.
    return sound->mSystem->createSoundInternal(name, record->mMode, record->mStreamBufferSize,
                                               record->mStreamBufferUnit,
                                               record->mHaveInfo ? &record->mInfo : nullptr, nullptr, false,
                                               &target);
  }
  // A stream let go of meanwhile needs neither a switch nor a seek; its release waits for this end.
  if (!sound->isStream() || sound->hasFlag(SoundI::kReleasing)) return TUNE_OK;
  auto* stream = static_cast<Stream*>(sound);
  if (request.openState == TUNE_OPENSTATE_SETPOSITION) {
    return request.channel ? request.channel->serveQueuedSeek(stream, request.position, request.unit) : TUNE_OK;
  }
  if (request.openState != TUNE_OPENSTATE_SEEKING) return TUNE_OK;
  // A subsound stream moves its container's decoder there, and starts from its beginning.
  Stream* container = stream->decoderOwner();
  if (container != stream && !container->mSentence) return container->switchSubSound(request.subSound, true);
  // A sentence starts from its first entry.
  StreamRefillHold hold(stream->mSystem, stream);
  TUNE_RESULT result = stream->setPosition(0, TUNE_TIMEUNIT_PCM);
  return result == TUNE_OK ? stream->initialFill() : result;
}

void AsyncThread::complete(SoundI* sound, TUNE_RESULT result) {
  AsyncRecord* record = sound->mAsyncRecord;
  bool superseded = false;
  {
    // Under the queue lock: a request queued meanwhile is either seen here or comes after the
    // states below, never between.
    DSPLockGuard queueLock(mCrit);
    // A request of the other stream of a container and its subsound stream keeps its own state.
    const void* waiting = record->mNode.isEmpty() ? nullptr : record->mNode.mNodeData;
    superseded = waiting == sound;
    if (!superseded) {
      record->mResult = result;
      sound->setFlag(SoundI::kBusy);
      const int state = result == TUNE_OK ? TUNE_OPENSTATE_READY : TUNE_OPENSTATE_ERROR;
      sound->mOpenState = state;
      if (sound->mParent && sound->mParent != waiting) sound->mParent->mOpenState = state;
      if (sound->isStream() && sound->mNumSubSounds == 1 && sound->mSubSounds && sound->mSubSounds[0] &&
          sound->mSubSounds[0] != waiting) {
        sound->mSubSounds[0]->mOpenState = state;
      }
    }
  }
  mBusy = false;
  if (superseded) return;
  if (record->mHaveInfo && record->mInfo.nonblockcallback) {
    sound->mUserData = record->mInfo.userdata;
    record->mInfo.nonblockcallback(sound, result);
  }
  sound->clearFlag(SoundI::kBusy);
}

void AsyncThread::callPassCallbacks() {
  // Entries are freed only with the thread: each is read under the lock and called outside it.
  LinkedListNode* node = nullptr;
  {
    DSPLockGuard listLock(mCrit);
    node = mCallbackHead.mNodeNext;
  }
  while (node != &mCallbackHead) {
    const auto* entry = static_cast<const PassCallbackEntry*>(node->mNodeData);
    if (entry->mCallback(entry->mUserData) != TUNE_OK) return;
    DSPLockGuard listLock(mCrit);
    node = node->mNodeNext;
  }
}

TUNE_RESULT AsyncThread::release() {
  {
    std::lock_guard<std::mutex> lock(gAsyncLock);
    mNode.removeNode();
  }
  mRunning = false;
  // The thread ends its pass first: the per-pass callbacks it may be calling go after it.
  TUNE_RESULT result = mThread.closeThread();
  if (mCrit) {
    DSPLockGuard listLock(mCrit);
    while (!mCallbackHead.isEmpty()) {
      auto* entry = static_cast<PassCallbackEntry*>(mCallbackHead.mNodeNext->mNodeData);
      entry->mNode.removeNode();
      entry->~PassCallbackEntry();
      TUNE_MEMORY_FREE(entry);
    }
  }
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
        // A thread with per-pass callbacks stays: they are its callers' for as long as it lives.
        if (thread->mDone.load() && !thread->mBusy.load() && thread->mQueueHead.isEmpty() &&
            thread->mCallbackHead.isEmpty()) {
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
