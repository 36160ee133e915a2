// "TUNE Echo": one 16-bit feedback delay line for all channels. Its length follows the Delay
// parameter and its width the Max channels parameter; changes are applied between mix blocks by
// the graph's request flush (the unit's update callback), never during a block.
#pragma once

#include <cstdint>

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

struct DSPEchoState {
  float mDelay = 0.0f;  // ms
  float mDecay = 0.0f;
  float mDryMix = 0.0f;
  float mWetMix = 0.0f;
  int32_t mMaxChannelsParam = 0;
  float mDelaySet = 0.0f;
  float mDecaySet = 0.0f;
  float mDryMixSet = 0.0f;
  float mWetMixSet = 0.0f;
  int16_t* mBuffer = nullptr;  // 16-byte aligned inside mBufferMemory
  void* mBufferMemory = nullptr;
  uint32_t mBufferBytes = 0;
  uint32_t mPosition = 0;
  uint32_t mBufferLength = 0;  // frames
  int32_t mChannels = 0;       // width of the line
  int32_t mChannelsSet = 0;    // width to build at the next update
  int32_t mOldSpeakerMask = -1;
};

const TUNE_DSP_DESCRIPTION_EX* getDSPEchoDescription();

}  // namespace TUNE
