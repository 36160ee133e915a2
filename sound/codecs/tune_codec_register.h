// Registers every built-in codec with its priority, in the order of those priorities (the order the
// codecs are tried in). The registry hands out the handles in that order too.
#pragma once

#include <cstdint>

#include "sound/core/tune_result.h"

namespace TUNE {

class PluginFactory;

// The handles the system keeps: of the sound-bank, WAV and MPEG codecs.
struct CodecHandles {
  uint32_t* tsb = nullptr;
  uint32_t* wav = nullptr;
  uint32_t* mpeg = nullptr;
};

TUNE_RESULT registerCodecs(PluginFactory* factory, const CodecHandles& handles);

}  // namespace TUNE
