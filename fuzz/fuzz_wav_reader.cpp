// libFuzzer target: the WAV reader on arbitrary bytes from memory, through sound creation as a
// loaded sample, a compressed sample, an opened-only sample read and sought by hand, and a stream
// refilled to its end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_sound_reads.h"
#include "sound/codecs/tune_codec.h"
#include "sound/core/tune.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"

namespace {

// Only the WAV codec tries the bytes: left to every codec, most of an input's time went to the
// MPEG frame search that scans what the WAV reader refused. The stream's decode buffer is fixed,
// not sized from the rate a header claims.
constexpr unsigned kDecodeBufferSamples = 2048;

TUNE::SoundI* open(const uint8_t* data, size_t size, uint32_t mode) {
  return fuzzsound::open(data, size, mode, TUNE::TUNE_SOUND_TYPE_WAV, kDecodeBufferSamples);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The bytes live in their own block, so reads past them are caught.
  std::vector<uint8_t> bytes(data, data + size);

  fuzzsound::openAsSamples(bytes, TUNE::TUNE_SOUND_TYPE_WAV);

  fuzzsound::openReadAndSeek(bytes, TUNE::TUNE_SOUND_TYPE_WAV);

  if (TUNE::SoundI* sound = open(bytes.data(), bytes.size(), TUNE_STREAMED | TUNE_LOOP_NORMAL)) {
    auto* stream = static_cast<TUNE::Stream*>(sound);
    stream->setLoopCount(1);
    uint32_t offset = 0;
    for (int i = 0; i < 64; ++i) {
      uint32_t done = 0;
      const uint32_t count = 1024;
      if (stream->fill(offset, count, &done, false) != TUNE_OK) break;
      offset += count;
    }
    sound->release();
  }
  return 0;
}
