// A processor-usage meter: the share of wall time an activity (the update, the mixer, the stream
// thread) took, smoothed over its recent periods, with stretches inside it that are not its own
// excluded. Times are 64-bit microseconds of the sound system's clock.
#pragma once

#include <cstdint>

#include "sound/core/tune_result.h"

namespace TUNE {

class TimeStamp {
 public:
  static constexpr float kSmoothing = 95.0f;

  TUNE_RESULT stampIn();
  // Marks the start (entering true) or end of a stretch that is not counted; nests.
  TUNE_RESULT setPaused(bool entering);
  TUNE_RESULT stampOut(float smoothingPercent);
  TUNE_RESULT getUsage(float* usage) const;

  uint64_t mIn = 0;
  uint64_t mOut = 0;
  uint64_t mPausedIn = 0;
  uint64_t mPausedOut = 0;
  uint64_t mLastOut = 0;
  double mSmoothedUsage = 0.0;
  double mSmoothedPeriod = 0.0;
  float mUsage = 0.0f;
  uint64_t mPausedTime = 0;
  int mNesting = 0;
  bool mPaused = false;
  bool mActive = false;
};

}  // namespace TUNE
