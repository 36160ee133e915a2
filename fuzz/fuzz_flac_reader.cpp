// libFuzzer target: the FLAC reader (stream information, comments and frame delivery) on arbitrary bytes from memory, as an opened-only sound read and
// sought by hand.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_sound_reads.h"
#include "sound/codecs/tune_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The bytes live in their own block, so reads past them are caught.
  std::vector<uint8_t> bytes(data, data + size);
  fuzzsound::openReadAndSeek(bytes, TUNE::TUNE_SOUND_TYPE_FLAC);
  return 0;
}
