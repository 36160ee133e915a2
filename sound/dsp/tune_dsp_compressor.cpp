/*
 * Lowers the level of loud passages with one gain shared by the processed channels. Parameter
 * changes are turned at once into linear gains and per-frame coefficients, so the read callback
 * does no logarithms or exponentials. The peak and envelope live in the unit's state and carry
 * over from block to block, which keeps the gain continuous across block edges.
 */
#include "sound/dsp/tune_dsp_compressor.h"

#include <cmath>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPCompressorState;

constexpr int kKind = 17;

const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {-60.0f, 0.0f, 0.0f, "Threshold", "dB", "Compressor threshold [-60dB, 0dB]  Default = 0dB."},
    {10.0f, 200.0f, 50.0f, "Attack", "ms", "Compressor attack time. [10ms,200ms]  Default = 50ms."},
    {20.0f, 1000.0f, 50.0f, "Release", "ms", "Compressor release time. [10ms,1000ms]  Default = 50ms."},
    {0.0f, 30.0f, 0.0f, "Make up gain", "dB", "Compressor make up gain [0dB, 30dB]  Default = 0dB."},
};
constexpr int kNumParameters = 4;

float decibelsToLinear(float decibels) {
  return static_cast<float>(std::pow(10.0, static_cast<double>(decibels) / 20.0));
}

// The one-pole coefficient of a time constant in ms.
float timeCoefficient(int rate, float milliseconds) {
  // After the given time the remaining distance has shrunk to 1/e. At 48000 Hz and 50 ms that is
  // 2400 frames, giving exp(-1/2400), about 0.99958.
  return std::exp(-1000.0f / (static_cast<float>(rate) * milliseconds));
}

int compressorSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  State* s = stateOf<State>(state);
  const int rate = effect::outputRate(state);
  if (rate <= 0) return TUNE_ERR_UNINITIALIZED;
  // Depends on the rate alone, yet is set with every parameter, so applying the defaults at
  // creation also fills it. At 48000 Hz a held peak of 1.0 would fall to zero in 4800 frames.
  s->mPeakDecay = 10.0f / static_cast<float>(rate);
  switch (index) {
    case 0:
      s->mThreshold = value;
      s->mThresholdLinear = decibelsToLinear(value);
      break;
    case 1:
      s->mAttack = value;
      s->mAttackCoef = timeCoefficient(rate, value);
      break;
    case 2:
      s->mRelease = value;
      s->mReleaseCoef = timeCoefficient(rate, value);
      break;
    case 3:
      s->mMakeUpGain = value;
      s->mMakeUpGainLinear = decibelsToLinear(value);
      break;
    default:
      break;
  }
  return TUNE_OK;
}

int compressorGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  State* s = stateOf<State>(state);
  const float values[] = {s->mThreshold, s->mAttack, s->mRelease, s->mMakeUpGain};
  return effect::reportValue(values, kNumParameters, index, value, text);
}

int compressorCreate(TUNE_DSP_STATE* state) {
  effect::constructState<State>(state);
  int result = effect::setDefaults(state, kParameters, kNumParameters);
  State* s = stateOf<State>(state);
  // Set after the defaults: no held peak, and an envelope of 1, the point at which no reduction
  // applies.
  s->mPeak = 0.0f;
  s->mEnvelope = 1.0f;
  return result;
}

int compressorRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  const uint32_t mask = state->speakermask;
  if (effect::passWhenNoneSelected(in, out, length, channels, mask)) return TUNE_OK;
  State* s = stateOf<State>(state);
  const float inverseThreshold = 1.0f / s->mThresholdLinear;
  effect::peakGainFrames(in, out, length, channels, mask, [s, inverseThreshold](float framePeak) {
    s->mPeak -= s->mPeakDecay;
    if (framePeak > s->mPeak) s->mPeak = framePeak;
    // With a threshold of -20 dB (0.1 linear) and a steady peak of 0.5, r is 5. The envelope
    // settles towards 5 and the gain towards 1/5 of the make-up gain, which brings the peak back
    // to 0.1 before make-up.
    const float r = s->mPeak * inverseThreshold;
    // The coefficient follows the level against the threshold, not the direction of change.
    const float coefficient = r > 1.0f ? s->mAttackCoef : s->mReleaseCoef;
    s->mEnvelope = r + coefficient * (s->mEnvelope - r);
    return s->mEnvelope > 1.0f ? s->mMakeUpGainLinear / s->mEnvelope : s->mMakeUpGainLinear;
  });
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPCompressorDescription() {
  static const TUNE_DSP_DESCRIPTION_EX description = effect::makeDescription(
      "TUNE Compressor", kKind, effect::unitSize<State>(), 0, kParameters, kNumParameters,
      {.create = compressorCreate,
       .read = compressorRead,
       .setparameter = compressorSetParameter,
       .getparameter = compressorGetParameter,
       .getmemoryused = effect::countNothing});
  return &description;
}

}  // namespace TUNE
