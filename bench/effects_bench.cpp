// Cost per sample of each built-in effect unit on 2 and 8 channels, on a block of noise, beside SoX
// running its nearest effect over the same 10 s of input (SoX's start-up and file time taken off by a
// run with no effect): counters ns_per_sample (this unit), reference_ns_per_sample (SoX) and their
// ratio; none where SoX has no such effect or refuses the case (its flanger takes at most 4 channels).
// Beside them, the resonant lowpass's cost on the silence after a signal against its cost on signal.
#include <benchmark/benchmark.h>

#include <chrono>
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dspi.h"

namespace {

using namespace TUNE;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr unsigned kBlock = 1024;

struct Effect {
  int kind;
  const char* name;
  const char* reference = nullptr;  // SoX effect arguments, where the comparison is asked for
};

const Effect kEffects[] = {
    {2, "oscillator", "synth sine 220"},
    {3, "lowpass", "lowpass 5000 lowpass 5000"},
    {4, "it_lowpass", "lowpass 5000"},
    {19, "lowpass_simple", "lowpass -1 5000 lowpass -1 5000"},
    {5, "highpass", "highpass 5000"},
    {6, "echo", "echo 1 1 500 0.5"},
    {7, "flange", "flanger"},
    {8, "distortion", "overdrive"},
    {9, "normalize", "norm"},
    {10, "parameq", "equalizer 8000 1o 3"},
    {12, "chorus", "chorus 0.5 0.9 40 0.5 0.8 2 -s 40 0.5 0.8 2 -s 40 0.5 0.8 2 -s"},
    {16, "it_echo", "echo 0.5 0.5 500 0.5"},
    {17, "compressor", "compand 0.05,0.05 -60,-60,-20,-20,0,-10"},
    {21, "tremolo", "tremolo 5 50"},
    {11, "pitchshift", "pitch 1200"},
    {13, "reverb", "reverb 50 50 50"},
    {18, "sfxreverb"},
};

constexpr int kReferenceSeconds = 10;

// One system for every unit; its mix channels allow 8-channel blocks through every effect.
SystemI* effectSystem() {
  static SystemI* system = [] {
    TUNE::System* handle = nullptr;
    SystemI* made = nullptr;
    TUNE_System_Create(&handle);
    TUNE::System::validate(handle, &made);
    TUNE_System_SetOutput(handle, TUNE_OUTPUTTYPE_NOSOUND_NRT);
    made->mOutputRate = kRate;
    made->mMaxInputChannels = 8;
    TUNE_System_Init(handle, 8, TUNE_INIT_STREAMS_IN_UPDATE, nullptr);
    return made;
  }();
  return system;
}

std::vector<float> noise(size_t count) {
  std::vector<float> values(count);
  uint32_t seed = 2024;
  for (float& v : values) {
    seed = seed * 1664525u + 1013904223u;
    v = 0.5f * (static_cast<float>(seed >> 8) / 8388608.0f - 1.0f);
  }
  return values;
}


double secondsOf(const std::string& command) {
  double best = 1e30;
  for (int run = 0; run < 3; ++run) {
    const Clock::time_point start = Clock::now();
    if (std::system(command.c_str()) != 0) return -1.0;
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

// SoX's nanoseconds per sample for an effect, or a negative value when it cannot run.
double referenceNsPerSample(const std::string& effect, int channels) {
  static std::map<std::pair<std::string, int>, double> cache;
  const auto key = std::make_pair(effect, channels);
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  const std::string path = "/tmp/effects_bench_" + std::to_string(channels) + ".raw";
  const size_t samples = static_cast<size_t>(kReferenceSeconds) * kRate * channels;
  if (FILE* file = std::fopen(path.c_str(), "wb")) {
    const std::vector<float> input = noise(samples);
    std::fwrite(input.data(), sizeof(float), input.size(), file);
    std::fclose(file);
  }
  const std::string run = "sox -q -t f32 -r " + std::to_string(kRate) + " -c " + std::to_string(channels) +
                          " " + path + " -t f32 /dev/null ";
  const double bare = secondsOf(run + "2>/dev/null");
  const double with = secondsOf(run + effect + " 2>/dev/null");
  std::remove(path.c_str());
  const double result = bare < 0.0 || with < 0.0 ? -1.0 : std::max(with - bare, 1e-9) * 1e9 / samples;
  cache[key] = result;
  return result;
}

void BM_Effect(benchmark::State& state) {
  const Effect& effect = kEffects[state.range(0)];
  const int channels = static_cast<int>(state.range(1));
  SystemI* system = effectSystem();
  DSPI* unit = nullptr;
  if (system->createDSPByType(effect.kind, &unit) != TUNE_OK) {
    state.SkipWithError("the unit could not be made");
    return;
  }
  if (effect.kind == 6) unit->setParameter(2, static_cast<float>(channels));  // the echo's line width
  system->flushDSPConnectionRequests(true);
  const std::vector<float> input = noise(static_cast<size_t>(kBlock) * channels);
  std::vector<float> output(input.size());
  std::vector<float> in(input);
  unit->mState.speakermask = 0xFFFFFFFFu;
  int64_t samples = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    unit->mState.instance = unit;
    unit->mDescription.read(&unit->mState, in.data(), output.data(), kBlock, channels, channels);
    benchmark::DoNotOptimize(output.data());
    samples += static_cast<int64_t>(kBlock) * channels;
  }
  const double ours = std::chrono::duration<double, std::nano>(Clock::now() - start).count() / samples;
  unit->release(false);
  state.SetItemsProcessed(samples);
  state.SetLabel(effect.name);
  state.counters["ns_per_sample"] = ours;
  if (effect.reference) {
    const double reference = referenceNsPerSample(effect.reference, channels);
    if (reference > 0.0) {
      state.counters["reference_ns_per_sample"] = reference;
      state.counters["ratio"] = ours / reference;
    }
  }
}

void effectArguments(benchmark::internal::Benchmark* benchmark) {
  for (int i = 0; i < static_cast<int>(sizeof kEffects / sizeof kEffects[0]); ++i) {
    for (int channels : {2, 8}) benchmark->Args({i, channels});
  }
}

BENCHMARK(BM_Effect)->Apply(effectArguments)->Unit(benchmark::kMicrosecond);

// The resonant lowpass at its defaults on stereo: its cost per sample on noise (0), and on the
// silence that follows 1 s of noise once 2 s of it have passed (1). Denormal numbers left in the
// filter's state would make the second several times the first.
void BM_LowpassSilenceAfterSignal(benchmark::State& state) {
  constexpr int kChannels = 2;
  const bool afterSilence = state.range(0) != 0;
  SystemI* system = effectSystem();
  DSPI* unit = nullptr;
  if (system->createDSPByType(3, &unit) != TUNE_OK) {
    state.SkipWithError("the unit could not be made");
    return;
  }
  unit->mState.speakermask = 0xFFFFFFFFu;
  std::vector<float> signal = noise(static_cast<size_t>(kBlock) * kChannels);
  std::vector<float> silence(signal.size(), 0.0f);
  std::vector<float> output(signal.size());
  auto run = [&](std::vector<float>& in) {
    unit->mState.instance = unit;
    unit->mDescription.read(&unit->mState, in.data(), output.data(), kBlock, kChannels, kChannels);
  };
  for (unsigned done = 0; done < static_cast<unsigned>(kRate); done += kBlock) run(signal);
  for (unsigned done = 0; afterSilence && done < 2u * kRate; done += kBlock) run(silence);
  std::vector<float>& in = afterSilence ? silence : signal;
  int64_t samples = 0;
  const Clock::time_point start = Clock::now();
  for (auto _ : state) {
    run(in);
    benchmark::DoNotOptimize(output.data());
    samples += static_cast<int64_t>(kBlock) * kChannels;
  }
  state.counters["ns_per_sample"] =
      std::chrono::duration<double, std::nano>(Clock::now() - start).count() / samples;
  unit->release(false);
  state.SetItemsProcessed(samples);
  state.SetLabel(afterSilence ? "silence after signal" : "signal");
}

BENCHMARK(BM_LowpassSilenceAfterSignal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
