// What an audio unit holds, shared by the output side (audio_unit.cpp) and the input side
// (audio_input_unit.cpp). Not for use outside the stand-in.
#pragma once

#include <SDL.h>

#include <atomic>
#include <cstdint>

#include "standin/audio_unit.h"

namespace standin {

struct AudioInputSide;

struct AudioUnitInstance {
  ~AudioUnitInstance();

  AudioStreamDescription format{};
  bool hasFormat = false;
  AudioRenderCallbackRecord render{};
  bool initialized = false;
  bool started = false;
  bool manual = false;
  SDL_AudioDeviceID device = 0;
  uint32_t deviceFrames = 0;
  std::atomic<uint64_t> pulls{0};
  std::atomic<uint64_t> framesPulled{0};
  // Made once a property of the input side is set.
  AudioInputSide* input = nullptr;
};

// Whether units initialised now open no device (tests pull and feed them).
bool audioDeviceModeIsManual();
// 16-bit linear PCM of 1 to 8 channels at a plausible rate.
bool isUsablePcmFormat(const AudioStreamDescription& format);
uint64_t monotonicNs();
// Starts SDL's audio and opens its playback or capture device (paused) for the format with
// buffers of `frames` frames; 0 when that fails (SDL's audio is then stopped again). The device's
// real buffer length goes to `deviceFrames` when asked.
SDL_AudioDeviceID openSdlDevice(const AudioStreamDescription& format, uint32_t frames, bool capture,
                                SDL_AudioCallback callback, void* userData, uint32_t* deviceFrames);
void closeSdlDevice(SDL_AudioDeviceID device);
// 1 when SDL's audio has a capture device, or a driver that cannot list its devices but starts
// (its default one may still open); 0 when it has none or does not start.
uint32_t sdlCaptureAvailable();

// The input side's share of the unit operations. A unit whose input is enabled records instead of
// playing.
bool isInputProperty(uint32_t property, uint32_t scope, uint32_t element);
int32_t inputSetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element, const void* data,
                         uint32_t size);
bool inputEnabled(const AudioUnitInstance* unit);
int32_t inputInitialize(AudioUnit unit);
int32_t inputUninitialize(AudioUnit unit);
int32_t inputStart(AudioUnit unit);
int32_t inputStop(AudioUnit unit);

}  // namespace standin
