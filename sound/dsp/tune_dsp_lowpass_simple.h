// "TUNE Lowpass Simple": two cascaded one-pole lowpass stages with a cheap coefficient rule.
#pragma once

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

struct DSPLowPassSimpleState {
  float mCutoff = 0.0f;
  float mCutoffSet = 0.0f;
  float mHistory[16][2] = {};  // stage 1 and stage 2 output per channel
  float mA = 0.0f;
  float mB = 0.0f;  // 1 - mA
};

const TUNE_DSP_DESCRIPTION_EX* getDSPLowPassSimpleDescription();

}  // namespace TUNE
