/*
 * Exercises the start, wake-up and close of TUNE::Thread, and the three ways its loop is paced: by
 * a period on the test clock, by one wake-up per unit, or by nothing at all. Units of work run on
 * the worker thread and are tallied in a UnitCounter, the state both sides share. A test therefore
 * waits on the counter or the clock before it compares a count. Each successful start is paired
 * with a close.
 */
#include "sound/core/tune_thread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "sound/core/tune_globals.h"
#include "tests/sound/support/tune_test_clock.h"

namespace {

using tunetest::TestClock;

// Counts units of work and lets the test wait (bounded) for a number of them.
class UnitCounter {
 public:
  static TUNE_RESULT callback(void* self) {
    static_cast<UnitCounter*>(self)->unit();
    return TUNE_OK;
  }
  // Called on the worker thread. Counting under the mutex keeps a waiter from missing the
  // notification between its check and its sleep.
  void unit() {
    std::lock_guard<std::mutex> lock(mutex_);
    ++units_;
    changed_.notify_all();
  }
  int units() {
    std::lock_guard<std::mutex> lock(mutex_);
    return units_;
  }
  // Compares with >= because the worker may have run further units before the waiter wakes. A
  // count already reached returns at once; after ten seconds the result is false, so a stuck
  // worker fails the test instead of hanging it.
  bool waitFor(int count) {
    std::unique_lock<std::mutex> lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return units_ >= count; });
  }

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  int units_ = 0;
};

// Waits for a condition another thread makes true; bounded by real time.
template <typename Condition>
bool waitUntil(Condition condition) {
  // The condition is polled from the calling thread while another thread changes it, so it must
  // read something atomic or locked, such as mRunning.load().
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::yield();
  }
  return true;
}

TEST(TuneThread, PrioritiesOutsideTheRangeAreRefusedWithoutAThread) {
  for (const int priority : {4, -3}) {
    TUNE::Thread thread;
    UnitCounter counter;
    EXPECT_EQ(thread.initThread("x", UnitCounter::callback, &counter, priority, nullptr, 0, true, 0, nullptr),
              TUNE_ERR_INVALID_PARAM);
    EXPECT_FALSE(thread.mRunning.load());
    EXPECT_EQ(thread.mSema, nullptr);
    EXPECT_EQ(thread.mEndSema, nullptr);
    // A refused start leaves no semaphores behind, and closing afterwards must still succeed.
    EXPECT_EQ(thread.closeThread(), TUNE_OK);
  }
}

TEST(TuneThread, PeriodicThreadRunsOneUnitPerPeriodOfTheClock) {
  TestClock clock(TestClock::Mode::kManual, 0);
  UnitCounter counter;
  TUNE::Thread thread;
  ASSERT_EQ(thread.initThread("TUNE stream thread", UnitCounter::callback, &counter, 2, nullptr, 49152, false,
                              10, nullptr),
            TUNE_OK);
  EXPECT_STREQ(thread.mName, "TUNE stream thread");
  for (int period = 1; period <= 3; ++period) {
    // The loop has done its unit and sleeps until the clock moves 10 ms on.
    ASSERT_TRUE(clock.waitForSleeps(period));
    EXPECT_EQ(counter.units(), period);
    // After 9 of the 10 ms the sleeper must still be waiting; the last millisecond releases it for
    // the next unit.
    clock.advanceMs(9);
    EXPECT_EQ(clock.sleepersWaiting(), 1);
    clock.advanceMs(1);
  }
  ASSERT_TRUE(clock.waitForSleeps(4));
  EXPECT_EQ(counter.units(), 4);

  // A close waits for the current sleep to end, and then no unit follows.
  TUNE_RESULT closed = TUNE_ERR_INTERNAL;
  // The close blocks until the sleep ends, and only this test moves the clock, so closing on the
  // same thread would never return. The join makes `closed` readable here.
  std::thread closer([&] { closed = thread.closeThread(); });
  // The clock may move only once mRunning is cleared. Otherwise the worker could wake while still
  // marked as running and do a fifth unit.
  ASSERT_TRUE(waitUntil([&] { return !thread.mRunning.load(); }));
  clock.advanceMs(10);
  closer.join();
  EXPECT_EQ(closed, TUNE_OK);
  EXPECT_EQ(counter.units(), 4);
}

TEST(TuneThread, WithoutPeriodOrSemaphoreUnitsFollowBackToBack) {
  UnitCounter counter;
  TUNE::Thread thread;
  ASSERT_EQ(thread.initThread("busy", UnitCounter::callback, &counter, 0, nullptr, 0, false, 0, nullptr),
            TUNE_OK);
  // No wake-up is posted and no clock is moved, so a hundred units can only come from the loop
  // running freely.
  EXPECT_TRUE(counter.waitFor(100));
  EXPECT_EQ(thread.closeThread(), TUNE_OK);
}

TEST(TuneThread, WakeModeRunsOneUnitPerWakeUpAndClosesWhileWaiting) {
  TestClock clock(TestClock::Mode::kAutomatic, 0);
  UnitCounter counter;
  TUNE::Thread thread;
  ASSERT_EQ(thread.initThread("TUNE mixer thread", UnitCounter::callback, &counter, 1, nullptr, 49152, true,
                              0, nullptr),
            TUNE_OK);
  EXPECT_EQ(counter.units(), 0);
  // Waiting for each unit before the next wake-up keeps the pairing one to one. Since waitFor also
  // accepts a higher count, the exact comparison with 3 after the close is what catches a surplus
  // unit.
  for (int wake = 1; wake <= 3; ++wake) {
    EXPECT_EQ(thread.wakeupThread(), TUNE_OK);
    ASSERT_TRUE(counter.waitFor(wake));
  }
  // It now waits for a wake-up: closing ends it without another unit.
  EXPECT_EQ(thread.closeThread(), TUNE_OK);
  EXPECT_EQ(counter.units(), 3);
  EXPECT_EQ(thread.mSema, nullptr);
  EXPECT_EQ(thread.mEndSema, nullptr);
  // A second close has nothing to do.
  EXPECT_EQ(thread.closeThread(), TUNE_OK);
}

TEST(TuneThread, ClosingANeverStartedThreadDoesNothing) {
  TUNE::Thread thread;
  EXPECT_EQ(thread.closeThread(), TUNE_OK);
  EXPECT_EQ(thread.wakeupThread(), TUNE_OK);
}

// A thread that supplies its own unit of work instead of a callback.
class CountingThread : public TUNE::Thread {
 public:
  // The counter is a member of the derived class and is destroyed before the Thread base, so the
  // thread must be closed before this object goes out of scope.
  TUNE_RESULT threadFunc() override {
    counter.unit();
    return TUNE_OK;
  }
  UnitCounter counter;
};

TEST(TuneThread, WithoutCallbackTheThreadFunctionRuns) {
  CountingThread thread;
  ASSERT_EQ(thread.initThread(nullptr, nullptr, nullptr, 0, nullptr, 0, true, 0, nullptr), TUNE_OK);
  EXPECT_STREQ(thread.mName, "?????");
  thread.wakeupThread();
  EXPECT_TRUE(thread.counter.waitFor(1));
  EXPECT_EQ(thread.closeThread(), TUNE_OK);
}

TEST(TuneThread, LongNameIsCutToTheNameBuffer) {
  const std::string name(400, 'n');
  TUNE::Thread thread;
  UnitCounter counter;
  ASSERT_EQ(thread.initThread(name.c_str(), UnitCounter::callback, &counter, 0, nullptr, 0, true, 0, nullptr),
            TUNE_OK);
  // One byte of the buffer goes to the terminator, so kNameSize - 1 characters survive.
  EXPECT_EQ(std::string(thread.mName), name.substr(0, TUNE::Thread::kNameSize - 1));
  EXPECT_EQ(thread.closeThread(), TUNE_OK);
}

struct ThreadEvent {
  int calls = 0;
  int event = 0;
  TUNE_OS_THREAD handle = 0;
  std::string name;
};
// The callback captures nothing and receives no user pointer, so it leaves what it heard in a
// global.
ThreadEvent gEvent;

TEST(TuneThread, ThreadEventCallbackHearsOfEveryStart) {
  gEvent = ThreadEvent{};
  TUNE::gGlobal->mThreadEventCallback = [](TUNE::SystemI*, int event, TUNE_OS_THREAD handle,
                                           const char* name) {
    ++gEvent.calls;
    gEvent.event = event;
    gEvent.handle = handle;
    gEvent.name = name;
  };
  TUNE::Thread thread;
  UnitCounter counter;
  // The result is kept and checked only after the callback is cleared: a failing ASSERT returns at
  // once and would leave the callback installed for later tests.
  const TUNE_RESULT result = thread.initThread("TUNE file thread", UnitCounter::callback, &counter, -1,
                                               nullptr, 0, true, 0, nullptr);
  TUNE::gGlobal->mThreadEventCallback = nullptr;
  ASSERT_EQ(result, TUNE_OK);
  EXPECT_EQ(gEvent.calls, 1);
  EXPECT_EQ(gEvent.event, 3);
  EXPECT_EQ(gEvent.handle, thread.mHandle);
  EXPECT_EQ(gEvent.name, "TUNE file thread");
  EXPECT_EQ(thread.closeThread(), TUNE_OK);
}

}  // namespace
