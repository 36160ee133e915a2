// The system's heartbeat on the game thread, the stream service routine of the stream thread, and
// the watch on the audio device list.
#include <algorithm>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_async.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channel_stream.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_os_output.h"
#include "sound/core/tune_os_time.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_profile.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_stream_refill.h"
#include "sound/core/tune_system.h"

namespace TUNE {

namespace {

uint64_t nowMs() {
  uint64_t now = 0;
  TUNE_OS_Time_GetMs(&now);
  return now;
}

// Holds a lock for a scope when there is one.
class ScopedLock {
 public:
  explicit ScopedLock(TUNE_OS_CRITICALSECTION* lock) : mLock(lock) {
    if (mLock) TUNE_OS_CriticalSection_Enter(mLock);
  }
  ~ScopedLock() {
    if (mLock) TUNE_OS_CriticalSection_Leave(mLock);
  }
  ScopedLock(const ScopedLock&) = delete;
  ScopedLock& operator=(const ScopedLock&) = delete;

 private:
  TUNE_OS_CRITICALSECTION* mLock;
};

}  // namespace

TUNE_RESULT SystemI::update() {
  if (!mInitialised) return TUNE_ERR_UNINITIALIZED;
  mUpdateTimeStamp.stampIn();

  const uint64_t now = nowMs();
  if (!mUpdatedOnce) {
    mLastUpdateTimeMs = now;
    mUpdatedOnce = true;
  }
  const uint64_t elapsed = now >= mLastUpdateTimeMs ? now - mLastUpdateTimeMs : now;
  mLastUpdateTimeMs = now;

  TUNE_RESULT result = update3DReverbs();
  if (result != TUNE_OK) return result;
  result = updateChannels(elapsed);
  if (result != TUNE_OK) return result;
  updateSoundGroups(elapsed);

  if (!mSoftware) {
    gGlobal->mDSPClock += elapsed << 32;
    mDSPClock.fetch_add(elapsed * static_cast<uint64_t>(mOutputRate > 0 ? mOutputRate : 0) / 1000);
  }

  if (mOutput && mOutput->mDescription.update && !mClosing) {
    mUpdateTimeStamp.setPaused(true);
    mOutput->mState.readfrommixer = &Output::mixCallback;
    result = mOutput->mDescription.update(&mOutput->mState);
    mUpdateTimeStamp.setPaused(false);
    if (result != TUNE_OK) return result;
  }

  result = checkDriverList(true);
  if (result != TUNE_OK) return result;
  if (mOutput && mOutput->mRecordNumActive > 0) {
    result = mOutput->recordStopAll(true);
    if (result != TUNE_OK) return result;
  }
  for (TUNE_LISTENER& listener : mListener) {
    listener.mMoved = false;
    listener.mRotated = false;
  }
  mGeometryMgr.clearChanged();
  // Non-blocking open threads that have nothing left to do.
  result = AsyncThread::releaseIdleOwned();
  if (result != TUNE_OK) return result;
  mUpdateTimeStamp.stampOut(TimeStamp::kSmoothing);

  if (mInitFlags & TUNE_INIT_STREAMS_IN_UPDATE) updateStreams();
  if ((mInitFlags & TUNE_INIT_UPDATE_WAKES_MIXER) && mOutput && mOutput->mDescription.polling && !mClosing) {
    static_cast<OutputPolled*>(mOutput)->wakeupThread();
  }
  if ((mInitFlags & TUNE_INIT_PROFILE) && gGlobal->mProfiler) {
    return gGlobal->mProfiler->update(this, static_cast<uint32_t>(elapsed));
  }
  return TUNE_OK;
}

TUNE_RESULT SystemI::updateStreams() {
  mStreamTimeStamp.stampIn();
  if (mStreamListCrit) TUNE_OS_CriticalSection_Enter(mStreamListCrit);
  // Each stream decodes with the list lock left, so the list may change meanwhile: the cursor in
  // the system keeps the walk valid (a stream leaving the list moves it on).
  for (mStreamListCurrent = mStreamListHead.mNodeNext; mStreamListCurrent != &mStreamListHead;
       mStreamListCurrent = mStreamListNext) {
    LinkedListNode* node = mStreamListCurrent;
    mStreamListNext = node->mNodeNext;
    // Only stream channels join the list.
    auto* channel = static_cast<ChannelStream*>(node->mNodeData);
    if (mStreamListCrit) TUNE_OS_CriticalSection_Leave(mStreamListCrit);
    // The refill is marked under the stream-update lock, but runs with that lock left: a caller
    // working on another stream never waits for this one's decode (which may wait on a server).
    Stream* refilled = nullptr;
    {
      ScopedLock updateLock(mStreamUpdateCrit);
      // A stream stopped while the list lock was left is no longer listed: it is not refilled; nor
      // is one a caller works on now (it is taken up again on the next pass).
      bool listed = true;
      {
        ScopedLock listLock(mStreamListCrit);
        listed = !node->isEmpty();
      }
      if (listed) refilled = StreamRefillHold::beginRefill(this, channel);
    }
    if (refilled) {
      {
        ScopedLock streamLock(mStreamCrit);
        channel->updateStream();
      }
      ScopedLock updateLock(mStreamUpdateCrit);
      StreamRefillHold::endRefill(this);
    }
    if (mStreamListCrit) TUNE_OS_CriticalSection_Enter(mStreamListCrit);
  }
  mStreamListCurrent = mStreamListNext = nullptr;
  if (mStreamListCrit) TUNE_OS_CriticalSection_Leave(mStreamListCrit);
  mStreamTimeStamp.stampOut(TimeStamp::kSmoothing);
  return TUNE_OK;
}

TUNE_RESULT SystemI::updateSoundGroups(uint64_t elapsedMs) {
  ScopedLock lock(gSystemCrit);
  for (LinkedListNode* g = mSoundGroupActiveHead.mNodeNext; g != &mSoundGroupActiveHead;) {
    LinkedListNode* nextGroup = g->mNodeNext;
    auto* group = static_cast<SoundGroupI*>(g->mNodeData);
    int playing = 0;
    for (LinkedListNode* n = group->mChannelHead.mNodeNext; n != &group->mChannelHead; n = n->mNodeNext) {
      auto* channel = static_cast<ChannelI*>(n->mNodeData);
      if (!channel->mRealChannel[0] || (channel->mRealChannel[0]->mFlags & ChannelReal::kStopped)) continue;
      ++playing;
      // Muting behaviour: members past the audible limit fade out, the others fade in.
      if (group->mMaxAudibleBehavior == 1 && group->mMaxAudible >= 0) {
        channel->mFadeTarget = playing > group->mMaxAudible ? 0.0f : 1.0f;
      }
      if (channel->mFadeVolume != channel->mFadeTarget) {
        if (group->mFadeSpeed < 0.001f) {
          channel->mFadeVolume = channel->mFadeTarget;
        } else {
          const float step = static_cast<float>(elapsedMs) / (group->mFadeSpeed * 1000.0f);
          channel->mFadeVolume = channel->mFadeVolume < channel->mFadeTarget
                                     ? std::min(channel->mFadeVolume + step, channel->mFadeTarget)
                                     : std::max(channel->mFadeVolume - step, channel->mFadeTarget);
        }
        channel->setVolume(channel->mVolume, true);
      }
    }
    if (playing == 0) {
      g->removeNode();
      g->addBefore(&mSoundGroupInactiveHead);
    }
    g = nextGroup;
  }
  return TUNE_OK;
}

TUNE_RESULT SystemI::checkDriverList(bool fromUpdate) {
  const uint64_t now = nowMs();
  if (fromUpdate) {
    if (!mCallback) return TUNE_OK;
    if (mDriverCheckedOnce && now - mLastDriverCheckMs < kDriverCheckIntervalMs) {
      if (mDriverListChanged) {
        mDriverListChanged = false;
        mCallback(this, TUNE_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
      }
      return TUNE_OK;
    }
  }
  mLastDriverCheckMs = now;
  mDriverCheckedOnce = true;
  bool changed = false;
  TUNE_RESULT result = TUNE_OS_CheckDriverList(&changed);
  if (result != TUNE_OK) return result;
  if (changed) mDriverListChanged = true;
  if (fromUpdate && mDriverListChanged) {
    mDriverListChanged = false;
    mCallback(this, TUNE_SYSTEM_CALLBACKTYPE_DEVICELISTCHANGED, nullptr, nullptr);
  }
  return TUNE_OK;
}

}  // namespace TUNE
