#include "sound/dsp/tune_dsp_pitchshift.h"

#include <cmath>
#include <cstring>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_effect.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPPitchShiftState;
using Channel = PitchShiftChannel;

constexpr int kKind = 11;
constexpr int kNumParameters = 4;
constexpr int kOverlap = 4;
constexpr float kPi = 3.14159265358979323846f;
constexpr float kSilence = 0.001f;
constexpr float kHannOverlapSum = 1.5f;

const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {0.5f, 2.0f, 1.0f, "Pitch", "x",
     "Pitch value.  0.5 to 2.0.  Default = 1.0. 0.5 = one octave down, 2.0 = one octave up.  1.0 does not "
     "change the pitch."},
    {256.0f, 4096.0f, 1024.0f, "FFT size", "",
     "FFT window size.  256, 512, 1024, 2048, 4096.  Default = 1024.  Increase this to reduce 'smearing'.  "
     "This effect is a warbling sound similar to when an mp3 is encoded at very low bitrates."},
    {1.0f, 32.0f, 4.0f, "Overlap", "",
     "Window overlap.  1 to 32.  Default = 4.  Increase this to reduce 'tremolo' effect.  Increasing it by a "
     "factor of 2 doubles the CPU usage."},
    {0.0f, 16.0f, 0.0f, "Max channels", "channels",
     "Maximum channels supported.  0 to 16.  0 = same as tune's default output polyphony, 1 = mono, 2 = "
     "stereo etc.  See remarks for more.  Default = 0.  It is suggested to leave at 0!"},
};

// The first half of a 1024-point Hann window; entry 512 is 1.
struct HannHalf {
  float v[513];
  HannHalf() {
    for (int k = 0; k <= 512; ++k) v[k] = static_cast<float>(0.5 - 0.5 * std::cos(2.0 * 3.14159265358979323846 * k / 1024.0));
  }
};

void buildWindow(State* s) {
  static const HannHalf hann;
  const int n = s->mFFTSize;
  // The squared Hann windows of frames a quarter apart sum to 1.5; dividing it out keeps pitch 1
  // at unity gain.
  const float norm =
      1.0f / std::sqrt(static_cast<float>(n) * 0.25f * static_cast<float>(s->mOverlap) * kHannOverlapSum);
  for (int k = 0; k < n; ++k) {
    float p = static_cast<float>(k) * 1024.0f / static_cast<float>(n);
    if (p > 512.0f) p = 1024.0f - p;
    const int i = static_cast<int>(p);
    const float frac = p - static_cast<float>(i);
    const float value = frac == 0.0f ? hann.v[i] : hann.v[i] + (hann.v[i + 1] - hann.v[i]) * frac;
    s->mWindow[k] = value * norm;
  }
}

void buildTables(State* s) {
  int bits = 0;
  for (int n = s->mFFTSize; n > 1; n >>= 1) ++bits;
  for (int k = 0; k < s->mFFTSize; ++k) s->mBitReverse[k] = static_cast<uint16_t>(reverseBits(k, bits));
}

void clearChannel(State* s, Channel* ch) {
  std::memset(ch->mInFIFO, 0, sizeof(ch->mInFIFO));
  std::memset(ch->mOutFIFO, 0, sizeof(ch->mOutFIFO));
  std::memset(ch->mLastPhase, 0, sizeof(ch->mLastPhase));
  std::memset(ch->mSumPhase, 0, sizeof(ch->mSumPhase));
  std::memset(ch->mOutputAccum, 0, sizeof(ch->mOutputAccum));
  std::memset(s->mWorkspace, 0, sizeof(s->mWorkspace));
  std::memset(s->mAnalysisMagnitude, 0, sizeof(s->mAnalysisMagnitude));
  std::memset(s->mAnalysisFrequency, 0, sizeof(s->mAnalysisFrequency));
  std::memset(s->mSynthesisMagnitude, 0, sizeof(s->mSynthesisMagnitude));
  std::memset(s->mSynthesisFrequency, 0, sizeof(s->mSynthesisFrequency));
  ch->mRover = 0;
}

int pitchReset(TUNE_DSP_STATE* state) {
  State* s = stateOf<State>(state);
  for (int c = 0; s->mChannelState && c < s->mNumChannels; ++c) {
    clearChannel(s, &s->mChannelState[c]);
    s->mChannelState[c].mCosTab = &s->mCosTab;
  }
  return TUNE_OK;
}

void freeChannels(State* s) {
  effect::freeLine(s->mChannelState);
  s->mChannelState = nullptr;
}

int smallestSizeFor(float value) {
  for (int size = 256; size < kPitchShiftMaxFFT; size *= 2) {
    if (static_cast<float>(size) >= value) return size;
  }
  return kPitchShiftMaxFFT;
}

int pitchSetParameter(TUNE_DSP_STATE* state, int index, float value) {
  State* s = stateOf<State>(state);
  DSPGraph* graph = effect::graphOf(state);
  const int newSize = index == 1 ? smallestSizeFor(value) : s->mFFTSize;
  const int newMax = index == 3 ? static_cast<int32_t>(value) : s->mMaxChannels;
  const int limit = graph ? graph->mMaxInputChannels : 0;
  const int newCount = newMax != 0 ? newMax : limit;
  const bool sizeChanged = newSize != s->mFFTSize;
  const bool countChanged = newCount != s->mNumChannels;
  // Tables, window and channel states are replaced only while the mixer is held off.
  DSPLockGuard guard(graph ? graph->mDSPLock : nullptr, sizeChanged || countChanged || !s->mChannelState);

  const float oldPitch = s->mPitch;
  if (index == 0) s->mPitch = value == 0.0f ? 1.0f : value;
  s->mFFTSize = newSize;
  s->mOverlap = kOverlap;  // the overlap is fixed; other values are ignored
  s->mMaxChannels = newMax;
  s->mOutputRate = effect::outputRate(state);
  s->mNumChannels = newCount;

  if (sizeChanged) {
    buildTables(s);
    // The window follows the size even when there are no channel states to reset.
    buildWindow(s);
    if (!s->mChannelState) return TUNE_ERR_INVALID_HANDLE;
    for (int c = 0; c < s->mNumChannels && !countChanged; ++c) s->mChannelState[c].mWindow = s->mWindow;
    if (!countChanged) pitchReset(state);
  }
  if (countChanged || !s->mChannelState) {
    freeChannels(s);
    if (s->mNumChannels > 0) {
      s->mChannelState = static_cast<Channel*>(
          effect::allocLine(static_cast<size_t>(s->mNumChannels) * sizeof(Channel)));
      if (!s->mChannelState) return TUNE_ERR_MEMORY;
      for (int c = 0; c < s->mNumChannels; ++c) {
        clearChannel(s, &s->mChannelState[c]);
        s->mChannelState[c].mWindow = s->mWindow;
        s->mChannelState[c].mCosTab = &s->mCosTab;
      }
    }
  }
  if (s->mPitch != oldPitch) {
    for (int c = 0; s->mChannelState && c < s->mNumChannels; ++c) s->mChannelState[c].mResetPhases = 1;
  }
  int log2 = 0;
  for (int n = s->mFFTSize; n > 1; n >>= 1) ++log2;
  if (s->mFFTSize >= 2) s->mLog2FFTSize = log2;
  return TUNE_OK;
}

int pitchGetParameter(TUNE_DSP_STATE* state, int index, float* value, char* text) {
  State* s = stateOf<State>(state);
  switch (index) {
    case 0:
      return effect::reportValue(&s->mPitch, 1, 0, value, text);
    case 1:
    case 2:
    case 3: {
      const int v = index == 1 ? s->mFFTSize : (index == 2 ? s->mOverlap : s->mMaxChannels);
      if (value) *value = static_cast<float>(v);
      effect::valueTextInt(text, v);
      return TUNE_OK;
    }
    default:
      return TUNE_OK;
  }
}

int pitchCreate(TUNE_DSP_STATE* state) {
  State* s = effect::constructState<State>(state);
  s->mCosTab.init();
  s->mOverlap = kOverlap;
  s->mChannelState = nullptr;
  s->mPitch = 1.0f;
  return effect::setDefaults(state, kParameters, kNumParameters);
}

int pitchRelease(TUNE_DSP_STATE* state) {
  freeChannels(stateOf<State>(state));
  return TUNE_OK;
}

int pitchMemoryUsed(TUNE_DSP_STATE* state, MemoryTracker* tracker) {
  State* s = stateOf<State>(state);
  if (s->mChannelState) {
    dspTrackMemory(tracker, kMemoryKindUnits, static_cast<size_t>(s->mNumChannels) * sizeof(Channel));
  }
  return TUNE_OK;
}

// The analysis transform of the workspace, bins back in natural order.
void analyse(State* s, int n) {
  transformBitReversed(s->mWorkspace, s->mLog2FFTSize, s->mCosTab);
  for (int k = 0; k < n; ++k) {
    const int from = s->mBitReverse[k];
    s->mOrdered[2 * k] = s->mWorkspace[2 * from];
    s->mOrdered[2 * k + 1] = s->mWorkspace[2 * from + 1];
  }
  std::memcpy(s->mWorkspace, s->mOrdered, sizeof(float) * 2 * n);
}

// The synthesis transform (e^+i) of the workspace: conjugate, analyse, conjugate.
void synthesise(State* s, int n) {
  for (int k = 0; k < n; ++k) s->mWorkspace[2 * k + 1] = -s->mWorkspace[2 * k + 1];
  analyse(s, n);
  for (int k = 0; k < n; ++k) s->mWorkspace[2 * k + 1] = -s->mWorkspace[2 * k + 1];
}

float wrapPhase(float d) {
  // A sample that is no finite number leaves no phase to wrap.
  if (!std::isfinite(d)) return d;
  int q = static_cast<int>(d / kPi);
  if (q >= 0) {
    q += q & 1;
  } else {
    q -= q & 1;
  }
  return d - kPi * static_cast<float>(q);
}

void processFrame(State* s, Channel* ch, int n, int step) {
  const float binHz = static_cast<float>(s->mOutputRate) / static_cast<float>(n);
  const float expct = 2.0f * kPi * static_cast<float>(step) / static_cast<float>(n);
  const float pitch = s->mPitch;
  const float* window = ch->mWindow;
  const int half = n / 2;
  for (int k = 0; k < n; ++k) {
    s->mWorkspace[2 * k] = ch->mInFIFO[k] * window[k];
    s->mWorkspace[2 * k + 1] = 0.0f;
  }
  analyse(s, n);
  for (int k = 0; k <= half; ++k) {
    const float re = s->mWorkspace[2 * k];
    const float im = s->mWorkspace[2 * k + 1];
    const float magnitude = 2.0f * std::sqrt(re * re + im * im);
    float phase;
    if (im == 0.0f) {
      phase = 0.0f;
    } else if (re == 0.0f) {
      phase = im > 0.0f ? kPi / 2.0f : -kPi / 2.0f;
    } else {
      phase = std::atan2(im, re);
    }
    float d = phase - ch->mLastPhase[k] - static_cast<float>(k) * expct;
    ch->mLastPhase[k] = phase;
    d = wrapPhase(d);
    s->mAnalysisFrequency[k] = static_cast<float>(k) * binHz + d * (s->mOverlap * binHz / (2.0f * kPi));
    s->mAnalysisMagnitude[k] = magnitude;
  }
  std::memset(s->mSynthesisMagnitude, 0, sizeof(float) * n);
  std::memset(s->mSynthesisFrequency, 0, sizeof(float) * n);
  for (int k = 0; k <= half; ++k) {
    const int j = static_cast<int>(static_cast<float>(k) * pitch + 0.5f);
    if (j > half) continue;
    s->mSynthesisMagnitude[j] += s->mAnalysisMagnitude[k];
    s->mSynthesisFrequency[j] = s->mAnalysisFrequency[k] * pitch;
  }
  const float twoPi = 2.0f * kPi;
  for (int k = 0; k <= half; ++k) {
    const float t = (s->mSynthesisFrequency[k] / binHz - static_cast<float>(k)) * twoPi / s->mOverlap +
                    static_cast<float>(k) * expct;
    float sum = ch->mSumPhase[k] + t;
    if (sum > kPi || sum < -kPi) sum -= twoPi * static_cast<float>(effect::truncateToInt(sum / twoPi));
    ch->mSumPhase[k] = sum;
    const float f = sum / twoPi;
    s->mWorkspace[2 * k] = s->mSynthesisMagnitude[k] * s->mCosTab.cosine(f);
    s->mWorkspace[2 * k + 1] = s->mSynthesisMagnitude[k] * s->mCosTab.cosine(f - 0.25f);
  }
  for (int i = n + 2; i < 2 * n; ++i) s->mWorkspace[i] = 0.0f;
  synthesise(s, n);
  for (int k = 0; k < n; ++k) ch->mOutputAccum[k] += window[k] * s->mWorkspace[2 * k];
  std::memcpy(ch->mOutFIFO, ch->mOutputAccum, sizeof(float) * step);
  std::memmove(ch->mOutputAccum, ch->mOutputAccum + step, sizeof(float) * (n - step));
  std::memset(ch->mOutputAccum + (n - step), 0, sizeof(float) * step);
  std::memmove(ch->mInFIFO, ch->mInFIFO + step, sizeof(float) * (n - step));
}

void processChannel(State* s, Channel* ch, const float* in, float* out, unsigned length, int stride) {
  float level = 0.0f;
  for (unsigned f = 0; f < length; ++f) level += std::fabs(in[static_cast<size_t>(f) * stride]);
  if (level < kSilence) {
    for (unsigned f = 0; f < length; ++f) out[static_cast<size_t>(f) * stride] = 0.0f;
    return;
  }
  const int n = ch->mFFTSize;
  const int step = n / s->mOverlap;
  const int latency = n - step;
  if (ch->mRover == 0) ch->mRover = latency;
  if (ch->mResetPhases) {
    std::memset(ch->mLastPhase, 0, sizeof(ch->mLastPhase));
    std::memset(ch->mSumPhase, 0, sizeof(ch->mSumPhase));
    ch->mResetPhases = 0;
  }
  for (unsigned f = 0; f < length; ++f) {
    ch->mInFIFO[ch->mRover] = in[static_cast<size_t>(f) * stride];
    out[static_cast<size_t>(f) * stride] = ch->mOutFIFO[ch->mRover - latency];
    if (++ch->mRover < n) continue;
    ch->mRover = latency;
    processFrame(s, ch, n, step);
  }
}

int pitchRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int outChannels) {
  if (!in) return TUNE_OK;
  State* s = stateOf<State>(state);
  const uint32_t mask = state->speakermask;
  if (!s->mChannelState || s->mNumChannels < channels || !effect::anySelected(mask, channels) ||
      s->mFFTSize < 256) {
    effect::copyBlock(in, out, length, outChannels);
    return TUNE_OK;
  }
  for (int c = 0; c < channels; ++c) {
    if (!effect::selected(mask, c)) {
      for (unsigned f = 0; f < length; ++f) {
        const size_t at = static_cast<size_t>(f) * channels + c;
        out[at] = in[at];
      }
      continue;
    }
    Channel* ch = &s->mChannelState[c];
    ch->mFFTSize = s->mFFTSize;
    ch->mLog2FFTSize = s->mLog2FFTSize;
    processChannel(s, ch, in + c, out + c, length, channels);
  }
  return TUNE_OK;
}

}  // namespace

const TUNE_DSP_DESCRIPTION_EX* getDSPPitchShiftDescription() {
  static const TUNE_DSP_DESCRIPTION_EX description =
      effect::makeDescription("TUNE Pitch Shifter", kKind, effect::unitSize<State>(), 0, kParameters,
                              kNumParameters,
                              {.create = pitchCreate,
                               .release = pitchRelease,
                               .reset = pitchReset,
                               .read = pitchRead,
                               .setparameter = pitchSetParameter,
                               .getparameter = pitchGetParameter,
                               .getmemoryused = pitchMemoryUsed});
  return &description;
}

}  // namespace TUNE
