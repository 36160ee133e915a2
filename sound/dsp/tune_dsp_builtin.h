// The table of the library's own effect units, in the order the system registers them.
#pragma once

#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

struct BuiltinEffects {
  const TUNE_DSP_DESCRIPTION_EX* const* list;
  int count;
};

BuiltinEffects builtinEffectDescriptions();

}  // namespace TUNE
