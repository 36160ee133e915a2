// The point-sampling and linear kernels: scales per format, exact 32.32 positions and a sine
// resampled against a double-precision reference.
#include "sound/dsp/tune_resample_kernels.h"

#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "tests/support/vector_levels.h"

namespace TUNE::test {
namespace {

constexpr double kSineTolerance = 1e-4;
constexpr double kPi = 3.14159265358979323846;

struct KernelCase {
  const char* name;
  int method;
};

const KernelCase kKernels[] = {{"none", kResampleMethodNone}, {"linear", kResampleMethodLinear}};

// The kernel's rule in double precision at the same 32.32 positions.
double referenceAt(const std::vector<int16_t>& source, uint64_t position, int method) {
  const uint64_t i = position >> 32;
  const double a = source[i] / 32768.0;
  if (method == kResampleMethodNone) return a;
  const double f = static_cast<double>(static_cast<uint32_t>(position)) / 4294967296.0;
  return a * (1.0 - f) + source[i + 1] / 32768.0 * f;
}

std::vector<int16_t> sine16(int rate, double frequency, int frames) {
  std::vector<int16_t> out(frames);
  for (int n = 0; n < frames; ++n) {
    out[n] = static_cast<int16_t>(std::lround(32000.0 * std::sin(2.0 * kPi * frequency * n / rate)));
  }
  return out;
}

class KernelTest : public ::testing::TestWithParam<KernelCase> {};

TEST_P(KernelTest, SineTo24kHzMatchesDoubleReference) {
  const int kOutFrames = 24000;  // one second at the output rate
  const std::vector<int16_t> source = sine16(44100, 1000.0, 44100 + 2);
  const uint64_t step = resampleStep(44100.0f, 24000);
  ASSERT_GT(step, kResampleOne);
  std::vector<float> out(kOutFrames);
  uint64_t position = 0;
  // Several calls, as the units make one per run; the position carries between them.
  for (int done = 0; done < kOutFrames; done += 1000) {
    resampleKernel(GetParam().method)(out.data() + done, 1000, source.data(), kResampleFormatPCM16, &position,
                                      step, 1);
  }
  EXPECT_EQ(position, step * kOutFrames);
  double worst = 0.0;
  for (int n = 0; n < kOutFrames; ++n) {
    worst = std::fmax(worst, std::fabs(out[n] - referenceAt(source, step * n, GetParam().method)));
  }
  EXPECT_LT(worst, kSineTolerance);
}

// Where every output position falls on a source frame both kernels reproduce the signal itself.
TEST_P(KernelTest, IntegerStepReproducesTheSine) {
  const std::vector<int16_t> source = sine16(44100, 1000.0, 2 * 4410 + 2);
  std::vector<float> out(4410);
  uint64_t position = 0;
  resampleKernel(GetParam().method)(out.data(), 4410, source.data(), kResampleFormatPCM16, &position,
                                    2 * kResampleOne, 1);
  for (int n = 0; n < 4410; ++n) {
    const double exact = 32000.0 / 32768.0 * std::sin(2.0 * kPi * 1000.0 * (2 * n) / 44100.0);
    ASSERT_NEAR(out[n], exact, kSineTolerance) << n;
  }
}

TEST_P(KernelTest, StereoKeepsChannelsApart) {
  const int16_t source[] = {100, -100, 200, -200, 300, -300, 400, -400};
  float out[6] = {};
  uint64_t position = 0;
  resampleKernel(GetParam().method)(out, 3, source, kResampleFormatPCM16, &position, kResampleOne, 2);
  for (int n = 0; n < 3; ++n) {
    EXPECT_FLOAT_EQ(out[2 * n], (n + 1) * 100 / 32768.0f);
    EXPECT_FLOAT_EQ(out[2 * n + 1], -(n + 1) * 100 / 32768.0f);
  }
}

TEST_P(KernelTest, FormatOutsideTheRangeWritesNothing) {
  const int16_t source[4] = {1, 2, 3, 4};
  for (int format : {0, 6, 10, -1}) {
    float out[2] = {7.0f, 7.0f};
    uint64_t position = 5;
    resampleKernel(GetParam().method)(out, 2, source, format, &position, kResampleOne, 1);
    EXPECT_EQ(out[0], 7.0f) << format;
    EXPECT_EQ(out[1], 7.0f) << format;
    EXPECT_EQ(position, 5u) << format;
  }
}

TEST_P(KernelTest, PositionAdvancesWithoutDrift) {
  const std::vector<float> source(4096, 0.25f);
  std::vector<float> out(1000);
  const uint64_t step = 0x1'2345'6789ull;  // an awkward ratio just above 1.137
  const uint64_t start = 0x0'8000'0001ull;
  uint64_t position = start;
  for (int call = 0; call < 3; ++call) {
    resampleKernel(GetParam().method)(out.data(), 1000, source.data(), kResampleFormatFloat, &position, step,
                                      1);
  }
  EXPECT_EQ(position, start + 3000 * step);
}

INSTANTIATE_TEST_SUITE_P(Kernels, KernelTest, ::testing::ValuesIn(kKernels),
                         [](const ::testing::TestParamInfo<KernelCase>& info) { return info.param.name; });

TEST(ResampleKernels, ScalesEachFormat) {
  const int8_t pcm8[] = {-128, 127};
  const int16_t pcm16[] = {-32768, 16384};
  const uint8_t pcm24[] = {0xFF, 0xFF, 0xFF, 0x00, 0x00, 0x40};
  const int32_t pcm32[] = {INT32_MIN, 0x40000000};
  const float pcmFloat[] = {-3.5f, 0.75f};
  const struct {
    int format;
    const void* data;
    float first;
    float second;
  } table[] = {
      {kResampleFormatPCM8, pcm8, -1.0f, 0.9921875f},
      {kResampleFormatPCM16, pcm16, -1.0f, 0.5f},
      {kResampleFormatPCM24, pcm24, -1.1920929e-7f, 0.5f},
      {kResampleFormatPCM32, pcm32, -1.0f, 0.5f},  // positive scale, unlike the output converter
      {kResampleFormatFloat, pcmFloat, -3.5f, 0.75f},
  };
  for (const auto& row : table) {
    for (TUNE_RESAMPLEFUNC kernel : {TUNE_Resampler_NoInterp, TUNE_Resampler_Linear}) {
      float out[2] = {};
      uint64_t position = 0;
      // The linear kernel reads one frame past the last position: keep it at frame 0 for that.
      const unsigned frames = kernel == TUNE_Resampler_Linear ? 1 : 2;
      kernel(out, frames, row.data, row.format, &position, kResampleOne, 1);
      EXPECT_FLOAT_EQ(out[0], row.first) << row.format;
      if (frames == 2) {
        EXPECT_FLOAT_EQ(out[1], row.second) << row.format;
      }
    }
  }
}

TEST(ResampleKernels, LinearHalfwayIsTheMean) {
  const int16_t source[] = {0, 32767};
  float out = 0.0f;
  uint64_t position = 0x8000'0000ull;
  TUNE_Resampler_Linear(&out, 1, source, kResampleFormatPCM16, &position, kResampleOne, 1);
  EXPECT_NEAR(out, 0.49998474f, 1e-7f);
}

TEST(ResampleKernels, LinearAtStepOneCopiesTheSourceScaled) {
  const int16_t source[] = {0, 1000, -2000, 3000, -4000};
  float out[4] = {};
  uint64_t position = 0;
  TUNE_Resampler_Linear(out, 4, source, kResampleFormatPCM16, &position, kResampleOne, 1);
  for (int n = 0; n < 4; ++n) EXPECT_EQ(out[n], source[n] * 3.0517578e-5f) << n;
}

// The fixed mono and stereo paths (and the vector unit's steps of four to sixteen frames, at every
// vector level the processor runs) give exactly what the plain per-frame, per-channel loop gives,
// for every format, both kernels, steps up and down (a backward play adds a negated step; two
// frames is the longest step the windowed paths take) and frame counts that leave every remainder
// after the steps of four, eight and sixteen frames, and that run the windows to the source's end.
TEST(ResampleKernels, FastPathsEqualThePerFrameLoop) {
  std::vector<uint8_t> source(4 * 3 * 600);
  uint32_t seed = 12345;
  for (uint8_t& byte : source) {
    seed = seed * 1103515245u + 12345u;
    byte = static_cast<uint8_t>(seed >> 23);
  }
  // Float sources must hold ordinary numbers: write small ones over the random bytes.
  std::vector<float> floats(3 * 600);
  for (size_t n = 0; n < floats.size(); ++n) floats[n] = static_cast<float>(source[n]) / 97.0f - 1.3f;
  const uint64_t steps[] = {
      kResampleOne,     0x0'BA2E'8BA2ull,     0x1'D666'6666ull, 0x0'0000'0101ull,
      2 * kResampleOne, 2 * kResampleOne + 1, 0x3'4CCC'CCCCull, ~uint64_t{0x0'BA2E'8BA2ull} + 1};
  al_test::forEachVectorLevel([&](standin::VectorLevel) {
    for (int format = kResampleFormatPCM8; format <= kResampleFormatFloat; ++format) {
      const void* data = format == kResampleFormatFloat ? static_cast<const void*>(floats.data())
                                                        : static_cast<const void*>(source.data());
      for (int channels = 1; channels <= 3; ++channels) {
        for (uint64_t step : steps) {
          for (int method : {kResampleMethodNone, kResampleMethodLinear}) {
            for (unsigned frames : {0u, 1u, 3u, 4u, 7u, 8u, 15u, 16u, 17u, 130u}) {
              // Backward runs start near the end so that they stay inside the source.
              const bool backward = step > (uint64_t{1} << 63);
              const uint64_t start = (backward ? uint64_t{400} << 32 : uint64_t{3} << 32) + 0x1234'5678u;
              if (!backward && ((start + uint64_t{frames} * step) >> 32) + 1 >= 600) continue;
              std::vector<float> fast(frames * channels + 1, -9.0f), plain(frames * channels + 1, -9.0f);
              uint64_t fastPosition = start, plainPosition = start;
              resampleKernel(method)(fast.data(), frames, data, format, &fastPosition, step, channels);
              resamplePerFrame(method, plain.data(), frames, data, format, &plainPosition, step, channels);
              ASSERT_EQ(fastPosition, plainPosition);
              for (size_t n = 0; n < fast.size(); ++n) {
                // Bit for bit: compare the representations, not the values.
                uint32_t a, b;
                std::memcpy(&a, &fast[n], 4);
                std::memcpy(&b, &plain[n], 4);
                ASSERT_EQ(a, b) << "format " << format << " channels " << channels << " step " << step
                                << " method " << method << " frames " << frames << " sample " << n;
              }
            }
          }
        }
      }
    }
  });
}

// A run that ends on the source's last frame reads nothing after it, however many frames the
// kernel takes per step: the source ends where an unreadable page begins.
TEST(ResampleKernels, ARunEndingOnTheLastFrameReadsNothingPastIt) {
  const long page = sysconf(_SC_PAGESIZE);
  void* pages = mmap(nullptr, 2 * page, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  ASSERT_NE(pages, MAP_FAILED);
  ASSERT_EQ(mprotect(static_cast<char*>(pages) + page, page, PROT_NONE), 0);
  char* const end = static_cast<char*>(pages) + page;
  constexpr unsigned kFrames = 100;
  al_test::forEachVectorLevel([&](standin::VectorLevel) {
    for (int format : {kResampleFormatPCM8, kResampleFormatPCM16}) {
      const size_t bytes = format == kResampleFormatPCM8 ? 1 : 2;
      void* source = end - kFrames * bytes;
      for (unsigned n = 0; n < kFrames; ++n) {
        if (format == kResampleFormatPCM8) {
          static_cast<int8_t*>(source)[n] = static_cast<int8_t>(n * 2 - 100);
        } else {
          static_cast<int16_t*>(source)[n] = static_cast<int16_t>(n * 300 - 15000);
        }
      }
      for (uint64_t step : {kResampleOne, uint64_t{0x0'BA2E'8BA2}, uint64_t{0x1'D666'6666}, 2 * kResampleOne,
                            uint64_t{0x0'1000'0000}}) {
        for (int method : {kResampleMethodNone, kResampleMethodLinear}) {
          // As many frames as end on frame kFrames - 2, whose next frame is the last one.
          const unsigned frames = static_cast<unsigned>(((uint64_t{kFrames - 2} << 32) / step) + 1);
          std::vector<float> fast(frames), plain(frames);
          uint64_t fastPosition = 0, plainPosition = 0;
          resampleKernel(method)(fast.data(), frames, source, format, &fastPosition, step, 1);
          resamplePerFrame(method, plain.data(), frames, source, format, &plainPosition, step, 1);
          EXPECT_EQ(fast, plain) << "format " << format << " step " << step << " method " << method;
        }
      }
    }
  });
  munmap(pages, 2 * page);
}

TEST(ResampleKernels, StepIsTakenInSinglePrecision) {
  EXPECT_EQ(resampleStep(44100.0f, 44100), kResampleOne);
  EXPECT_EQ(resampleStep(22050.0f, 44100), kResampleOne / 2);
  EXPECT_EQ(resampleStep(0.0f, 44100), 0u);
  EXPECT_EQ(resampleStep(44100.0f, 0), 0u);
  const float exact = 44100.0f / 24000.0f * 4294967296.0f;
  EXPECT_EQ(resampleStep(44100.0f, 24000), static_cast<uint64_t>(exact));
}

}  // namespace
}  // namespace TUNE::test
