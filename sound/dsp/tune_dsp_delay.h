// "TUNE Delay": delays each channel by its own time with no feedback. One interleaved ring holds
// "Max delay" worth of frames; each channel reads it at its own distance behind the write position.
// Every change is applied at the start of the next block, on the mixer thread.
#pragma once

#include <cstdint>

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

struct DSPDelayState {
  static constexpr int kChannels = 16;

  float mMaxDelayInUse = 0.0f;  // ms the ring was built for
  float mMaxDelay = 0.0f;       // ms, as set
  float mDelayInUse[kChannels] = {};
  float mDelay[kChannels] = {};
  int32_t mDelaySamples[kChannels] = {};
  float* mBuffer = nullptr;  // 16-byte aligned inside mBufferMemory
  void* mBufferMemory = nullptr;
  int32_t mBufferBytes = 0;
  int32_t mBufferLength = 0;  // frames
  int32_t mWritePos = 0;
  int32_t mReadPos[kChannels] = {};
  int32_t mChannels = 0;  // width of the ring
  uint16_t mOldSpeakerMask = 0xFFFF;
};

const TUNE_DSP_DESCRIPTION_EX* getDSPDelayDescription();

}  // namespace TUNE
