/*
 * Bends each sample along a curve that keeps no history, with a single level setting the amount.
 * The setter stores the level in the unit's state, and each read derives the curve from it anew,
 * so no coefficients need refreshing after a change. Channels the speaker mask leaves out are
 * copied unchanged.
 */
#include "sound/dsp/tune_dsp_distortion.h"

#include <cmath>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPDistortionState;

constexpr int kKind = 8;
// The curve's k at level 1.0, where 2 l / (1 - l) has no value.
constexpr float kFullLevelK = 19994.681640625f;

const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {0.0f, 1.0f, 0.5f, "Level", "", "Distortion value.  0.0 to 1.0.  Default = 0.5."},
};
constexpr int kNumParameters = 1;

int distortionSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  if (index == 0) stateOf<State>(state)->mLevel = value;
  return TUNE_OK;
}

int distortionGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  const float values[] = {stateOf<State>(state)->mLevel};
  return effect::reportValue(values, kNumParameters, index, value, text);
}

// The state must be constructed first, because setting the defaults writes the level into it.
int distortionCreate(TUNE_DSP_STATE* state) {
  effect::constructState<State>(state);
  return effect::setDefaults(state, kParameters, kNumParameters);
}

int distortionRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  const uint32_t mask = state->speakermask;
  if (effect::passWhenNoneSelected(in, out, length, channels, mask)) return TUNE_OK;
  const float level = stateOf<State>(state)->mLevel;
  // Level 0.5 gives k = 2, so an input of 0.5 becomes 0.5 * 3 / 2 = 0.75, while 0, 1 and -1 stay
  // where they are. Level 0 gives k = 0 and leaves samples unchanged.
  const float k = level < 1.0f ? 2.0f * level / (1.0f - level) : kFullLevelK;
  const float numerator = 1.0f + k;
  // With every channel selected the interleaving no longer matters, so the block is handled as one
  // flat run.
  if (effect::allSelected(mask, channels)) {
    const size_t count = static_cast<size_t>(length) * channels;
    for (size_t i = 0; i < count; ++i) out[i] = in[i] * numerator / (1.0f + k * std::fabs(in[i]));
    return TUNE_OK;
  }
  for (unsigned f = 0; f < length; ++f) {
    for (int c = 0; c < channels; ++c) {
      const size_t i = static_cast<size_t>(f) * channels + c;
      out[i] = effect::selected(mask, c) ? in[i] * numerator / (1.0f + k * std::fabs(in[i])) : in[i];
    }
  }
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPDistortionDescription() {
  static const TUNE_DSP_DESCRIPTION_EX description = effect::makeDescription(
      "TUNE Distortion", kKind, effect::unitSize<State>(), 0, kParameters, kNumParameters,
      {.create = distortionCreate,
       .release = effect::doNothing,
       .reset = effect::doNothing,
       .read = distortionRead,
       .setparameter = distortionSetParameter,
       .getparameter = distortionGetParameter});
  return &description;
}

}  // namespace TUNE
