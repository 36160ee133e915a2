// The platform library names the game's entry, which test programs never run;
// a program that has its own kdMain replaces this one.
#include "platform/kd_platform.h"

__attribute__((weak)) KDint kdMain(KDint, char**) { return 0; }
