// The real channel of a stream: the stream decodes into a looping sample (its ring), which inner
// real channels play; this channel forwards its virtual channel's settings to them and, from the
// stream thread, keeps the ring filled ahead of the play cursor and counts the stream's position.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_linkedlist.h"

namespace TUNE {

class SampleSoftware;
class Stream;

class ChannelStream : public ChannelReal {
 public:
  static constexpr uint32_t kSeeking = 0x4000;
  static constexpr int kMaxInner = 16;

  ChannelStream() { mStreamNode.mNodeData = this; }

  bool hasInnerChannels() const override { return true; }
  TUNE_RESULT update3D() override;
  TUNE_RESULT changeGroup(ChannelGroupI* from, ChannelGroupI* to, bool force) override;
  TUNE_RESULT alloc() override;
  TUNE_RESULT start() override;
  TUNE_RESULT update(uint64_t elapsedMs) override;
  TUNE_RESULT updateStream() override;
  TUNE_RESULT stop() override;
  TUNE_RESULT setPaused(bool paused) override;
  TUNE_RESULT getPaused(bool* paused) override;
  TUNE_RESULT setVolume(float volume) override;
  TUNE_RESULT setFrequency(float frequency) override;
  TUNE_RESULT setPan(float pan, float balance) override;
  TUNE_RESULT setSpeakerMix(const float levels[8]) override;
  TUNE_RESULT setSpeakerLevels(int outputRow, const float* levels, int count) override;
  TUNE_RESULT updateSpeakerLevels(float volume) override;
  TUNE_RESULT setPosition(uint32_t position, uint32_t unit) override;
  TUNE_RESULT getPosition(uint32_t* position, uint32_t unit) override;
  TUNE_RESULT setLoopCount(int count) override;
  TUNE_RESULT isPlaying(bool* playing, bool includeVirtual = true) override;
  bool isVirtual() const override;
  TUNE_RESULT getDSPHead(DSPI** head) override;
  TUNE_RESULT setMode(uint32_t mode) override;

  Stream* stream() const;
  // The sentence entry that holds a stream position, and where it starts; false without a sentence.
  bool sentenceEntryAt(uint64_t position, int* entry, uint64_t* start) const;
  // A position in a sentence unit as a stream position: an entry's start, or a place within the
  // entry now playing. 37 without a sentence, 38 past the entries or past the entry's end.
  TUNE_RESULT sentenceToPCM(uint32_t position, uint32_t unit, uint64_t* pcm) const;
  // A seek in one of the codec's own units (a module's order, say), the stream refilled from there.
  TUNE_RESULT seekByCodec(uint32_t position, uint32_t unit);
  // The inner channels play the refilled ring from its start; the stream stands at `position`.
  TUNE_RESULT restartRing(uint64_t position);
  // Moves the decoder with `seek` (which gives the stream position it moved to), fills the ring from
  // there and starts the inner channels over on it; silent meanwhile, the mixer playing on.
  template <typename Seek>
  TUNE_RESULT refillFrom(Seek seek);
  // A stream opened non-blocking is sought on the non-blocking thread (tune_channel_stream_queued.cpp):
  // the caller queues the seek and returns; 20 at once where the stream's file cannot go.
  TUNE_RESULT queueSeek(Stream* s, uint32_t position, uint32_t unit);
  // On the non-blocking thread: decodes `s` from the position and plays the ring from there, when
  // the channel still plays `s`; 0 when it no longer does.
  TUNE_RESULT serveQueuedSeek(Stream* s, uint32_t position, uint32_t unit);
  // Applies an operation to every inner channel; the last result.
  template <typename Op>
  TUNE_RESULT forEachInner(Op op);

  // The stream failed to decode: its voices pause, it is in error and the channel ends. `result`.
  TUNE_RESULT failRefill(TUNE_RESULT result);
  // Frames of the ring a refill that fell behind writes ahead of the cursor: one mix block.
  uint32_t catchUpLead(const SampleSoftware& ring) const;

  int mNumInner = 0;
  ChannelReal* mInner[kMaxInner] = {};
  std::atomic<bool> mFinished{false};  // set by a stop on the caller's thread, read by the refill
  // A seek waits on the non-blocking thread: the inner channels wait paused, and a pause asked
  // meanwhile is kept (in this channel's own flags) for when the seek ends.
  std::atomic<bool> mSeekQueued{false};
  // Frames the ring played and frames written into it, counted from the start of the ring's play,
  // its turns included; the data of the stream runs from mDataStart (the ring before it held older
  // data the cursor played while the refill was late).
  uint64_t mPlayed = 0;
  uint64_t mDecoded = 0;
  uint64_t mDataStart = 0;
  uint32_t mWritePosition = 0;
  uint64_t mPosition = 0;      // the stream's play position (PCM samples)
  bool mDirect = false;        // the stream sits whole in its sample and plays from it
  LinkedListNode mStreamNode;  // in the system's list of playing streams
};

}  // namespace TUNE
