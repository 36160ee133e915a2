// Cost per sample of each built-in effect unit on 2 and 8 channels, on noise, beside libsox running
// the effect that does the same thing over the same audio in this process, alternately: counters
// ns_per_sample (this unit), reference_ns_per_sample (SoX) and ratio (ours over SoX's, the median
// of the rounds). No SoX figure where SoX has no such effect (the SFX reverb), where its nearest
// effect works otherwise (its echo feeds no signal back, its norm scans the whole input first), or
// where it refuses the case (its flanger takes at most 4 channels). SoX's pitch effect changes the
// rate and leaves the rest to a rate effect, which its command adds: both run here, an octave up,
// as our unit does.
// Beside them, the resonant lowpass's cost on the silence after a signal against its cost on signal.
#include <benchmark/benchmark.h>
#include <sox.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "bench/path_label.h"
#include "bench/peer_ratio.h"
#include "sound/core/tune.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dspi.h"

namespace {

using namespace TUNE;
using Clock = std::chrono::steady_clock;

constexpr int kRate = 44100;
constexpr unsigned kBlock = 1024;

// A SoX effect: its name and arguments.
struct SoxEffect {
  const char* name;
  std::vector<const char*> arguments;
};

struct Effect {
  int kind;
  const char* name;
  std::vector<SoxEffect> reference;  // the SoX chain doing the same, where there is one
  int comparedChannels = 8;          // compared up to this many channels
  int madeChannels = 0;              // a generator's output channels (0: as many as it is given)
  int parameter = -1;                // one of our unit's parameters set to value before the run
  float value = 0.0f;
};

const Effect kEffects[] = {
    {2, "oscillator", {{"synth", {"sine", "220"}}}, 8, 1},  // makes one channel
    {3, "lowpass", {{"lowpass", {"5000"}}, {"lowpass", {"5000"}}}},
    {4, "it_lowpass", {{"lowpass", {"5000"}}}},
    {19, "lowpass_simple", {{"lowpass", {"-1", "5000"}}, {"lowpass", {"-1", "5000"}}}},
    {5, "highpass", {{"highpass", {"5000"}}}},
    {6, "echo", {}},
    {7, "flange", {{"flanger", {}}}},
    {8, "distortion", {{"overdrive", {}}}},
    {9, "normalize", {}},
    {10, "parameq", {{"equalizer", {"8000", "1o", "3"}}}},
    {12, "chorus", {{"chorus", {"0.5", "0.9", "40", "0.5", "0.8", "2", "-s", "40", "0.5", "0.8", "2", "-s", "40",
                                "0.5", "0.8", "2", "-s"}}}},
    {16, "it_echo", {}},
    {17, "compressor", {{"compand", {"0.05,0.05", "-60,-60,-20,-20,0,-10"}}}},
    {21, "tremolo", {{"tremolo", {"5", "50"}}}},
    {11, "pitchshift", {{"pitch", {"1200"}}, {"rate", {}}}, 8, 0, 0, 2.0f},  // 1200 cents: twice the pitch
    {13, "reverb", {{"reverb", {"50", "50", "50"}}}, 2},  // this unit reverberates two channels
    {18, "sfxreverb", {}},
};

// Audio per round, for both.
constexpr size_t kRoundFrames = 2 * kRate;
constexpr size_t kRoundBlocks = (kRoundFrames + kBlock - 1) / kBlock;
constexpr int kRounds = 9;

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


// --- SoX in this process --------------------------------------------------------------------

// The samples the input effect hands out.
struct SoxSource {
  const sox_sample_t* samples;
  size_t count;
  size_t position;
};

SoxSource*& sourceOf(sox_effect_t* effect) {
  return *static_cast<SoxSource**>(effect->priv);
}

int drainSource(sox_effect_t* effect, sox_sample_t* out, size_t* outCount) {
  SoxSource& source = *sourceOf(effect);
  size_t n = std::min(*outCount, source.count - source.position);
  n -= n % effect->out_signal.channels;
  std::memcpy(out, source.samples + source.position, n * sizeof(sox_sample_t));
  source.position += n;
  *outCount = n;
  return n ? SOX_SUCCESS : SOX_EOF;
}

int dropOutput(sox_effect_t*, const sox_sample_t*, sox_sample_t*, size_t* inCount, size_t* outCount) {
  benchmark::ClobberMemory();
  *outCount = 0;
  (void)inCount;  // all taken
  return SOX_SUCCESS;
}

const sox_effect_handler_t kSourceHandler = {"bench_source", nullptr, SOX_EFF_MCHAN, nullptr, nullptr, nullptr,
                                             drainSource,    nullptr, nullptr,       sizeof(SoxSource*)};
const sox_effect_handler_t kSinkHandler = {"bench_sink", nullptr, SOX_EFF_MCHAN, nullptr, nullptr, dropOutput,
                                           nullptr,      nullptr, nullptr,       0};

void startSox() {
  static const bool started = [] {
    sox_globals.verbosity = 0;
    return sox_init() == SOX_SUCCESS;
  }();
  (void)started;
}

// A chain of input, the effects and output, built and started; run once by flow().
class SoxChain {
 public:
  SoxChain(const std::vector<SoxEffect>& effects, int channels, const std::vector<sox_sample_t>& samples)
      : source_{samples.data(), samples.size(), 0} {
    startSox();
    const sox_encodinginfo_t encoding = {SOX_ENCODING_SIGN2, 32, 0.0, sox_option_default, sox_option_default,
                                         sox_option_default, sox_false};
    chain_ = sox_create_effects_chain(&encoding, &encoding);
    sox_signalinfo_t signal = {static_cast<sox_rate_t>(kRate), static_cast<unsigned>(channels), 32,
                               samples.size(), nullptr};
    const sox_signalinfo_t output = signal;
    sox_effect_t* input = sox_create_effect(&kSourceHandler);
    sourceOf(input) = &source_;
    ok_ = add(input, signal, output);
    for (const SoxEffect& e : effects) {
      const sox_effect_handler_t* handler = sox_find_effect(e.name);
      if (!ok_ || !handler) {
        ok_ = false;
        break;
      }
      sox_effect_t* effect = sox_create_effect(handler);
      std::vector<char*> arguments;
      for (const char* a : e.arguments) arguments.push_back(const_cast<char*>(a));
      if (sox_effect_options(effect, static_cast<int>(arguments.size()), arguments.data()) != SOX_SUCCESS) {
        std::free(effect);
        ok_ = false;
        break;
      }
      ok_ = add(effect, signal, output);
    }
    if (ok_) ok_ = add(sox_create_effect(&kSinkHandler), signal, output);
  }
  ~SoxChain() { sox_delete_effects_chain(chain_); }

  bool ok() const { return ok_; }
  // An effect that ends its output early (the generator) ends the flow with SOX_EOF.
  bool flow() {
    const int status = sox_flow_effects(chain_, nullptr, nullptr);
    return status == SOX_SUCCESS || status == SOX_EOF;
  }

 private:
  bool add(sox_effect_t* effect, sox_signalinfo_t& signal, const sox_signalinfo_t& output) {
    const bool added = sox_add_effect(chain_, effect, &signal, &output) == SOX_SUCCESS;
    std::free(effect);
    return added;
  }

  SoxSource source_;
  sox_effects_chain_t* chain_ = nullptr;
  bool ok_ = false;
};

std::vector<sox_sample_t> soxSamples(const std::vector<float>& values) {
  std::vector<sox_sample_t> samples(values.size());
  for (size_t i = 0; i < values.size(); ++i)
    samples[i] = static_cast<sox_sample_t>(static_cast<double>(values[i]) * SOX_SAMPLE_MAX);
  return samples;
}

// --- the benchmark ----------------------------------------------------------------------------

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
  if (effect.parameter >= 0) {
    float set = 0.0f;
    if (unit->setParameter(effect.parameter, effect.value) != TUNE_OK ||
        unit->getParameter(effect.parameter, &set, nullptr, 0) != TUNE_OK || set != effect.value) {
      state.SkipWithError("the unit's parameter could not be set");
      return;
    }
  }
  system->flushDSPConnectionRequests(true);
  const std::vector<float> input = noise(kRoundBlocks * kBlock * channels);
  std::vector<float> output(static_cast<size_t>(kBlock) * channels);
  unit->mState.speakermask = 0xFFFFFFFFu;
  const auto runOurs = [&] {
    for (size_t b = 0; b < kRoundBlocks; ++b) {
      unit->mState.instance = unit;
      unit->mDescription.read(&unit->mState, const_cast<float*>(input.data()) + b * kBlock * channels,
                              output.data(), kBlock, channels, channels);
      benchmark::DoNotOptimize(output.data());
    }
  };
  const int made = effect.madeChannels ? effect.madeChannels : channels;
  const double oursSamples = static_cast<double>(kRoundBlocks * kBlock * made);
  const std::vector<sox_sample_t> peerInput =
      soxSamples(std::vector<float>(input.begin(), input.begin() + static_cast<long>(kRoundFrames * made)));
  const double peerSamples = static_cast<double>(peerInput.size());
  bool compared = !effect.reference.empty() && channels <= effect.comparedChannels &&
                  SoxChain(effect.reference, made, peerInput).ok();

  runOurs();  // warm up
  benchpeer::PairedTimes times;
  std::vector<double> oursTimes;
  bool oursFirst = true;
  for (auto _ : state) {
    double ours = 0.0;
    if (oursFirst || !compared) ours = benchpeer::secondsOf(runOurs) / oursSamples;
    if (compared) {
      SoxChain chain(effect.reference, made, peerInput);
      bool flowed = false;
      const double peer = benchpeer::secondsOf([&] { flowed = chain.flow(); }) / peerSamples;
      if (!oursFirst) ours = benchpeer::secondsOf(runOurs) / oursSamples;
      if (flowed) times.add(ours, peer);
      compared = flowed;
    }
    oursTimes.push_back(ours);
    oursFirst = !oursFirst;
  }
  unit->release(false);
  state.SetLabel(benchpeer::pathLabel(effect.name));
  state.counters["ns_per_sample"] = benchpeer::quantile(oursTimes, 0.5) * 1e9;
  if (compared) {
    state.counters["reference_ns_per_sample"] = times.peerMedian() * 1e9;
    times.reportRatio(state);
  }
}

void effectArguments(benchmark::internal::Benchmark* benchmark) {
  for (int i = 0; i < static_cast<int>(sizeof kEffects / sizeof kEffects[0]); ++i) {
    for (int channels : {2, 8}) benchmark->Args({i, channels});
  }
}

BENCHMARK(BM_Effect)->Apply(effectArguments)->Unit(benchmark::kMillisecond)->Iterations(kRounds);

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
  state.SetLabel(benchpeer::pathLabel(afterSilence ? "silence after signal" : "signal"));
}

BENCHMARK(BM_LowpassSilenceAfterSignal)->Arg(0)->Arg(1)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
