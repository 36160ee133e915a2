// Pumps the game's events, letting the host's run loop turn in between,
// until `done` answers true or the time runs out; true when done.
#pragma once

#include "platform/kd_event.h"
#include "standin/application.h"

namespace test {

template <typename Done>
bool pumpUntil(Done done, double seconds = 30.0) {
  const double deadline = standin::uptimeSeconds() + seconds;
  while (!done()) {
    if (standin::uptimeSeconds() > deadline) return false;
    kdPumpEvents();
  }
  return true;
}

}  // namespace test
