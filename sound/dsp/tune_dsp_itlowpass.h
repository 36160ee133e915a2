// "TUNE IT Lowpass": the two-pole resonant lowpass of the tracker players, with a damping of
// 24/128 dB per resonance step; new settings apply at the next block.
#pragma once

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

struct DSPITLowPassState {
  float mResonance = 0.0f;
  float mResonanceSet = 0.0f;
  float mCutoff = 0.0f;
  float mCutoffSet = 0.0f;
  float mHistory[16][2] = {};  // y1, y2 per channel
  float mA0 = 0.0f;
  float mB0 = 0.0f;
  float mB1 = 0.0f;
};

const TUNE_DSP_DESCRIPTION_EX* getDSPITLowPassDescription();

}  // namespace TUNE
