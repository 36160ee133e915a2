// Recording through the input unit: the device hands each slice of microphone frames to the input
// callback, which copies it into the input ring; the output's recording update reads the ring
// through the position and lock operations and writes the frames into the target sound.
#include <algorithm>
#include <cstring>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_output_coreaudio.h"
#include "sound/core/tune_output_record.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_string.h"
#include "standin/audio_input_unit.h"
#include "standin/audio_session.h"

namespace TUNE {

namespace {

constexpr char kInputDriverName[] = "iPhone audio input";
// The input ring holds this many of the largest slices, so a slice wraps at most once and the
// reader has that much time to fetch frames.
constexpr uint32_t kRingSlices = 4;
constexpr uint32_t kBytesPerSample = 2;
constexpr int32_t kCallbackFailed = -1;

OutputCoreAudio* dataOf(TUNE_OUTPUT_STATE* state) {
  return state ? static_cast<OutputCoreAudio*>(state->plugindata) : nullptr;
}

// The buffer list argument is ignored: for input the frames are fetched with audioUnitRender, into
// the list that takeInput prepares.
int32_t inputCallback(void* reference, uint32_t* actionFlags, const standin::AudioRenderTime* time, uint32_t bus,
                      uint32_t frames, standin::AudioBufferList*) {
  auto* output = static_cast<OutputCoreAudio*>(reference);
  return output ? output->takeInput(actionFlags, time, bus, frames) : kCallbackFailed;
}

// Turns the platform's zero-is-success status into true.
bool setUnitValue(standin::AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element, uint32_t value) {
  return standin::audioUnitSetProperty(unit, property, scope, element, &value, sizeof(value)) == 0;
}

TUNE_RESULT opRecordGetDriverInfo(TUNE_OUTPUT_STATE*, int, char* name, int nameLength, void*) {
  if (name && nameLength > 0) TUNE_strncpy(name, kInputDriverName, nameLength);
  return TUNE_OK;
}

TUNE_RESULT opRecordStart(TUNE_OUTPUT_STATE* state, RecordingInfo* recording, SoundI* sound, int loop) {
  OutputCoreAudio* output = dataOf(state);
  return output ? output->recordStart(recording, sound, loop != 0) : TUNE_ERR_UNINITIALIZED;
}

TUNE_RESULT opRecordStop(TUNE_OUTPUT_STATE* state, RecordingInfo* recording) {
  OutputCoreAudio* output = dataOf(state);
  return output ? output->recordStop(recording) : TUNE_OK;
}

TUNE_RESULT opRecordGetPosition(TUNE_OUTPUT_STATE* state, RecordingInfo*, unsigned* position) {
  OutputCoreAudio* output = dataOf(state);
  if (!output || !position) return TUNE_ERR_INVALID_PARAM;
  return output->recordGetPosition(position);
}

TUNE_RESULT opRecordLock(TUNE_OUTPUT_STATE* state, RecordingInfo*, unsigned offset, unsigned length,
                         void** pointer1, void** pointer2, unsigned* length1, unsigned* length2) {
  OutputCoreAudio* output = dataOf(state);
  if (!output) return TUNE_ERR_INVALID_PARAM;
  return output->recordLock(offset, length, pointer1, pointer2, length1, length2);
}

}  // namespace

// Fills the operations implemented here; record_getnumdrivers is set by getDescription.
void OutputCoreAudio::setRecordOperations(TUNE_OUTPUT_DESCRIPTION_EX* d) {
  d->record_getdriverinfo = opRecordGetDriverInfo;
  d->record_start = opRecordStart;
  d->record_stop = opRecordStop;
  d->record_getposition = opRecordGetPosition;
  d->record_lock = opRecordLock;
}

// Opens a second device unit for input only and starts it. The order matters: session category,
// unit and format, buffers, then the start, as each step builds on the ones before. On success the
// caller's RecordingInfo holds the format, rate and ring length in frames, and it is kept by
// pointer until recordStop.
TUNE_RESULT OutputCoreAudio::recordStart(RecordingInfo* recording, SoundI* sound, bool) {
  uint32_t soundLength = 0;
  if (!recording || !sound || sound->getLength(&soundLength, TUNE_TIMEUNIT_PCM) != TUNE_OK || soundLength == 0) {
    return TUNE_ERR_INVALID_PARAM;
  }
  if (!mInputAvailable) return TUNE_ERR_NEEDSHARDWARE;
  if (mInputUnit) return TUNE_ERR_RECORD;  // one input unit at a time
  // Raised before the restart, since configureSession reads it to choose play-and-record. The
  // restart takes playback down and up again; there is no input unit yet, so its input steps do
  // nothing.
  mRecordingRequested = 1;
  if (mSessionCategory != standin::kCategoryPlayAndRecord) {
    TUNE_RESULT result = restart(true, true);
    if (result != TUNE_OK) return result;
  }

  // Whatever fails from here leaves no unit and no buffers behind.
  auto fail = [this](TUNE_RESULT result) {
    if (mInputUnit) standin::audioComponentInstanceDispose(mInputUnit);
    mInputUnit = nullptr;
    if (mInputRing) TUNE_MEMORY_FREE(mInputRing);
    if (mSliceBuffer) TUNE_MEMORY_FREE(mSliceBuffer);
    mInputRing = mSliceBuffer = nullptr;
    return result;
  };
  const standin::AudioComponentDescription description{
      standin::kComponentTypeOutput, standin::kComponentSubTypeDeviceIO, standin::kComponentMaker, 0, 0};
  standin::AudioComponent component = standin::audioComponentFindNext(nullptr, &description);
  if (!component || standin::audioComponentInstanceNew(component, &mInputUnit) != 0) {
    mInputUnit = nullptr;
    return TUNE_ERR_RECORD;
  }
  // This unit only listens: input is switched on at the input element and output off at element 0,
  // as the output unit already plays. The platform wants this before audioUnitInitialize.
  if (!setUnitValue(mInputUnit, standin::kUnitPropertyEnableIO, standin::kUnitScopeInput, standin::kInputElement, 1) ||
      !setUnitValue(mInputUnit, standin::kUnitPropertyEnableIO, standin::kUnitScopeOutput, 0, 0)) {
    return fail(TUNE_ERR_RECORD);
  }
  double hardwareRate = 0;
  uint32_t size = sizeof(hardwareRate);
  // Capture runs at the rate the hardware has, not at one the caller asked for. Written as !(rate
  // > 0), the test also turns away a NaN.
  if (standin::audioSessionGetProperty(standin::kSessionCurrentSampleRate, &size, &hardwareRate) != 0 ||
      !(hardwareRate > 0)) {
    return fail(TUNE_ERR_RECORD);
  }
  recording->format = TUNE_SOUND_FORMAT_PCM16;
  recording->rate = static_cast<int>(hardwareRate);

  int channels = 0;
  // The captured frames take the target sound's channel count, whatever the microphone itself has.
  sound->getFormat(nullptr, nullptr, &channels, nullptr);
  if (channels < 1) return fail(TUNE_ERR_INVALID_PARAM);
  mInputBytesPerFrame = static_cast<uint32_t>(channels) * kBytesPerSample;
  standin::AudioStreamDescription format{};
  format.sampleRate = hardwareRate;
  format.formatId = standin::kFormatLinearPCM;
  format.formatFlags = standin::kFormatFlagSignedInteger | standin::kFormatFlagPacked;
  format.bytesPerPacket = mInputBytesPerFrame;
  format.framesPerPacket = 1;
  format.bytesPerFrame = mInputBytesPerFrame;
  format.channelsPerFrame = static_cast<uint32_t>(channels);
  format.bitsPerChannel = 16;
  // The output scope of the input element is the side that hands frames to the application, so
  // this is also the layout of the input ring.
  if (standin::audioUnitSetProperty(mInputUnit, standin::kUnitPropertyStreamFormat, standin::kUnitScopeOutput,
                                    standin::kInputElement, &format, sizeof(format)) != 0) {
    return fail(TUNE_ERR_RECORD);
  }
  const standin::AudioRenderCallbackRecord callback{inputCallback, this};
  uint32_t maxFrames = 0;
  size = sizeof(maxFrames);
  // The unit is told not to allocate its own buffer, since it renders into mSliceBuffer. The
  // largest slice it may deliver gives the size of both buffers.
  if (standin::audioUnitSetProperty(mInputUnit, standin::kUnitPropertySetInputCallback, standin::kUnitScopeGlobal, 0,
                                    &callback, sizeof(callback)) != 0 ||
      !setUnitValue(mInputUnit, standin::kUnitPropertyShouldAllocateBuffer, standin::kUnitScopeOutput,
                    standin::kInputElement, 0) ||
      standin::audioUnitGetProperty(mInputUnit, standin::kUnitPropertyMaximumFramesPerSlice,
                                    standin::kUnitScopeGlobal, 0, &maxFrames, &size) != 0 ||
      maxFrames == 0) {
    return fail(TUNE_ERR_RECORD);
  }
  mMaxFramesPerSlice = maxFrames;
  // With slices of up to 4096 frames the ring has 16384 frames; in mono that is 32768 bytes, and
  // the slice buffer 8192.
  mInputRingLength = kRingSlices * maxFrames;
  recording->bufferLength = mInputRingLength;
  mInputWritePosition.store(0);

  mInputRing = static_cast<uint8_t*>(TUNE_MEMORY_CALLOC(mInputRingLength * mInputBytesPerFrame, kMemoryKindNormal));
  mSliceBuffer = static_cast<uint8_t*>(TUNE_MEMORY_CALLOC(maxFrames * mInputBytesPerFrame, kMemoryKindNormal));
  if (!mInputRing || !mSliceBuffer) return fail(TUNE_ERR_MEMORY);
  mInputBufferList.numberBuffers = 1;
  mInputBufferList.buffers[0].numberChannels = static_cast<uint32_t>(channels);
  mInputBufferList.buffers[0].dataByteSize = maxFrames * mInputBytesPerFrame;
  mInputBufferList.buffers[0].data = mSliceBuffer;

  const int32_t initialized = standin::audioUnitInitialize(mInputUnit);
  if (initialized == standin::kUnitFormatNotSupported) return fail(TUNE_ERR_FORMAT);
  if (initialized == standin::kUnitNoHardware) return fail(TUNE_ERR_NEEDSHARDWARE);
  if (initialized != 0) return fail(TUNE_ERR_RECORD);
  // Set before the start, because the callback can fire before that call returns and takeInput
  // drops input while this is null.
  mActiveRecording = recording;
  if (standin::audioOutputUnitStart(mInputUnit) != 0) {
    mActiveRecording = nullptr;
    return fail(TUNE_ERR_RECORD);
  }
  mInputStopped = false;
  return TUNE_OK;
}

int32_t OutputCoreAudio::takeInput(uint32_t* actionFlags, const standin::AudioRenderTime* time, uint32_t bus,
                                   uint32_t frames) {
  if (!mActiveRecording || !mInputUnit || !mInputRing) return 0;
  frames = std::min(frames, mMaxFramesPerSlice);
  // Reset for each slice, because audioUnitRender may write back a smaller size or another
  // pointer.
  mInputBufferList.buffers[0].dataByteSize = mMaxFramesPerSlice * mInputBytesPerFrame;
  mInputBufferList.buffers[0].data = mSliceBuffer;
  if (standin::audioUnitRender(mInputUnit, actionFlags, time, bus, frames, &mInputBufferList) != 0) {
    return kCallbackFailed;
  }
  // The callback is the only writer while it runs, so its own load needs no ordering. Example:
  // ring 16384, write position 16000, 512 frames. The first copy takes 384 to the end, the second
  // 128 to the start, and the position becomes 128.
  const uint32_t write = mInputWritePosition.load(std::memory_order_relaxed);
  const uint32_t first = std::min(frames, mInputRingLength - write);
  std::memcpy(mInputRing + static_cast<size_t>(write) * mInputBytesPerFrame, mSliceBuffer,
              static_cast<size_t>(first) * mInputBytesPerFrame);
  std::memcpy(mInputRing, mSliceBuffer + static_cast<size_t>(first) * mInputBytesPerFrame,
              static_cast<size_t>(frames - first) * mInputBytesPerFrame);
  // Published after both copies; the release pairs with the acquire in recordGetPosition. The
  // reader is not waited for, so it must fetch frames within one ring length.
  mInputWritePosition.store((write + frames) % mInputRingLength, std::memory_order_release);
  return 0;
}

TUNE_RESULT OutputCoreAudio::recordStop(RecordingInfo*) {
  if (!mInputUnit) return TUNE_OK;
  TUNE_RESULT result = TUNE_OK;
  if (standin::audioOutputUnitStop(mInputUnit) != 0) result = TUNE_ERR_OUTPUT_DRIVERCALL;
  if (standin::audioUnitUninitialize(mInputUnit) != 0) result = TUNE_ERR_OUTPUT_DRIVERCALL;
  if (standin::audioComponentInstanceDispose(mInputUnit) != 0) result = TUNE_ERR_OUTPUT_DRIVERCALL;
  mInputUnit = nullptr;
  mActiveRecording = nullptr;
  mRecordingRequested = 0;
  // The unit pointer and the request are cleared first, so the restart leaves the input alone and
  // configureSession goes back to mSessionCategory. A driver error above skips the restart.
  if (result == TUNE_OK && mSessionCategory != standin::kCategoryPlayAndRecord) result = restart(true, true);
  // Freed only after the unit is gone, since its callback writes into both.
  if (mInputRing) TUNE_MEMORY_FREE(mInputRing);
  if (mSliceBuffer) TUNE_MEMORY_FREE(mSliceBuffer);
  mInputRing = mSliceBuffer = nullptr;
  mInputStopped = false;
  return result;
}

// The position is in frames, while recordLock takes bytes. The pointer must not be null;
// opRecordGetPosition checks it.
TUNE_RESULT OutputCoreAudio::recordGetPosition(unsigned* position) const {
  *position = mInputWritePosition.load(std::memory_order_acquire);
  return TUNE_OK;
}

// Offset and lengths are in bytes, and the offset must lie inside the ring; it is not wrapped.
TUNE_RESULT OutputCoreAudio::recordLock(unsigned offset, unsigned length, void** pointer1, void** pointer2,
                                        unsigned* length1, unsigned* length2) const {
  if (!pointer1 || !pointer2 || !length1 || !length2) return TUNE_ERR_INVALID_PARAM;
  const uint64_t ringBytes = static_cast<uint64_t>(mInputRingLength) * mInputBytesPerFrame;
  if (!mInputRing || offset >= ringBytes) {
    *pointer1 = *pointer2 = nullptr;
    *length1 = *length2 = 0;
    return TUNE_ERR_INVALID_PARAM;
  }
  const uint64_t clipped = std::min<uint64_t>(length, ringBytes);
  *pointer1 = mInputRing + offset;
  // Example: ring 32768 bytes, offset 32000, length 2000. The first piece is 768 bytes, the second
  // 1232 from the ring's start. The sum is taken in 64 bits, so a large offset cannot wrap it.
  if (offset + clipped > ringBytes) {
    *length1 = static_cast<unsigned>(ringBytes - offset);
    *pointer2 = mInputRing;
    *length2 = static_cast<unsigned>(clipped - *length1);
  } else {
    *length1 = static_cast<unsigned>(clipped);
    *pointer2 = nullptr;
    *length2 = 0;
  }
  return TUNE_OK;
}

}  // namespace TUNE
