// libFuzzer target: the WAV reader on arbitrary bytes from memory, through sound creation as a
// loaded sample, a compressed sample, an opened-only sample read and sought by hand, and a stream
// refilled to its end.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"
#include "sound/core/tune_system.h"

namespace {

TUNE::SystemI* system() {
  static TUNE::SystemI* instance = [] {
    TUNE::System* handle = nullptr;
    TUNE::SystemI* made = nullptr;
    TUNE_System_Create(&handle);
    TUNE_System_SetOutput(handle, TUNE_OUTPUTTYPE_NOSOUND_NRT);
    TUNE_System_Init(handle, 8, TUNE_INIT_STREAMS_IN_UPDATE, nullptr);
    TUNE::System::validate(handle, &made);
    return made;
  }();
  return instance;
}

TUNE::SoundI* open(const uint8_t* data, size_t size, uint32_t mode) {
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(size);
  TUNE::SoundI* sound = nullptr;
  if (system()->createSound(data, TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY | mode, &info, &sound) != TUNE_OK)
    return nullptr;
  return sound;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size > (1u << 20)) return 0;
  // The bytes live in their own block, so reads past them are caught.
  std::vector<uint8_t> bytes(data, data + size);

  for (uint32_t mode : {0u, static_cast<uint32_t>(TUNE_CREATECOMPRESSEDSAMPLE)}) {
    if (TUNE::SoundI* sound = open(bytes.data(), bytes.size(), mode)) sound->release();
  }

  if (TUNE::SoundI* sound = open(bytes.data(), bytes.size(), TUNE_OPENONLY)) {
    std::vector<uint8_t> pcm(4096);
    uint32_t got = 0;
    sound->readData(pcm.data(), static_cast<uint32_t>(pcm.size()), &got);
    uint32_t length = 0;
    sound->getLength(&length, TUNE_TIMEUNIT_PCM);
    sound->seekData(length / 2);
    sound->readData(pcm.data(), static_cast<uint32_t>(pcm.size()), &got);
    sound->release();
  }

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
