// Paces a loop that hands over to the host and shows the game's last frame:
// one turn a refresh of the display, whether or not a frame was shown. With a
// window the present already waits for the display; without one or in the
// background nothing else holds such a loop back from taking a whole core.
#pragma once

#include <chrono>

class RefreshTurns {
 public:
  // Sleeps until a refresh after the turn before began; a turn that ran late
  // counts the next one from now.
  void waitForTheNext();

 private:
  std::chrono::steady_clock::time_point turnEnds_ = std::chrono::steady_clock::now();
};
