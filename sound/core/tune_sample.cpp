/*
 * Keeps a sound's data in memory for the software mixer and maintains a few guard frames just past
 * the loop end, holding what a looping play reads next. Those frames may overwrite real data, so
 * the covered bytes are saved first and put back before the data is locked there, resized or given
 * other loop points. Unlocking, changing the mode and setting loop points each rebuild the guard
 * from the current data, mode and loop. A caller therefore locks, writes and then unlocks; until
 * the unlock, the guard may be missing. Data the caller owns gets no guard.
 */
#include "sound/core/tune_sample.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sound/core/tune_alloc.h"

namespace TUNE {

TUNE_RESULT Sample::lock(uint32_t offset, uint32_t length, void** pointer1, void** pointer2,
                         uint32_t* length1, uint32_t* length2) {
  if (!pointer1 || !length1) return TUNE_ERR_INVALID_PARAM;
  return lockInternal(offset, length, pointer1, pointer2, length1, length2);
}

TUNE_RESULT Sample::unlock(void* pointer1, void* pointer2, uint32_t length1, uint32_t length2) {
  return unlockInternal(pointer1, pointer2, length1, length2);
}

// PCM formats need four frames, so 16-bit stereo takes 2 * 4 * 2 = 16 bytes. The block formats
// reserve one whole block per channel.
uint32_t SampleSoftware::guardSize() const {
  const uint32_t channels = static_cast<uint32_t>(std::max(mChannels, 0));
  switch (mFormat) {
    case TUNE_SOUND_FORMAT_GCADPCM:
      return channels * 8;
    case TUNE_SOUND_FORMAT_IMAADPCM:
      return channels * 36;
    case TUNE_SOUND_FORMAT_VAG:
      return channels * 16;
    case TUNE_SOUND_FORMAT_XMA:
    case TUNE_SOUND_FORMAT_MPEG:
    case TUNE_SOUND_FORMAT_CELT:
      return 4;
    default:
      return channels * kGuardFrames * static_cast<uint32_t>(soundFormatBits(mFormat) / 8);
  }
}

// The position must match as well as the kind of loop. A mirrored guard depends on the loop end
// alone, so the start is compared for normal loops only.
bool SampleSoftware::guardContinues(uint32_t loopStart, uint32_t loopEnd, bool bidirectional) const {
  if (!mGuardApplied || mGuardPosition != samplesToBytes(mFormat, loopEnd, mChannels)) return false;
  return bidirectional ? mGuardMirrored : !mGuardMirrored && loopStart == mGuardLoopStart;
}

uint32_t SampleSoftware::guardFrame() const {
  const uint32_t frame = samplesToBytes(mFormat, 1, mChannels);
  return mGuardApplied && frame ? mGuardPosition / frame : kNoGuard;
}

TUNE_RESULT SampleSoftware::create(SystemI* system, uint32_t mode, uint32_t length, int format, int channels,
                                   float frequency, bool pointToMemory, SampleSoftware** out,
                                   uint32_t dataBytes) {
  if (!out) return TUNE_ERR_INVALID_PARAM;
  *out = nullptr;
  void* memory = TUNE_MEMORY_CALLOC(sizeof(SampleSoftware), 0x200);
  if (!memory) return TUNE_ERR_MEMORY;
  auto* sample = new (memory) SampleSoftware();
  sample->mSystem = system;
  TUNE_RESULT result = sample->allocate(mode, length, format, channels, frequency, pointToMemory, dataBytes);
  if (result != TUNE_OK) {
    sample->destroy();
    return result;
  }
  *out = sample;
  return TUNE_OK;
}

TUNE_RESULT SampleSoftware::allocate(uint32_t mode, uint32_t length, int format, int channels,
                                     float frequency, bool pointToMemory, uint32_t dataBytes) {
  if (format < TUNE_SOUND_FORMAT_NONE || format >= TUNE_SOUND_FORMAT_MAX || channels < 1) {
    return TUNE_ERR_FORMAT;
  }
  mMode = mode;
  mFormat = format;
  mChannels = channels;
  mDefaultFrequency = frequency;
  mLength = length;
  // The larger size wins, so compressed data whose byte count exceeds what the format yields still
  // fits.
  mLengthBytes = std::max(samplesToBytes(format, length, channels), dataBytes);
  mLoopStart = 0;
  mLoopLength = length;
  const uint32_t guard = guardSize();
  // Eight channels of float PCM need 8 * 4 * 4 = 128 bytes, more than the 64 inside the object,
  // and so get their own block.
  if (guard > kInlineGuardBytes) {
    mGuardMemory = TUNE_MEMORY_CALLOC(guard, 0x200);
    if (!mGuardMemory) return TUNE_ERR_MEMORY;
    mGuardStore = static_cast<unsigned char*>(mGuardMemory);
  } else {
    mGuardStore = mGuardInline;
  }
  mCallerMemory = pointToMemory;
  if (pointToMemory) return TUNE_OK;
  // Summed in 64 bits so that a huge length cannot wrap to a small allocation. A sum above
  // 0x7FFFFFFF skips the allocation and takes the same failure path as a null result.
  const uint64_t bytes = static_cast<uint64_t>(mLengthBytes) + guard + 16;
  if (bytes <= 0x7FFFFFFFull) mDataMemory = TUNE_MEMORY_CALLOC(static_cast<uint32_t>(bytes), 0x200);
  if (!mDataMemory) {
    // Nothing of a failed allocation stays behind: the caller may free the bare object.
    if (mGuardMemory) TUNE_MEMORY_FREE(mGuardMemory);
    mGuardMemory = nullptr;
    mGuardStore = mGuardInline;
    return TUNE_ERR_MEMORY;
  }
  mData = static_cast<unsigned char*>(mDataMemory);
  return TUNE_OK;
}

// The new block is obtained before anything changes, so a failure leaves the sample as it was. The
// guard is taken off before the copy; otherwise its frames would be carried over as if they were
// real data.
TUNE_RESULT SampleSoftware::resizeData(uint32_t length) {
  const uint32_t bytes = samplesToBytes(mFormat, length, mChannels);
  const uint64_t room = static_cast<uint64_t>(bytes) + guardSize() + 16;
  if (room > 0x7FFFFFFFull || mCallerMemory) return TUNE_ERR_MEMORY;
  void* memory = TUNE_MEMORY_CALLOC(static_cast<uint32_t>(room), 0x200);
  if (!memory) return TUNE_ERR_MEMORY;
  restoreGuard();
  if (mData) std::memcpy(memory, mData, std::min(bytes, mLengthBytes));
  if (mDataMemory) TUNE_MEMORY_FREE(mDataMemory);
  mDataMemory = memory;
  mData = static_cast<unsigned char*>(memory);
  mLength = length;
  mLengthBytes = bytes;
  mLoopStart = 0;
  mLoopLength = length;
  if (mPosition > length) mPosition = length;
  return TUNE_OK;
}

TUNE_RESULT SampleSoftware::readToEnd(uint32_t have, TUNE_RESULT result) {
  const uint32_t frameBytes = samplesToBytes(mFormat, 1, mChannels);
  if (frameBytes == 0) return TUNE_OK;
  // A read that leaves the buffer partly empty ends the loop even when it returned TUNE_OK.
  while (result == TUNE_OK && have >= mLengthBytes) {
    // Full, and the decoder may have more: half as much again.
    const uint64_t grown = static_cast<uint64_t>(mLength) + std::max<uint32_t>(mLength / 2, kReadChunk);
    if (grown > 0x7FFFFFFFull / frameBytes) return TUNE_ERR_MEMORY;
    TUNE_RESULT resized = resizeData(static_cast<uint32_t>(grown));
    if (resized != TUNE_OK) return resized;
    uint32_t got = 0;
    // Growing moves the data, so the target is computed from the new mData; the first `have` bytes
    // were copied across.
    result = readData(mData + have, mLengthBytes - have, &got);
    have += got;
  }
  if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return result;
  // Trims to whole frames: 10 bytes of 4-byte frames leave 2 frames, and the odd 2 bytes are
  // dropped.
  return resizeData(have / frameBytes);
}

TUNE_RESULT SampleSoftware::lockInternal(uint32_t offset, uint32_t length, void** pointer1, void** pointer2,
                                         uint32_t* length1, uint32_t* length2) {
  const uint32_t size = mLengthBytes;
  const uint32_t loopEnd = samplesToBytes(mFormat, mLoopStart + mLoopLength, mChannels);
  // The guard comes off when the locked range reaches the loop end and starts before the guard's
  // end, so the caller sees the real data there.
  if (mGuardApplied && offset < static_cast<uint64_t>(loopEnd) + guardSize() &&
      static_cast<uint64_t>(offset) + length >= loopEnd) {
    restoreGuard();
  }
  auto clear = [&]() {
    *pointer1 = nullptr;
    *length1 = 0;
    if (pointer2) *pointer2 = nullptr;
    if (length2) *length2 = 0;
  };
  if (!mData || offset >= size || length > size) {
    clear();
    return TUNE_ERR_INVALID_PARAM;
  }
  *pointer1 = mData + offset;
  // A range running past the end wraps to the start as a second piece. With 1000 bytes, offset 900
  // and length 300 give 100 bytes at 900 and 200 at 0.
  if (static_cast<uint64_t>(offset) + length > size) {
    *length1 = size - offset;
    if (pointer2) *pointer2 = mData;
    if (length2) *length2 = length - *length1;
  } else {
    *length1 = length;
    if (pointer2) *pointer2 = nullptr;
    if (length2) *length2 = 0;
  }
  return TUNE_OK;
}

// The pieces are ignored because the guard is rebuilt as a whole. TUNE_ERR_FORMAT means that the
// format takes no guard, which is no failure for the caller.
TUNE_RESULT SampleSoftware::unlockInternal(void*, void*, uint32_t, uint32_t) {
  TUNE_RESULT result = applyGuard();
  return result == TUNE_ERR_FORMAT ? TUNE_OK : result;
}

TUNE_RESULT SampleSoftware::setBufferData(void* data) {
  mData = static_cast<unsigned char*>(data);
  return TUNE_OK;
}

TUNE_RESULT SampleSoftware::setMode(uint32_t mode) {
  // The base class goes first, since applyGuard decides by the stored mode.
  TUNE_RESULT result = SoundI::setMode(mode);
  if (result != TUNE_OK) return result;
  result = applyGuard();
  return result == TUNE_ERR_FORMAT ? TUNE_OK : result;
}

TUNE_RESULT SampleSoftware::setLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end,
                                          uint32_t endUnit) {
  restoreGuard();
  TUNE_RESULT result = SoundI::setLoopPoints(start, startUnit, end, endUnit);
  // Runs even when the base class refused the points, so the sample gets a guard back; the refusal
  // is still what is returned.
  TUNE_RESULT guard = applyGuard();
  if (result != TUNE_OK) return result;
  return guard == TUNE_ERR_FORMAT ? TUNE_OK : guard;
}

// Clearing the flag makes a second call harmless: old bytes are not written over newer data.
void SampleSoftware::restoreGuard() {
  if (!mGuardApplied || !mData || !mGuardStore) return;
  std::memcpy(mData + mGuardPosition, mGuardStore, guardSize());
  mGuardApplied = false;
}

TUNE_RESULT SampleSoftware::applyGuard() {
  if (mFormat < TUNE_SOUND_FORMAT_PCM8 || mFormat > TUNE_SOUND_FORMAT_PCMFLOAT) return TUNE_ERR_FORMAT;
  if (!mGuardStore || !mData || mCallerMemory) return TUNE_OK;
  const uint32_t guard = guardSize();
  const uint32_t frame = samplesToBytes(mFormat, 1, mChannels);
  const uint32_t end = samplesToBytes(mFormat, mLoopStart + mLoopLength, mChannels);
  const uint32_t start = samplesToBytes(mFormat, mLoopStart, mChannels);
  // The guard room lies after the data, so the frames after the loop end always exist.
  if (end > mLengthBytes) return TUNE_OK;
  // An earlier guard must be gone before the bytes at the new end are saved, or guard frames could
  // be stored as the real data.
  restoreGuard();
  if (mMode & TUNE_LOOP_OFF || !(mMode & (TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI))) return TUNE_OK;
  std::memcpy(mGuardStore, mData + end, guard);
  mGuardPosition = end;
  mGuardApplied = true;
  mGuardLoopStart = mLoopStart;
  mGuardMirrored = (mMode & TUNE_LOOP_BIDI) != 0;
  if (mMode & TUNE_LOOP_BIDI) {
    // Frames are copied in reverse order from the loop end. For 16-bit mono with the end at byte
    // 200, byte 200 receives the frame at 198 and byte 202 the one at 196. It stops at the start
    // of the data.
    for (uint32_t k = 0; k < kGuardFrames; ++k) {
      if (end < (k + 1) * frame) break;
      std::memcpy(mData + end + k * frame, mData + end - (k + 1) * frame, frame);
    }
  } else {
    // Limiting the copy to the loop's length keeps source and destination from overlapping: a
    // 2-frame 16-bit mono loop fills 4 of the 8 guard bytes.
    const uint32_t available = std::min(guard, end - start);
    std::memcpy(mData + end, mData + start, available);
  }
  return TUNE_OK;
}

TUNE_RESULT SampleSoftware::release(bool freeThis) {
  TUNE_RESULT result = beginRelease();
  if (result != TUNE_OK) return result;
  // Frees what the sample allocated, not mData, which may point to the caller's memory.
  if (mDataMemory) TUNE_MEMORY_FREE(mDataMemory);
  if (mGuardMemory) TUNE_MEMORY_FREE(mGuardMemory);
  mDataMemory = mGuardMemory = nullptr;
  mData = nullptr;
  mGuardStore = nullptr;
  return releaseBase(freeThis);
}

}  // namespace TUNE
