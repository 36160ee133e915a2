// "TUNE Chorus": the dry signal mixed with three taps of a 16-bit delay line whose delays are swept
// by one sine at phases a quarter turn apart, with feedback into the line.
#pragma once

#include <cstdint>

#include "sound/dsp/tune_dsp_description.h"
#include "sound/dsp/tune_dsp_fft.h"

namespace TUNE {

struct DSPChorusState {
  float mDepth = 0.0f;
  float mDryMix = 0.0f;
  float mWetMix1 = 0.0f;
  float mWetMix2 = 0.0f;
  float mWetMix3 = 0.0f;
  float mFeedback = 0.0f;
  float mDelay = 0.0f;         // ms
  float mRate = 0.0f;          // Hz
  int16_t* mBuffer = nullptr;  // interleaved by the block's channel count
  uint32_t mBufferLength = 0;  // frames in use (a guard frame follows them)
  uint32_t mBufferBytes = 0;   // bytes allocated
  uint32_t mPosition = 0;
  float mTap[3] = {};  // current delay of each tap, frames
  float mPhase = 0.0f;
  float mPhaseStep = 0.0f;
  int32_t mOutputRate = 0;
  int32_t mLineChannels = 0;  // the most channels the allocation was made for
  uint16_t mOldSpeakerMask = 0xFFFF;
  CosineTable mTable;
};

const TUNE_DSP_DESCRIPTION_EX* getDSPChorusDescription();

}  // namespace TUNE
