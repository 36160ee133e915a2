/*
 * Multiplies each channel by a periodic gain curve that runs between 1 - depth and 1. A cycle is
 * low, rise, high, fall; the two ramps follow a shape table in 16 straight steps. Parameter calls
 * only store values, and tremoloRead takes them over through applyChanges at the start of a block,
 * rebuilding the tables and timing they affect. Within the block it adds a constant slope to the
 * gain on each sample and calls segmentUpdate where the slope has to change. The unit's state
 * holds a position, gain, slope and next event for each channel.
 */
#include "sound/dsp/tune_dsp_tremolo.h"

#include <algorithm>
#include <cmath>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPTremoloState;

constexpr int kKind = 21;
constexpr int kGlideSamples = 128;
// Steps per ramp. The shape table needs one point more, since index 16 is read as the top of the
// curve.
constexpr int kSteps = 16;
constexpr double kPi = 3.14159265358979323846;

// The position in this list is the parameter index that setField switches on, so the two must stay
// in the same order.
const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {0.01f, 20.0f, 5.0f, "Frequency", "Hz", "LFO frequency in Hz.  0.01 to 20.  Default = 5."},
    {0.0f, 1.0f, 1.0f, "Depth", "", "Tremolo depth.  0 to 1.  Default = 1."},
    {0.0f, 1.0f, 0.0f, "Shape", "", "LFO shape morph between triangle and sine.  0 to 1.  Default = 0."},
    {-1.0f, 1.0f, 0.0f, "Skew", "", "Time-skewing of LFO cycle.  -1 to 1.  Default = 0."},
    {0.0f, 1.0f, 0.5f, "Duty", "", "LFO on-time.  0 to 1.  Default = 0.5."},
    {0.0f, 1.0f, 0.0f, "Square", "", "Flatness of the LFO shape.  0 to 1.  Default = 0."},
    {0.0f, 1.0f, 0.0f, "Phase", "", "Instantaneous LFO phase.  0 to 1.  Default = 0."},
    {-1.0f, 1.0f, 0.0f, "Spread", "", "Rotation / auto-pan effect.  -1 to 1.  Default = 0."},
};
constexpr int kNumParameters = 8;

// Points at the requested values, not the ones in use. Reading a parameter back therefore gives a
// new value at once, even before a block has applied it. An unknown index gives null, which both
// callers turn into a call without effect.
float* setField(State* s, int index) {
  switch (index) {
    case 0: return &s->mFrequencySet;
    case 1: return &s->mDepthSet;
    case 2: return &s->mShapeMorphSet;
    case 3: return &s->mSkewSet;
    case 4: return &s->mDutySet;
    case 5: return &s->mSquareSet;
    case 6: return &s->mPhaseValueSet;
    case 7: return &s->mSpreadSet;
    default: return nullptr;
  }
}

// Both curves rise from 0 to 1 over the table and are mixed by `morph`. At point 4 the line is
// 0.25 and the sine about 0.146, so a morph of 0.5 gives about 0.198.
void buildShape(State* s) {
  const float morph = s->mShapeMorph;
  for (int i = 0; i < State::kTablePoints; ++i) {
    const float line = static_cast<float>(i) / kSteps;
    const float curve = static_cast<float>(0.5 + 0.5 * std::sin(-kPi / 2.0 + i * kPi / kSteps));
    s->mShape[i] = (1.0f - morph) * line + morph * curve;
  }
}

// `c` is the peak of the cycle, `a` the middle of the rise and `b` the middle of the fall, as
// fractions of a period. Taking the smaller distance for each half width keeps the ramps inside
// the cycle and on their own side of the peak. The defaults give a = 0.25, b = 0.75 and breaks 0,
// 0.5, 0.5, 1, a plain triangle. A square of 1 makes both ramps zero long.
void computeBreakpoints(State* s) {
  const float c = (s->mSkew + 1.0f) / 2.0f;
  const float a = (1.0f - s->mDuty) * c;
  const float b = c + s->mDuty * (1.0f - c);
  const float r1 = (1.0f - s->mSquare) * std::min(c - a, a);
  const float r2 = (1.0f - s->mSquare) * std::min(b - c, 1.0f - b);
  s->mBreak[0] = a - r1;
  s->mBreak[1] = a + r1;
  s->mBreak[2] = b - r2;
  s->mBreak[3] = b + r2;
}

// Turns a difference between table points into gain per sample. A ramp of no length gets scale 0
// instead of a division by zero.
void computeScales(State* s) {
  if (s->mRiseStep <= 0.0f) s->mRiseStep = 0.0f;
  if (s->mFallStep <= 0.0f) s->mFallStep = 0.0f;
  s->mRiseScale = s->mRiseStep > 0.0f ? s->mDepth / s->mRiseStep : 0.0f;
  s->mFallScale = s->mFallStep > 0.0f ? s->mDepth / s->mFallStep : 0.0f;
}

// Needs up-to-date breakpoints. Positions are first saved as fractions of the old period, before
// mInvPeriod is overwritten, so a new frequency or rate keeps each channel at its place in the
// cycle: position 2400 of 9600 becomes 1200 of 4800.
void computeTiming(State* s) {
  float posFraction[State::kChannels];
  float nextFraction[State::kChannels];
  for (int c = 0; c < State::kChannels; ++c) {
    posFraction[c] = static_cast<float>(s->mPos[c]) * s->mInvPeriod;
    nextFraction[c] = static_cast<float>(s->mNextEvent[c]) * s->mInvPeriod;
  }
  s->mPeriod = static_cast<float>(s->mRate) / s->mFrequency;
  s->mInvPeriod = 1.0f / s->mPeriod;
  s->mPeriodInt = static_cast<int32_t>(std::floor(s->mPeriod));
  s->mPeriodFrac = s->mPeriod - static_cast<float>(s->mPeriodInt);
  s->mFracAccum = 0.0f;
  s->mExtraSamples = 0;
  // Length of one table step in samples, kept as a fraction. At 48000 Hz and 5 Hz the period is
  // 9600 samples, and the default rise over half of it has steps of 300.
  s->mRiseStep = (s->mBreak[1] - s->mBreak[0]) * s->mPeriod / kSteps;
  s->mFallStep = (s->mBreak[3] - s->mBreak[2]) * s->mPeriod / kSteps;
  computeScales(s);
  for (int i = 0; i < 4; ++i) s->mBreakSamples[i] = static_cast<int32_t>(s->mPeriod * s->mBreak[i]);
  for (int c = 0; c < State::kChannels; ++c) {
    const int32_t pos = static_cast<int32_t>(posFraction[c] * s->mPeriod);
    s->mPos[c] = static_cast<float>(pos) < s->mPeriod ? pos : 0;
    const int32_t next = static_cast<int32_t>(nextFraction[c] * s->mPeriod);
    s->mNextEvent[c] = next < s->mPeriodInt ? next : 0;
  }
}

// Per-channel offsets (in periods) of the common layouts, scaled by the spread.
float channelOffset(int channels, int c) {
  static const float k2[] = {-0.25f, 0.25f};
  static const float k4[] = {-0.125f, 0.125f, -0.375f, 0.375f};
  static const float k6[] = {-0.2f, 0.2f, 0.0f, 0.0f, -0.4f, 0.4f};
  static const float k8[] = {-0.143f, 0.143f, 0.0f, 0.0f, -0.429f, 0.429f, -0.286f, 0.286f};
  switch (channels) {
    case 2: return k2[c];
    case 4: return k4[c];
    case 6: return k6[c];
    case 8: return k8[c];
    default: return 4.0f / static_cast<float>(channels);
  }
}

void computePhases(State* s) {
  const int channels = std::min(s->mChannels, State::kChannels);
  for (int c = 0; c < channels; ++c) {
    // With two channels, phase 0, spread 1 and a period of 9600, channel 0 starts at 2400 and
    // channel 1 at -2400, which wraps to 7200: half a period apart.
    int32_t pos = static_cast<int32_t>((s->mPhase - channelOffset(channels, c) * s->mSpread) * s->mPeriod);
    if (pos >= s->mPeriodInt) {
      pos -= s->mPeriodInt;
    } else if (pos < 0) {
      pos += s->mPeriodInt;
    }
    s->mPos[c] = pos;
  }
}

float tableGain(const State* s, int i) {
  return s->mLow + s->mDepth * s->mShape[i];
}
// Slope from a point up to the next; the last point has none after it. At depth 1 with an even
// ramp and steps of 300 samples it is 1/16/300, about 0.00021 per sample.
float risingStep(const State* s, int i) {
  return i >= kSteps ? 0.0f : (s->mShape[i + 1] - s->mShape[i]) * s->mRiseScale;
}
// A fall walks the table backwards, so the slope leads from a point down to the one before it and
// is negative or zero.
float fallingStep(const State* s, int i) {
  return i <= 0 ? 0.0f : (s->mShape[i - 1] - s->mShape[i]) * s->mFallScale;
}

// Which part of the period p lies in, and on a ramp its table step and where that step starts.
struct Segment {
  enum Kind { kLow, kHigh, kRise, kFall } kind;
  int step = 0;         // 0..15 on a ramp
  int index = 0;        // table index of that step
  float stepStart = 0;  // exact start of the step, samples
  float slope = 0;      // gain per sample on the step
};

// Ranges include their start and exclude their end. A position on a ramp lies between `from` and
// `to`, so the division cannot be by zero. With a fall from 4800 to 9600, position 5800 is in step
// 3, which starts at 5700 and reads table index 16 - 3 = 13.
Segment segmentAt(const State* s, int32_t p) {
  const int32_t* b = s->mBreakSamples;
  if (p < b[0] || p >= b[3]) return {Segment::kLow};
  if (p >= b[1] && p < b[2]) return {Segment::kHigh};
  const bool rise = p < b[1];
  const int32_t from = rise ? b[0] : b[2];
  const int32_t to = rise ? b[1] : b[3];
  Segment seg{rise ? Segment::kRise : Segment::kFall};
  seg.step = std::clamp(static_cast<int>(static_cast<int64_t>(p - from) * kSteps / (to - from)), 0, kSteps - 1);
  seg.index = rise ? seg.step : kSteps - seg.step;
  seg.stepStart = static_cast<float>(from) + static_cast<float>(seg.step) * (rise ? s->mRiseStep : s->mFallStep);
  seg.slope = rise ? risingStep(s, seg.index) : fallingStep(s, seg.index);
  return seg;
}

// The exact gain at a position, without the running sum. On a rise over samples 0 to 4800 at depth
// 1, position 1000 gives 3/16 plus 100 samples of slope, about 0.208.
float gainAt(const State* s, int32_t p) {
  const Segment seg = segmentAt(s, p);
  switch (seg.kind) {
    case Segment::kLow: return s->mLow;
    case Segment::kHigh: return 1.0f;
    default: return tableGain(s, seg.index) + (static_cast<float>(p) - seg.stepStart) * seg.slope;
  }
}

// Sets the slope for the stretch that begins at the channel's position, and the position where the
// next update is due.
void segmentUpdate(State* s, int c) {
  const int32_t p = s->mPos[c];
  const int32_t* b = s->mBreakSamples;
  const Segment seg = segmentAt(s, p);
  int32_t next = 0;
  switch (seg.kind) {
    case Segment::kLow:
      s->mGain[c] = s->mLow;
      s->mStep[c] = 0.0f;
      next = b[0];
      break;
    case Segment::kHigh:
      s->mGain[c] = 1.0f;
      s->mStep[c] = 0.0f;
      next = b[2];
      break;
    default: {
      const bool rise = seg.kind == Segment::kRise;
      const int32_t from = rise ? b[0] : b[2];
      const float stepSamples = rise ? s->mRiseStep : s->mFallStep;
      next = seg.step == kSteps - 1 ? (rise ? b[1] : b[3])
                                    : static_cast<int32_t>(0.5f + (seg.step + 1) * stepSamples) + from;
      const int32_t boundary = from + static_cast<int32_t>(0.5f + seg.step * stepSamples);
      s->mStep[c] = seg.slope;
      // On a step boundary the running gain is kept and only the slope changes, so the curve stays
      // continuous; the first step starts from the exact table value. Elsewhere, as when a block
      // begins inside a step, the gain is computed afresh, which also removes rounding error
      // gathered by the repeated additions.
      if (p == boundary) {
        if (seg.step == 0) s->mGain[c] = tableGain(s, seg.index);
      } else {
        s->mGain[c] = tableGain(s, seg.index) + (static_cast<float>(p) - seg.stepStart) * seg.slope;
      }
      break;
    }
  }
  // An event at or past the end of the period becomes 0. Since tremoloRead tests for a position at
  // or past the event, it then updates on each sample until the position wraps. The low part after
  // the fall behaves likewise, as b[0] is already behind it.
  s->mNextEvent[c] = next >= s->mPeriodInt ? 0 : next;
}

int tremoloReset(TUNE_DSP_STATE* state) {
  State* s = stateOf<State>(state);
  for (int c = 0; c < State::kChannels; ++c) {
    s->mPos[c] = 0;
    s->mGain[c] = 0.0f;
    s->mStep[c] = 0.0f;
    s->mNextEvent[c] = 0;
  }
  // A phase request not yet applied is dropped.
  s->mPhaseSet = 0;
  return TUNE_OK;
}

int tremoloSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  State* s = stateOf<State>(state);
  float* field = setField(s, index);
  if (!field) return TUNE_OK;
  *field = value;
  // Phase works by request, not by comparing values, so setting the same phase again still moves
  // the LFO. Only a value above 0 raises the request.
  if (index == 6 && value > 0.0f) s->mPhaseSet = 1;
  return TUNE_OK;
}

int tremoloGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  const float* field = setField(stateOf<State>(state), index);
  if (!field) return TUNE_OK;
  return effect::reportValue(field, 1, 0, value, text);
}

int tremoloCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  s->mChannels = 0;
  int result = effect::setDefaults(state, kParameters, kNumParameters);
  if (result != TUNE_OK) return result;
  s->mRate = effect::outputRate(state);
  DSPGraph* graph = effect::graphOf(state);
  s->mChannels = graph ? graph->mMaxInputChannels : 0;
  // The values in use start equal to the requested ones, so the first block finds no parameter
  // change to glide to.
  s->mDepth = s->mDepthSet;
  s->mLow = 1.0f - s->mDepth;
  s->mGlide = 1.0f / kGlideSamples;
  s->mTableStep = 1.0f / kSteps;
  s->mFrequency = s->mFrequencySet;
  s->mShapeMorph = s->mShapeMorphSet;
  s->mSkew = s->mSkewSet;
  s->mDuty = s->mDutySet;
  s->mSquare = s->mSquareSet;
  s->mPhase = s->mPhaseValueSet;
  s->mSpread = s->mSpreadSet;
  // Must come before computePhases, which sets the start positions that a reset would zero. The
  // breakpoints must likewise come before the timing built on them, and the timing before the
  // phases, which need the period.
  tremoloReset(state);
  buildShape(s);
  computeBreakpoints(s);
  computeTiming(s);
  computePhases(s);
  return TUNE_OK;
}

// Applies what was set since the last block; true when the channels must glide to the new curve.
bool applyChanges(State* s, int channels, int rate) {
  bool glide = false;
  bool timing = false;
  bool phases = false;
  if (s->mChannels != channels) {
    s->mChannels = channels;
    timing = phases = true;
  }
  if (s->mRate != rate) {
    s->mRate = rate;
    timing = true;
  }
  if (s->mFrequency != s->mFrequencySet) {
    s->mFrequency = s->mFrequencySet;
    timing = true;
  }
  if (s->mDepth != s->mDepthSet) {
    s->mDepth = s->mDepthSet;
    s->mLow = 1.0f - s->mDepth;
    // Depth scales the ramp slopes but not their length, so the timing and positions can stay.
    computeScales(s);
    glide = true;
  }
  if (s->mShapeMorph != s->mShapeMorphSet) {
    s->mShapeMorph = s->mShapeMorphSet;
    buildShape(s);
    glide = true;
  }
  if (s->mSkew != s->mSkewSet || s->mDuty != s->mDutySet || s->mSquare != s->mSquareSet) {
    s->mSkew = s->mSkewSet;
    s->mDuty = s->mDutySet;
    s->mSquare = s->mSquareSet;
    computeBreakpoints(s);
    timing = true;
  }
  // Runs after the breakpoints are rebuilt, because it converts them to samples, and before the
  // phases, which are placed within the new period.
  if (timing) {
    computeTiming(s);
    glide = true;
  }
  if (s->mPhaseSet) {
    s->mPhaseSet = 0;
    s->mPhase = s->mPhaseValueSet;
    phases = true;
  }
  if (s->mSpread != s->mSpreadSet) {
    s->mSpread = s->mSpreadSet;
    phases = true;
  }
  if (phases) {
    computePhases(s);
    glide = true;
  }
  return glide;
}

int tremoloRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  // The per-channel state holds 16 channels; wider blocks go through untouched.
  if (channels > State::kChannels || channels <= 0) {
    effect::copyBlock(in, out, length, channels);
    return TUNE_OK;
  }
  State* s = stateOf<State>(state);
  // Changes are taken over before the speaker test, so they are not held back by a block that
  // passes through. Such a block does not advance the positions.
  const bool glide = applyChanges(s, channels, effect::outputRate(state));
  if (effect::passWhenNoneSelected(in, out, length, channels, state->speakermask)) return TUNE_OK;

  const int32_t period = s->mPeriodInt;
  for (unsigned f = 0; f < length; ++f) {
    for (int c = 0; c < channels; ++c) {
      if (f == 0 && glide) {
        // After a change the gain runs straight from its present value to the new curve's value
        // 128 samples ahead, which avoids a jump. From 0.2 to 0.456 the slope is 0.002 per sample.
        // The event is set at that target, so segmentUpdate takes over there.
        int32_t n = s->mPos[c] + kGlideSamples;
        if (n >= period) n = 0;
        s->mNextEvent[c] = n;
        s->mStep[c] = (gainAt(s, n) - s->mGain[c]) * s->mGlide;
      } else if (f == 0 || s->mPos[c] >= s->mNextEvent[c]) {
        segmentUpdate(s, c);
      }
      const size_t at = static_cast<size_t>(f) * channels + c;
      out[at] = in[at] * s->mGain[c];
      s->mGain[c] += s->mStep[c];
      if (++s->mPos[c] < period) continue;
      // A period lasts mPeriodInt samples, one more whenever the fractions add up to a sample.
      if (c == 0) {
        // Channel 0 counts the fraction for the whole unit, and an extra sample is then handed out
        // once per channel as each one wraps. A period of 5512.5 samples runs 5512 and 5513 in
        // turn.
        s->mFracAccum += s->mPeriodFrac;
        if (s->mFracAccum >= 1.0f) {
          s->mFracAccum -= 1.0f;
          s->mExtraSamples = channels;
        }
      }
      if (s->mExtraSamples >= 1) {
        // Starting at -1 makes the new cycle one sample longer; the next increment brings the
        // position to 0.
        s->mPos[c] = -1;
        --s->mExtraSamples;
      } else {
        s->mPos[c] = 0;
      }
    }
  }
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPTremoloDescription() {
  // Built on the first call and kept until the program ends, so the returned pointer stays valid.
  static const TUNE_DSP_DESCRIPTION_EX description =
      effect::makeDescription("TUNE Tremolo", kKind, effect::unitSize<State>(), 0, kParameters, kNumParameters,
                              {.create = tremoloCreate,
                               .release = effect::doNothing,
                               .reset = tremoloReset,
                               .read = tremoloRead,
                               .setparameter = tremoloSetParameter,
                               .getparameter = tremoloGetParameter,
                               .getmemoryused = effect::countNothing});
  return &description;
}

}  // namespace TUNE
