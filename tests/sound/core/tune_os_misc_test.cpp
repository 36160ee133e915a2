/*
 * Exercises the lock and the semaphore, first from one thread and then between threads. Atomic
 * flags record how far a second thread got, and joins make sure it has finished before the final
 * checks and before the object it uses is freed. No test sleeps: the outcomes follow from who
 * holds the lock or how many signals were given. Null arguments are checked apart from the
 * threaded cases.
 */
#include "sound/core/tune_os_misc.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

namespace {

TEST(TuneOsCriticalSection, IsRecursiveAndExcludesOtherThreads) {
  TUNE_OS_CRITICALSECTION* section = nullptr;
  ASSERT_EQ(TUNE_OS_CriticalSection_Create(&section, false), TUNE_OK);
  ASSERT_EQ(TUNE_OS_CriticalSection_Enter(section), TUNE_OK);
  // A lock that is not recursive would hang or fail here, since this thread already holds it.
  ASSERT_EQ(TUNE_OS_CriticalSection_Enter(section), TUNE_OK);

  std::atomic<bool> entered{false};
  std::thread other([&] {
    TUNE_OS_CriticalSection_Enter(section);
    entered = true;
    TUNE_OS_CriticalSection_Leave(section);
  });
  // One of two holds is given back, so the other thread must stay blocked until the second leave
  // below.
  EXPECT_EQ(TUNE_OS_CriticalSection_Leave(section), TUNE_OK);
  EXPECT_FALSE(entered.load());  // still held once
  EXPECT_EQ(TUNE_OS_CriticalSection_Leave(section), TUNE_OK);
  // Joining first guarantees that the flag is set and that the section is no longer in use when it
  // is freed.
  other.join();
  EXPECT_TRUE(entered.load());
  EXPECT_EQ(TUNE_OS_CriticalSection_Free(section, false), TUNE_OK);
}

// A thread learns how often it holds a lock, and that another thread's hold is not its own.
TEST(TuneOsCriticalSection, TellsTheCallerHowOftenItHoldsTheLock) {
  TUNE_OS_CRITICALSECTION* section = nullptr;
  ASSERT_EQ(TUNE_OS_CriticalSection_Create(&section, false), TUNE_OK);
  EXPECT_EQ(TUNE_OS_CriticalSection_TimesHeld(section), 0);
  ASSERT_EQ(TUNE_OS_CriticalSection_Enter(section), TUNE_OK);
  ASSERT_EQ(TUNE_OS_CriticalSection_Enter(section), TUNE_OK);
  EXPECT_EQ(TUNE_OS_CriticalSection_TimesHeld(section), 2);
  // Starting at -1 shows that the 0 checked below was really written by the other thread.
  int seenElsewhere = -1;
  std::thread([&] { seenElsewhere = TUNE_OS_CriticalSection_TimesHeld(section); }).join();
  EXPECT_EQ(seenElsewhere, 0);
  // A leave by a thread that does not hold the lock is refused and changes nothing.
  std::thread([&] { TUNE_OS_CriticalSection_Leave(section); }).join();
  EXPECT_EQ(TUNE_OS_CriticalSection_TimesHeld(section), 2);
  ASSERT_EQ(TUNE_OS_CriticalSection_Leave(section), TUNE_OK);
  ASSERT_EQ(TUNE_OS_CriticalSection_Leave(section), TUNE_OK);
  EXPECT_EQ(TUNE_OS_CriticalSection_TimesHeld(section), 0);
  // Held by another thread now: still none of the caller's.
  std::atomic<bool> entered{false};
  // The holder keeps the lock until this is set, so the count below is taken while the lock is
  // certainly held elsewhere.
  std::atomic<bool> done{false};
  std::thread holder([&] {
    TUNE_OS_CriticalSection_Enter(section);
    entered = true;
    while (!done.load()) std::this_thread::yield();
    TUNE_OS_CriticalSection_Leave(section);
  });
  while (!entered.load()) std::this_thread::yield();
  EXPECT_EQ(TUNE_OS_CriticalSection_TimesHeld(section), 0);
  // This must come before the join, or the holder would spin forever and the join would never
  // return.
  done = true;
  holder.join();
  // The function returns a count and not a result code, so null gives 0 here.
  EXPECT_EQ(TUNE_OS_CriticalSection_TimesHeld(nullptr), 0);
  EXPECT_EQ(TUNE_OS_CriticalSection_Free(section, false), TUNE_OK);
}

TEST(TuneOsCriticalSection, NullArgumentsAreInvalid) {
  EXPECT_EQ(TUNE_OS_CriticalSection_Create(nullptr, false), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_OS_CriticalSection_Enter(nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_OS_CriticalSection_Leave(nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_OS_CriticalSection_Free(nullptr, false), TUNE_ERR_INVALID_PARAM);
}

TEST(TuneOsSemaphore, CountsSignalsAndWakesAWaiter) {
  TUNE_OS_SEMAPHORE* semaphore = nullptr;
  ASSERT_EQ(TUNE_OS_Semaphore_Create(&semaphore), TUNE_OK);
  // Both signals come before any wait. A semaphore that remembered only one would block on the
  // second wait.
  EXPECT_EQ(TUNE_OS_Semaphore_Signal(semaphore), TUNE_OK);
  EXPECT_EQ(TUNE_OS_Semaphore_Signal(semaphore), TUNE_OK);
  EXPECT_EQ(TUNE_OS_Semaphore_Wait(semaphore), TUNE_OK);
  EXPECT_EQ(TUNE_OS_Semaphore_Wait(semaphore), TUNE_OK);

  std::atomic<bool> woke{false};
  std::thread waiter([&] {
    TUNE_OS_Semaphore_Wait(semaphore);
    woke = true;
  });
  // It does not matter whether the waiter is already waiting: an early signal is counted and lets
  // its wait through.
  TUNE_OS_Semaphore_Signal(semaphore);
  waiter.join();
  EXPECT_TRUE(woke.load());
  EXPECT_EQ(TUNE_OS_Semaphore_Free(semaphore), TUNE_OK);
}

TEST(TuneOsSemaphore, NullArgumentsAreInvalid) {
  EXPECT_EQ(TUNE_OS_Semaphore_Create(nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_OS_Semaphore_Signal(nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_OS_Semaphore_Wait(nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_OS_Semaphore_Free(nullptr), TUNE_ERR_INVALID_PARAM);
}

}  // namespace
