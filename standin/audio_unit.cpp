/*
 * Offers one output component whose units play 16-bit PCM obtained from a render callback. The
 * owner sets format and callback, initializes the unit, which opens an SDL device, then starts it;
 * stopping and uninitializing undo this in reverse. In manual mode no device is opened and
 * audioOutputUnitPull asks for the sound instead. Both ways meet in one pull helper that keeps the
 * counters and the sample time. A unit with input enabled has its initialize, start, stop and
 * uninitialize calls passed to the input functions.
 */
#include "standin/audio_unit.h"

#include <SDL.h>

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>

#include "standin/audio_unit_instance.h"
#include "standin/sound_device.h"

namespace standin {

// Callers hold a pointer to the entry, and audioComponentInstanceNew recognises it by address, so
// a copy would be refused.
struct AudioComponentEntry {
  AudioComponentDescription description;
};

namespace {

constexpr AudioComponentEntry kDeviceOutput{
    {kComponentTypeOutput, kComponentSubTypeDeviceIO, kComponentMaker, 0, 0}};
constexpr uint32_t kMinDeviceFrames = 64;
constexpr uint32_t kMaxDeviceFrames = 16384;

// A unit notes the mode when it is initialized; changing it later does not open or close the
// device of a unit already set up.
std::atomic<AudioDeviceMode> gDeviceMode{AudioDeviceMode::kSdl};

// A wanted value of 0 matches anything, so a description of zeros finds the device output.
bool matches(uint32_t wanted, uint32_t value) {
  return wanted == 0 || wanted == value;
}

// The device buffer: the session's preferred duration at the stream's rate.
uint32_t preferredDeviceFrames(double rate) {
  float duration = 0.0f;
  uint32_t size = sizeof(duration);
  // The session refuses the read until it is initialized, and the default then applies. The
  // negated comparison also catches NaN.
  if (audioSessionGetProperty(kSessionBufferDuration, &size, &duration) != 0 || !(duration > 0.0f)) {
    duration = 0.023f;
  }
  // 0.023 s at 44100 Hz is 1014.3, giving 1014 frames. 0.001 s gives 44, raised to 64; a full
  // second is cut to 16384, which still fits the 16-bit sample count SDL takes.
  const long frames = std::lround(static_cast<double>(duration) * rate);
  if (frames < static_cast<long>(kMinDeviceFrames)) return kMinDeviceFrames;
  if (frames > static_cast<long>(kMaxDeviceFrames)) return kMaxDeviceFrames;
  return static_cast<uint32_t>(frames);
}

// Wraps the memory in a single buffer holding all channels and passes it to the render callback.
// The sample time is the number of frames asked for before this pull: three pulls of 512 see 0,
// 512 and 1024.
int32_t pull(AudioUnitInstance* unit, uint32_t frames, void* buffer, uint32_t bytes) {
  AudioBufferList list{};
  list.numberBuffers = 1;
  list.buffers[0].numberChannels = unit->format.channelsPerFrame;
  list.buffers[0].dataByteSize = bytes;
  list.buffers[0].data = buffer;
  AudioRenderTime time{static_cast<double>(unit->framesPulled.load()), monotonicNs()};
  uint32_t flags = 0;
  // Counted before the callback check, so a pull with no callback set still moves the count and
  // the sample time on.
  unit->pulls.fetch_add(1);
  unit->framesPulled.fetch_add(frames);
  if (!unit->render.callback) return kUnitNotReady;
  return unit->render.callback(unit->render.reference, &flags, &time, 0, frames, &list);
}

// SDL calls this on its audio thread with a length in bytes: 4096 bytes of stereo at 4 bytes a
// frame are 1024 frames. If the pull fails, whatever was written is replaced by zeros, which are
// silence in signed 16-bit.
void deviceCallback(void* userData, Uint8* stream, int length) {
  auto* unit = static_cast<AudioUnitInstance*>(userData);
  const uint32_t frameBytes = unit->format.bytesPerFrame;
  if (length <= 0 || frameBytes == 0) return;
  const uint32_t frames = static_cast<uint32_t>(length) / frameBytes;
  if (pull(unit, frames, stream, static_cast<uint32_t>(length)) != 0) std::memset(stream, 0, length);
}

}  // namespace

AudioComponent audioComponentFindNext(AudioComponent previous, const AudioComponentDescription* description) {
  // There is only one component, so a search continuing from a previous one has reached the end.
  if (previous || !description) return nullptr;
  const AudioComponentDescription& have = kDeviceOutput.description;
  if (!matches(description->componentType, have.componentType) ||
      !matches(description->componentSubType, have.componentSubType) ||
      !matches(description->componentManufacturer, have.componentManufacturer)) {
    return nullptr;
  }
  return &kDeviceOutput;
}

int32_t audioComponentInstanceNew(AudioComponent component, AudioUnit* unit) {
  if (component != &kDeviceOutput || !unit) return kUnitBadParameter;
  *unit = new AudioUnitInstance;
  return 0;
}

int32_t audioComponentInstanceDispose(AudioUnit unit) {
  if (!unit) return kUnitBadParameter;
  // The device must be closed before the delete, because its callback holds this pointer.
  audioUnitUninitialize(unit);
  delete unit;
  return 0;
}

int32_t audioUnitSetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element,
                             const void* data, uint32_t size) {
  // Input properties are split off first, as the element 0 rule below applies to output only.
  if (isInputProperty(property, scope, element)) return inputSetProperty(unit, property, scope, element, data, size);
  if (!unit || !data || element != 0) return kUnitBadParameter;
  // Format and callback are fixed once initialized: the device was opened with that format, and
  // the audio thread reads both without a lock.
  if (unit->initialized) return kUnitNotReady;
  if (property == kUnitPropertyStreamFormat && scope == kUnitScopeInput) {
    AudioStreamDescription format{};
    if (size != sizeof(format)) return kUnitBadParameter;
    // Checked in a local copy, so a refused format leaves the earlier one in place.
    std::memcpy(&format, data, sizeof(format));
    if (!isUsablePcmFormat(format)) return kUnitBadParameter;
    unit->format = format;
    unit->hasFormat = true;
    return 0;
  }
  if (property == kUnitPropertyRenderCallback && scope == kUnitScopeGlobal) {
    if (size != sizeof(AudioRenderCallbackRecord)) return kUnitBadParameter;
    std::memcpy(&unit->render, data, sizeof(AudioRenderCallbackRecord));
    return 0;
  }
  return kUnitBadProperty;
}

int32_t audioUnitInitialize(AudioUnit unit) {
  if (inputEnabled(unit)) return inputInitialize(unit);
  if (!unit || !unit->hasFormat) return kUnitBadParameter;
  if (unit->initialized) return 0;
  unit->deviceFrames = preferredDeviceFrames(unit->format.sampleRate);
  unit->manual = gDeviceMode.load() == AudioDeviceMode::kManual;
  if (!unit->manual) {
    // On success deviceFrames changes from the size asked for to the size SDL reports. On failure
    // the unit stays uninitialized and the call can be repeated.
    unit->device = openSdlDevice(unit->format, unit->deviceFrames, false, deviceCallback, unit, &unit->deviceFrames);
    if (unit->device == 0) return kUnitNoDevice;
  }
  unit->initialized = true;
  return 0;
}

int32_t audioUnitUninitialize(AudioUnit unit) {
  if (!unit) return kUnitBadParameter;
  if (inputEnabled(unit)) return inputUninitialize(unit);
  if (!unit->initialized) return 0;
  // Stop comes while the unit still counts as initialized, since it would otherwise answer
  // kUnitNotReady. In manual mode the device is 0 and closing it does nothing.
  audioOutputUnitStop(unit);
  closeSdlDevice(unit->device);
  unit->device = 0;
  unit->initialized = false;
  return 0;
}

int32_t audioOutputUnitStart(AudioUnit unit) {
  if (!unit) return kUnitBadParameter;
  if (inputEnabled(unit)) return inputStart(unit);
  if (!unit->initialized) return kUnitNotReady;
  // SDL opens devices paused, so the callbacks begin here. In manual mode only the flag changes.
  if (unit->device != 0) SDL_PauseAudioDevice(unit->device, 0);
  unit->started = true;
  return 0;
}

int32_t audioOutputUnitStop(AudioUnit unit) {
  if (!unit) return kUnitBadParameter;
  if (inputEnabled(unit)) return inputStop(unit);
  if (!unit->initialized) return kUnitNotReady;
  // Pausing takes the device's lock, so a pull in progress ends before this returns.
  if (unit->device != 0) SDL_PauseAudioDevice(unit->device, 1);
  unit->started = false;
  return 0;
}

void setAudioDeviceMode(AudioDeviceMode mode) {
  gDeviceMode.store(mode);
}

bool audioDeviceModeIsManual() {
  return gDeviceMode.load() == AudioDeviceMode::kManual;
}

// Samples must be packed without padding: stereo needs exactly 4 bytes a frame. A NaN rate fails
// the range comparisons.
bool isUsablePcmFormat(const AudioStreamDescription& format) {
  return format.formatId == kFormatLinearPCM && format.bitsPerChannel == 16 && format.channelsPerFrame >= 1 &&
         format.channelsPerFrame <= 8 && format.bytesPerFrame == format.channelsPerFrame * 2 &&
         format.framesPerPacket == 1 && format.sampleRate >= 1000.0 && format.sampleRate <= 384000.0;
}

// Nanoseconds on a clock that setting the wall time does not move: 2 s and 5 ns give 2000000005.
uint64_t monotonicNs() {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  return static_cast<uint64_t>(now.tv_sec) * 1000000000u + static_cast<uint64_t>(now.tv_nsec);
}

SDL_AudioDeviceID openSdlDevice(const AudioStreamDescription& format, uint32_t frames, bool capture,
                                SDL_AudioCallback callback, void* userData, uint32_t* deviceFrames) {
  if (!sdlAudioStart()) return 0;
  SDL_AudioSpec want{};
  want.freq = static_cast<int>(std::lround(format.sampleRate));
  want.format = AUDIO_S16SYS;
  want.channels = static_cast<Uint8>(format.channelsPerFrame);
  want.samples = static_cast<Uint16>(frames);
  want.callback = callback;
  want.userdata = userData;
  SDL_AudioSpec have{};
  // No changes allowed: SDL converts between the format and whatever the device really has.
  const SDL_AudioDeviceID device = SDL_OpenAudioDevice(nullptr, capture ? 1 : 0, &want, &have, 0);
  // closeSdlDevice ignores 0, so a failed open has to give up its use of the audio subsystem here.
  // A successful one keeps it until the device is closed.
  if (device == 0) {
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    return 0;
  }
  if (deviceFrames) *deviceFrames = have.samples;
  return device;
}

void closeSdlDevice(SDL_AudioDeviceID device) {
  if (device == 0) return;
  // The device goes before the subsystem it runs on. SDL counts subsystem uses, so other open
  // devices keep theirs.
  SDL_CloseAudioDevice(device);
  SDL_QuitSubSystem(SDL_INIT_AUDIO);
}

int32_t audioOutputUnitPull(AudioUnit unit, uint32_t frames, void* buffer, uint32_t bufferBytes) {
  if (!unit || !buffer || !unit->hasFormat) return kUnitBadParameter;
  // Multiplied in 64 bits so a large frame count cannot wrap past the size check. 1024 stereo
  // frames need 4096 bytes.
  const uint64_t bytes = static_cast<uint64_t>(frames) * unit->format.bytesPerFrame;
  if (bytes > bufferBytes) return kUnitBadParameter;
  // Needs a format but neither initialization nor a start. The callback's answer is returned as it
  // is, and the buffer is not silenced on failure.
  return pull(unit, frames, buffer, static_cast<uint32_t>(bytes));
}

uint64_t audioOutputUnitPullCount(AudioUnit unit) {
  // Includes pulls by the device as well as manual ones.
  return unit ? unit->pulls.load() : 0;
}

uint32_t audioOutputUnitDeviceFrames(AudioUnit unit) {
  return unit ? unit->deviceFrames : 0;
}

}  // namespace standin
