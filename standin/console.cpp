#include "standin/console.h"

#include <cstdio>

namespace standin {

void consoleWrite(const char* text, size_t length) {
  std::fwrite(text, 1, length, stderr);
  std::fflush(stderr);
}

}  // namespace standin
