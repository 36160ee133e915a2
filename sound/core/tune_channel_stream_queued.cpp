// The seek of a stream opened non-blocking: the caller queues it for the non-blocking thread and
// returns; the stream waits in open state 7 (the stream thread leaves it alone meanwhile) while the
// thread decodes from the new place, then the ring plays from there.
#include "sound/codecs/tune_codec.h"
#include "sound/core/tune_async.h"
#include "sound/core/tune_channel_stream.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_stream.h"
#include "sound/core/tune_stream_refill.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_core.h"

namespace TUNE {

namespace {

void pauseInner(ChannelStream* channel, bool paused) {
  for (int i = 0; i < channel->mNumInner; ++i) {
    if (channel->mInner[i]) channel->mInner[i]->setPaused(paused);
  }
}

}  // namespace

TUNE_RESULT ChannelStream::queueSeek(Stream* s, uint32_t position, uint32_t unit) {
  // A stream still switching, or ended in error, is not sought (a seek would make it ready again).
  const int state = s->mOpenState.load();
  if (state != TUNE_OPENSTATE_READY && state != TUNE_OPENSTATE_SETPOSITION) return TUNE_ERR_NOTREADY;
  // A file that cannot seek (a network stream) stays where it is: known without a read.
  const File* file = s->mCodec ? s->mCodec->mFile : nullptr;
  const bool staysAtStart = unit == TUNE_TIMEUNIT_PCM && position == 0 && s->mStreamPosition == 0;
  if (file && !file->hasFlag(File::kSeekable) && !staysAtStart) return TUNE_ERR_FILE_COULDNOTSEEK;
  // Under the stream lock, so that the thread's end of an earlier seek sees this one queued whole.
  DSPLockGuard streamLock(mSystem->mStreamCrit);
  // Until the stream stands at its new place the ring holds what played before: not to be heard.
  mSeekQueued = true;
  pauseInner(this, true);
  if (unit == TUNE_TIMEUNIT_PCM) mPosition = position;
  TUNE_RESULT result = AsyncThread::queuePosition(s, this, position, unit);
  if (result != TUNE_OK) {
    mSeekQueued = false;
    pauseInner(this, (mFlags & kPaused) != 0);
  }
  return result;
}

TUNE_RESULT ChannelStream::serveQueuedSeek(Stream* s, uint32_t position, uint32_t unit) {
  const auto playsIt = [this, s] { return !mFinished && stream() == s; };
  {
    DSPLockGuard streamLock(mSystem->mStreamCrit);
    // Stopped since (or playing another sound now): there is nothing to seek.
    if (!playsIt()) return TUNE_OK;
  }
  uint64_t pcm = position;
  TUNE_RESULT result = TUNE_OK;
  {
    // The stream decodes from its new place with no lock held; the refill stays off it meanwhile
    // (and, seeing it in open state 7, after this too, until the thread has ended the request).
    StreamRefillHold hold(mSystem, s);
    result = s->setPosition(position, unit);
    if (result == TUNE_OK && unit != TUNE_TIMEUNIT_PCM) {
      // A seek in the codec's own units: the stream goes on from where the codec now stands.
      uint32_t at = 0;
      if (s->mCodec->getPosition(&at, TUNE_TIMEUNIT_PCM) != TUNE_OK) at = 0;
      s->mStreamPosition = at;
      pcm = at;
    }
    if (result == TUNE_OK) result = s->initialFill();
  }

  // The mixer sees the inner channels change all at once.
  DSPLockGuard dspLock(mSystem->mDSPLock);
  DSPLockGuard streamLock(mSystem->mStreamCrit);
  // Stopped meanwhile: the stream plays again from its start, as it would had the stop come before
  // the thread took the seek up.
  if (!playsIt()) {
    s->markBufferRefilled();
    return TUNE_OK;
  }
  // A newer seek waits and ends the wait itself.
  if (AsyncThread::superseded(s)) return result;
  if (result == TUNE_OK) result = restartRing(pcm);
  mSeekQueued = false;
  if (result != TUNE_OK) {
    // As a refill that failed: the channel ends, its inner channels paused.
    mFinished = true;
    return result;
  }
  pauseInner(this, (mFlags & kPaused) != 0);
  return TUNE_OK;
}

}  // namespace TUNE
