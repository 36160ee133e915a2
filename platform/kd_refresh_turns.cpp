#include "platform/kd_refresh_turns.h"

#include <thread>

namespace {

// A refresh of the display, at 60 a second.
constexpr std::chrono::nanoseconds kRefresh{1000000000 / 60};

}  // namespace

void RefreshTurns::waitForTheNext() {
  turnEnds_ += kRefresh;
  const auto now = std::chrono::steady_clock::now();
  if (turnEnds_ > now) {
    std::this_thread::sleep_until(turnEnds_);
  } else {
    turnEnds_ = now;
  }
}
