/*
 * Reads time and sleeps through a replaceable clock, calling its functions with that clock's own
 * userData. The pointer is stored with release and loaded with acquire, so a thread that sees a
 * new clock also sees the fields filled in before it was installed.
 */
#include "sound/core/tune_os_time.h"

#include <atomic>
#include <cerrno>
#include <ctime>

namespace {

constexpr uint64_t kNsPerUs = 1000;
constexpr uint64_t kUsPerSecond = 1000000;

uint64_t hostNowUs(void*) {
  timespec now{};
  clock_gettime(CLOCK_MONOTONIC, &now);
  // Whole microseconds, rounded down: 2 s and 5999 ns give 2000005.
  return static_cast<uint64_t>(now.tv_sec) * kUsPerSecond + static_cast<uint64_t>(now.tv_nsec) / kNsPerUs;
}

void hostSleepUs(void*, uint64_t microseconds) {
  timespec left{};
  left.tv_sec = static_cast<time_t>(microseconds / kUsPerSecond);
  // The remainder keeps tv_nsec below one second: 1500000 us becomes 1 s and 500000000 ns.
  left.tv_nsec = static_cast<long>((microseconds % kUsPerSecond) * kNsPerUs);
  // A signal cuts the sleep short; go on with what is left.
  while (clock_nanosleep(CLOCK_MONOTONIC, 0, &left, &left) == EINTR) {
  }
}

constexpr TUNE_OS_CLOCK kHostClock = {nullptr, hostNowUs, hostSleepUs};

std::atomic<const TUNE_OS_CLOCK*> gClock{&kHostClock};

const TUNE_OS_CLOCK& currentClock() {
  return *gClock.load(std::memory_order_acquire);
}

}  // namespace

TUNE_RESULT TUNE_OS_Time_GetMs(uint64_t* milliseconds) {
  if (!milliseconds) return TUNE_ERR_INVALID_PARAM;
  const TUNE_OS_CLOCK& clock = currentClock();
  *milliseconds = clock.nowUs(clock.userData) / 1000;
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Time_GetUs(uint64_t* microseconds) {
  if (!microseconds) return TUNE_ERR_INVALID_PARAM;
  const TUNE_OS_CLOCK& clock = currentClock();
  *microseconds = clock.nowUs(clock.userData);
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Time_Sleep(unsigned int milliseconds) {
  const TUNE_OS_CLOCK& clock = currentClock();
  // Widened before multiplying, since 5000000 ms is 5000000000 us and would overflow 32 bits.
  clock.sleepUs(clock.userData, static_cast<uint64_t>(milliseconds) * 1000);
  return TUNE_OK;
}

void TUNE_OS_Time_SetClock(const TUNE_OS_CLOCK* clock) {
  gClock.store(clock ? clock : &kHostClock, std::memory_order_release);
}
