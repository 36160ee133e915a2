// The linear resampling kernel alone, per source shape and step, at each vector level the
// processor runs: nanoseconds per output frame of 1024-frame runs (a mix block) over a source
// that stays in the cache. No peer: the mixing and tracker benchmarks compare the whole mix.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "bench/path_label.h"
#include "sound/dsp/tune_resample_kernels.h"
#include "standin/vector_level.h"

namespace {

constexpr unsigned kFrames = 1024;

struct Shape {
  const char* name;
  int format;
  int channels;
};

const Shape kShapes[] = {
    {"8-bit mono", TUNE::kResampleFormatPCM8, 1},   {"16-bit mono", TUNE::kResampleFormatPCM16, 1},
    {"8-bit stereo", TUNE::kResampleFormatPCM8, 2}, {"16-bit stereo", TUNE::kResampleFormatPCM16, 2},
    {"float mono", TUNE::kResampleFormatFloat, 1},  {"float stereo", TUNE::kResampleFormatFloat, 2}};

// 44.1 kHz played at 48 kHz (the mixer's common case), a tracker's low note, an octave up and a
// high note, as source frames per output frame.
const struct {
  const char* name;
  float frequency;
  int rate;
} kSteps[] = {{"0.919", 44100.0f, 48000},
              {"0.190", 8363.0f, 44100},
              {"2.000", 88200.0f, 44100},
              {"3.300", 145530.0f, 44100}};

void BM_LinearResample(benchmark::State& state) {
  const Shape& shape = kShapes[state.range(0)];
  const auto& rate = kSteps[state.range(1)];
  const uint64_t step = TUNE::resampleStep(rate.frequency, rate.rate);
  const auto level = static_cast<standin::VectorLevel>(state.range(2));
  if (level > standin::processorVectorLevel()) {
    state.SkipWithError("the processor does not run this level");
    return;
  }
  const standin::VectorLevel before = standin::setVectorLevelCap(level);
  const uint64_t sourceFrames = ((step * kFrames) >> 32) + 2;
  std::vector<float> source(sourceFrames * shape.channels + 16);
  for (size_t n = 0; n < source.size(); ++n) source[n] = static_cast<float>(n % 97) / 97.0f - 0.5f;
  std::vector<uint8_t> bytes(source.size() * 4);
  for (size_t n = 0; n < bytes.size(); ++n) bytes[n] = static_cast<uint8_t>(n * 37 + n / 7);
  const void* data = shape.format == TUNE::kResampleFormatFloat ? static_cast<const void*>(source.data())
                                                                : static_cast<const void*>(bytes.data());
  std::vector<float> out(kFrames * shape.channels);
  for (auto _ : state) {
    uint64_t position = 0x1234'5678;
    TUNE::TUNE_Resampler_Linear(out.data(), kFrames, data, shape.format, &position, step, shape.channels);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * kFrames);
  state.SetLabel(benchpeer::pathLabel(std::string(shape.name) + " step " + rate.name));
  standin::setVectorLevelCap(before);
}

void allCases(benchmark::internal::Benchmark* b) {
  for (int shape = 0; shape < static_cast<int>(std::size(kShapes)); ++shape)
    for (int step = 0; step < static_cast<int>(std::size(kSteps)); ++step)
      for (standin::VectorLevel level : standin::kVectorLevels)
        b->Args({shape, step, static_cast<int>(level)});
}

BENCHMARK(BM_LinearResample)->Apply(allCases)->MinTime(0.1);

}  // namespace

BENCHMARK_MAIN();
