/*
 * Shifts pitch without changing duration by working on overlapping spectra, a phase vocoder.
 * pitchRead sends each selected channel through processChannel, which collects samples in a FIFO
 * and calls processFrame whenever a quarter window of new ones has arrived. That measures the
 * frequency in each bin, moves the bins by the pitch factor, rebuilds the phases and overlap-adds
 * the result. FIFOs, phases and accumulator belong to a channel, while tables, window and work
 * arrays are shared, so channels are processed one after another. pitchSetParameter builds the
 * tables and owns the allocation of the channel states.
 */
#include "sound/dsp/tune_dsp_pitchshift.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_effect.h"
#include "standin/vector_level.h"

namespace TUNE {

namespace {

using effect::stateOf;
using State = DSPPitchShiftState;
using Channel = PitchShiftChannel;

constexpr int kKind = 11;
constexpr int kNumParameters = 4;
constexpr int kOverlap = 4;
constexpr float kPi = 3.14159265358979323846f;
// Compared with the sum of absolute samples over a whole block, not with their mean, so a longer
// block needs quieter samples to count as silent.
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
    // Scales the position to the 1024-point table and mirrors its second half. For a size of 4096,
    // k = 5 falls at 1.25, a quarter of the way from entry 1 to entry 2.
    float p = static_cast<float>(k) * 1024.0f / static_cast<float>(n);
    if (p > 512.0f) p = 1024.0f - p;
    const int i = static_cast<int>(p);
    const float frac = p - static_cast<float>(i);
    // At the middle p is 512 and the fraction 0; the test keeps v[513], past the end, from being
    // read.
    const float value = frac == 0.0f ? hann.v[i] : hann.v[i] + (hann.v[i + 1] - hann.v[i]) * frac;
    // The window is applied before analysis and again after synthesis, so norm counts twice. For
    // size 1024 and overlap 4 that is 1/1536, which cancels the factor 1024 of the transform pair
    // and the window sum of 1.5.
    s->mWindow[k] = value * norm;
  }
}

void buildTables(State* s) {
  int bits = 0;
  for (int n = s->mFFTSize; n > 1; n >>= 1) ++bits;
  for (int k = 0; k < s->mFFTSize; ++k) s->mBitReverse[k] = static_cast<uint16_t>(reverseBits(k, bits));
  // Built from the cosine table, so pitchCreate has to initialise mCosTab before any size is set.
  s->mTwiddles.build(bits, s->mCosTab);
}

void clearChannel(State* s, Channel* ch) {
  std::memset(ch->mInFIFO, 0, sizeof(ch->mInFIFO));
  std::memset(ch->mOutFIFO, 0, sizeof(ch->mOutFIFO));
  std::memset(ch->mLastPhase, 0, sizeof(ch->mLastPhase));
  std::memset(ch->mSumPhase, 0, sizeof(ch->mSumPhase));
  std::memset(ch->mOutputAccum, 0, sizeof(ch->mOutputAccum));
  std::memset(s->mWorkReal, 0, sizeof(s->mWorkReal));
  std::memset(s->mWorkImaginary, 0, sizeof(s->mWorkImaginary));
  std::memset(s->mAnalysisMagnitude, 0, sizeof(s->mAnalysisMagnitude));
  std::memset(s->mAnalysisFrequency, 0, sizeof(s->mAnalysisFrequency));
  std::memset(s->mSynthesisMagnitude, 0, sizeof(s->mSynthesisMagnitude));
  std::memset(s->mSynthesisFrequency, 0, sizeof(s->mSynthesisFrequency));
  // 0 marks a fresh channel; processChannel replaces it with the latency, which depends on the FFT
  // size.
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
  // A null pointer is what the other functions test for, and it makes pitchRead copy its input.
  s->mChannelState = nullptr;
}

// Rounds up to a power of two from 256: 300 gives 512, and anything above the largest size gives
// kPitchShiftMaxFFT.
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
  // A maximum of 0 follows the graph's input channel limit. It is read again at every call, so a
  // changed limit replaces the channel states whichever parameter is set.
  const int newCount = newMax != 0 ? newMax : limit;
  const bool sizeChanged = newSize != s->mFFTSize;
  const bool countChanged = newCount != s->mNumChannels;
  // Tables, window and channel states are replaced only while the mixer is held off.
  DSPLockGuard guard(graph ? graph->mDSPLock : nullptr, sizeChanged || countChanged || !s->mChannelState);

  const float oldPitch = s->mPitch;
  // A factor of 0 would pile all the bins onto bin 0, so it is taken as unchanged pitch.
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
    // The new size, tables and window are already in place at this point, although the call
    // reports an error.
    if (!s->mChannelState) return TUNE_ERR_INVALID_HANDLE;
    // mNumChannels is already the new count, so when the count changes too, the old array may be
    // shorter and must not be walked. The states are then replaced below and receive the window
    // there.
    for (int c = 0; c < s->mNumChannels && !countChanged; ++c) s->mChannelState[c].mWindow = s->mWindow;
    // FIFO contents, phases and write position belong to the old size and mean nothing at the new
    // one.
    if (!countChanged) pitchReset(state);
  }
  if (countChanged || !s->mChannelState) {
    freeChannels(s);
    if (s->mNumChannels > 0) {
      s->mChannelState = static_cast<Channel*>(
          effect::allocLine(static_cast<size_t>(s->mNumChannels) * sizeof(Channel)));
      // The pointer is null now, so pitchRead copies its input and the next parameter call tries
      // the allocation again.
      if (!s->mChannelState) return TUNE_ERR_MEMORY;
      for (int c = 0; c < s->mNumChannels; ++c) {
        clearChannel(s, &s->mChannelState[c]);
        s->mChannelState[c].mWindow = s->mWindow;
        s->mChannelState[c].mCosTab = &s->mCosTab;
      }
    }
  }
  if (s->mPitch != oldPitch) {
    // A change of pitch alone does not hold the mixer off, so the phases are not cleared here;
    // processChannel does it when it sees the flag, before its next frame.
    for (int c = 0; s->mChannelState && c < s->mNumChannels; ++c) s->mChannelState[c].mResetPhases = 1;
  }
  int log2 = 0;
  // Counts the halvings down to 1: 1024 gives 10.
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
      // Reports what is in use, not what was asked for: a size request of 300 reads back as 512,
      // and the overlap as 4.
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
  // Null before the defaults are set, because pitchSetParameter decides by this pointer whether to
  // allocate.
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
    // The same product as in the allocation; keep the two in step.
    dspTrackMemory(tracker, kMemoryKindUnits, static_cast<size_t>(s->mNumChannels) * sizeof(Channel));
  }
  return TUNE_OK;
}

// d less the multiple of pi that leaves it in -pi..pi, the multiple rounded to an even number
// towards zero's far side; a d that is no finite number stays as it is. Written without branches,
// so the loops that call it become vector code.
inline float wrapPhase(float d) {
  const bool finite = std::fabs(d) <= FLT_MAX;
  // Converting an infinity or NaN to int is undefined, hence the 0 for those.
  int q = finite ? static_cast<int>(d / kPi) : 0;
  // An odd multiple moves one further from zero. d = 4 gives q = 1, then 2, and the result 4 - 2
  // pi = -2.283; d = 3 gives q = 0 and stays 3.
  q += (q & 1) * (q >= 0 ? 1 : -1);
  return finite ? d - kPi * static_cast<float>(q) : d;
}

// The per-frame loops are built for each vector level. The file has no fused multiply-adds, so every
// build gives the same samples.
template <standin::VectorLevel>
[[gnu::always_inline]] inline void windowFrameAt(const float* __restrict in, const float* __restrict window,
                                                 float* __restrict real, float* __restrict imaginary, int n) {
  for (int k = 0; k < n; ++k) {
    real[k] = in[k] * window[k];
    imaginary[k] = 0.0f;
  }
}

VECTOR_LEVEL_BUILDS(windowFrame,
                    (const float* __restrict in, const float* __restrict window, float* __restrict real,
                     float* __restrict imaginary, int n),
                    windowFrameAt, (in, window, real, imaginary, n))

// atan2(y, x) for x and y not zero, within two units in the last place: the smaller of |x| and
// |y| over the larger (0..1), above tan(pi/8) taken as (t - 1) / (t + 1) around pi/4, through a
// polynomial in its square; then the octant. Without branches, for vector code.
inline float arcTangent(float y, float x) {
  const float ax = std::fabs(x), ay = std::fabs(y);
  // Both arguments 0 would divide 0 by 0. For y = 2, x = -1, t is 0.5 and u -1/3, giving 0.464;
  // swapping the axes makes it 1.107 and the negative x 2.034.
  const float t = std::min(ax, ay) / std::max(ax, ay);
  const bool upper = t > 0.41421356f;
  const float u = upper ? (t - 1.0f) / (t + 1.0f) : t;
  const float z = u * u;
  const float series =
      (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z * u + u;
  float angle = upper ? series + kPi / 4.0f : series;
  angle = ay > ax ? kPi / 2.0f - angle : angle;
  angle = x < 0.0f ? kPi - angle : angle;
  return y < 0.0f ? -angle : angle;
}

// Bins 0..half of the transform, back in natural order: magnitudes and phases (0 on the real
// axis, a quarter turn on the imaginary one).
template <standin::VectorLevel>
[[gnu::always_inline]] inline void analyseBinsAt(const float* __restrict real,
                                                 const float* __restrict imaginary,
                                                 const uint16_t* __restrict reversed, int half,
                                                 float* __restrict magnitude, float* __restrict phase) {
  for (int k = 0; k <= half; ++k) {
    const float re = real[reversed[k]];
    const float im = imaginary[reversed[k]];
    // Doubled because synthesis fills only bins 0..half; this makes up for the mirrored upper
    // half.
    magnitude[k] = 2.0f * std::sqrt(re * re + im * im);
    const float quarter = im > 0.0f ? kPi / 2.0f : -kPi / 2.0f;
    // The test for im == 0 also covers the case of both being 0, which arcTangent cannot take.
    phase[k] = im == 0.0f ? 0.0f : (re == 0.0f ? quarter : arcTangent(im, re));
  }
}

VECTOR_LEVEL_BUILDS(analyseBins,
                    (const float* __restrict real, const float* __restrict imaginary,
                     const uint16_t* __restrict reversed, int half, float* __restrict magnitude,
                     float* __restrict phase),
                    analyseBinsAt, (real, imaginary, reversed, half, magnitude, phase))

// Each bin's true frequency from its phase advance since the last frame.
template <standin::VectorLevel>
[[gnu::always_inline]] inline void binFrequenciesAt(const float* __restrict phase,
                                                    float* __restrict lastPhase, float* __restrict frequency,
                                                    int half, float expct, float binHz, float toHz) {
  for (int k = 0; k <= half; ++k) {
    // A tone at the exact centre of bin k advances by k * expct per hop; the rest tells how far
    // off the centre it is. At 48000 Hz and size 1024, bin 10 sits at 468.75 Hz, and a rest of 0.5
    // radians adds 14.9 Hz.
    const float d = phase[k] - lastPhase[k] - static_cast<float>(k) * expct;
    lastPhase[k] = phase[k];
    // The wrapped rest lies within half a turn, which at overlap 4 limits the correction to two
    // bins either way.
    frequency[k] = static_cast<float>(k) * binHz + wrapPhase(d) * toHz;
  }
}

VECTOR_LEVEL_BUILDS(binFrequencies,
                    (const float* __restrict phase, float* __restrict lastPhase, float* __restrict frequency,
                     int half, float expct, float binHz, float toHz),
                    binFrequenciesAt, (phase, lastPhase, frequency, half, expct, binHz, toHz))

template <standin::VectorLevel>
[[gnu::always_inline]] inline void overlapAddAt(const float* __restrict real,
                                                const uint16_t* __restrict reversed,
                                                const float* __restrict window, float* __restrict accumulator,
                                                int n) {
  // The transform leaves its output in bit-reversed order, so the table brings the samples back
  // into time order.
  for (int k = 0; k < n; ++k) accumulator[k] += window[k] * real[reversed[k]];
}

VECTOR_LEVEL_BUILDS(overlapAdd,
                    (const float* __restrict real, const uint16_t* __restrict reversed,
                     const float* __restrict window, float* __restrict accumulator, int n),
                    overlapAddAt, (real, reversed, window, accumulator, n))

void processFrame(State* s, Channel* ch, int n, int step) {
  const float binHz = static_cast<float>(s->mOutputRate) / static_cast<float>(n);
  // With an overlap of 4 the hop is a quarter window, and this is a quarter turn per bin.
  const float expct = 2.0f * kPi * static_cast<float>(step) / static_cast<float>(n);
  const float pitch = s->mPitch;
  const float* window = ch->mWindow;
  const uint16_t* reversed = s->mBitReverse;
  float* real = s->mWorkReal;
  float* imaginary = s->mWorkImaginary;
  const int half = n / 2;
  windowFrame(ch->mInFIFO, window, real, imaginary, n);
  transformBitReversedSplit(real, imaginary, s->mTwiddles);
  // The phases wait in the synthesis magnitudes, free until the bins are moved.
  float* phase = s->mSynthesisMagnitude;
  analyseBins(real, imaginary, reversed, half, s->mAnalysisMagnitude, phase);
  binFrequencies(phase, ch->mLastPhase, s->mAnalysisFrequency, half, expct, binHz,
                 s->mOverlap * binHz / (2.0f * kPi));
  // Must come after binFrequencies, which still reads the phases from this array. The zeros are
  // needed because magnitudes are summed below and some target bins receive nothing.
  std::memset(s->mSynthesisMagnitude, 0, sizeof(float) * n);
  std::memset(s->mSynthesisFrequency, 0, sizeof(float) * n);
  for (int k = 0; k <= half; ++k) {
    // Rounds to the nearest target bin. At pitch 0.5 bins 3 and 4 both land on 2: their magnitudes
    // add up, and the frequency is that of the later one.
    const int j = static_cast<int>(static_cast<float>(k) * pitch + 0.5f);
    // Bins moved past half the output rate are dropped, as they could not be represented: at pitch
    // 2 and size 1024, bin 257 would go to 514.
    if (j > half) continue;
    s->mSynthesisMagnitude[j] += s->mAnalysisMagnitude[k];
    s->mSynthesisFrequency[j] = s->mAnalysisFrequency[k] * pitch;
  }
  // The synthesis transform (e^+i) is the analysis transform of the conjugate; of its output only
  // the real parts are used, which the conjugation leaves alone.
  const float twoPi = 2.0f * kPi;
  for (int k = 0; k <= half; ++k) {
    // Reverses the step in binFrequencies, turning a frequency back into a phase advance per hop.
    // For a bin that received nothing the frequency is 0, the two terms cancel and its phase
    // stands still.
    const float t = (s->mSynthesisFrequency[k] / binHz - static_cast<float>(k)) * twoPi / s->mOverlap +
                    static_cast<float>(k) * expct;
    float sum = ch->mSumPhase[k] + t;
    // Takes off whole turns, so 7.0 becomes 0.717. Without this the running sum would grow and
    // lose precision.
    if (sum > kPi || sum < -kPi) sum -= twoPi * static_cast<float>(effect::truncateToInt(sum / twoPi));
    ch->mSumPhase[k] = sum;
    const float f = sum / twoPi;
    real[k] = s->mSynthesisMagnitude[k] * s->mCosTab.cosine(f);
    // The cosine table is addressed in turns, and a quarter turn less gives the sine.
    imaginary[k] = -(s->mSynthesisMagnitude[k] * s->mCosTab.cosine(f - 0.25f));
  }
  // These entries still hold analysis output, which would otherwise leak into the synthesis.
  for (int k = half + 1; k < n; ++k) real[k] = imaginary[k] = 0.0f;
  transformBitReversedSplit(real, imaginary, s->mTwiddles);
  overlapAdd(real, reversed, window, ch->mOutputAccum, n);
  // The first hop of the accumulator has now received its share from each frame that overlaps it,
  // so it is ready for output. It must be copied before the shift overwrites it.
  std::memcpy(ch->mOutFIFO, ch->mOutputAccum, sizeof(float) * step);
  std::memmove(ch->mOutputAccum, ch->mOutputAccum + step, sizeof(float) * (n - step));
  // The next frame adds to this tail, so it has to start from zero.
  std::memset(ch->mOutputAccum + (n - step), 0, sizeof(float) * step);
  // Keeps the newest n - step samples, 768 of 1024, exactly where processChannel expects them when
  // it resumes writing at latency.
  std::memmove(ch->mInFIFO, ch->mInFIFO + step, sizeof(float) * (n - step));
}

void processChannel(State* s, Channel* ch, const float* in, float* out, unsigned length, int stride) {
  float level = 0.0f;
  for (unsigned f = 0; f < length; ++f) level += std::fabs(in[static_cast<size_t>(f) * stride]);
  // Skips the transforms for a silent block. FIFOs, phases and write position stay as they are.
  if (level < kSilence) {
    for (unsigned f = 0; f < length; ++f) out[static_cast<size_t>(f) * stride] = 0.0f;
    return;
  }
  const int n = ch->mFFTSize;
  const int step = n / s->mOverlap;
  const int latency = n - step;
  // In use the write position runs from latency up to n, so 0 can only mean a cleared channel.
  if (ch->mRover == 0) ch->mRover = latency;
  if (ch->mResetPhases) {
    std::memset(ch->mLastPhase, 0, sizeof(ch->mLastPhase));
    std::memset(ch->mSumPhase, 0, sizeof(ch->mSumPhase));
    ch->mResetPhases = 0;
  }
  // Runs of frames up to the end of the FIFO: each frame goes in, the frame one latency older
  // comes out; a full FIFO is a frame to transform.
  for (unsigned f = 0; f < length;) {
    // Never 0, since mRover is below n whenever the loop starts a run. With size 1024 and mRover
    // at 768, a block of 512 frames is split into two runs of 256, each ending in a transform.
    const unsigned run = std::min(length - f, static_cast<unsigned>(n - ch->mRover));
    const float* from = in + static_cast<size_t>(f) * stride;
    float* to = out + static_cast<size_t>(f) * stride;
    float* fifoIn = ch->mInFIFO + ch->mRover;
    // The output FIFO holds a single hop, so its index starts at 0 where the input position starts
    // at latency.
    const float* fifoOut = ch->mOutFIFO + (ch->mRover - latency);
    for (unsigned i = 0; i < run; ++i) {
      fifoIn[i] = from[static_cast<size_t>(i) * stride];
      to[static_cast<size_t>(i) * stride] = fifoOut[i];
    }
    f += run;
    ch->mRover += static_cast<int32_t>(run);
    // Short of a full FIFO the block is used up, and the next one carries on from mRover.
    if (ch->mRover < n) continue;
    ch->mRover = latency;
    processFrame(s, ch, n, step);
  }
}

int pitchRead(TUNE_DSP_STATE* state, float* in, float* out, unsigned length, int channels, int outChannels) {
  if (!in) return TUNE_OK;
  State* s = stateOf<State>(state);
  const uint32_t mask = state->speakermask;
  // Copies the input while there are no channel states, fewer of them than channels, nothing
  // selected, or no FFT size chosen yet; smallestSizeFor does not return less than 256.
  if (!s->mChannelState || s->mNumChannels < channels || !effect::anySelected(mask, channels) ||
      s->mFFTSize < 256) {
    effect::copyBlock(in, out, length, outChannels);
    return TUNE_OK;
  }
  for (int c = 0; c < channels; ++c) {
    if (!effect::selected(mask, c)) {
      // Unselected channels are copied sample by sample, as the block is interleaved.
      for (unsigned f = 0; f < length; ++f) {
        const size_t at = static_cast<size_t>(f) * channels + c;
        out[at] = in[at];
      }
      continue;
    }
    Channel* ch = &s->mChannelState[c];
    // processChannel takes its size from the channel, so the current one is handed over before
    // every block.
    ch->mFFTSize = s->mFFTSize;
    ch->mLog2FFTSize = s->mLog2FFTSize;
    processChannel(s, ch, in + c, out + c, length, channels);
  }
  return TUNE_OK;
}

}  // namespace

// Unlike a unit whose memory is all in its state, this one needs its own release and memory
// callbacks, for the separately allocated channel states.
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
