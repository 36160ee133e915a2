// Rules of the application's frame that stand on their own.
#pragma once

// A location's pause count after a pause (true) or resume (false) event: one
// up or one down, never below 0.
int NextPauseCount(int count, bool pause);
// Seconds of game time for a frame of elapsed hundredths of a second.
inline float FrameSeconds(float hundredths) {
  return hundredths * 0.01f;
}
