/*
 * Turns an output's demand for audio into runs of the system's DSP graph. A plugin's callback or
 * the polled mixer thread ends up in Output::mix, which flushes pending connection requests,
 * executes the sound card unit under two locks until the buffer is full, and then advances the
 * clocks. The polled driver walks a ring of blocks up to the play position and converts between
 * bytes and frames with the size helpers. The internal outputs are built in pool memory; an output
 * needs its system set before it is started, initialised or mixed.
 */
#include "sound/core/tune_output.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sound/codecs/tune_codec.h"
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_os_time.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_soundcard.h"

namespace TUNE {

namespace {

constexpr char kMixerThreadName[] = "TUNE mixer thread";
constexpr float kPolledBlockTimeForFixedPeriod = 20.0f;
constexpr int kPolledFixedPeriodMs = 10;
constexpr double kTwoTo32 = 4294967296.0;

// Bytes of one sample of a PCM format, 0 for the block-coded and unknown ones.
int pcmBytes(int format) {
  switch (format) {
    case TUNE_SOUND_FORMAT_PCM8:
      return 1;
    case TUNE_SOUND_FORMAT_PCM16:
      return 2;
    case TUNE_SOUND_FORMAT_PCM24:
      return 3;
    case TUNE_SOUND_FORMAT_PCM32:
    case TUNE_SOUND_FORMAT_PCMFLOAT:
      return 4;
    default:
      return 0;
  }
}

uint64_t ceilDiv(uint64_t value, uint64_t divisor) {
  return (value + divisor - 1) / divisor;
}

}  // namespace

TUNE_RESULT getBytesFromFrames(uint64_t frames, int format, int channels, uint64_t* bytes) {
  if (!bytes) return TUNE_ERR_INVALID_PARAM;
  // A negative channel count is taken as zero, so it yields 0 bytes instead of a huge unsigned
  // product.
  const uint64_t c = channels > 0 ? static_cast<uint64_t>(channels) : 0;
  switch (format) {
    case TUNE_SOUND_FORMAT_NONE:
      *bytes = 0;
      return TUNE_OK;
    case TUNE_SOUND_FORMAT_PCM8:
    case TUNE_SOUND_FORMAT_PCM16:
    case TUNE_SOUND_FORMAT_PCM24:
    case TUNE_SOUND_FORMAT_PCM32:
    case TUNE_SOUND_FORMAT_PCMFLOAT:
      *bytes = frames * static_cast<uint64_t>(pcmBytes(format)) * c;
      return TUNE_OK;
    // Block formats charge a started block in full: 15 frames need two blocks of 14, so 16 bytes
    // per channel and 32 for stereo.
    case TUNE_SOUND_FORMAT_GCADPCM:
      *bytes = ceilDiv(frames, 14) * 8 * c;
      return TUNE_OK;
    case TUNE_SOUND_FORMAT_IMAADPCM:
      *bytes = ceilDiv(frames, 64) * 36 * c;
      return TUNE_OK;
    case TUNE_SOUND_FORMAT_VAG:
      *bytes = ceilDiv(frames, 28) * 16 * c;
      return TUNE_OK;
    // For these formats a frame counts as one byte whatever the channel count.
    case TUNE_SOUND_FORMAT_XMA:
    case TUNE_SOUND_FORMAT_MPEG:
    case TUNE_SOUND_FORMAT_CELT:
      *bytes = frames;
      return TUNE_OK;
    default:
      return TUNE_ERR_FORMAT;
  }
}

TUNE_RESULT getFramesFromBytes(uint64_t bytes, int format, int channels, uint64_t* frames) {
  if (!frames) return TUNE_ERR_INVALID_PARAM;
  uint64_t frameBytes = 0;
  TUNE_RESULT result = getBytesFromFrames(1, format, channels, &frameBytes);
  if (result != TUNE_OK) return result;
  // One frame of a block format is priced as a whole block, so dividing by it would mislead: 72
  // bytes of mono IMA ADPCM hold 128 frames, yet 72 / 36 is 2. The test depends on the numeric
  // order of the format codes.
  if (format >= TUNE_SOUND_FORMAT_GCADPCM && format <= TUNE_SOUND_FORMAT_VAG) {
    return TUNE_ERR_FORMAT;  // block-coded: no whole frame size
  }
  // Reached with no format or no channels; it prevents a division by zero. Otherwise a partial
  // frame is dropped: 4098 bytes of 16-bit stereo are 1024 frames.
  if (frameBytes == 0) return TUNE_ERR_INVALID_PARAM;
  *frames = bytes / frameBytes;
  return TUNE_OK;
}

Output::Output() {
  mNode.mNodeData = this;
  mGlobal = gGlobal;
  // The back pointer lets the static callback, which is given only the state, find its object
  // again through fromState.
  mState.output = this;
  mState.readfrommixer = &Output::mixCallback;
}

Output::~Output() {
  if (mRecordCrit) TUNE_OS_CriticalSection_Free(mRecordCrit, false);
  mRecordCrit = nullptr;
}

TUNE_RESULT Output::release() {
  TUNE_RESULT result = TUNE_OK;
  // The plugin closes while the object is still whole. Its result is kept and returned, but the
  // object is freed even if close fails.
  if (mDescription.close) {
    mState.readfrommixer = &Output::mixCallback;
    result = mDescription.close(&mState);
  }
  // The object lives in pool memory, so it is destroyed by hand and returned to that pool; plain
  // delete would use the wrong allocator. The destructor is virtual, so a polled output also stops
  // its thread here. The caller must not touch the object afterwards.
  this->~Output();
  TUNE_MEMORY_FREE(this);
  return result;
}

TUNE_RESULT Output::getFreeChannel(uint32_t mode, ChannelReal** out, int wanted, int* found) {
  // Cleared first, so a call that fails on a missing argument or pool still reports zero channels.
  if (found) *found = 0;
  if (!out) return TUNE_ERR_INVALID_PARAM;
  ChannelPool* pool = (mode & TUNE_3D) ? mChannelPool3D : mChannelPool;
  if (!pool) return TUNE_ERR_CHANNEL_ALLOC;
  return pool->allocateChannel(out, -1, wanted, found, false);
}

TUNE_RESULT Output::mixCallback(TUNE_OUTPUT_STATE* state, void* buffer, unsigned frames) {
  Output* output = fromState(state);
  if (!output) return TUNE_ERR_INVALID_PARAM;
  return output->mix(buffer, frames);
}

TUNE_RESULT Output::mix(void* buffer, unsigned frames) {
  if (frames == 0 || !buffer || !mSystem) return TUNE_ERR_INVALID_PARAM;
  SystemI* system = mSystem;
  const int channels = system->mOutputChannels;
  uint64_t frameBytes = 0;
  TUNE_RESULT result = getBytesFromFrames(1, system->mOutputFormat, channels, &frameBytes);
  if (result != TUNE_OK) return result;
  auto* soundCard = static_cast<DSPSoundCard*>(system->mDSPSoundCard);
  if (!soundCard) return TUNE_ERR_INVALID_PARAM;

  system->flushDSPConnectionRequests(false);
  {
    DSPLockGuard dspGuard(system->mDSPLock);
    // The DSP lock is taken before the graph lock; code that needs both must keep this order or
    // two threads can deadlock. Both are released before the clocks are updated.
    DSPLockGuard graphGuard(system->mGraphLock);
    // Runs ahead of the rendering so that sounds being recorded into already hold the newest
    // device frames when this block plays them.
    if (mRecordNumActive > 0) recordUpdate();
    unsigned remaining = frames;
    auto* out = static_cast<uint8_t*>(buffer);
    while (remaining > 0) {
      system->mInMix.store(true);
      // Passed in as the frames wanted and read back as the frames produced. If 1024 are wanted
      // and 512 come back, the loop advances the pointer by 512 frames and asks for the other 512
      // with a new tick.
      unsigned delivered = remaining;
      soundCard->execute(out, &delivered, system->mSpeakerMode, channels, ++mMixTick);
      system->mInMix.store(false);
      // A count above the request is refused too, because subtracting it would wrap the unsigned
      // remainder.
      if (delivered == 0 || delivered > remaining) {
        // A root that delivers nothing would loop forever: the rest of the block is silence.
        std::memset(out, 0, static_cast<size_t>(remaining) * frameBytes);
        break;
      }
      remaining -= delivered;
      out += static_cast<size_t>(delivered) * frameBytes;
    }
  }
  // Counts the frames asked for, including any filled with silence, so the clock keeps pace with
  // the device.
  system->mDSPClock.fetch_add(frames);
  if (system->mOutputRate > 0) {
    const double blockMs = static_cast<double>(system->mDSPBlockSize) * 1000.0 / system->mOutputRate;
    // Milliseconds in fixed point with 32 fractional bits: a block of 480 frames at 48000 Hz lasts
    // 10 ms and adds 10 * 2^32.
    mGlobal->mDSPClock += static_cast<uint64_t>(blockMs * kTwoTo32);
  }
  uint64_t now = 0;
  TUNE_OS_Time_GetMs(&now);
  mGlobal->mLastMixTimeMs = now;
  return TUNE_OK;
}

OutputPolled::~OutputPolled() {
  // The thread works on this object's members, so it has to be closed before they are destroyed.
  stop();
}

int OutputPolled::periodForBlock(int blockLength, int rate) {
  if (rate <= 0) return kPolledFixedPeriodMs;
  // Blocks of 20 ms or more are polled every 10 ms, shorter ones about three times per block. At
  // 48000 Hz, 1024 frames (21.3 ms) give 10, 512 frames (10.7 ms) give 3, and 64 frames (1.3 ms)
  // would round to 0 and are raised to 1.
  const float blockMs = static_cast<float>(blockLength) * 1000.0f / static_cast<float>(rate);
  if (blockMs >= kPolledBlockTimeForFixedPeriod) return kPolledFixedPeriodMs;
  const int period = static_cast<int>(blockMs / 3.0f);
  return period < 1 ? 1 : period;
}

TUNE_RESULT OutputPolled::start() {
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  mNextBlock = 0;
  // The init flag can only switch synchronous mode on; a value set beforehand stays.
  if (mSystem->mInitFlags & TUNE_INIT_UPDATE_WAKES_MIXER) mSynchronous = true;
  if (mSynchronous) {
    TUNE_RESULT result = initThread(kMixerThreadName, nullptr, nullptr, kMixerPriority, nullptr,
                                    kMixerStackSize, true, 0, mSystem);
    if (result != TUNE_OK) return result;
    result = TUNE_OS_Semaphore_Create(&mFinishedSema);
    // Without its semaphore the synchronous mode cannot report a finished poll, so the thread just
    // started is closed again and the error returned.
    if (result != TUNE_OK) {
      mFinishedSema = nullptr;
      closeThread();
    }
    return result;
  }
  const int period = periodForBlock(mSystem->mDSPBlockSize, mSystem->mOutputRate);
  return initThread(kMixerThreadName, nullptr, nullptr, kMixerPriority, nullptr, kMixerStackSize, false,
                    period, mSystem);
}

TUNE_RESULT OutputPolled::stop() {
  // The thread goes first because threadFunc signals the semaphore. Clearing the pointer
  // afterwards lets the destructor call stop again without freeing it twice.
  TUNE_RESULT result = closeThread();
  if (mFinishedSema) {
    TUNE_OS_Semaphore_Free(mFinishedSema);
    mFinishedSema = nullptr;
  }
  return result;
}

TUNE_RESULT OutputPolled::threadFunc() {
  SystemI* system = mSystem;
  if (!system || !mDescription.getposition || !mDescription.lock) return TUNE_ERR_UNINITIALIZED;
  unsigned blockLength = 0;
  int numBlocks = 0;
  system->getDSPBufferSize(&blockLength, &numBlocks);
  // The extra blocks enlarge the ring that both the play position and mNextBlock wrap around.
  numBlocks += mPolledExtraBlocks;
  if (blockLength == 0 || numBlocks <= 0) return TUNE_ERR_INVALID_PARAM;

  unsigned position = 0;
  TUNE_RESULT result = mDescription.getposition(&mState, &position);
  if (result != TUNE_OK) return result;
  // With blocks of 1024 frames in a ring of 4, position 5000 lies in block 4, which wraps to 0. If
  // mNextBlock is 2, this poll fills 2 and 3 and stops before 0, the block being played.
  const int current = static_cast<int>((position / blockLength) % static_cast<unsigned>(numBlocks));

  system->mMixerTimeStamp.stampIn();
  uint64_t blockBytes = 0;
  result = getBytesFromFrames(blockLength, system->mOutputFormat, system->mOutputChannels, &blockBytes);
  if (result != TUNE_OK) return result;
  while (mNextBlock != current) {
    // The write index trails by the extra blocks and wraps: with 6 blocks of which 2 are extra,
    // mNextBlock 1 gives -1 and so block 5. For 4096-byte blocks that is byte offset 20480.
    int target = mNextBlock - mPolledExtraBlocks;
    if (target < 0) target += numBlocks;
    void* pointer1 = nullptr;
    void* pointer2 = nullptr;
    unsigned length1 = 0;
    unsigned length2 = 0;
    result = mDescription.lock(&mState, static_cast<unsigned>(target * blockBytes),
                               static_cast<unsigned>(blockBytes), &pointer1, &pointer2, &length1, &length2);
    if (result != TUNE_OK) return result;
    uint64_t frames = 0;
    result = getFramesFromBytes(length1, system->mOutputFormat, system->mOutputChannels, &frames);
    if (result == TUNE_OK && frames > 0) result = mix(pointer1, static_cast<unsigned>(frames));
    if (result != TUNE_OK) return result;
    if (mDescription.unlock) {
      result = mDescription.unlock(&mState, pointer1, pointer2, length1, length2);
      if (result != TUNE_OK) return result;
    }
    // Moves on only once the block is done; an error above returns earlier, so the next poll
    // begins with the same block.
    mNextBlock = mNextBlock + 1 >= numBlocks ? 0 : mNextBlock + 1;
  }
  // Signalled even when there was nothing to fill, so a waiter is released by a poll that found
  // the ring up to date.
  if (mFinishedSema) TUNE_OS_Semaphore_Signal(mFinishedSema);
  system->mMixerTimeStamp.stampOut(TimeStamp::kSmoothing);
  return TUNE_OK;
}

TUNE_RESULT OutputEmulated::init(int channelCount) {
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  if (channelCount < 0) return TUNE_ERR_INVALID_PARAM;
  mChannelCount = channelCount;
  return TUNE_OK;
}

namespace {

TUNE_RESULT softwareSampleMaxChannels(TUNE_OUTPUT_STATE*, unsigned, int, int* maxChannels) {
  if (!maxChannels) return TUNE_ERR_INVALID_PARAM;
  *maxChannels = 16;
  return TUNE_OK;
}

// The sample formats the software mixer reads: PCM, and the IMA ADPCM and MPEG data its codec units
// decode; the other block and compressed formats have no decoder here.
bool softwareMixerPlays(int format) {
  // The range test starts at the "none" format, so that one is accepted as well.
  return (format >= TUNE_SOUND_FORMAT_NONE && format <= TUNE_SOUND_FORMAT_PCMFLOAT) ||
         format == TUNE_SOUND_FORMAT_IMAADPCM || format == TUNE_SOUND_FORMAT_MPEG;
}

// Bytes of data a sample holds. The compressed frame formats count one byte per sample in the
// format table, but a sample kept compressed holds all of the codec's data, which at high bit rates
// and low sample rates is longer than that.
uint32_t sampleDataBytes(const CodecWaveFormat& wave, uint32_t mode) {
  const uint32_t bytes = samplesToBytes(wave.format, wave.lengthpcm, wave.channels);
  const bool frames = wave.format == TUNE_SOUND_FORMAT_MPEG || wave.format == TUNE_SOUND_FORMAT_XMA ||
                      wave.format == TUNE_SOUND_FORMAT_CELT;
  // The unknown length must be kept out, as 0xFFFFFFFF would win the maximum and ask for 4 GB.
  // With 10000 samples and 14400 bytes of codec data the result is 14400.
  if ((mode & TUNE_CREATECOMPRESSEDSAMPLE) && frames && wave.lengthbytes != kUnknownSampleLength)
    return std::max(bytes, wave.lengthbytes);
  return bytes;
}

}  // namespace

const TUNE_OUTPUT_DESCRIPTION_EX* OutputSoftware::getDescription() {
  // Built once, on the first call, and kept for the life of the program, so the returned pointer
  // stays valid.
  static const TUNE_OUTPUT_DESCRIPTION_EX kDescription = [] {
    TUNE_OUTPUT_DESCRIPTION_EX d{};
    d.name = "TUNE Software Output";
    d.version = 0x10100;
    d.mType = TUNE_OUTPUT_TYPE_SOFTWARE;
    d.mSize = sizeof(OutputSoftware);
    d.getsamplemaxchannels = softwareSampleMaxChannels;
    return d;
  }();
  return &kDescription;
}

TUNE_RESULT OutputSoftware::createSample(uint32_t mode, const CodecWaveFormat& wave,
                                         SampleSoftware** sample) {
  if (!sample) return TUNE_ERR_INVALID_PARAM;
  if (!softwareMixerPlays(wave.format)) return TUNE_ERR_FORMAT;
  const bool point = (mode & TUNE_OPENMEMORY_POINT) != 0;
  const uint32_t bytes = sampleDataBytes(wave, mode);
  const auto frequency = static_cast<float>(wave.frequency);
  // The incoming pointer selects the path, so it must be null or a live sample; an uninitialised
  // one would be used as an object.
  if (*sample)
    return (*sample)->allocate(mode, wave.lengthpcm, wave.format, wave.channels, frequency, point, bytes);
  return SampleSoftware::create(mSystem, mode, wave.lengthpcm, wave.format, wave.channels, frequency, point,
                                sample, bytes);
}

TUNE_RESULT OutputSoftware::init(int channelCount) {
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  if (channelCount < 0) return TUNE_ERR_INVALID_PARAM;
  mChannelCount = channelCount;
  return TUNE_OK;
}

template <typename Kind>
TUNE_RESULT createInternalOutput(SystemI* system, Kind** out) {
  if (!out) return TUNE_ERR_INVALID_PARAM;
  void* memory = TUNE_MEMORY_CALLOC(sizeof(Kind), kMemoryKindNormal);
  if (!memory) {
    *out = nullptr;
    return TUNE_ERR_MEMORY;
  }
  // Constructed in place in pool memory, which is what release() expects when it destroys and
  // frees. The system is attached only afterwards, so constructors cannot use it.
  Kind* output = new (memory) Kind();
  output->mSystem = system;
  *out = output;
  return TUNE_OK;
}

// The template's body is visible only in this source, so another kind of internal output needs its
// own instantiation here or it will not link.
template TUNE_RESULT createInternalOutput<OutputEmulated>(SystemI*, OutputEmulated**);
template TUNE_RESULT createInternalOutput<OutputSoftware>(SystemI*, OutputSoftware**);

}  // namespace TUNE
