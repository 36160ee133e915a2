// "TUNE Oscillator": the one built-in generator. Its description declares one channel, so the
// filter base hands it a cleared mono block whatever its inputs are; it writes a sine, square,
// rising or falling saw, triangle or white noise of amplitude 1 at a frequency in Hz.
#pragma once

#include <cstdint>

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

enum OscillatorType : int32_t {
  kOscillatorSine = 0,
  kOscillatorSquare = 1,
  kOscillatorSawUp = 2,
  kOscillatorSawDown = 3,
  kOscillatorTriangle = 4,
  kOscillatorNoise = 5,
};

struct DSPOscillatorState {
  float mPhaseStep = 0.0f;  // cycles per frame
  int32_t mType = 0;
  float mFrequency = 0.0f;
  int32_t mDirection = 1;
  float mPhase = 0.0f;  // the phase, or the triangle's current value
};

const TUNE_DSP_DESCRIPTION_EX* getDSPOscillatorDescription();

}  // namespace TUNE
