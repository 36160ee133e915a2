// "TUNE Distortion": a fixed soft-clipping curve out = x (1 + k) / (1 + k |x|), k from the level.
#pragma once

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

struct DSPDistortionState {
  float mLevel = 0.0f;
};

const TUNE_DSP_DESCRIPTION_EX* getDSPDistortionDescription();

}  // namespace TUNE
