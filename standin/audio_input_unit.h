// The host's input unit: the device component with input enabled (property 2003, input scope,
// element 1), a PCM format on the output scope of element 1 and an input callback. The device
// (SDL's capture device) announces each slice of captured frames to the callback, which takes
// them with audioUnitRender. In manual mode no device is opened and a test feeds the frames.
#pragma once

#include <cstdint>

#include "standin/audio_session.h"
#include "standin/audio_unit.h"

namespace standin {

constexpr uint32_t kUnitScopeOutput = 2;
constexpr uint32_t kUnitPropertyEnableIO = 2003;
constexpr uint32_t kUnitPropertySetInputCallback = 2005;
constexpr uint32_t kUnitPropertyShouldAllocateBuffer = 51;
constexpr uint32_t kUnitPropertyMaximumFramesPerSlice = 14;
constexpr uint32_t kInputElement = 1;
constexpr uint32_t kDefaultMaximumFramesPerSlice = 1024;

// Answers of an input unit's initialisation.
constexpr int32_t kUnitFormatNotSupported = -10868;
constexpr int32_t kUnitNoHardware = static_cast<int32_t>(fourCharCode("nohw"));

// The maximum frames per slice (global scope); other properties are not readable.
int32_t audioUnitGetProperty(AudioUnit unit, uint32_t property, uint32_t scope, uint32_t element, void* data,
                             uint32_t* size);
// Inside the input callback: copies the announced frames into the buffer list.
int32_t audioUnitRender(AudioUnit unit, uint32_t* actionFlags, const AudioRenderTime* time, uint32_t bus,
                        uint32_t frames, AudioBufferList* data);
// Manual mode: hands PCM in the unit's format to a started input unit, in slices of at most the
// maximum frames per slice, each announced to the input callback. Frames fed to a unit that is
// not started are dropped, as a device drops them.
int32_t audioInputUnitFeed(AudioUnit unit, const void* pcm, uint32_t frames);

}  // namespace standin
