// The glide of the resonant lowpass and highpass: one step per frame from the applied cutoff and
// resonance towards the values set, so that a change never clicks.
#pragma once

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

// The parameter callbacks of a gliding filter whose state has the set cutoff (index 0, held at
// the filter's highest cutoff) and resonance (index 1).
template <typename State>
int glideSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  State* s = effect::stateOf<State>(state);
  if (index == 0) s->mCutoffSet = value >= s->mCutoffMax ? s->mCutoffMax : value;
  if (index == 1) s->mResonanceSet = value;
  return TUNE_OK;
}

template <typename State>
int glideGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  State* s = effect::stateOf<State>(state);
  const float values[] = {s->mCutoffSet, s->mResonanceSet};
  return effect::reportValue(values, 2, index, value, text);
}

// One frame's step; false (and nothing moved) when the applied values already agree.
inline bool glideStep(float* resonance, float resonanceSet, float* cutoff, float cutoffSet) {
  if (*resonance == resonanceSet && *cutoff == cutoffSet) return false;
  if (*resonance < resonanceSet) {
    *resonance += 1.0f;
    if (*resonance >= resonanceSet) *resonance = resonanceSet;
  } else if (*resonance > resonanceSet) {
    *resonance -= 1.0f;
    if (*resonance <= resonanceSet) *resonance = resonanceSet;
  }
  const float step = *cutoff / 100.0f + 10.0f;
  if (cutoffSet > *cutoff) {
    *cutoff += step;
    if (*cutoff >= cutoffSet) *cutoff = cutoffSet;
  } else if (cutoffSet < *cutoff) {
    *cutoff -= step;
    if (*cutoff <= cutoffSet) *cutoff = cutoffSet;
  }
  return true;
}

}  // namespace TUNE
