// libFuzzer target: the DLS reader on arbitrary bytes, as tables and as a sound whose waves are
// read as subsounds.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "fuzz/fuzz_sound_common.h"
#include "sound/codecs/tune_codec.h"
#include "sound/core/tune_soundi.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> bytes(data, data + size);
  TUNE::SoundI* sound = fuzzsound::open(bytes.data(), bytes.size(), TUNE_OPENONLY, TUNE::TUNE_SOUND_TYPE_DLS);
  if (!sound) return 0;
  int count = 0;
  sound->getNumSubSounds(&count);
  for (int i = 0; i < count && i < 16; ++i) {
    TUNE::SoundI* wave = nullptr;
    if (sound->getSubSound(i, &wave) != TUNE_OK || !wave) continue;
    unsigned char pcm[256];
    uint32_t got = 0;
    wave->seekData(0);
    wave->readData(pcm, sizeof(pcm), &got);
  }
  sound->release();
  return 0;
}
