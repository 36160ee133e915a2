// Output objects: the base every output plugin is instantiated as, the mix entry all of them call,
// the polled driver (a mixer thread that keeps the blocks behind a play position filled), and the
// two internal outputs the system makes beside the device output.
#pragma once

#include <cstddef>
#include <cstdint>

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_output_description.h"
#include "sound/core/tune_result.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_thread.h"

struct TUNE_OS_CRITICALSECTION;
struct TUNE_OS_SEMAPHORE;

namespace TUNE {

class ChannelGroupI;
class ChannelPool;
class ChannelReal;
struct CodecWaveFormat;
class Global;
class SampleSoftware;
class SoundI;
class SystemI;
struct RecordingInfo;

// Sample format codes: TUNE_SOUND_FORMAT in sound/core/tune_sound_types.h.

// The length of a sample whose codec cannot tell it.
constexpr uint32_t kUnknownSampleLength = 0xFFFFFFFFu;

// Bytes of `frames` frames of `channels` channels in a format; 25 for an unknown format code.
TUNE_RESULT getBytesFromFrames(uint64_t frames, int format, int channels, uint64_t* bytes);
// Frames held by `bytes` bytes; 25 for an unknown format code, 37 when a frame has no size.
TUNE_RESULT getFramesFromBytes(uint64_t bytes, int format, int channels, uint64_t* frames);

class Output {
 public:
  Output();
  virtual ~Output();
  Output(const Output&) = delete;
  Output& operator=(const Output&) = delete;

  // Calls the description's close, then frees the object.
  virtual TUNE_RESULT release();
  // Up to `wanted` free real channels of this output into `out` (as many as were free in `found`):
  // for mode bit 0x10 (3-D) from its second pool, else from its main one. 37 without `out`, 10
  // without the pool.
  virtual TUNE_RESULT getFreeChannel(uint32_t mode, ChannelReal** out, int wanted, int* found);

  static Output* fromState(TUNE_OUTPUT_STATE* state) { return state ? state->output : nullptr; }
  static TUNE_RESULT mixCallback(TUNE_OUTPUT_STATE* state, void* buffer, unsigned frames);

  // Renders `frames` frames of the system's output format into the buffer.
  TUNE_RESULT mix(void* buffer, unsigned frames);
  // Recording into a sound through the description's record operations (tune_output_record.cpp):
  // 82 when the output cannot record, 37 for a sound without frames; a recording into the same
  // sound is stopped first. A device recording at another rate is resampled to the sound's.
  TUNE_RESULT recordStart(SoundI* sound, bool loop);
  TUNE_RESULT recordStop(SoundI* sound);
  // Stops every recording, or only those that finished.
  TUNE_RESULT recordStopAll(bool finishedOnly);
  bool isRecording(SoundI* sound);
  TUNE_OUTPUT_STATE* state() { return &mState; }

  LinkedListNode mNode;
  SystemI* mSystem = nullptr;
  Global* mGlobal = nullptr;
  TUNE_OUTPUT_STATE mState{};
  int mPolledExtraBlocks = 0;
  ChannelGroupI* mMusicChannelGroup = nullptr;
  ChannelPool* mChannelPool = nullptr;  // this output's real channels (sound/core/tune_channel_real.h)
  // Its real channels for 3-D sounds; the emulated and software outputs have one pool, which both
  // name.
  ChannelPool* mChannelPool3D = nullptr;
  unsigned mMixTick = 0;
  int mRecordNumActive = 0;
  TUNE_OS_CRITICALSECTION* mRecordCrit = nullptr;
  LinkedListNode mRecordHead;
  TUNE_OUTPUT_DESCRIPTION_EX mDescription{};

 private:
  friend class RecordResampler;  // it reads the device's frames a block at a time

  // Inside the mix: moves what each device recorded since the last mix into its sound.
  void recordUpdate();
  // Moves `frames` device frames into the sound: as they are, or through the recording's resampler
  // as the frames they make at the sound's rate.
  TUNE_RESULT transferRecorded(RecordingInfo* recording, uint32_t frames);
  TUNE_RESULT transferResampled(RecordingInfo* recording, uint32_t frames);
  TUNE_RESULT prepareResampling(RecordingInfo* recording);
  // `frames` device frames from the last cursor, as floats.
  TUNE_RESULT readRecorded(RecordingInfo* recording, uint32_t frames, float* out);
  // `frames` sound frames at the record offset, which moves on (wrapping or finishing at the end).
  TUNE_RESULT writeRecorded(RecordingInfo* recording, const float* in, uint32_t frames);
  static uint32_t recordRoom(RecordingInfo* recording);
  RecordingInfo* takeRecording(SoundI* sound, bool finishedOnly);
  TUNE_RESULT stopRecording(RecordingInfo* recording);
};

class OutputPolled : public Output, public Thread {
 public:
  static constexpr unsigned kMixerStackSize = 49152;
  static constexpr int kMixerPriority = 3;

  OutputPolled() = default;
  ~OutputPolled() override;

  // Starts the mixer thread: woken by each update in synchronous mode, else periodic.
  TUNE_RESULT start();
  TUNE_RESULT stop();
  // One poll: fills every block between the last one filled and the play position.
  TUNE_RESULT threadFunc() override;
  // The period of the mixer thread for a block of `blockLength` frames at `rate` Hz.
  static int periodForBlock(int blockLength, int rate);

  int mNextBlock = 0;
  bool mSynchronous = false;
  TUNE_OS_SEMAPHORE* mFinishedSema = nullptr;
};

// The system's pool of silent channels that stand in for channels with no real voice. The
// channel pool itself comes with the channel code; this keeps its size.
class OutputEmulated : public Output {
 public:
  TUNE_RESULT init(int channelCount);
  int mChannelCount = 0;
};

// The software mixer's output: its real channels and sample creation.
class OutputSoftware : public Output {
 public:
  static const TUNE_OUTPUT_DESCRIPTION_EX* getDescription();
  TUNE_RESULT init(int channelCount);
  // Makes a sample for the wave format's data in `*sample`, or into the sample object given there:
  // 25 for a format the mixer does not play (block formats other than IMA ADPCM, compressed ones
  // other than MPEG); with mode bit 0x10000000 (the caller's memory, played in place) no sample
  // memory; 44 without memory.
  TUNE_RESULT createSample(uint32_t mode, const CodecWaveFormat& wave, SampleSoftware** sample);
  int mChannelCount = 0;
};

// Creates one of the internal outputs in pool memory for the system; 44 when memory runs out.
template <typename Kind>
TUNE_RESULT createInternalOutput(SystemI* system, Kind** out);

}  // namespace TUNE
