/*
 * Runs a resonant highpass over interleaved blocks while cutoff and resonance move towards their
 * set values. highpassRead advances the current values one glide step per frame and recomputes the
 * coefficients for each of those frames. Once the values rest, the remainder of the block is
 * filtered, copied or silenced in one go. highpassCreate has to run first, since it provides the
 * starting coefficients and the cutoff limit that highpassRead compares against.
 */
#include "sound/dsp/tune_dsp_highpass.h"

#include <cmath>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_effect.h"
#include "sound/dsp/tune_dsp_glide.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPHighPassState;

constexpr int kKind = 5;
constexpr float kTwoPi = 6.2831855f;
// Below this cutoff the highpass lets everything through.
constexpr float kOpenCutoff = 2.0f;

const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz",
     "Highpass cutoff frequency in hz.   10.0 to 22000.0.  Default = 5000.0."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "Highpass resonance Q value. 1.0 to 10.0.  Default = 1.0."},
};
constexpr int kNumParameters = 2;

effect::DenormalOffset gOffset;

// The b terms sum to zero, so a constant input dies out. At a rate of 48000, cutoff 12000 and
// resonance 1, w is a quarter turn, c is 0 and alpha is 0.5, which gives a = 1.5, 0, 0.5 and b =
// 0.5, -1, 0.5. The rate must be above zero.
void computeCoefficients(State* s, int rate) {
  const float w = s->mCutoff * kTwoPi / static_cast<float>(rate);
  const float c = std::cos(w);
  const float alpha = std::sin(w) / (2.0f * s->mResonance);
  s->mCoef[3] = (1.0f + c) * 0.5f;
  s->mCoef[4] = -(1.0f + c);
  s->mCoef[5] = (1.0f + c) * 0.5f;
  s->mCoef[0] = 1.0f + alpha;
  s->mCoef[1] = -2.0f * c;
  s->mCoef[2] = 1.0f - alpha;
}

void clearHistory(State* s, int channels) {
  for (int c = 0; c < channels && c < effect::kMaxChannels; ++c) {
    s->mX1[c] = s->mX2[c] = s->mY1[c] = s->mY2[c] = 0.0f;
  }
}

void filter(State* s, const float* in, float* out, unsigned first, unsigned count, int channels,
            uint32_t mask) {
  const float* k = s->mCoef;
  effect::filterFrames(in, out, first, count, channels, mask, gOffset, [s, k](int c, float x) {
    // The coefficients are stored without normalisation, so the division by a0 (k[0]) happens here
    // for each sample.
    const float y =
        (k[3] * x + k[4] * s->mX1[c] + k[5] * s->mX2[c] - k[1] * s->mY1[c] - k[2] * s->mY2[c]) / k[0];
    // The older sample has to move first, or the previous x would be overwritten before it reaches
    // mX2.
    s->mX2[c] = s->mX1[c];
    s->mX1[c] = x;
    s->mY2[c] = s->mY1[c];
    s->mY1[c] = y;
    return y;
  });
}

int highpassReset(TUNE_DSP_STATE* state) {
  clearHistory(stateOf<State>(state), effect::kMaxChannels);
  return TUNE_OK;
}

int highpassCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  const int rate = effect::outputRate(state);
  if (rate <= 0) return TUNE_ERR_UNINITIALIZED;
  s->mCutoffMax = 0.5f * static_cast<float>(rate) - 10.0f;
  int result = effect::setDefaults(state, kParameters, kNumParameters);
  if (result != TUNE_OK) return result;
  clearHistory(s, effect::kMaxChannels);
  // Starting at the set values leaves nothing to glide, so the first block does not sweep up from
  // zero.
  s->mResonance = s->mResonanceSet;
  s->mCutoff = s->mCutoffSet;
  computeCoefficients(s, rate);
  return TUNE_OK;
}

int highpassRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  // Only 16 channels have history: wider blocks pass unchanged.
  if (channels > effect::kMaxChannels) {
    effect::copyBlock(in, out, length, channels);
    return TUNE_OK;
  }
  State* s = stateOf<State>(state);
  const uint32_t mask = state->speakermask;
  const int rate = effect::outputRate(state);
  unsigned frame = 0;
  // The length test comes first, so no step is taken without a frame to use it; a glide longer
  // than the block goes on in the next one.
  for (; frame < length && glideStep(&s->mResonance, s->mResonanceSet, &s->mCutoff, s->mCutoffSet); ++frame) {
    computeCoefficients(s, rate);
    filter(s, in, out, frame, 1, channels, mask);
  }
  const unsigned rest = length - frame;
  if (rest == 0) return TUNE_OK;
  // The copy and clear helpers get pointers moved on by samples, while filter gets the frame
  // number: frame 100 of a stereo block is sample 200.
  const size_t at = static_cast<size_t>(frame) * channels;
  if (!effect::anySelected(mask, channels) || s->mCutoff < kOpenCutoff) {
    effect::copyBlock(in + at, out + at, rest, channels);
  } else if (s->mCutoff >= s->mCutoffMax) {
    effect::clearBlock(out + at, rest, channels);
    // Without this, a later drop of the cutoff would resume filtering from samples of long ago.
    clearHistory(s, channels);
  } else {
    filter(s, in, out, frame, rest, channels, mask);
  }
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPHighPassDescription() {
  static const TUNE_DSP_DESCRIPTION_EX description = effect::makeDescription(
      "TUNE Highpass", kKind, effect::unitSize<State>(), 0, kParameters, kNumParameters,
      {.create = highpassCreate,
       .reset = highpassReset,
       .read = highpassRead,
       .setparameter = glideSetParameter<State>,
       .getparameter = glideGetParameter<State>,
       .getmemoryused = effect::countNothing});
  return &description;
}

}  // namespace TUNE
