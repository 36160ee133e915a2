// Keeps the stream thread's refill and a caller's work on one stream's decoder apart without a lock
// held across either's work. The stream thread marks the stream whose decoder it refills; a caller
// (a seek, a subsound switch, a stop) marks the stream it works on, so that the refill leaves it
// alone, and waits by polling only for a refill of that same stream under way. Both marks change
// under the stream-update lock, held for a moment. A refill of another stream, which may wait on
// its server for as long as the server likes, is never waited for. Neither that wait nor a caller's
// own decode keeps the mixer waiting: the mixer's lock is left meanwhile (MixerLockLeft).
#pragma once

struct TUNE_OS_CRITICALSECTION;

namespace TUNE {

class ChannelStream;
class Stream;
class SystemI;

// Leaves the system's DSP lock, which the mixer takes for every block, for a scope in which this
// thread may wait on a stream's file (a refill's read, its own decode), and takes it again as often
// as it held it at the end: the other sounds play on meanwhile. The lock is left only while the
// thread holds no graph lock, which the mixer takes after it, so that the two are never taken in
// the other order; and only where the caller has the stream's channel in a state the mixer may
// play (a stream being sought is silent until its ring is filled anew).
class MixerLockLeft {
 public:
  explicit MixerLockLeft(SystemI* system);
  ~MixerLockLeft();
  MixerLockLeft(const MixerLockLeft&) = delete;
  MixerLockLeft& operator=(const MixerLockLeft&) = delete;

 private:
  TUNE_OS_CRITICALSECTION* mLock = nullptr;
  int mTimes = 0;  // how often this thread held the lock
};

// What a hold does about a refill of its stream under way.
enum class RefillWait {
  kWait,
  // Its file read is cancelled first: a stop does not want what the read brings, and does not
  // wait on the stream's own server either.
  kCancelRead,
  // It is waited for only while it does not wait on a network read: a caller that may not wait on
  // the stream's server takes no hold then (holds() is false).
  kNotOnNetwork,
};

class StreamRefillHold {
 public:
  // Keeps the refill off `stream` and the stream that shares its decoder, waiting for a refill of
  // them under way as `wait` says.
  StreamRefillHold(SystemI* system, Stream* stream, RefillWait wait = RefillWait::kWait);
  // Keeps the refill off every stream whose decoder is of one sound type (the platform decoders
  // while the audio session rebuilds them), waiting for a refill of such a stream under way.
  StreamRefillHold(SystemI* system, int soundType);
  ~StreamRefillHold();
  StreamRefillHold(const StreamRefillHold&) = delete;
  StreamRefillHold& operator=(const StreamRefillHold&) = delete;

  // For the stream thread, under the stream-update lock: marks the refill of the channel's stream
  // begun and answers its stream, or null when a caller holds it (the refill skips it this pass).
  static Stream* beginRefill(SystemI* system, ChannelStream* channel);
  // Under the stream-update lock: the refill is over.
  static void endRefill(SystemI* system);

  // Whether the hold keeps the refill off its stream, every refill of it having ended.
  bool holds() const { return mHolds; }

 private:
  // Polls until the stream thread refills nothing this hold keeps it off; false when it gave up on
  // a refill that waits on a network read (kNotOnNetwork).
  bool waitForRefill(RefillWait wait) const;
  bool refillingHeld() const;
  // Under the stream-update lock: the refill of the held stream waits on a network read.
  bool refillWaitsOnNetwork() const;

  SystemI* mSystem;
  Stream* mDecoder = nullptr;  // the stream that owns the decoder held, or none
  int mSoundType = -1;         // the sound type held, or -1
  bool mHolds = true;
};

}  // namespace TUNE
