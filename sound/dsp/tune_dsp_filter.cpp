/*
 * Produces a unit's block of samples for one tick by pulling blocks from its inputs. read()
 * recurses through the connections, mixes into mBuffer or hands a lone block on by pointer, runs
 * the unit's callback and then feeds the history ring. The reader stamps an input's mTick once it
 * is done with it; that stamp, mBuffer and mOutputChannels let further readers reuse the block
 * within the tick. The spectrum and sample queries start the ring on demand and take the frames
 * just before its write position.
 */
#include "sound/dsp/tune_dsp_filter.h"

#include <cstring>

#include "sound/core/tune_globals.h"
#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_fft.h"
#include "sound/dsp/tune_dsp_graph.h"

namespace TUNE {

namespace {

// The shortest window a spectrum is taken over.
constexpr int kSmallestSpectrum = 128;

// Flags of an input that its reader mixes: active, and neither finished nor pending disconnection.
constexpr uint32_t kReadableMask = kDSPFlagActive | kDSPFlagFinished | kDSPFlagPending;

void clearFloats(float* buffer, size_t count) {
  std::memset(buffer, 0, count * sizeof(float));
}

}  // namespace

int DSPFilter::read(float** out, int* outChannels, unsigned* length, int speakerMode, int numChannels,
                    unsigned tick) {
  if (!out || !outChannels || !length) return TUNE_ERR_INVALID_PARAM;
  *out = nullptr;
  *outChannels = 0;
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  // The graph's mix buffers hold mDSPBlockSize frames, so a longer request is cut down and the
  // caller must read the real count back: 4096 asked with a block size of 1024 yields 1024.
  if (*length > static_cast<unsigned>(mSystem->mDSPBlockSize))
    *length = static_cast<unsigned>(mSystem->mDSPBlockSize);
  const unsigned frames = *length;
  const int largest = mSystem->largestChannelCount();

  // A stamp equal to tick means a reader has already taken this block, so the inputs and the
  // callback must not run again. The answer relies on the copy into mBuffer made further down for
  // units with several outputs.
  if (mTick == tick) {
    *out = mBuffer;
    *outChannels = mOutputChannels;
    clearFlags(kDSPFlagIdle);
    return TUNE_OK;
  }
  // A unit cut off from the root has no buffer to work in: it produces nothing.
  if (!mBuffer || numChannels <= 0 || numChannels > largest) {
    setFlags(kDSPFlagIdle);
    return TUNE_OK;
  }
  // Whether nothing has been produced yet this tick, kept here and stored in the flags once the
  // block is made (what reads it, this unit's own readers, reads it after).
  bool idle = true;
  auto storeIdle = [&] { idle ? setFlags(kDSPFlagIdle) : clearFlags(kDSPFlagIdle); };

  // Asked once for the whole block, rather than twice for each input in the loop below.
  const bool profiling = this->profiling();
  uint64_t start = profiling ? dspTimeUs() : 0;
  // A block of this unit that nothing hears is heard through none of its inputs either, unless
  // this unit keeps it, processes it or hands it to more than one reader.
  const bool passesOnUnheard = mUnheard && !mHistoryBuffer && mNumOutputs < 2 &&
                               (!mDescription.read || hasFlags(kDSPFlagBypass)) &&
                               category() != kDSPCategoryResampler && category() != kDSPCategorySoundCard;
  int result = TUNE_OK;
  bool mixed = false;

  for (LinkedListNode* n = mInputHead.mNodeNext; n != &mInputHead; n = n->mNodeNext) {
    auto* connection = static_cast<DSPConnectionI*>(n->mNodeData);
    DSPI* input = connection->mInputUnit;
    if (!input) continue;
    if ((input->mFlags.load(std::memory_order_relaxed) & kReadableMask) != kDSPFlagActive) {
      input->setFlags(kDSPFlagIdle);
      input->mTick = tick;
      continue;
    }
    if (profiling) profileCount(start);  // the unit's own time leaves out its inputs'
    float* block = nullptr;
    int blockChannels = 0;
    unsigned blockFrames = frames;
    // A profile measures every unit's work: nothing is skipped while one runs.
    input->mUnheard = !profiling && input->mNumOutputs == 1 && (connection->addsNothing() || passesOnUnheard);
    result = input->read(&block, &blockChannels, &blockFrames, speakerMode, numChannels, tick);
    // The mark covers just this one read, because levels and readers are judged afresh for each
    // block. An input with a second reader is not marked, since that reader may still need its
    // sound.
    input->mUnheard = false;
    if (profiling) start = dspTimeUs();
    // A failing input ends the pulling but not the block: what was mixed so far still goes through
    // the callback and the history, and the error is returned at the end.
    if (result != TUNE_OK) break;

    // An input that delivered nothing (no block, no frames) counts as idle for this tick.
    if (input->hasFlags(kDSPFlagIdle) || !block || blockFrames == 0 || blockChannels > largest) {
      if (connection->mRampCount) connection->finishRamp();
      input->mTick = tick;
      continue;
    }
    idle = false;

    // A lone input's block can be passed on by pointer, which saves a clear and a mix. It needs a
    // volume of exactly 1, unity levels where levels are set, and a channel count that the
    // callback and the sound card accept. A mono block for a callback fixed at two channels is
    // mixed instead.
    if (mNumInputs < 2) {
      bool soundCardMismatch = category() == kDSPCategorySoundCard && blockChannels != numChannels;
      bool levelsNotUnity =
          connection->mLevelsSet && connection->checkUnity(blockChannels, numChannels) != TUNE_OK;
      bool callbackAccepts =
          !mDescription.read || mDescription.channels == 0 || mDescription.channels == blockChannels;
      if (connection->mVolume == 1.0f && !soundCardMismatch && !levelsNotUnity && callbackAccepts) {
        *out = block;
        *outChannels = blockChannels;
        if (connection->mRampCount) connection->finishRamp();
        input->mTick = tick;
        continue;
      }
    }

    // Levels not set yet are filled in on first use, when both channel counts are known. Stereo
    // into stereo at volume 1 becomes unity, while mono into stereo goes through setPanMatrix()
    // with 2 and 1.
    if (!connection->mLevelsSet) {
      if ((blockChannels == numChannels || blockChannels == 0) && connection->mVolume == 1.0f) {
        connection->setUnity();
      } else {
        connection->setPanMatrix(0.0f, numChannels, blockChannels, speakerMode);
      }
      connection->mLevelsSet = 1;
    }
    // Clearing waits for the first block to be mixed, so a unit that passes its input on does not
    // pay for it, and later inputs add to what is there.
    if (!mixed) clearFloats(mBuffer, static_cast<size_t>(frames) * numChannels);
    connection->mix(mBuffer, block, numChannels, blockChannels, frames);
    mixed = true;
    input->mTick = tick;
  }

  if (mixed) {
    *out = mBuffer;
    *outChannels = numChannels;
  }

  if (mDescription.read && !hasFlags(kDSPFlagBypass)) {
    float* in = *out;
    // The callback reads in and writes mBuffer, so the two must differ. A mix lying in mBuffer is
    // first copied to the shared temporary buffer, which the inputs no longer use once their reads
    // are over.
    if (!in || in == mBuffer) {
      in = mSystem->mDSPTempBuffer;
      if (*out) std::memcpy(in, *out, static_cast<size_t>(*outChannels) * frames * sizeof(float));
    }
    if (mDescription.channels) {
      *outChannels = mDescription.channels;
      clearFloats(in, static_cast<size_t>(frames) * mDescription.channels);
    } else if (*outChannels == 0) {
      *outChannels = numChannels;
    }
    if (*outChannels > largest) {  // more channels than any buffer holds
      storeIdle();
      return TUNE_ERR_INTERNAL;
    }
    // With no input heard, in is the shared temporary buffer and may hold another unit's samples,
    // so it is cleared to give the callback silence.
    if (idle) clearFloats(in, static_cast<size_t>(*outChannels) * frames);
    mDescription.read(callbackState(), in, mBuffer, frames, *outChannels, *outChannels);
    *out = mBuffer;
    idle = false;
  }

  // Later readers in this tick are answered from mBuffer, so a block that still lies in an input's
  // buffer is copied over and its channel count is kept with it.
  if (mNumOutputs >= 2 && category() != kDSPCategoryResampler) {
    if (!mixed && *out != mBuffer) {
      size_t count = static_cast<size_t>(*outChannels) * frames;
      if (*out) {
        std::memcpy(mBuffer, *out, count * sizeof(float));
      } else {
        clearFloats(mBuffer, count);
      }
      *out = mBuffer;
    }
    mOutputChannels = *outChannels;
    idle = false;
  }
  storeIdle();

  if (mHistoryBuffer) {
    // A unit that produced nothing has no channel count; taking numChannels lets writeHistory()
    // advance the ring with zeros, so the ring keeps time through silence.
    if (*outChannels == 0) *outChannels = numChannels;
    writeHistory(*out, frames, *outChannels);
  }

  if (profiling) {
    profileCount(start);
    if (category() != kDSPCategorySoundCard) calculatePeaks(*out, frames, *outChannels);
    // The soundcard and resampler units go on working on the block after this read: they close
    // the count themselves.
    if (category() != kDSPCategorySoundCard && category() != kDSPCategoryResampler) profileClose();
  }
  return result;
}

bool DSPFilter::profiling() const {
  return mSystem && (mSystem->mFlags.load(std::memory_order_relaxed) & DSPGraph::kFlagProfiling) != 0;
}

uint64_t DSPFilter::profileNow() const {
  return profiling() ? dspTimeUs() : 0;
}

void DSPFilter::profileCount(uint64_t start) {
  if (!profiling()) return;
  mCpuTimeRunning = static_cast<uint16_t>(mCpuTimeRunning + (dspTimeUs() - start));
}

void DSPFilter::profileClose() {
  mCpuTimeLast = mCpuTimeRunning;
  mCpuTimeRunning = 0;
}

// Fills the ring in runs that stop at its end. With the position at 16000, a block of 1024 frames
// is written as 384 frames, then the position returns to 0 and the other 640 follow. A null block
// writes zeros. Frames are packed by this call's channel count, so readers of the ring have to
// pass the same count.
void DSPFilter::writeHistory(const float* block, unsigned length, int channels) {
  if (channels <= 0 || channels > mSystem->largestChannelCount()) return;
  unsigned remaining = length;
  const float* source = block;
  while (remaining > 0) {
    unsigned piece =
        mHistoryPosition + remaining <= kHistoryFrames ? remaining : kHistoryFrames - mHistoryPosition;
    float* destination = mHistoryBuffer + static_cast<size_t>(mHistoryPosition) * channels;
    size_t count = static_cast<size_t>(piece) * channels;
    if (source) {
      std::memcpy(destination, source, count * sizeof(float));
      source += count;
    } else {
      clearFloats(destination, count);
    }
    remaining -= piece;
    mHistoryPosition += piece;
    if (mHistoryPosition >= kHistoryFrames) mHistoryPosition = 0;
  }
}

int DSPFilter::startBuffering() {
  if (mHistoryBuffer) return TUNE_OK;
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  int result = TUNE_OK;
  {
    DSPLockGuard guard(mSystem->mGraphLock);
    if (mHistoryBuffer) {
      result = freeHistoryBuffer(mHistoryBuffer);
      mHistoryBuffer = nullptr;
    }
    mHistoryPosition = 0;
    float* buffer = nullptr;
    int allocated = allocHistoryBuffer(&buffer, mSystem->largestChannelCount());
    if (allocated != TUNE_OK) return allocated;
    mHistoryBuffer = buffer;
  }
  return result;
}

int DSPFilter::stopBuffering() {
  if (!mHistoryBuffer || !mSystem) return TUNE_OK;
  DSPLockGuard guard(mSystem->mGraphLock);
  // The pointer is dropped only when the free succeeds, so the unit still knows a ring that could
  // not be given back.
  if (mHistoryBuffer && freeHistoryBuffer(mHistoryBuffer) == TUNE_OK) mHistoryBuffer = nullptr;
  return TUNE_OK;
}

int DSPFilter::getHistoryBuffer(float** buffer, unsigned* position, unsigned* length) {
  if (buffer) *buffer = mHistoryBuffer;
  if (position) *position = mHistoryPosition;
  if (length) *length = kHistoryFrames;
  return TUNE_OK;
}

bool DSPFilter::historyChannelsValid(int channel, int channels) const {
  // The ring is laid out for at most the system's largest channel count.
  return mSystem && channels >= 1 && channels <= mSystem->largestChannelCount() && channel >= 0 &&
         channel < channels;
}

int DSPFilter::getSpectrum(float* values, int count, int channel, int channels, int window) {
  const int size = 2 * count;
  const bool powerOfTwo = size > 0 && (size & (size - 1)) == 0;
  if (!values || !powerOfTwo || size < kSmallestSpectrum || size > static_cast<int>(kHistoryFrames) ||
      !historyChannelsValid(channel, channels)) {
    return TUNE_ERR_INVALID_PARAM;
  }
  int result = startBuffering();
  if (result != TUNE_OK) return result;
  DSPFFT* fft = nullptr;
  result = gGlobal->getFFT(&fft);
  if (result != TUNE_OK) return result;
  float* ring = nullptr;
  unsigned position = 0, length = 0;
  getHistoryBuffer(&ring, &position, &length);
  // The window ends just before the write position and may wrap: position 300 with size 1024
  // starts at 300 + 16384 - 1024 = 15660.
  const unsigned start = position >= static_cast<unsigned>(size) ? position - size : position + length - size;
  return fft->getSpectrum(ring, start, length, values, size, channel, channels, window);
}

int DSPFilter::getRecentSamples(float* values, int count, int channel, int channels) {
  if (!values || count < 1 || count > static_cast<int>(kHistoryFrames) ||
      !historyChannelsValid(channel, channels)) {
    return TUNE_ERR_INVALID_PARAM;
  }
  int result = startBuffering();
  if (result != TUNE_OK) return result;
  float* ring = nullptr;
  unsigned position = 0, length = 0;
  getHistoryBuffer(&ring, &position, &length);
  // Position 40 with a count of 100 starts at frame 16324, so 60 frames come from the end of the
  // ring and 40 from its start.
  unsigned frame = position >= static_cast<unsigned>(count) ? position - count : position + length - count;
  for (int i = 0; i < count; ++i) {
    values[i] = ring[static_cast<size_t>(frame) * channels + channel];
    frame = frame + 1 >= length ? 0 : frame + 1;
  }
  return TUNE_OK;
}

int DSPFilter::getMemoryUsedImpl(MemoryTracker* tracker) {
  int result = DSPI::getMemoryUsedImpl(tracker);
  // A ring from the shared pool belongs to the pool, so only one allocated outside it is charged
  // to this unit.
  if (mHistoryBuffer && mSystem && !mSystem->mHistoryBufferPool.contains(mHistoryBuffer)) {
    dspTrackMemory(tracker, kMemoryKindUnits,
                   static_cast<size_t>(mSystem->largestChannelCount()) * HistoryBufferPool::kBlockBytes);
  }
  return result;
}

}  // namespace TUNE
