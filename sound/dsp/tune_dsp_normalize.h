// "TUNE Normalize": follows the peak with a linear fall and amplifies by its inverse, up to a limit.
#pragma once

#include <cstdint>

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

struct DSPNormalizeState {
  float mLowestVolume = 0.0f;
  float mMaxAmp = 0.0f;
  float mFadeTime = 0.0f;  // ms
  float mFadeStep = 0.0f;  // per frame
  float mPeak = 1.0f;
  float mPeakReset = 1.0f;  // set with the peak, read by nothing
  int32_t mOutputRate = 0;
};

const TUNE_DSP_DESCRIPTION_EX* getDSPNormalizeDescription();

}  // namespace TUNE
