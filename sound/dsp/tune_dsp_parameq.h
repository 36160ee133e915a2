// "TUNE ParamEQ": one peaking second-order section set by centre, width in octaves and linear gain.
#pragma once

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

struct DSPParamEQState {
  float mCenter = 0.0f;
  float mOctaves = 0.0f;
  float mEqGain = 0.0f;
  float mCenterSet = 0.0f;
  float mOctavesSet = 0.0f;
  float mEqGainSet = 0.0f;
  float mX1X2[16][2] = {};
  float mY1Y2[16][2] = {};
  float mCoef[6] = {};  // a0, a1, a2, b0, b1, b2
};

const TUNE_DSP_DESCRIPTION_EX* getDSPParamEQDescription();

}  // namespace TUNE
