/*
 * Hands the arguments on as a va_list, because a variadic function cannot forward them directly.
 */
#include "framework/log.h"

#include <cstdarg>

#include "platform/kd_string.h"

namespace Stage {

void Log(const char* format, ...) {
  va_list args;
  va_start(args, format);
  kdLogMessagevKHR(format, args);
  va_end(args);
}

}  // namespace Stage
