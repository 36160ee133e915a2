/*
 * Writes messages to standard error, flushing each one, unless a process-wide flag, off at first,
 * silences them.
 */
#include "standin/console.h"

#include <cstdio>

namespace standin {

namespace {
bool quietConsole = false;
}

void consoleSetQuiet(bool quiet) {
  quietConsole = quiet;
}

bool consoleIsQuiet() {
  return quietConsole;
}

void consoleWrite(const char* text, size_t length) {
  if (quietConsole) return;
  std::fwrite(text, 1, length, stderr);
  std::fflush(stderr);
}

}  // namespace standin
