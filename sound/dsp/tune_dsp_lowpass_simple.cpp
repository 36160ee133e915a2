/*
 * Smooths each selected channel with two equal one-pole stages in series. simpleSetParameter
 * stores just the wanted cutoff; simpleRead compares it with the one in use when a block starts
 * and derives the weights mA and mB anew, so the frames of one block share one pair. A weight of
 * exactly 1 copies the input and one of exactly 0 gives silence, both without filtering.
 */
#include "sound/dsp/tune_dsp_lowpass_simple.h"

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPLowPassSimpleState;

constexpr int kKind = 19;
// At this cutoff and above the filter is open: the input passes unchanged.
constexpr float kOpenCutoff = 22000.0f;

const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz",
     "Lowpass cutoff frequency in hz.  1.0 to 22000.0.  Default = 5000.0"},
};
constexpr int kNumParameters = 1;

effect::DenormalOffset gOffset;

// Works from mCutoff, not mCutoffSet, so the caller copies the setting over first. At 48000 Hz and
// a cutoff of 5000 Hz, mA is 31416 / (48000 + 31416), about 0.396.
void computeCoefficients(State* s, int rate) {
  const float f = s->mCutoff;
  if (f >= kOpenCutoff) {
    s->mA = 1.0f;
  } else {
    const float r = static_cast<float>(rate);
    const float v = r / 3.1415927f;
    // Past rate / pi the weight climbs in a straight line from 2/3 to reach 1 at kOpenCutoff. The
    // RC formula below also gives 2/3 at rate / pi, so the two pieces meet. As f is under
    // kOpenCutoff here, the divisor stays above 0.
    if (f > v) {
      s->mA = (f - v) / ((kOpenCutoff - v) * 3.0f) + 0.6666667f;
    } else {
      s->mA = (1.0f / r) / (1.0f / (f * 6.2831855f) + 1.0f / r);
    }
  }
  s->mB = 1.0f - s->mA;
}

int simpleSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  if (index == 0) stateOf<State>(state)->mCutoffSet = value;
  return TUNE_OK;
}

int simpleGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  const float values[] = {stateOf<State>(state)->mCutoffSet};
  return effect::reportValue(values, kNumParameters, index, value, text);
}

int simpleReset(TUNE_DSP_STATE* state) {
  for (auto& history : stateOf<State>(state)->mHistory) history[0] = history[1] = 0.0f;
  return TUNE_OK;
}

int simpleCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  const int rate = effect::outputRate(state);
  // The weights divide by the rate, so creation stops here without one.
  if (rate <= 0) return TUNE_ERR_UNINITIALIZED;
  int result = effect::setDefaults(state, kParameters, kNumParameters);
  if (result != TUNE_OK) return result;
  simpleReset(state);
  s->mCutoff = s->mCutoffSet;
  computeCoefficients(s, rate);
  return TUNE_OK;
}

int simpleRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  State* s = stateOf<State>(state);
  if (s->mCutoff != s->mCutoffSet) {
    s->mCutoff = s->mCutoffSet;
    computeCoefficients(s, effect::outputRate(state));
  }
  const uint32_t mask = state->speakermask;
  // Only 16 channels have history: wider blocks pass unchanged.
  if (s->mA == 1.0f || channels > effect::kMaxChannels || !effect::anySelected(mask, channels)) {
    effect::copyBlock(in, out, length, channels);
    return TUNE_OK;
  }
  // A cutoff of 0 makes the RC term infinite and mA 0. The history is cleared as well, so no old
  // sound returns once the cutoff rises.
  if (s->mA == 0.0f) {
    effect::clearBlock(out, length, channels);
    for (int c = 0; c < channels; ++c) s->mHistory[c][0] = s->mHistory[c][1] = 0.0f;
    return TUNE_OK;
  }
  const float a = s->mA, b = s->mB;
  effect::filterFrames(in, out, 0, length, channels, mask, gOffset, [s, a, b](int c, float x) {
    float* h = s->mHistory[c];
    // Stage 2 takes the new output of stage 1, so the order matters. With a = 0.25 and cleared
    // history, an input held at 1 gives 0.0625, then 0.15625, and settles at 1 because a + b is 1.
    h[0] = b * h[0] + a * x;
    h[1] = b * h[1] + a * h[0];
    return h[1];
  });
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPLowPassSimpleDescription() {
  static const TUNE_DSP_DESCRIPTION_EX description = effect::makeDescription(
      "TUNE Lowpass Simple", kKind, effect::unitSize<State>(), 0, kParameters, kNumParameters,
      {.create = simpleCreate,
       .reset = simpleReset,
       .read = simpleRead,
       .setparameter = simpleSetParameter,
       .getparameter = simpleGetParameter,
       .getmemoryused = effect::countNothing});
  return &description;
}

}  // namespace TUNE
