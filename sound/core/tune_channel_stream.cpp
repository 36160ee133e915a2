#include "sound/core/tune_channel_stream.h"

#include <algorithm>
#include <cmath>

#include "sound/codecs/tune_codec.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_stream.h"
#include "sound/core/tune_stream_refill.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_core.h"

namespace TUNE {

namespace {

constexpr uint32_t kLoopBits = TUNE_LOOP_OFF | TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI;
// The per-entry forms of milliseconds, PCM samples and bytes: the plain unit shifted up by 16.
constexpr uint32_t kEntryUnits =
    TUNE_TIMEUNIT_SENTENCE_MS | TUNE_TIMEUNIT_SENTENCE_PCM | TUNE_TIMEUNIT_SENTENCE_PCMBYTES;
constexpr int kEntryUnitShift = 16;

bool isPlainUnit(uint32_t unit) {
  return unit == TUNE_TIMEUNIT_MS || unit == TUNE_TIMEUNIT_PCM || unit == TUNE_TIMEUNIT_PCMBYTES;
}

bool isSentenceUnit(uint32_t unit) {
  return unit == TUNE_TIMEUNIT_SENTENCE_MS || unit == TUNE_TIMEUNIT_SENTENCE_PCM ||
         unit == TUNE_TIMEUNIT_SENTENCE_PCMBYTES || unit == TUNE_TIMEUNIT_SENTENCE ||
         unit == TUNE_TIMEUNIT_SENTENCE_SUBSOUND;
}
// Samples kept clear of the play cursor when refilling (the cursor and the one interpolated after it).
constexpr uint32_t kCursorMargin = 2;

}  // namespace

template <typename Op>
TUNE_RESULT ChannelStream::forEachInner(Op op) {
  TUNE_RESULT result = TUNE_OK;
  for (int i = 0; i < mNumInner; ++i) {
    if (mInner[i]) result = op(mInner[i]);
  }
  return result;
}

Stream* ChannelStream::stream() const {
  // Read once: the stream thread asks while the channel may be letting its sound go.
  SoundI* sound = mSound;
  return sound && sound->isStream() ? static_cast<Stream*>(sound) : nullptr;
}

TUNE_RESULT ChannelStream::alloc() {
  Stream* s = stream();
  if (!s || !s->mSample || mNumInner < 1) return TUNE_ERR_INVALID_PARAM;
  SampleSoftware* sample = s->mSample;
  // A stream played before no longer holds its start in its buffer: it starts over. No refill runs
  // on its decoder now: a stream plays once, so the channels of its decoder were stopped before
  // this play (tune_system_playsound.cpp), and each stop waited for its refill to let go.
  // A loop region set since the buffer was filled may end inside it, where the fill went straight
  // on: the buffer is filled again from where it started, so that it turns at the loop's end (a file
  // that cannot seek keeps what it has).
  const uint64_t loopEnd = static_cast<uint64_t>(s->mLoopStart) + s->mLoopLength;
  const bool loopMoved =
      s->bufferFresh() && s->hasFlag(SoundI::kLoopChanged) && s->mBufferStartPosition < loopEnd &&
      loopEnd - s->mBufferStartPosition < sample->mLength && s->fileReaches(s->mBufferStartPosition);
  if (!s->bufferFresh() || loopMoved) {
    // The inner channels are not wired into the mix yet: the mixer plays on while the file reads.
    MixerLockLeft left(mSystem);
    TUNE_RESULT result = s->setPosition(loopMoved ? s->mBufferStartPosition : 0, TUNE_TIMEUNIT_PCM);
    if (result == TUNE_OK) result = s->initialFill();
    if (result != TUNE_OK) return result;
  }
  mFinished = false;
  mPlayed = mDecoded = mDataStart = 0;
  mWritePosition = 0;
  s->clearFlag(SoundI::kStreamThreadLetGo);
  // The buffer holds the stream from where its initial fill began; the fill itself moved on.
  mPosition = s->mBufferStartPosition;
  mMaxFrequency = mInner[0]->mMaxFrequency;
  mMinFrequency = std::max(mInner[0]->mMinFrequency, kDefaultMinFrequency);
  // Played straight from the buffer only when the buffer was made for this one stream: a bank's
  // buffer is longer than most of its subsounds, and a sentence is decoded entry by entry, so both
  // run as a ring that the refill ends at the stream's own end.
  mDirect = s->lengthExact() && s->mLength <= sample->mLength && !(s->mMode & TUNE_OPENUSERDATA) &&
            !s->mBufferShared && !(s->mSentence && s->mSentenceLength > 0);
  for (int i = 0; i < mNumInner; ++i) {
    ChannelReal* inner = mInner[i];
    inner->mSound = sample;
    inner->mIndex = i;
    inner->mParent = mParent;
    inner->mFlags |= kSetUp;
    uint32_t mode = sample->mMode & ~kLoopBits;
    ChannelPlaybackRecord& loop = inner->mPlayback;
    if (mDirect) {
      if (mMode & (TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI)) {
        mode |= TUNE_LOOP_NORMAL;
        loop.mLoopStart = s->mLoopStart;
        loop.mLoopLength = s->mLoopLength ? s->mLoopLength : s->mLength;
        loop.mLoopCount = s->mStreamLoopCount;
      } else {
        mode |= TUNE_LOOP_OFF;
        loop.mLoopStart = 0;
        loop.mLoopLength = s->mLength;
        loop.mLoopCount = 0;
      }
    } else {
      mode |= TUNE_LOOP_NORMAL;
      loop.mLoopStart = 0;
      loop.mLoopLength = sample->mLength;
      loop.mLoopCount = -1;
    }
    inner->mMode = mode;
    loop.mLoopMode = mode & kLoopBits;
    loop.resetPlayed();
    TUNE_RESULT result = inner->alloc();
    if (result != TUNE_OK) return result;
  }
  if (!mDirect) mDecoded = sample->mLength;  // the open filled the whole ring
  DSPLockGuard list(mSystem->mStreamListCrit);
  mStreamNode.removeNode();
  mStreamNode.addBefore(&mSystem->mStreamListHead);
  return ChannelReal::alloc();
}

TUNE_RESULT ChannelStream::start() {
  return forEachInner([](ChannelReal* inner) {
    inner->mFlags = (inner->mFlags & ~(kStopped | kNotStarted)) | kPlaying;
    return inner->start();
  });
}

TUNE_RESULT ChannelStream::stop() {
  mFinished = true;
  // Off the list first: the stream thread refills listed streams only, so it does not take this one
  // up again; a refill of it under way now is the only one to wait for.
  {
    DSPLockGuard list(mSystem->mStreamListCrit);
    if (mSystem->mStreamListNext == &mStreamNode) mSystem->mStreamListNext = mStreamNode.mNodeNext;
    mStreamNode.removeNode();
  }
  {
    // The refill of this stream may wait on its file (a network read waits for the server): that
    // read is cancelled, so the wait for the refill to let go is short. The refills of the other
    // streams are not waited for: one of them may wait on the network as long as its server likes.
    StreamRefillHold hold(mSystem, stream(), RefillWait::kCancelRead);
    DSPLockGuard streamLock(mSystem->mStreamCrit);
    mSeekQueued = false;
    forEachInner([](ChannelReal* inner) {
      inner->markStopped();
      TUNE_RESULT result = inner->stop();
      inner->mSound = nullptr;
      inner->mParent = nullptr;
      return result;
    });
  }
  return ChannelReal::stop();
}

TUNE_RESULT ChannelStream::updateStream() {
  Stream* s = stream();
  if (!s || mNumInner < 1) return TUNE_OK;
  if (s->mOpenState.load() != TUNE_OPENSTATE_READY) return TUNE_ERR_NOTREADY;
  if (!(mFlags & kStopped)) {
    bool playing = false;
    mInner[0]->isPlaying(&playing, true);
    if (!playing) mFinished = true;
  }
  if (mFinished) {
    s->setFlag(SoundI::kFinished);
    return TUNE_OK;
  }
  if (mDirect) {
    uint32_t cursor = 0;
    mInner[0]->getPosition(&cursor, TUNE_TIMEUNIT_PCM);
    mPosition = cursor;
    return TUNE_OK;
  }
  SampleSoftware* sample = s->mSample;
  const uint32_t ring = sample->mLength;
  if (ring == 0) return TUNE_OK;
  // How far the ring has played since the start, every turn counted: a refill that comes late by
  // more than a ring still knows where the cursor is.
  const uint64_t previous = mPlayed;
  mPlayed = std::max(mInner[0]->mPlayback.playedFrames(), mPlayed);
  // The stream moves on by what played of its own data; a stretch the refill fell behind on played
  // older data of the ring, which is no part of the stream.
  const uint64_t heardFrom = std::max(previous, mDataStart);
  const uint64_t heardTo = std::min(mPlayed, mDecoded);
  const uint64_t heard = heardTo > heardFrom ? heardTo - heardFrom : 0;
  if (mPlayed > mDecoded) {
    // The cursor ran past the data: the stream goes on from where its data stopped, written a mix
    // block ahead of the cursor (the mixer may be within the block after it).
    mDataStart = mDecoded = mPlayed + catchUpLead(*sample);
    mWritePosition = static_cast<uint32_t>(mDecoded % ring);
  }

  // Refill the part of the ring behind the cursor, a quarter ring at a time.
  const uint32_t chunk = std::max(ring / 4, 1u);
  while (mDecoded + chunk + kCursorMargin <= mPlayed + ring) {
    const uint32_t count = std::min(chunk, ring - mWritePosition);
    uint32_t done = 0;
    s->markBufferRefilled();
    // The decode may wait on the file: the stream lock is free meanwhile, so that pausing or
    // stopping another stream does not wait for this one's read.
    TUNE_OS_CriticalSection_Leave(mSystem->mStreamCrit);
    TUNE_RESULT result = s->fill(mWritePosition, count, &done, false);
    TUNE_OS_CriticalSection_Enter(mSystem->mStreamCrit);
    // Stopped meanwhile (its read cancelled): whatever the read answered, the stream is not at fault.
    if (mFinished) return TUNE_OK;
    if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF && result != TUNE_ERR_FILE_DISKEJECTED) {
      return failRefill(result);
    }
    mWritePosition = (mWritePosition + count) % ring;
    mDecoded += count;
  }

  // The stream's own position, with its loop.
  mPosition += heard;
  const bool loops =
      (s->mMode & (TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI)) && !(s->mMode & TUNE_LOOP_OFF) && s->mLoopLength > 0;
  const uint64_t length = s->mLength == SoundI::kEndless ? UINT64_MAX : static_cast<uint64_t>(s->mLength);
  const uint64_t loopEnd =
      static_cast<uint64_t>(s->mLoopStart) + std::min(s->mLoopLength, s->mLength - s->mLoopStart);
  while (true) {
    // Once its loops have run out the stream plays on past the loop end to its own end, as the
    // refill decodes it.
    const bool looping = loops && mPlayback.mLoopCount != 0;
    const uint64_t end = looping ? loopEnd : length;
    if (mPosition < end) break;
    if (looping) {
      mPosition -= end - s->mLoopStart;
      if (mPlayback.mLoopCount > 0) --mPlayback.mLoopCount;
      continue;
    }
    if (s->hasFlag(SoundI::kFinished)) {
      mPosition = s->mLength;
      forEachInner([](ChannelReal* inner) { return inner->setPaused(true); });
      mFinished = true;
    }
    break;
  }
  return TUNE_OK;
}

TUNE_RESULT ChannelStream::failRefill(TUNE_RESULT result) {
  forEachInner([](ChannelReal* inner) { return inner->setPaused(true); });
  stream()->mOpenState.store(TUNE_OPENSTATE_ERROR);
  mFinished = true;
  return result;
}

uint32_t ChannelStream::catchUpLead(const SampleSoftware& ring) const {
  const double block = std::max(mSystem->mDSPBlockSize, 1);
  const double rate = mSystem->mOutputRate > 0 ? mSystem->mOutputRate : 1.0;
  const double frequency = ring.mDefaultFrequency > 1.0f ? ring.mDefaultFrequency : rate;
  const auto lead = static_cast<uint64_t>(std::ceil(block * frequency / rate));
  return static_cast<uint32_t>(std::clamp<uint64_t>(lead, 1, std::max(ring.mLength / 4, 1u)));
}

TUNE_RESULT ChannelStream::setPaused(bool paused) {
  DSPLockGuard streamLock(mSystem->mStreamCrit);
  // A seek holds the voices paused until the new place's data is there (on the caller's thread, or
  // queued for the non-blocking thread): the pause is kept in this channel's own flags meanwhile,
  // and the voices take it when the seek ends.
  if (!(mFlags & kSeeking) && !mSeekQueued) {
    forEachInner([paused](ChannelReal* inner) { return inner->setPaused(paused); });
  }
  return ChannelReal::setPaused(paused);
}

TUNE_RESULT ChannelStream::getPaused(bool* paused) {
  if (mNumInner > 0) return mInner[0]->getPaused(paused);
  return ChannelReal::getPaused(paused);
}

TUNE_RESULT ChannelStream::update3D() {
  return forEachInner([](ChannelReal* inner) { return inner->update3D(); });
}

TUNE_RESULT ChannelStream::changeGroup(ChannelGroupI* from, ChannelGroupI* to, bool force) {
  return forEachInner([=](ChannelReal* inner) { return inner->changeGroup(from, to, force); });
}

TUNE_RESULT ChannelStream::update(uint64_t elapsedMs) {
  return forEachInner([elapsedMs](ChannelReal* inner) { return inner->update(elapsedMs); });
}

TUNE_RESULT ChannelStream::setVolume(float volume) {
  return forEachInner([volume](ChannelReal* inner) { return inner->setVolume(volume); });
}

TUNE_RESULT ChannelStream::setFrequency(float frequency) {
  return forEachInner([frequency](ChannelReal* inner) { return inner->setFrequency(frequency); });
}

TUNE_RESULT ChannelStream::setPan(float pan, float balance) {
  TUNE_RESULT result = TUNE_OK;
  for (int i = 0; i < mNumInner; ++i) {
    const float value = mNumInner >= 2 ? (i % 2 == 0 ? -1.0f : 1.0f) : pan;
    result = mInner[i]->setPan(value, balance);
  }
  return result;
}

TUNE_RESULT ChannelStream::setSpeakerMix(const float levels[8]) {
  return forEachInner([levels](ChannelReal* inner) { return inner->setSpeakerMix(levels); });
}

TUNE_RESULT ChannelStream::setSpeakerLevels(int outputRow, const float* levels, int count) {
  return forEachInner([=](ChannelReal* inner) { return inner->setSpeakerLevels(outputRow, levels, count); });
}

TUNE_RESULT ChannelStream::updateSpeakerLevels(float volume) {
  return forEachInner([volume](ChannelReal* inner) { return inner->updateSpeakerLevels(volume); });
}

TUNE_RESULT ChannelStream::setLoopCount(int count) {
  mPlayback.mLoopCount = count;
  if (Stream* s = stream()) s->mStreamLoopCount = count;
  if (mDirect) return forEachInner([count](ChannelReal* inner) { return inner->setLoopCount(count); });
  return TUNE_OK;
}

TUNE_RESULT ChannelStream::setMode(uint32_t mode) {
  TUNE_RESULT result = ChannelReal::setMode(mode);
  if (result != TUNE_OK) return result;
  // The ring loops whatever the stream does; only a sample played directly follows the loop bits.
  const uint32_t innerMode = mDirect ? mode : (mode & ~kLoopBits);
  result = forEachInner([innerMode](ChannelReal* inner) { return inner->setMode(innerMode); });
  // A sample played once takes the stream's loop count when it starts looping.
  if (result == TUNE_OK && mDirect && !(mode & TUNE_LOOP_OFF) && (mode & (TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI))) {
    const Stream* s = stream();
    const int count = s ? s->mStreamLoopCount : -1;
    result = forEachInner([count](ChannelReal* inner) { return inner->setLoopCount(count); });
  }
  return result;
}

bool ChannelStream::sentenceEntryAt(uint64_t position, int* entry, uint64_t* start) const {
  const Stream* s = stream();
  if (!s || !s->mSentence || s->mSentenceLength < 1) return false;
  uint64_t at = 0;
  int i = 0;
  // Past the last entry: the last one, at its end.
  while (i < s->mSentenceLength - 1 && position >= at + s->mSentence[i].length) {
    at += s->mSentence[i].length;
    ++i;
  }
  *entry = i;
  *start = at;
  return true;
}

TUNE_RESULT ChannelStream::sentenceToPCM(uint32_t position, uint32_t unit, uint64_t* pcm) const {
  const Stream* s = stream();
  int entry = 0;
  uint64_t start = 0;
  if (!s || !sentenceEntryAt(mPosition, &entry, &start)) return TUNE_ERR_INVALID_PARAM;
  if (unit == TUNE_TIMEUNIT_SENTENCE) {
    if (position >= static_cast<uint32_t>(s->mSentenceLength)) return TUNE_ERR_INVALID_POSITION;
    *pcm = 0;
    for (uint32_t i = 0; i < position; ++i) *pcm += s->mSentence[i].length;
    return TUNE_OK;
  }
  if (!(unit & kEntryUnits)) return TUNE_ERR_FORMAT;
  uint64_t within = 0;
  TUNE_RESULT result = toPCM(position, unit >> kEntryUnitShift, &within);
  if (result != TUNE_OK) return result;
  if (within >= s->mSentence[entry].length) return TUNE_ERR_INVALID_POSITION;
  *pcm = start + within;
  return TUNE_OK;
}

TUNE_RESULT ChannelStream::setPosition(uint32_t position, uint32_t unit) {
  Stream* s = stream();
  if (!s || mNumInner < 1) return TUNE_ERR_INVALID_PARAM;
  // The fraction between two samples is the inner channels' own.
  if (unit == TUNE_TIMEUNIT_PCMFRACTION) {
    return forEachInner(
        [position](ChannelReal* inner) { return inner->setPosition(position, TUNE_TIMEUNIT_PCMFRACTION); });
  }
  uint64_t pcm = 0;
  TUNE_RESULT result = TUNE_OK;
  if (isPlainUnit(unit)) {
    result = toPCM(position, unit, &pcm);
  } else if (isSentenceUnit(unit)) {
    result = sentenceToPCM(position, unit, &pcm);
  } else {
    // The codec's own units (a module's order, say): the codec finds the place.
    return seekByCodec(position, unit);
  }
  if (result != TUNE_OK) return result;
  if (mDirect) {
    result = forEachInner([pcm](ChannelReal* inner) {
      return inner->setPosition(static_cast<uint32_t>(pcm), TUNE_TIMEUNIT_PCM);
    });
    if (result == TUNE_OK) mPosition = pcm;
    return result;
  }
  const auto target = static_cast<uint32_t>(pcm);
  // A file that cannot seek (a network stream) answers at once, without waiting on its reads.
  if (!s->fileReaches(target)) return TUNE_ERR_FILE_COULDNOTSEEK;
  if (s->mMode & TUNE_NONBLOCKING) return queueSeek(s, target, TUNE_TIMEUNIT_PCM);
  return refillFrom([s, target](uint64_t* position) {
    *position = target;
    return s->setPosition(target, TUNE_TIMEUNIT_PCM);
  });
}

TUNE_RESULT ChannelStream::seekByCodec(uint32_t position, uint32_t unit) {
  Stream* s = stream();
  Codec* codec = s ? s->mCodec : nullptr;
  // A unit the codec does not take is refused before the stream is touched; a stream held whole
  // in its sample plays without its codec, so the codec's units do not reach it.
  if (!codec || !(codec->mDescription.timeunits & unit) || mDirect) return TUNE_ERR_FORMAT;
  if (s->mMode & TUNE_NONBLOCKING) return queueSeek(s, position, unit);
  if (!s->fileReaches(position)) return TUNE_ERR_FILE_COULDNOTSEEK;
  return refillFrom([s, codec, position, unit](uint64_t* at) {
    TUNE_RESULT result = s->setPosition(position, unit);
    if (result != TUNE_OK) return result;
    // The stream goes on from where the codec now stands, in samples when it can tell.
    uint32_t pcm = 0;
    if (codec->getPosition(&pcm, TUNE_TIMEUNIT_PCM) != TUNE_OK) pcm = 0;
    s->mStreamPosition = pcm;
    *at = pcm;
    return TUNE_OK;
  });
}

template <typename Seek>
TUNE_RESULT ChannelStream::refillFrom(Seek seek) {
  Stream* s = stream();
  // The inner channels change under the mixer's lock, whichever thread seeks.
  DSPLockGuard dsp(mSystem->mDSPLock);
  // Silent until the ring holds the new place, so that the mixer can play on while the file reads.
  bool paused[kMaxInner] = {};
  bool pausedBefore = false;
  {
    DSPLockGuard streamLock(mSystem->mStreamCrit);
    mFlags |= kSeeking;
    pausedBefore = (mFlags & kPaused) != 0;
    for (int i = 0; i < mNumInner; ++i) {
      if (!mInner[i]) continue;
      paused[i] = (mInner[i]->mFlags & kPaused) != 0;
      mInner[i]->setPaused(true);
    }
  }
  TUNE_RESULT result = TUNE_OK;
  bool moved = false;
  {
    // The refill stays off the decoder until the ring starts over; the decoder reads with neither
    // the mixer's lock nor a stream lock held.
    StreamRefillHold hold(mSystem, s);
    uint64_t position = 0;
    {
      MixerLockLeft left(mSystem);
      result = seek(&position);
      moved = result == TUNE_OK;
      if (moved) result = s->initialFill();
    }
    if (result == TUNE_OK) result = restartRing(position);
  }
  {
    DSPLockGuard streamLock(mSystem->mStreamCrit);
    // A pause or a resume asked during the seek holds from now on; otherwise each voice is as it was.
    const bool pausedNow = (mFlags & kPaused) != 0;
    for (int i = 0; i < mNumInner; ++i) {
      if (mInner[i]) mInner[i]->setPaused(pausedNow != pausedBefore ? pausedNow : paused[i]);
    }
    mFlags &= ~kSeeking;
    // Taken, then failed in the fill from there (a loop start the codec refuses, a damaged stretch):
    // the ring holds neither place whole, so the stream ends as a refill that fails ends it. A place
    // refused leaves the ring and the decoder where they stood.
    if (moved && result != TUNE_OK) failRefill(result);
  }
  return result;
}

TUNE_RESULT ChannelStream::restartRing(uint64_t position) {
  DSPLockGuard streamLock(mSystem->mStreamCrit);
  const TUNE_RESULT result = forEachInner([](ChannelReal* inner) {
    inner->mPlayback.resetPlayed();
    return inner->setPosition(0, TUNE_TIMEUNIT_PCM);
  });
  mWritePosition = 0;
  mPlayed = mDataStart = 0;
  mDecoded = stream()->mSample->mLength;
  mPosition = position;
  return result;
}

TUNE_RESULT ChannelStream::getPosition(uint32_t* position, uint32_t unit) {
  if (!position) return TUNE_ERR_INVALID_PARAM;
  unit &= ~TUNE_TIMEUNIT_BUFFERED;  // the position heard either way
  const auto pcm = static_cast<uint32_t>(std::min<uint64_t>(mPosition, UINT32_MAX));
  if (isPlainUnit(unit)) return fromPCM(pcm, unit, position);
  if (unit == TUNE_TIMEUNIT_PCMFRACTION) {
    return mNumInner > 0 && mInner[0] ? mInner[0]->getPosition(position, unit) : TUNE_ERR_INVALID_PARAM;
  }
  if (isSentenceUnit(unit)) {
    int entry = 0;
    uint64_t start = 0;
    if (!sentenceEntryAt(mPosition, &entry, &start)) return TUNE_ERR_INVALID_PARAM;
    if (unit == TUNE_TIMEUNIT_SENTENCE) {
      *position = static_cast<uint32_t>(entry);
      return TUNE_OK;
    }
    if (unit == TUNE_TIMEUNIT_SENTENCE_SUBSOUND) {
      *position = static_cast<uint32_t>(stream()->mSentence[entry].index);
      return TUNE_OK;
    }
    return fromPCM(static_cast<uint32_t>(mPosition - start), unit >> kEntryUnitShift, position);
  }
  // The codec's own units: where its decoding stands.
  Stream* s = stream();
  return s ? s->getPosition(position, unit) : TUNE_ERR_INVALID_PARAM;
}

TUNE_RESULT ChannelStream::isPlaying(bool* playing, bool includeVirtual) {
  if (!playing) return TUNE_ERR_INVALID_PARAM;
  if (mFinished || mNumInner < 1) {
    *playing = false;
    return TUNE_OK;
  }
  if (mDirect) return mInner[0]->isPlaying(playing, includeVirtual);
  *playing = true;
  return TUNE_OK;
}

bool ChannelStream::isVirtual() const {
  return mNumInner > 0 && mInner[0]->isVirtual();
}

TUNE_RESULT ChannelStream::getDSPHead(DSPI** head) {
  if (mNumInner > 0) return mInner[0]->getDSPHead(head);
  return ChannelReal::getDSPHead(head);
}

}  // namespace TUNE
