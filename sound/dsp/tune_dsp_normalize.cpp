/*
 * Evens out loudness by scaling each frame with the inverse of a tracked peak. The peak jumps up
 * at once to a louder frame and otherwise falls by mFadeStep per frame, so the gain drops
 * instantly and recovers slowly. normalizeSetParameter turns the fade time into that step with the
 * rate stored by normalizeCreate, and normalizeRead carries mPeak on from block to block.
 */
#include "sound/dsp/tune_dsp_normalize.h"

#include <cmath>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPNormalizeState;

constexpr int kKind = 9;

const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {0.0f, 20000.0f, 5000.0f, "Fade in time", "seconds",
     "Time to ramp the silence to full in ms.  0.0 to 20000.0. Default = 5000.0."},
    {0.0f, 1.0f, 0.1f, "Lowest volume", "",
     "Lower volume range threshold to ignore.  0.0 to 1.0.  Default = 0.1.  Raise higher to stop "
     "amplification of very quiet signals."},
    {0.0f, 100000.0f, 20.0f, "Maximum amp", "x",
     "Maximum amplification allowed.  1.0 to 100000.0.  Default = 20.0.  1.0 = no amplifaction, higher "
     "values allow more boost."},
};
constexpr int kNumParameters = 3;

int normalizeSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  State* s = stateOf<State>(state);
  if (index == 0) s->mFadeTime = value;
  if (index == 1) s->mLowestVolume = value;
  if (index == 2) s->mMaxAmp = value;
  const float fadeFrames = s->mFadeTime * static_cast<float>(s->mOutputRate) / 1000.0f;
  // 5000 ms at 48000 Hz are 240000 frames, so the peak falls by 1/240000 per frame. A fade time or
  // rate of 0 gives a step of 1, which takes the peak from 1 to its floor in a single frame.
  s->mFadeStep = s->mFadeTime == 0.0f || fadeFrames <= 0.0f ? 1.0f : 1.0f / fadeFrames;
  return TUNE_OK;
}

int normalizeGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  State* s = stateOf<State>(state);
  const float values[] = {s->mFadeTime, s->mLowestVolume, s->mMaxAmp};
  return effect::reportValue(values, kNumParameters, index, value, text);
}

int normalizeReset(TUNE_DSP_STATE* state) {
  // Starting from a peak of 1 means starting at gain 1, if the limit allows it; quiet sound is
  // then faded up instead of being boosted at once.
  stateOf<State>(state)->mPeak = 1.0f;
  return TUNE_OK;
}

int normalizeCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  s->mPeak = 1.0f;
  s->mPeakReset = 1.0f;
  // Has to be stored before normalizeSetParameter runs, which would turn a rate of 0 into an
  // instant fall.
  s->mOutputRate = effect::outputRate(state);
  return effect::setDefaults(state, kParameters, kNumParameters);
}

int normalizeRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  const uint32_t mask = state->speakermask;
  if (effect::passWhenNoneSelected(in, out, length, channels, mask)) return TUNE_OK;
  State* s = stateOf<State>(state);
  effect::peakGainFrames(in, out, length, channels, mask, [s](float framePeak) {
    // The fall comes before the comparison with the frame, so mPeak ends no lower than framePeak
    // and the scaled frame peak stays within 1. With a lowest volume of 0.1 and a limit of 20,
    // silence lets the gain rise to 10; a frame of 0.5 then brings it down to 2 at once.
    s->mPeak -= s->mFadeStep;
    if (s->mPeak < s->mLowestVolume) s->mPeak = s->mLowestVolume;
    if (framePeak > s->mPeak) s->mPeak = framePeak;
    // A peak of 0 (lowest volume 0 on silence) leaves the gain at its limit.
    const float gain = s->mPeak > 0.0f ? 1.0f / s->mPeak : s->mMaxAmp;
    // The limit caps boosts only: at a limit of 1 a peak of 2 is still halved.
    return gain > s->mMaxAmp ? s->mMaxAmp : gain;
  });
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPNormalizeDescription() {
  static const TUNE_DSP_DESCRIPTION_EX description = effect::makeDescription(
      "TUNE Normalize", kKind, effect::unitSize<State>(), 0, kParameters, kNumParameters,
      {.create = normalizeCreate,
       .release = effect::doNothing,
       .reset = normalizeReset,
       .read = normalizeRead,
       .setparameter = normalizeSetParameter,
       .getparameter = normalizeGetParameter,
       .getmemoryused = effect::countNothing});
  return &description;
}

}  // namespace TUNE
