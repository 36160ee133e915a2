/*
 * Boosts or cuts a band around a centre frequency with one second-order section per channel.
 * eqSetParameter writes only the wanted values; eqRead compares them with those in use before it
 * filters, and applySettings takes over all three together, so a block never runs on a mix of old
 * and new coefficients. The last two inputs and outputs of each channel carry the filter from
 * block to block, and eqReset clears them.
 */
#include "sound/dsp/tune_dsp_parameq.h"

#include <cmath>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPParamEQState;

constexpr int kKind = 10;

const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {20.0f, 22000.0f, 8000.0f, "Center freq", "hz", "Frequency center.  20.0 to 22000.0.  Default = 8000.0."},
    {0.2f, 5.0f, 1.0f, "Octave range", "octaves",
     "Octave range around the center frequency to filter.  0.2 to 5.0.  Default = 1.0."},
    {0.05f, 3.0f, 1.0f, "Frequency gain", "", "Frequency Gain.  0.05 to 3.0.  Default = 1.0."},
};
constexpr int kNumParameters = 3;

effect::DenormalOffset gOffset;

void computeCoefficients(State* s, int rate) {
  const float w = s->mCenter * 6.2831855f / static_cast<float>(rate);
  // The width enters as a Q of 1 / octaves, so alpha is sin(w) * octaves / 2. For 8000 Hz at 48000
  // Hz and one octave, w is 1.047 and alpha 0.433.
  const float alpha = std::sin(w) / (2.0f * (1.0f / s->mOctaves));
  const float c = std::cos(w);
  const float g = s->mEqGain;
  s->mCoef[0] = 1.0f + alpha / g;
  s->mCoef[1] = -2.0f * c;
  s->mCoef[2] = 1.0f - alpha / g;
  // The gain multiplies alpha here and divides it in the feedback half above. That makes the
  // response g * g at the centre and 1 at 0 Hz and at half the rate. With g = 1 both halves are
  // equal and the output matches the input.
  s->mCoef[3] = 1.0f + alpha * g;
  s->mCoef[4] = -2.0f * c;
  s->mCoef[5] = 1.0f - alpha * g;
}

int eqSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  State* s = stateOf<State>(state);
  if (index == 0) {
    // Stays 100 Hz below half the output rate, at 44100 Hz 21950, so that w stays under pi and
    // alpha above 0, which the filter needs to be stable. eqGetParameter reports the limited
    // value.
    const float highest = 0.5f * static_cast<float>(effect::outputRate(state)) - 100.0f;
    s->mCenterSet = value >= highest ? highest : value;
  }
  if (index == 1) s->mOctavesSet = value;
  if (index == 2) s->mEqGainSet = value;
  return TUNE_OK;
}

int eqGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  State* s = stateOf<State>(state);
  const float values[] = {s->mCenterSet, s->mOctavesSet, s->mEqGainSet};
  return effect::reportValue(values, kNumParameters, index, value, text);
}

int eqReset(TUNE_DSP_STATE* state) {
  State* s = stateOf<State>(state);
  for (int c = 0; c < effect::kMaxChannels; ++c) {
    s->mX1X2[c][0] = s->mX1X2[c][1] = s->mY1Y2[c][0] = s->mY1Y2[c][1] = 0.0f;
  }
  return TUNE_OK;
}

void applySettings(State* s, int rate) {
  s->mCenter = s->mCenterSet;
  s->mOctaves = s->mOctavesSet;
  s->mEqGain = s->mEqGainSet;
  computeCoefficients(s, rate);
}

int eqCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  const int rate = effect::outputRate(state);
  // Checked before any setting is made, as both the limit on the centre and the coefficients
  // depend on the rate.
  if (rate <= 0) return TUNE_ERR_UNINITIALIZED;
  s->mOctaves = 0.2f;
  s->mEqGain = 1.0f;
  int result = effect::setDefaults(state, kParameters, kNumParameters);
  if (result != TUNE_OK) return result;
  eqReset(state);
  applySettings(s, rate);
  return TUNE_OK;
}

int eqRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  const uint32_t mask = state->speakermask;
  // Only 16 channels have history: wider blocks pass unchanged.
  if (channels > effect::kMaxChannels || !effect::anySelected(mask, channels)) {
    effect::copyBlock(in, out, length, channels);
    return TUNE_OK;
  }
  State* s = stateOf<State>(state);
  // Reached only by blocks that are filtered: while blocks are copied, new settings wait in the
  // Set fields.
  if (s->mCenter != s->mCenterSet || s->mOctaves != s->mOctavesSet || s->mEqGain != s->mEqGainSet) {
    applySettings(s, effect::outputRate(state));
  }
  const float* k = s->mCoef;
  // Every coefficient is to be divided by a0; taking the inverse once saves a division per sample.
  const float inverse = 1.0f / k[0];
  effect::filterFrames(in, out, 0, length, channels, mask, gOffset, [s, k, inverse](int c, float x) {
    float* xs = s->mX1X2[c];
    float* ys = s->mY1Y2[c];
    // Weighted current and past inputs less weighted past outputs. xs[0] and ys[0] are one frame
    // old, xs[1] and ys[1] two.
    const float y = (k[3] * x + k[4] * xs[0] + k[5] * xs[1] - k[1] * ys[0] - k[2] * ys[1]) * inverse;
    // The older entry is overwritten first; the other way round both would hold the newest sample.
    xs[1] = xs[0];
    xs[0] = x;
    ys[1] = ys[0];
    ys[0] = y;
    return y;
  });
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPParamEQDescription() {
  static const TUNE_DSP_DESCRIPTION_EX description = effect::makeDescription(
      "TUNE ParamEQ", kKind, effect::unitSize<State>(), 0, kParameters, kNumParameters,
      {.create = eqCreate,
       .reset = eqReset,
       .read = eqRead,
       .setparameter = eqSetParameter,
       .getparameter = eqGetParameter,
       .getmemoryused = effect::countNothing});
  return &description;
}

}  // namespace TUNE
