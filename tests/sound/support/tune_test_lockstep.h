// The sound system's refilling threads (the stream thread and the file thread) in lock-step with a
// test: on a test clock in manual mode they run only when the clock moves, so a test that mixes a
// block with the clock standing still and then lets them run knows what each pass of theirs saw.
#pragma once

#include <chrono>
#include <cstdint>
#include <thread>

#include "tests/sound/support/tune_test_clock.h"
#include "tests/sound/support/tune_test_read_gate.h"

namespace tunetest {

// The threads that sleep on the clock in a system without a mixer thread of its own on it.
constexpr int kRefillingThreads = 2;

// Passes enough for every refill a mixed block asks for: one that waits on the file thread takes
// two, and a refill may read more than one of the file's blocks.
constexpr int kPassesPerBlock = 6;

// Moves the clock on by the threads' period `passes` times, each time waiting until every one of
// them sleeps again or waits at the read gate. False when they did not settle within a bound of
// real time.
inline bool runRefillPasses(TestClock& clock, int passes = kPassesPerBlock) {
  ReadGate& gate = ReadGate::instance();
  for (int i = 0; i < passes; ++i) {
    const uint64_t begun = clock.sleepsStarted();
    clock.advanceMs(10);
    // Each thread that ran has begun a sleep or come to the gate; one that left the gate has slept.
    const auto settled = [&] {
      const auto slept = static_cast<int64_t>(clock.sleepsStarted() - begun);
      return slept + gate.readers() >= kRefillingThreads;
    };
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!settled() && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    if (!settled()) return false;
  }
  return true;
}

}  // namespace tunetest
