// "TUNE Pitch Shifter": a phase vocoder that scales pitch by 0.5 to 2.0 without changing speed.
// Every channel feeds a FIFO; each hop a Hann-windowed frame is transformed, each bin's true
// frequency estimated from its phase advance, moved to the bin the pitch maps it to, and
// overlap-added back. Tables and scratch belong to the unit, so units of different FFT sizes run
// side by side.
#pragma once

#include <cstdint>

#include "sound/dsp/tune_dsp_description.h"
#include "sound/dsp/tune_dsp_fft.h"

namespace TUNE {

constexpr int kPitchShiftMaxFFT = 4096;

struct PitchShiftChannel {
  float mInFIFO[kPitchShiftMaxFFT];
  float mOutFIFO[kPitchShiftMaxFFT];
  // Bins 0..N/2 of the largest size, plus slack.
  float mLastPhase[kPitchShiftMaxFFT / 2 + 4];
  float mSumPhase[kPitchShiftMaxFFT / 2 + 4];
  float mOutputAccum[2 * kPitchShiftMaxFFT];
  const float* mWindow;
  int32_t mRover;  // FIFO position; 0 = not started
  int32_t mFFTSize;
  int32_t mLog2FFTSize;
  const CosineTable* mCosTab;
  uint8_t mResetPhases;
};

struct DSPPitchShiftState {
  CosineTable mCosTab;
  float mWindow[kPitchShiftMaxFFT];
  float mPitch = 1.0f;
  int32_t mFFTSize = 0;
  int32_t mOverlap = 4;
  int32_t mMaxChannels = 0;
  PitchShiftChannel* mChannelState = nullptr;
  int32_t mOutputRate = 0;
  int32_t mNumChannels = 0;
  int32_t mLog2FFTSize = 0;
  // The unit's own transform tables and scratch, built for mFFTSize. The transform works on
  // separate real and imaginary parts and leaves its bins in bit-reversed order.
  uint16_t mBitReverse[kPitchShiftMaxFFT];
  FFTTwiddles mTwiddles;
  float mWorkReal[kPitchShiftMaxFFT];
  float mWorkImaginary[kPitchShiftMaxFFT];
  float mAnalysisMagnitude[kPitchShiftMaxFFT];
  float mAnalysisFrequency[kPitchShiftMaxFFT];
  float mSynthesisMagnitude[kPitchShiftMaxFFT];
  float mSynthesisFrequency[kPitchShiftMaxFFT];
};

const TUNE_DSP_DESCRIPTION_EX* getDSPPitchShiftDescription();

}  // namespace TUNE
