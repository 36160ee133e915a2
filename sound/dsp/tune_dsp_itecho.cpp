/*
 * Mixes the first two channels of a block with delayed copies of themselves, each side running
 * through its own circular line. itEchoSetParameter converts and stores the settings and replaces
 * the lines, whose length follows from the delay and the output rate. itEchoRead then handles each
 * side on its own through echoSide, which reads a line at the side's position and writes the new
 * sample back to the same place. Lines, positions and lengths in the state are shared by these
 * paths, so a replaced line needs the reset that follows it before the next read.
 */
#include "sound/dsp/tune_dsp_itecho.h"

#include <cstring>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPITEchoState;

constexpr int kKind = 16;
constexpr int kSides = 2;

const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {0.0f, 100.0f, 50.0f, "WetDryMix", "",
     "Ratio of wet (processed) signal to dry (unprocessed) signal. Must be in the range from 0.0 through "
     "100.0 (all wet). The default value is 50."},
    {0.0f, 100.0f, 50.0f, "Feedback", "%",
     "Percentage of output fed back into input, in the range from 0.0 through 100.0. The default value is "
     "50."},
    {1.0f, 2000.0f, 500.0f, "LeftDelay", "ms",
     "Delay for left channel, in milliseconds, in the range from 1.0 through 2000.0. The default value is "
     "500 ms."},
    {1.0f, 2000.0f, 500.0f, "RightDelay", "ms",
     "Delay for right channel, in milliseconds, in the range from 1.0 through 2000.0. The default value "
     "is 500 ms."},
    {0.0f, 1.0f, 0.0f, "PanDelay", "",
     "Value that specifies whether to swap left and right delays with each successive echo. The default "
     "value is zero, meaning no swap. Possible values are defined as 0.0 (equivalent to FALSE) and 1.0 "
     "(equivalent to TRUE)."},
};
constexpr int kNumParameters = 5;

// The null test covers a side whose allocation failed. The position stays where it is, which makes
// no difference in a line full of zeros.
void clearLine(State* s, int side) {
  if (s->mBuffer[side]) std::memset(s->mBuffer[side], 0, s->mBufferBytes[side]);
}

int itEchoReset(TUNE_DSP_STATE* state) {
  State* s = stateOf<State>(state);
  for (int side = 0; side < kSides; ++side) {
    s->mPosition[side] = 0;
    clearLine(s, side);
  }
  return TUNE_OK;
}

// Clears pointers and size together, so that clearLine, itEchoRead and itEchoMemoryUsed all see a
// side without a line. mBufferLength keeps its value and therefore does not tell whether a line
// exists.
void freeSide(State* s, int side) {
  effect::freeLine(s->mBufferMemory[side]);
  s->mBufferMemory[side] = nullptr;
  s->mBuffer[side] = nullptr;
  s->mBufferBytes[side] = 0;
}

int itEchoSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  State* s = stateOf<State>(state);
  const float oldDelay[kSides] = {s->mDelay[0], s->mDelay[1]};
  s->mOutputRate = effect::outputRate(state);
  DSPGraph* graph = effect::graphOf(state);
  // Held until the function returns, because the loop below frees lines that itEchoRead works on.
  DSPLockGuard guard(graph ? graph->mDSPLock : nullptr);
  switch (index) {
    case 0:
      s->mWetDryMix = value / 100.0f;
      break;
    case 1:
      s->mFeedback = value / 100.0f;
      break;
    case 2:
    case 3:
      s->mDelay[index - 2] = value;
      break;
    case 4:
      s->mPanDelay = value >= 0.5f;
      break;
    default:
      break;
  }
  bool rebuilt = false;
  for (int side = 0; side < kSides; ++side) {
    // A side is left alone only if its delay is unchanged and it has a line. The first call
    // therefore builds both lines whichever parameter it sets, and a call after a failed
    // allocation tries again.
    if (s->mDelay[side] == oldDelay[side] && s->mBuffer[side]) continue;
    // 500 ms at a rate of 48000 gives 24000000 / 1000 = 24000 frames.
    const int64_t frames = static_cast<int64_t>(s->mDelay[side] * static_cast<float>(s->mOutputRate)) / 1000;
    // A line shorter than one frame would have nothing to echo from.
    s->mBufferLength[side] = frames < 1 ? 1u : static_cast<uint32_t>(frames);
    freeSide(s, side);
    const size_t bytes = sizeof(float) * s->mBufferLength[side];
    s->mBufferMemory[side] = effect::allocLine(bytes);
    // The side is now without a line, and itEchoRead passes its channel through dry.
    if (!s->mBufferMemory[side]) return TUNE_ERR_MEMORY;
    s->mBuffer[side] = static_cast<float*>(s->mBufferMemory[side]);
    s->mBufferBytes[side] = static_cast<uint32_t>(bytes);
    rebuilt = true;
  }
  // A position kept from the old line could lie past the end of a shorter new one. Both sides
  // restart, so changing one delay also drops the echoes held for the other.
  if (rebuilt) itEchoReset(state);
  return TUNE_OK;
}

int itEchoGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  State* s = stateOf<State>(state);
  switch (index) {
    case 0:
    case 1: {
      // Undoes the division in itEchoSetParameter: a stored 0.5 is reported as 50.0.
      const float percent = (index == 0 ? s->mWetDryMix : s->mFeedback) * 100.0f;
      if (value) *value = percent;
      effect::valueText(text, "%.1f", percent);
      break;
    }
    case 2:
    case 3:
      if (value) *value = s->mDelay[index - 2];
      effect::valueText(text, "%.02f", s->mDelay[index - 2]);
      break;
    case 4:
      if (value) *value = s->mPanDelay ? 1.0f : 0.0f;
      effect::valueTextString(text, s->mPanDelay ? "on" : "off");
      break;
    default:
      break;
  }
  return TUNE_OK;
}

int itEchoCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  s->mOldSpeakerMask = 0xFFFF;
  return effect::setDefaults(state, kParameters, kNumParameters);
}

int itEchoRelease(TUNE_DSP_STATE* state) {
  State* s = stateOf<State>(state);
  for (int side = 0; side < kSides; ++side) freeSide(s, side);
  return TUNE_OK;
}

int itEchoMemoryUsed(TUNE_DSP_STATE* state, MemoryTracker* tracker) {
  State* s = stateOf<State>(state);
  for (int side = 0; side < kSides; ++side) {
    if (s->mBufferMemory[side]) dspTrackMemory(tracker, kMemoryKindUnits, s->mBufferBytes[side]);
  }
  return TUNE_OK;
}

void echoSide(State* s, int side, const float* in, float* out, unsigned length, int channels) {
  float* line = s->mBuffer[side];
  const uint32_t lineLength = s->mBufferLength[side];
  const float wet = s->mWetDryMix, feedback = s->mFeedback;
  unsigned done = 0;
  while (done < length) {
    unsigned run = length - done;
    // Stops the run at the end of the line so the inner loop needs no wrap test. With 24000
    // frames, position 23800 and a block of 1024, the runs are 200 and 824 frames.
    if (run > lineLength - s->mPosition[side]) run = lineLength - s->mPosition[side];
    float* d = line + s->mPosition[side];
    for (unsigned i = 0; i < run; ++i) {
      const size_t at = static_cast<size_t>(done + i) * channels + side;
      // The input is taken before out is written, which keeps the feedback right even when both
      // point to the same block.
      const float x = in[at];
      out[at] = wet * d[i] + (1.0f - wet) * x;
      d[i] = x + d[i] * feedback;
    }
    done += run;
    s->mPosition[side] += run;
    if (s->mPosition[side] >= lineLength) s->mPosition[side] = 0;
  }
}

int itEchoRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  State* s = stateOf<State>(state);
  const int sides = channels < kSides ? channels : kSides;
  const uint16_t mask = static_cast<uint16_t>(state->speakermask);
  if (mask != s->mOldSpeakerMask) {
    // Holds a set bit for each speaker switched on or off since the last block. Going from mask 3
    // to 1 gives 2, so the right line is cleared and its old echoes do not return when that side
    // is selected again.
    const uint16_t changed = mask ^ s->mOldSpeakerMask;
    for (int side = 0; side < sides; ++side) {
      if (changed >> side & 1u) clearLine(s, side);
    }
    s->mOldSpeakerMask = mask;
  }
  if (!effect::anySelected(mask, sides)) {
    effect::copyBlock(in, out, length, channels);
    return TUNE_OK;
  }
  // Brings the channels past the second across; the loop below then overwrites the first two.
  if (channels > kSides) effect::copyBlock(in, out, length, channels);
  for (int side = 0; side < sides; ++side) {
    if (!effect::selected(mask, side) || !s->mBuffer[side]) {
      for (unsigned f = 0; f < length; ++f) {
        out[static_cast<size_t>(f) * channels + side] = in[static_cast<size_t>(f) * channels + side];
      }
      continue;
    }
    echoSide(s, side, in, out, length, channels);
  }
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPITEchoDescription() {
  static const TUNE_DSP_DESCRIPTION_EX description = effect::makeDescription(
      "TUNE IT Echo", kKind, effect::unitSize<State>(), 0, kParameters, kNumParameters,
      {.create = itEchoCreate,
       .release = itEchoRelease,
       .reset = itEchoReset,
       .read = itEchoRead,
       .setparameter = itEchoSetParameter,
       .getparameter = itEchoGetParameter,
       .getmemoryused = itEchoMemoryUsed});
  return &description;
}

}  // namespace TUNE
