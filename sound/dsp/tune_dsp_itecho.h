// "TUNE IT Echo": the echo of the tracker players. Two float delay lines (left and right) with
// their own delays, a wet/dry ratio and a feedback ratio; channels past the first two pass through.
// Delay changes rebuild the lines at once, under the graph's DSP lock.
#pragma once

#include <cstdint>

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

struct DSPITEchoState {
  float mWetDryMix = 0.0f;  // 0..1
  float mFeedback = 0.0f;   // 0..1
  float mDelay[2] = {};     // ms, left and right
  bool mPanDelay = false;
  float* mBuffer[2] = {};
  void* mBufferMemory[2] = {};
  uint32_t mBufferBytes[2] = {};
  uint32_t mPosition[2] = {};
  uint32_t mBufferLength[2] = {};  // frames, at least 1
  int32_t mOutputRate = 0;
  uint16_t mOldSpeakerMask = 0xFFFF;
};

const TUNE_DSP_DESCRIPTION_EX* getDSPITEchoDescription();

}  // namespace TUNE
