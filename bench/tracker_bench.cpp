// Render time of the same MOD, S3M and IT songs (about 30 s each, 8 tracks) by this player and by
// libopenmpt, in the same run, both to 44.1 kHz float stereo: the ratio of the two is the figure
// to watch.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_tracker_song.h"
#include "sound/core/tune.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"

namespace {

constexpr int kRate = 44100;
constexpr size_t kFrames = 4096;

// A fixture file by its path under the fixture folder.
std::vector<uint8_t> loadFile(const std::string& name) {
  const char* folder = std::getenv("AL_FIXTURE_DIR");
  const std::string path = std::string(folder ? folder : AL_FIXTURE_DIR) + "/" + name;
  std::vector<uint8_t> data;
  FILE* file = std::fopen(path.c_str(), "rb");
  if (!file) return data;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0) data.insert(data.end(), buffer, buffer + got);
  std::fclose(file);
  return data;
}

TUNE::SystemI* system() {
  static TUNE::SystemI* instance = [] {
    TUNE::System* handle = nullptr;
    TUNE::SystemI* made = nullptr;
    TUNE_System_Create(&handle);
    TUNE_System_SetOutput(handle, TUNE_OUTPUTTYPE_NOSOUND_NRT);
    TUNE::System::validate(handle, &made);
    made->mOutputRate = kRate;
    TUNE_System_Init(handle, 8, TUNE_INIT_STREAMS_IN_UPDATE, nullptr);
    return made;
  }();
  return instance;
}

size_t renderOurs(const std::vector<uint8_t>& data) {
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(data.size());
  TUNE::SoundI* sound = nullptr;
  const uint32_t mode = TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY | TUNE_OPENONLY | TUNE::TrackerSong::kModeLength;
  if (system()->createSound(data.data(), mode, &info, &sound) != TUNE_OK) return 0;
  uint32_t length = 0;
  sound->mCodec->getLength(&length, TUNE_TIMEUNIT_PCM);
  static float pcm[kFrames * 2];
  size_t total = 0;
  while (total < length) {
    uint32_t got = 0;
    sound->readData(pcm, sizeof(pcm), &got);
    if (got == 0) break;
    total += got / (2 * sizeof(float));
  }
  sound->release();
  return total;
}

size_t renderLibrary(const std::vector<uint8_t>& data) {
  openmpt_module* module = openmpt_module_create_from_memory2(data.data(), data.size(), nullptr, nullptr, nullptr,
                                                             nullptr, nullptr, nullptr, nullptr);
  if (!module) return 0;
  static float pcm[kFrames * 2];
  size_t total = 0;
  size_t got;
  while ((got = openmpt_module_read_interleaved_float_stereo(module, kRate, kFrames, pcm)) > 0) total += got;
  openmpt_module_destroy(module);
  return total;
}

void run(benchmark::State& state, const char* name, size_t (*render)(const std::vector<uint8_t>&)) {
  const std::vector<uint8_t> data = loadFile(name);
  if (data.empty()) {
    state.SkipWithError("fixture missing");
    return;
  }
  size_t frames = 0;
  for (auto _ : state) {
    frames = render(data);
    benchmark::DoNotOptimize(frames);
  }
  if (frames == 0) state.SkipWithError("song did not render");
  state.counters["frames"] = static_cast<double>(frames);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * frames));
}

void BM_ModOurs(benchmark::State& state) { run(state, "sound_modules/busy.mod", renderOurs); }
void BM_ModLibrary(benchmark::State& state) { run(state, "sound_modules/busy.mod", renderLibrary); }
void BM_S3MOurs(benchmark::State& state) { run(state, "sound_modules/busy.s3m", renderOurs); }
void BM_S3MLibrary(benchmark::State& state) { run(state, "sound_modules/busy.s3m", renderLibrary); }
void BM_ITOurs(benchmark::State& state) { run(state, "sound_it/busy.it", renderOurs); }
void BM_ITLibrary(benchmark::State& state) { run(state, "sound_it/busy.it", renderLibrary); }

BENCHMARK(BM_ModOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ModLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_S3MOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_S3MLibrary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ITOurs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ITLibrary)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
