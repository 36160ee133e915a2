// libFuzzer target: the Ogg Vorbis reader (its stream set-up and comment splitting) on arbitrary
// bytes from memory, as an opened-only sound read, sought to its middle and back to its start,
// and read after each seek. Seeks in Ogg find their page by bisection, so even the middle of a
// long stream costs a few page reads.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_sound_common.h"
#include "sound/codecs/tune_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The bytes live in their own block, so reads past them are caught.
  std::vector<uint8_t> bytes(data, data + size);
  TUNE::SoundI* sound =
      fuzzsound::open(bytes.data(), bytes.size(), TUNE_OPENONLY, TUNE::TUNE_SOUND_TYPE_OGGVORBIS);
  if (!sound) return 0;
  std::vector<uint8_t> pcm(4096);
  uint32_t got = 0;
  sound->readData(pcm.data(), static_cast<uint32_t>(pcm.size()), &got);
  uint32_t length = 0;
  sound->getLength(&length, TUNE_TIMEUNIT_PCM);
  for (uint32_t target : {length / 2, 0u}) {
    sound->seekData(target);
    sound->readData(pcm.data(), static_cast<uint32_t>(pcm.size()), &got);
  }
  sound->release();
  return 0;
}
