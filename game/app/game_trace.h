// Milestones of the game's start and scene changes, printed to the standard
// output only when the environment sets AL_GAME_TRACE (engineers and the
// headless run test watch them); otherwise formatted nowhere.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <cstdlib>

inline bool GameTraceOn() {
  static const bool on = std::getenv("AL_GAME_TRACE") != nullptr;
  return on;
}

void GameTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void GameTrace(const char* format, ...) {
  if (!GameTraceOn()) return;
  va_list args;
  va_start(args, format);
  std::vprintf(format, args);
  va_end(args);
  std::putchar('\n');
  std::fflush(stdout);
}
