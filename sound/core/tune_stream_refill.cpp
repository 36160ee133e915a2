/*
 * The stream thread and a caller announce their work on a decoder to each other by marks changed
 * under the stream-update lock. A caller raises a hold count on the decoder, or on a sound type,
 * and then polls until the refill already marked there has ended. beginRefill turns down a stream
 * whose decoder or type is held, so raising the count before the wait keeps a new refill from
 * starting when the old one ends. While the caller polls, it gives up the DSP lock where
 * MixerLockLeft allows it.
 */
#include "sound/core/tune_stream_refill.h"

#include <optional>

#include "sound/codecs/tune_codec.h"
#include "sound/core/tune_channel_stream.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_os_thread.h"
#include "sound/core/tune_os_time.h"
#include "sound/core/tune_stream.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_core.h"

namespace TUNE {

namespace {

// The poll of a caller waiting for a refill of its stream to end.
constexpr unsigned kPollMs = 2;

TUNE_OS_THREAD currentThread() {
  TUNE_OS_THREAD id = 0;
  TUNE_OS_Thread_GetCurrentID(&id);
  return id;
}

}  // namespace

MixerLockLeft::MixerLockLeft(SystemI* system) {
  // Returning here leaves mTimes at 0, so the destructor takes nothing back either.
  if (!system || !system->mDSPLock || TUNE_OS_CriticalSection_TimesHeld(system->mGraphLock) > 0) return;
  mLock = system->mDSPLock;
  // The lock nests, so one leave is not enough: a thread that entered it twice leaves it twice
  // here, and the destructor enters it twice.
  mTimes = TUNE_OS_CriticalSection_TimesHeld(mLock);
  for (int i = 0; i < mTimes; ++i) TUNE_OS_CriticalSection_Leave(mLock);
}

MixerLockLeft::~MixerLockLeft() {
  for (int i = 0; i < mTimes; ++i) TUNE_OS_CriticalSection_Enter(mLock);
}

StreamRefillHold::StreamRefillHold(SystemI* system, Stream* stream, RefillWait wait)
    : mSystem(system), mDecoder(stream ? stream->decoderOwner() : nullptr) {
  if (!mSystem || !mDecoder) return;
  {
    DSPLockGuard update(mSystem->mStreamUpdateCrit);
    ++mDecoder->mRefillHolds;
    // The check and the cancel share one locked scope, so the refill cannot be marked ended, and
    // another begun, between them.
    if (wait == RefillWait::kCancelRead && refillingHeld() && mDecoder->mCodec && mDecoder->mCodec->mFile) {
      mDecoder->mCodec->mFile->cancel();
    }
  }
  // A false result leaves the hold count raised all the same; the destructor lowers it.
  mHolds = waitForRefill(wait);
}

StreamRefillHold::StreamRefillHold(SystemI* system, int soundType) : mSystem(system), mSoundType(soundType) {
  if (!mSystem) return;
  {
    DSPLockGuard update(mSystem->mStreamUpdateCrit);
    // One sound type is held at a time: the platform decoders'.
    mSystem->mStreamTypeHeld = soundType;
    ++mSystem->mStreamTypeHolds;
  }
  // The result can be dropped, as a kWait poll returns only once the refill has ended.
  waitForRefill(RefillWait::kWait);
}

StreamRefillHold::~StreamRefillHold() {
  if (!mSystem) return;
  DSPLockGuard update(mSystem->mStreamUpdateCrit);
  if (mDecoder) {
    --mDecoder->mRefillHolds;
  } else if (mSoundType >= 0 && --mSystem->mStreamTypeHolds == 0) {
    mSystem->mStreamTypeHeld = -1;
  }
}

bool StreamRefillHold::refillingHeld() const {
  const Stream* refilling = mSystem->mStreamRefilling;
  // A refill that calls back into a caller on its own thread is not waited for: it waits on nothing.
  if (!refilling || mSystem->mStreamRefillingThread == currentThread()) return false;
  return mDecoder ? refilling == mDecoder : refilling->mType == mSoundType;
}

bool StreamRefillHold::refillWaitsOnNetwork() const {
  const File* file = mDecoder && mDecoder->mCodec ? mDecoder->mCodec->mFile : nullptr;
  return file && file->mDeviceType == File::kDeviceNetwork && file->hasFlag(File::kReaderWaits);
}

bool StreamRefillHold::waitForRefill(RefillWait wait) const {
  // Left once a wait is due: the refill may wait on its file for as long as the file likes.
  std::optional<MixerLockLeft> left;
  for (;;) {
    {
      DSPLockGuard update(mSystem->mStreamUpdateCrit);
      if (!refillingHeld()) return true;
      if (wait == RefillWait::kNotOnNetwork && refillWaitsOnNetwork()) return false;
    }
    // Emplaced once, on the first poll that finds a refill, and kept through later polls. On
    // return the update guard goes first, so the DSP lock is not retaken under the stream-update
    // lock.
    if (!left) left.emplace(mSystem);
    TUNE_OS_Time_Sleep(kPollMs);
  }
}

Stream* StreamRefillHold::beginRefill(SystemI* system, ChannelStream* channel) {
  Stream* stream = channel->stream();
  if (!stream) return nullptr;
  Stream* decoder = stream->decoderOwner();
  if (decoder->mRefillHolds > 0) return nullptr;
  if (system->mStreamTypeHolds > 0 && decoder->mType == system->mStreamTypeHeld) return nullptr;
  // The mark names the decoder's owner, not the channel's own stream, so a hold taken through
  // either stream sharing the decoder matches it.
  system->mStreamRefilling = decoder;
  system->mStreamRefillingThread = currentThread();
  return stream;
}

void StreamRefillHold::endRefill(SystemI* system) {
  system->mStreamRefilling = nullptr;
  system->mStreamRefillingThread = 0;
}

}  // namespace TUNE
