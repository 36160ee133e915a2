// The loop bits of a sound or channel mode word, as the managers set them.
#pragma once

#include "sound/core/tune_sound_types.h"

namespace Stage {

// A mode word with its loop bits set to loop (normal) or to play once.
inline unsigned TuneLoopMode(unsigned mode, bool loop) {
  const unsigned set = loop ? TUNE_LOOP_NORMAL : TUNE_LOOP_OFF;
  const unsigned cleared = loop ? TUNE_LOOP_OFF : TUNE_LOOP_NORMAL;
  return (mode | set) & ~cleared;
}

}  // namespace Stage
