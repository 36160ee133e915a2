// What the sound fuzz targets share: one started system that mixes nothing, and sound creation
// from the fuzzer's bytes in memory.
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_globals.h"
#include "sound/core/tune_memory.h"
#include "sound/core/tune_os_memory.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"

namespace fuzzsound {

// The sound system's memory is bounded: a header that claims a sample of
// hundreds of megabytes then fails as it would on a small device (out of
// memory), instead of clearing that much for every input. Samples are cleared
// as they are made, so even the bound costs a millisecond an input when a
// header claims it: 4 MB keeps that cost small and still holds any seed.
constexpr uint32_t kPoolBytes = 4u << 20;

inline uint32_t poolInUse() {
  const TUNE::MemPool& pool = *TUNE::gGlobal->mMemPool;
  return pool.mCurrentAllocated + pool.mCurrentAllocatedSecondary;
}

inline void* boundedAlloc(unsigned int size, unsigned int kind) {
  return size > kPoolBytes - std::min(poolInUse(), kPoolBytes) ? nullptr : TUNE_OS_Memory_Alloc(size, kind);
}

// Counts the new size whole, as if the old block were kept: a bound, not a tally.
inline void* boundedRealloc(void* block, unsigned int size, unsigned int kind) {
  return size > kPoolBytes - std::min(poolInUse(), kPoolBytes) ? nullptr
                                                                : TUNE_OS_Memory_Realloc(block, size, kind);
}

inline TUNE::SystemI* system() {
  static TUNE::SystemI* instance = [] {
    TUNE::MemPool& pool = *TUNE::gGlobal->mMemPool;
    pool.mAlloc = boundedAlloc;
    pool.mRealloc = boundedRealloc;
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

// A software sound over the bytes; `type` (non-zero) lets only codecs of that sound type try.
// `decodeBuffer` (samples, non-zero) fixes a stream's decode buffer, which otherwise follows the
// rate a header claims: a target that streams sets it, so one input decodes a few blocks, not
// seconds of sound.
inline TUNE::SoundI* open(const uint8_t* data, size_t size, uint32_t mode, int type = 0,
                          unsigned decodeBuffer = 0) {
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(size);
  info.suggestedsoundtype = type;
  info.decodebuffersize = decodeBuffer;
  TUNE::SoundI* sound = nullptr;
  if (system()->createSound(data, TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY | mode, &info, &sound) != TUNE_OK)
    return nullptr;
  return sound;
}

// Creates and releases the bytes as a loaded sample and as a compressed sample.
inline void openAsSamples(const std::vector<uint8_t>& bytes, int type = 0) {
  for (uint32_t mode : {0u, static_cast<uint32_t>(TUNE_CREATECOMPRESSEDSAMPLE)}) {
    if (TUNE::SoundI* sound = open(bytes.data(), bytes.size(), mode, type)) sound->release();
  }
}

}  // namespace fuzzsound
