// The platform's default output: the mix plays through the host's device output unit under the
// application's audio session. A mixer thread of its own renders whole blocks into a ring ahead of
// the device; the device's render callback copies out of the ring and wakes the mixer. Only one
// such output exists at a time; the session's listeners reach it through one global.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/tune_output_description.h"
#include "sound/core/tune_result.h"
#include "sound/core/tune_thread.h"
#include "standin/audio_unit.h"

// Session codes of the extra driver data.
enum TUNE_AUDIOSESSION_CATEGORY : uint32_t {
  TUNE_AUDIOSESSION_CATEGORY_KEEP = 0,  // (or any other value) keep the session's own category
  TUNE_AUDIOSESSION_CATEGORY_AMBIENT = 1,
  TUNE_AUDIOSESSION_CATEGORY_SOLOAMBIENT = 2,
  TUNE_AUDIOSESSION_CATEGORY_MEDIA = 3,
  TUNE_AUDIOSESSION_CATEGORY_PLAYANDRECORD = 4,
};

// The extra driver data this output reads from TUNE_System_Init (8 bytes).
struct TUNE_COREAUDIO_EXTRADRIVERDATA {
  uint32_t sessionCategory;
  uint8_t forceSpeakerOutput;
  uint8_t sessionMixing;
  uint8_t unused[2];
};
static_assert(sizeof(TUNE_COREAUDIO_EXTRADRIVERDATA) == 8);

namespace TUNE {

class OutputCoreAudio;
class SoundI;
class SystemI;
struct RecordingInfo;

// Watches the application's activation and brings a suspended output back.
class OutputCoreAudioObjC {
 public:
  void activate(OutputCoreAudio* output);
  void deactivate();
  void enterForeground();
  void becomeActive();

  OutputCoreAudio* mOutput = nullptr;
};

// The plugin data of the output (the system's output object holds it in its plugin state).
class OutputCoreAudio {
 public:
  static constexpr int kMixerPriority = 1;
  static constexpr unsigned kMixerStackSize = 49152;
  static constexpr int kActivationTries = 3;
  static constexpr unsigned kActivationPauseMs = 1000;

  static const TUNE_OUTPUT_DESCRIPTION_EX* getDescription();
  // Fills the description's record operations.
  static void setRecordOperations(TUNE_OUTPUT_DESCRIPTION_EX* description);
  // The output that is initialised now, or null.
  static OutputCoreAudio* current();

  explicit OutputCoreAudio(TUNE_OUTPUT_STATE* state);
  ~OutputCoreAudio();
  OutputCoreAudio(const OutputCoreAudio&) = delete;
  OutputCoreAudio& operator=(const OutputCoreAudio&) = delete;

  // The ring of `blockLength` x `numBlocks` frames of 16-bit samples; 44 when memory runs out.
  TUNE_RESULT allocateRing(int blockLength, int numBlocks, int channels);
  void freeRing();
  // One wake of the mixer thread: mixes whole blocks into the free part of the ring.
  TUNE_RESULT mixAhead();
  // What the device's render callback does: copies `frames` frames out of the ring into the
  // buffer (which holds `bufferBytes` bytes), silence where the ring has none, and wakes the mixer.
  void render(uint32_t frames, void* buffer, uint32_t bufferBytes);

  TUNE_RESULT initSession(uint32_t categoryCode, bool forceSpeaker, bool mixing);
  TUNE_RESULT configureSession(int blockLength, int rate);
  TUNE_RESULT createOutputUnit(int rate, int channels);
  TUNE_RESULT start();
  TUNE_RESULT stop();
  TUNE_RESULT teardown();
  TUNE_RESULT close();
  // The suspend (stop) and resume (start) path of interruptions.
  TUNE_RESULT restart(bool stopFlag, bool startFlag);
  TUNE_RESULT setInputStarted(bool running);

  // The record operations of the description.
  TUNE_RESULT recordStart(RecordingInfo* recording, SoundI* sound, bool loop);
  TUNE_RESULT recordStop(RecordingInfo* recording);
  TUNE_RESULT recordGetPosition(unsigned* position) const;
  TUNE_RESULT recordLock(unsigned offset, unsigned length, void** pointer1, void** pointer2, unsigned* length1,
                         unsigned* length2) const;
  // What the device calls with new input: takes `frames` frames into the input ring.
  int32_t takeInput(uint32_t* actionFlags, const standin::AudioRenderTime* time, uint32_t bus, uint32_t frames);

  uint32_t ringFilled() const { return mRingFilled.load(std::memory_order_acquire); }
  standin::AudioUnitInstance* outputUnit() const { return mOutputUnit; }
  bool suspended() const { return mSuspended; }

  TUNE_OUTPUT_STATE* mState;
  uint32_t mSessionCategory = 0;
  uint32_t mRecordingRequested = 0;
  uint32_t mSpeakerOverride = 0;
  uint32_t mMixWithOthers = 0;
  // Read as the ducking switch; nothing sets it, so the session is never asked to duck.
  uint32_t mDucking = 0;
  standin::AudioUnitInstance* mOutputUnit = nullptr;
  bool mSuspended = false;
  Thread mMixerThread;
  uint8_t* mRing = nullptr;
  uint32_t mRingLength = 0;  // frames
  uint32_t mBlockLength = 0;
  uint32_t mBytesPerFrame = 0;
  uint32_t mReadPosition = 0;   // moved by the render callback only
  uint32_t mWritePosition = 0;  // moved by the mixer thread only
  // Frames mixed and not yet played. A full ring and an empty one have equal positions; the count
  // tells them apart, so unplayed audio is never mixed over.
  std::atomic<uint32_t> mRingFilled{0};
  bool mInputAvailable = false;
  // Recording through the input unit (tune_output_coreaudio_record.cpp): the device's input
  // callback is the only writer of the input ring and its write position.
  standin::AudioUnitInstance* mInputUnit = nullptr;
  bool mInputStopped = true;
  RecordingInfo* mActiveRecording = nullptr;
  uint8_t* mInputRing = nullptr;
  uint8_t* mSliceBuffer = nullptr;
  standin::AudioBufferList mInputBufferList{};
  uint32_t mInputBytesPerFrame = 0;
  uint32_t mMaxFramesPerSlice = 0;
  std::atomic<uint32_t> mInputWritePosition{0};
  uint32_t mInputRingLength = 0;
  OutputCoreAudioObjC* mObserver = nullptr;

 private:
  SystemI* system() const;
};

}  // namespace TUNE
