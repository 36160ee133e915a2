// A long piece of loading work written as a task. No operating-system thread
// is involved: the owner calls Run on the game fiber while finished is 0.
#pragma once

#include <cstdint>

namespace Orix {

class ThreadSimple {
 public:
  ThreadSimple() = default;
  ThreadSimple(const ThreadSimple&) = delete;
  ThreadSimple& operator=(const ThreadSimple&) = delete;
  virtual ~ThreadSimple() = default;

  // Does the work; the success flag.
  virtual bool Run() = 0;

  int32_t reserved = 0;
  // 1 cancels the work through an attached progress.
  uint8_t stopRequested = 0;
  // Set by a derived task when it is created, cleared when it has run.
  uint8_t awaitingRun = 0;
  // Set when Run has completed.
  uint8_t finished = 0;
};

}  // namespace Orix
