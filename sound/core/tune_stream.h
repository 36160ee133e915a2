// Streams: sounds decoded while they play. A stream owns a small looping SampleSoftware (the stream
// buffer) that its channel plays; the refill decodes ahead into it from the codec, whose File reads
// ahead in the background.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/tune_soundi.h"

namespace TUNE {

class SampleSoftware;

class Stream : public SoundI {
 public:
  Stream() { mStreamNode.mNodeData = this; }

  bool isStream() const override { return true; }
  TUNE_RESULT release(bool freeThis = true) override;
  TUNE_RESULT setLoopCount(int count) override;

  // Moves the stream (and its codec) to a position; 38 past the end, 20 when the file cannot seek.
  TUNE_RESULT setPosition(uint32_t position, uint32_t unit);
  // Whether the file lets the stream move to `position`: one that cannot seek (a network stream)
  // keeps it where it is, unless both that position and the stream's are its start. Answered
  // without waiting on the file.
  bool fileReaches(uint32_t position) const;
  TUNE_RESULT getPosition(uint32_t* position, uint32_t unit);
  // Decodes `count` samples into the stream buffer from `offset` (wrapping at its end), following
  // the loop region; what could not be decoded becomes silence. 22 once the stream has ended.
  TUNE_RESULT fill(uint32_t offset, uint32_t count, uint32_t* done, bool nested);
  // The first fill of the whole buffer.
  TUNE_RESULT initialFill();
  // A container's stream (a sound bank): one subsound stream, the entry of every index, plays the
  // current subsound through this stream's codec and buffer.
  TUNE_RESULT createSubSoundStream(int count);
  // Moves the shared codec to subsound `index` and describes it in the subsound stream (and in this
  // stream, which the stream thread refills); `fill` starts it over from its beginning. 25 when the
  // subsound's format or channel count does not fit the stream buffer.
  TUNE_RESULT switchSubSound(int index, bool fill);
  // The stream buffer holds the stream from mBufferStartPosition on, as the last initial fill left
  // it; a channel's refill (here and in the stream sharing the buffer) ends that.
  bool bufferFresh() const { return mBufferFresh; }
  void markBufferRefilled();
  // The stream that owns the decoder and buffer this one plays through: its container's stream for a
  // subsound stream, else this one.
  Stream* decoderOwner();
  // The length is the real one (not estimated from the file's start), and not endless.
  bool lengthExact() const;
  // Decodes a range of samples into the stream buffer.
  TUNE_RESULT readIntoSample(uint32_t offset, uint32_t count, uint32_t* done);

  int mStreamLoopCount = -1;
  LinkedListNode mStreamNode;  // in the system's list of stream sounds
  SampleSoftware* mSample = nullptr;
  // Moved on by the refill while callers read it.
  std::atomic<uint32_t> mStreamPosition{0};
  // The stream position of the frame at the start of the stream buffer after the last initial fill:
  // where a channel that starts playing the buffer is.
  uint32_t mBufferStartPosition = 0;
  bool mChannelFinished = false;
  bool mBufferShared = false;   // a subsound stream: the buffer is its parent's
  bool mBufferFresh = false;
  int mRefillHolds = 0;         // callers keeping the refill off the decoder (under the stream-update lock)
  int mSentenceEntry = 0;       // the sentence entry the refill is in
  uint32_t mEntryPosition = 0;  // samples of that entry done

 private:
  TUNE_RESULT silence(uint32_t offset, uint32_t count);
  // The codec's settings of subsound `index` (its sound-create step) on the subsound stream.
  TUNE_RESULT takeSubSoundSettings(Stream* sub, int index);
  // The refill of a sentence: its entries one after the other through the shared codec.
  TUNE_RESULT fillSentence(uint32_t offset, uint32_t count, uint32_t* done);
  // Moves the decoder to `position` of sentence entry `entry`. A place the codec refuses leaves the
  // stream in the entry it stood in, where it stood; the codec's answer.
  TUNE_RESULT enterSentenceEntry(int entry, uint32_t position);
  // The entry whose span of the sentence holds `position`, and where that span starts; false past
  // the last entry.
  bool sentenceEntryAt(uint32_t position, int* entry, uint32_t* start) const;
  // The sentence has played out: the stream is at its end.
  TUNE_RESULT finishSentence();
  bool loopsLeft() const;
  // The decoder reached the end of the data at the stream position: an estimated length becomes
  // that (here, in the parent and in the stream sharing the buffer).
  void learnLength();
  // After a seek of the decoder: a codec whose exact length changed with the place it was seeked
  // to (a module seeked by order plays more than from its start) gives the stream its new end.
  void followCodecLength();
  // The stream's length becomes `length` (here, in the parent and in the stream sharing the
  // buffer); a loop over the whole sound stays a loop over the whole sound.
  void setLengthEverywhere(uint32_t length);
  // The other stream that fills the same buffer through the same codec (a container's parent and
  // its subsound stream), or none.
  Stream* bufferPartner() const;
};

}  // namespace TUNE
