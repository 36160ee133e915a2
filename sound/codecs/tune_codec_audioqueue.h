// "TUNE Audio Queue Codec": hands a file to the platform's audio file parser and renders it to
// 16-bit PCM through an audio queue in offline-render mode, on the caller's thread. Files the
// parser refuses answer "not this format", so the next codec tries them. Every instance stands in
// one list so that an audio interruption can tear the queues down and build them again.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"
#include "standin/audio_queue.h"

namespace TUNE {

class CodecAudioQueue : public Codec {
 public:
  static constexpr int kPriority = 2200;
  static constexpr uint32_t kModeLargestPacket = 0x4000;  // ask the parser for the largest packet
  static constexpr uint32_t kBufferBytes = 16384;

  static const CodecDescription* getDescription();

  // For every listed codec that has not finished: with `dispose` its queue is disposed; with
  // `recreate` the queue is made again and playback resumes where it stood. The first error wins.
  static TUNE_RESULT handleInterruption(bool dispose, bool recreate);

  TUNE_RESULT createQueue();
  TUNE_RESULT disposeQueue();
  // Reads the next packets into the input buffer and enqueues them; flushes the queue at the end.
  TUNE_RESULT refill();
  // Restarts decoding at a sample, as many packets before the one that holds it as the parser
  // says its decoding needs; the frames before the sample and the priming frames are dropped from
  // the rendered output.
  TUNE_RESULT seekTo(uint32_t position);
  TUNE_RESULT readPCM(unsigned char* buffer, uint32_t bytes, uint32_t* bytesRead);

  // The decoder preference of the creation info: 0 any, 1 software only, 2 the hardware codec.
  int mPreference = 0;
  standin::AudioFile* mAudioFile = nullptr;
  standin::StreamDescription mFileFormat{};
  int64_t mTotalFrames = 0;
  int64_t mPrimingFrames = 0;
  uint64_t mDataBytes = 0;
  uint32_t mLargestPacket = 0;
  uint32_t mPacketsPerRead = 0;
  uint32_t mInputBytes = 0;
  uint32_t mOutputFrameBytes = 0;
  uint32_t mOutputBytes = 0;
  standin::AudioQueue* mQueue = nullptr;
  standin::QueueBuffer* mInput = nullptr;
  standin::QueueBuffer* mOutput = nullptr;
  int64_t mNextPacket = 0;
  bool mInputEnded = false;
  bool mFinished = false;
  bool mStarted = false;
  bool mListed = false;
  double mTimeStamp = 0;  // the next delivered frame
  uint32_t mBytesToSkip = 0;
};

}  // namespace TUNE
