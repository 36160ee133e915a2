// The virtual channel behind a channel handle. The system owns a fixed array of them; each keeps
// what the caller set (volume, pan, frequency, pause, mute, speaker levels, 3-D state, callback,
// group) and drives the real channels that do the audible work. Its place in the system's
// priority list decides which channel a play takes when none is free.
#pragma once

#include <cstdint>

#include "sound/core/tune.h"
#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_result.h"

namespace TUNE {

class ChannelGroupI;
class ChannelReal;
class ChannelStream;
class DSPI;
class SoundI;
class SystemI;
struct TUNE_REVERB_CHANNELPROPERTIES;

// A list node that carries the sort key of its channel.
struct SortedChannelNode : LinkedListNode {
  uint32_t mKey = 0xFFFFFFFFu;  // unsorted
};

class ChannelI {
 public:
  static constexpr int kMaxRealChannels = 16;
  static constexpr int kNumInputLevels = 16;
  static constexpr uint32_t kUnsorted = 0xFFFFFFFFu;
  static constexpr int kDefaultPriority = 128;

  enum Flags : uint32_t {
    kPaused = 0x1,
    kMuted = 0x2,
    kVirtualWhileStarting = 0x4,
    kMutedInEffect = 0x8,
    k3DChanged = 0x10,
    kVirtual = 0x40,
    kInputLevels = 0x80,
    kStarting = 0x100,
    kPausedByDelay = 0x200,
    kStopPending = 0x400,
  };
  enum StopOption : unsigned {
    kStopRefreshHandle = 0x1,
    kStopReturnToFree = 0x2,
    kStopClearCallback = 0x4,
    kStopCallEnd = 0x8,
    kStopLeaveGroup = 0x10,
    kStopHonourDelay = 0x20,
    kStopRunSyncPoints = 0x40,
    kStopKeepLevels = 0x80,
  };
  static constexpr unsigned kStopPublic = 0x5f;
  static constexpr unsigned kStopEnded = 0x7f;
  static constexpr unsigned kStopTaken = 0x1d;
  static constexpr unsigned kStopFailedStart = 0x56;
  static constexpr unsigned kStopReused = 0x18;
  static constexpr unsigned kStopSound = 0x57;
  enum LevelMode : int { kLevelModePan = 0, kLevelModeSpeakerMix = 1, kLevelModeSpeakerLevels = 2 };
  enum CallbackType : int {
    kCallbackEnd = 0,
    kCallbackVirtual = 1,
    kCallbackSyncPoint = 2,
    kCallbackOcclusion = 3
  };

  ChannelI();
  ~ChannelI();
  ChannelI(const ChannelI&) = delete;
  ChannelI& operator=(const ChannelI&) = delete;

  // Defaults of a channel that plays nothing.
  void init();
  // Channel `index` of `system`, with its first handle.
  void initForSystem(int index, SystemI* system);

  // Turns a handle into its channel: 37, 36, 81 or 11 as the handle rules say.
  static TUNE_RESULT validate(uint32_t handle, ChannelI** channel);
  static uint32_t makeHandle(int systemIndex, int channelIndex, uint32_t count) {
    return (static_cast<uint32_t>(systemIndex) << 28) | (static_cast<uint32_t>(channelIndex) << 16) | count;
  }
  // Raises the reuse count: of the current handle when playing, else of the last play's handle.
  TUNE_RESULT updateHandle(bool playing);

  TUNE_RESULT getUserData(void** data) const;
  TUNE_RESULT setUserData(void* data);
  TUNE_RESULT setCallback(TUNE_CHANNEL_CALLBACK callback);
  TUNE_RESULT getMode(uint32_t* mode) const;
  TUNE_RESULT setMode(uint32_t mode);
  TUNE_RESULT isPlaying(bool* playing);
  // Whether any of its real channels still plays its sound.
  bool anyVoicePlays() const;
  TUNE_RESULT getPaused(bool* paused) const;
  TUNE_RESULT setPaused(bool paused);
  TUNE_RESULT setVolume(float volume, bool force);
  TUNE_RESULT setPan(float pan, bool apply);
  TUNE_RESULT setFrequency(float frequency);
  TUNE_RESULT setMute(bool mute);
  TUNE_RESULT setPosition(uint32_t position, uint32_t unit);
  TUNE_RESULT getPosition(uint32_t* position, uint32_t unit) const;
  TUNE_RESULT setChannelGroup(ChannelGroupI* group, bool reapply);
  TUNE_RESULT setDelay(int type, uint32_t hi, uint32_t lo);
  TUNE_RESULT setSpeakerMix(const float levels[8], bool apply);
  TUNE_RESULT setSpeakerLevels(int speaker, const float* levels, int count, bool apply);
  TUNE_RESULT getSpeakerLevels(int speaker, float* levels, int count) const;
  // The row of the level matrix, an output of the system, that holds a speaker's levels in the
  // speaker mode of the play; -1 for a speaker without an output of its own.
  int outputRowOf(int speaker) const;
  TUNE_RESULT set3DAttributes(const float* position, const float* velocity);
  TUNE_RESULT set3DOcclusion(float direct, float reverb);
  TUNE_RESULT setLoopCount(int count);
  TUNE_RESULT setLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit);
  TUNE_RESULT getAudibility(float* audibility, bool includeFade) const;
  TUNE_RESULT getRealChannels(ChannelReal*** channels, int* count);
  // Reverb sends and the queries of what the channel plays (tune_channeli_reverb.cpp): both go
  // to the real channels that carry the sound (a stream's inner ones); 36 without one.
  TUNE_RESULT setReverbProperties(const TUNE_REVERB_CHANNELPROPERTIES* properties);
  TUNE_RESULT getReverbProperties(TUNE_REVERB_CHANNELPROPERTIES* properties);
  // `count` spectrum magnitudes of one channel of the sound (the last 2 x count frames played).
  TUNE_RESULT getSpectrum(float* values, int count, int channel, int window);
  // The last `count` samples played of one channel of the sound, oldest first.
  TUNE_RESULT getWaveData(float* values, int count, int channel);
  // Forgets the channel's sends to every reverb and gives it the default send records.
  void resetReverbProperties();
  // Where the reverbs keep this channel's send records: its index in its system's channel array;
  // -1 for a channel of no system's array (a music player's voice), which sends to no reverb.
  int reverbIndex() const;

  // Puts `dsp` between the head unit of real channel 0 and its input; the channel keeps it across
  // changes of voice until it stops.
  TUNE_RESULT addDSP(DSPI* dsp);
  TUNE_RESULT play(SoundI* sound, bool paused, bool reset, bool startMuted);
  // Plays a DSP unit's output (resampled by the software channel) in place of a sound.
  TUNE_RESULT playDSP(DSPI* dsp, bool paused, bool reset);
  TUNE_RESULT stop() { return stopEx(kStopPublic); }
  TUNE_RESULT stopEx(unsigned options);
  TUNE_RESULT updatePriority();
  TUNE_RESULT setVirtual(bool wanted);
  // Carries on the present sound, at its position and with its settings, on another voice (a
  // real one, or an emulated one that keeps only the position).
  TUNE_RESULT moveTo(ChannelReal* voice);
  // The per-frame update and the 3-D state (tune_channel_update.cpp).
  TUNE_RESULT update(uint64_t elapsedMs, bool force);
  TUNE_RESULT update3DState();
  // Asks the geometry for the occlusion between the listener and the sound when either moved, and
  // takes the answer as the targets the occlusion fades to (at once when forced); the callback
  // may change them.
  void updateOcclusionTargets(bool force, bool geometryChanged);
  // Calls the sync points between the last run position and the current one.
  TUNE_RESULT runSyncPoints();
  // Points the sync-point cursor at the next point ahead of `position` in the play direction.
  void placeSyncPointCursor(SoundI* sound, uint32_t position);

  // The channel leaves every list and goes back to the system's free list.
  void returnToFreeList();
  bool is3D() const;
  float groupVolume() const;
  float groupPitch() const;
  // Whether any group from the channel's up through its parents is paused or muted.
  bool groupPaused() const;
  bool groupMuted() const;
  SoundI* currentSound() const;
  void callCallback(int type, void* data1, void* data2);

  LinkedListNode mNode;  // in the system's free or used list
  bool mInUse = false;   // in the used list
  SortedChannelNode mSortedNode;
  SortedChannelNode mSoundGroupNode;
  LinkedListNode mGroupNode;  // in the channel group's member list
  int mIndex = 0;
  uint32_t mHandlePlayed = 0;
  uint32_t mHandleCurrent = 0;
  SystemI* mSystem = nullptr;
  int mNumRealChannels = 1;
  ChannelReal* mRealChannel[kMaxRealChannels] = {};
  uint32_t mFlags = 0;
  int mLevelMode = kLevelModePan;
  int mPriority = kDefaultPriority;
  const LinkedListNode* mSyncPointCursor = nullptr;
  uint32_t mSyncPointLastPosition = 0;
  ChannelGroupI* mChannelGroup = nullptr;
  float mFadeVolume = 1.0f;
  float mFadeTarget = 1.0f;
  float mStartVolume = 1.0f;
  uint32_t mEndDelay = 0;
  uint64_t mDSPClockStart = 0;
  uint64_t mDSPClockEnd = 0;
  uint64_t mDSPClockPause = 0;
  float mLowPassGain = 1.0f;
  DSPI* mAddedDSP = nullptr;
  int mSpeakerMode = 0;
  float mVolume = 1.0f;
  float mFrequency = 44100.0f;
  float mPan = 0.0f;
  float mSpeakerMix[8] = {1, 1, 1, 1, 1, 1, 1, 1};
  float mInputLevels[kNumInputLevels];
  float* mLevels = nullptr;  // from the system's speaker level pool
  float mDirectGain = 1.0f;
  float mDistanceAttenuation = 1.0f;
  float mDopplerFactor = 1.0f;
  float mPosition3D[3] = {};
  float mVelocity3D[3] = {};
  float mDistance = 0.0f;
  float mMinDistance = 1.0f;
  float mMaxDistance = 1.0e9f;
  float mConeGain = 1.0f;
  float mConeInsideAngle = 360.0f;
  float mConeOutsideAngle = 360.0f;
  float mConeOutsideVolume = 1.0f;
  float mConeOrientation[3] = {0.0f, 0.0f, 1.0f};
  float mOcclusionDirect = 0.0f;
  float mOcclusionReverb = 0.0f;
  float mOcclusionDirectTarget = 0.0f;
  float mOcclusionReverbTarget = 0.0f;
  float mOtherDirect = 0.0f;
  float mOtherReverb = 0.0f;
  float mOcclusionDirectRate = 0.0f;
  float mOcclusionReverbRate = 0.0f;
  const float* mRolloffPoints = nullptr;  // (distance, gain, unused) triples
  int mRolloffCount = 0;
  float mSpread = 0.0f;
  float m3DLevel = 1.0f;
  float mDopplerLevel = 1.0f;
  TUNE_CHANNEL_CALLBACK mCallback = nullptr;
  void* mUserData = nullptr;
  // The stream record this channel uses when it plays a stream; made on first need.
  ChannelStream* mStreamChannel = nullptr;

 private:
  // Applies the pan, speaker mix or speaker levels of the present level mode.
  TUNE_RESULT apply2DLevels();
  TUNE_RESULT setDefaults(SoundI* sound);
  // The settings a fresh play starts from; the 3-D ones come from the sound when there is one.
  void resetForPlay(SoundI* sound);
  TUNE_RESULT startRealChannels();
  void forEachRealPaused(bool paused);
  void sortInto(LinkedListNode* head, SortedChannelNode* node, uint32_t key);
};

// The public channel operations: each validates the handle and forwards to the virtual channel.
class Channel {
 public:
  static uint32_t handleOf(const Channel* channel) {
    return static_cast<uint32_t>(reinterpret_cast<uintptr_t>(channel));
  }
  static Channel* fromHandle(uint32_t handle) {
    return reinterpret_cast<Channel*>(static_cast<uintptr_t>(handle));
  }

  static TUNE_RESULT getUserData(uint32_t handle, void** data);
  static TUNE_RESULT setUserData(uint32_t handle, void* data);
  static TUNE_RESULT getMode(uint32_t handle, uint32_t* mode);
  static TUNE_RESULT setMode(uint32_t handle, uint32_t mode);
  static TUNE_RESULT isPlaying(uint32_t handle, bool* playing);
  static TUNE_RESULT setCallback(uint32_t handle, TUNE_CHANNEL_CALLBACK callback);
  static TUNE_RESULT setPosition(uint32_t handle, uint32_t position, uint32_t unit);
  static TUNE_RESULT setPan(uint32_t handle, float pan);
  static TUNE_RESULT setFrequency(uint32_t handle, float frequency);
  static TUNE_RESULT setVolume(uint32_t handle, float volume);
  static TUNE_RESULT setPaused(uint32_t handle, bool paused);
  static TUNE_RESULT stop(uint32_t handle);
  static TUNE_RESULT set3DAttributes(uint32_t handle, const float* position, const float* velocity);
};

}  // namespace TUNE
