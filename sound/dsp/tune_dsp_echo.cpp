/*
 * Mixes a delayed, decaying copy of the signal back into it through a circular line of 16-bit
 * samples. Parameter calls store the wanted values and queue an update request; echoUpdate then
 * copies them to the live fields echoRead works from, and rebuilds the line when its delay or
 * width changed. Creation allocates no line, so blocks pass through unchanged until an update has
 * built one.
 */
#include "sound/dsp/tune_dsp_echo.h"

#include <cstring>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPEchoState;

constexpr int kKind = 6;
constexpr float kLineScale = 32767.0f;
constexpr float kFromLine = 3.051851e-5f;  // 1 / 32767

const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {1.0f, 5000.0f, 500.0f, "Delay", "ms", "Echo delay in ms.  10  to 5000.  Default = 500."},
    {0.0f, 1.0f, 0.5f, "Decay", "%",
     "Echo decay per delay.  0 to 1.  1.0 = No decay, 0.0 = total decay.  Default = 0.5."},
    {0.0f, 16.0f, 0.0f, "Max channels", "channels",
     "Maximum channels supported.  0 to 16.  0 = same as tune's default output polyphony, 1 = mono, 2 = "
     "stereo etc.  Default = 0.  It is suggested to leave at 0!"},
    {0.0f, 1.0f, 1.0f, "Drymix", "%",
     "Volume of original signal to pass to output.  0.0 to 1.0. Default = 1.0."},
    {0.0f, 1.0f, 1.0f, "Wetmix", "%",
     "Volume of echo delay signal to pass to output.  0.0 to 1.0. Default = 1.0."},
};
constexpr int kNumParameters = 5;

int echoReset(TUNE_DSP_STATE* state) {
  State* s = stateOf<State>(state);
  s->mPosition = 0;
  if (s->mBuffer) std::memset(s->mBuffer, 0, s->mBufferBytes);
  return TUNE_OK;
}

// Nulling the pointers makes echoRead pass audio through and echoMemoryUsed report nothing until a
// new line exists.
void freeLine(State* s) {
  effect::freeLine(s->mBufferMemory);
  s->mBufferMemory = nullptr;
  s->mBuffer = nullptr;
  s->mBufferBytes = 0;
}

int echoUpdate(TUNE_DSP_STATE* state) {
  State* s = stateOf<State>(state);
  bool rebuild = s->mChannelsSet != s->mChannels;
  if (rebuild) s->mChannels = s->mChannelsSet;
  if (s->mDelaySet != s->mDelay) {
    s->mDelay = s->mDelaySet;
    rebuild = true;
  }
  s->mDecay = s->mDecaySet;
  s->mDryMix = s->mDryMixSet;
  s->mWetMix = s->mWetMixSet;
  // A missing line forces a build even when no value changed: echoCreate has already made the live
  // values equal to the wanted ones, and an earlier allocation may have failed.
  if (!rebuild && s->mBuffer) return TUNE_OK;

  const int rate = effect::outputRate(state);
  freeLine(s);
  // At 48000 Hz, 500 ms gives 24000000 / 1000 = 24000 frames; a fraction of a frame is dropped.
  s->mBufferLength = static_cast<uint32_t>(static_cast<int64_t>(static_cast<float>(rate) * s->mDelay) / 1000);
  // Without a graph the rate is 0, so no line is built and echoRead copies its input.
  if (s->mBufferLength == 0 || s->mChannels <= 0) return TUNE_OK;
  const size_t bytes = static_cast<size_t>(s->mChannels) * s->mBufferLength * sizeof(int16_t);
  // The 16 spare bytes leave room for alignLine to move the start up by as much as 15.
  s->mBufferMemory = effect::allocLine(bytes + 16);
  if (!s->mBufferMemory) return TUNE_ERR_MEMORY;
  s->mBuffer = static_cast<int16_t*>(effect::alignLine(s->mBufferMemory));
  s->mBufferBytes = static_cast<uint32_t>(bytes);
  // The rewind matters as much as the clearing: a position kept from a longer line could lie past
  // the end of this one, and the unsigned length minus position in echoRead would wrap.
  return echoReset(state);
}

int echoSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  if (index < 0 || index >= kNumParameters) return TUNE_ERR_INVALID_PARAM;
  State* s = stateOf<State>(state);
  switch (index) {
    case 0:
      s->mDelaySet = value;
      break;
    case 1:
      s->mDecaySet = value;
      break;
    case 2:
      s->mMaxChannelsParam = static_cast<int32_t>(value);
      break;
    case 3:
      s->mDryMixSet = value;
      break;
    default:
      s->mWetMixSet = value;
      break;
  }
  DSPGraph* graph = effect::graphOf(state);
  if (!graph) return TUNE_ERR_UNINITIALIZED;
  // Worked out on every set, whichever parameter it was; 0 takes the graph's current output width.
  s->mChannelsSet = s->mMaxChannelsParam != 0 ? s->mMaxChannelsParam : graph->mOutputChannels;
  return graph->queueRequest(kDSPRequestUpdate, state->instance, nullptr, nullptr, 0);
}

// Reports the wanted values, so a value just set reads back before the update has applied it.
// Decay and the mixes stay fractions in value but read as percent in text: 0.5 gives "50.0".
int echoGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  State* s = stateOf<State>(state);
  switch (index) {
    case 0:
      if (value) *value = s->mDelaySet;
      effect::valueText(text, "%.02f", s->mDelaySet);
      break;
    case 2:
      if (value) *value = static_cast<float>(s->mMaxChannelsParam);
      effect::valueTextInt(text, s->mMaxChannelsParam);
      break;
    case 1:
    case 3:
    case 4: {
      const float set = index == 1 ? s->mDecaySet : (index == 3 ? s->mDryMixSet : s->mWetMixSet);
      if (value) *value = set;
      effect::valueText(text, "%.1f", set * 100.0f);
      break;
    }
    default:
      break;
  }
  return TUNE_OK;
}

int echoCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  s->mOldSpeakerMask = -1;
  s->mChannels = 0;
  int result = effect::setDefaults(state, kParameters, kNumParameters);
  if (result != TUNE_OK) return result;
  s->mChannels = s->mChannelsSet;
  s->mDelay = s->mDelaySet;
  s->mDecay = s->mDecaySet;
  s->mDryMix = s->mDryMixSet;
  s->mWetMix = s->mWetMixSet;
  return TUNE_OK;
}

// The line is a separate allocation and the state's destructor is not run, so it has to be freed
// here.
int echoRelease(TUNE_DSP_STATE* state) {
  freeLine(stateOf<State>(state));
  return TUNE_OK;
}

int echoMemoryUsed(TUNE_DSP_STATE* state, MemoryTracker* tracker) {
  State* s = stateOf<State>(state);
  // The 16 matches the alignment padding echoUpdate adds to its allocation.
  if (s->mBufferMemory) dspTrackMemory(tracker, kMemoryKindUnits, s->mBufferBytes + 16u);
  return TUNE_OK;
}

// One sample through the line: the echo read from it is mixed out, the input plus the decayed echo
// goes back in, saturated to 16 bits.
inline void echoSample(float x, float* y, int16_t* line, float wet, float dry, float decay) {
  // The slot still holds what was stored one full line length ago, and it is overwritten below,
  // which is what makes the delay equal the line length.
  const float e = static_cast<float>(*line) * kFromLine;
  *y = e * wet + x * dry;
  // With x = 0.5, a stored 16384 and decay 0.5, back is about 0.75 and 24575 is stored. Only the
  // stored value is saturated; the output may exceed 1.
  const float back = x + e * decay;
  *line = back > 1.0f ? 32767 : (back < -1.0f ? -32768 : effect::toLineSample(back * kLineScale));
}

int echoRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  State* s = stateOf<State>(state);
  const uint32_t mask = state->speakermask;
  const int width = s->mChannels;
  // A channel whose mask bit flipped gets its column cleared, so stale echoes do not sound when it
  // is selected again. Going from mask 3 to 1 gives changed = 2 and clears column 1.
  if (static_cast<int32_t>(mask) != s->mOldSpeakerMask) {
    // Only columns the line has can be cleared.
    const int columns = channels < width ? channels : width;
    const uint32_t changed = mask ^ static_cast<uint32_t>(s->mOldSpeakerMask);
    for (int c = 0; s->mBuffer && c < columns && c < 32; ++c) {
      if (!(changed >> c & 1u)) continue;
      for (uint32_t p = 0; p < s->mBufferLength; ++p) s->mBuffer[static_cast<size_t>(p) * width + c] = 0;
    }
    s->mOldSpeakerMask = static_cast<int32_t>(mask);
  }
  // A block wider than the line is copied whole, without the dry mix, and the position stays put.
  if (channels > width || !s->mBuffer || !effect::anySelected(mask, channels)) {
    effect::copyBlock(in, out, length, channels);
    return TUNE_OK;
  }
  bool processed[effect::kMaxChannels] = {};
  for (int c = 0; c < channels; ++c) processed[c] = effect::selected(mask, c);
  const float wet = s->mWetMix, dry = s->mDryMix, decay = s->mDecay;
  // A block as wide as the line with every channel selected is one flat run of samples.
  const bool flat = channels == width && effect::allSelected(mask, channels);
  unsigned done = 0;
  while (done < length) {
    unsigned run = length - done;
    // A run stops at the end of the line so that its slots are contiguous. With 24000 frames,
    // position 23900 and a block of 256, the runs are 100 and 156.
    if (run > s->mBufferLength - s->mPosition) run = s->mBufferLength - s->mPosition;
    int16_t* line = s->mBuffer + static_cast<size_t>(s->mPosition) * width;
    const float* x = in + static_cast<size_t>(done) * channels;
    float* y = out + static_cast<size_t>(done) * channels;
    if (flat) {
      const size_t count = static_cast<size_t>(run) * channels;
      for (size_t i = 0; i < count; ++i) echoSample(x[i], &y[i], &line[i], wet, dry, decay);
    } else {
      for (unsigned i = 0; i < run; ++i) {
        for (int c = 0; c < channels; ++c) {
          const size_t at = static_cast<size_t>(i) * channels + c;
          if (processed[c]) {
            // Block and line have different strides here: a stereo block on a six-wide line uses
            // its first two columns.
            echoSample(x[at], &y[at], &line[static_cast<size_t>(i) * width + c], wet, dry, decay);
          } else {
            y[at] = x[at];
          }
        }
      }
    }
    done += run;
    s->mPosition += run;
    // Keeps the position below the length, so the next run is at least one frame long.
    if (s->mPosition >= s->mBufferLength) s->mPosition = 0;
  }
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPEchoDescription() {
  static const TUNE_DSP_DESCRIPTION_EX description =
      effect::makeDescription("TUNE Echo", kKind, effect::unitSize<State>(), 0, kParameters, kNumParameters,
                              {.create = echoCreate,
                               .release = echoRelease,
                               .reset = echoReset,
                               .read = echoRead,
                               .setparameter = echoSetParameter,
                               .getparameter = echoGetParameter,
                               .getmemoryused = echoMemoryUsed,
                               .update = echoUpdate});
  return &description;
}

}  // namespace TUNE
