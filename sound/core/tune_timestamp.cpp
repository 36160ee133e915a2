/*
 * Turns pairs of stampIn and stampOut into a smoothed percentage, with the time between the
 * outermost setPaused calls taken off. Each stampOut measures its period from the previous
 * stampOut and resets the pause state for the next round.
 */
#include "sound/core/tune_timestamp.h"

#include "sound/core/tune_os_time.h"

namespace TUNE {

namespace {

uint64_t nowUs() {
  uint64_t now = 0;
  TUNE_OS_Time_GetUs(&now);
  return now;
}

}  // namespace

TUNE_RESULT TimeStamp::stampIn() {
  mIn = nowUs();
  mActive = true;
  return TUNE_OK;
}

TUNE_RESULT TimeStamp::setPaused(bool entering) {
  if (!mActive) return TUNE_OK;
  if (entering) {
    if (mNesting++ == 0) mPausedIn = nowUs();
    mPaused = true;
    return TUNE_OK;
  }
  if (mNesting > 0 && --mNesting == 0) {
    mPausedOut = nowUs();
    if (mPausedOut > mPausedIn) mPausedTime += mPausedOut - mPausedIn;
  }
  mPaused = false;
  return TUNE_OK;
}

TUNE_RESULT TimeStamp::stampOut(float smoothingPercent) {
  mOut = nowUs();
  const double s = smoothingPercent / 100.0;
  const double sincePrevious = mOut >= mLastOut ? static_cast<double>(mOut - mLastOut) : 0.0;
  mSmoothedPeriod = s * mSmoothedPeriod + sincePrevious;
  if (mOut > mIn && mSmoothedPeriod > 0.0 && s < 1.0) {
    const double own = static_cast<double>(mOut - mIn) - static_cast<double>(mPausedTime);
    // Both sums settle at 1 / (1 - s) times their input, hence the factors. At 95 percent
    // smoothing, 2000 us of work every 20000 us gives a period sum of 400000, a usage sum of 200
    // and a result of 10.
    mSmoothedUsage = s * mSmoothedUsage + own * 100.0 / (mSmoothedPeriod * (1.0 - s));
    mUsage = static_cast<float>((1.0 - s) * mSmoothedUsage);
  }
  mLastOut = mOut;
  mPausedTime = 0;
  mNesting = 0;
  mPaused = false;
  return TUNE_OK;
}

TUNE_RESULT TimeStamp::getUsage(float* usage) const {
  if (!usage) return TUNE_ERR_INVALID_PARAM;
  *usage = mUsage;
  return TUNE_OK;
}

}  // namespace TUNE
