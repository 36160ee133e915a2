// Opens the bytes as an opened-only sound of one sound type, reads some data, seeks to the middle
// and reads again: what the small codecs' fuzz targets run on every input.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "fuzz/fuzz_sound_common.h"

namespace fuzzsound {

// A seek a few frames in: a seek to the middle of a long stream made the readers that find frames
// one by one (MPEG above all) walk and decode half the input again for every input.
constexpr uint32_t kSeekLimitPcm = 8192;

inline void openReadAndSeek(const std::vector<uint8_t>& bytes, int type) {
  TUNE::SoundI* sound = open(bytes.data(), bytes.size(), TUNE_OPENONLY, type);
  if (!sound) return;
  std::vector<uint8_t> pcm(4096);
  uint32_t got = 0;
  sound->readData(pcm.data(), static_cast<uint32_t>(pcm.size()), &got);
  uint32_t length = 0;
  sound->getLength(&length, TUNE_TIMEUNIT_PCM);
  sound->seekData(std::min(length / 2, kSeekLimitPcm));
  sound->readData(pcm.data(), static_cast<uint32_t>(pcm.size()), &got);
  sound->release();
}

}  // namespace fuzzsound
