#include "framework/log.h"

#include <cstdarg>

#include "platform/kd_string.h"

namespace Stage {

void Log(const char* format, ...) {
  char message[1024];
  va_list args;
  va_start(args, format);
  kdVsnprintfKHR(message, sizeof message, format, args);
  va_end(args);
  kdLogMessagefKHR("%s", message);
}

}  // namespace Stage
