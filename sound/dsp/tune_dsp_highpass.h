// "TUNE Highpass": one resonant second-order highpass section; new settings are reached by a glide
// of one step per frame.
#pragma once

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

struct DSPHighPassState {
  float mCutoff = 0.0f;
  float mCutoffSet = 0.0f;
  float mCutoffMax = 0.0f;  // 0.5 x output rate - 10
  float mResonance = 0.0f;
  float mResonanceSet = 0.0f;
  float mX1[16] = {};
  float mX2[16] = {};
  float mY1[16] = {};
  float mY2[16] = {};
  float mCoef[6] = {};  // a0, a1, a2, b0, b1, b2
};

const TUNE_DSP_DESCRIPTION_EX* getDSPHighPassDescription();

}  // namespace TUNE
