// The host's output unit: a component found by its description, given a PCM
// stream format and a render callback, which a device thread then pulls for
// every buffer it plays. The device is SDL's audio device (whatever SDL
// reaches: a sound server, ALSA, or its "dummy" driver, which paces the pulls
// without playing). In manual mode no device is opened and a test pulls the
// callback itself.
#pragma once

#include <cstdint>

#include "standin/audio_session.h"

namespace standin {

constexpr uint32_t kComponentTypeOutput = fourCharCode("auou");
constexpr uint32_t kComponentSubTypeDeviceIO = fourCharCode("rioc");
constexpr uint32_t kComponentMaker = fourCharCode("appl");

constexpr uint32_t kFormatLinearPCM = fourCharCode("lpcm");
constexpr uint32_t kFormatFlagSignedInteger = 4;
constexpr uint32_t kFormatFlagPacked = 8;

// Unit properties and scopes.
constexpr uint32_t kUnitPropertyStreamFormat = 8;
constexpr uint32_t kUnitPropertyRenderCallback = 23;
constexpr uint32_t kUnitScopeGlobal = 0;
constexpr uint32_t kUnitScopeInput = 1;

// Answers besides 0.
constexpr int32_t kUnitBadParameter = -50;
constexpr int32_t kUnitBadProperty = -10879;
constexpr int32_t kUnitNotReady = -10867;
constexpr int32_t kUnitNoDevice = -10851;

struct AudioComponentDescription {
  uint32_t componentType;
  uint32_t componentSubType;
  uint32_t componentManufacturer;
  uint32_t componentFlags;
  uint32_t componentFlagsMask;
};

// A PCM stream: 40 bytes.
struct AudioStreamDescription {
  double sampleRate;
  uint32_t formatId;
  uint32_t formatFlags;
  uint32_t bytesPerPacket;
  uint32_t framesPerPacket;
  uint32_t bytesPerFrame;
  uint32_t channelsPerFrame;
  uint32_t bitsPerChannel;
  uint32_t reserved;
};
static_assert(sizeof(AudioStreamDescription) == 40);

struct AudioBufferData {
  uint32_t numberChannels;
  uint32_t dataByteSize;
  void* data;
};

struct AudioBufferList {
  uint32_t numberBuffers;
  AudioBufferData buffers[1];
};

struct AudioRenderTime {
  double sampleTime;  // frames pulled before this request
  uint64_t hostTime;  // nanoseconds of the monotonic clock
};

using AudioRenderCallback = int32_t (*)(void* reference, uint32_t* actionFlags, const AudioRenderTime* time,
                                        uint32_t bus, uint32_t frames, AudioBufferList* data);

struct AudioRenderCallbackRecord {
  AudioRenderCallback callback;
  void* reference;
};

struct AudioComponentEntry;
using AudioComponent = const AudioComponentEntry*;
struct AudioUnitInstance;
using AudioUnit = AudioUnitInstance*;

// The one output component matches type, subtype and maker; null when none (or no more) match.
AudioComponent audioComponentFindNext(AudioComponent previous, const AudioComponentDescription* description);
int32_t audioComponentInstanceNew(AudioComponent component, AudioUnit* unit);
// Stops and closes the device first when needed.
int32_t audioComponentInstanceDispose(AudioUnit unit);
// The stream format (input scope, element 0) and the render callback (global scope, element 0);
// only while the unit is not initialised.
int32_t audioUnitSetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element,
                             const void* data, uint32_t size);
// Opens the device (paused) for the stream format, with buffers of the session's preferred duration.
int32_t audioUnitInitialize(AudioUnit unit);
int32_t audioUnitUninitialize(AudioUnit unit);
// Starts and stops the device's pulls; after stop returns, no pull runs.
int32_t audioOutputUnitStart(AudioUnit unit);
int32_t audioOutputUnitStop(AudioUnit unit);

enum class AudioDeviceMode { kSdl, kManual };
// For units initialised afterwards.
void setAudioDeviceMode(AudioDeviceMode mode);

// Pulls `frames` frames through the render callback into the buffer, as the device does for each
// of its buffers; the callback's answer, or kUnitBadParameter when the buffer is too small.
int32_t audioOutputUnitPull(AudioUnit unit, uint32_t frames, void* buffer, uint32_t bufferBytes);
// Pulls so far (by the device and by tests), and the device's buffer length in frames.
uint64_t audioOutputUnitPullCount(AudioUnit unit);
uint32_t audioOutputUnitDeviceFrames(AudioUnit unit);

}  // namespace standin
