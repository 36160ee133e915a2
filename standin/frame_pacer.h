// Frame pacing for the GL view: a present waits for its slot of the display's
// refresh, by sleeping, when the display itself does not hold the swap back
// (the off-screen driver, desktops without vertical sync).
#pragma once

#include <cstdint>

namespace standin {

// Where the pacer reads the time and sleeps; tests put in a fake one.
class PacerClock {
 public:
  virtual ~PacerClock() = default;
  virtual int64_t NowNanoseconds() = 0;
  // Returns at or after the given time.
  virtual void SleepUntil(int64_t nanoseconds) = 0;
};

// The process's pacing clock: the monotonic clock, unless a test set another.
PacerClock& pacerClock();
// Null puts the monotonic clock back.
void setPacerClock(PacerClock* clock);

class FramePacer {
 public:
  static constexpr int kDefaultRefreshHz = 60;

  // interval: display refreshes per present, 0 for unpaced; refreshHz <= 0
  // means unknown (60). displayPaces: the swap already waits for the display.
  void Configure(int interval, int refreshHz, bool displayPaces);
  // Called right after each swap; sleeps until the next frame's slot when the
  // pacing is ours.
  void AfterPresent();

  bool sleeping() const { return interval_ > 0 && !displayPaces_; }
  int refreshHz() const { return refreshHz_; }

 private:
  int64_t SlotTime(int64_t frame) const;
  void Restart(int64_t now);
  void WatchDisplay(int64_t now);

  int interval_ = 0;
  int refreshHz_ = kDefaultRefreshHz;
  bool displayPaces_ = false;
  // Slots are counted from a start time so the period's fraction of a
  // nanosecond does not drift.
  int64_t start_ = 0;
  int64_t frames_ = -1;  // -1: no present yet
  // A display said to pace but whose swaps come back much faster than its
  // refresh is not pacing; after this many in a row the pacing becomes ours.
  static constexpr int kFastSwapsBeforeTakingOver = 30;
  int64_t lastPresent_ = -1;
  int fastSwaps_ = 0;
};

}  // namespace standin
