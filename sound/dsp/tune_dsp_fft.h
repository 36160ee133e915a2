// The process-wide FFT of the spectrum queries: a quarter-wave cosine table with its truncating
// lookup, an in-place radix-2 transform leaving its output in bit-reversed order, six analysis
// windows and the magnitude scaling to 0..1. The chorus and flange keep their own copies of the
// table and use the same lookup.
#pragma once

#include <cmath>
#include <cstdint>

namespace TUNE {

// A quarter cosine wave in 8192 steps: table[k] = cos(k * pi/2 / 8192), table[0] = 1 exactly.
struct CosineTable {
  static constexpr int kSize = 8192;

  void init();
  // cos(2 pi p) for p in turns, by truncating lookup (never interpolated).
  float cosine(float p) const {
    const float position = p * 32768.0f;
    int64_t i = std::fabs(position) < kLargestLookup ? static_cast<int64_t>(position) : 0;
    if (i < 0) i = -i;
    const int index = static_cast<int>(i & 0x7FFF);
    switch (index >> 13) {
      case 0:
        return mCosTab[index];
      case 1:
        return -mCosTab[16383 - index];
      case 2:
        return -mCosTab[index - 16384];
      default:
        return mCosTab[32767 - index];
    }
  }

  // Lookup positions beyond this many table steps are out of any integer's range; they fold to 0.
  static constexpr float kLargestLookup = 9.0e18f;

  float mCosTab[kSize];
};

enum FFTWindow : int {
  kFFTWindowRectangle = 0,
  kFFTWindowTriangle = 1,
  kFFTWindowHamming = 2,
  kFFTWindowHanning = 3,
  kFFTWindowBlackman = 4,
  kFFTWindowBlackmanHarris = 5,
};

class DSPFFT {
 public:
  static constexpr int kMaxSize = 16384;

  // Fills the cosine table.
  void init();
  // The transform of the first 2^log2Size pairs of the work buffer; output in bit-reversed order.
  int process(int log2Size);
  // N/2 magnitudes (0..1) of `size` frames of one channel of an interleaved ring, read from
  // `start` and wrapping at `ringLength`. Queries are serialised: the work buffer is shared.
  int getSpectrum(const float* ring, unsigned start, unsigned ringLength, float* out, int size, int channel,
                  int stride, int window);

  float cosine(float p) const { return mTable.cosine(p); }

  float mFFTBuffer[2 * kMaxSize];
  CosineTable mTable;
};

static_assert(sizeof(DSPFFT) == 163840, "the shared FFT object is one 163840-byte block");

// The analysis transform (e^-i) of 2^log2Size interleaved complex pairs, in place, unscaled; the
// output is left in bit-reversed order. Twiddles come from `table`.
void transformBitReversed(float* pairs, int log2Size, const CosineTable& table);

// Bit reversal of v over `bits` bits.
unsigned reverseBits(unsigned v, int bits);

// The twiddles of transformBitReversed for one size, looked up once: group g of every stage turns
// by the table's (cos t, -sin t) with t = reverseBits(2g) / size.
struct FFTTwiddles {
  static constexpr int kMaxSize = 4096;

  void build(int log2Size, const CosineTable& table);

  int mLog2Size = -1;
  float mReal[kMaxSize / 2];
  float mImaginary[kMaxSize / 2];
};

// The transform of transformBitReversed, with the same arithmetic and so the same results, on
// separate real and imaginary arrays of twiddles.mLog2Size points.
void transformBitReversedSplit(float* real, float* imaginary, const FFTTwiddles& twiddles);

}  // namespace TUNE
