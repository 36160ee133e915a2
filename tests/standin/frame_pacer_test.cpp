// The pacer's schedule on a fake clock: slots of the refresh, a late frame
// starting a new schedule, a pacing display left alone until it proves not to
// pace.
#include "standin/frame_pacer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

class FakeClock : public standin::PacerClock {
 public:
  int64_t NowNanoseconds() override { return now; }
  // Every deadline is recorded, even one already past, but time only moves forward, so a late wake
  // cannot turn the clock back.
  void SleepUntil(int64_t nanoseconds) override {
    wakes.push_back(nanoseconds);
    if (nanoseconds > now) now = nanoseconds;
  }
  int64_t now = 0;
  std::vector<int64_t> wakes;
};

class Pacer : public ::testing::Test {
 protected:
  void SetUp() override { standin::setPacerClock(&clock); }
  // The pacer clock points at a member of this fixture, so it is taken back before the fixture is
  // destroyed.
  void TearDown() override { standin::setPacerClock(nullptr); }
  // Draws for drawNanoseconds, then presents.
  void Frame(int64_t drawNanoseconds) {
    clock.now += drawNanoseconds;
    pacer.AfterPresent();
  }
  FakeClock clock;
  standin::FramePacer pacer;
};

TEST_F(Pacer, PresentsLandOnTheRefreshSlotsForEachIntervalAndRate) {
  struct Case {
    int interval, refreshHz;
    int64_t tenFrames;  // nanoseconds
  };
  // A refresh of 0 paces like 60 Hz. The totals forbid rounding each slot down: ten slots of
  // 16'666'666 make 166'666'660, six short of the expected 166'666'666.
  for (const Case& c : {Case{1, 0, 166'666'666}, Case{1, 60, 166'666'666}, Case{2, 60, 333'333'333},
                        Case{1, 75, 133'333'333}}) {
    clock = FakeClock{};
    pacer.Configure(c.interval, c.refreshHz, false);
    EXPECT_TRUE(pacer.sleeping());
    for (int i = 0; i < 10; ++i) Frame(1'000'000);
    ASSERT_EQ(clock.wakes.size(), 10u);
    // The first present comes after 1 ms of drawing, and the schedule counts its slots from there.
    const int64_t start = 1'000'000;
    EXPECT_EQ(clock.wakes.back() - start, c.tenFrames) << c.interval << " " << c.refreshHz;
  }
}

TEST_F(Pacer, ALateFrameStartsANewScheduleInsteadOfRushing) {
  pacer.Configure(1, 60, false);
  Frame(0);
  Frame(0);
  Frame(50'000'000);  // three refreshes late
  // The first two presents wake at 16'666'666 and 33'333'333. Drawing for 50 ms puts the third at
  // 83'333'333, and the next slots count from that moment.
  const int64_t presented = 33'333'333 + 50'000'000;
  EXPECT_EQ(clock.wakes.back(), presented + 16'666'666);
  Frame(0);
  EXPECT_EQ(clock.wakes.back(), presented + 33'333'333);
}

TEST_F(Pacer, UnpacedOrDisplayPacedPresentsNeverSleep) {
  pacer.Configure(0, 60, false);
  EXPECT_FALSE(pacer.sleeping());
  for (int i = 0; i < 5; ++i) Frame(1'000'000);
  pacer.Configure(1, 60, true);
  EXPECT_FALSE(pacer.sleeping());
  // Each frame outlasts the 16'666'666 ns refresh, so the display seems to wait and is left to
  // pace.
  for (int i = 0; i < 5; ++i) Frame(16'700'000);
  EXPECT_TRUE(clock.wakes.empty());
}

TEST_F(Pacer, ADisplayWhoseSwapsDoNotWaitIsPacedByTheView) {
  pacer.Configure(1, 60, true);
  for (int i = 0; i < 29; ++i) Frame(1'000'000);
  // The switch is pinned only between two points: not yet after 29 quick presents, done after 31.
  EXPECT_FALSE(pacer.sleeping());
  Frame(1'000'000);
  Frame(1'000'000);
  EXPECT_TRUE(pacer.sleeping());
  Frame(1'000'000);
  EXPECT_FALSE(clock.wakes.empty());
}

}  // namespace
