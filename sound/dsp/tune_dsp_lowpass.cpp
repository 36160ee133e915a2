/*
 * Filters blocks with a fourth-order lowpass made of two second-order sections in a row.
 * computeCoefficients turns the analogue prototype in the state into digital coefficients through
 * prewarp and bilinear, and filter runs both sections on four history values per channel.
 * lowpassRead does this anew for each frame while cutoff or resonance is gliding, then treats the
 * rest of the block in one go. lowpassCreate must come first, because it copies the prototype and
 * computes the first set of coefficients.
 */
#include "sound/dsp/tune_dsp_lowpass.h"

#include <cmath>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_effect.h"
#include "sound/dsp/tune_dsp_glide.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPLowPassState;

constexpr int kKind = 3;
constexpr float kPi = 3.14159265f;
// Below this cutoff the lowpass is closed: silence.
constexpr float kClosedCutoff = 10.0f;

const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {10.0f, 22000.0f, 5000.0f, "Cutoff freq", "hz",
     "Lowpass cutoff frequency in hz.   1.0 to output 22000.0.  Default = 5000.0."},
    {1.0f, 10.0f, 1.0f, "Resonance", "", "Lowpass resonance Q value. 1.0 to 10.0.  Default = 1.0."},
};
constexpr int kNumParameters = 2;

// The two sections of a fourth-order Butterworth prototype (numerator a, denominator b).
constexpr float kPrototype[2][6] = {
    {1.0f, 0.0f, 0.0f, 1.0f, 0.7653669714927673f, 1.0f},
    {1.0f, 0.0f, 0.0f, 1.0f, 1.8477590084075928f, 1.0f},
};

effect::DenormalOffset gOffset;

// Scales a section's s and s squared terms to the cutoff, bent so that it lands on the right
// frequency after bilinear. At a rate of 48000 and cutoff 12000 the tangent is 1 and wp is 96000.
void prewarp(float* c1, float* c2, float cutoff, float fs) {
  const float wp = 2.0f * fs * std::tan(kPi * cutoff / fs);
  *c2 = *c2 / (wp * wp);
  *c1 = *c1 / wp;
}

// Replaces s by its digital counterpart and divides both polynomials by their leading terms, whose
// ratio goes into k. coef holds the two feedback terms, then the two feedforward terms. For the
// first section at a quarter of the rate and resonance 1, bd is 2.765, k is 0.362 and coef is 0,
// 0.446, 2, 1.
void bilinear(float a0, float a1, float a2, float b0, float b1, float b2, float* k, float fs, float* coef) {
  const float fs2 = fs * fs;
  const float ad = 4.0f * a2 * fs2 + 2.0f * a1 * fs + a0;
  const float bd = 4.0f * b2 * fs2 + 2.0f * b1 * fs + b0;
  *k = *k * ad / bd;
  coef[0] = (2.0f * b0 - 8.0f * b2 * fs2) / bd;
  coef[1] = (4.0f * b2 * fs2 - 2.0f * b1 * fs + b0) / bd;
  coef[2] = (2.0f * a0 - 8.0f * a2 * fs2) / ad;
  coef[3] = (4.0f * a2 * fs2 - 2.0f * a1 * fs + a0) / ad;
}

void computeCoefficients(State* s, float resonance, float cutoff, float fs) {
  // Leaves the previous coefficients in force.
  if (resonance < 1.0f) return;
  // The tangent in prewarp grows without bound towards half the rate, so a higher cutoff is pulled
  // 10 Hz below it: 22000 at a rate of 32000 becomes 15990.
  if (cutoff > 0.5f * fs) cutoff = 0.5f * fs - 10.0f;
  for (int section = 0; section < 2; ++section) {
    const float* p = s->mProto[section];
    float a1 = p[1], a2 = p[2];
    // A smaller middle term means less damping and a higher peak at the cutoff. Resonance 2 halves
    // 0.765 to 0.383 in the first section and 1.848 to 0.924 in the second.
    float b1 = p[4] / resonance, b2 = p[5];
    float k = 1.0f;
    prewarp(&a1, &a2, cutoff, fs);
    prewarp(&b1, &b2, cutoff, fs);
    bilinear(p[0], a1, a2, p[3], b1, b2, &k, fs, s->mCoef[section]);
    // The section's first-stage states are kept at the new gain's scale.
    if (s->mSectionGain[section] != 0.0f) {
      const float rescale = k / s->mSectionGain[section];
      for (auto& history : s->mHistory) history[section] *= rescale;
    }
    s->mSectionGain[section] = k;
  }
  // Both section gains are applied at once, to the input of the first section.
  s->mGain = s->mSectionGain[0] * s->mSectionGain[1];
}

void filter(State* s, const float* in, float* out, unsigned first, unsigned count, int channels,
            uint32_t mask) {
  const float gain = s->mGain;
  const float(&c)[2][4] = s->mCoef;
  effect::filterFrames(
      in, out, first, count, channels, mask, gOffset, [s, gain, &c](int channel, float x, float e) {
        // h[0] and h[1] are the last two inner values of the first section, h[2] and h[3] those of
        // the second.
        float* h = s->mHistory[channel];
        const float w1 = x * gain - h[0] * c[0][0] - h[1] * c[0][1];
        // The first section's zero at half the rate removes the flipping offset: the second gets it
        // again, or its state decays into denormals once the input is silent.
        const float w2 = w1 + h[0] * c[0][2] + h[1] * c[0][3] + e - h[2] * c[1][0] - h[3] * c[1][1];
        const float y = w2 + h[2] * c[1][2] + h[3] * c[1][3];
        // Moved only after w2 and y have used the old values, and the older slot of each pair
        // first.
        h[1] = h[0];
        h[0] = w1;
        h[3] = h[2];
        h[2] = w2;
        return y;
      });
}

int lowpassCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  const int rate = effect::outputRate(state);
  if (rate <= 0) return TUNE_ERR_UNINITIALIZED;
  s->mCutoffMax = 0.5f * static_cast<float>(rate) - 10.0f;
  // Has to precede computeCoefficients, which reads mProto and compares the new gain with
  // mSectionGain.
  for (int section = 0; section < 2; ++section) {
    for (int i = 0; i < 6; ++i) s->mProto[section][i] = kPrototype[section][i];
    s->mSectionGain[section] = 1.0f;
  }
  int result = effect::setDefaults(state, kParameters, kNumParameters);
  if (result != TUNE_OK) return result;
  // With current and set values equal, the first block starts without a glide.
  s->mResonance = s->mResonanceSet;
  s->mCutoff = s->mCutoffSet;
  computeCoefficients(s, s->mResonance, s->mCutoff, static_cast<float>(rate));
  return TUNE_OK;
}

int lowpassRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  // Only 16 channels have history: wider blocks pass unchanged.
  if (channels > effect::kMaxChannels) {
    effect::copyBlock(in, out, length, channels);
    return TUNE_OK;
  }
  State* s = stateOf<State>(state);
  const uint32_t mask = state->speakermask;
  const float fs = static_cast<float>(effect::outputRate(state));
  unsigned frame = 0;
  // Coefficients are recomputed for each frame only while the glide runs. If the block ends first,
  // mCutoff and mResonance keep the point reached and the next block goes on from there.
  for (; frame < length && glideStep(&s->mResonance, s->mResonanceSet, &s->mCutoff, s->mCutoffSet); ++frame) {
    computeCoefficients(s, s->mResonance, s->mCutoff, fs);
    filter(s, in, out, frame, 1, channels, mask);
  }
  const unsigned rest = length - frame;
  if (rest == 0) return TUNE_OK;
  const size_t at = static_cast<size_t>(frame) * channels;
  // At the upper limit, 23990 for a rate of 48000, the block passes unfiltered.
  if (!effect::anySelected(mask, channels) || s->mCutoff >= s->mCutoffMax) {
    effect::copyBlock(in + at, out + at, rest, channels);
  } else if (s->mCutoff >= kClosedCutoff) {
    filter(s, in, out, frame, rest, channels, mask);
  } else {
    effect::clearBlock(out + at, rest, channels);
    // Emptying the history means no remains of the old signal sound when the cutoff rises again.
    for (int c = 0; c < channels; ++c) {
      for (float& h : s->mHistory[c]) h = 0.0f;
    }
  }
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPLowPassDescription() {
  static const TUNE_DSP_DESCRIPTION_EX description = effect::makeDescription(
      "TUNE Lowpass", kKind, effect::unitSize<State>(), 0, kParameters, kNumParameters,
      {.create = lowpassCreate,
       .read = lowpassRead,
       .setparameter = glideSetParameter<State>,
       .getparameter = glideGetParameter<State>,
       .getmemoryused = effect::countNothing});
  return &description;
}

}  // namespace TUNE
