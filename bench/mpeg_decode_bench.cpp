// Decode time of the same MP3 and MP2 files by this decoder and by libmpg123,
// in the same run; the "ratio" counter is ours over the library's. Like for
// like: both skip the encoder's "Info" frame, neither trims the encoder's
// delay, and the sample counts of both are reported. Among the files are
// thirty-two seconds of MP3 and of MP2. Capped below AVX2 (AL_VECTOR_LEVEL),
// the library decodes with its SSE decoder.
#include <benchmark/benchmark.h>
#include <mpg123.h>

#include <cstdio>
#include <cstdlib>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "bench/path_label.h"
#include "bench/peer_ratio.h"
#include "sound/codecs/mpeg_decoder.h"
#include "sound/codecs/mpeg_stream.h"

namespace {

const char* const kFiles[] = {"l3_44100_stereo.mp3", "l3_44100_vbr.mp3", "l3_44100_long.mp3",
                              "l2_44100_stereo_crc.mp2", "l2_44100_long.mp2"};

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

// Bytes of PCM; the stream's "Info" frame is skipped, as the codec does.
size_t decodeOurs(const std::vector<uint8_t>& data) {
  auto decoder = std::make_unique<TUNE::MpegDecoder>();
  TUNE::mpegResetDecoder(*decoder);
  TUNE::MpegMemorySource source(data.data(), data.size());
  TUNE::MpegStreamInfo info;
  if (TUNE::mpegFindFirstFrame(source, 0, data.size(), true, decoder->context, info) != TUNE_OK) return 0;
  TUNE::MpegMeasurement measured;
  if (TUNE::mpegMeasureStream(source, info, data.size(), false, *decoder, measured) != TUNE_OK) return 0;
  TUNE::mpegResetDecoder(*decoder);
  decoder->context.waveChannels = info.channels;
  decoder->context.latchedLayer = 0;
  source.seek(measured.dataStart);
  static int16_t pcm[TUNE::kMpegMaxFramePcmBytes / 2];
  size_t total = 0;
  uint32_t bytes = 0;
  while (TUNE::mpegReadFrame(*decoder, source, pcm, std::size(pcm), &bytes) == TUNE_OK) total += bytes;
  return total;
}

// The library's decoder for our vector level: its AVX one from AVX2 up, its SSE one (what a
// processor without AVX runs) below.
const char* peerDecoder() {
  return standin::vectorLevel() >= standin::VectorLevel::kAvx2 ? nullptr : "x86-64";
}

size_t decodeLibrary(const std::vector<uint8_t>& data) {
  mpg123_handle* handle = mpg123_new(peerDecoder(), nullptr);
  if (!handle) return 0;
  mpg123_param(handle, MPG123_ADD_FLAGS, MPG123_QUIET, 0.0);
  mpg123_param(handle, MPG123_REMOVE_FLAGS, MPG123_GAPLESS, 0.0);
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

void BM_MpegBesideMpg123(benchmark::State& state) {
  const char* name = kFiles[state.range(0)];
  const std::vector<uint8_t> data = loadFile(name);
  if (data.empty()) {
    state.SkipWithError("fixture missing");
    return;
  }
  size_t ours = 0, theirs = 0;
  benchpeer::runBesidePeer(
      state, [&] { benchmark::DoNotOptimize(ours = decodeOurs(data)); },
      [&] { benchmark::DoNotOptimize(theirs = decodeLibrary(data)); });
  state.counters["ours_bytes"] = static_cast<double>(ours);
  state.counters["peer_bytes"] = static_cast<double>(theirs);
  state.SetLabel(benchpeer::pathLabel(name));
}

BENCHMARK(BM_MpegBesideMpg123)->DenseRange(0, std::size(kFiles) - 1)->Unit(benchmark::kMillisecond);

}  // namespace
BENCHMARK_MAIN();
