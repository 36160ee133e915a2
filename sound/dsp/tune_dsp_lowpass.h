// "TUNE Lowpass": a resonant 24 dB/octave lowpass of two cascaded second-order sections, designed
// from an analogue Butterworth prototype by pre-warping and the bilinear transform, the resonance
// dividing the prototype's damping. New settings are reached by a glide of one step per frame.
#pragma once

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

struct DSPLowPassState {
  float mResonance = 0.0f;
  float mResonanceSet = 0.0f;
  float mCutoff = 0.0f;
  float mCutoffSet = 0.0f;
  float mCutoffMax = 0.0f;  // 0.5 x output rate - 10
  float mSectionGain[2] = {};
  float mHistory[16][4] = {};  // per channel: two states of section 1, then two of section 2
  float mGain = 0.0f;
  float mCoef[2][4] = {};   // per section: feedback 1, feedback 2, feed-forward 1, feed-forward 2
  float mProto[2][6] = {};  // per section: a0, a1, a2, b0, b1, b2
};

const TUNE_DSP_DESCRIPTION_EX* getDSPLowPassDescription();

}  // namespace TUNE
