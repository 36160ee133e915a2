// Pumps the game's events, letting the host's run loop turn in between,
// until `done` answers true or the time runs out; true when done.
#pragma once

#include <time.h>

#include "platform/kd_event.h"
#include "standin/application.h"

namespace test {

// What a test waits for mostly comes from other threads and processes (the
// web engine's, a loopback server): between turns the test sleeps this long
// and leaves them the processor, where spinning took a whole core from them.
// Still far more turns than the game makes, one a frame.
constexpr long kPumpPauseNanoseconds = 1000000;

template <typename Done>
bool pumpUntil(Done done, double seconds = 30.0) {
  const double deadline = standin::uptimeSeconds() + seconds;
  for (bool first = true; !done(); first = false) {
    if (standin::uptimeSeconds() > deadline) return false;
    if (!first) {
      const timespec pause{0, kPumpPauseNanoseconds};
      nanosleep(&pause, nullptr);
    }
    kdPumpEvents();
  }
  return true;
}

}  // namespace test
