// Threads of the sound system's operating-system layer: detached POSIX threads
// whose priority is mapped onto a scheduling policy. Real-time scheduling is
// asked for the higher priorities; where the system refuses it the thread runs
// with normal scheduling instead, which is not an error.
#pragma once

#include <cstdint>

#include "sound/core/tune_result.h"

// The operating system's identity of a thread.
typedef uintptr_t TUNE_OS_THREAD;
typedef void* (*TUNE_OS_THREAD_ENTRY)(void* argument);

// Priorities -2 .. 3; 1 and above ask for real-time scheduling.
constexpr int TUNE_OS_THREAD_PRIORITY_MIN = -2;
constexpr int TUNE_OS_THREAD_PRIORITY_MAX = 3;
// Smallest stack a thread is given when a size is asked for.
constexpr unsigned int TUNE_OS_THREAD_STACK_MIN = 8192;

struct TUNE_OS_THREAD_SCHEDULE {
  int policy;    // SCHED_OTHER or SCHED_FIFO
  int priority;  // the scheduling priority within that policy
};

// The policy a priority asks for; false for a priority outside -2 .. 3.
bool TUNE_OS_Thread_GetSchedule(int priority, TUNE_OS_THREAD_SCHEDULE* schedule);
// The stack size given to a thread: 0 keeps the platform default; any other
// size is raised to TUNE_OS_THREAD_STACK_MIN and to the platform's minimum.
unsigned int TUNE_OS_Thread_GetStackSize(unsigned int requested);

// Starts a detached thread running entry(argument). The name and stack memory
// are kept by the caller (the thread wrapper); the platform call uses neither.
// 37 without a handle or for a priority outside -2 .. 3; 33 on any failure.
TUNE_RESULT TUNE_OS_Thread_Create(const char* name, TUNE_OS_THREAD_ENTRY entry, void* argument, int priority,
                                  void* stack, unsigned int stackSize, TUNE_OS_THREAD* handle);
// Threads are detached: there is nothing to release.
TUNE_RESULT TUNE_OS_Thread_Destroy(TUNE_OS_THREAD handle);
TUNE_RESULT TUNE_OS_Thread_GetCurrentID(TUNE_OS_THREAD* id);
