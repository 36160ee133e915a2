/*
 * Implements the flange effect as callbacks over one DSPFlangeState. A block is written whole into
 * a ring of 16-bit frames; each output frame then blends two neighbouring frames, at a delay that
 * swings with a cosine, and adds the dry input. Parameter calls store only the set values, which
 * flangeRead() applies at the start of a block before the sweep width glides to its new target.
 * flangeCreate() sizes the line to hold a block and the longest delay together, and flangeRead()
 * copies its input through when a block does not fit.
 */
#include "sound/dsp/tune_dsp_flange.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPFlangeState;

constexpr int kKind = 7;
constexpr float kLineMs = 40.0f;
constexpr float kSmallestSweep = 4.0f;
constexpr float kSweepGlide = 0.01f;  // frames per frame

// The position in this table is the parameter index used by flangeSetParameter() and
// flangeGetParameter(), so the three have to change together.
const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {0.0f, 1.0f, 0.45f, "Drymix", "%",
     "Volume of original signal to pass to output.  0.0 to 1.0. Default = 0.45."},
    {0.0f, 1.0f, 0.55f, "Wetmix", "%",
     "Volume of flange signal to pass to output.  0.0 to 1.0. Default = 0.55."},
    {0.01f, 1.0f, 1.0f, "Depth", "", "Flange depth.  0.01 to 1.0.  Default = 1.0."},
    {0.0f, 20.0f, 0.1f, "Rate", "hz", "Flange speed in hz.  0.0 to 20.0.  Default = 0.1."},
};
constexpr int kNumParameters = 4;

// Gives half the peak delay in frames. At 48000 Hz full depth gives 480 x 1 x 0.5 = 240, and depth
// 0.5 gives 240 x 0.5 x 0.5 = 60, because depth enters twice. The floor of 4 frames applies before
// the second scaling.
float sweepTarget(const State* s) {
  float target = static_cast<float>(s->mOutputRate) * (s->mDepth * 10.0f) / 1000.0f;
  if (target < kSmallestSweep) target = kSmallestSweep;
  return target * s->mDepth * 0.5f;
}

// The most frames a tap reads behind the frame it plays: twice the widest sweep (full depth), the
// older of the two frames it interpolates, and one more for the rounding of the glide.
int64_t longestDelay(int32_t rate) {
  // At 48000 Hz the widest sweep is 240, which makes the result 2 x 240 + 2 = 482 frames.
  const float widest = std::max(static_cast<float>(rate) * 10.0f / 1000.0f, kSmallestSweep) * 0.5f;
  return static_cast<int64_t>(std::ceil(2.0f * widest)) + 2;
}

// The step is a share of one cycle per frame: 0.1 Hz at 48000 Hz takes 480000 frames to go round.
float phaseStep(const State* s) {
  return s->mOutputRate > 0 ? s->mRate / static_cast<float>(s->mOutputRate) : 0.0f;
}

// Silences the line and rewinds it; the settings, the phase and the sweep carry on as they are.
int flangeReset(TUNE_DSP_STATE* state) {
  State* s = stateOf<State>(state);
  s->mPosition = 0;
  if (s->mBuffer) std::memset(s->mBuffer, 0, s->mBufferBytes);
  return TUNE_OK;
}

int flangeSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  State* s = stateOf<State>(state);
  if (index == 0) s->mDryMixSet = value;
  if (index == 1) s->mWetMixSet = value;
  if (index == 2) s->mDepthSet = value;
  if (index == 3) s->mRateSet = value;
  return TUNE_OK;
}

// The number is the value set and the text shows the value in use, so the two can differ until the
// next block is read.
int flangeGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  State* s = stateOf<State>(state);
  switch (index) {
    case 0:
      if (value) *value = s->mDryMixSet;
      effect::valueText(text, "%.1f", s->mDryMix * 100.0f);
      break;
    case 1:
      if (value) *value = s->mWetMixSet;
      effect::valueText(text, "%.1f", s->mWetMix * 100.0f);
      break;
    case 2:
      if (value) *value = s->mDepthSet;
      effect::valueText(text, "%.02f", s->mDepth);
      break;
    case 3:
      if (value) *value = s->mRateSet;
      effect::valueText(text, "%.02f", s->mRate);
      break;
    default:
      break;
  }
  return TUNE_OK;
}

int flangeCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  DSPGraph* graph = effect::graphOf(state);
  if (!graph || graph->mDSPBlockSize <= 0) return TUNE_ERR_UNINITIALIZED;
  s->mTable.init();
  s->mOutputRate = effect::outputRate(state);
  const int64_t block = graph->mDSPBlockSize;
  const int64_t f40 = static_cast<int64_t>(static_cast<float>(s->mOutputRate) * kLineMs) / 1000;
  // Rounds up past 40 ms to whole blocks: 48000 Hz with blocks of 1024 gives 1920 / 1024 + 1 = 2
  // blocks, or 2048 frames. With blocks of 4096 a single block leaves no room for the 482 frames
  // of delay, so the loop below makes it two.
  int64_t frames = block * (f40 / block + 1);
  // The block is written into the line before its taps read: the line holds the block and the
  // longest delay behind its first frame, or the first frames would be read from the block's end.
  while (frames < block + longestDelay(s->mOutputRate)) frames += block;
  s->mLineChannels = graph->largestChannelCount();
  const int64_t bytes = frames * s->mLineChannels * 2;
  if (bytes <= 0 || bytes > 0x7FFFFFFF) return TUNE_ERR_INVALID_PARAM;
  s->mBufferLength = static_cast<uint32_t>(frames);
  s->mBufferBytes = static_cast<uint32_t>(bytes);
  // The 16 extra bytes leave room to move the start up to an aligned address; mBufferMemory keeps
  // the address to free.
  s->mBufferMemory = effect::allocLine(static_cast<size_t>(bytes) + 16);
  if (!s->mBufferMemory) return TUNE_ERR_MEMORY;
  s->mBuffer = static_cast<int16_t*>(effect::alignLine(s->mBufferMemory));
  s->mPhase = 0.0f;
  int result = effect::setDefaults(state, kParameters, kNumParameters);
  if (result != TUNE_OK) return result;
  s->mDryMix = s->mDryMixSet;
  s->mWetMix = s->mWetMixSet;
  s->mDepth = s->mDepthSet;
  s->mRate = s->mRateSet;
  // Starting at the target avoids a glide up from 0 in the first blocks.
  s->mSweepTarget = s->mSweep = sweepTarget(s);
  flangeReset(state);
  s->mPhaseStep = phaseStep(s);
  return TUNE_OK;
}

int flangeRelease(TUNE_DSP_STATE* state) {
  State* s = stateOf<State>(state);
  effect::freeLine(s->mBufferMemory);
  s->mBufferMemory = nullptr;
  // This points into the memory just freed, so it has to be cleared too; flangeRead() takes null
  // as a sign to pass the signal through.
  s->mBuffer = nullptr;
  return TUNE_OK;
}

int flangeMemoryUsed(TUNE_DSP_STATE* state, MemoryTracker* tracker) {
  State* s = stateOf<State>(state);
  if (s->mBuffer) dspTrackMemory(tracker, kMemoryKindUnits, s->mBufferBytes);
  return TUNE_OK;
}

void applySettings(State* s) {
  if (s->mDepth == s->mDepthSet && s->mDryMix == s->mDryMixSet && s->mWetMix == s->mWetMixSet &&
      s->mRate == s->mRateSet) {
    return;
  }
  // Compared before the copies below make the two equal. Only the target moves here; mSweep
  // follows it frame by frame in flangeRead().
  const bool depthChanged = s->mDepth != s->mDepthSet;
  s->mDryMix = s->mDryMixSet;
  s->mWetMix = s->mWetMixSet;
  s->mDepth = s->mDepthSet;
  s->mRate = s->mRateSet;
  if (depthChanged) s->mSweepTarget = sweepTarget(s);
  s->mPhaseStep = phaseStep(s);
}

int flangeRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  State* s = stateOf<State>(state);
  const uint32_t mask = state->speakermask;
  // Blocks wider than the line, or longer than it leaves room for behind them, pass unchanged.
  if (!s->mBuffer || channels > s->mLineChannels ||
      static_cast<int64_t>(length) + longestDelay(s->mOutputRate) > s->mBufferLength ||
      !effect::anySelected(mask, channels)) {
    effect::copyBlock(in, out, length, channels);
    return TUNE_OK;
  }
  applySettings(s);
  const uint32_t lineLength = s->mBufferLength;
  int16_t* line = s->mBuffer;
  const uint32_t start = s->mPosition;
  // The block goes into the line in at most two flat runs: up to the line's end, then from its start.
  const unsigned first = length < lineLength - start ? length : lineLength - start;
  const size_t firstCount = static_cast<size_t>(first) * channels;
  int16_t* at = line + static_cast<size_t>(start) * channels;
  for (size_t i = 0; i < firstCount; ++i) at[i] = effect::toLineSample(in[i] * 32768.0f);
  const size_t restCount = static_cast<size_t>(length - first) * channels;
  for (size_t i = 0; i < restCount; ++i) line[i] = effect::toLineSample(in[firstCount + i] * 32768.0f);
  s->mPosition = (start + length) % lineLength;

  for (unsigned f = 0; f < length; ++f) {
    // Within one glide step the sweep snaps to the target, or it would step back and forth around
    // it. Going from 240 to 60 takes about 18000 frames.
    if (s->mSweep < s->mSweepTarget - kSweepGlide) {
      s->mSweep += kSweepGlide;
    } else if (s->mSweep > s->mSweepTarget + kSweepGlide) {
      s->mSweep -= kSweepGlide;
    } else {
      s->mSweep = s->mSweepTarget;
    }
    s->mDelay = s->mSweep * (1.0f + s->mTable.cosine(s->mPhase));
    s->mPhase += s->mPhaseStep;
    if (s->mPhase > 1.0f) s->mPhase -= 1.0f;
    // A delay of 10.25 frames reads 10 frames back with weight 0.75 and 11 frames back with weight
    // 0.25.
    const uint32_t whole = static_cast<uint32_t>(s->mDelay);
    const float fraction = s->mDelay - static_cast<float>(whole);
    const uint32_t write = (start + f) % lineLength;
    const uint32_t back = whole % lineLength;
    // The line length is added first so that the unsigned subtraction cannot fall below zero:
    // write 5, back 10 and length 2048 give 2043, and r1 is then 2042.
    const uint32_t r = (write + lineLength - back) % lineLength;
    const uint32_t r1 = (r + lineLength - 1) % lineLength;
    const size_t frame = static_cast<size_t>(f) * channels;
    for (int c = 0; c < channels; ++c) {
      const float x = in[frame + c];
      // A channel outside the speaker mask passes at full level, without the dry mix factor.
      if (!effect::selected(mask, c)) {
        out[frame + c] = x;
        continue;
      }
      const float older = line[static_cast<size_t>(r1) * channels + c] / 32768.0f;
      const float newer = line[static_cast<size_t>(r) * channels + c] / 32768.0f;
      const float v = older * fraction + newer * (1.0f - fraction);
      out[frame + c] = v * s->mWetMix + x * s->mDryMix;
    }
  }
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPFlangeDescription() {
  static const TUNE_DSP_DESCRIPTION_EX description =
      effect::makeDescription("TUNE Flange", kKind, effect::unitSize<State>(), 0, kParameters, kNumParameters,
                              {.create = flangeCreate,
                               .release = flangeRelease,
                               .reset = flangeReset,
                               .read = flangeRead,
                               .setparameter = flangeSetParameter,
                               .getparameter = flangeGetParameter,
                               .getmemoryused = flangeMemoryUsed});
  return &description;
}

}  // namespace TUNE
