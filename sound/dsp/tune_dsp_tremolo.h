// "TUNE Tremolo": multiplies every channel by a low-frequency gain curve between 1 - depth and 1.
// One period is a trapezoid (low, rise, high, fall) whose ramps follow a 17-point table morphing
// from a line to a half sine; each channel has its own place in the period (spread). The gain is
// a piecewise-linear ramp and every change glides to the new curve over 128 samples.
#pragma once

#include <cstdint>

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

struct DSPTremoloState {
  static constexpr int kChannels = 16;
  static constexpr int kTablePoints = 17;

  // Each parameter: the value in use, then the value last set.
  float mFrequency = 0.0f, mFrequencySet = 0.0f;
  float mDepth = 0.0f, mDepthSet = 0.0f;
  float mShapeMorph = 0.0f, mShapeMorphSet = 0.0f;
  float mSkew = 0.0f, mSkewSet = 0.0f;
  float mDuty = 0.0f, mDutySet = 0.0f;
  float mSquare = 0.0f, mSquareSet = 0.0f;
  float mPhase = 0.0f, mPhaseValueSet = 0.0f;
  uint8_t mPhaseSet = 0;  // a phase was set and not yet applied
  float mSpread = 0.0f, mSpreadSet = 0.0f;

  float mBreak[4] = {};  // rise start, rise end, fall start, fall end (fractions of the period)
  int32_t mBreakSamples[4] = {};
  float mPeriod = 0.0f;  // samples
  int32_t mPeriodInt = 0;
  float mPeriodFrac = 0.0f;
  float mFracAccum = 0.0f;
  int32_t mExtraSamples = 0;
  float mRiseStep = 0.0f, mFallStep = 0.0f;    // samples per table step
  float mRiseScale = 0.0f, mFallScale = 0.0f;  // depth per sample of one table step
  float mGlide = 0.0f;
  float mLow = 0.0f;
  float mInvPeriod = 0.0f;
  float mTableStep = 0.0f;

  int32_t mPos[kChannels] = {};
  float mGain[kChannels] = {};
  float mStep[kChannels] = {};
  int32_t mNextEvent[kChannels] = {};

  float mShape[kTablePoints] = {};
  int32_t mRate = 0;
  int32_t mChannels = 0;
};

const TUNE_DSP_DESCRIPTION_EX* getDSPTremoloDescription();

}  // namespace TUNE
