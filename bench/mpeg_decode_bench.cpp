// Decode time of the same MP3 and MP2 files by this decoder and by libmpg123,
// in the same run: the ratio of the two is the figure to watch.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "sound/codecs/mpeg_decoder.h"
#include "sound/codecs/mpeg_stream.h"

namespace {

std::string fixtureFolder() {
  const char* folder = std::getenv("AL_FIXTURE_DIR");
  return std::string(folder ? folder : AL_FIXTURE_DIR) + "/mpeg_audio/";
}

std::vector<uint8_t> loadFile(const std::string& name) {
  std::vector<uint8_t> data;
  FILE* file = std::fopen((fixtureFolder() + name).c_str(), "rb");
  if (!file) return data;
  uint8_t buffer[65536];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof(buffer), file)) > 0)
    data.insert(data.end(), buffer, buffer + got);
  std::fclose(file);
  return data;
}

size_t decodeOurs(const std::vector<uint8_t>& data) {
  auto decoder = std::make_unique<TUNE::MpegDecoder>();
  TUNE::mpegResetDecoder(*decoder);
  TUNE::MpegMemorySource source(data.data(), data.size());
  TUNE::MpegStreamInfo info;
  if (TUNE::mpegFindFirstFrame(source, 0, data.size(), true, decoder->context, info) != TUNE_OK) return 0;
  decoder->context.latchedLayer = 0;
  source.seek(info.dataStart);
  static int16_t pcm[TUNE::kMpegMaxFramePcmBytes / 2];
  size_t total = 0;
  uint32_t bytes = 0;
  while (TUNE::mpegReadFrame(*decoder, source, pcm, std::size(pcm), &bytes) == TUNE_OK) total += bytes;
  return total;
}

size_t decodeLibrary(const std::vector<uint8_t>& data) {
  mpg123_handle* handle = mpg123_new(nullptr, nullptr);
  if (!handle) return 0;
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_format_none(handle);
  const long* rates = nullptr;
  size_t rateCount = 0;
  mpg123_rates(&rates, &rateCount);
  for (size_t i = 0; i < rateCount; ++i) {
    mpg123_format(handle, rates[i], MPG123_MONO | MPG123_STEREO, MPG123_ENC_SIGNED_16);
  }
  size_t total = 0;
  if (mpg123_open_feed(handle) == MPG123_OK && mpg123_feed(handle, data.data(), data.size()) == MPG123_OK) {
    static unsigned char pcm[1 << 16];
    for (;;) {
      size_t done = 0;
      const int result = mpg123_read(handle, pcm, sizeof(pcm), &done);
      total += done;
      if (result != MPG123_OK && result != MPG123_NEW_FORMAT) break;
    }
  }
  mpg123_delete(handle);
  return total;
}

template <size_t (*Decode)(const std::vector<uint8_t>&)>
void decodeFile(benchmark::State& state, const char* name) {
  const std::vector<uint8_t> data = loadFile(name);
  if (data.empty()) {
    state.SkipWithError("fixture missing");
    return;
  }
  size_t produced = 0;
  for (auto _ : state) {
    produced = Decode(data);
    benchmark::DoNotOptimize(produced);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(produced));
}

void BM_Mp3Ours(benchmark::State& state) {
  decodeFile<decodeOurs>(state, "l3_44100_stereo.mp3");
}
void BM_Mp3Library(benchmark::State& state) {
  decodeFile<decodeLibrary>(state, "l3_44100_stereo.mp3");
}
void BM_Mp2Ours(benchmark::State& state) {
  decodeFile<decodeOurs>(state, "l2_44100_stereo_crc.mp2");
}
void BM_Mp2Library(benchmark::State& state) {
  decodeFile<decodeLibrary>(state, "l2_44100_stereo_crc.mp2");
}

BENCHMARK(BM_Mp3Ours);
BENCHMARK(BM_Mp3Library);
BENCHMARK(BM_Mp2Ours);
BENCHMARK(BM_Mp2Library);

}  // namespace
BENCHMARK_MAIN();
