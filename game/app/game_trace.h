// Milestones of the game's start and scene changes, printed to the standard
// output only when the environment sets AL_GAME_TRACE=1 (engineers and the
// headless run test watch them); otherwise formatted nowhere.
#pragma once

#include <cstdarg>
#include <cstdio>
#include <string>

#include "standin/environment_settings.h"
#include "standin/log_text.h"

inline bool GameTraceOn() {
  static const bool on = standin::settingChoice("AL_GAME_TRACE").value_or(0) == 1;
  return on;
}

void GameTrace(const char* format, ...) __attribute__((format(printf, 1, 2)));
inline void GameTrace(const char* format, ...) {
  if (!GameTraceOn()) return;
  va_list args;
  va_start(args, format);
  va_list again;
  va_copy(again, args);
  const int length = std::vsnprintf(nullptr, 0, format, args);
  va_end(args);
  std::string line(length > 0 ? static_cast<size_t>(length) : 0, '\0');
  if (length > 0) std::vsnprintf(line.data(), line.size() + 1, format, again);
  va_end(again);
  // The lines name scenes, objects and files of the content, and players.
  std::printf("%s\n", standin::logSafe(line).c_str());
  std::fflush(stdout);
}
