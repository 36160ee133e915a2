// Real channels: the output-level voices a virtual channel drives, and the pool each output keeps
// them in. ChannelReal is the base of every kind (software-mixed, silent emulated, stream); its
// operations do nothing or keep only the flags unless a kind overrides them.
#pragma once

#include <cstdint>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_wavetable.h"

namespace TUNE {

class ChannelGroupI;
class ChannelI;
class ChannelPool;
class DSPI;
class Output;
class SoundI;
class SystemI;
struct TUNE_REVERB_CHANNELPROPERTIES;

class ChannelReal {
 public:
  enum Flags : uint32_t {
    kAllocated = 0x10,
    kPaused = 0x20,
    kPlaying = 0x40,
    kStopped = 0x80,
    kNotStarted = 0x100,
    kReserved = 0x1000,
    kSetUp = 0x2000,
  };
  static constexpr float kDefaultMaxFrequency = 1000000.0f;
  static constexpr float kDefaultMinFrequency = 100.0f;

  ChannelReal() = default;
  virtual ~ChannelReal() = default;
  ChannelReal(const ChannelReal&) = delete;
  ChannelReal& operator=(const ChannelReal&) = delete;

  // The 3-D panning hook of the channel update.
  virtual TUNE_RESULT update3D() { return TUNE_OK; }
  virtual bool hasInnerChannels() const { return false; }
  // Moves the channel's DSP head from one group's target unit to another's.
  virtual TUNE_RESULT changeGroup(ChannelGroupI*, ChannelGroupI*, bool) { return TUNE_OK; }
  virtual TUNE_RESULT init(int index, SystemI* system, Output* output);
  virtual TUNE_RESULT close() { return stop(); }
  // Sets the channel up for the sound its virtual channel gave it.
  virtual TUNE_RESULT alloc();
  // Sets the channel up to play a DSP unit's output instead of a sound.
  virtual TUNE_RESULT allocDSP(DSPI*) { return ChannelReal::alloc(); }
  virtual TUNE_RESULT start() { return TUNE_OK; }
  // Per-frame work with the elapsed milliseconds.
  virtual TUNE_RESULT update(uint64_t) { return TUNE_OK; }
  // The stream refill step of the stream thread.
  virtual TUNE_RESULT updateStream() { return TUNE_OK; }
  virtual TUNE_RESULT stop();
  // Marks the channel stopped: no longer allocated, playing, paused or waiting to start.
  void markStopped() { mFlags = (mFlags & ~(kAllocated | kPlaying | kPaused | kNotStarted)) | kStopped; }
  virtual TUNE_RESULT setPaused(bool paused);
  virtual TUNE_RESULT getPaused(bool* paused);
  virtual TUNE_RESULT setVolume(float) { return TUNE_OK; }
  virtual TUNE_RESULT setFrequency(float) { return TUNE_OK; }
  virtual TUNE_RESULT setPan(float, float) { return TUNE_OK; }
  // Start, end and pause on the system's sample clock (0: none); kinds without a mixer ignore them.
  virtual TUNE_RESULT setDSPClockDelay(uint64_t /*start*/, uint64_t /*end*/, uint64_t /*pause*/) {
    return TUNE_OK;
  }
  // Eight speaker levels turned into one volume and one pan (for kinds with only those two).
  virtual TUNE_RESULT setSpeakerMix(const float levels[8]);
  // The levels of one output (a row of the owning channel's level matrix, ChannelI::outputRowOf),
  // one per input channel.
  virtual TUNE_RESULT setSpeakerLevels(int outputRow, const float* levels, int count);
  virtual TUNE_RESULT updateSpeakerLevels(float volume);
  virtual TUNE_RESULT setPosition(uint32_t position, uint32_t unit);
  virtual TUNE_RESULT getPosition(uint32_t* position, uint32_t unit);
  // Ends the sound where the voice stands, as the end of its data would: it plays nothing more and
  // reports its end (a decoder that refused the place the voice was to go on from).
  virtual void endHere() {}
  // Loop region in PCM samples: start and length.
  virtual TUNE_RESULT setLoopPoints(uint32_t start, uint32_t length);
  virtual TUNE_RESULT setLoopCount(int count);
  virtual TUNE_RESULT getLoopCount(int* count);
  virtual TUNE_RESULT isPlaying(bool* playing, bool includeVirtual = true);
  virtual bool isVirtual() const { return false; }
  // The channel's send records in the system's main reverb: the whole record goes to every
  // instance its flags name (0x10 << instance; none named: instance 0), the others take only its
  // direct level. A failure is returned only when at most one instance was named.
  virtual TUNE_RESULT setReverbProperties(const TUNE_REVERB_CHANNELPROPERTIES* properties);
  // The record of the first instance the flags name (instance 0 when none).
  virtual TUNE_RESULT getReverbProperties(TUNE_REVERB_CHANNELPROPERTIES* properties);
  // The spectrum and the latest samples of one channel of what the channel plays (the queries of
  // DSPFilter); 51 without the software mixer.
  virtual TUNE_RESULT getSpectrum(float* /*values*/, int /*count*/, int /*channel*/, int /*window*/) {
    return TUNE_ERR_NEEDSSOFTWARE;
  }
  virtual TUNE_RESULT getRecentSamples(float* /*values*/, int /*count*/, int /*channel*/) {
    return TUNE_ERR_NEEDSSOFTWARE;
  }
  virtual TUNE_RESULT getDSPHead(DSPI** head);
  virtual TUNE_RESULT setMode(uint32_t mode);

  // A position in milliseconds, PCM samples or PCM bytes as PCM samples of the sound; 25 for other
  // units. Not clamped.
  TUNE_RESULT toPCM(uint32_t position, uint32_t unit, uint64_t* pcm) const;
  TUNE_RESULT fromPCM(uint32_t pcm, uint32_t unit, uint32_t* position) const;
  bool hasFlag(uint32_t flag) const { return (mFlags & flag) != 0; }

  ChannelPool* mPool = nullptr;
  int mIndex = 0;  // within its virtual channel
  int mPoolIndex = 0;
  ChannelI* mParent = nullptr;
  SoundI* mSound = nullptr;
  DSPI* mDSP = nullptr;
  SystemI* mSystem = nullptr;
  Output* mOutput = nullptr;
  uint32_t mMode = 0;
  uint32_t mFlags = 0;
  // Loop mode, count and region in the form the wavetable reads.
  ChannelPlaybackRecord mPlayback;
  float mMaxFrequency = kDefaultMaxFrequency;
  float mMinFrequency = kDefaultMinFrequency;
  int mSubChannelIndex = -1;
  bool mCounted = false;  // counted among its pool's channels in use
};

class ChannelPool {
 public:
  // 37 for a negative count, 44 when the array cannot be had.
  TUNE_RESULT init(SystemI* system, Output* output, int count);
  // Stores the channel at the index and runs its init.
  TUNE_RESULT setChannel(int index, ChannelReal* channel);
  // Takes `wanted` free channels (index -1) or the channel at a given index; 10 when not enough.
  TUNE_RESULT allocateChannel(ChannelReal** out, int index, int wanted, int* found, bool allowReserved);
  TUNE_RESULT getNumChannels(int* count) const;
  TUNE_RESULT getChannelsInUse(int* count) const;
  // Closes and frees every channel, the array and the pool.
  TUNE_RESULT release();

  int mNumChannels = 0;
  int mChannelsInUse = 0;
  SystemI* mSystem = nullptr;
  Output* mOutput = nullptr;
  ChannelReal** mChannel = nullptr;
};

// Makes the software pool (`count` software channels) and the emulated pool of a system's outputs;
// each frees what it made when it fails.
TUNE_RESULT createSoftwareChannelPool(SystemI* system, int count);
TUNE_RESULT createEmulatedChannelPool(SystemI* system, int count);
// Frees both pools (each channel is stopped first).
void releaseChannelPools(SystemI* system);

}  // namespace TUNE
