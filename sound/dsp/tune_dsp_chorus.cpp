/*
 * Mixes the input with three moving taps of a 16-bit ring buffer and writes input plus feedback
 * back into it. Creation sizes the buffer for the longest delay and then applies the defaults;
 * setting a parameter derives the length in use and the phase step, which the read callback relies
 * on for each frame. The speaker mask picks the channels that are processed, and the others are
 * copied through. Position, taps and phase live in the state, so the sweep runs on from block to
 * block.
 */
#include "sound/dsp/tune_dsp_chorus.h"

#include <cstring>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPChorusState;

constexpr int kKind = 12;
constexpr int kTaps = 3;
// The allocation holds 200 ms (twice the longest delay) at the widest block, plus spare bytes.
constexpr float kLineMs = 200.0f;
// At the longest delay the line fills the whole 200 ms, so its guard frame lies in these bytes.
constexpr uint32_t kSpareBytes = 1024;
// A delay of 0 ms would give a length of 0, and the read callback takes its tap indices modulo the
// length.
constexpr uint32_t kShortestLine = 4;

// A row's place is its parameter index, so the order must match the cases of parameterField.
const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {0.0f, 1.0f, 0.5f, "Dry mix", "",
     "Volume of original signal to pass to output.  0.0 to 1.0. Default = 0.5."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 1", "", "Volume of 1st chorus tap.  0.0 to 1.0.  Default = 0.5."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 2", "",
     "Volume of 2nd chorus tap. This tap is 90 degrees out of phase of the first tap.  0.0 to 1.0.  Default "
     "= 0.5."},
    {0.0f, 1.0f, 0.5f, "Wet mix tap 3", "",
     "Volume of 3rd chorus tap. This tap is 90 degrees out of phase of the second tap.  0.0 to 1.0.  "
     "Default = 0.5."},
    {0.0f, 100.0f, 40.0f, "Delay", "ms", "Chorus delay in ms.  0.1 to 100.0.  Default = 40.0 ms."},
    {0.0f, 20.0f, 0.8f, "Rate", "hz", "Chorus modulation rate in hz.  0.0 to 20.0.  Default = 0.8 hz."},
    {0.0f, 1.0f, 0.03f, "Depth", "", "Chorus modulation depth.  0.0 to 1.0.  Default = 0.03."},
    {0.0f, 1.0f, 0.0f, "Feedback", "",
     "Chorus feedback.  Controls how much of the wet signal gets fed back into the chorus buffer.  0.0 to "
     "1.0.  Default = 0.0."},
};
constexpr int kNumParameters = 8;

float* parameterField(State* s, int index) {
  switch (index) {
    case 0:
      return &s->mDryMix;
    case 1:
      return &s->mWetMix1;
    case 2:
      return &s->mWetMix2;
    case 3:
      return &s->mWetMix3;
    case 4:
      return &s->mDelay;
    case 5:
      return &s->mRate;
    case 6:
      return &s->mDepth;
    case 7:
      return &s->mFeedback;
    default:
      return nullptr;
  }
}

// Clears the whole allocation, guard frame included, but leaves taps and phase alone, so the sweep
// carries on.
int chorusReset(TUNE_DSP_STATE* state) {
  State* s = stateOf<State>(state);
  s->mPosition = 0;
  if (s->mBuffer) std::memset(s->mBuffer, 0, s->mBufferBytes);
  return TUNE_OK;
}

int chorusSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  State* s = stateOf<State>(state);
  float* field = parameterField(s, index);
  if (!field) return TUNE_OK;
  DSPGraph* graph = effect::graphOf(state);
  DSPLockGuard guard(graph ? graph->mDSPLock : nullptr);
  const float oldDelay = s->mDelay;
  *field = value;
  // The line is twice the delay: 40 ms at 48000 Hz is 1920 frames, so 3840 are used. A new length
  // moves the wrap point, hence the reset. The zero test makes the first call set a length
  // whichever parameter it carries.
  if (s->mDelay != oldDelay || s->mBufferLength == 0) {
    const int64_t frames = static_cast<int64_t>(s->mDelay * static_cast<float>(s->mOutputRate) / 1000.0f);
    s->mBufferLength = static_cast<uint32_t>(2 * frames);
    if (s->mBufferLength < kShortestLine) s->mBufferLength = kShortestLine;
    chorusReset(state);
  }
  s->mPhaseStep = s->mOutputRate > 0 ? s->mRate / static_cast<float>(s->mOutputRate) : 0.0f;
  return TUNE_OK;
}

int chorusGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  float* field = parameterField(stateOf<State>(state), index);
  if (!field) return TUNE_OK;
  if (value) *value = *field;
  effect::valueText(text, "%.02f", *field);
  return TUNE_OK;
}

// The output rate and the buffer must be in place before the defaults are applied, since
// chorusSetParameter computes the line length and phase step from that rate.
int chorusCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  DSPGraph* graph = effect::graphOf(state);
  if (!graph) return TUNE_ERR_UNINITIALIZED;
  s->mOldSpeakerMask = 0xFFFF;
  s->mTable.init();
  s->mOutputRate = effect::outputRate(state);
  s->mLineChannels = graph->largestChannelCount();
  const int64_t frames = static_cast<int64_t>(static_cast<float>(s->mOutputRate) * kLineMs) / 1000;
  // For stereo at 48000 Hz: 9600 frames of 4 bytes plus the spare bytes, 39424 in all.
  const int64_t bytes = frames * (s->mLineChannels * 2) + kSpareBytes;
  if (bytes <= 0 || bytes > 0x7FFFFFFF) return TUNE_ERR_INVALID_PARAM;
  s->mBuffer = static_cast<int16_t*>(effect::allocLine(static_cast<size_t>(bytes)));
  if (!s->mBuffer) return TUNE_ERR_MEMORY;
  s->mBufferBytes = static_cast<uint32_t>(bytes);
  s->mPhase = 0.0f;
  return effect::setDefaults(state, kParameters, kNumParameters);
}

int chorusRelease(TUNE_DSP_STATE* state) {
  State* s = stateOf<State>(state);
  effect::freeLine(s->mBuffer);
  s->mBuffer = nullptr;
  return TUNE_OK;
}

int chorusMemoryUsed(TUNE_DSP_STATE* state, MemoryTracker* tracker) {
  State* s = stateOf<State>(state);
  if (s->mBuffer) dspTrackMemory(tracker, kMemoryKindUnits, s->mBufferBytes);
  return TUNE_OK;
}

// The line (with its guard frame) fits the allocation at this channel count.
bool lineFits(const State* s, int channels) {
  const uint64_t needed = (static_cast<uint64_t>(s->mBufferLength) + 1) * channels * sizeof(int16_t);
  return channels <= s->mLineChannels && needed <= s->mBufferBytes;
}

int chorusRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  State* s = stateOf<State>(state);
  // Wider blocks than the line was made for pass unchanged.
  if (!s->mBuffer || !lineFits(s, channels)) {
    effect::copyBlock(in, out, length, channels);
    return TUNE_OK;
  }
  const uint32_t length16 = s->mBufferLength;
  const uint16_t mask = static_cast<uint16_t>(state->speakermask);
  if (mask != s->mOldSpeakerMask) {
    // Only channels whose bit flipped are wiped. A deselected channel is no longer written to the
    // line, so it would otherwise replay old sound when selected again.
    const uint16_t changed = mask ^ s->mOldSpeakerMask;
    for (int c = 0; c < channels && c < effect::kMaxChannels; ++c) {
      if (!(changed >> c & 1u)) continue;
      for (uint32_t p = 0; p < length16; ++p) s->mBuffer[static_cast<size_t>(p) * channels + c] = 0;
    }
    s->mOldSpeakerMask = mask;
  }
  if (!effect::anySelected(mask, channels)) {
    effect::copyBlock(in, out, length, channels);
    return TUNE_OK;
  }
  int16_t* line = s->mBuffer;
  // Each tap offset runs from half the line up to that plus length times depth. With 3840 frames
  // and depth 0.03 that is 1920 to about 2035.
  const float g = s->mDepth * 0.5f;
  const float h = static_cast<float>(length16 >> 1);
  const float span = static_cast<float>(length16) * g;
  for (unsigned f = 0; f < length; ++f) {
    const uint32_t p = s->mPosition;
    uint32_t index[kTaps];
    float fraction[kTaps];
    for (int k = 0; k < kTaps; ++k) {
      const uint32_t whole = static_cast<uint32_t>(s->mTap[k]);
      // The offset counts ahead of the write position, so the frame found there was written length
      // minus offset frames ago: 1920 gives 40 ms at 48000 Hz, 2035 about 37.6 ms. The modulo also
      // keeps an offset left from a longer line in range.
      index[k] = static_cast<uint32_t>((static_cast<uint64_t>(whole) + p) % length16);
      fraction[k] = s->mTap[k] - static_cast<float>(whole);
    }
    const size_t frame = static_cast<size_t>(f) * channels;
    for (int c = 0; c < channels; ++c) {
      const float x = in[frame + c];
      if (!effect::selected(mask, c)) {
        out[frame + c] = x;
        continue;
      }
      float tap[kTaps];
      for (int k = 0; k < kTaps; ++k) {
        const float a = line[static_cast<size_t>(index[k]) * channels + c];
        const float b = line[static_cast<size_t>(index[k] + 1) * channels + c];
        tap[k] = (1.0f - fraction[k]) * a + fraction[k] * b;
      }
      // The sum is in 16-bit scale and includes the dry share, so feedback returns that too. With
      // the defaults, a silent line and x = 0.5, it is 8192 and the output about 0.25. The taps
      // are read before the slot at p is overwritten, so a tap landing there gets the oldest
      // frame.
      const float wet =
          tap[0] * s->mWetMix1 + x * s->mDryMix * 32768.0f + tap[1] * s->mWetMix2 + tap[2] * s->mWetMix3;
      line[static_cast<size_t>(p) * channels + c] = effect::toLineSample(wet * s->mFeedback + x * 32767.0f);
      out[frame + c] = wet / 32767.0f;
    }
    // The guard frame after the line repeats frame 0, so a tap between them interpolates across.
    if (p == 0) {
      for (int c = 0; c < channels; ++c) {
        if (effect::selected(mask, c)) line[static_cast<size_t>(length16) * channels + c] = line[c];
      }
    }
    s->mPosition = p + 1 >= length16 ? 0 : p + 1;
    // These offsets serve the next frame. Phase is counted in turns, so 0.25 sets neighbouring
    // taps a quarter turn apart.
    s->mTap[0] = h + span * (1.0f + s->mTable.cosine(s->mPhase - 0.25f));
    s->mTap[1] = h + span * (1.0f + s->mTable.cosine(s->mPhase));
    s->mTap[2] = h + span * (1.0f + s->mTable.cosine(s->mPhase + 0.25f));
    // Kept within one turn: a growing float phase would lose its step within minutes.
    s->mPhase += s->mPhaseStep;
    // One subtraction is enough as long as the step stays below a full turn; 0.8 Hz at 48000 Hz
    // steps by about 0.0000167.
    if (s->mPhase >= 1.0f) s->mPhase -= 1.0f;
  }
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPChorusDescription() {
  static const TUNE_DSP_DESCRIPTION_EX description =
      effect::makeDescription("TUNE Chorus", kKind, effect::unitSize<State>(), 0, kParameters, kNumParameters,
                              {.create = chorusCreate,
                               .release = chorusRelease,
                               .reset = chorusReset,
                               .read = chorusRead,
                               .setparameter = chorusSetParameter,
                               .getparameter = chorusGetParameter,
                               .getmemoryused = chorusMemoryUsed});
  return &description;
}

}  // namespace TUNE
