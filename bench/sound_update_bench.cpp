// Wall time of 1,000 updates of an idle sound system on the non-real-time silent output: each
// update mixes one block of 1024 stereo frames through the soundcard unit and drops it.
#include <benchmark/benchmark.h>

#include "sound/core/tune.h"

namespace {

constexpr int kUpdates = 1000;
constexpr int kFrameworkChannels = 32;

void BM_IdleSystemUpdates(benchmark::State& state) {
  TUNE::System* system = nullptr;
  if (TUNE_System_Create(&system) != TUNE_OK ||
      TUNE_System_SetOutput(system, TUNE_OUTPUTTYPE_NOSOUND_NRT) != TUNE_OK ||
      TUNE_System_Init(system, kFrameworkChannels, TUNE_INIT_NORMAL, nullptr) != TUNE_OK) {
    state.SkipWithError("the sound system did not start");
    if (system) TUNE_System_Release(system);
    return;
  }
  for (auto _ : state) {
    for (int i = 0; i < kUpdates; ++i) benchmark::DoNotOptimize(TUNE_System_Update(system));
  }
  state.SetItemsProcessed(state.iterations() * kUpdates);
  TUNE_System_Release(system);
}
BENCHMARK(BM_IdleSystemUpdates)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
