// A clock for sound tests, installed in place of the host clock behind
// TUNE_OS_Time_GetMs/GetUs and TUNE_OS_Time_Sleep, so that time only moves
// when the test says so.
//
// Manual mode: a sleep blocks until advance() has moved the clock past its
// end. Automatic mode: a sleep moves the clock forward by its length and
// returns after a real pause of a few microseconds. Waits on the test side are bounded by real time so that a
// broken test fails instead of hanging.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "sound/core/tune_os_time.h"

namespace tunetest {

class TestClock {
 public:
  enum class Mode { kManual, kAutomatic };

  explicit TestClock(Mode mode = Mode::kManual, uint64_t startUs = 1000000);
  // Uninstalls the clock and lets every sleeper go.
  ~TestClock();
  TestClock(const TestClock&) = delete;
  TestClock& operator=(const TestClock&) = delete;

  uint64_t nowUs() const;
  void advanceUs(uint64_t microseconds);
  void advanceMs(uint64_t milliseconds) { advanceUs(milliseconds * 1000); }
  // Switching to automatic lets the current sleepers go.
  void setMode(Mode mode);
  // Each reading of the clock by the calling thread moves it on by this many microseconds first (0,
  // the default: time moves only as the test moves it), so that every span that thread times lasts
  // as many ticks as it read the clock. Meanwhile the other threads' readings and sleeps move it not
  // at all (their sleeps, in automatic mode, end after the real pause alone): a sleep of theirs
  // would otherwise land in whichever span the ticking thread was timing.
  void setTickUs(uint64_t microseconds);

  // Sleeps begun since the clock was made, and sleepers blocked right now.
  uint64_t sleepsStarted() const;
  int sleepersWaiting() const;
  // Waits (real time, bounded) until at least count sleeps have begun; false
  // when that did not happen in time.
  bool waitForSleeps(uint64_t count) const;
  // Waits (bounded) until no sleeper is blocked.
  bool waitUntilNoSleepers() const;

 private:
  static uint64_t now(void* self);
  static void sleep(void* self, uint64_t microseconds);
  void sleepFor(uint64_t microseconds);

  TUNE_OS_CLOCK mClock;
  mutable std::mutex mMutex;
  mutable std::condition_variable mChanged;
  Mode mMode;
  uint64_t mNowUs;
  uint64_t mTickUs = 0;
  std::thread::id mTickThread;
  uint64_t mSleepsStarted = 0;
  int mSleepersWaiting = 0;
  bool mReleased = false;
};

}  // namespace tunetest
