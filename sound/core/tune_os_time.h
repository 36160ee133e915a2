// Time and sleeping for the sound system. Times are 64-bit counts of a
// monotonic clock, so they neither wrap nor lose resolution while the program
// runs. The clock can be replaced (tests install one they drive by hand); the
// sleeps then wait on that clock too.
#pragma once

#include <cstdint>

#include "sound/core/tune_result.h"

struct TUNE_OS_CLOCK {
  void* userData;
  // Microseconds since an arbitrary fixed point.
  uint64_t (*nowUs)(void* userData);
  // Returns once the clock has advanced by at least the given microseconds.
  void (*sleepUs)(void* userData, uint64_t microseconds);
};

TUNE_RESULT TUNE_OS_Time_GetMs(uint64_t* milliseconds);
TUNE_RESULT TUNE_OS_Time_GetUs(uint64_t* microseconds);
TUNE_RESULT TUNE_OS_Time_Sleep(unsigned int milliseconds);

// Installs a clock (kept by pointer, it must outlive its use); null returns to
// the host's monotonic clock.
void TUNE_OS_Time_SetClock(const TUNE_OS_CLOCK* clock);
