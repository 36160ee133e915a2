/*
 * Keeps a circular sample buffer filled with decoded audio and moves the decoder for seeks, loops,
 * sentences and subsounds. fill() decodes through readIntoSample(), or hands over to
 * fillSentence() when a sentence is set, and pads what is missing with silence; mStreamPosition
 * therefore follows the decoder, not the listener. A container stream and its single subsound
 * stream share one codec and one buffer, so lengths, end flags and positions are carried from one
 * to the other. createSubSoundStream() has to run before switchSubSound(), which holds off the
 * refill while it changes both objects.
 */
#include "sound/core/tune_stream.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "sound/codecs/tune_codec.h"
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_stream_refill.h"
#include "sound/core/tune_system.h"

namespace TUNE {

// A count of -1 loops without end, because the fills only decrement counts above zero. A count of
// 2 plays the region three times: the turns take it to 1 and then 0, and the next end finishes the
// stream. TUNE_LOOP_OFF wins over the two loop bits.
bool Stream::loopsLeft() const {
  return (mMode & (TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI)) && !(mMode & TUNE_LOOP_OFF) && mStreamLoopCount != 0;
}

TUNE_RESULT Stream::setLoopCount(int count) {
  const int state = mOpenState.load();
  if (state != TUNE_OPENSTATE_READY && state != TUNE_OPENSTATE_SETPOSITION) return TUNE_ERR_NOTREADY;
  if (count < -1) return TUNE_ERR_INVALID_PARAM;
  // The refill counts mStreamLoopCount down at each turn, while mLoopCount keeps the number that
  // was asked for.
  mStreamLoopCount = count;
  mLoopCount = count;
  return TUNE_OK;
}

TUNE_RESULT Stream::setPosition(uint32_t position, uint32_t unit) {
  if (unit == TUNE_TIMEUNIT_PCM) {
    // A looping stream may be placed up to the last sample of its loop, any other up to the last
    // sample of the sound. With a loop start of 1000 and a loop length of 500, position 1499
    // passes and 1500 is refused. Only PCM positions are checked here; other units go to the codec
    // unchecked.
    const bool looping = (mMode & (TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI)) && !(mMode & TUNE_LOOP_OFF);
    const uint64_t loopEnd = static_cast<uint64_t>(mLoopStart) + (mLoopLength ? mLoopLength - 1 : 0);
    if (looping ? position > loopEnd : position >= mLength) return TUNE_ERR_INVALID_POSITION;
  }
  // fill() decodes nothing while kFinished is set, so a stream that has played out must lose the
  // flag before it can be restarted from a new position.
  clearFlag(kStreamThreadLetGo | kFinished);
  if (mParent) mParent->clearFlag(kStreamThreadLetGo | kFinished);
  if (!mCodec) return TUNE_ERR_INVALID_PARAM;
  // Success here moves nothing: the request was for the start and the stream already stands there.
  if (mCodec->mFile && !mCodec->mFile->hasFlag(File::kSeekable)) {
    return fileReaches(position) ? TUNE_OK : TUNE_ERR_FILE_COULDNOTSEEK;
  }
  // A sentence position counts through all entries. With entries of 100 and 50 samples, position
  // 120 falls in entry 1, whose span starts at 100, so the decoder is sent to sample 20 of that
  // entry.
  if (mSentence && mSentenceLength > 0 && unit == TUNE_TIMEUNIT_PCM) {
    uint32_t start = 0;
    int entry = 0;
    if (!sentenceEntryAt(position, &entry, &start)) return TUNE_OK;
    TUNE_RESULT result = enterSentenceEntry(entry, position - start);
    if (result != TUNE_OK) return result;
    mStreamPosition = position;
    mPosition = position;
    return TUNE_OK;
  }
  // A place the codec refuses leaves it where the refill stood.
  TUNE_RESULT result = seekCodec(mSubSoundIndex, position, unit, mStreamPosition);
  if (result != TUNE_OK) return result;
  followCodecLength();
  if (mParent) mParent->mSubSoundIndex = mSubSoundIndex;
  if (mSetPositionCallback) mSetPositionCallback(this, mSubSoundIndex, position, unit);
  mStreamPosition = position;
  mPosition = position;
  return TUNE_OK;
}

bool Stream::fileReaches(uint32_t position) const {
  const File* file = mCodec ? mCodec->mFile : nullptr;
  return !file || file->hasFlag(File::kSeekable) || (position == 0 && mStreamPosition.load() == 0);
}

TUNE_RESULT Stream::getPosition(uint32_t* position, uint32_t unit) {
  const int state = mOpenState.load();
  if (state != TUNE_OPENSTATE_READY && state != TUNE_OPENSTATE_SETPOSITION) return TUNE_ERR_NOTREADY;
  if (!position) return TUNE_ERR_INVALID_PARAM;
  if (unit == TUNE_TIMEUNIT_PCM) {
    *position = mStreamPosition;
  } else if (unit == TUNE_TIMEUNIT_MS) {
    // The product is taken in 64 bits because a 32-bit one would wrap after 4,294,967 samples,
    // about 89 seconds at 48000 Hz. A rate of zero gives position 0 instead of a division by zero.
    const uint64_t hz = wholeFrequency();
    *position = hz ? static_cast<uint32_t>(static_cast<uint64_t>(mStreamPosition) * 1000 / hz) : 0;
  } else if (unit != TUNE_TIMEUNIT_PCMBYTES) {
    return mCodec ? mCodec->getPosition(position, unit) : TUNE_ERR_INVALID_PARAM;
  }
  return TUNE_OK;
}

TUNE_RESULT Stream::readIntoSample(uint32_t offset, uint32_t count, uint32_t* done) {
  *done = 0;
  if (!mSample || !mCodec) return TUNE_ERR_INVALID_PARAM;
  // For a buffer that holds compressed data, offset, count and *done are already bytes; otherwise
  // they are samples and are converted on the way in and out.
  const bool compressed = (mSample->mMode & TUNE_CREATECOMPRESSEDSAMPLE) != 0;
  const uint32_t byteOffset =
      compressed ? offset : samplesToBytes(mSample->mFormat, offset, mSample->mChannels);
  const uint32_t byteCount = compressed ? count : samplesToBytes(mSample->mFormat, count, mSample->mChannels);
  CodecWaveFormat wave{};
  TUNE_RESULT result = mCodec->getWaveFormat(mCodec->mSubSoundIndex, &wave);
  if (result != TUNE_OK) return result;
  uint32_t block = compressed ? mCodec->mBlockMemorySize : wave.blockalign;
  if (block == 0) block = kReadChunk;
  // A block larger than kReadChunk would make the chunk size below come out as 0. The rounding
  // keeps full reads to whole blocks: if kReadChunk were 1000 and the block 300, each would ask
  // for 900 bytes.
  if (block > kReadChunk) return TUNE_ERR_INTERNAL;
  const uint32_t chunkSize = kReadChunk / block * block;

  uint32_t bytesDone = 0;
  while (bytesDone < byteCount) {
    const uint32_t want = std::min(chunkSize, byteCount - bytesDone);
    const uint32_t at = (byteOffset + bytesDone) % std::max(mSample->mLengthBytes, 1u);
    void* part[2] = {nullptr, nullptr};
    uint32_t partLength[2] = {0, 0};
    result = mSample->lock(at, want, &part[0], &part[1], &partLength[0], &partLength[1]);
    if (result != TUNE_OK) return result;
    if (!part[0] && !part[1]) return TUNE_ERR_FILE_BAD;
    uint32_t got = 0;
    for (int i = 0; i < 2 && result == TUNE_OK; ++i) {
      if (!part[i] || !partLength[i]) continue;
      uint32_t partGot = 0;
      result = readData(part[i], partLength[i], &partGot);
      got += partGot;
      // Whatever did not come reads as silence, never as older data.
      if (partGot < partLength[i])
        std::memset(static_cast<unsigned char*>(part[i]) + partGot, 0, partLength[i] - partGot);
    }
    // The unlock comes before the result is examined, so that a failed read does not leave the
    // buffer locked.
    mSample->unlock(part[0], part[1], partLength[0], partLength[1]);
    bytesDone += got;
    if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) break;
    // A read that succeeds but brings nothing counts as the end of the data; otherwise this loop
    // would ask for the same bytes forever. A short but successful read goes round again from the
    // first byte still missing.
    if (result == TUNE_ERR_FILE_EOF || got == 0) {
      if (result == TUNE_OK) result = TUNE_ERR_FILE_EOF;
      break;
    }
  }
  *done = compressed ? bytesDone : bytesToSamples(mSample->mFormat, bytesDone, mSample->mChannels);
  return result;
}

TUNE_RESULT Stream::silence(uint32_t offset, uint32_t count) {
  if (!mSample || !count) return TUNE_OK;
  const uint32_t bytes = samplesToBytes(mSample->mFormat, count, mSample->mChannels);
  const uint32_t at = samplesToBytes(mSample->mFormat, offset, mSample->mChannels);
  uint32_t doneBytes = 0;
  // Advances by the size asked for, not by the part lengths returned, so the number of rounds is
  // fixed in advance. The offset wraps at the buffer's end, which lets callers pass a range that
  // runs over it.
  while (doneBytes < bytes) {
    const uint32_t want = std::min(kReadChunk, bytes - doneBytes);
    void* part[2] = {nullptr, nullptr};
    uint32_t partLength[2] = {0, 0};
    TUNE_RESULT result = mSample->lock((at + doneBytes) % std::max(mSample->mLengthBytes, 1u), want, &part[0],
                                       &part[1], &partLength[0], &partLength[1]);
    if (result != TUNE_OK) return result;
    for (int i = 0; i < 2; ++i) {
      if (part[i]) std::memset(part[i], 0, partLength[i]);
    }
    mSample->unlock(part[0], part[1], partLength[0], partLength[1]);
    doneBytes += want;
  }
  return TUNE_OK;
}

TUNE_RESULT Stream::enterSentenceEntry(int entry, uint32_t position) {
  // Refused, the decoder goes back to the place of the entry the refill stood in.
  const TUNE_RESULT result = seekCodec(mSentence[entry].index, position, TUNE_TIMEUNIT_PCM, mEntryPosition);
  if (result != TUNE_OK) return result;
  // These three change together, and only after the codec has accepted the seek. fillSentence()
  // compares the codec's subsound with that of the current entry to see whether the decoder stands
  // elsewhere.
  mSentenceEntry = entry;
  mEntryPosition = position;
  mSubSoundIndex = mSentence[entry].index;
  return TUNE_OK;
}

bool Stream::sentenceEntryAt(uint32_t position, int* entry, uint32_t* start) const {
  uint32_t at = 0;
  for (int i = 0; i < mSentenceLength; ++i) {
    // Spans exclude their end, so an empty entry is never chosen: with lengths 100, 0 and 50,
    // position 99 is in entry 0 and position 100 is already the first sample of entry 2.
    if (position < at + mSentence[i].length) {
      *entry = i;
      *start = at;
      return true;
    }
    at += mSentence[i].length;
  }
  return false;
}

TUNE_RESULT Stream::fillSentence(uint32_t offset, uint32_t count, uint32_t* done) {
  const uint32_t bufferLength = mSample->mLength;
  offset %= bufferLength;
  uint32_t produced = 0;
  TUNE_RESULT result = TUNE_OK;
  // A sentence with nothing in any entry has nothing to play: an error, not an end.
  bool anyData = false;
  for (int i = 0; i < mSentenceLength && !anyData; ++i) anyData = mSentence[i].length > 0;
  if (!anyData && !hasFlag(kFinished)) {
    TUNE_RESULT quiet = silence(offset, count);
    return quiet != TUNE_OK ? quiet : TUNE_ERR_SUBSOUNDS;
  }
  // Entry ends and loop turns in a row that gave nothing: past a whole round the stream ends
  // rather than spinning on entries whose decoder gives no data.
  int emptyTurns = 0;
  if (mSentenceEntry < 0 || mSentenceEntry >= mSentenceLength) mSentenceEntry = 0;
  // The shared codec may stand in another subsound than this entry's. The entry is then resumed at
  // mEntryPosition, not started over.
  if (!hasFlag(kFinished) && mCodec->mSubSoundIndex != mSentence[mSentenceEntry].index) {
    result = enterSentenceEntry(mSentenceEntry, mEntryPosition);
    if (result != TUNE_OK) return result;
  }
  while (!hasFlag(kFinished) && produced < count) {
    const SentenceEntry& entry = mSentence[mSentenceEntry];
    // The loop region is in positions of the whole sentence: its end may fall inside any entry.
    const bool loops = loopsLeft();
    const uint64_t loopEnd = std::min<uint64_t>(static_cast<uint64_t>(mLoopStart) + mLoopLength, mLength);
    // What can be decoded at once ends at the entry's end or at the loop end, whichever is nearer.
    // With entries of 100 and 50 samples, a loop end of 130 and the stream at 110, the entry has
    // 40 left but the loop only 20, so at most 20 are read.
    uint64_t left = entry.length > mEntryPosition ? entry.length - mEntryPosition : 0;
    if (loops) left = std::min<uint64_t>(left, loopEnd > mStreamPosition ? loopEnd - mStreamPosition : 0);
    const auto chunk =
        static_cast<uint32_t>(std::min<uint64_t>({count - produced, bufferLength - offset, left}));
    uint32_t got = 0;
    TUNE_RESULT read = TUNE_OK;
    if (chunk) {
      read = readIntoSample(offset, chunk, &got);
      // A lost medium ends the entry as the end of its data does.
      if (read != TUNE_OK && read != TUNE_ERR_FILE_EOF && read != TUNE_ERR_FILE_DISKEJECTED) {
        *done = produced;
        return read;
      }
      produced += got;
      offset = (offset + got) % bufferLength;
      mEntryPosition += got;
      mStreamPosition += got;
    }
    // Both ends are tested after the read, so a piece that stops exactly at one is followed by the
    // turn in the same round.
    const bool atLoopEnd = loops && mStreamPosition >= loopEnd;
    const bool entryEnded = read != TUNE_OK || got == 0 || mEntryPosition >= entry.length;
    if (!atLoopEnd && !entryEnded) continue;
    emptyTurns = got == 0 ? emptyTurns + 1 : 0;
    // With three entries the limit is 4, so the fifth empty turn in a row ends the stream. A
    // single turn that gave data sets the count back to 0.
    if (emptyTurns > mSentenceLength + 1) {
      result = finishSentence();
      break;
    }
    int next = mSentenceEntry + 1;
    uint32_t nextStart = 0;
    // Adds up the lengths before the next entry. If entry 0 is 100 long but gave only 90 samples,
    // the stream still continues at position 100 with entry 1.
    if (!atLoopEnd) {
      for (int i = 0; i < next && i < mSentenceLength; ++i) nextStart += mSentence[i].length;
    }
    if (atLoopEnd || next >= mSentenceLength) {
      if (!loopsLeft()) {
        result = finishSentence();
        break;
      }
      // Round again from the loop start, in whichever entry holds it.
      if (!sentenceEntryAt(mLoopStart, &next, &nextStart)) {
        result = finishSentence();
        break;
      }
      // The count goes down only when a turn really happens, after the entry holding the loop
      // start has been found.
      if (mStreamLoopCount > 0) --mStreamLoopCount;
      result = enterSentenceEntry(next, mLoopStart - nextStart);
      mStreamPosition = mLoopStart;
    } else {
      result = enterSentenceEntry(next, 0);
      // An entry that ended early leaves the rest of its span behind: the next starts at its own place.
      mStreamPosition = nextStart;
    }
    if (result != TUNE_OK) break;
  }
  TUNE_RESULT quiet = silence(offset, count - produced);
  *done = produced;
  // The end is reported even if this call produced samples first, so a caller has to read *done as
  // well as the result.
  if (result == TUNE_OK && hasFlag(kFinished)) result = TUNE_ERR_FILE_EOF;
  return quiet != TUNE_OK ? quiet : result;
}

TUNE_RESULT Stream::finishSentence() {
  setFlag(kFinished);
  mStreamPosition = mLength;
  // As the plain fill tells its end.
  return TUNE_ERR_FILE_EOF;
}

// An endless length does not count as exact even when the codec sets its flag, so fill() does not
// take it as a limit.
bool Stream::lengthExact() const {
  return mCodec && (mCodec->mFlags & Codec::kFlagLengthExact) && mLength != kEndless;
}

void Stream::learnLength() {
  if (!mCodec || lengthExact()) return;
  // mStreamPosition must already include the last samples read and must not yet have gone back to
  // the loop start, because it is taken as the total length here.
  setLengthEverywhere(mStreamPosition);
  mCodec->mFlags |= Codec::kFlagLengthExact;
}

void Stream::followCodecLength() {
  // Only codecs that flag it have a length that depends on the seek. A sentence is left out
  // because the codec reports a single subsound, not the whole row of entries.
  if (!lengthExact() || !(mCodec->mFlags & Codec::kFlagLengthBySeek) || (mSentence && mSentenceLength > 0)) return;
  CodecWaveFormat wave{};
  if (mCodec->getWaveFormat(mCodec->mSubSoundIndex, &wave) != TUNE_OK) return;
  if (wave.lengthpcm == mLength || wave.lengthpcm == kEndless || wave.lengthpcm == 0) return;
  setLengthEverywhere(wave.lengthpcm);
}

void Stream::setLengthEverywhere(uint32_t length) {
  Stream* partner = bufferPartner();
  for (SoundI* sound : {static_cast<SoundI*>(this), mParent, static_cast<SoundI*>(partner)}) {
    // The test compares with the old length, so mLength is replaced last. When an estimate of 1000
    // becomes 900, a loop over 0 to 1000 shrinks to 900 and one from 100 to 1000 gets a length of
    // 800, while one from 100 to 300 is kept. A loop start at or past the new end goes back to 0.
    if (!sound) continue;
    // A loop over the whole (estimated) sound stays a loop over the whole sound.
    if (static_cast<uint64_t>(sound->mLoopStart) + sound->mLoopLength >= sound->mLength || sound->mLoopStart >= length) {
      if (sound->mLoopStart >= length) sound->mLoopStart = 0;
      sound->mLoopLength = length - sound->mLoopStart;
    }
    sound->mLength = length;
  }
}

TUNE_RESULT Stream::fill(uint32_t offset, uint32_t count, uint32_t* done, bool nested) {
  uint32_t dummy = 0;
  if (!done) done = &dummy;
  *done = 0;
  if (!mSample || mSample->mLength == 0) return TUNE_ERR_INVALID_PARAM;
  // Sentences need their own fill because an end of data there leads to the next entry rather than
  // to the end of the stream.
  if (mSentence && mSentenceLength > 0 && mCodec) return fillSentence(offset, count, done);
  const uint32_t bufferLength = mSample->mLength;
  offset %= bufferLength;
  uint32_t produced = 0;
  TUNE_RESULT result = TUNE_OK;
  int emptyEnds = 0;

  while (!hasFlag(kFinished) && produced < count) {
    // One round never crosses the buffer's end. For a buffer of 4096, an offset of 4000 and a
    // count of 500, the first round takes 96 samples and the next takes 404 from offset 0.
    uint32_t chunk = std::min(count - produced, bufferLength - offset);
    const bool loops = loopsLeft();
    const bool lengthKnown = lengthExact();
    const uint64_t loopEnd = static_cast<uint64_t>(mLoopStart) + mLoopLength;
    // An estimated length is no end: the decoder says where the data ends.
    uint64_t limit = lengthKnown ? static_cast<uint64_t>(mLength) : ~0ull;
    // A loop that reaches the end of an estimated length sets no limit. With an estimate of 1000,
    // a loop ending at 600 stops there, but one ending at 1000 runs until the decoder reports the
    // end, wherever that is.
    if (loops && (lengthKnown || loopEnd < mLength)) limit = loopEnd;
    if (limit != ~0ull)
      chunk = static_cast<uint32_t>(
          std::min<uint64_t>(chunk, limit > mStreamPosition ? limit - mStreamPosition : 0));
    uint32_t got = 0;
    TUNE_RESULT read = TUNE_OK;
    if (chunk) {
      read = readIntoSample(offset, chunk, &got);
      // The end of the data and an ejected disk are no failures here: both fall through to the end
      // handling below, which loops or finishes. Any other error goes straight back with the count
      // reached so far.
      if (read != TUNE_OK && read != TUNE_ERR_FILE_EOF && read != TUNE_ERR_FILE_DISKEJECTED) {
        *done = produced;
        return read;
      }
      if (mCodec && mCodec->mFile) mCodec->mFile->mRequest.priority = 50;
      mStreamPosition += got;
      produced += got;
      offset = (offset + got) % bufferLength;
      // This has to come before the turn to the loop start below, while the stream position still
      // marks the end of the data.
      if (read == TUNE_ERR_FILE_EOF || got < chunk) learnLength();
    }
    const bool atEnd = read == TUNE_ERR_FILE_EOF || got == 0 || (limit != ~0ull && mStreamPosition >= limit);
    if (!atEnd) continue;
    // A nested call stops at the first end it meets: no loop turn is taken, no loop count is used
    // up and kFinished stays clear, which leaves the next step to its caller.
    if (nested) {
      result = TUNE_ERR_FILE_EOF;
      break;
    }
    // A loop region that yields nothing twice in a row ends the stream instead of spinning.
    emptyEnds = got == 0 ? emptyEnds + 1 : 0;
    if (!loopsLeft() || emptyEnds >= 2) {
      setFlag(kFinished);
      if (mParent) mParent->setFlag(kFinished);
      mStreamPosition = mLength;
      result = TUNE_ERR_FILE_EOF;
      break;
    }
    mStreamPosition = mLoopStart;
    // Back to the loop start, whether the length is exact or an estimate: a loop ends inside the
    // data either way. Only a file that cannot seek (a network stream) plays on from where it is.
    if (mCodec->mFile && mCodec->mFile->hasFlag(File::kSeekable)) {
      // Stays raised until the next read in this loop returns, which sets it to 50 again.
      mCodec->mFile->mRequest.priority = 100;
      TUNE_RESULT seek = seekData(mLoopStart);
      if (seek != TUNE_OK) {
        *done = produced;
        return seek;
      }
      followCodecLength();
    }
    if (mStreamLoopCount > 0) --mStreamLoopCount;
  }
  if (hasFlag(kFinished)) result = TUNE_ERR_FILE_EOF;
  TUNE_RESULT quiet = silence(offset, count - produced);
  *done = produced;
  return quiet != TUNE_OK ? quiet : result;
}

void Stream::markBufferRefilled() {
  mBufferFresh = false;
  if (Stream* partner = bufferPartner()) partner->mBufferFresh = false;
}

Stream* Stream::decoderOwner() {
  return mBufferShared && mParent && mParent->isStream() ? static_cast<Stream*>(mParent) : this;
}

// Works from both sides. The subsound stream answers with its container; the container looks at
// entry 0 alone, since createSubSoundStream() stores the same object under each index. Comparing
// sample and codec rules out a subsound stream that has its own.
Stream* Stream::bufferPartner() const {
  if (mBufferShared) return mParent && mParent->isStream() ? static_cast<Stream*>(mParent) : nullptr;
  if (!mSubSounds || mNumSubSounds < 1 || !mSubSounds[0] || !mSubSounds[0]->isStream()) return nullptr;
  auto* sub = static_cast<Stream*>(mSubSounds[0]);
  return sub->mSample == mSample && sub->mCodec == mCodec ? sub : nullptr;
}

TUNE_RESULT Stream::initialFill() {
  if (!mSample) return TUNE_ERR_INVALID_PARAM;
  uint32_t count = mSample->mLength;
  // A sound shorter than the buffer is decoded once and followed by silence: 1000 samples in a
  // buffer of 4096 leave 3096 silent. The shortcut needs an exact length, as an estimate could cut
  // off real data.
  if (!(mMode & TUNE_OPENUSERDATA) && lengthExact() && mLength < count) count = mLength;
  // Must be noted before fill(), which moves mStreamPosition on to the end of what it decoded.
  mBufferStartPosition = mStreamPosition;
  uint32_t done = 0;
  TUNE_RESULT result = fill(0, count, &done, false);
  // Reaching the end is normal for a short sound, so the buffer still counts as freshly filled.
  if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return result;
  if (count < mSample->mLength) silence(count, mSample->mLength - count);
  clearFlag(kLoopChanged);
  mBufferFresh = true;
  // Whichever of the two fills the shared buffer, the one that plays it reads on from here.
  if (Stream* partner = bufferPartner()) {
    partner->mBufferFresh = true;
    partner->mBufferStartPosition = mBufferStartPosition;
    partner->mStreamPosition = mStreamPosition.load();
    partner->mStreamLoopCount = mStreamLoopCount;
    if (hasFlag(kFinished)) partner->setFlag(kFinished);
  }
  return TUNE_OK;
}

TUNE_RESULT Stream::release(bool freeThis) {
  TUNE_RESULT result = beginRelease();
  if (result != TUNE_OK) return result;
  mChannelFinished = true;
  setFlag(kStreamThreadLetGo);
  if (mSystem) {
    TUNE_OS_CriticalSection_Enter(mSystem->mStreamListCrit);
    mStreamNode.removeNode();
    mStreamNode.mNodeData = this;
    TUNE_OS_CriticalSection_Leave(mSystem->mStreamListCrit);
  }
  // A subsound stream plays its parent's buffer: the buffer goes with the parent only.
  for (int i = 0; mSubSounds && i < mNumSubSounds; ++i) {
    SoundI* sub = mSubSounds[i];
    if (sub && sub->isStream() && static_cast<Stream*>(sub)->mSample == mSample) {
      static_cast<Stream*>(sub)->mSample = nullptr;
    }
  }
  if (mSample && !mBufferShared) {
    // The stream buffer shares the stream's codec, which the stream releases itself.
    mSample->mCodec = nullptr;
    mSample->release(true);
  }
  mSample = nullptr;
  return releaseBase(freeThis);
}

TUNE_RESULT Stream::createSubSoundStream(int count) {
  if (count <= 0 || mSubSounds) return TUNE_ERR_INVALID_PARAM;
  mSubSounds =
      static_cast<SoundI**>(TUNE_MEMORY_CALLOC(static_cast<uint32_t>(count) * sizeof(SoundI*), 0x200));
  if (!mSubSounds) return TUNE_ERR_MEMORY;
  mNumSubSounds = count;
  void* memory = TUNE_MEMORY_CALLOC(sizeof(Stream), 0x200);
  if (!memory) return TUNE_ERR_MEMORY;
  auto* sub = new (memory) Stream();
  for (int i = 0; i < count; ++i) mSubSounds[i] = sub;
  mNumSubSoundsPresent = count;
  sub->mParent = this;
  sub->mSystem = mSystem;
  // The codec and buffer must be in place before switchSubSound() is called below: it refuses a
  // subsound stream whose codec differs from this one's, and it needs the buffer to compare
  // formats.
  sub->mCodec = mCodec;
  sub->mSample = mSample;
  sub->mBufferShared = true;
  sub->mType = mType;
  sub->mMode = mMode;
  sub->mStreamLoopCount = mStreamLoopCount;
  sub->mDefaultVolume = mDefaultVolume;
  sub->mDefaultPan = mDefaultPan;
  sub->mDefaultPriority = mDefaultPriority;
  sub->mUserData = mUserData;
  sub->mAsyncRecord = mAsyncRecord;  // shared: a non-blocking switch goes through it
  sub->mReadCallback = mReadCallback;
  sub->mSetPositionCallback = mSetPositionCallback;
  // Allocated at the full field size because switchSubSound() copies kNameSize bytes for each
  // subsound. A container without a name gives its subsound stream none.
  if (mName) {
    sub->mName = static_cast<char*>(TUNE_MEMORY_CALLOC(CodecWaveFormat::kNameSize, 0x2));
    if (!sub->mName) return TUNE_ERR_MEMORY;
  }
  sub->setSoundGroup(mSoundGroup);
  TUNE_RESULT result = switchSubSound(0, false);
  // With `fill` false, switchSubSound() skips the settings when the new stream already stands at
  // index 0, so they are taken here.
  return result == TUNE_OK ? takeSubSoundSettings(sub, 0) : result;
}

TUNE_RESULT Stream::takeSubSoundSettings(Stream* sub, int index) {
  // One stream object serves every subsound: the last one's sync points go with it.
  sub->deleteAllSyncPoints();
  if (!mCodec->mDescription.soundcreate) return TUNE_OK;
  return mCodec->mDescription.soundcreate(&mCodec->mState, index, sub);
}

TUNE_RESULT Stream::switchSubSound(int index, bool fill) {
  if (!mSubSounds || index < 0 || index >= mNumSubSounds || !mCodec || !mSample)
    return TUNE_ERR_INVALID_PARAM;
  auto* sub = static_cast<Stream*>(mSubSounds[index]);
  if (!sub || !sub->isStream() || sub->mCodec != mCodec) return TUNE_ERR_INVALID_PARAM;
  CodecWaveFormat wave{};
  TUNE_RESULT result = mCodec->getWaveFormat(index, &wave);
  if (result != TUNE_OK) return result;
  // The buffer keeps the format it was made with, so only a matching subsound can be decoded into
  // it. Nothing has been changed up to here, and a refusal leaves both streams as they were.
  if (wave.format != mSample->mFormat || wave.channels != mSample->mChannels) return TUNE_ERR_FORMAT;

  // The refill stays off the shared decoder meanwhile: it never sees a half switched stream, nor
  // decodes beside the first fill below.
  StreamRefillHold hold(mSystem, this);
  const bool moves = fill || sub->mSubSoundIndex != index;
  constexpr uint32_t kLoopBits = TUNE_LOOP_OFF | TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI;
  for (Stream* target : {sub, this}) {
    target->clearFlag(kStreamThreadLetGo | kFinished);
    target->mSubSoundIndex = index;
    target->mFormat = wave.format;
    target->mChannels = wave.channels;
    target->mDefaultFrequency = static_cast<float>(wave.frequency);
    target->mLength = wave.lengthpcm;
    target->mLengthBytes = samplesToBytes(wave.format, wave.lengthpcm, wave.channels);
    target->mLoopStart = 0;
    target->mLoopLength = wave.lengthpcm;
    // The loop set just above covers the whole subsound. It is replaced only by a region that is
    // not empty or reversed and that starts inside the data.
    if (wave.loopend > wave.loopstart && wave.loopstart < wave.lengthpcm) {
      target->setLoopPoints(wave.loopstart, TUNE_TIMEUNIT_PCM, wave.loopend, TUNE_TIMEUNIT_PCM);
    }
  }
  sub->clearFlag(kStreamThreadServed);
  // Loop bits follow the container; the other mode bits of the subsound stream stay as they are.
  sub->mMode = (sub->mMode & ~kLoopBits) | (mMode & kLoopBits);
  if (sub->mName) {
    std::memcpy(sub->mName, wave.name, CodecWaveFormat::kNameSize);
    // A name that fills the whole field loses its last character to the terminator.
    sub->mName[CodecWaveFormat::kNameSize - 1] = 0;
  }
  // The subsound carries what its container says of it (a bank's header: defaults, distances,
  // sync points), as a subsound of a sample does.
  if (moves) {
    result = takeSubSoundSettings(sub, index);
    if (result != TUNE_OK) return result;
  }
  // Without `fill` no seek or decoding follows: the descriptions are new, but the buffer still
  // holds what it held.
  if (!fill) return TUNE_OK;
  result = sub->setPosition(0, TUNE_TIMEUNIT_PCM);
  if (result != TUNE_OK) return result;
  // setPosition() moved only the subsound stream's own position. The container starts from 0 too,
  // until initialFill() copies the position reached after decoding into it.
  mStreamPosition = 0;
  return sub->initialFill();
}

}  // namespace TUNE
