#include "framework/log.h"

#include <cstdarg>

#include "platform/kd_string.h"

namespace Stage {

void Log(const char* format, ...) {
  char message[kLogMessageSize];
  va_list args;
  va_start(args, format);
  const KDsize stored = formatLogMessage(message, sizeof message, format, args);
  va_end(args);
  if (stored > 0) kdLogMessagefKHR("%s", message);
}

}  // namespace Stage
