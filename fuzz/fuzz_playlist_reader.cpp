// libFuzzer target: the playlist reader on arbitrary bytes from memory, each of its five readers
// chosen by the text the input begins with.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_sound_common.h"
#include "sound/codecs/tune_codec.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  if (TUNE::SoundI* sound = fuzzsound::open(bytes.data(), bytes.size(), TUNE_OPENONLY, TUNE::TUNE_SOUND_TYPE_PLAYLIST))
    sound->release();
  return 0;
}
