// Bytes in memory as the read and seek hooks the DLS and MIDI readers take, and the fixtures of
// tools/fixtures/sound_midi.py.
#pragma once

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "sound/codecs/tune_dls_collection.h"

namespace miditest {

// source() hands out the address of this object and the size at that moment, so fill bytes first
// and keep the object in place while the source is in use.
struct MemorySource {
  std::vector<unsigned char> bytes;
  uint32_t position = 0;

  static TUNE_RESULT read(void* handle, void* buffer, uint32_t size, uint32_t* got) {
    auto* self = static_cast<MemorySource*>(handle);
    const uint32_t total = static_cast<uint32_t>(self->bytes.size());
    // A read past the end gives what is left: 4 bytes asked at position 8 of 10 copy 2, report 2
    // and return TUNE_ERR_FILE_EOF.
    const uint32_t n = self->position < total ? std::min(size, total - self->position) : 0;
    if (n) std::memcpy(buffer, self->bytes.data() + self->position, n);
    self->position += n;
    if (got) *got = n;
    return n == size ? TUNE_OK : TUNE_ERR_FILE_EOF;
  }
  static TUNE_RESULT seek(void* handle, uint32_t position) {
    auto* self = static_cast<MemorySource*>(handle);
    // Seeking exactly to the end is allowed, and a refused seek leaves the position unchanged.
    if (position > self->bytes.size()) return TUNE_ERR_FILE_COULDNOTSEEK;
    self->position = position;
    return TUNE_OK;
  }
  TUNE::DlsSource source() {
    return TUNE::DlsSource{this, read, seek, static_cast<uint32_t>(bytes.size())};
  }
};

// A file that cannot be opened gives an empty vector.
inline std::vector<unsigned char> fixture(const std::string& name) {
  std::ifstream in(std::string(AL_IN_BUILD("fixtures/sound_midi/")) + name, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace miditest
