/*
 * Exercises fibers that hand control to each other by explicit switches, and the pumping that
 * alternates between the game's fiber and the host's. Fiber bodies append to a shared trace, and
 * the order of its entries proves where control went. The yield tests count the host's idle turns
 * through notifications while uikitPump runs. They share the yield interval, its countdown and the
 * busy count as globals, so each sets what it depends on before measuring.
 */
#include <gtest/gtest.h>
#include <time.h>

#include <string>
#include <vector>

#include "platform/kd_fiber.h"
#include "platform/kd_platform.h"
#include "standin/notifications.h"
#include "standin/run_loop.h"

namespace {

// Lives across tests, so each test that compares it clears it first.
std::vector<std::string> trace;

// Needs two switches to finish: the first runs up to fiberReturn, the second continues behind it
// and ends the fiber. The argument must stay alive until then.
void recordAndReturn(void* argument) {
  trace.push_back(std::string(static_cast<const char*>(argument)) + ":start");
  fiberReturn();
  trace.push_back(std::string(static_cast<const char*>(argument)) + ":resumed");
}

TEST(FiberCreate, SizeBelowTheRecordReserveGivesNull) {
  // 4096 bytes is the least a fiber can be made with; one byte less is refused.
  EXPECT_EQ(fiberCreate(recordAndReturn, nullptr, nullptr, 4095), nullptr);
  EXPECT_EQ(fiberCreate(recordAndReturn, nullptr, nullptr, 0), nullptr);
}

TEST(FiberCreate, OwnBlockIsRoundedUpForTheRecord) {
  struct Case {
    KDsize requested;
    KDsize allocated;
  };
  // The results fit the request plus 4096, cut down to a multiple of 4096: 4097 becomes 8193 and
  // then 8192, while 8192 becomes 12288.
  for (Case c :
       {Case{4096, 8192}, Case{4097, 8192}, Case{4099, 8192}, Case{8192, 12288}, Case{65536, 69632}}) {
    Fiber* fiber = fiberCreate(recordAndReturn, nullptr, nullptr, c.requested);
    ASSERT_NE(fiber, nullptr);
    EXPECT_EQ(fiberOwnBlockSize(fiber), c.allocated) << c.requested;
    fiberDelete(fiber);  // never started: freed like any other
  }
}

TEST(FiberSwitch, ReturnResumeAndEndGoBackToTheCaller) {
  trace.clear();
  char name[] = "a";
  Fiber* fiber = fiberCreate(recordAndReturn, name, nullptr, 65536);
  ASSERT_NE(fiber, nullptr);
  fiberSwitch(fiber);
  EXPECT_EQ(trace, (std::vector<std::string>{"a:start"}));
  // Back in main after the first switch with the fiber merely suspended. After the second switch
  // it is gone and its pointer must not be used.
  EXPECT_EQ(fiberCurrent(), fiberMain());
  // The entry returns now: the delete helper frees the block (the sanitizer
  // would report it otherwise) and control comes back here.
  fiberSwitch(fiber);
  EXPECT_EQ(trace, (std::vector<std::string>{"a:start", "a:resumed"}));
  EXPECT_EQ(fiberCurrent(), fiberMain());
}

TEST(FiberSwitch, FiberInACallersBlockIsNotFreed) {
  trace.clear();
  // Static because it serves as the fiber's stack and record, and it is large for the test's own
  // stack.
  alignas(64) static unsigned char block[65536];
  char name[] = "b";
  Fiber* fiber = fiberCreate(recordAndReturn, name, block, sizeof(block));
  ASSERT_EQ(static_cast<void*>(fiber), static_cast<void*>(block));
  // The record sits at the start of the caller's block, and a size of 0 says that the fiber owns
  // no memory to free.
  EXPECT_EQ(fiberOwnBlockSize(fiber), 0u);
  fiberSwitch(fiber);
  fiberSwitch(fiber);
  EXPECT_EQ(trace, (std::vector<std::string>{"b:start", "b:resumed"}));
}

Fiber* exitTarget = nullptr;
void nestedExit(void*) {
  trace.push_back("inner");
  // Ends the inner fiber and goes to the target, so nothing after this call would run.
  fiberExitTo(exitTarget);
}
void outerBody(void*) {
  trace.push_back("outer:start");
  Fiber* inner = fiberCreate(nestedExit, nullptr, nullptr, 65536);
  exitTarget = fiberMain();  // the inner fiber ends straight to main
  // The outer fiber stays suspended here, because the inner one exits to main and not to its
  // caller. The next line runs when main switches to outer again.
  fiberSwitch(inner);
  trace.push_back("outer:resumed");
}

TEST(FiberExit, ExitToAnotherFiberSkipsTheCaller) {
  trace.clear();
  Fiber* outer = fiberCreate(outerBody, nullptr, nullptr, 65536);
  fiberSwitch(outer);
  EXPECT_EQ(trace, (std::vector<std::string>{"outer:start", "inner"}));
  fiberSwitch(outer);  // outer resumes after its switch and ends
  EXPECT_EQ(trace, (std::vector<std::string>{"outer:start", "inner", "outer:resumed"}));
}

TEST(FiberYield, ToMainOnTheGameFiberDoesNothing) {
  fiberYieldToMain();
  EXPECT_EQ(fiberCurrent(), fiberMain());
}

TEST(FiberYield, ToUIKitOnTheHostFiberDoesNothing) {
  bool ranOnHost = false;
  bool stayed = false;
  int marker = 0;
  standin::NotificationCenter::defaultCenter().addObserver(&marker, "fiber-test", nullptr,
                                                           [&](const standin::Notification&) {
                                                             // Runs inside uikitPump on the host's fiber, where
                                                             // yielding to the host has to return at once without
                                                             // a switch.
                                                             ranOnHost = fiberCurrent() == uikitFiber;
                                                             fiberYieldToUIKit();
                                                             stayed = fiberCurrent() == uikitFiber;
                                                           });
  standin::NotificationQueue::defaultQueue().enqueueNotification({"fiber-test", nullptr}, standin::kPostASAP);
  uikitPump();
  // The observer refers to locals of this test, so it must be removed before they go out of scope.
  standin::NotificationCenter::defaultCenter().removeObserver(&marker);
  EXPECT_TRUE(ranOnHost);
  EXPECT_TRUE(stayed);
}

// Counts the host's idle turns (its "yield" notifications) while it lives.
class IdleTurns {
 public:
  // The callback holds this, so the object must stay where it is while registered, and the
  // destructor takes the registration back.
  IdleTurns() {
    standin::NotificationCenter::defaultCenter().addObserver(
        this, "yield", nullptr, [this](const standin::Notification&) { ++count_; });
  }
  ~IdleTurns() { standin::NotificationCenter::defaultCenter().removeObserver(this); }
  int count() const { return count_; }

 private:
  int count_ = 0;
};

TEST(FiberYield, GameRunsOnEveryIntervalthIdleTurn) {
  IdleTurns idleTurns;
  yieldInterval = 5;
  // Two pumps first use up whatever countdown an earlier test left. The pump between the two
  // counts then takes exactly the 5 turns of the interval.
  uikitPump();  // the countdown restarts from the interval here
  uikitPump();
  int before = idleTurns.count();
  uikitPump();
  int turnsPerHandOver = idleTurns.count() - before;
  yieldInterval = 0;
  // Cleared together with the interval, or the rest of the old countdown would still add turns.
  yieldCountdown = 0;
  uikitPump();
  before = idleTurns.count();
  uikitPump();
  int turnsWithoutInterval = idleTurns.count() - before;
  EXPECT_EQ(turnsPerHandOver, 5);
  EXPECT_EQ(turnsWithoutInterval, 1);
}

void deleteSelf(void*) {
  fiberDelete(fiberCurrent());
}

// The exit happens in a child process, so the test run goes on. The message is matched as a
// regular expression, hence the escaped brackets.
TEST(FiberDeathTest, DeletingTheRunningFiberEndsTheProcess) {
  EXPECT_EXIT(
      {
        Fiber* fiber = fiberCreate(deleteSelf, nullptr, nullptr, 65536);
        fiberSwitch(fiber);
      },
      ::testing::ExitedWithCode(1), "\\[fiber\\] cannot delete itself: curr=");
}

TEST(FiberDeathTest, DeletingMainFromMainEndsTheProcess) {
  EXPECT_EXIT(fiberDelete(fiberMain()), ::testing::ExitedWithCode(1), "\\[fiber\\] cannot delete itself");
}

// While the host is busy (a dialog up, the application in the background)
// with no window to show a frame in, the game's side still turns a refresh
// of the display at a time, and leaves the processor in between.
TEST(FiberYield, ABusyHostWithoutAWindowTakesATurnARefresh) {
  IdleTurns idleTurns;
  yieldInterval = 0;
  yieldCountdown = 0;
  const double busySeconds = 0.5;
  uikitBusyCount = 1;
  // The timer ends the busy state after half a second and so lets the pump below return.
  standin::scheduleTimer(busySeconds, [] { uikitBusyCount = 0; });
  timespec start{}, end{};
  // Measures processor time of this thread and not time passed, so sleeping between turns does not
  // count.
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start);
  uikitPump();
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end);
  const double used = static_cast<double>(end.tv_sec - start.tv_sec) + (end.tv_nsec - start.tv_nsec) / 1e9;
  EXPECT_EQ(uikitBusyCount, 0);
  EXPECT_GE(idleTurns.count(), 5);
  // At 60 refreshes a second, half a second gives 30 turns, with 3 to spare: at most 33. The lower
  // bound of 5 leaves room for a slow machine.
  EXPECT_LE(idleTurns.count(), busySeconds * 60 + 3);
  // Less than 0.25 s of processor time in 0.5 s of waiting shows that the host sleeps between
  // turns and does not spin.
  EXPECT_LT(used, busySeconds / 2) << idleTurns.count() << " turns";
}

}  // namespace
