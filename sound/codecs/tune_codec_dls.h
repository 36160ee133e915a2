// "TUNE DLS Codec": DLS Level 1 instrument collections. Every wave of the pool is a subsound whose
// PCM is read straight from the file; the instrument tables stay with the codec for the MIDI player.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_dls_collection.h"

namespace TUNE {

class CodecDLS : public Codec {
 public:
  static constexpr int kPriority = 1700;

  static const CodecDescription* getDescriptionEx();

  DlsCollection mCollection;
  int mCurrentWave = 0;
};

}  // namespace TUNE
