/*
 * Shares a function-local static, built on the first call, which callers must not delete.
 */
#include "framework/null_sound.h"

namespace Stage {

NullSoundInstance* NullSoundInstance::Shared() {
  static NullSoundInstance instance;
  return &instance;
}

}  // namespace Stage
