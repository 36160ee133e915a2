/*
 * Turns fifteen reverb parameters into the coefficients of a delay-network core and supplies the
 * callbacks that create, reset, read and release a unit. A parameter write lands in a pending
 * property set and queues an update request. The update copies the pending values that differ into
 * the current set and runs a setter for each, which works out new targets for the core. Setters
 * call one another where one coefficient depends on another. The dry level skips this path and is
 * read directly for each processed block.
 */
#include "sound/dsp/tune_dsp_sfxreverb.h"

#include <algorithm>
#include <cmath>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPSfxReverbState;

constexpr int kKind = 18;
constexpr int kNumParameters = 15;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kLineGainScale = 0.35355338f;  // 1 / sqrt(8)

// A row's position is its parameter index: row 4, Decay Time, is case 4 in both the set and the
// get switch. Moving a row means renumbering both.
const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {-10000.0f, 0.0f, 0.0f, "Dry Level", "mB", "Dry Level"},
    {-10000.0f, 0.0f, -10000.0f, "Room", "mB", "Room"},
    {-10000.0f, 0.0f, 0.0f, "Room HF", "mB", "Room HF"},
    {0.0f, 10.0f, 0.0f, "Room Rolloff", "", "Room Rolloff Factor"},
    {0.1f, 20.0f, 1.0f, "Decay Time", "s", "Decay Time"},
    {0.1f, 2.0f, 0.5f, "Decay HF Ratio", "", "Decay HF Ratio"},
    {-10000.0f, 1000.0f, -10000.0f, "Reflections", "mB", "Reflections"},
    {0.0f, 0.3f, 0.02f, "Reflect Delay", "", "Reflections Delay"},
    {-10000.0f, 2000.0f, 0.0f, "Reverb", "mB", "Reverb"},
    {0.0f, 0.1f, 0.04f, "Reverb Delay", "s", "Reverb Delay"},
    {0.0f, 100.0f, 100.0f, "Diffusion", "%", "Diffusion"},
    {0.0f, 100.0f, 100.0f, "Density", "%", "Density"},
    {20.0f, 20000.0f, 5000.0f, "HF Reference", "Hz", "HF Reference"},
    {-10000.0f, 0.0f, 0.0f, "Room LF", "mB", "Room LF"},
    {20.0f, 1000.0f, 250.0f, "LF Reference", "Hz", "LF Reference"},
};

int32_t roundToInt(float value) {
  return static_cast<int32_t>(value >= 0.0f ? value + 0.5f : value - 0.5f);
}

float millibels(float mB) {
  return std::pow(10.0f, mB / 2000.0f);
}

template <typename T>
T clampTo(T& field, T low, T high) {
  field = std::clamp(field, low, high);
  return field;
}

// A setter expects the raw value to be in the current property set already and limits it there, so
// sfxGetParameter later reports the value in effect.
class Setters {
 public:
  explicit Setters(State* s) : s_(s), p_(s->mProps), lf_(s->mLFProps), rate_(static_cast<float>(s->mOutputRate)) {}

  void room() {
    clampTo(p_->Room, -10000, 0);
    reflections();
    reverb();
  }
  void roomHF() {
    clampTo(p_->RoomHF, -10000, 0);
    // Half the attenuation per pass: the core runs the filter twice.
    const float g = std::pow(10.0f, static_cast<float>(p_->RoomHF) * 0.01f * 0.5f / 20.0f);
    // The core weights new input by this value, so it is one minus the feedback coefficient. A
    // RoomHF of 0 gives g = 1 and a fully open filter.
    s_->mCore.mInputCoeff.target = 1.0f - sfxLowpassCoefficient(g, p_->HFReference, rate_);
  }
  void rolloff() {}
  // Sets the loss per trip for each late line so that lines of different length fade at the same
  // rate. It ends in reverb(), which reads the decay gains written here.
  void decayTime() {
    const float decay = clampTo(p_->DecayTime, 0.1f, 10000.0f);
    for (int i = 0; i < ASfxDsp::kLines; ++i) {
      const float length = s_->mCore.mLate[i].seconds;
      // A fall of 60 dB is spread over the decay time: a 0.061 s line with a 1 s decay loses 3.66
      // dB per trip, a gain of about 0.656.
      s_->mCore.mDecayGain[i].target = std::pow(10.0f, (-60.0f / decay) * length / 20.0f);
      // This is the extra loss at HFReference. With a ratio of 0.5 the same line loses another
      // 3.66 dB per trip there; a ratio of 1 or more makes hf at least 1, which turns damping off.
      const float hf = std::pow(10.0f, (60.0f * length / decay - 60.0f * length / (p_->DecayHFRatio * decay)) / 20.0f);
      s_->mCore.mDamping[i].target = 1.0f - sfxLowpassCoefficient(hf, p_->HFReference, rate_);
    }
    reverb();
  }
  void decayHFRatio() {
    clampTo(p_->DecayHFRatio, 0.1f, 2.0f);
    decayTime();
  }
  void reflections() {
    clampTo(p_->Reflections, -10000, 1000);
    s_->mCore.mReflectionsGain.target =
        std::pow(10.0f, static_cast<float>(p_->Room + p_->Reflections) * 0.01f / 20.0f) * kLineGainScale;
  }
  void reflectionsDelay() {
    clampTo(p_->ReflectionsDelay, 0.0f, 0.3f);
    const int32_t tap = static_cast<int32_t>(rate_ * p_->ReflectionsDelay);
    s_->mCore.mPre.reflectionsSeconds = p_->ReflectionsDelay;
    // A tap of 1 reads the sample just written, the shortest delay the line has. A tap of 0 would
    // land one slot below the write position, on the oldest sample.
    s_->mCore.mPre.taps[0] = tap < 1 ? 1 : tap;
    reverbDelay();
  }
  // Evens out the late level as the decay changes. The mean squared line gain m is treated as a
  // geometric series of trips with total energy k = 1 / (1 - m): m = 0.5 gives k = 2, so the gain
  // is divided by sqrt(2).
  void reverb() {
    clampTo(p_->Reverb, -10000, 2000);
    const float a = std::pow(10.0f, static_cast<float>(p_->Room + p_->Reverb) * 0.01f / 20.0f);
    float mean = 0.0f;
    for (const SfxSmoothed& g : s_->mCore.mDecayGain) mean += g.target * g.target;
    mean /= ASfxDsp::kLines;
    float k = 1.0f;
    // A mean of exactly 1 would divide by zero, so k stays 1. A mean above 1 makes k negative, and
    // the next line then leaves out the square root.
    if (mean != 1.0f) k = mean / (1.0f - mean) + 1.0f;
    s_->mCore.mLateGain.target = k <= 0.0f ? a * kLineGainScale : a / std::sqrt(k) * kLineGainScale;
  }
  void reverbDelay() {
    clampTo(p_->ReverbDelay, 0.0f, 0.1f);
    s_->mCore.setLateTaps(p_->ReflectionsDelay + p_->ReverbDelay, 0.0187f, 1.29f, rate_);
  }
  void diffusion() {
    const float x = clampTo(p_->Diffusion, 0.0f, 100.0f) * 0.01f * kPi / 4.0f;
    s_->mCore.mMixCoeff.target = std::tan(x);
    // Each of the three mixing stages raises the level by 1 / cos(x), so the cube of the cosine
    // undoes them: about 0.354 at 100 percent, where x is 45 degrees.
    s_->mCore.mCorrection.target = std::pow(std::cos(x), static_cast<float>(s_->mLog2NumLines));
  }
  void density() {
    const float d = clampTo(p_->Density, 0.0f, 100.0f) * 0.01f;
    const float spread = 0.1f + 0.9f * d * d * d;
    // The limit of 0.061 s matches the length init() sizes the first buffer for; a longer line
    // could wrap round inside its buffer.
    const float first = spread < 0.1f ? 0.0061f : (spread > 1.0f ? 0.061f : 0.061f * spread);
    s_->mCore.setLateLines(first, 1.32f, 0.0015f, 1.47f, rate_);
    // The decay gains depend on the line lengths, which have just changed.
    decayTime();
  }
  void hfReference() {
    clampTo(p_->HFReference, 20.0f, 20000.0f);
    roomHF();
    decayTime();
  }
  void roomLF() {
    clampTo(lf_->RoomLF, -10000, 0);
    ASfxDsp& core = s_->mCore;
    const float gainDb = static_cast<float>(lf_->RoomLF) / 100.0f;
    core.mShelfGainDb = gainDb;
    const float k = std::tan(kPi * lf_->LFReference / rate_);
    // The constant is ln(10) / 40, so the exponential is the square root of the linear gain. The
    // gain at 0 Hz works out as (k / v) squared: at -20 dB v is about 3.16 k, giving 0.1.
    const float v = k / std::exp(gainDb * 0.057564627f);
    const float root2 = std::sqrt(2.0f);
    const float n = 1.0f / (1.0f + root2 * v + v * v);
    core.mShelfB0 = (1.0f + root2 * k + k * k) * n;
    core.mShelfB1 = 2.0f * (k * k - 1.0f) * n;
    core.mShelfB2 = (1.0f - root2 * k + k * k) * n;
    core.mShelfA1 = 2.0f * (1.0f - v * v) * n;
    core.mShelfA2 = -(1.0f - root2 * v + v * v) * n;
  }
  void lfReference() {
    clampTo(lf_->LFReference, 20.0f, 1000.0f);
    roomLF();
  }

  // Early calls may use line lengths or decay gains that later ones replace. density() and
  // hfReference() repeat the decay and late gain work, so the final targets agree.
  void all() {
    room();
    roomHF();
    rolloff();
    decayTime();
    decayHFRatio();
    reflections();
    reflectionsDelay();
    reverb();
    reverbDelay();
    diffusion();
    density();
    hfReference();
    roomLF();
    lfReference();
  }

 private:
  State* s_;
  SfxReverbProperties* p_;
  SfxReverbLFProperties* lf_;
  float rate_;
};

// A setter may read a related property that is not copied yet, such as the old DecayHFRatio inside
// decayTime(). That property's own turn then repeats the calculation with the new value.
int sfxUpdate(TUNE_DSP_STATE* state) {
  State* s = stateOf<State>(state);
  SfxReverbProperties& cur = *s->mProps;
  const SfxReverbProperties& next = *s->mUpdateProps;
  SfxReverbLFProperties& curLF = *s->mLFProps;
  const SfxReverbLFProperties& nextLF = *s->mUpdateLFProps;
  Setters set(s);
  // Only fields that differ are applied; a clamped value keeps differing and is applied again.
  auto apply = [&](auto& field, const auto& pending, void (Setters::*setter)()) {
    if (field == pending) return;
    field = pending;
    (set.*setter)();
  };
  apply(cur.Room, next.Room, &Setters::room);
  apply(cur.RoomHF, next.RoomHF, &Setters::roomHF);
  apply(cur.RoomRolloffFactor, next.RoomRolloffFactor, &Setters::rolloff);
  apply(cur.DecayTime, next.DecayTime, &Setters::decayTime);
  apply(cur.DecayHFRatio, next.DecayHFRatio, &Setters::decayHFRatio);
  apply(cur.Reflections, next.Reflections, &Setters::reflections);
  apply(cur.ReflectionsDelay, next.ReflectionsDelay, &Setters::reflectionsDelay);
  apply(cur.Reverb, next.Reverb, &Setters::reverb);
  apply(cur.ReverbDelay, next.ReverbDelay, &Setters::reverbDelay);
  apply(cur.Diffusion, next.Diffusion, &Setters::diffusion);
  apply(cur.Density, next.Density, &Setters::density);
  apply(cur.HFReference, next.HFReference, &Setters::hfReference);
  apply(curLF.RoomLF, nextLF.RoomLF, &Setters::roomLF);
  apply(curLF.LFReference, nextLF.LFReference, &Setters::lfReference);
  return TUNE_OK;
}

int sfxSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  if (index < 0 || index >= kNumParameters) return TUNE_ERR_INVALID_PARAM;
  State* s = stateOf<State>(state);
  SfxReverbProperties& p = *s->mUpdateProps;
  switch (index) {
    case 0:
      // The dry level has no pending copy, so the next processed block uses it without a glide.
      s->mDryLevelmB = value;
      s->mDryLevelLin = millibels(value);
      break;
    case 1: p.Room = roundToInt(value); break;
    case 2: p.RoomHF = roundToInt(value); break;
    case 3: p.RoomRolloffFactor = value; break;
    case 4: p.DecayTime = value; break;
    case 5: p.DecayHFRatio = value; break;
    case 6: p.Reflections = roundToInt(value); break;
    case 7: p.ReflectionsDelay = value; break;
    case 8: p.Reverb = roundToInt(value); break;
    case 9: p.ReverbDelay = value; break;
    case 10: p.Diffusion = value; break;
    case 11: p.Density = value; break;
    case 12: p.HFReference = value; break;
    case 13: s->mUpdateLFProps->RoomLF = roundToInt(value); break;
    default: s->mUpdateLFProps->LFReference = value; break;
  }
  DSPGraph* graph = effect::graphOf(state);
  if (!graph) return TUNE_ERR_UNINITIALIZED;
  return graph->queueRequest(kDSPRequestUpdate, state->instance, nullptr, nullptr, 0);
}

// Apart from the dry level, this reports the current set, so a new value shows up only after
// sfxUpdate has applied it.
int sfxGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  if (index < 0 || index >= kNumParameters) return TUNE_ERR_INVALID_PARAM;
  const State* s = stateOf<State>(state);
  const SfxReverbProperties& p = *s->mProps;
  const int32_t* integer = nullptr;
  float f = 0.0f;
  switch (index) {
    case 0: f = s->mDryLevelmB; break;
    case 1: integer = &p.Room; break;
    case 2: integer = &p.RoomHF; break;
    case 3: f = p.RoomRolloffFactor; break;
    case 4: f = p.DecayTime; break;
    case 5: f = p.DecayHFRatio; break;
    case 6: integer = &p.Reflections; break;
    case 7: f = p.ReflectionsDelay; break;
    case 8: integer = &p.Reverb; break;
    case 9: f = p.ReverbDelay; break;
    case 10: f = p.Diffusion; break;
    case 11: f = p.Density; break;
    case 12: f = p.HFReference; break;
    case 13: integer = &s->mLFProps->RoomLF; break;
    default: f = s->mLFProps->LFReference; break;
  }
  if (integer) {
    if (value) *value = static_cast<float>(*integer);
    effect::valueTextInt(text, *integer);
  } else {
    if (value) *value = f;
    effect::valueText(text, "%f", f);
  }
  return TUNE_OK;
}

int blockLengthOf(TUNE_DSP_STATE* state) {
  DSPGraph* graph = effect::graphOf(state);
  return graph ? graph->mDSPBlockSize : 0;
}

// Empties the delay lines and filter memories but keeps the coefficients. The mono buffer is first
// refitted to the graph's block size.
int sfxReset(TUNE_DSP_STATE* state) {
  State* s = stateOf<State>(state);
  if (s->mCore.setMonoBuffer(blockLengthOf(state)) != 0) return TUNE_ERR_MEMORY;
  s->mCore.clear();
  return TUNE_OK;
}

int sfxRelease(TUNE_DSP_STATE* state) {
  stateOf<State>(state)->mCore.releaseBuffers();
  return TUNE_OK;
}

int sfxMemoryUsed(TUNE_DSP_STATE* state, MemoryTracker* tracker) {
  const size_t bytes = stateOf<State>(state)->mCore.bufferBytes();
  if (bytes) dspTrackMemory(tracker, kMemoryKindUnits, bytes);
  return TUNE_OK;
}

int sfxCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  // With these bits set, a first read with no active speaker counts as going quiet and resets the
  // core.
  s->mOldSpeakerMask = 0xFFFF;
  s->mOutputRate = effect::outputRate(state);
  s->mDryLevelLin = 0.0f;
  s->mDryLevelmB = -100000.0f;
  s->mProps = &s->mPropsStorage;
  s->mUpdateProps = &s->mUpdatePropsStorage;
  s->mLFProps = &s->mLFPropsStorage;
  s->mUpdateLFProps = &s->mUpdateLFPropsStorage;
  const SfxReverbProperties start = {-10000, -10000, 0.0f, 1.0f, 1.0f, -2602, 0.007f, 200, 0.011f, 0.0f, 0.0f, 5000.0f};
  *s->mProps = *s->mUpdateProps = start;
  *s->mLFProps = *s->mUpdateLFProps = {0, 250.0f};
  if (s->mCore.init(static_cast<float>(s->mOutputRate)) != 0) return TUNE_ERR_MEMORY;
  // init() zeroes the whole core, so this pointer has to be stored after it.
  s->mCore.mSystem = effect::graphOf(state);
  if (s->mCore.setMonoBuffer(blockLengthOf(state)) != 0) return TUNE_ERR_MEMORY;
  s->mCore.mNumLines = ASfxDsp::kLines;
  s->mLog2NumLines = 3;
  s->mCore.clear();
  int result = effect::setDefaults(state, kParameters, kNumParameters);
  if (result != TUNE_OK) return result;
  *s->mProps = *s->mUpdateProps;
  *s->mLFProps = *s->mUpdateLFProps;
  // Both property sets are now equal, so sfxUpdate would find nothing to apply; this full pass
  // brings the core in line with them.
  Setters(s).all();
  return TUNE_OK;
}

int sfxRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int) {
  if (!in) return TUNE_OK;
  State* s = stateOf<State>(state);
  const uint32_t channelBits = channels >= 32 ? 0u : (1u << channels) - 1u;
  const uint32_t mask = state->speakermask;
  if (mask & channelBits) {
    s->mOldSpeakerMask = static_cast<uint16_t>(mask);
    s->mCore.process(in, out, channels, static_cast<int>(length), static_cast<float>(s->mOutputRate),
                     s->mDryLevelLin, mask);
    return TUNE_OK;
  }
  effect::copyBlock(in, out, length, channels);
  // Storing the new mask makes the reset happen once; later quiet blocks are only copied.
  if (s->mOldSpeakerMask & channelBits) {
    s->mOldSpeakerMask = static_cast<uint16_t>(mask);
    // Going quiet cuts the tail, so a later activation starts silent.
    return sfxReset(state);
  }
  return TUNE_OK;
}

}  // namespace

// Solves the filter's squared-gain equation for c, a quadratic whose roots multiply to 1, and
// takes the smaller root so the filter is stable. At a quarter of the rate w is 0: g2 = 0.5 then
// gives b = 1, d = 3 and c of about 0.268.
float sfxLowpassCoefficient(float gain, float frequency, float rate) {
  if (gain >= 1.0f) return 0.0f;
  const float g2 = gain * gain;
  const float w = std::cos(2.0f * kPi * frequency / rate);
  const float b = 1.0f - g2 * w;
  float d = (2.0f * b) * (2.0f * b) - 4.0f * (g2 - 1.0f) * (g2 - 1.0f);
  // In exact arithmetic d is not negative, but rounding can take it just below zero, where the
  // square root would give no number.
  if (d < 0.0f) d = 0.0f;
  const float c = (std::sqrt(d) - 2.0f * b) / (2.0f * (g2 - 1.0f));
  return std::clamp(c, 0.0f, 0.99f);
}

// Built on the first call and kept until the program ends, so the returned pointer stays valid.
const TUNE_DSP_DESCRIPTION_EX* getDSPSfxReverbDescription() {
  static const TUNE_DSP_DESCRIPTION_EX description =
      effect::makeDescription("SFX Reverb", kKind, effect::unitSize<State>(), 0, kParameters, kNumParameters,
                              {.create = sfxCreate,
                               .release = sfxRelease,
                               .reset = sfxReset,
                               .read = sfxRead,
                               .setparameter = sfxSetParameter,
                               .getparameter = sfxGetParameter,
                               .getmemoryused = sfxMemoryUsed,
                               .update = sfxUpdate});
  return &description;
}

}  // namespace TUNE
