// Render time of the same MOD, S3M, XM and IT songs (about 31 s each, 8 tracks) by this player and
// by libopenmpt, alternately in the same run, both to 44.1 kHz float stereo with linear
// interpolation (the library's Amiga resampler emulation off) and the same voice limit (the
// library mixes up to 256 voices; this player is given as many); "ratio" is ours over the library's.
#include <benchmark/benchmark.h>
#include <libopenmpt/libopenmpt.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/path_label.h"
#include "bench/peer_ratio.h"
#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_tracker_song.h"
#include "sound/core/tune.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"

namespace {

constexpr int kRate = 44100;
constexpr size_t kFrames = 4096;
// The most voices the library mixes at once; IT songs here may use as many.
constexpr int kVoiceLimit = 256;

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
  info.maxpolyphony = kVoiceLimit;
  TUNE::SoundI* sound = nullptr;
  // A stream, as music plays: opening measures the song (as the library does) and keeps no
  // buffer for the whole of it.
  const uint32_t mode = TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY | TUNE_STREAMED | TUNE_OPENONLY |
                        TUNE::TrackerSong::kModeAccurateLength;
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
  openmpt_module_set_render_param(module, OPENMPT_MODULE_RENDER_INTERPOLATIONFILTER_LENGTH, 2);  // linear
  openmpt_module_ctl_set_boolean(module, "render.resampler.emulate_amiga", 0);
  static float pcm[kFrames * 2];
  size_t total = 0;
  size_t got;
  while ((got = openmpt_module_read_interleaved_float_stereo(module, kRate, kFrames, pcm)) > 0) total += got;
  openmpt_module_destroy(module);
  return total;
}

const char* const kSongs[] = {"sound_modules/busy.mod", "sound_modules/busy.s3m", "sound_xm/busy.xm",
                              "sound_it/busy.it"};

void BM_TrackerBesideLibopenmpt(benchmark::State& state) {
  const char* name = kSongs[state.range(0)];
  const std::vector<uint8_t> data = loadFile(name);
  if (data.empty()) {
    state.SkipWithError("fixture missing");
    return;
  }
  size_t ours = 0, theirs = 0;
  benchpeer::runBesidePeer(
      state, [&] { benchmark::DoNotOptimize(ours = renderOurs(data)); },
      [&] { benchmark::DoNotOptimize(theirs = renderLibrary(data)); });
  if (ours == 0 || theirs == 0) state.SkipWithError("song did not render");
  state.counters["ours_frames"] = static_cast<double>(ours);
  state.counters["peer_frames"] = static_cast<double>(theirs);
  state.SetLabel(benchpeer::pathLabel(name));
}

BENCHMARK(BM_TrackerBesideLibopenmpt)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->Iterations(11);

}  // namespace

BENCHMARK_MAIN();
