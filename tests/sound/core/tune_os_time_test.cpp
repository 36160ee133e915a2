/*
 * Checks the sound library's time and sleep calls against two sources: the host's clock, and a
 * TestClock that replaces it for as long as the object lives. Each test clock is a local, so the
 * end of its scope brings the host clock back. In manual mode the test moves time itself, while in
 * automatic mode the sleeps move it.
 */
#include "sound/core/tune_os_time.h"

#include <gtest/gtest.h>

#include <thread>

#include "tests/sound/support/tune_test_clock.h"

namespace {

using tunetest::TestClock;

TEST(TuneOsTime, HostClockNeverGoesBack) {
  uint64_t first = 0;
  uint64_t second = 0;
  ASSERT_EQ(TUNE_OS_Time_GetUs(&first), TUNE_OK);
  ASSERT_EQ(TUNE_OS_Time_GetUs(&second), TUNE_OK);
  EXPECT_GE(second, first);
  uint64_t ms = 0;
  ASSERT_EQ(TUNE_OS_Time_GetMs(&ms), TUNE_OK);
  // This read comes after the first one, so even rounded down it cannot lie below that one's whole
  // milliseconds.
  EXPECT_GE(ms, first / 1000);
}

TEST(TuneOsTime, NullOutputIsAnInvalidParameter) {
  EXPECT_EQ(TUNE_OS_Time_GetMs(nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_OS_Time_GetUs(nullptr), TUNE_ERR_INVALID_PARAM);
}

TEST(TuneOsTime, TestClockGivesTheTimeWithoutLosingPrecision) {
  // Far past what a 32-bit or single-precision count could hold exactly.
  TestClock clock(TestClock::Mode::kManual, 0x123456789ABCull);
  uint64_t us = 0;
  uint64_t ms = 0;
  ASSERT_EQ(TUNE_OS_Time_GetUs(&us), TUNE_OK);
  ASSERT_EQ(TUNE_OS_Time_GetMs(&ms), TUNE_OK);
  EXPECT_EQ(us, 0x123456789ABCull);
  // 20015998343868 us give 20015998343 ms, the remaining 868 us being dropped.
  EXPECT_EQ(ms, 0x123456789ABCull / 1000);
  clock.advanceUs(1);
  ASSERT_EQ(TUNE_OS_Time_GetUs(&us), TUNE_OK);
  EXPECT_EQ(us, 0x123456789ABDull);
}

TEST(TuneOsTime, AutomaticTestClockAdvancesBySleeps) {
  TestClock clock(TestClock::Mode::kAutomatic, 0);
  EXPECT_EQ(TUNE_OS_Time_Sleep(25), TUNE_OK);
  EXPECT_EQ(TUNE_OS_Time_Sleep(5), TUNE_OK);
  uint64_t ms = 0;
  TUNE_OS_Time_GetMs(&ms);
  EXPECT_EQ(ms, 30u);
  EXPECT_EQ(clock.sleepsStarted(), 2u);
}

TEST(TuneOsTime, ManualTestClockHoldsASleepUntilItsEndIsReached) {
  TestClock clock(TestClock::Mode::kManual, 0);
  uint64_t wokeAtMs = 0;
  std::thread sleeper([&] {
    TUNE_OS_Time_Sleep(50);
    TUNE_OS_Time_GetMs(&wokeAtMs);
  });
  // The sleep must have begun at 0 before time moves: begun at 49, it would end at 99 and the
  // advance to 50 would not wake it.
  ASSERT_TRUE(clock.waitForSleeps(1));
  clock.advanceMs(49);
  // The sleep's end lies ahead, so the sleeper cannot have left.
  EXPECT_EQ(clock.sleepersWaiting(), 1);
  clock.advanceMs(1);
  EXPECT_TRUE(clock.waitUntilNoSleepers());
  // The join also makes the sleeper's write to the plain wokeAtMs visible here.
  sleeper.join();
  EXPECT_EQ(wokeAtMs, 50u);
}

TEST(TuneOsTime, RemovingTheTestClockBringsBackTheHostClock) {
  {
    TestClock clock(TestClock::Mode::kManual, 7);
    uint64_t us = 0;
    TUNE_OS_Time_GetUs(&us);
    EXPECT_EQ(us, 7u);
  }
  uint64_t us = 0;
  TUNE_OS_Time_GetUs(&us);
  EXPECT_NE(us, 7u);
  EXPECT_EQ(TUNE_OS_Time_Sleep(0), TUNE_OK);
}

}  // namespace
