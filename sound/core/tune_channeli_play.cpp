// Starting and stopping a virtual channel, its end, its sync points and its moves between real and
// emulated voices.
#include <algorithm>

#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channel_stream.h"
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_globals.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

// Cuts the loop mode out of a sound's mode word; play stores the result in each voice's playback
// record.
constexpr uint32_t kLoopBits = TUNE_LOOP_OFF | TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI;

// The library's shared generator: 15 random bits.
float nextRandom() {
  // Advances the seed shared through gGlobal, so each call affects the next draw for every user of
  // that seed. The result is a whole number from 0 to 32767 held in a float, not a fraction;
  // callers scale it themselves.
  gGlobal->mRandomSeed = gGlobal->mRandomSeed * 214013u + 2531011u;
  return static_cast<float>((gGlobal->mRandomSeed >> 16) & 0x7fff);
}

}  // namespace

// Marking both keys unsorted is more than tidying: stopEx tests mSortedNode.mKey afterwards to
// decide whether to let go of the voices. The channel group membership is not touched here; stopEx
// ends it separately through kStopLeaveGroup.
void ChannelI::returnToFreeList() {
  mSortedNode.removeNode();
  mSortedNode.mKey = kUnsorted;
  mSoundGroupNode.removeNode();
  mSoundGroupNode.mKey = kUnsorted;
  mNode.removeNode();
  mInUse = false;
  if (mSystem) mNode.addBefore(&mSystem->mChannelFreeHead);
}

TUNE_RESULT ChannelI::setDefaults(SoundI* sound) {
  float frequency = 44100.0f, volume = 1.0f, pan = 0.0f;
  int priority = kDefaultPriority;
  sound->getDefaults(&frequency, &volume, &pan, &priority);
  // The random factor runs from -1 to just under 1. With a frequency of 44100 and a variation of
  // 1000, a draw of 0 gives 43100, 16384 gives 44100 and 32767 gives just under 45100. A variation
  // of zero or less draws no number, so the shared seed does not move.
  if (sound->mFrequencyVariation > 0.0f) {
    frequency += sound->mFrequencyVariation * (-1.0f + nextRandom() * 2.0f / 32768.0f);
  }
  if (sound->mVolumeVariation > 0.0f) {
    volume += sound->mVolumeVariation * (-1.0f + nextRandom() * 2.0f / 32768.0f);
  }
  if (sound->mPanVariation > 0.0f) pan += sound->mPanVariation * (-2.0f + nextRandom() * 4.0f / 32768.0f);
  mPriority = priority;
  TUNE_RESULT result = setFrequency(frequency);
  if (result == TUNE_OK) result = setVolume(volume, false);
  if (result == TUNE_OK) result = setPan(pan, true);
  return result;
}

// Called by play and playDSP only when they reset, before any voice is set up. A null sound means
// a DSP unit is about to play. kStarting and kStopPending are left alone: the play sets the first
// later, and startRealChannels clears the second.
void ChannelI::resetForPlay(SoundI* sound) {
  mSyncPointCursor = nullptr;
  setChannelGroup(mSystem->mMasterChannelGroup, false);
  // The speaker mode is taken once per play, so the channel's level matrix rows are read by the
  // mode the play began with.
  mSpeakerMode = mSystem->mSpeakerMode;
  mFlags &= ~(kPaused | kMuted | kMutedInEffect | k3DChanged | kVirtual | kPausedByDelay);
  std::fill(std::begin(mInputLevels), std::end(mInputLevels), 1.0f);
  mLowPassGain = mDirectGain = mDistanceAttenuation = mDopplerFactor = mConeGain = 1.0f;
  m3DLevel = mDopplerLevel = 1.0f;
  mEndDelay = 0;
  mDSPClockEnd = mDSPClockPause = 0;
  mDSPClockStart = mSystem->getSampleClock();
  mOcclusionDirect = mOcclusionReverb = 0.0f;
  mOcclusionDirectTarget = mOcclusionReverbTarget = 0.0f;
  mDistance = 0.0f;
  mConeOrientation[0] = mConeOrientation[1] = 0.0f;
  mConeOrientation[2] = 1.0f;
  resetReverbProperties();
  if (!sound) {
    // A unit has no 3-D settings of its own: the defaults of a channel that plays nothing.
    mMinDistance = 1.0f;
    mMaxDistance = 1.0e9f;
    mConeInsideAngle = mConeOutsideAngle = 360.0f;
    mConeOutsideVolume = 1.0f;
    mRolloffPoints = nullptr;
    mRolloffCount = 0;
    return;
  }
  mMinDistance = sound->mMinDistance;
  mMaxDistance = sound->mMaxDistance;
  mConeInsideAngle = sound->mConeInsideAngle;
  mConeOutsideAngle = sound->mConeOutsideAngle;
  mConeOutsideVolume = sound->mConeOutsideVolume;
  // The channel borrows the sound's rolloff array rather than copying it, so the array must stay
  // alive and in place while the channel uses it.
  mRolloffPoints = sound->mRolloffPoints;
  mRolloffCount = sound->mRolloffCount;
}

// Stops at the first voice that fails, leaving the earlier ones started and kStopPending
// unchanged. The caller gets the error and has to stop the channel.
TUNE_RESULT ChannelI::startRealChannels() {
  for (int i = 0; i < mNumRealChannels; ++i) {
    ChannelReal* real = mRealChannel[i];
    if (!real) continue;
    // The voice is marked as playing before start() runs. Clearing kStopped matters to stopEx and
    // isPlaying, which both take that flag on voice 0 to mean the channel is silent.
    real->mFlags =
        (real->mFlags & ~(ChannelReal::kStopped | ChannelReal::kNotStarted)) | ChannelReal::kPlaying;
    TUNE_RESULT result = real->start();
    if (result != TUNE_OK) return result;
  }
  mFlags &= ~kStopPending;
  return TUNE_OK;
}

TUNE_RESULT ChannelI::playDSP(DSPI* dsp, bool paused, bool reset) {
  if (!dsp) return TUNE_ERR_INVALID_PARAM;
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  if (reset) resetForPlay(nullptr);
  for (int i = 0; i < mNumRealChannels; ++i) {
    ChannelReal* real = mRealChannel[i];
    if (!real) continue;
    // A voice carries either a sound or a unit. setVirtual recognises a unit's play by exactly
    // this pair, a null mSound with a set mDSP.
    real->mSound = nullptr;
    real->mDSP = dsp;
    real->mIndex = i;
    real->mMode = TUNE_SOFTWARE_MIX | TUNE_2D | TUNE_LOOP_OFF;
    real->mPlayback.mLoopMode = TUNE_LOOP_OFF;
    real->mPlayback.mLoopStart = real->mPlayback.mLoopLength = 0;
    real->mPlayback.mLoopCount = 0;
    real->mParent = this;
    real->mFlags |= ChannelReal::kSetUp;
    TUNE_RESULT result = real->allocDSP(dsp);
    if (result != TUNE_OK) return result;
  }
  // The play is held paused while its settings are applied and its voices started. The caller's
  // own choice is honoured only at the end, by setPaused(false).
  mFlags |= kStarting | kPaused;
  forEachRealPaused(true);
  if (reset) {
    mFadeVolume = mFadeTarget = mStartVolume = 1.0f;
    float frequency = 44100.0f, volume = 1.0f, pan = 0.0f;
    int priority = kDefaultPriority;
    dsp->getDefaults(&frequency, &volume, &pan, &priority);
    mPriority = priority;
    TUNE_RESULT result = setFrequency(frequency);
    if (result == TUNE_OK) result = setVolume(volume, false);
    if (result == TUNE_OK) result = setPan(pan, true);
    if (result != TUNE_OK) return result;
  }
  TUNE_RESULT result = startRealChannels();
  if (result != TUNE_OK) return result;
  // The channel's own mute setting is passed back unchanged; the call is there so that the setting
  // is applied again under a muted master group.
  if (reset && mSystem->mMasterChannelGroup && mSystem->mMasterChannelGroup->mMute) {
    setMute((mFlags & kMuted) != 0);
  }
  if (!paused) return setPaused(false);
  return TUNE_OK;
}

TUNE_RESULT ChannelI::play(SoundI* sound, bool paused, bool reset, bool startMuted) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  if (!mRealChannel[0]) return TUNE_ERR_INVALID_HANDLE;
  // A parent plays only as a sentence of its subsounds; its subsounds are played one by one.
  if (sound->mNumSubSounds > 0 && (!sound->mSentence || sound->mSentenceLength < 1))
    return TUNE_ERR_SUBSOUNDS;

  // moveTo calls with reset false, so the volume, group, 3-D state and other settings of the
  // running play survive a change of voice.
  if (reset) resetForPlay(sound);

  for (int i = 0; i < mNumRealChannels; ++i) {
    ChannelReal* real = mRealChannel[i];
    if (!real) continue;
    real->mSound = sound;
    real->mDSP = nullptr;
    real->mIndex = i;
    real->mMode = sound->mMode;
    // These loop values are the sound's own. When moveTo is the caller, it overwrites them
    // afterwards with those of the old voice, since the loop may have been changed or partly
    // counted down.
    real->mPlayback.mLoopMode = sound->mMode & kLoopBits;
    real->mPlayback.mLoopStart = sound->mLoopStart;
    real->mPlayback.mLoopLength = sound->mLoopLength;
    real->mPlayback.mLoopCount = sound->mLoopCount;
    real->mParent = this;
    real->mFlags |= ChannelReal::kSetUp;
    TUNE_RESULT result = real->alloc();
    if (result != TUNE_OK) return result;
  }

  mFlags |= kStarting | kPaused;
  forEachRealPaused(true);

  if (reset) {
    // startMuted counts only together with reset. It starts the fade at silence and keeps the
    // target there too, so the volume stays down until something raises the target.
    mFadeVolume = mFadeTarget = mStartVolume = startMuted ? 0.0f : 1.0f;
    TUNE_RESULT result = setDefaults(sound);
    if (result != TUNE_OK) return result;
  }

  TUNE_RESULT started = startRealChannels();
  if (started != TUNE_OK) return started;

  if (sound->mSoundGroup) {
    SoundGroupI* group = sound->mSoundGroup;
    lockSounds();
    // The group is unlinked before it is linked in again, so one that is already active moves to
    // the front of the list instead of appearing twice. The sound lock covers both steps.
    group->mNode.removeNode();
    group->mNode.addAfter(&mSystem->mSoundGroupActiveHead);
    unlockSounds();
  }
  if (reset) {
    if (is3D()) {
      // A 3-D sound starts at the first listener's position and at rest, until the caller gives it
      // a position of its own.
      mFlags |= k3DChanged;
      std::copy(std::begin(mSystem->mListener[0].mPosition), std::end(mSystem->mListener[0].mPosition),
                mPosition3D);
      std::fill(std::begin(mVelocity3D), std::end(mVelocity3D), 0.0f);
    }
    if (mSystem->mMasterChannelGroup && mSystem->mMasterChannelGroup->mMute) setMute((mFlags & kMuted) != 0);
  }
  if (sound->mNumSyncPoints > 0) {
    // The cursor's direction depends on the sign of mFrequency, so on a fresh play this has to
    // come after setDefaults has set the frequency.
    placeSyncPointCursor(sound, 0);
    mSyncPointLastPosition = 0;
  }
  if (!paused) return setPaused(false);
  return TUNE_OK;
}

// Pauses or resumes the voices only. The channel's kPaused flag is not changed, so callers set it
// themselves.
void ChannelI::forEachRealPaused(bool paused) {
  for (int i = 0; i < mNumRealChannels; ++i) {
    if (mRealChannel[i]) mRealChannel[i]->setPaused(paused);
  }
}

// Each option bit switches on one step, and the order of the steps is fixed: sync points, voices,
// lists, end callback, then the links to the sound, the handle and the speaker levels.
TUNE_RESULT ChannelI::stopEx(unsigned options) {
  ChannelReal* first = mRealChannel[0];
  if (!first || (first->mFlags & ChannelReal::kStopped)) {
    // Already silent: only the lists and the handle are put right. A channel without a voice (a
    // free one, named by a handle that checks no reuse count) has nothing to stop.
    if ((options & kStopReturnToFree) && mInUse) returnToFreeList();
    if (options & kStopRefreshHandle) updateHandle(false);
    return first ? TUNE_OK : TUNE_ERR_INVALID_HANDLE;
  }
  // Nothing is stopped yet: the voices, the lists and the handle stay as they are, and the result
  // is still TUNE_OK. Callers that need the channel at once leave out kStopHonourDelay.
  if ((options & kStopHonourDelay) && mEndDelay) {
    mFlags |= kStopPending;
    return TUNE_OK;
  }
  // Must come before the voices are stopped, because it reads the play position from voice 0 and
  // needs the sound that is still attached.
  if (options & kStopRunSyncPoints) runSyncPoints();
  for (int i = 0; i < mNumRealChannels; ++i) {
    ChannelReal* real = mRealChannel[i];
    if (!real) continue;
    real->markStopped();
  }
  if (options & kStopLeaveGroup) setChannelGroup(nullptr, false);
  for (int i = 0; i < mNumRealChannels; ++i) {
    if (mRealChannel[i]) mRealChannel[i]->stop();
  }
  if (options & kStopReturnToFree) {
    returnToFreeList();
    mEndDelay = 0;
    mDSPClockStart = 0;
    mAddedDSP = nullptr;
    mFlags &= ~kVirtualWhileStarting;
  }
  mFlags &= ~(kStarting | kInputLevels);
  // The callback runs before the voices drop their sound and before the handle is refreshed, so it
  // can still ask what ended. mCallback itself is cleared only after this call.
  if (options & kStopCallEnd) callCallback(kCallbackEnd, nullptr, nullptr);
  for (int i = 0; i < mNumRealChannels; ++i) {
    if (!mRealChannel[i]) continue;
    mRealChannel[i]->mSound = nullptr;
    mRealChannel[i]->mDSP = nullptr;
    mRealChannel[i]->mParent = nullptr;
  }
  // The key is unsorted after returnToFreeList, or when isPlaying has already moved an ended
  // channel to the tail. A channel taken over while still sorted keeps its voice pointers, and
  // kStopClearCallback then has no effect.
  if (mSortedNode.mKey == kUnsorted) {
    std::fill(std::begin(mRealChannel), std::end(mRealChannel), nullptr);
    if (options & kStopClearCallback) {
      mCallback = nullptr;
      mSyncPointCursor = nullptr;
    }
  }
  // The handle of the ended play goes stale whether the channel is freed or taken at once.
  if (options & kStopRefreshHandle) updateHandle(false);
  // The level matrix belongs to the system's pool, so it is given back and the pointer cleared.
  // kStopKeepLevels leaves it with the channel.
  if (!(options & kStopKeepLevels) && mLevels && mSystem) {
    mSystem->mSpeakerLevelsPool.freeLevels(mLevels);
    mLevels = nullptr;
  }
  return TUNE_OK;
}

bool ChannelI::anyVoicePlays() const {
  for (int i = 0; i < mNumRealChannels; ++i) {
    bool real = false;
    if (mRealChannel[i]) mRealChannel[i]->isPlaying(&real, true);
    if (real) return true;
  }
  return false;
}

// More than a query: it may mark a stop as pending or move an ended channel in the lists. It
// neither stops the channel nor calls the end callback.
TUNE_RESULT ChannelI::isPlaying(bool* playing) {
  if (!playing) return TUNE_ERR_INVALID_PARAM;
  ChannelReal* first = mRealChannel[0];
  if (!first) return TUNE_ERR_INVALID_HANDLE;
  *playing = false;
  if (first->mFlags & ChannelReal::kStopped) return TUNE_OK;
  if (anyVoicePlays()) {
    *playing = true;
    return TUNE_OK;
  }
  // The voices have run out but the end delay has not been served, so the channel still counts as
  // playing.
  if (mEndDelay) {
    mFlags |= kStopPending;
    *playing = true;
    return TUNE_OK;
  }
  // Ended: to the tail of the lists, where a play that finds no free channel looks first.
  sortInto(&mSystem->mChannelSortedHead, &mSortedNode, kUnsorted);
  SoundI* sound = currentSound();
  if (sound && sound->mSoundGroup) sortInto(&sound->mSoundGroup->mChannelHead, &mSoundGroupNode, kUnsorted);
  return TUNE_OK;
}

TUNE_RESULT ChannelI::runSyncPoints() {
  SoundI* sound = currentSound();
  // A null cursor means the sound has no sync points. A cursor equal to the list head means that
  // none is left in this direction.
  if (!sound || !mSyncPointCursor || !mRealChannel[0]) return TUNE_OK;
  uint32_t position = 0;
  mRealChannel[0]->getPosition(&position, TUNE_TIMEUNIT_PCM);
  const LinkedListNode* head = &sound->mSyncPointHead;
  const LinkedListNode* n = mSyncPointCursor;
  // Calls every point from the cursor whose offset lies below the limit.
  auto walk = [&](uint64_t limit) {
    while (n != head) {
      const auto* point = static_cast<const SyncPoint*>(n->mNodeData);
      if (point->mOffset >= limit) break;
      // A negative index fits every subsound. A point of another subsound is passed over without a
      // call, but the cursor still moves beyond it.
      if (point->mSubSoundIndex < 0 || point->mSubSoundIndex == sound->mSubSoundIndex) {
        callCallback(kCallbackSyncPoint, reinterpret_cast<void*>(static_cast<intptr_t>(point->mIndex)),
                     nullptr);
      }
      n = n->mNodeNext;
    }
  };
  // Backwards: every point from the cursor whose offset lies above the limit.
  auto walkBack = [&](int64_t limit) {
    // The limit is signed so that -1 can stand for "no limit"; a point at offset 0 is then still
    // called.
    while (n != head) {
      const auto* point = static_cast<const SyncPoint*>(n->mNodeData);
      if (static_cast<int64_t>(point->mOffset) <= limit) break;
      if (point->mSubSoundIndex < 0 || point->mSubSoundIndex == sound->mSubSoundIndex) {
        callCallback(kCallbackSyncPoint, reinterpret_cast<void*>(static_cast<intptr_t>(point->mIndex)),
                     nullptr);
      }
      n = n->mNodePrev;
    }
  };
  if (mFrequency >= 0.0f) {
    // With points at 100 and 900, a last position of 800 and a position now of 200, the first walk
    // calls 900. The cursor then restarts at the front, and the walk to 200 calls 100 and stops at
    // 900.
    if (position < mSyncPointLastPosition) {  // the play position wrapped (a loop)
      walk(UINT64_MAX);
      n = head->mNodeNext;
    }
    // The limit itself is excluded: a point at 1000 is not called when the position is exactly
    // 1000, but on the next run that finds the play further on.
    walk(position);
  } else {
    // Backward play that begins at 0 also passes here once: its first position near the end is
    // above 0, so the cursor moves to the last point.
    if (position > mSyncPointLastPosition) {  // wrapped from the loop start to its end
      walkBack(-1);
      n = head->mNodePrev;
    }
    walkBack(position);
  }
  mSyncPointCursor = n;
  mSyncPointLastPosition = position;
  return TUNE_OK;
}

TUNE_RESULT ChannelI::addDSP(DSPI* dsp) {
  if (!dsp) return TUNE_ERR_INVALID_PARAM;
  ChannelReal* first = mRealChannel[0];
  if (!first) return TUNE_ERR_INVALID_HANDLE;
  DSPI* head = nullptr;
  TUNE_RESULT result = first->getDSPHead(&head);
  if (result != TUNE_OK) return result;
  if (!head) return TUNE_ERR_NEEDSSOFTWARE;
  result = static_cast<TUNE_RESULT>(head->insertInputBetween(dsp, 0, false, nullptr));
  // Recorded only once the unit is in place, because moveTo inserts whatever is recorded here on
  // the next voice.
  if (result == TUNE_OK) mAddedDSP = dsp;
  return result;
}

void ChannelI::placeSyncPointCursor(SoundI* sound, uint32_t position) {
  // The next point the play reaches in its direction; the list head when none is left.
  const LinkedListNode* head = &sound->mSyncPointHead;
  // Relies on the list being in ascending order of offset. With points at 100 and 500 and a
  // position of 300, forward play gets 500 and backward play gets 100; a point exactly at the
  // position is chosen either way.
  const LinkedListNode* n = head->mNodeNext;
  if (mFrequency >= 0.0f) {
    while (n != head && static_cast<const SyncPoint*>(n->mNodeData)->mOffset < position) n = n->mNodeNext;
  } else {
    n = head->mNodePrev;
    while (n != head && static_cast<const SyncPoint*>(n->mNodeData)->mOffset > position) n = n->mNodePrev;
  }
  mSyncPointCursor = sound->mNumSyncPoints > 0 ? n : nullptr;
}

// Passing false only clears the flag; the voice is not changed here. Passing true moves the sound
// to an emulated voice unless it already has one.
TUNE_RESULT ChannelI::setVirtual(bool wanted) {
  if (!wanted) {
    mFlags &= ~kVirtual;
    return TUNE_OK;
  }
  if (mFlags & kVirtual) return TUNE_OK;
  ChannelReal* first = mRealChannel[0];
  // A played DSP unit keeps its voice: an emulated one has nothing to follow it with.
  if (first && !first->mSound && first->mDSP) return TUNE_OK;
  mFlags |= kVirtual;
  if (!first || first->isVirtual()) return TUNE_OK;
  if (!mSystem->mEmulated) return TUNE_ERR_CHANNEL_ALLOC;
  ChannelReal* emulated = nullptr;
  TUNE_RESULT result = mSystem->mEmulated->getFreeChannel(first->mMode, &emulated, 1, nullptr);
  // Without an emulated voice the sound stays on its present one, so the flag is taken back.
  if (result != TUNE_OK) {
    mFlags &= ~kVirtual;
    return result;
  }
  return moveTo(emulated);
}

// The old voices are stopped directly and not through stopEx, so the handle stays valid, the
// channel keeps its place in the lists and no end callback is made.
TUNE_RESULT ChannelI::moveTo(ChannelReal* voice) {
  ChannelReal* first = mRealChannel[0];
  SoundI* sound = currentSound();
  if (!first || !sound || !voice) return TUNE_ERR_INTERNAL;
  // What the new voice must continue from.
  uint32_t position = 0;
  first->getPosition(&position, TUNE_TIMEUNIT_PCM);
  // Copied by value, because the old voice is torn down before the new one is set up.
  const ChannelPlaybackRecord loop = first->mPlayback;
  const uint32_t mode = first->mMode;
  // Both flags are read now because play sets them again below.
  const bool starting = (mFlags & kStarting) != 0;
  const bool paused = (mFlags & kPaused) != 0;
  // The caller's reverb records, which the old voice's stop resets.
  const int reverbChannel = reverbIndex();
  ReverbI& reverbs = mSystem->mReverbGlobal;
  TUNE_REVERB_CHANNELPROPERTIES reverb[ReverbI::kNumInstances] = {};
  bool reverbKept[ReverbI::kNumInstances] = {};
  for (int i = 0; i < ReverbI::kNumInstances && reverbChannel >= 0; ++i) {
    reverbKept[i] = reverbs.getChannelProperties(i, reverbChannel, &reverb[i], nullptr) == TUNE_OK;
  }
  for (int i = 0; i < mNumRealChannels; ++i) {
    ChannelReal* real = mRealChannel[i];
    if (!real) continue;
    real->mFlags =
        (real->mFlags & ~(ChannelReal::kAllocated | ChannelReal::kPlaying)) | ChannelReal::kStopped;
    real->stop();
    real->mSound = nullptr;
    real->mParent = nullptr;
    mRealChannel[i] = nullptr;
  }
  // The sound goes on with a single voice, however many it had before.
  mNumRealChannels = 1;
  mRealChannel[0] = voice;
  voice->mIndex = 0;
  TUNE_RESULT result = play(sound, true, false, false);
  if (result != TUNE_OK) return result;
  voice->mMode = mode;
  voice->mPlayback = loop;
  for (int i = 0; i < ReverbI::kNumInstances; ++i) {
    // The new voice's send connections stay; the volume below brings the sends up to date.
    if (reverbKept[i]) reverbs.setChannelProperties(i, reverbChannel, &reverb[i], nullptr);
  }
  // play without reset applies no levels, so the channel's stored volume, frequency and pan or
  // speaker levels are passed on to the new voice here.
  setVolume(mVolume, true);
  setFrequency(mFrequency);
  apply2DLevels();
  // A place the heard voice's decoder refuses (a compressed sample's damaged stretch, which the
  // emulated voice went through unheard) ends the sound there, as reading through it would have.
  if (voice->setPosition(position, TUNE_TIMEUNIT_PCM) != TUNE_OK && !voice->isVirtual()) voice->endHere();
  if (mAddedDSP) {
    // The added unit follows onto the new voice's head.
    DSPI* added = mAddedDSP;
    // Cleared first, so that a failed insertion leaves no unit recorded; addDSP records it again
    // on success.
    mAddedDSP = nullptr;
    result = addDSP(added);
    if (result != TUNE_OK) return result;
  }
  const bool nowVirtual = voice->isVirtual();
  callCallback(kCallbackVirtual, reinterpret_cast<void*>(static_cast<intptr_t>(nowVirtual)), nullptr);
  // Remembers that the sound went to an emulated voice before its start was complete; the flag is
  // dropped once it gets a real one.
  if (starting && nowVirtual) mFlags |= kVirtualWhileStarting;
  if (!nowVirtual) mFlags &= ~kVirtualWhileStarting;
  mFlags &= ~kStarting;
  // play left the channel paused, so the state saved at the top is put back last, when position,
  // levels and added unit are in place.
  return setPaused(paused);
}

}  // namespace TUNE
