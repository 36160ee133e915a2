/*
 * Captures sound through an SDL device, or takes it from audioInputUnitFeed when the unit is in
 * manual mode, and sends both down one path, announce(). That cuts the frames into slices and
 * calls the input callback for each; the callback fetches the samples with audioUnitRender, which
 * copies them out of the slice kept in AudioInputSide. Properties come first, then
 * inputInitialize, then inputStart; inputUninitialize stops the unit and closes the device. Calls
 * return 0 on success or a kUnit code.
 */
#include "standin/audio_input_unit.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <vector>

#include "standin/audio_unit_instance.h"
#include "standin/sound_device.h"

namespace standin {

// Made when a property is first set and owned by the unit, so unit->input is null until then.
struct AudioInputSide {
  bool enabled = false;
  AudioStreamDescription format{};
  bool hasFormat = false;
  AudioRenderCallbackRecord callback{};
  uint32_t shouldAllocate = 1;
  uint32_t maxFramesPerSlice = kDefaultMaximumFramesPerSlice;
  SDL_AudioDeviceID device = 0;
  // The slice being announced; only audioUnitRender reads it, inside the callback.
  std::mutex sliceMutex;
  // Borrowed from the announcer's buffer and null except while the callback runs, which is how
  // audioUnitRender knows it is called at the right time.
  const uint8_t* slice = nullptr;
  uint32_t sliceFrames = 0;
  uint64_t framesCaptured = 0;
};

AudioUnitInstance::~AudioUnitInstance() {
  // Defined after AudioInputSide because deleting it needs the complete type.
  delete input;
}

namespace {

AudioInputSide* inputOf(AudioUnit unit) {
  if (!unit->input) unit->input = new AudioInputSide;
  return unit->input;
}

// Announces captured frames slice by slice to the input callback.
void announce(AudioUnitInstance* unit, const uint8_t* bytes, uint32_t frames) {
  AudioInputSide* in = unit->input;
  const uint32_t frameBytes = in->format.bytesPerFrame;
  while (frames > 0 && frameBytes > 0) {
    // With a limit of 1024, 2500 frames go out as 1024, 1024 and 452.
    const uint32_t count = std::min(frames, in->maxFramesPerSlice);
    // Held while the callback runs, so audioUnitRender must not lock it too: a std::mutex is not
    // recursive.
    std::lock_guard<std::mutex> lock(in->sliceMutex);
    in->slice = bytes;
    in->sliceFrames = count;
    // The sample time is the count of frames before this slice, so it runs on across calls.
    AudioRenderTime time{static_cast<double>(in->framesCaptured), monotonicNs()};
    uint32_t flags = 0;
    if (in->callback.callback) in->callback.callback(in->callback.reference, &flags, &time, kInputElement, count, nullptr);
    in->slice = nullptr;
    in->sliceFrames = 0;
    in->framesCaptured += count;
    bytes += static_cast<size_t>(count) * frameBytes;
    frames -= count;
  }
}

void captureCallback(void* userData, Uint8* stream, int length) {
  auto* unit = static_cast<AudioUnitInstance*>(userData);
  const uint32_t frameBytes = unit->input ? unit->input->format.bytesPerFrame : 0;
  if (length <= 0 || frameBytes == 0) return;
  // The division drops an incomplete last frame: 10 bytes of 4-byte frames announce 2.
  announce(unit, stream, static_cast<uint32_t>(length) / frameBytes);
}

}  // namespace

uint32_t sdlCaptureAvailable() {
  // Noted before the start below, after which the audio subsystem would count as running either
  // way.
  const bool running = SDL_WasInit(SDL_INIT_AUDIO) != 0;
  if (!sdlAudioStart()) return 0;
  const int devices = SDL_GetNumAudioDevices(1);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
  // Starting SDL's audio announces every device it finds; those announcements are this answer, and
  // looking again for each of them would start the audio again, and so on for ever.
  if (!running) SDL_FlushEvents(SDL_AUDIODEVICEADDED, SDL_AUDIODEVICEREMOVED);
  // SDL returns -1 when it cannot list the devices, and that counts as available; only a definite
  // 0 means none.
  return devices != 0 ? 1 : 0;
}

bool isInputProperty(uint32_t property, uint32_t scope, uint32_t element) {
  switch (property) {
    case kUnitPropertyEnableIO:
    case kUnitPropertySetInputCallback:
    case kUnitPropertyShouldAllocateBuffer:
      return true;
    case kUnitPropertyStreamFormat:
      return scope == kUnitScopeOutput && element == kInputElement;
    default:
      return false;
  }
}

int32_t inputSetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element, const void* data,
                         uint32_t size) {
  if (!unit || !data) return kUnitBadParameter;
  // Settings are fixed once initialized, as the device was opened with this format and its
  // callback reads them.
  if (unit->initialized) return kUnitNotReady;
  AudioInputSide* in = inputOf(unit);
  uint32_t value = 0;
  // Every other property accepted here carries a single 32-bit value, read before the switch.
  if (property != kUnitPropertyStreamFormat && property != kUnitPropertySetInputCallback) {
    if (size != sizeof(value)) return kUnitBadParameter;
    std::memcpy(&value, data, sizeof(value));
  }
  switch (property) {
    case kUnitPropertyEnableIO:
      // Input on the input scope of element 1; the output of element 0 may only be switched off.
      if (scope == kUnitScopeInput && element == kInputElement) {
        in->enabled = value != 0;
        return 0;
      }
      return scope == kUnitScopeOutput && element == 0 && value == 0 ? 0 : kUnitBadProperty;
    case kUnitPropertyStreamFormat: {
      AudioStreamDescription format{};
      if (size != sizeof(format)) return kUnitBadParameter;
      std::memcpy(&format, data, sizeof(format));
      // A refused format leaves the earlier one in place.
      if (!isUsablePcmFormat(format)) return kUnitFormatNotSupported;
      in->format = format;
      in->hasFormat = true;
      return 0;
    }
    case kUnitPropertySetInputCallback:
      if (scope != kUnitScopeGlobal || element != 0 || size != sizeof(AudioRenderCallbackRecord)) {
        return kUnitBadParameter;
      }
      std::memcpy(&in->callback, data, sizeof(AudioRenderCallbackRecord));
      return 0;
    case kUnitPropertyShouldAllocateBuffer:
      if (scope != kUnitScopeOutput || element != kInputElement) return kUnitBadProperty;
      in->shouldAllocate = value;
      return 0;
    default:
      return kUnitBadProperty;
  }
}

bool inputEnabled(const AudioUnitInstance* unit) {
  return unit && unit->input && unit->input->enabled;
}

// Reads unit->input without a null check, so the caller must first know that the unit has an input
// side, as inputEnabled tells.
int32_t inputInitialize(AudioUnit unit) {
  AudioInputSide* in = unit->input;
  if (!in->hasFormat || !in->callback.callback) return kUnitBadParameter;
  if (unit->initialized) return 0;
  // The mode is read once here and kept for the unit's initialized life. A manual unit opens no
  // device, so its device stays 0 and its frames come from audioInputUnitFeed.
  unit->manual = audioDeviceModeIsManual();
  if (!unit->manual) {
    in->device = openSdlDevice(in->format, in->maxFramesPerSlice, true, captureCallback, unit, nullptr);
    if (in->device == 0) return kUnitNoHardware;
  }
  unit->initialized = true;
  return 0;
}

int32_t inputUninitialize(AudioUnit unit) {
  if (!unit->initialized) return 0;
  // Must come before initialized is cleared, since inputStop refuses a unit that is not
  // initialized.
  inputStop(unit);
  closeSdlDevice(unit->input->device);
  unit->input->device = 0;
  unit->initialized = false;
  return 0;
}

int32_t inputStart(AudioUnit unit) {
  if (!unit->initialized) return kUnitNotReady;
  if (unit->input->device != 0) SDL_PauseAudioDevice(unit->input->device, 0);
  // For a manual unit this flag is all that starting changes, and audioInputUnitFeed refuses
  // frames without it.
  unit->started = true;
  return 0;
}

int32_t inputStop(AudioUnit unit) {
  if (!unit->initialized) return kUnitNotReady;
  // Pausing takes the device's lock, so a capture callback in progress ends first.
  if (unit->input->device != 0) SDL_PauseAudioDevice(unit->input->device, 1);
  unit->started = false;
  return 0;
}

int32_t audioUnitGetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t, void* data,
                             uint32_t* size) {
  if (!unit || !data || !size) return kUnitBadParameter;
  if (property != kUnitPropertyMaximumFramesPerSlice || scope != kUnitScopeGlobal) return kUnitBadProperty;
  if (*size < sizeof(uint32_t)) return kUnitBadParameter;
  // Before any property is set there is no input side, and the default answers without making one.
  const uint32_t frames = unit->input ? unit->input->maxFramesPerSlice : kDefaultMaximumFramesPerSlice;
  std::memcpy(data, &frames, sizeof(frames));
  *size = sizeof(frames);
  return 0;
}

int32_t audioUnitRender(AudioUnit unit, uint32_t*, const AudioRenderTime*, uint32_t bus, uint32_t frames,
                        AudioBufferList* data) {
  if (!unit || !unit->input || !data || data->numberBuffers < 1 || bus != kInputElement) return kUnitBadParameter;
  AudioInputSide* in = unit->input;
  // Called from inside the announcement, which holds the slice.
  if (!in->slice || frames > in->sliceFrames) return kUnitNotReady;
  // Multiplied in 64 bits so that a large frame count cannot wrap round and pass the size check
  // below.
  const uint64_t bytes = static_cast<uint64_t>(frames) * in->format.bytesPerFrame;
  AudioBufferData& buffer = data->buffers[0];
  if (!buffer.data || bytes > buffer.dataByteSize) return kUnitBadParameter;
  // Copies from the start of the slice each time: asking for fewer frames gives the first ones,
  // and a second call gives the same ones again.
  std::memcpy(buffer.data, in->slice, static_cast<size_t>(bytes));
  // The size is the buffer's capacity on entry and the bytes written on return, so a caller
  // reusing the list must set it back before a longer slice.
  buffer.dataByteSize = static_cast<uint32_t>(bytes);
  return 0;
}

int32_t audioInputUnitFeed(AudioUnit unit, const void* pcm, uint32_t frames) {
  if (!inputEnabled(unit) || (!pcm && frames)) return kUnitBadParameter;
  if (!unit->initialized || !unit->started || !unit->manual) return kUnitNotReady;
  // The callback runs on the calling thread, and every slice has been announced when this returns.
  announce(unit, static_cast<const uint8_t*>(pcm), frames);
  return 0;
}

}  // namespace standin
