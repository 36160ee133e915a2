// A pause counter: paused while above 0, raised and lowered by its owners
// and never below 0.
#pragma once

class Pauseable {
 public:
  virtual ~Pauseable() = default;

  void RaisePause() { ++pauseCount; }
  void LowerPause() {
    if (pauseCount > 0) --pauseCount;
  }
  bool IsPaused() const { return pauseCount > 0; }

  int pauseCount = 0;
};
