#include "sound/dsp/tune_dsp_resampler.h"

#include <cstring>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_graph.h"
#include "sound/dsp/tune_resample_kernels.h"

namespace TUNE {

namespace {

constexpr int kFormatFloat = kResampleFormatFloat;
constexpr uint64_t kSmallestStep = 257;  // below this a run never reaches a block boundary

void clearFloats(float* buffer, size_t count) {
  std::memset(buffer, 0, count * sizeof(float));
}

}  // namespace

DSPResampler::~DSPResampler() {
  freeRing();
}

void DSPResampler::freeRing() {
  if (mRingMemory) TUNE_DSP_FREE(mRingMemory);
  mRingMemory = nullptr;
  mRing = nullptr;
  mOutput = nullptr;
  mRingBytes = 0;
}

int DSPResampler::setDescription(const TUNE_DSP_DESCRIPTION_EX* description) {
  int result = DSPFilter::setDescription(description);
  if (result != TUNE_OK) return result;
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  if (mDescription.mFormat == 0) mDescription.mFormat = kFormatFloat;
  if (!takesRingFormat(mDescription.mFormat)) return TUNE_ERR_INVALID_PARAM;
  mRingSampleBytes = mDescription.mFormat == kResampleFormatPCM16 ? sizeof(int16_t) : sizeof(float);

  mOutputRate = mSystem->getOutputRate();
  const int mixBlock = mSystem->mDSPBlockSize;
  mBlockLength = mDescription.mBlockFrames > 0 ? mDescription.mBlockFrames : mixBlock;
  // A pull goes through the filter base, which never delivers more than one mix block.
  if (mBlockLength > mixBlock) mBlockLength = mixBlock;
  if (mBlockLength <= 0) return TUNE_ERR_INVALID_PARAM;
  mRingLength = 2 * mBlockLength;
  mGuard = kGuardFrames;

  // The unit takes as many channels as any unit may carry; the ring is sized for that.
  freeRing();
  mRingCapacityChannels = mSystem->largestChannelCount();
  const size_t frameBytes = static_cast<size_t>(mRingCapacityChannels) * mRingSampleBytes;
  const size_t ringBytes = (static_cast<size_t>(mGuard) * 4 + mRingLength) * frameBytes + 16;
  // The unit's own output block (float) follows the ring in the same allocation.
  const size_t outputBytes = static_cast<size_t>(mixBlock) * mRingCapacityChannels * sizeof(float) + 16;
  mRingMemory = TUNE_DSP_CALLOC(ringBytes + outputBytes, kMemoryKindUnits);
  if (!mRingMemory) return TUNE_ERR_MEMORY;
  mRingBytes = ringBytes + outputBytes;
  mRing = DSPGraph::alignBuffer(static_cast<char*>(mRingMemory) + mGuard * frameBytes);
  mOutput = DSPGraph::alignBuffer(static_cast<char*>(mRingMemory) + ringBytes);

  mRingChannels = 0;
  mRingWrite = 0;
  mRingEnd = -1;
  mBlocksNeeded = 2;
  mTick = 0;
  mStep = 0;
  mSourcePosition = 0;
  mRingPosition = 0;
  mFrequency = 0.0f;
  mDirection = 0;
  mFinishTick = 0;
  mWatchUnit = mDescription.mWatch ? mDescription.mWatch : mSystem->mDSPSoundCard;
  return TUNE_OK;
}

int DSPResampler::setFrequency(float frequency) {
  mDirection = frequency < 0.0f ? 1 : 0;
  mFrequency = frequency < 0.0f ? -frequency : frequency;
  mStep = resampleStep(mFrequency, mOutputRate);
  return TUNE_OK;
}

int DSPResampler::setPosition(unsigned position, bool recursive) {
  int result = DSPI::setPosition(position, recursive);
  restartRing(position);
  return result;
}

void DSPResampler::restartRing(unsigned position) {
  mRingEnd = -1;
  mBlocksNeeded = 2;
  mRingWrite = 0;
  mRingPosition = 0;
  mSourcePosition = static_cast<uint64_t>(position) << 32;
}

int DSPResampler::addInput(DSPI* input, DSPConnectionI** connection) {
  int result = DSPI::addInput(input, connection);
  if (result != TUNE_OK) return result;
  mRingWrite = 0;
  mBlocksNeeded = 2;
  mSourcePosition = 0;
  mRingPosition = 0;
  return TUNE_OK;
}

int DSPResampler::release(bool) {
  // Never deferred: the ring goes with the unit (the destructor frees it).
  return DSPI::release(false);
}

int DSPResampler::getFinished(bool* finished) {
  if (!finished) return TUNE_ERR_INVALID_PARAM;
  if (!mWatchUnit) {
    *finished = true;
    return TUNE_OK;
  }
  if (mFinishTick >= mWatchUnit->mTick && !hasFlags(kDSPFlagFinished)) {
    *finished = false;
    return TUNE_OK;
  }
  *finished = !hasFlags(kDSPFlagPending);
  return TUNE_OK;
}

int DSPResampler::setFinished(bool finished, bool lock) {
  if (!finished) {
    mFinishTick = kPlaying;
    clearFlags(kDSPFlagFinished);
    return TUNE_OK;
  }
  if (lock && mSystem) {
    DSPLockGuard guard(mSystem->mGraphLock);
    mFinishTick = 0;
    return TUNE_OK;
  }
  if (mWatchUnit) mFinishTick = mWatchUnit->mTick + 1;
  return TUNE_OK;
}

int DSPResampler::getMemoryUsedImpl(MemoryTracker* tracker) {
  int result = DSPFilter::getMemoryUsedImpl(tracker);
  if (result != TUNE_OK) return result;
  if (mRingMemory) dspTrackMemory(tracker, kMemoryKindUnits, mRingBytes);
  return TUNE_OK;
}

int DSPResampler::channelsFor(int delivered, int numChannels) const {
  int channels = delivered;
  if (channels <= 0 || channels > mRingCapacityChannels) {
    channels = mRingChannels > 0 ? mRingChannels : numChannels;
  }
  return channels > mRingCapacityChannels ? mRingCapacityChannels : channels;
}

bool DSPResampler::takesRingFormat(int format) const {
  return format == kFormatFloat;
}

int DSPResampler::fillBlock(void* ringSlot, int* channelsOut, int speakerMode, int numChannels,
                            unsigned tick) {
  auto* slot = static_cast<float*>(ringSlot);
  // The inputs are read afresh for every block, several times within one mix tick.
  setTickRecursive(tick - 1);
  float* block = nullptr;
  int channels = 0;
  unsigned frames = static_cast<unsigned>(mBlockLength);
  int result = DSPFilter::read(&block, &channels, &frames, speakerMode, numChannels, tick);
  channels = channelsFor(channels, numChannels);
  *channelsOut = channels;
  const size_t blockSamples = static_cast<size_t>(mBlockLength) * channels;
  // The read counted its own work; the copy into the ring is the unit's too.
  const uint64_t copyStart = profileNow();
  if (result != TUNE_OK || !block || hasFlags(kDSPFlagIdle)) {
    clearFloats(slot, blockSamples);
  } else {
    const size_t got = static_cast<size_t>(frames) * channels;
    std::memmove(slot, block, got * sizeof(float));
    if (got < blockSamples) clearFloats(slot + got, blockSamples - got);
  }
  profileCount(copyStart);
  return result;
}

int DSPResampler::pullBlock(int speakerMode, int numChannels, unsigned tick) {
  // The slot's place depends on the channel count, which the fill reports: a unit's count only
  // changes between sounds, when the ring starts again at 0.
  int channels = mRingChannels > 0 ? mRingChannels : channelsFor(0, numChannels);
  auto* ring = static_cast<unsigned char*>(mRing);
  int result = fillBlock(ring + static_cast<size_t>(mRingWrite) * channels * mRingSampleBytes, &channels,
                         speakerMode, numChannels, tick);
  mRingChannels = channels;
  if (mRingWrite == 0) {
    // Guard frames past the end repeat the ring's start, so a kernel may read past the last frame.
    std::memcpy(ring + static_cast<size_t>(mRingLength) * channels * mRingSampleBytes, ring,
                static_cast<size_t>(mGuard) * 2 * channels * mRingSampleBytes);
  }
  mRingWrite += mBlockLength;
  if (mRingWrite >= mRingLength) mRingWrite = 0;
  --mBlocksNeeded;
  return result;
}

void DSPResampler::produce(float* out, unsigned frames, uint64_t step) {
  if (step == kResampleOne && mDescription.mFormat == kFormatFloat) {
    const size_t start = static_cast<size_t>(mRingPosition >> 32) * mRingChannels;
    std::memcpy(out, static_cast<float*>(mRing) + start,
                static_cast<size_t>(frames) * mRingChannels * sizeof(float));
    mRingPosition += static_cast<uint64_t>(frames) << 32;
    return;
  }
  // Any other step, and a 16-bit ring at the unit step: the kernel converts the samples to float.
  const int method = mSystem ? mSystem->mResampleMethod : kResampleMethodLinear;
  resampleKernel(method)(out, frames, mRing, mDescription.mFormat, &mRingPosition, step, mRingChannels);
}

int DSPResampler::read(float** out, int* outChannels, unsigned* length, int speakerMode, int numChannels,
                       unsigned tick) {
  if (!out || !outChannels || !length) return TUNE_ERR_INVALID_PARAM;
  *out = nullptr;
  *outChannels = 0;
  if (!mSystem || !mRing) return TUNE_ERR_UNINITIALIZED;
  if (mFinishTick <= tick) return TUNE_OK;
  setFlags(kDSPFlagIdle);
  if (mTick == tick) {
    *out = mOutput;
    *outChannels = mRingChannels;
    clearFlags(kDSPFlagIdle);
    return TUNE_OK;
  }
  if (!mBuffer) return TUNE_ERR_INTERNAL;
  if (*length > static_cast<unsigned>(mSystem->mDSPBlockSize)) *length = mSystem->mDSPBlockSize;
  const unsigned frames = *length;

  // Runs never cross more than one block boundary, so every block is pulled before it is read and
  // no read reaches past the guard frames.
  const uint64_t largestStep = static_cast<uint64_t>(mBlockLength) << 32;
  const uint64_t step = mStep > largestStep ? largestStep : mStep;

  int result = TUNE_OK;
  unsigned produced = 0;
  // The unit's own time: a pull counts what is its own in it (not its inputs') itself.
  uint64_t start = profileNow();
  while (produced < frames) {
    while (mBlocksNeeded > 0) {
      profileCount(start);
      int pulled = pullBlock(speakerMode, numChannels, tick);
      start = profileNow();
      if (pulled != TUNE_OK) result = pulled;
    }
    unsigned wanted = frames - produced;
    unsigned run = wanted;
    if (step >= kSmallestStep) {
      const uint64_t index = mRingPosition >> 32;
      const uint64_t guard = static_cast<uint64_t>(mGuard);
      const uint64_t blockIndex = index > guard ? (index - guard) / mBlockLength : 0;
      const uint64_t boundary = (blockIndex + 1) * mBlockLength + guard;
      const uint64_t distance = (boundary << 32) - mRingPosition;
      const uint64_t needed = (distance + step - 1) / step;
      if (needed <= wanted) {
        run = static_cast<unsigned>(needed);
        ++mBlocksNeeded;
      }
    }
    produce(mOutput + static_cast<size_t>(produced) * mRingChannels, run, step);
    if ((mRingPosition >> 32) >= static_cast<uint64_t>(mRingLength + mGuard)) {
      mRingPosition -= static_cast<uint64_t>(mRingLength) << 32;
    }
    produced += run;
    clearFlags(kDSPFlagIdle);
  }
  mTick = tick;
  *out = mOutput;
  *outChannels = mRingChannels;
  if (profiling()) {
    profileCount(start);
    profileClose();
  }
  return result;
}

}  // namespace TUNE
