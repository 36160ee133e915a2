// The glide of the resonant lowpass and highpass: one step per frame from the applied cutoff and
// resonance towards the values set, so that a change never clicks.
#pragma once

namespace TUNE {

// Stores a new cutoff (index 0, held at the filter's highest cutoff) or resonance (index 1).
inline void setGlideTarget(int index, float value, float cutoffMax, float* cutoffSet, float* resonanceSet) {
  if (index == 0) *cutoffSet = value >= cutoffMax ? cutoffMax : value;
  if (index == 1) *resonanceSet = value;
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
