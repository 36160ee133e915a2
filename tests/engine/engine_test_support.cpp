// The platform library refers to the game's entry; tests run without one.
#include "platform/kd_platform.h"

__attribute__((weak)) KDint kdMain(KDint, char**) {
  return 0;
}
