// "TUNE Flange": the dry signal mixed with one interpolated tap of a 16-bit delay line swept by a
// raised cosine; parameter changes are taken at the next block and the sweep width glides.
#pragma once

#include <cstdint>

#include "sound/dsp/tune_dsp_description.h"
#include "sound/dsp/tune_dsp_fft.h"

namespace TUNE {

struct DSPFlangeState {
  // Applied and set values: the block applies what was set at its start.
  float mDepth = 0.0f;
  float mDepthSet = 0.0f;
  float mDryMix = 0.0f;
  float mDryMixSet = 0.0f;
  float mWetMix = 0.0f;
  float mWetMixSet = 0.0f;
  float mRate = 0.0f;
  float mRateSet = 0.0f;
  void* mBufferMemory = nullptr;
  int16_t* mBuffer = nullptr;  // 16-byte aligned inside mBufferMemory
  // Frames: whole mix blocks, longer than 40 ms and than a block with the longest delay behind it.
  uint32_t mBufferLength = 0;
  uint32_t mBufferBytes = 0;
  uint32_t mPosition = 0;
  float mDelay = 0.0f;  // frames
  float mPhase = 0.0f;  // 0..1
  float mPhaseStep = 0.0f;
  float mSweepTarget = 0.0f;  // frames
  float mSweep = 0.0f;
  int32_t mOutputRate = 0;
  int32_t mLineChannels = 0;  // the most channels the line holds
  CosineTable mTable;
};

const TUNE_DSP_DESCRIPTION_EX* getDSPFlangeDescription();

}  // namespace TUNE
