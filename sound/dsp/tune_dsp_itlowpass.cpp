/*
 * Applies a two-pole recursive lowpass that works from the current input and the last two outputs
 * of each channel. Parameter calls only store target values; itLowpassRead compares them with the
 * ones in use and recomputes the coefficients once before it filters the block. Settings so low
 * that the input loses all weight are treated as closed and give silence.
 */
#include "sound/dsp/tune_dsp_itlowpass.h"

#include <cmath>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPITLowPassState;

constexpr int kKind = 4;

const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {1.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz",
     "Lowpass cutoff frequency in hz.  1.0 to 22000.0.  Default = 5000.0"},
    {1.0f, 127.0f, 1.0f, "Resonance", "", "Lowpass resonance Q value. 0.0 to 127.0.  Default = 1.0"},
};
constexpr int kNumParameters = 2;

effect::DenormalOffset gOffset;

// Before the rounding at the end, mA0 + mB0 + mB1 is (1 + d + e2) / n = 1, so a constant signal
// passes at its own level. The rate and the cutoff must be above zero, as both end up as divisors.
void computeCoefficients(State* s, int rate) {
  const float fc = s->mCutoff * (6.2831855f / static_cast<float>(rate));
  const float damping =
      static_cast<float>(std::pow(10.0, static_cast<double>(s->mResonance * -0.1875f) / 20.0));
  float d = (1.0f - 2.0f * damping) * fc;
  // Reached only with strong resonance and a high cutoff: at a rate of 48000, cutoff 22000 and
  // resonance 127, damping is about 0.064 and fc about 2.88, so d would be 2.51.
  if (d > 2.0f) d = 2.0f;
  d = (2.0f * damping - d) / fc;
  const float e2 = (1.0f / fc) * (1.0f / fc);
  const float n = d + 1.0f + e2;
  // An input weight this small counts as none. At a rate of 48000, cutoff 1 and resonance 1, n is
  // about 58 million, so mA0 becomes 0 and the two feedback terms are rounded below as well.
  s->mA0 = 1.0f / n < 1e-5f ? 0.0f : 1.0f / n;
  s->mB0 = (d + e2 + e2) / n;
  s->mB1 = -e2 / n;
  if (s->mB0 > 1.999f && s->mB1 < -0.999f) {
    s->mB0 = 2.0f;
    s->mB1 = -1.0f;
  }
}

// Exact comparison works here because computeCoefficients assigns these very constants.
bool closed(const State* s) {
  return s->mA0 == 0.0f && s->mB0 == 2.0f && s->mB1 == -1.0f;
}

int itLowpassSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  State* s = stateOf<State>(state);
  if (index == 0) s->mCutoffSet = value;
  if (index == 1) s->mResonanceSet = value;
  return TUNE_OK;
}

int itLowpassGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  State* s = stateOf<State>(state);
  const float values[] = {s->mCutoffSet, s->mResonanceSet};
  return effect::reportValue(values, kNumParameters, index, value, text);
}

int itLowpassReset(TUNE_DSP_STATE* state) {
  for (auto& history : stateOf<State>(state)->mHistory) history[0] = history[1] = 0.0f;
  return TUNE_OK;
}

int itLowpassCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  const int rate = effect::outputRate(state);
  // Checked before computeCoefficients, which divides by the rate.
  if (rate <= 0) return TUNE_ERR_UNINITIALIZED;
  int result = effect::setDefaults(state, kParameters, kNumParameters);
  if (result != TUNE_OK) return result;
  itLowpassReset(state);
  s->mResonance = s->mResonanceSet;
  s->mCutoff = s->mCutoffSet;
  computeCoefficients(s, rate);
  return TUNE_OK;
}

int itLowpassRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  State* s = stateOf<State>(state);
  // Several parameter calls between two blocks cost a single recomputation.
  if (s->mCutoff != s->mCutoffSet || s->mResonance != s->mResonanceSet) {
    s->mCutoff = s->mCutoffSet;
    s->mResonance = s->mResonanceSet;
    computeCoefficients(s, effect::outputRate(state));
  }
  const uint32_t mask = state->speakermask;
  // Only 16 channels have history: wider blocks pass unchanged.
  if (channels > effect::kMaxChannels || !effect::anySelected(mask, channels)) {
    effect::copyBlock(in, out, length, channels);
    return TUNE_OK;
  }
  if (closed(s)) {
    effect::clearBlock(out, length, channels);
    // Lets the filter start from rest when a higher cutoff opens it again.
    for (int c = 0; c < channels; ++c) s->mHistory[c][0] = s->mHistory[c][1] = 0.0f;
    return TUNE_OK;
  }
  const float a0 = s->mA0, b0 = s->mB0, b1 = s->mB1;
  effect::filterFrames(in, out, 0, length, channels, mask, gOffset, [s, a0, b0, b1](int c, float x) {
    float* h = s->mHistory[c];
    const float y = a0 * x + b0 * h[0] + b1 * h[1];
    // The older output moves first, or h[0] would be lost before it reaches h[1].
    h[1] = h[0];
    h[0] = y;
    return y;
  });
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPITLowPassDescription() {
  static const TUNE_DSP_DESCRIPTION_EX description = effect::makeDescription(
      "TUNE IT Lowpass", kKind, effect::unitSize<State>(), 0, kParameters, kNumParameters,
      {.create = itLowpassCreate,
       .reset = itLowpassReset,
       .read = itLowpassRead,
       .setparameter = itLowpassSetParameter,
       .getparameter = itLowpassGetParameter,
       .getmemoryused = effect::countNothing});
  return &description;
}

}  // namespace TUNE
