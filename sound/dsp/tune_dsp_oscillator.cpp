/*
 * Fills a mono block with one of six waveforms, the writer being picked by mType. mPhase carries
 * the position from block to block, but its unit depends on the writer: radians for the sine, a
 * fraction of 1 for the square and the saws, the sample value itself for the triangle. mDirection
 * holds a sign for the square and the triangle. Noise uses neither, but a seed kept in gGlobal.
 */
#include "sound/dsp/tune_dsp_oscillator.h"

#include <cmath>

#include "sound/core/tune_globals.h"
#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPOscillatorState;

constexpr int kKind = 2;
constexpr float kTwoPi = 6.2831855f;
constexpr const char* kTypeNames[] = {"sine", "square", "saw up", "saw down", "triangle", "noise"};
constexpr int kNumTypes = 6;

const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {0.0f, 5.0f, 0.0f, "Oscillator type", "", "Select a waveform type"},
    {1.0f, 22000.0f, 220.0f, "Frequency", "hz",
     "Playback frequency of tone, for example music note A above middle C is 440.0."},
};
constexpr int kNumParameters = 2;

int oscillatorSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  State* s = stateOf<State>(state);
  if (index == 0) {
    // A phase left by another type would be misread: 6 radians from the sine would make the rising
    // saw start at 11. A new frequency, by contrast, keeps the phase, so the wave goes on without
    // a jump.
    s->mPhase = 0.0f;
    // The cast drops the fraction: 2.7 selects type 2.
    s->mType = static_cast<int32_t>(value);
  } else if (index == 1) {
    s->mFrequency = value;
  }
  // Redone for either parameter. 440 Hz at 48000 Hz is a step of about 0.00917; without a rate the
  // step is 0 and the phase stands still.
  const int rate = effect::outputRate(state);
  s->mPhaseStep = rate > 0 ? s->mFrequency / static_cast<float>(rate) : 0.0f;
  return TUNE_OK;
}

int oscillatorCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  // Must be 1 or -1: 0 would silence the square and hold the triangle at one value.
  s->mDirection = 1;
  return effect::setDefaults(state, kParameters, kNumParameters);
}

int oscillatorGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  State* s = stateOf<State>(state);
  if (index == 0) {
    if (value) *value = static_cast<float>(s->mType);
    // For a type outside the table the text is left untouched, though its number is still
    // reported.
    if (text && s->mType >= 0 && s->mType < kNumTypes) effect::valueTextString(text, kTypeNames[s->mType]);
  } else if (index == 1) {
    if (value) *value = s->mFrequency;
    effect::valueText(text, "%.02f", s->mFrequency);
  }
  return TUNE_OK;
}

void writeSine(State* s, float* out, unsigned length) {
  float phase = s->mPhase;
  const float step = s->mPhaseStep * kTwoPi;
  for (unsigned i = 0; i < length; ++i) {
    out[i] = std::sin(phase);
    phase += step;
    // Wrapping keeps the phase small, where a float still resolves the step. One subtraction is
    // enough while the frequency is below the output rate.
    if (phase >= kTwoPi) phase -= kTwoPi;
  }
  s->mPhase = phase;
}

void writeSquare(State* s, float* out, unsigned length) {
  for (unsigned i = 0; i < length; ++i) {
    // The sign is the sample itself, so the level carries over to the next block.
    out[i] = static_cast<float>(s->mDirection);
    s->mPhase += s->mPhaseStep;
    if (s->mPhase >= 1.0f) {
      s->mPhase -= 1.0f;
      s->mDirection = -s->mDirection;
    }
  }
}

void writeSaw(State* s, float* out, unsigned length, bool rising) {
  float phase = s->mPhase;
  for (unsigned i = 0; i < length; ++i) {
    // A phase of 0.25 gives -0.5 rising and 0.5 falling; phase 0 starts the ramp at -1 or 1.
    out[i] = rising ? 2.0f * phase - 1.0f : 1.0f - 2.0f * phase;
    phase += s->mPhaseStep;
    if (phase >= 1.0f) phase -= 1.0f;
  }
  s->mPhase = phase;
}

void writeTriangle(State* s, float* out, unsigned length) {
  for (unsigned i = 0; i < length; ++i) {
    out[i] = s->mPhase;
    s->mPhase += 2.0f * s->mPhaseStep * static_cast<float>(s->mDirection);
    if (s->mPhase > 1.0f || s->mPhase < -1.0f) {
      s->mDirection = -s->mDirection;
      // Takes back the step that crossed the limit, so the value stays within -1..1. With
      // mPhaseStep 0.25 the samples run 0, 0.5, 1, 1, 0.5.
      s->mPhase += 2.0f * s->mPhaseStep * static_cast<float>(s->mDirection);
    }
  }
}

void writeNoise(float* out, unsigned length) {
  // One seed for the whole process, as every oscillator shares it.
  uint32_t seed = gGlobal->mRandomSeed;
  for (unsigned i = 0; i < length; ++i) {
    seed = seed * 214013u + 2531011u;
    // Uses bits 16 to 30, as the low bits of such a generator repeat after short periods. The
    // 15-bit value 0..32767 is divided by 16384 and lowered by 1: 0 gives -1, 16384 gives 0, 32767
    // just under 1.
    out[i] = static_cast<float>((seed >> 16) & 0x7FFFu) * 6.1035156e-5f - 1.0f;
  }
  gGlobal->mRandomSeed = seed;
}

int oscillatorRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int, int) {
  if (!in) return TUNE_OK;
  State* s = stateOf<State>(state);
  switch (s->mType) {
    case kOscillatorSine:
      writeSine(s, out, length);
      break;
    case kOscillatorSquare:
      writeSquare(s, out, length);
      break;
    case kOscillatorSawUp:
    case kOscillatorSawDown:
      writeSaw(s, out, length, s->mType == kOscillatorSawUp);
      break;
    case kOscillatorTriangle:
      writeTriangle(s, out, length);
      break;
    case kOscillatorNoise:
      writeNoise(out, length);
      break;
    // An unknown type leaves the block as it was handed in.
    default:
      break;
  }
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPOscillatorDescription() {
  // The unit base already counts the unit's own size; there is nothing more.
  static const TUNE_DSP_DESCRIPTION_EX description = effect::makeDescription(
      "TUNE Oscillator", kKind, effect::unitSize<State>(), 1, kParameters, kNumParameters,
      {.create = oscillatorCreate,
       .release = effect::doNothing,
       .read = oscillatorRead,
       .setparameter = oscillatorSetParameter,
       .getparameter = oscillatorGetParameter,
       .getmemoryused = effect::countNothing});
  return &description;
}

}  // namespace TUNE
