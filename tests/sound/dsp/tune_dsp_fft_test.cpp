// The shared FFT: its cosine lookup, spectra of sines under each window, silence, ring wrapping,
// sizes, and queries from two threads at once.
#include "sound/dsp/tune_dsp_fft.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/tune_globals.h"
#include "tests/sound/dsp/effect_test_support.h"

namespace tunetest {
namespace {

using namespace TUNE;

constexpr unsigned kRing = 16384;

class FFTTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(gGlobal->getFFT(&mFFT), TUNE_OK); }

  // A ring of `channels` interleaved channels; channel `channel` holds a full-scale sine of `bin`
  // cycles per `size` frames starting at frame `start`, the others noise.
  static std::vector<float> ring(int size, int bin, unsigned start, int channels = 2, int channel = 1) {
    std::vector<float> values(static_cast<size_t>(kRing) * channels);
    uint32_t seed = 99;
    for (float& v : values) {
      seed = seed * 1664525u + 1013904223u;
      v = static_cast<float>(seed >> 8) / 8388608.0f - 1.0f;
    }
    for (int i = 0; i < size; ++i) {
      const unsigned frame = (start + i) % kRing;
      values[static_cast<size_t>(frame) * channels + channel] =
          static_cast<float>(std::sin(2.0 * kPi * bin * i / size));
    }
    return values;
  }

  DSPFFT* mFFT = nullptr;
};

TEST_F(FFTTest, TheSharedObjectIsMadeOnceWithItsTable) {
  DSPFFT* again = nullptr;
  ASSERT_EQ(gGlobal->getFFT(&again), TUNE_OK);
  EXPECT_EQ(again, mFFT);
  EXPECT_EQ(gGlobal->getFFT(nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mFFT->mTable.mCosTab[0], 1.0f);
  EXPECT_FLOAT_EQ(mFFT->mTable.mCosTab[4096], std::cos(4096.0f * 1.5707964f * 0.00012207031f));
  // Its block is of the mixing layer's memory kind, the word before the block.
  uint32_t kind = 0;
  std::memcpy(&kind, reinterpret_cast<const unsigned char*>(mFFT) - 4, sizeof kind);
  EXPECT_EQ(kind, 0x200000u);
}

TEST_F(FFTTest, TheCosineLookupTruncatesAndFoldsEveryQuadrant) {
  const CosineTable& table = mFFT->mTable;
  EXPECT_EQ(table.cosine(0.0f), 1.0f);
  EXPECT_EQ(table.cosine(0.25f), -table.mCosTab[16383 - 8192]);
  EXPECT_LT(table.cosine(0.25f), 0.0f);
  EXPECT_GT(table.cosine(0.25f), -1e-3f);
  // Inside each quadrant the entry is the folded index's own: i = trunc(p * 32768) (9830 for 0.3,
  // 3276 for 0.1), read from 16383 - i, i - 16384 and 32767 - i in quadrants 1 to 3.
  const struct {
    float p;
    int entry;
    float sign;
  } kQuadrants[] = {{0.1f, 3276, 1},
                    {0.3f, 16383 - 9830, -1},
                    {-0.3f, 16383 - 9830, -1},
                    {0.6f, 19660 - 16384, -1},
                    {0.9f, 32767 - 29491, 1}};
  for (const auto& q : kQuadrants) EXPECT_EQ(table.cosine(q.p), q.sign * table.mCosTab[q.entry]) << q.p;
  for (double p = -3.0; p < 3.0; p += 0.0137) {
    ASSERT_NEAR(table.cosine(static_cast<float>(p)), std::cos(2.0 * kPi * p), 5e-4) << p;
  }
  // Far beyond any integer's range the lookup still answers.
  EXPECT_TRUE(std::isfinite(table.cosine(1e30f)));
}

TEST_F(FFTTest, ASineAtBinKPeaksAtKUnderEachWindow) {
  const struct {
    int window;
    float peak;  // coherent gain x 0.5 x 2.5, clamped to 1
  } table[] = {{kFFTWindowRectangle, 1.0f},
               {kFFTWindowTriangle, 0.625f},
               {kFFTWindowHamming, 0.675f},
               {kFFTWindowHanning, 0.625f},
               {kFFTWindowBlackman, 0.525f},
               {kFFTWindowBlackmanHarris, 0.4484375f},
               {17, 1.0f}};
  for (const auto& row : table) {
    for (int size : {128, 1024, 16384}) {
      const int bin = size / 8 + 3;
      SCOPED_TRACE(std::to_string(row.window) + " size " + std::to_string(size));
      const std::vector<float> values = ring(size, bin, 0);
      std::vector<float> out(size / 2 + 1, -1.0f);
      ASSERT_EQ(mFFT->getSpectrum(values.data(), 0, kRing, out.data(), size, 1, 2, row.window), TUNE_OK);
      EXPECT_EQ(out[size / 2], -1.0f);  // N/2 values written, no more
      EXPECT_NEAR(out[bin], row.peak, 0.01f);
      // Outside the widest main lobe (four bins each side) only side lobes remain.
      for (int k = 0; k < size / 2; ++k) {
        if (std::abs(k - bin) > 4) {
          ASSERT_LT(out[k], 0.02f) << "bin " << k;
        }
      }
    }
  }
}

// The weight of each window at one frame: a single sample of height N / 2.5 at frame i gives
// w(i / N) in every bin from 1 up (its transform is flat; the imaginary floor reaches bin 0 only).
TEST_F(FFTTest, EachWindowWeighsTheFramesByItsFormula) {
  constexpr int kSize = 128;
  const auto c = [](int k, double p) { return std::cos(2.0 * kPi * k * p); };
  const struct {
    int window;
    std::function<double(double)> weight;
  } table[] = {
      {kFFTWindowRectangle, [](double) { return 1.0; }},
      {kFFTWindowTriangle, [](double p) { return 1.0 - std::fabs(2.0 * p - 1.0); }},
      {kFFTWindowHamming, [&](double p) { return 0.54 - 0.46 * c(1, p); }},
      {kFFTWindowHanning, [&](double p) { return 0.5 * (1.0 - c(1, p)); }},
      {kFFTWindowBlackman, [&](double p) { return 0.42 - 0.5 * c(1, p) + 0.08 * c(2, p); }},
      {kFFTWindowBlackmanHarris,
       [&](double p) { return 0.35875 - 0.48829 * c(1, p) + 0.14128 * c(2, p) - 0.01168 * c(3, p); }},
      {-1, [](double) { return 1.0; }},
  };
  for (const auto& row : table) {
    for (int frame : {0, 5, 16, 32, 45, 64, 80, 96, 127}) {
      SCOPED_TRACE("window " + std::to_string(row.window) + " frame " + std::to_string(frame));
      std::vector<float> values(kRing, 0.0f);
      values[static_cast<size_t>(frame)] = kSize / 2.5f;
      std::vector<float> out(kSize / 2);
      ASSERT_EQ(mFFT->getSpectrum(values.data(), 0, kRing, out.data(), kSize, 0, 1, row.window), TUNE_OK);
      const double expected = std::fabs(row.weight(static_cast<double>(frame) / kSize));
      for (int k : {1, 7, 40, 63}) EXPECT_NEAR(out[k], expected, 1e-3) << "bin " << k;
    }
  }
}

TEST_F(FFTTest, SilenceLeavesOnlyTheImaginaryFloorInBinZero) {
  std::vector<float> silence(kRing, 0.0f);
  std::vector<float> out(512);
  ASSERT_EQ(mFFT->getSpectrum(silence.data(), 0, kRing, out.data(), 1024, 0, 1, kFFTWindowRectangle),
            TUNE_OK);
  EXPECT_NEAR(out[0], 1024 * 2.5e-8, 1e-9);
  for (int k = 1; k < 512; ++k) ASSERT_LT(out[k], 1e-7f);  // rounding only
}

TEST_F(FFTTest, AReadNearTheRingsEndWrapsToItsStart) {
  const std::vector<float> wrapped = ring(1024, 40, kRing - 100);
  const std::vector<float> straight = ring(1024, 40, 500);
  std::vector<float> a(512), b(512);
  ASSERT_EQ(mFFT->getSpectrum(wrapped.data(), kRing - 100, kRing, a.data(), 1024, 1, 2, kFFTWindowHanning),
            TUNE_OK);
  ASSERT_EQ(mFFT->getSpectrum(straight.data(), 500, kRing, b.data(), 1024, 1, 2, kFFTWindowHanning), TUNE_OK);
  EXPECT_EQ(a, b);
}

TEST_F(FFTTest, BadArgumentsAreRefused) {
  std::vector<float> values(kRing, 0.0f), out(8);
  EXPECT_EQ(mFFT->getSpectrum(nullptr, 0, kRing, out.data(), 16, 0, 1, 0), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mFFT->getSpectrum(values.data(), kRing, kRing, out.data(), 16, 0, 1, 0), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mFFT->getSpectrum(values.data(), 0, kRing, out.data(), 32768, 0, 1, 0), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mFFT->getSpectrum(values.data(), 0, kRing, out.data(), 16, 1, 1, 0), TUNE_ERR_INVALID_PARAM);
}

// The work buffer is shared: two threads asking at once must each get their own answer.
TEST_F(FFTTest, QueriesFromTwoThreadsDoNotMix) {
  const std::vector<float> low = ring(2048, 50, 0, 1, 0);
  const std::vector<float> high = ring(2048, 700, 0, 1, 0);
  auto ask = [this](const std::vector<float>& values, int bin, bool* ok) {
    std::vector<float> out(1024);
    for (int i = 0; i < 40; ++i) {
      mFFT->getSpectrum(values.data(), 0, kRing, out.data(), 2048, 0, 1, kFFTWindowRectangle);
      if (out[bin] != 1.0f) *ok = false;
    }
  };
  bool lowOk = true, highOk = true;
  std::thread first(ask, std::cref(low), 50, &lowOk);
  std::thread second(ask, std::cref(high), 700, &highOk);
  first.join();
  second.join();
  EXPECT_TRUE(lowOk);
  EXPECT_TRUE(highOk);
}

}  // namespace
}  // namespace tunetest
