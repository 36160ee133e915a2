// "TUNE Reverb": a stereo room reverb of eight parallel damped combs and four series all-passes
// per side, fed from the mono sum of its two inputs, with wet/dry/width and a freeze mode that
// holds the tail. Every delay buffer lives inside the unit.
#pragma once

#include <cstdint>

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

struct ReverbComb {
  float feedback;
  float filterstore;
  float damp1;
  float damp2;
  float* buffer;
  int32_t bufsize;
  int32_t bufidx;
};

struct ReverbAllpass {
  float feedback;
  float* buffer;
  int32_t bufsize;
  int32_t bufidx;
};

struct ReverbModel {
  static constexpr int kCombs = 8;
  static constexpr int kAllpasses = 4;
  static constexpr int kBufferFloats = 11024 + 11208 + 1563 + 1655;

  float gain;
  float roomsize;
  float roomsize1;
  float damp;
  float damp1;
  float wet;
  float wet1;
  float wet2;
  float dry;
  float width;
  float mode;
  ReverbComb combL[kCombs];
  ReverbComb combR[kCombs];
  ReverbAllpass allpassL[kAllpasses];
  ReverbAllpass allpassR[kAllpasses];
  float buffers[kBufferFloats];
};

const TUNE_DSP_DESCRIPTION_EX* getDSPReverbDescription();

}  // namespace TUNE
