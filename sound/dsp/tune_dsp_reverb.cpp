/*
 * Turns a block of samples into a reverberated mix: each frame's two inputs are summed, run
 * through parallel feedback delays and then through series all-pass delays, and blended with the
 * dry signal. The parameter setter stores scaled values and has the derived gains recomputed and
 * copied into the delay filters, so the per-frame code does no parameter arithmetic of its own.
 * The delay lines and their positions live in the model and carry the tail from one block to the
 * next, so creation must lay out the buffers before a block is processed.
 */
#include "sound/dsp/tune_dsp_reverb.h"

#include <cstring>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using Model = ReverbModel;

constexpr int kKind = 13;
constexpr int kNumParameters = 6;
constexpr float kFixedGain = 0.015f;
constexpr float kScaleWet = 3.0f;
constexpr float kScaleDry = 2.0f;
constexpr float kScaleDamp = 0.4f;
// Room 0..1 becomes a comb feedback of 0.7..0.98. It stays below 1, so the tail decays unless
// freeze is on.
constexpr float kScaleRoom = 0.28f;
constexpr float kOffsetRoom = 0.7f;
constexpr float kAllpassFeedback = 0.5f;

// These lengths add up to 11024 floats for the left combs and, with the spread, 11208 for the
// right; the all-passes take 1563 and 1655. kBufferFloats is exactly that total, so changing a
// length or the spread means changing it too.
constexpr int32_t kCombLengths[Model::kCombs] = {1116, 1188, 1277, 1356, 1422, 1491, 1557, 1617};
constexpr int32_t kAllpassLengths[Model::kAllpasses] = {556, 441, 341, 225};
// The right side of every filter is this much longer.
constexpr int32_t kStereoSpread = 23;

// Row order is the parameter index that the setter and getter switch on.
const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {0.0f, 1.0f, 0.5f, "Roomsize", "", "Roomsize.  0.0 to 1.0.  Default = 0.5"},
    {0.0f, 1.0f, 0.5f, "Damp", "", "Damp.  0.0 to 1.0.  Default = 0.5"},
    {0.0f, 1.0f, 0.33f, "Wet", "", "Wet mix.  0.0 to 1.0.  Default = 0.33"},
    {0.0f, 1.0f, 0.66f, "Dry", "", "Dry mix.  0.0 to 1.0.  Default = 0.66"},
    {0.0f, 1.0f, 1.0f, "Width", "", "Width.  0.0 to 1.0.  Default = 1.0"},
    {0.0f, 1.0f, 0.0f, "Mode", "", "Mode.  0, 1.  Default = 0"},
};

// Zero and denormal values (no exponent bits) become 0.
inline float guard(float value) {
  uint32_t bits;
  std::memcpy(&bits, &value, sizeof(bits));
  return (bits & 0x7F800000u) == 0 ? 0.0f : value;
}

// The slot is read before it is overwritten, so a sample returns bufsize steps later. The feedback
// passes through a one-pole low-pass whose weights damp1 and damp2 sum to 1, so damping dulls the
// tail without adding loop gain.
inline float combStep(ReverbComb& comb, float x) {
  const float output = guard(comb.buffer[comb.bufidx]);
  comb.filterstore = guard(output * comb.damp2 + comb.filterstore * comb.damp1);
  comb.buffer[comb.bufidx] = x + comb.filterstore * comb.feedback;
  if (++comb.bufidx >= comb.bufsize) comb.bufidx = 0;
  return output;
}

// With feedback 0.5, a single input of 1 gives -1 at once, then 1, 0.5, 0.25 at intervals of
// bufsize samples.
inline float allpassStep(ReverbAllpass& allpass, float x) {
  const float bufout = guard(allpass.buffer[allpass.bufidx]);
  const float output = bufout - x;
  allpass.buffer[allpass.bufidx] = x + bufout * allpass.feedback;
  if (++allpass.bufidx >= allpass.bufsize) allpass.bufidx = 0;
  return output;
}

// Must run after any change to wet, width, roomsize, damp or mode, since the filters hold their
// own copies. Width 1 keeps each side's wet signal apart; width 0.5 gives 0.75 of wet to the own
// side and 0.25 to the other; width 0 gives half to both.
void update(Model* m) {
  m->wet1 = m->wet * (0.5f + 0.5f * m->width);
  m->wet2 = m->wet * (1.0f - m->width) * 0.5f;
  // Freeze makes the combs recirculate unchanged: feedback 1, no damping and no new input.
  const bool freeze = m->mode >= 0.5f;
  m->roomsize1 = freeze ? 1.0f : m->roomsize;
  m->damp1 = freeze ? 0.0f : m->damp;
  m->gain = freeze ? 0.0f : kFixedGain;
  for (int i = 0; i < Model::kCombs; ++i) {
    for (ReverbComb* comb : {&m->combL[i], &m->combR[i]}) {
      comb->feedback = m->roomsize1;
      comb->damp1 = m->damp1;
      comb->damp2 = 1.0f - m->damp1;
    }
  }
}

void mute(Model* m) {
  // A frozen tail is kept, so the mode must be set before this is called.
  if (m->mode >= 0.5f) return;
  std::memset(m->buffers, 0, sizeof(m->buffers));
}

void construct(Model* m) {
  // One running pointer deals out consecutive slices of the shared buffer, left then right for
  // each filter.
  float* next = m->buffers;
  for (int i = 0; i < Model::kCombs; ++i) {
    for (int side = 0; side < 2; ++side) {
      ReverbComb& comb = side == 0 ? m->combL[i] : m->combR[i];
      comb = {};
      comb.buffer = next;
      comb.bufsize = kCombLengths[i] + side * kStereoSpread;
      next += comb.bufsize;
    }
  }
  for (int i = 0; i < Model::kAllpasses; ++i) {
    for (int side = 0; side < 2; ++side) {
      ReverbAllpass& allpass = side == 0 ? m->allpassL[i] : m->allpassR[i];
      allpass = {};
      allpass.buffer = next;
      allpass.bufsize = kAllpassLengths[i] + side * kStereoSpread;
      allpass.feedback = kAllpassFeedback;
      next += allpass.bufsize;
    }
  }
  m->wet = kScaleWet / 3.0f;
  m->roomsize = 0.5f * kScaleRoom + kOffsetRoom;
  m->dry = 0.0f;
  m->damp = 0.5f * kScaleDamp;
  m->width = 1.0f;
  m->mode = 0.0f;
  update(m);
  mute(m);
}

int reverbSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  if (index < 0 || index >= kNumParameters) return TUNE_OK;
  Model* m = stateOf<Model>(state);
  DSPGraph* graph = effect::graphOf(state);
  // Held while the stored and derived values change together. Without a graph the guard gets null.
  DSPLockGuard lock(graph ? graph->mDSPLock : nullptr);
  if (value > 1.0f) value = 1.0f;
  if (value < 0.0f) value = 0.0f;
  switch (index) {
    // For example, 0.5 becomes 0.84, which the getter turns back into 0.5.
    case 0: m->roomsize = value * kScaleRoom + kOffsetRoom; break;
    case 1: m->damp = value * kScaleDamp; break;
    case 2: m->wet = value * kScaleWet; break;
    case 3: m->dry = value * kScaleDry; return TUNE_OK;  // read directly by the mix
    case 4: m->width = value; break;
    default: m->mode = value >= 0.5f ? 1.0f : 0.0f; break;
  }
  update(m);
  return TUNE_OK;
}

int reverbGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  const Model* m = stateOf<Model>(state);
  float v;
  switch (index) {
    case 0: v = (m->roomsize - kOffsetRoom) / kScaleRoom; break;
    case 1: v = m->damp / kScaleDamp; break;
    case 2: v = m->wet / kScaleWet; break;
    // The inverse of kScaleDry, so the two must change together.
    case 3: v = m->dry * 0.5f; break;
    case 4: v = m->width; break;
    case 5: {
      const bool freeze = m->mode >= 0.5f;
      if (value) *value = freeze ? 1.0f : 0.0f;
      effect::valueTextString(text, freeze ? "FREEZE" : "NORMAL");
      return TUNE_OK;
    }
    // An unknown index succeeds and leaves value and text untouched.
    default: return TUNE_OK;
  }
  if (value) *value = v;
  effect::valueText(text, "%0.2f", v);
  return TUNE_OK;
}

int reverbCreate(TUNE_DSP_STATE* state) {
  Model* m = effect::constructState<Model>(state);
  construct(m);
  return effect::setDefaults(state, kParameters, kNumParameters);
}

// One frame through the model; `left`/`right` say which sides run.
inline void processFrame(Model* m, float inL, float inR, float* outLeft, float* outRight, bool left, bool right) {
  // Inputs arrive by value, so writing the left output cannot disturb the right one even when both
  // blocks are the same memory.
  const float input = (inL + inR) * m->gain;
  float outL = 0.0f, outR = 0.0f;
  for (int i = 0; i < Model::kCombs; ++i) {
    if (left) outL += combStep(m->combL[i], input);
    if (right) outR += combStep(m->combR[i], input);
  }
  for (int i = 0; i < Model::kAllpasses; ++i) {
    if (left) outL = allpassStep(m->allpassL[i], outL);
    if (right) outR = allpassStep(m->allpassR[i], outR);
  }
  // A side that does not run contributes 0 to the other side's cross-feed.
  if (left) *outLeft = outL * m->wet1 + outR * m->wet2 + inL * m->dry;
  if (right) *outRight = outR * m->wet1 + outL * m->wet2 + inR * m->dry;
}

int reverbRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  Model* m = stateOf<Model>(state);
  // Bit 0 selects the left side and bit 1 the right; other speakers are not processed.
  const uint32_t mask = state->speakermask & 3u;
  bool left = (mask & 1u) != 0;
  bool right = (mask & 2u) != 0;
  if (channels <= 0) return TUNE_OK;
  // A mono block feeds its one channel to both inputs and runs the left side only, staying
  // inside the block.
  if (channels == 1) right = false;
  if (!left && !right) {
    effect::copyBlock(in, out, length, channels);
    return TUNE_OK;
  }
  // Channels past the second, or a side that is switched off, pass through dry. In plain stereo
  // with both sides on, every sample is overwritten below, so no copy is needed.
  if (channels > 2 || !(left && right)) effect::copyBlock(in, out, length, channels);
  float spare = 0.0f;
  for (unsigned f = 0; f < length; ++f) {
    const size_t at = static_cast<size_t>(f) * channels;
    const float inL = in[at];
    const float inR = channels == 1 ? inL : in[at + 1];
    float* outRight = channels == 1 ? &spare : &out[at + 1];
    processFrame(m, inL, inR, &out[at], outRight, left, right);
  }
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPReverbDescription() {
  // Built on the first call and then shared, so the returned pointer stays valid for later
  // callers.
  static const TUNE_DSP_DESCRIPTION_EX description =
      effect::makeDescription("TUNE Reverb", kKind, effect::unitSize<Model>(), 0, kParameters, kNumParameters,
                              {.create = reverbCreate,
                               .release = effect::doNothing,
                               .reset = effect::doNothing,
                               .read = reverbRead,
                               .setparameter = reverbSetParameter,
                               .getparameter = reverbGetParameter,
                               .getmemoryused = effect::countNothing});
  return &description;
}

}  // namespace TUNE
