// "TUNE User Reader Codec": describes a sound whose data the caller produces through its own read
// callback; the sound system calls that callback itself, so this codec only states the format.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"

namespace TUNE {

class CodecUser : public Codec {
 public:
  static constexpr int kPriority = 2600;
  static constexpr uint32_t kFlagLengthGiven = 16;

  static const CodecDescription* getDescription();

  CodecWaveFormat mWave{};
};

}  // namespace TUNE
