/*
 * Holds presented frames to a steady rate. AfterPresent belongs after each present: while the
 * display is taken to set the pace it only times the swaps, and once too many come too fast it
 * sleeps until computed slots instead. Configure starts both ways afresh, and all time comes from
 * one replaceable clock.
 */
#include "standin/frame_pacer.h"

#include <time.h>

#include <cerrno>

namespace standin {

namespace {
constexpr int64_t kNanosecondsPerSecond = 1'000'000'000;

class MonotonicClock : public PacerClock {
 public:
  int64_t NowNanoseconds() override {
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    return static_cast<int64_t>(now.tv_sec) * kNanosecondsPerSecond + now.tv_nsec;
  }
  void SleepUntil(int64_t nanoseconds) override {
    timespec until{};
    until.tv_sec = static_cast<time_t>(nanoseconds / kNanosecondsPerSecond);
    until.tv_nsec = static_cast<long>(nanoseconds % kNanosecondsPerSecond);
    // The deadline is absolute, so going back to sleep after a signal does not lengthen the wait.
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &until, nullptr) == EINTR) {
    }
  }
};

MonotonicClock gMonotonicClock;
PacerClock* gClock = &gMonotonicClock;
}  // namespace

PacerClock& pacerClock() {
  return *gClock;
}

void setPacerClock(PacerClock* clock) {
  gClock = clock ? clock : &gMonotonicClock;
}

void FramePacer::Configure(int interval, int refreshHz, bool displayPaces) {
  interval_ = interval > 0 ? interval : 0;
  refreshHz_ = refreshHz > 0 ? refreshHz : kDefaultRefreshHz;
  displayPaces_ = displayPaces;
  frames_ = -1;
  lastPresent_ = -1;
  fastSwaps_ = 0;
}

int64_t FramePacer::SlotTime(int64_t frame) const {
  // Counted from the start rather than added up, so rounding does not accumulate: at 60 Hz and
  // interval 1, slots 1 to 3 fall at 16666666, 33333333 and 50000000 ns.
  return start_ + frame * interval_ * kNanosecondsPerSecond / refreshHz_;
}

void FramePacer::Restart(int64_t now) {
  start_ = now;
  frames_ = 0;
}

void FramePacer::WatchDisplay(int64_t now) {
  if (lastPresent_ >= 0) {
    const int64_t halfPeriod = interval_ * kNanosecondsPerSecond / refreshHz_ / 2;
    // At 60 Hz and interval 1, a gap under about 8.3 ms is fast; one slower gap resets the count.
    fastSwaps_ = now - lastPresent_ < halfPeriod ? fastSwaps_ + 1 : 0;
    if (fastSwaps_ >= kFastSwapsBeforeTakingOver) {
      displayPaces_ = false;
      // Makes the next AfterPresent start a schedule.
      frames_ = -1;
    }
  }
  lastPresent_ = now;
}

void FramePacer::AfterPresent() {
  if (interval_ == 0) return;
  PacerClock& clock = pacerClock();
  const int64_t now = clock.NowNanoseconds();
  if (displayPaces_) {
    WatchDisplay(now);
    return;
  }
  // A frame that came later than its slot's end starts a new schedule rather
  // than rushing the next frames to catch up.
  if (frames_ < 0 || now >= SlotTime(frames_ + 1)) Restart(now);
  ++frames_;
  const int64_t slot = SlotTime(frames_);
  if (now < slot) clock.SleepUntil(slot);
}

}  // namespace standin
