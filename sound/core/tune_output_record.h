// A recording into a sound: what the output keeps per recording while the recording update moves
// frames from the device's record buffer into the sound.
#pragma once

#include <cstdint>

#include "sound/core/tune_linkedlist.h"
#include "sound/dsp/tune_dsp_resampler.h"

namespace TUNE {

class Output;
class SoundI;
struct RecordingInfo;

// The resampler unit of a recording whose device rate differs from its sound's: its blocks come
// from the device's record buffer, its output is at the sound's rate. It stands outside the mix
// graph and is read by the recording update alone.
class RecordResampler : public DSPResampler {
 public:
  // Made for the recording (its rate, channels and record buffer known); 44 without memory, 79 for
  // more channels than a unit carries.
  static TUNE_RESULT create(Output* output, RecordingInfo* recording, int soundRate, RecordResampler** out);
  // `frames` frames (at most a mix block) at the sound's rate; the device frames they need are read
  // a block at a time. A failed read leaves silence and is returned.
  TUNE_RESULT produce(uint32_t frames, float** out);
  int blockLength() const { return mBlockLength; }

 protected:
  int fillBlock(void* slot, int* channels, int speakerMode, int numChannels, unsigned tick) override;

 private:
  Output* mSource = nullptr;
  RecordingInfo* mRecording = nullptr;
  unsigned mReads = 0;  // the tick of each read: every read produces afresh
};

struct RecordingInfo {
  static constexpr uint32_t kTempFrames = 1024;

  LinkedListNode node;  // in the output's recording list
  int id = 0;
  int driver = 0;
  bool finished = false;
  uint32_t offset = 0;  // write position in the sound, frames
  bool loop = false;
  int format = 0;                 // the device's record format
  uint32_t lastCursor = 0;        // the device position read last, frames
  uint32_t bufferLength = 0;      // the device's record buffer, frames
  SoundI* sound = nullptr;
  int rate = 0;                   // the device's record rate
  int channels = 0;
  float* temp = nullptr;          // kTempFrames frames of the sound's channels
  void* platformSpecific = nullptr;
  RecordResampler* resampler = nullptr;  // when the device records at another rate than the sound's
};

}  // namespace TUNE
