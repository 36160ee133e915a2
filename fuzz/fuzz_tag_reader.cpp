// libFuzzer target: the tag reader on arbitrary bytes from memory. An MPEG sound type lets the tag
// reader run first and the MPEG codec read what it leaves after the leading tags.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_sound_reads.h"
#include "sound/codecs/tune_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  fuzzsound::openReadAndSeek(bytes, TUNE::TUNE_SOUND_TYPE_MPEG);
  return 0;
}
