#include "sound/dsp/tune_dsp_wavetable.h"

#include <algorithm>
#include <cstring>

#include "sound/core/tune_result.h"
#include "sound/core/tune_sample.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_graph.h"
#include "sound/dsp/tune_resample_kernels.h"

namespace TUNE {

namespace {

constexpr uint64_t kSmallestStep = 257;  // below this a run never reaches an end point
constexpr uint32_t kLargestFrame = 64 * 4;  // bytes of a frame of 64 channels of 32 bits

void clearFrames(float* block, unsigned from, unsigned to, int channels) {
  if (to <= from) return;
  std::memset(block + static_cast<size_t>(from) * channels, 0,
              static_cast<size_t>(to - from) * channels * sizeof(float));
}

// Frames a run reads from a copy instead of the data: at a position whose frame lies in
// [first, end), the kernel reads copy frame (frame - first) and, interpolating, the one after it.
struct PatchedFrames {
  static constexpr uint32_t kMostFrames = SampleSoftware::kGuardFrames + 2;
  uint64_t first = 0;
  uint64_t end = 0;
  unsigned char bytes[kMostFrames * kLargestFrame] = {};
};

// The frames a play that does not wrap at a sample's guard reads there: those the guard stands on,
// as they were saved, from the frame before it (which interpolates towards it) to the one after it.
void patchGuard(const SampleSoftware& sound, uint32_t frameBytes, PatchedFrames* patch) {
  const uint32_t guard = sound.guardFrame();
  patch->first = guard > 0 ? guard - 1 : 0;
  patch->end = static_cast<uint64_t>(guard) + SampleSoftware::kGuardFrames;
  for (uint64_t frame = patch->first; frame <= patch->end; ++frame) {
    unsigned char* to = patch->bytes + (frame - patch->first) * frameBytes;
    if (frame >= guard && frame < patch->end) {
      std::memcpy(to, sound.savedGuard() + (frame - guard) * frameBytes, frameBytes);
    } else if (frame < sound.mLength) {
      std::memcpy(to, sound.mData + frame * frameBytes, frameBytes);
    }
  }
}

// Runs the kernel over `run` frames of `data` from `*position`, taking the patched frames from
// their copy: in pieces, each wholly inside or outside them.
void readPatched(TUNE_RESAMPLEFUNC kernel, float* out, unsigned run, const unsigned char* data, int format,
                 uint64_t* position, uint64_t step, int channels, const PatchedFrames& patch) {
  const bool forward = static_cast<int64_t>(step) >= 0;
  const uint64_t stride = forward ? step : ~step + 1;
  const uint64_t first = patch.first << 32;
  const uint64_t end = patch.end << 32;
  while (run > 0) {
    const uint64_t at = *position;
    const bool inside = at >= first && at < end;
    // Frames before the position crosses into or out of the patched frames.
    uint64_t count = run;
    if (stride != 0) {
      if (forward && at < end) count = ((at < first ? first : end) - at + stride - 1) / stride;
      if (!forward && at >= first) count = (at - (inside ? first : end)) / stride + 1;
    }
    const auto frames = static_cast<unsigned>(std::min<uint64_t>(count, run));
    if (inside) {
      uint64_t local = at - first;
      kernel(out, frames, patch.bytes, format, &local, step, channels);
      *position = local + first;
    } else {
      kernel(out, frames, data, format, position, step, channels);
    }
    out += static_cast<size_t>(frames) * channels;
    run -= frames;
  }
}

}  // namespace

void applyBlockSchedule(const BlockSchedule& schedule, DSPI* unit, uint32_t* finishTick, float* block,
                        unsigned frames, int channels, unsigned tick) {
  clearFrames(block, 0, schedule.lead, channels);
  clearFrames(block, schedule.frames, frames, channels);
  if (schedule.ended) {
    unit->setFlags(kDSPFlagFinished);
    *finishTick = tick;
  }
  if (schedule.paused) unit->clearFlags(kDSPFlagActive);
}

int DSPWaveTable::setDescription(const TUNE_DSP_DESCRIPTION_EX* description) {
  int result = DSPFilter::setDescription(description);
  if (result != TUNE_OK) return result;
  mFrequency = 0.0f;
  mDirection = 0;
  mRate = mSystem ? mSystem->getOutputRate() : 0;
  mNewPosition = -1;
  mFinishTick = kPlaying;
  mTick = 0xFFFFFFFFu;
  mWatchUnit = mDescription.mWatch ? mDescription.mWatch : (mSystem ? mSystem->mDSPSoundCard : nullptr);
  return TUNE_OK;
}

int DSPWaveTable::setFrequency(float frequency) {
  if (frequency < 0.0f) {
    mDirection = 1;
    frequency = -frequency;
  } else if (!(mSound && mChannel && (mChannel->mLoopMode & ChannelPlaybackRecord::kLoopBidirectional))) {
    mDirection = 0;
  }
  mFrequency = frequency;
  mStep = resampleStep(frequency, mRate);
  return TUNE_OK;
}

int DSPWaveTable::setPosition(unsigned position, bool) {
  if (!mSound) return TUNE_ERR_INVALID_PARAM;
  const uint32_t length = mSound->mLength;
  const uint32_t clamped = position < length ? position : length;
  // The request is kept as a non-negative int; longer sounds clamp to the largest one.
  mNewPosition = clamped > 0x7FFFFFFFu ? 0x7FFFFFFF : static_cast<int>(clamped);
  return TUNE_OK;
}

int DSPWaveTable::reset() {
  mNewPosition = -1;
  return TUNE_OK;
}

int DSPWaveTable::getFinished(bool* finished) {
  if (!finished) return TUNE_ERR_INVALID_PARAM;
  if (!mWatchUnit || mFinishTick < mWatchUnit->mTick) {
    *finished = true;
    return TUNE_OK;
  }
  *finished = hasFlags(kDSPFlagFinished);
  return TUNE_OK;
}

int DSPWaveTable::setFinished(bool finished, bool lock) {
  if (!finished) {
    mFinishTick = kPlaying;
    clearFlags(kDSPFlagFinished);
    return TUNE_OK;
  }
  if (lock && mSystem) {
    DSPLockGuard guard(mSystem->mGraphLock);
    mFinishTick = 0;
    if (mWatchUnit) mFinishTick = mWatchUnit->mTick + 1;
    return TUNE_OK;
  }
  mFinishTick = 0;
  if (mWatchUnit) mFinishTick = mWatchUnit->mTick + 1;
  return TUNE_OK;
}

void DSPWaveTable::endHere(float* block, unsigned from, unsigned frames, int channels, unsigned tick) {
  clearFrames(block, from, frames, channels);
  setFlags(kDSPFlagFinished);
  mFinishTick = tick;
}

bool DSPWaveTable::loopActive() const {
  if (!mChannel || mChannel->mLoopCount == 0 || mChannel->mLoopLength == 0) return false;
  return (mChannel->mLoopMode &
          (ChannelPlaybackRecord::kLoopNormal | ChannelPlaybackRecord::kLoopBidirectional)) != 0;
}

bool DSPWaveTable::reachEnd(uint32_t length) {
  if (!loopActive()) {
    mPosition = static_cast<uint64_t>(length) << 32;
    return true;
  }
  const uint64_t loopStart = static_cast<uint64_t>(mChannel->mLoopStart) << 32;
  const uint64_t loopLength = static_cast<uint64_t>(mChannel->mLoopLength) << 32;
  if (mChannel->mLoopMode & ChannelPlaybackRecord::kLoopBidirectional) {
    // A backward run that overshot frame 0 wrapped below it: the position is negative as a signed number.
    if (static_cast<int64_t>(mPosition) < 0) mPosition = 0;
    // A step of several frames overshoots the end by more than the frames kept after the data (the
    // guard, which mirrors the frames before the turn) hold: the backward run would read past them.
    // The position turns back into the loop as that mirror takes it, or to the loop's start when
    // the mirror would leave the loop as well.
    const uint64_t readable = static_cast<uint64_t>(length) + SampleSoftware::kGuardFrames - 2;
    if (mDirection == 0 && (mPosition >> 32) >= readable) {
      constexpr uint64_t kOneFrame = uint64_t{1} << 32;
      const uint64_t turn = std::min(loopStart + loopLength, static_cast<uint64_t>(length) << 32);
      const uint64_t past = mPosition - turn + kOneFrame;
      mPosition = past <= turn && turn - past >= loopStart ? turn - past : loopStart;
    }
    mDirection ^= 1;
  } else if (mDirection == 0) {
    const uint64_t loopEnd = loopStart + loopLength;
    mPosition = mPosition >= loopLength ? mPosition - loopLength : 0;
    mChannel->mTurnedFrames += mChannel->mLoopLength;
    while (mPosition >= loopEnd) {
      mPosition -= loopLength;
      mChannel->mTurnedFrames += mChannel->mLoopLength;
    }
  } else {
    while (mPosition < loopStart || static_cast<int64_t>(mPosition) < 0) mPosition += loopLength;
  }
  if (mChannel->mLoopCount > 0) --mChannel->mLoopCount;
  return false;
}

TUNE_RESAMPLEFUNC DSPWaveTable::blockKernel() const {
  return mUnheard ? resampleSkip : resampleKernel(mSystem->mResampleMethod);
}

int DSPWaveTable::sentenceEntryAt(uint64_t position) const {
  const uint64_t frame = static_cast<int64_t>(position) < 0 ? 0 : position >> 32;
  uint64_t offset = 0;
  for (int i = 0; i < mSound->mSentenceLength; ++i) {
    offset += mSound->mSentence[i].length;
    if (frame < offset) return i;
  }
  return mSound->mSentenceLength > 0 ? mSound->mSentenceLength - 1 : 0;
}

void DSPWaveTable::readSentence(float* block, unsigned produced, unsigned frames, int channels,
                                unsigned tick) {
  const SoundI::SentenceEntry* sentence = mSound->mSentence;
  const int count = mSound->mSentenceLength;
  int& index = mChannel ? mChannel->mSentenceIndex : mSentenceIndex;
  const TUNE_RESAMPLEFUNC kernel = blockKernel();
  constexpr uint64_t kOneFrame = uint64_t{1} << 32;
  uint64_t total = 0;
  for (int i = 0; i < count; ++i) total += sentence[i].length;
  const bool soundLoops =
      (mSound->mMode & (TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI)) && mChannel && mChannel->mLoopCount != 0;
  int emptyRuns = 0;
  while (produced < frames) {
    if (index < 0 || index >= count) index = 0;
    // The entry's offset: the lengths of the entries before it.
    uint64_t offset = 0;
    for (int i = 0; i < index; ++i) offset += sentence[i].length;
    const int subIndex = sentence[index].index;
    auto* sub = subIndex >= 0 && subIndex < mSound->mNumSubSounds && mSound->mSubSounds
                    ? static_cast<SampleSoftware*>(mSound->mSubSounds[subIndex])
                    : nullptr;
    const uint64_t entryLength = sentence[index].length;
    // A missing subsound ends the read; one of another layout would be read wrongly.
    if (!sub || !sub->mData || sub->mChannels != channels || sub->mFormat != mSound->mFormat) {
      endHere(block, produced, frames, channels, tick);
      return;
    }
    const uint64_t entryStart = offset << 32;
    const uint64_t entryEnd = (offset + entryLength) << 32;
    const bool backward = mDirection != 0;
    if (mPosition < entryStart || mPosition > entryEnd) mPosition = backward ? entryEnd : entryStart;
    // The run ends at the entry's edge, or at the channel's loop point when that comes first (the
    // loop region is in frames of the whole sentence).
    uint64_t endPoint = backward ? entryStart : entryEnd;
    bool loopPoint = false;
    if (loopActive()) {
      const uint64_t loopStart = static_cast<uint64_t>(mChannel->mLoopStart) << 32;
      const uint64_t loopEnd = loopStart + (static_cast<uint64_t>(mChannel->mLoopLength) << 32);
      if (!backward && loopEnd <= entryEnd) {
        endPoint = loopEnd;
        loopPoint = true;
      } else if (backward && loopStart >= entryStart) {
        endPoint = loopStart;
        loopPoint = true;
      }
    }
    uint64_t relative = mPosition - entryStart;
    const unsigned wanted = frames - produced;
    unsigned run = wanted;
    bool atEnd = false;
    if (mStep >= kSmallestStep) {
      uint64_t distance = 0;
      if (!backward)
        distance = mPosition < endPoint ? endPoint - mPosition : 0;
      else
        distance = mPosition > endPoint ? mPosition - endPoint : 0;
      const uint64_t needed = (distance + mStep - 1) / mStep;
      if (needed <= wanted) {
        run = static_cast<unsigned>(needed);
        atEnd = true;
      }
    } else if (backward ? mPosition <= entryStart : mPosition >= entryEnd) {
      atEnd = true;
      run = 0;
    }
    const uint64_t step = backward ? ~mStep + 1 : mStep;
    float* out = block + static_cast<size_t>(produced) * channels;
    const uint32_t frameBytes = samplesToBytes(sub->mFormat, 1, channels);
    if (sub->guardFrame() == SampleSoftware::kNoGuard || frameBytes == 0 || frameBytes > kLargestFrame) {
      kernel(out, run, sub->mData, sub->mFormat, &relative, step, channels);
    } else {
      // An entry plays through: its own loop's guard frames are not what follows its loop end.
      PatchedFrames patch;
      patchGuard(*sub, frameBytes, &patch);
      readPatched(kernel, out, run, sub->mData, sub->mFormat, &relative, step, channels, patch);
    }
    // A backward run may end just below the entry's start: the sum then wraps below it.
    mPosition = entryStart + relative;
    produced += run;
    emptyRuns = run == 0 ? emptyRuns + 1 : 0;
    if (emptyRuns > count + 2) {
      endHere(block, produced, frames, channels, tick);
      return;
    }
    if (!atEnd) continue;
    if (loopPoint) {
      // Wraps or turns as for a plain sample; the position may now lie in another entry.
      reachEnd(static_cast<uint32_t>(total));
      index = sentenceEntryAt(mPosition);
      continue;
    }
    if (!backward) {
      if (index + 1 < count) {
        ++index;
        // What the run overshot carries into the next entry.
        if (mPosition < entryEnd) mPosition = entryEnd;
        continue;
      }
      if (!soundLoops) {
        mPosition = total << 32;
        endHere(block, produced, frames, channels, tick);
        return;
      }
      // The whole sentence again from its first entry.
      index = 0;
      mPosition = mPosition >= (total << 32) ? mPosition - (total << 32) : 0;
      if (mChannel->mLoopCount > 0) --mChannel->mLoopCount;
      continue;
    }
    // Backward: the previous entry from its last frame.
    if (index > 0) {
      --index;
      mPosition = entryStart - kOneFrame;
      continue;
    }
    if (!soundLoops) {
      mPosition = 0;
      endHere(block, produced, frames, channels, tick);
      return;
    }
    // Backward past the first entry of a looping sound: on from the last frame of the last one.
    index = count - 1;
    mPosition = (total << 32) - kOneFrame;
    if (mChannel->mLoopCount > 0) --mChannel->mLoopCount;
  }
}

int DSPWaveTable::read(float** out, int* outChannels, unsigned* length, int, int numChannels, unsigned tick) {
  if (!out || !outChannels || !length) return TUNE_ERR_INVALID_PARAM;
  *out = nullptr;
  *outChannels = 0;
  if (!mSystem) return TUNE_ERR_UNINITIALIZED;
  clearFlags(kDSPFlagFinished | kDSPFlagIdle);
  const int channels = mSound ? mSound->mChannels : 0;
  if (mTick == tick) {
    *out = mBuffer;
    *outChannels = channels;
    return TUNE_OK;
  }
  if (!mBuffer) return TUNE_ERR_INTERNAL;
  if (*length > static_cast<unsigned>(mSystem->mDSPBlockSize)) *length = mSystem->mDSPBlockSize;
  unsigned frames = *length;
  float* block = mBuffer;

  if (mNewPosition >= 0) {
    mPosition = static_cast<uint64_t>(mNewPosition) << 32;
    mNewPosition = -1;
    // In a sentence the entry follows the position.
    if (mSound && mSound->mSentence && mSound->mSentenceLength > 0) {
      (mChannel ? mChannel->mSentenceIndex : mSentenceIndex) = sentenceEntryAt(mPosition);
    }
  }
  // No data, or more channels than a mix buffer holds: a silent block, and the sound has ended. A
  // sentence's data is its entries' (a bank's parent holds none of its own).
  const bool sentence = mSound && mSound->mSentence && mSound->mSentenceLength > 0;
  if (!mSound || (!sentence && !mSound->mData) || channels <= 0 || channels > mSystem->largestChannelCount()) {
    const int silent = channels > 0 && channels <= mSystem->largestChannelCount() ? channels : numChannels;
    endHere(block, 0, frames, silent, tick);
    *out = block;
    *outChannels = silent;
    return TUNE_OK;
  }
  const uint32_t soundLength = mSound->mLength;
  const uint64_t clock = mSystem->getSampleClock();

  const BlockSchedule schedule = scheduleBlock(clock, frames, mStartTime, mEndTime, &mPauseTime);
  applyBlockSchedule(schedule, this, &mFinishTick, block, frames, channels, tick);
  frames = schedule.frames;
  unsigned produced = schedule.lead;

  if (sentence) {
    readSentence(block, produced, frames, channels, tick);
    if (mSystem->mFlags.load(std::memory_order_relaxed) & DSPGraph::kFlagProfiling) {
      calculatePeaks(block, *length, channels);
    }
    *out = block;
    *outChannels = channels;
    return TUNE_OK;
  }

  const TUNE_RESAMPLEFUNC kernel = blockKernel();
  // Loop points that leave no frame to play (a loop lying wholly past the data) would turn at the
  // same point forever: two empty runs in a row end the sound.
  int emptyRuns = 0;
  while (produced < frames) {
    const unsigned wanted = frames - produced;
    unsigned run = wanted;
    bool atEnd = false;
    if (mStep >= kSmallestStep) {
      const bool loop = loopActive();
      uint64_t distance = 0;
      if (mDirection == 0) {
        uint64_t end = soundLength;
        if (loop) end = static_cast<uint64_t>(mChannel->mLoopStart) + mChannel->mLoopLength;
        if (end > soundLength) end = soundLength;
        end <<= 32;
        distance = mPosition < end ? end - mPosition : 0;
      } else {
        const uint64_t end = loop ? static_cast<uint64_t>(mChannel->mLoopStart) << 32 : 0;
        distance = mPosition > end ? mPosition - end : 0;
      }
      const uint64_t needed = (distance + mStep - 1) / mStep;
      if (needed <= wanted) {
        run = static_cast<unsigned>(needed);
        atEnd = true;
      }
    } else if ((mPosition >> 32) >= soundLength) {
      // A step too small to detect an end point still must not read past the data.
      endHere(block, produced, frames, channels, tick);
      break;
    }
    const uint64_t step = mDirection == 0 ? mStep : ~mStep + 1;
    resampleRun(kernel, block + static_cast<size_t>(produced) * channels, run, step, channels);
    produced += run;
    emptyRuns = run == 0 ? emptyRuns + 1 : 0;
    if (emptyRuns >= 2 || (atEnd && reachEnd(soundLength))) {
      endHere(block, produced, frames, channels, tick);
      break;
    }
  }
  if (mChannel && mDirection == 0) mChannel->publishPlayed(mPosition >> 32);

  if (mSystem->mFlags.load(std::memory_order_relaxed) & DSPGraph::kFlagProfiling) {
    calculatePeaks(block, *length, channels);
  }
  *out = block;
  *outChannels = channels;
  return TUNE_OK;
}

void DSPWaveTable::frameAfterEnd(unsigned char* frame, uint32_t frameBytes) const {
  const uint32_t length = mSound->mLength;
  const bool loopsAtEnd = loopActive() && static_cast<uint64_t>(mChannel->mLoopStart) + mChannel->mLoopLength >= length;
  if (loopsAtEnd && (mChannel->mLoopMode & ChannelPlaybackRecord::kLoopBidirectional)) {
    std::memcpy(frame, mSound->mData + static_cast<size_t>(length - 1) * frameBytes, frameBytes);
  } else if (loopsAtEnd && mChannel->mLoopStart < length) {
    std::memcpy(frame, mSound->mData + static_cast<size_t>(mChannel->mLoopStart) * frameBytes, frameBytes);
  } else {
    std::memset(frame, 0, frameBytes);
  }
}

bool DSPWaveTable::guardServes() const {
  if (!loopActive()) return false;
  const bool bidirectional = (mChannel->mLoopMode & ChannelPlaybackRecord::kLoopBidirectional) != 0;
  return mSound->guardContinues(mChannel->mLoopStart, mChannel->mLoopStart + mChannel->mLoopLength,
                                bidirectional);
}

void DSPWaveTable::resampleRun(TUNE_RESAMPLEFUNC kernel, float* out, unsigned run, uint64_t step, int channels) {
  const SampleSoftware& sound = *mSound;
  const uint32_t frameBytes = samplesToBytes(sound.mFormat, 1, channels);
  const uint32_t guard = sound.guardFrame();
  const bool hideGuard = guard != SampleSoftware::kNoGuard && !guardServes();
  if ((!sound.mCallerMemory && !hideGuard) || sound.mLength == 0 || frameBytes == 0 || frameBytes > kLargestFrame) {
    kernel(out, run, sound.mData, sound.mFormat, &mPosition, step, channels);
    return;
  }
  PatchedFrames patch;
  if (sound.mCallerMemory) {
    // The caller's memory ends with the last frame: reads at it and after it (a turn of a
    // bidirectional loop may overshoot by a few frames) take a copy of it, the frame the guard
    // would hold after it, and silence.
    patch.first = sound.mLength - 1;
    patch.end = patch.first + PatchedFrames::kMostFrames - 1;
    std::memcpy(patch.bytes, sound.mData + patch.first * frameBytes, frameBytes);
    frameAfterEnd(patch.bytes + frameBytes, frameBytes);
  } else {
    patchGuard(sound, frameBytes, &patch);
  }
  readPatched(kernel, out, run, sound.mData, sound.mFormat, &mPosition, step, channels, patch);
}

}  // namespace TUNE
