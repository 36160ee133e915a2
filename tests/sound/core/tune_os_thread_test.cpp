/*
 * Checks how priorities and stack sizes are translated, then starts real threads that report what
 * they were given. The translation functions are tested directly. For the rest, a probe thread
 * fills a shared record and signals a semaphore, and the starter reads the record only after that
 * signal. Real-time scheduling depends on the machine's rights, so one test accepts either outcome
 * and another removes the rights to force the fallback.
 */
#include "sound/core/tune_os_thread.h"

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <pthread.h>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include "sound/core/tune_os_misc.h"

namespace {

struct PriorityCase {
  int priority;
  int policy;
  int schedulingPriority;
};

class PriorityTable : public ::testing::TestWithParam<PriorityCase> {};

TEST_P(PriorityTable, MapsPriorityOntoPolicy) {
  TUNE_OS_THREAD_SCHEDULE schedule{};
  ASSERT_TRUE(TUNE_OS_Thread_GetSchedule(GetParam().priority, &schedule));
  EXPECT_EQ(schedule.policy, GetParam().policy);
  EXPECT_EQ(schedule.priority, GetParam().schedulingPriority);
}

// The cases run from the lowest to the highest accepted priority. Linux requires static priority 0
// for SCHED_OTHER, so -2 to 0 all map to the same pair.
INSTANTIATE_TEST_SUITE_P(TuneOsThread, PriorityTable,
                         ::testing::Values(PriorityCase{-2, SCHED_OTHER, 0}, PriorityCase{-1, SCHED_OTHER, 0},
                                           PriorityCase{0, SCHED_OTHER, 0}, PriorityCase{1, SCHED_FIFO, 90},
                                           PriorityCase{2, SCHED_FIFO, 94}, PriorityCase{3, SCHED_FIFO, 99}));

TEST(TuneOsThread, PrioritiesOutsideTheTableAreRefused) {
  // 4 and -3 lie one step beyond either end of the table, and they are refused even with no place
  // for a result.
  EXPECT_FALSE(TUNE_OS_Thread_GetSchedule(4, nullptr));
  EXPECT_FALSE(TUNE_OS_Thread_GetSchedule(-3, nullptr));
  TUNE_OS_THREAD handle = 0;
  EXPECT_EQ(TUNE_OS_Thread_Create(
                "x", [](void*) -> void* { return nullptr; }, nullptr, 4, nullptr, 0, &handle),
            TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_OS_Thread_Create(
                "x", [](void*) -> void* { return nullptr; }, nullptr, 0, nullptr, 0, nullptr),
            TUNE_ERR_INVALID_PARAM);
}

TEST(TuneOsThread, StackSizeIsRaisedToTheMinimum) {
  // 0 is passed through and not raised, unlike the small size below.
  EXPECT_EQ(TUNE_OS_Thread_GetStackSize(0), 0u);
  EXPECT_GE(TUNE_OS_Thread_GetStackSize(4096), 8192u);
  EXPECT_GE(TUNE_OS_Thread_GetStackSize(4096), static_cast<unsigned int>(PTHREAD_STACK_MIN));
  EXPECT_EQ(TUNE_OS_Thread_GetStackSize(49152), 49152u);
}

// What a started thread saw of itself.
struct Probe {
  TUNE_OS_SEMAPHORE* done = nullptr;
  int policy = -1;
  int priority = -1;
  size_t stackSize = 0;
  TUNE_OS_THREAD self = 0;
};

// Runs on the new thread and asks the system, not the creator, for policy, priority and stack
// size. The signal comes last because the starter reads the record as soon as it wakes.
void* probeEntry(void* argument) {
  auto* probe = static_cast<Probe*>(argument);
  sched_param parameter{};
  pthread_getschedparam(pthread_self(), &probe->policy, &parameter);
  probe->priority = parameter.sched_priority;
  pthread_attr_t attributes;
  if (pthread_getattr_np(pthread_self(), &attributes) == 0) {
    pthread_attr_getstacksize(&attributes, &probe->stackSize);
    pthread_attr_destroy(&attributes);
  }
  TUNE_OS_Thread_GetCurrentID(&probe->self);
  TUNE_OS_Semaphore_Signal(probe->done);
  return nullptr;
}

// Starts a probe thread and waits for its report.
TUNE_RESULT runProbe(int priority, unsigned int stackSize, Probe* probe, TUNE_OS_THREAD* handle) {
  if (TUNE_OS_Semaphore_Create(&probe->done) != TUNE_OK) return TUNE_ERR_INTERNAL;
  TUNE_RESULT result =
      TUNE_OS_Thread_Create("probe", probeEntry, probe, priority, nullptr, stackSize, handle);
  // Waits only if a thread was started, since otherwise nobody would signal. The wait also lets
  // callers keep the probe on their own stack.
  if (result == TUNE_OK) TUNE_OS_Semaphore_Wait(probe->done);
  TUNE_OS_Semaphore_Free(probe->done);
  return result;
}

TEST(TuneOsThread, CreatedThreadRunsWithTheStackAskedFor) {
  Probe probe;
  TUNE_OS_THREAD handle = 0;
  ASSERT_EQ(runProbe(0, 65536, &probe, &handle), TUNE_OK);
  EXPECT_EQ(probe.policy, SCHED_OTHER);
  EXPECT_EQ(probe.stackSize, 65536u);
  EXPECT_EQ(probe.self, handle);
  EXPECT_EQ(TUNE_OS_Thread_Destroy(handle), TUNE_OK);
}

TEST(TuneOsThread, RealTimePriorityGetsFifoOrFallsBack) {
  Probe probe;
  TUNE_OS_THREAD handle = 0;
  ASSERT_EQ(runProbe(3, 0, &probe, &handle), TUNE_OK);
  // Whether Linux grants real time depends on the machine; both are right.
  if (probe.policy == SCHED_FIFO) {
    // 99 is what the table gives for priority 3.
    EXPECT_EQ(probe.priority, 99);
  } else {
    EXPECT_EQ(probe.policy, SCHED_OTHER);
  }
}

// Takes away this thread's right to real-time scheduling (capabilities are
// per thread) and lowers the process's real-time limit to 0 for the test.
bool dropRealTimeRights() {
  __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
  // Version 3 of the interface splits each capability set into two 32-bit words, so the kernel
  // expects two elements. CAP_SYS_NICE is below 32 and sits in the first.
  __user_cap_data_struct data[2]{};
  if (syscall(SYS_capget, &header, data) != 0) return false;
  data[0].effective &= ~(1u << CAP_SYS_NICE);
  // The permitted bit goes too, so the thread cannot raise the right again.
  data[0].permitted &= ~(1u << CAP_SYS_NICE);
  return syscall(SYS_capset, &header, data) == 0;
}

TEST(TuneOsThread, WithoutRealTimeRightsTheThreadRunsNormally) {
  rlimit saved{};
  ASSERT_EQ(getrlimit(RLIMIT_RTPRIO, &saved), 0);
  rlimit none = saved;
  // Only the soft limit is lowered. The hard limit stays, so the old value can be put back without
  // special rights.
  none.rlim_cur = 0;
  ASSERT_EQ(setrlimit(RLIMIT_RTPRIO, &none), 0);

  Probe probe;
  TUNE_RESULT result = TUNE_ERR_INTERNAL;
  bool dropped = false;
  // The drop is done on a throwaway thread because it cannot be undone there. The probe is started
  // from it and inherits the reduced rights, while the test's main thread keeps its own.
  std::thread unprivileged([&] {
    dropped = dropRealTimeRights();
    TUNE_OS_THREAD handle = 0;
    if (dropped) result = runProbe(3, 0, &probe, &handle);
  });
  unprivileged.join();
  // Restored before the assertions, because a failing ASSERT would return and leave the lowered
  // limit to later tests.
  setrlimit(RLIMIT_RTPRIO, &saved);

  // If the drop failed, no probe ran and the result is still the initial error, so this check
  // comes first.
  ASSERT_TRUE(dropped);
  EXPECT_EQ(result, TUNE_OK);
  EXPECT_EQ(probe.policy, SCHED_OTHER);
}

}  // namespace
