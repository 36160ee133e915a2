/*
 * Starts detached POSIX threads whose small priority numbers are looked up in a fixed table of
 * scheduling policies. Creation checks its arguments, resolves schedule and stack size, tries with
 * explicit scheduling and, if a real-time request is refused, tries once more without it. Thread
 * identities travel as integers made from pthread_t, so the id a thread reads for itself matches
 * the handle its creator received.
 */
#include "sound/core/tune_os_thread.h"

#include <limits.h>
#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

namespace {

struct PriorityEntry {
  int priority;
  TUNE_OS_THREAD_SCHEDULE schedule;
};

// Priorities -2 to 0 are equal here. The FIFO numbers a system accepts vary; one out of its range
// fails with EINVAL, which TUNE_OS_Thread_Create answers with its second attempt.
constexpr PriorityEntry kPriorityTable[] = {
    {-2, {SCHED_OTHER, 0}}, {-1, {SCHED_OTHER, 0}}, {0, {SCHED_OTHER, 0}},
    {1, {SCHED_FIFO, 90}},  {2, {SCHED_FIFO, 94}},  {3, {SCHED_FIFO, 99}},
};

TUNE_OS_THREAD toHandle(pthread_t thread) {
  static_assert(sizeof(pthread_t) <= sizeof(TUNE_OS_THREAD));
  // pthread_t may be an integer or a pointer, hence the byte copy; starting from zero keeps the
  // spare bytes defined when it is the smaller type.
  TUNE_OS_THREAD handle = 0;
  std::memcpy(&handle, &thread, sizeof thread);
  return handle;
}

// Creates the thread with the given attributes; the scheduling part is only
// set when asked, so that a refused real-time request can be retried without.
int createThread(TUNE_OS_THREAD_ENTRY entry, void* argument, unsigned int stackSize,
                 const TUNE_OS_THREAD_SCHEDULE* schedule, pthread_t* thread) {
  pthread_attr_t attributes;
  if (pthread_attr_init(&attributes) != 0) return EAGAIN;
  int result = pthread_attr_setdetachstate(&attributes, PTHREAD_CREATE_DETACHED);
  if (result == 0 && stackSize != 0) result = pthread_attr_setstacksize(&attributes, stackSize);
  if (result == 0 && schedule) {
    sched_param parameter{};
    parameter.sched_priority = schedule->priority;
    // Without explicit scheduling the new thread would inherit its creator's schedule and ignore
    // the policy and priority set below.
    result = pthread_attr_setinheritsched(&attributes, PTHREAD_EXPLICIT_SCHED);
    // The policy goes in before the priority because some libraries check the priority against the
    // policy already stored, and 90 is not valid for SCHED_OTHER.
    if (result == 0) result = pthread_attr_setschedpolicy(&attributes, schedule->policy);
    if (result == 0) result = pthread_attr_setschedparam(&attributes, &parameter);
  }
  if (result == 0) result = pthread_create(thread, &attributes, entry, argument);
  pthread_attr_destroy(&attributes);
  return result;
}

}  // namespace

bool TUNE_OS_Thread_GetSchedule(int priority, TUNE_OS_THREAD_SCHEDULE* schedule) {
  for (const PriorityEntry& entry : kPriorityTable) {
    if (entry.priority == priority) {
      if (schedule) *schedule = entry.schedule;
      return true;
    }
  }
  return false;
}

unsigned int TUNE_OS_Thread_GetStackSize(unsigned int requested) {
  if (requested == 0) return 0;
  const unsigned int platformMin = static_cast<unsigned int>(PTHREAD_STACK_MIN);
  // A request of 4096 becomes 8192, or PTHREAD_STACK_MIN where that is larger.
  return std::max({requested, TUNE_OS_THREAD_STACK_MIN, platformMin});
}

TUNE_RESULT TUNE_OS_Thread_Create(const char*, TUNE_OS_THREAD_ENTRY entry, void* argument, int priority,
                                  void*, unsigned int stackSize, TUNE_OS_THREAD* handle) {
  if (!handle || !entry) return TUNE_ERR_INVALID_PARAM;
  TUNE_OS_THREAD_SCHEDULE schedule;
  if (!TUNE_OS_Thread_GetSchedule(priority, &schedule)) return TUNE_ERR_INVALID_PARAM;
  const unsigned int stack = TUNE_OS_Thread_GetStackSize(stackSize);
  pthread_t thread;
  int result = createThread(entry, argument, stack, &schedule, &thread);
  // EINVAL can also come from the stack size; the second attempt uses the same size and then fails
  // as well.
  if ((result == EPERM || result == EINVAL) && schedule.policy != SCHED_OTHER) {
    // No real-time rights (or a priority the system does not offer): run the
    // thread with normal scheduling instead.
    result = createThread(entry, argument, stack, nullptr, &thread);
  }
  // The handle is written only after creation, so the new thread may already be running before its
  // creator can read it.
  if (result != 0) return TUNE_ERR_INTERNAL;
  *handle = toHandle(thread);
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Thread_Destroy(TUNE_OS_THREAD) {
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Thread_GetCurrentID(TUNE_OS_THREAD* id) {
  if (!id) return TUNE_ERR_INVALID_PARAM;
  *id = toHandle(pthread_self());
  return TUNE_OK;
}
