/*
 * Gives output voices their default behaviour and builds the pools that own them. fillPool()
 * constructs the channels in zeroed memory and setChannel() links and initialises each;
 * allocateChannel() hands out free ones by their flags, and release() takes everything down. A
 * voice's state is kept in mFlags, while mCounted ties alloc() and stop() to the pool's in-use
 * count. Speaker levels are reduced here to one volume and one pan, which take effect where a kind
 * overrides setVolume() and setPan().
 */
#include "sound/core/tune_channel_real.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_channel_emulated.h"
#include "sound/core/tune_channel_software.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"

namespace TUNE {

namespace {

constexpr unsigned kMemoryKindChannel = kMemoryKindNormal;
// The flags of a channel's reverb record that name the instances it is for (0x10 << instance).
constexpr unsigned kReverbInstanceBits = 0xF0u;

float clampUnit(float value) {
  return value < -1.0f ? -1.0f : (value > 1.0f ? 1.0f : value);
}

// The output receives the pool after the last channel's init has succeeded, so a failed build
// leaves the output's pool pointers as they were.
template <typename Kind>
TUNE_RESULT fillPool(SystemI* system, Output* output, int count) {
  if (!output) return TUNE_ERR_UNINITIALIZED;
  void* memory = TUNE_MEMORY_CALLOC(sizeof(ChannelPool), kMemoryKindChannel);
  if (!memory) return TUNE_ERR_MEMORY;
  auto* pool = new (memory) ChannelPool();
  TUNE_RESULT result = pool->init(system, output, count);
  for (int i = 0; result == TUNE_OK && i < count; ++i) {
    void* channelMemory = TUNE_MEMORY_CALLOC(sizeof(Kind), kMemoryKindChannel);
    if (!channelMemory) {
      result = TUNE_ERR_MEMORY;
      break;
    }
    // setChannel() stores the channel before running its init, so one whose init fails is still
    // closed and freed by release(). A kind's close() must therefore cope with units that were not
    // made.
    result = pool->setChannel(i, new (channelMemory) Kind());
  }
  if (result != TUNE_OK) {
    // This frees the pool object itself, so the pointer is dead afterwards. It also works when
    // init() failed, as the channel count is then still 0.
    pool->release();
    return result;
  }
  output->mChannelPool = output->mChannelPool3D = pool;
  return TUNE_OK;
}

}  // namespace

// Kinds call this before making their own units. The parent and the sound are left alone; they
// belong to the virtual channel's setup, not to the pool's.
TUNE_RESULT ChannelReal::init(int index, SystemI* system, Output* output) {
  mPoolIndex = index;
  mSystem = system;
  mOutput = output;
  mPlayback = ChannelPlaybackRecord();
  mSubChannelIndex = -1;
  mFlags = kStopped;
  return TUNE_OK;
}

TUNE_RESULT ChannelReal::alloc() {
  // mCounted guards the count both ways: a second alloc() without a stop() adds nothing, and a
  // second stop() takes nothing off.
  if (mPool && !mCounted) ++mPool->mChannelsInUse;
  mCounted = true;
  return TUNE_OK;
}

TUNE_RESULT ChannelReal::stop() {
  if (mPool && mCounted && mPool->mChannelsInUse > 0) --mPool->mChannelsInUse;
  mCounted = false;
  // Other flags, kReserved among them, survive a stop.
  mFlags = (mFlags & ~(kAllocated | kPaused | kPlaying)) | kStopped;
  return TUNE_OK;
}

TUNE_RESULT ChannelReal::setPaused(bool paused) {
  mFlags = paused ? (mFlags | kPaused) : (mFlags & ~kPaused);
  return TUNE_OK;
}

TUNE_RESULT ChannelReal::getPaused(bool* paused) {
  if (!paused) return TUNE_ERR_INVALID_PARAM;
  *paused = (mFlags & kPaused) != 0;
  return TUNE_OK;
}

TUNE_RESULT ChannelReal::setSpeakerMix(const float levels[8]) {
  // A voice that plays a DSP unit has no sound to take a channel layout from, so it is left alone.
  if (mDSP && !mSound) return TUNE_OK;
  const float volume = mParent ? mParent->mVolume : 1.0f;
  const int channels = mSound ? mSound->mChannels : 1;
  if (mSound && channels > 1) {
    // With a sound of several channels, this voice sits at the fixed pan point of its index and
    // takes that speaker's level alone: index 4 gives pan (-1, -1) and volume levels[4] times the
    // parent's.
    static const float kTable[8][2] = {{-1, 1}, {1, 1}, {0, 1}, {0, 0}, {-1, -1}, {1, -1}, {-1, 0}, {1, 0}};
    if (mIndex >= 8) return TUNE_OK;
    setPan(kTable[mIndex][0], kTable[mIndex][1]);
    setVolume(levels[mIndex] * volume);
    return TUNE_OK;
  }
  float sum = 0.0f;
  for (int i = 0; i < 8; ++i) sum += levels[i];
  // The sum is capped so that many open speakers can't exceed the parent's volume. Levels of 0.5
  // on speakers 0 and 1 alone give full volume, x 0 and y 1.
  setVolume(std::min(sum, 1.0f) * volume);
  const float x = -levels[0] + levels[1] - levels[4] + levels[5] - levels[6] + levels[7];
  const float y = levels[0] + levels[1] + levels[2] - levels[4] - levels[5];
  setPan(clampUnit(x), clampUnit(y));
  return TUNE_OK;
}

TUNE_RESULT ChannelReal::setSpeakerLevels(int outputRow, const float* levels, int count) {
  if (!mParent) return TUNE_OK;
  // The matrix belongs to the parent and is shared by its voices; it is allocated on first use.
  // Success is judged by the pointer.
  if (!mParent->mLevels) {
    mSystem->mSpeakerLevelsPool.allocLevels(&mParent->mLevels);
    if (!mParent->mLevels) return TUNE_ERR_MEMORY;
  }
  const SpeakerLevelsPool& pool = mSystem->mSpeakerLevelsPool;
  if (outputRow < 0 || outputRow >= pool.rows()) return TUNE_ERR_INVALID_PARAM;
  const int columns = pool.rowLength();
  // Levels past the row's end are dropped, so a long input can't run into the next speaker's row.
  for (int i = 0; i < count && i < columns; ++i) {
    mParent->mLevels[outputRow * columns + i] = std::clamp(levels[i], 0.0f, 1.0f);
  }
  return updateSpeakerLevels(mParent->mVolume);
}

TUNE_RESULT ChannelReal::updateSpeakerLevels(float volume) {
  if (!mParent || !mParent->mLevels) return TUNE_OK;
  // This channel's column of the matrix, each speaker's level in its row; a channel past the row's
  // end has no levels.
  const int columns = mSystem->mSpeakerLevelsPool.rowLength();
  const int rows = mSystem->mSpeakerLevelsPool.rows();
  auto level = [&](int speaker) {
    const int row = mParent->outputRowOf(speaker);
    return row >= 0 && row < rows && mIndex >= 0 && mIndex < columns ? mParent->mLevels[row * columns + mIndex]
                                                                     : 0.0f;
  };
  float squares = 0.0f;
  for (int s = 0; s < TUNE_SPEAKER_MAX; ++s) {
    // Speakers 2 and 3 appear in neither pan sum below, so they are kept out of the loudness as
    // well.
    if (s != 2 && s != 3) squares += level(s) * level(s);
  }
  // Levels add up by power. With 0.6 and 0.8 on speakers 0 and 1, m is 1, x is 0.2 and y is 1.4,
  // which is clamped to 1.
  const float m = std::sqrt(squares);
  setVolume(std::min(m, 1.0f) * volume);
  // An all-silent column would divide by zero below, so it gets a centred pan.
  if (m <= 0.0f) return setPan(0.0f, 0.0f);
  const float x = (-std::fabs(level(0)) + std::fabs(level(1)) - std::fabs(level(4)) + std::fabs(level(5)) -
                   std::fabs(level(6)) + std::fabs(level(7))) /
                  m;
  const float y = (std::fabs(level(0)) + std::fabs(level(1)) - std::fabs(level(4)) - std::fabs(level(5))) / m;
  return setPan(clampUnit(x), clampUnit(y));
}

TUNE_RESULT ChannelReal::toPCM(uint32_t position, uint32_t unit, uint64_t* pcm) const {
  if (!mSound) return TUNE_ERR_INVALID_PARAM;
  switch (unit) {
    // Worked out in double, as position times frequency soon passes 32 bits: 100000 ms at 44100 Hz
    // is already 4.41 billion. 500 ms at that rate gives 22050 samples.
    case TUNE_TIMEUNIT_MS: {
      // The fraction of a hertz counts; a frequency of none (below 1 Hz, negative) gives 0.
      const double hz =
          mSound->wholeFrequency() ? std::min<double>(mSound->mDefaultFrequency, UINT32_MAX) : 0.0;
      *pcm = static_cast<uint64_t>(static_cast<double>(position) / 1000.0 * hz);
      return TUNE_OK;
    }
    case TUNE_TIMEUNIT_PCM:
      *pcm = position;
      return TUNE_OK;
    case TUNE_TIMEUNIT_PCMBYTES:
      *pcm = bytesToSamples(mSound->mFormat, position, std::max(mSound->mChannels, 1));
      return TUNE_OK;
    default:
      return TUNE_ERR_FORMAT;
  }
}

// The inverse of toPCM(), but without a sound it reports 0 for milliseconds and bytes instead of
// failing. At 44100 Hz, 22050 samples give 500 ms.
TUNE_RESULT ChannelReal::fromPCM(uint32_t pcm, uint32_t unit, uint32_t* position) const {
  if (!position) return TUNE_ERR_INVALID_PARAM;
  switch (unit) {
    case TUNE_TIMEUNIT_MS: {
      const double hz = mSound ? mSound->mDefaultFrequency : 0.0;
      *position = hz > 0.0 ? static_cast<uint32_t>(static_cast<double>(pcm) * 1000.0 / hz) : 0;
      return TUNE_OK;
    }
    case TUNE_TIMEUNIT_PCM:
      *position = pcm;
      return TUNE_OK;
    case TUNE_TIMEUNIT_PCMBYTES:
      *position = mSound ? samplesToBytes(mSound->mFormat, pcm, mSound->mChannels) : 0;
      return TUNE_OK;
    default:
      return TUNE_ERR_FORMAT;
  }
}

// The base keeps no play position: it checks the unit, and getPosition() reports 0.
TUNE_RESULT ChannelReal::setPosition(uint32_t, uint32_t unit) {
  if (unit != TUNE_TIMEUNIT_MS && unit != TUNE_TIMEUNIT_PCM && unit != TUNE_TIMEUNIT_PCMBYTES) {
    return TUNE_ERR_FORMAT;
  }
  return TUNE_OK;
}

TUNE_RESULT ChannelReal::getPosition(uint32_t* position, uint32_t unit) {
  return fromPCM(0, unit, position);
}

TUNE_RESULT ChannelReal::setLoopPoints(uint32_t start, uint32_t length) {
  if (!mSound) return TUNE_ERR_INVALID_PARAM;
  // The sum is taken in 64 bits; in 32 a huge length would wrap and pass the test. A length of
  // zero is accepted, and ChannelEmulated treats it as no loop.
  if (start >= mSound->mLength || static_cast<uint64_t>(start) + length > mSound->mLength) {
    return TUNE_ERR_INVALID_PARAM;
  }
  mPlayback.mLoopStart = start;
  mPlayback.mLoopLength = length;
  return TUNE_OK;
}

TUNE_RESULT ChannelReal::setLoopCount(int count) {
  mPlayback.mLoopCount = count;
  return TUNE_OK;
}

TUNE_RESULT ChannelReal::getLoopCount(int* count) {
  if (!count) return TUNE_ERR_INVALID_PARAM;
  *count = mPlayback.mLoopCount;
  return TUNE_OK;
}

// A voice that was handed out but has not started counts as playing too, through kAllocated.
TUNE_RESULT ChannelReal::isPlaying(bool* playing, bool) {
  if (!playing) return TUNE_ERR_INVALID_PARAM;
  *playing = (mFlags & (kAllocated | kPlaying)) != 0;
  return TUNE_OK;
}

TUNE_RESULT ChannelReal::setReverbProperties(const TUNE_REVERB_CHANNELPROPERTIES* properties) {
  if (!properties) return TUNE_ERR_INVALID_PARAM;
  const int channel = mParent ? mParent->reverbIndex() : -1;
  // Setting without a reverb index succeeds and does nothing, while getReverbProperties() reports
  // an invalid handle.
  if (channel < 0 || !mSystem) return TUNE_OK;
  ReverbI& reverb = mSystem->mReverbGlobal;
  const unsigned named = properties->Flags & kReverbInstanceBits;
  int namedCount = 0;
  TUNE_RESULT failure = TUNE_OK;
  for (int instance = 0; instance < ReverbI::kNumInstances; ++instance) {
    // Flags of 0x30 name instances 0 and 1, which take the whole record; the others go on to the
    // partial update below.
    if ((named & (0x10u << instance)) || (!named && instance == 0)) {
      ++namedCount;
      TUNE_RESULT result = reverb.setChannelProperties(instance, channel, properties, nullptr);
      if (failure == TUNE_OK) failure = result;
      continue;
    }
    // Read, changed and written back, so the instance keeps its own values apart from the direct
    // level. One that can't be read is skipped.
    TUNE_REVERB_CHANNELPROPERTIES stored{};
    if (reverb.getChannelProperties(instance, channel, &stored, nullptr) != TUNE_OK) continue;
    stored.Direct = properties->Direct;
    reverb.setChannelProperties(instance, channel, &stored, nullptr);
  }
  return namedCount <= 1 ? failure : TUNE_OK;
}

TUNE_RESULT ChannelReal::getReverbProperties(TUNE_REVERB_CHANNELPROPERTIES* properties) {
  if (!properties) return TUNE_ERR_INVALID_PARAM;
  const int channel = mParent ? mParent->reverbIndex() : -1;
  if (channel < 0 || !mSystem) return TUNE_ERR_INVALID_HANDLE;
  // Taken before the call below, which uses the same structure for its answer. The search ends
  // because a nonzero value holds one of four bits: 0x40 gives instance 2.
  const unsigned named = properties->Flags & kReverbInstanceBits;
  int instance = 0;
  while (named && !(named & (0x10u << instance))) ++instance;
  return mSystem->mReverbGlobal.getChannelProperties(instance, channel, properties, nullptr);
}

TUNE_RESULT ChannelReal::getDSPHead(DSPI** head) {
  if (head) *head = nullptr;
  return TUNE_ERR_NEEDSSOFTWARE;
}

TUNE_RESULT ChannelReal::setMode(uint32_t mode) {
  constexpr uint32_t kLoopBits = TUNE_LOOP_OFF | TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI;
  static const uint32_t kLoopOrder[] = {TUNE_LOOP_OFF, TUNE_LOOP_NORMAL, TUNE_LOOP_BIDI};
  // The first match in the order wins, so a mode with both off and bidirectional set ends up off.
  // With no loop bit given, the present loop mode stays; the rolloff bits below work the same way.
  for (uint32_t bit : kLoopOrder) {
    if (mode & bit) {
      mMode = (mMode & ~kLoopBits) | bit;
      break;
    }
  }
  if (mode & TUNE_3D_HEADRELATIVE) {
    mMode = (mMode & ~TUNE_3D_WORLDRELATIVE) | TUNE_3D_HEADRELATIVE;
  } else if (mode & TUNE_3D_WORLDRELATIVE) {
    mMode = (mMode & ~TUNE_3D_HEADRELATIVE) | TUNE_3D_WORLDRELATIVE;
  }
  constexpr uint32_t kRolloffBits =
      TUNE_3D_LOGROLLOFF | TUNE_3D_LINEARROLLOFF | TUNE_3D_LINEARSQUAREROLLOFF | TUNE_3D_CUSTOMROLLOFF;
  static const uint32_t kRolloffOrder[] = {TUNE_3D_LOGROLLOFF, TUNE_3D_LINEARROLLOFF, TUNE_3D_LINEARSQUAREROLLOFF,
                                           TUNE_3D_CUSTOMROLLOFF};
  for (uint32_t bit : kRolloffOrder) {
    if (mode & bit) {
      mMode = (mMode & ~kRolloffBits) | bit;
      break;
    }
  }
  constexpr uint32_t kCopied = TUNE_3D_IGNOREGEOMETRY | TUNE_VIRTUAL_PLAYFROMSTART;
  // Unlike the groups above, these two follow the given mode both ways: leaving one out clears it.
  mMode = (mMode & ~kCopied) | (mode & kCopied);
  // Switching to 2-D puts the parent's 3-D factors back to neutral; otherwise the last computed
  // distance, cone and Doppler values would keep colouring the sound.
  if (mode & TUNE_2D) {
    mMode = (mMode & ~TUNE_3D) | TUNE_2D;
    if (mParent) {
      mParent->mDistanceAttenuation = 1.0f;
      mParent->mConeGain = 1.0f;
      mParent->mDopplerFactor = 1.0f;
      mParent->mDirectGain = 1.0f;
      mParent->mOcclusionDirect = 0.0f;
    }
  } else if (mode & TUNE_3D) {
    mMode = (mMode & ~TUNE_2D) | TUNE_3D;
  }
  // Mirrored last, since the wavetable reads the loop mode from the record and not from mMode.
  mPlayback.mLoopMode = mMode & kLoopBits;
  return TUNE_OK;
}

TUNE_RESULT ChannelPool::init(SystemI* system, Output* output, int count) {
  if (count < 0) return TUNE_ERR_INVALID_PARAM;
  // A pool of zero channels is valid and has no array. The count is stored after the allocation,
  // so release() can't walk an array that isn't there.
  if (count > 0) {
    mChannel =
        static_cast<ChannelReal**>(TUNE_MEMORY_CALLOC(sizeof(ChannelReal*) * count, kMemoryKindChannel));
    if (!mChannel) return TUNE_ERR_MEMORY;
  }
  mNumChannels = count;
  mSystem = system;
  mOutput = output;
  return TUNE_OK;
}

TUNE_RESULT ChannelPool::setChannel(int index, ChannelReal* channel) {
  if (index < 0 || index >= mNumChannels || !channel) return TUNE_ERR_INVALID_PARAM;
  mChannel[index] = channel;
  channel->mPool = this;
  return channel->init(index, mSystem, mOutput);
}

TUNE_RESULT ChannelPool::allocateChannel(ChannelReal** out, int index, int wanted, int* found,
                                         bool allowReserved) {
  if (found) *found = 0;
  if (!out) return TUNE_ERR_INVALID_PARAM;
  // kNotStarted keeps a voice from being handed out again before it starts.
  auto take = [](ChannelReal* channel) {
    channel->mFlags = (channel->mFlags | ChannelReal::kAllocated | ChannelReal::kNotStarted) &
                      ~(ChannelReal::kStopped | ChannelReal::kReserved);
  };
  if (index == -1) {
    int count = 0;
    for (int i = 0; i < mNumChannels && count < wanted; ++i) {
      ChannelReal* channel = mChannel[i];
      if (channel->mFlags & (ChannelReal::kAllocated | ChannelReal::kNotStarted)) continue;
      if ((channel->mFlags & ChannelReal::kReserved) && !allowReserved) continue;
      bool playing = false;
      // The flags alone don't settle it: ask the kind, which may know from its units.
      // ChannelSoftware also clears its own flags here once its source has finished.
      channel->isPlaying(&playing, true);
      if (playing) continue;
      take(channel);
      out[count++] = channel;
    }
    if (found) *found = count;
    // All or nothing, and a request for zero voices fails too. With 6 wanted and 4 free, the 4 are
    // marked stopped again; out still holds their pointers, so callers must go by the result.
    if (count == wanted && count > 0) return TUNE_OK;
    for (int i = 0; i < count; ++i) {
      out[i]->mFlags =
          (out[i]->mFlags & ~(ChannelReal::kAllocated | ChannelReal::kNotStarted)) | ChannelReal::kStopped;
    }
    return TUNE_ERR_CHANNEL_ALLOC;
  }
  if (index < -1 || index >= mNumChannels || wanted > 1) return TUNE_ERR_CHANNEL_ALLOC;
  // A fixed index is taken whatever its flags say, so a caller has to deal with a voice still
  // playing there.
  take(mChannel[index]);
  out[0] = mChannel[index];
  if (found) *found = 1;
  return TUNE_OK;
}

TUNE_RESULT ChannelPool::getNumChannels(int* count) const {
  if (!count) return TUNE_ERR_INVALID_PARAM;
  *count = mNumChannels;
  return TUNE_OK;
}

TUNE_RESULT ChannelPool::getChannelsInUse(int* count) const {
  if (!count) return TUNE_ERR_INVALID_PARAM;
  *count = mChannelsInUse;
  return TUNE_OK;
}

TUNE_RESULT ChannelPool::release() {
  for (int i = 0; i < mNumChannels; ++i) {
    if (!mChannel || !mChannel[i]) continue;
    // The order matters: close() needs a living object, and the memory came from the raw
    // allocator, so the destructor is called by hand before it is freed. The pool then does the
    // same to itself, and no member may be touched after that.
    mChannel[i]->close();
    mChannel[i]->~ChannelReal();
    TUNE_MEMORY_FREE(mChannel[i]);
  }
  if (mChannel) TUNE_MEMORY_FREE(mChannel);
  this->~ChannelPool();
  TUNE_MEMORY_FREE(this);
  return TUNE_OK;
}

TUNE_RESULT createSoftwareChannelPool(SystemI* system, int count) {
  return fillPool<ChannelSoftware>(system, system->mSoftware, count);
}

TUNE_RESULT createEmulatedChannelPool(SystemI* system, int count) {
  return fillPool<ChannelEmulated>(system, system->mEmulated, count);
}

// Both pool pointers name the same pool, so it is released once and both are cleared; a second
// call finds nothing to do.
void releaseChannelPools(SystemI* system) {
  for (Output* output : {static_cast<Output*>(system->mSoftware), static_cast<Output*>(system->mEmulated)}) {
    if (output && output->mChannelPool) {
      output->mChannelPool->release();
      output->mChannelPool = output->mChannelPool3D = nullptr;
    }
  }
}

}  // namespace TUNE
