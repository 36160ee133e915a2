// libFuzzer target: the sound bank reader on arbitrary bytes from memory, through sound creation
// as loaded samples, compressed samples, an opened-only bank whose every subsound is sought and
// read by hand, and a stream refilled a little, subsound by subsound and as a sentence.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_sound_common.h"
#include "sound/codecs/tune_codec.h"
#include "sound/core/tune.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"

namespace {

// What one input may cost is bounded by the sound it makes decode: the stream's buffer holds two
// 1024-sample refills, each stream is refilled twice, and four subsounds are streamed.
constexpr unsigned kDecodeBufferSamples = 2048;
constexpr int kRefills = 2;
constexpr int kStreamedSubsounds = 4;

TUNE::SoundI* open(const uint8_t* data, size_t size, uint32_t mode) {
  return fuzzsound::open(data, size, mode, TUNE::TUNE_SOUND_TYPE_TSB, kDecodeBufferSamples);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The bytes live in their own block, so reads past them are caught.
  std::vector<uint8_t> bytes(data, data + size);

  fuzzsound::openAsSamples(bytes, TUNE::TUNE_SOUND_TYPE_TSB);

  if (TUNE::SoundI* sound = open(bytes.data(), bytes.size(), TUNE_OPENONLY)) {
    std::vector<uint8_t> pcm(4096);
    int count = 0;
    sound->getNumSubSounds(&count);
    for (int i = 0; i < count && i < 64; ++i) {
      TUNE::SoundI* sub = nullptr;
      if (sound->getSubSound(i, &sub) != TUNE_OK || !sub) continue;
      uint32_t got = 0;
      sub->seekData(0);
      sub->readData(pcm.data(), static_cast<uint32_t>(pcm.size()), &got);
      sub->seekData(sub->mLength / 2 + 1);
      sub->readData(pcm.data(), static_cast<uint32_t>(pcm.size()), &got);
    }
    sound->release();
  }

  if (TUNE::SoundI* sound = open(bytes.data(), bytes.size(), TUNE_STREAMED)) {
    // Each subsound through the shared stream, then all of them as one sentence.
    auto refill = [](TUNE::SoundI* played) {
      auto* stream = static_cast<TUNE::Stream*>(played);
      uint32_t offset = 0;
      for (int i = 0; i < kRefills; ++i) {
        uint32_t done = 0;
        const uint32_t count = 1024;
        if (stream->fill(offset, count, &done, false) != TUNE_OK) break;
        offset += count;
      }
    };
    refill(sound);
    int count = 0;
    sound->getNumSubSounds(&count);
    for (int i = 0; i < count && i < kStreamedSubsounds; ++i) {
      TUNE::SoundI* sub = nullptr;
      if (sound->getSubSound(i, &sub) == TUNE_OK && sub) refill(sub);
    }
    if (count > 0 && sound->setSubSoundSentence(nullptr, 0) == TUNE_OK) refill(sound);
    sound->release();
  }
  return 0;
}
