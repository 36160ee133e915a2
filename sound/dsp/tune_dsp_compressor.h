// "TUNE Compressor": follows the peak of all processed channels with a decaying peak hold and a
// one-pole envelope, and divides the signal by the envelope's excess over the threshold.
#pragma once

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

struct DSPCompressorState {
  float mPeakDecay = 0.0f;  // per frame
  float mAttack = 0.0f;     // ms
  float mAttackCoef = 0.0f;
  float mRelease = 0.0f;  // ms
  float mReleaseCoef = 0.0f;
  float mThreshold = 0.0f;  // dB
  float mThresholdLinear = 1.0f;
  float mMakeUpGain = 0.0f;  // dB
  float mMakeUpGainLinear = 1.0f;
  float mEnvelope = 1.0f;
  float mPeak = 0.0f;
};

const TUNE_DSP_DESCRIPTION_EX* getDSPCompressorDescription();

}  // namespace TUNE
