// "TUNE Raw Codec": headerless sample data whose format, channels and rate the caller states in
// the extra creation info. Tried only for sounds opened with the raw-data bit.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"

namespace TUNE {

class CodecRaw : public Codec {
 public:
  static constexpr int kPriority = 2500;
  static constexpr uint32_t kIMASamplesPerBlock = 64;
  static constexpr uint32_t kIMABlockBytesPerChannel = 36;

  static const CodecDescription* getDescription();

  CodecWaveFormat mWave{};
  uint32_t mSamplesPerBlock = 0;
};

}  // namespace TUNE
