/*
 * Turns a stretch of an interleaved sample ring into spectrum magnitudes. getSpectrum windows one
 * channel into the shared work buffer, transforms it in place and reads the bins back through
 * reverseBits, because the transform leaves them in bit-reversed order. The cosine table feeds
 * both the windows and the twiddles, so DSPFFT::init must run before a query. A second form of the
 * transform works on split arrays with twiddles built beforehand.
 */
#include "sound/dsp/tune_dsp_fft.h"

#include <cmath>
#include <cstdint>
#include <mutex>

#include "sound/core/tune_result.h"
#include "standin/vector_level.h"

namespace TUNE {

namespace {

// The imaginary part every gathered sample gets.
constexpr float kImaginaryFloor = 1e-8f;
constexpr float kMagnitudeScale = 2.5f;

// Spectrum queries come from any caller thread and share one work buffer.
std::mutex gSpectrumLock;

// p runs from 0 to just under 1 across the block. Hanning gives 0 at p = 0 and 1 at p = 0.5; an
// unknown window number weighs everything by 1, like the rectangle.
float windowWeight(const CosineTable& table, int window, float p) {
  switch (window) {
    case kFFTWindowTriangle:
      return 1.0f - std::fabs(2.0f * p - 1.0f);
    case kFFTWindowHamming:
      return 0.54f - 0.46f * table.cosine(p);
    case kFFTWindowHanning:
      return 0.5f * (1.0f - table.cosine(p));
    case kFFTWindowBlackman:
      return 0.42f - 0.5f * table.cosine(p) + 0.08f * table.cosine(2.0f * p);
    case kFFTWindowBlackmanHarris:
      return 0.35875f - 0.48829f * table.cosine(p) + 0.14128f * table.cosine(2.0f * p) -
             0.01168f * table.cosine(3.0f * p);
    default:
      return 1.0f;
  }
}

}  // namespace

void CosineTable::init() {
  mCosTab[0] = 1.0f;
  for (int k = 1; k < kSize; ++k) {
    mCosTab[k] = std::cos(static_cast<float>(k) * 1.5707964f * 0.00012207031f);
  }
}

// Over 3 bits, 1 becomes 4 and 3 becomes 6; higher bits of v are ignored.
unsigned reverseBits(unsigned v, int bits) {
  unsigned result = 0;
  for (int b = 0; b < bits; ++b) {
    result = result * 2 + (v & 1u);
    v >>= 1;
  }
  return result;
}

void DSPFFT::init() {
  mTable.init();
}

void transformBitReversed(float* pairs, int log2Size, const CosineTable& table) {
  const int size = 1 << log2Size;
  int span = size / 2;
  int groups = 1;
  for (int stage = 0; stage < log2Size; ++stage) {
    for (int g = 0; g < groups; ++g) {
      const int first = 2 * span * g;
      // first / span is 2g in every stage. For size 8, group 1 reverses 2 to 2, so t = 0.25 and
      // the twiddle is -i.
      const float t = static_cast<float>(reverseBits(static_cast<unsigned>(first / span), log2Size)) /
                      static_cast<float>(size);
      const float wr = table.cosine(t);
      // A cosine a quarter turn back is a sine, so one table serves both parts; the lookup accepts
      // the negative argument.
      const float wi = -table.cosine(t - 0.25f);
      for (int k = first; k < first + span; ++k) {
        float* x = pairs + 2 * k;
        float* y = pairs + 2 * (k + span);
        // Both products are taken before y is overwritten, and y is written before x changes,
        // since it needs the old x.
        const float ur = wr * y[0] - wi * y[1];
        const float ui = wr * y[1] + wi * y[0];
        y[0] = x[0] - ur;
        y[1] = x[1] - ui;
        x[0] += ur;
        x[1] += ui;
      }
    }
    groups *= 2;
    span /= 2;
  }
}

// A group's twiddle does not depend on the stage, so a stage of n groups uses the first n entries.
// log2Size may be at most 12, as the arrays hold 2048 entries.
void FFTTwiddles::build(int log2Size, const CosineTable& table) {
  mLog2Size = log2Size;
  const int size = 1 << log2Size;
  for (int g = 0; g < size / 2; ++g) {
    const float t = static_cast<float>(reverseBits(static_cast<unsigned>(2 * g), log2Size)) / static_cast<float>(size);
    mReal[g] = table.cosine(t);
    mImaginary[g] = -table.cosine(t - 0.25f);
  }
}

namespace {

// One stage's butterflies: `groups` groups of `span`, each with its own twiddle. Built for each
// vector level; the file has no fused multiply-adds, so every build gives the same results.
template <standin::VectorLevel>
[[gnu::always_inline]] inline void butterfliesAt(float* real, float* imaginary, const FFTTwiddles& twiddles,
                                                 int groups, int span) {
  for (int g = 0; g < groups; ++g) {
    const float wr = twiddles.mReal[g], wi = twiddles.mImaginary[g];
    // The restrict promise holds only while real and imaginary are separate arrays; the x and y
    // halves of a group never overlap.
    float* __restrict xr = real + 2 * span * g;
    float* __restrict xi = imaginary + 2 * span * g;
    float* __restrict yr = xr + span;
    float* __restrict yi = xi + span;
    for (int k = 0; k < span; ++k) {
      const float ur = wr * yr[k] - wi * yi[k];
      const float ui = wr * yi[k] + wi * yr[k];
      yr[k] = xr[k] - ur;
      yi[k] = xi[k] - ui;
      xr[k] += ur;
      xi[k] += ui;
    }
  }
}

VECTOR_LEVEL_BUILDS(butterflies,
                    (float* real, float* imaginary, const FFTTwiddles& twiddles, int groups, int span),
                    butterfliesAt, (real, imaginary, twiddles, groups, span))

}  // namespace

// build must have run first, because mLog2Size starts at -1. Size 8 takes the stages 1 x 4, 2 x 2
// and 4 x 1 (groups x span).
void transformBitReversedSplit(float* real, float* imaginary, const FFTTwiddles& twiddles) {
  const int size = 1 << twiddles.mLog2Size;
  for (int groups = 1, span = size / 2; span >= 1; groups *= 2, span /= 2)
    butterflies(real, imaginary, twiddles, groups, span);
}

int DSPFFT::process(int log2Size) {
  if (log2Size < 0 || (1 << log2Size) > kMaxSize) return TUNE_ERR_INVALID_PARAM;
  transformBitReversed(mFFTBuffer, log2Size, mTable);
  return TUNE_OK;
}

int DSPFFT::getSpectrum(const float* ring, unsigned start, unsigned ringLength, float* out, int size,
                        int channel, int stride, int window) {
  if (!ring || !out || size < 1 || size > kMaxSize || ringLength == 0 || start >= ringLength || channel < 0 ||
      stride < 1 || channel >= stride) {
    return TUNE_ERR_INVALID_PARAM;
  }
  // Held until the results are copied out, since they stay in the shared buffer until then.
  std::lock_guard<std::mutex> guard(gSpectrumLock);
  int log2Size = 0;
  for (int n = size; n > 1; n >>= 1) ++log2Size;

  unsigned frame = start;
  // The transform is unscaled, so dividing by the size here keeps levels comparable between sizes.
  const float scale = 1.0f / static_cast<float>(size);
  for (int i = 0; i < size; ++i) {
    const float p = static_cast<float>(i) / static_cast<float>(size);
    const float x = ring[static_cast<size_t>(channel) + static_cast<size_t>(stride) * frame];
    mFFTBuffer[2 * i] = windowWeight(mTable, window, p) * x * scale;
    mFFTBuffer[2 * i + 1] = kImaginaryFloor;
    frame = frame + 1 >= ringLength ? 0 : frame + 1;
  }
  process(log2Size);
  for (int k = 0; k < size / 2; ++k) {
    // For size 8, bin 1 sits at pair 4.
    const unsigned b = reverseBits(static_cast<unsigned>(k), log2Size);
    const float re = mFFTBuffer[2 * b];
    const float im = mFFTBuffer[2 * b + 1];
    // A sine of amplitude 0.4 centred on a bin, with the rectangle window, has magnitude 0.2 and
    // reports about 0.5; at full scale 1.25 is cut to 1.
    const float magnitude = std::sqrt(re * re + im * im) * kMagnitudeScale;
    out[k] = magnitude > 1.0f ? 1.0f : magnitude;
  }
  return TUNE_OK;
}

}  // namespace TUNE
