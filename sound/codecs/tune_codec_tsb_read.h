// Reading and positioning inside a sound bank's subsounds (tune_codec_tsb.h): PCM straight from the
// file, IMA ADPCM decoded block by block, MPEG through the embedded MPEG codec; every subsound is
// delivered at the bank's largest channel count, missing channels silent.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"

namespace TUNE {

class CodecTsb;

TUNE_RESULT tsbRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* bytesRead);
TUNE_RESULT tsbSetPosition(CodecState* state, int subsound, uint32_t position, uint32_t unit);
// Makes `subsound` current and moves to `position` (in `unit`: PCM samples or raw bytes).
TUNE_RESULT tsbSeekSubsound(CodecTsb* tsb, int subsound, uint32_t position, uint32_t unit);
// Banks opened as compressed samples are played by the system's DSP codec units: makes sure the
// pool of the bank's kind exists.
TUNE_RESULT tsbCreateCodecPools(CodecTsb* tsb);

}  // namespace TUNE
