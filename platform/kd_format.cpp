// Formatted output and the log function.
#include <algorithm>
#include <cstdio>

#include "platform/kd_file.h"
#include "platform/kd_string.h"
#include "standin/console.h"

KDint kdVsnprintfKHR(KDchar* buffer, KDsize size, const KDchar* format, va_list args) {
  return std::vsnprintf(buffer, size, format, args);
}

KDint kdSnprintfKHR(KDchar* buffer, KDsize size, const KDchar* format, ...) {
  va_list args;
  va_start(args, format);
  KDint result = std::vsnprintf(buffer, size, format, args);
  va_end(args);
  return result;
}

KDint kdSprintfKHR(KDchar* buffer, const KDchar* format, ...) {
  va_list args;
  va_start(args, format);
  KDint result = std::vsprintf(buffer, format, args);
  va_end(args);
  return result;
}

KDint kdSscanfKHR(const KDchar* string, const KDchar* format, ...) {
  va_list args;
  va_start(args, format);
  KDint result = std::vsscanf(string, format, args);
  va_end(args);
  return result;
}

KDint kdFprintfKHR(KDFile* file, const KDchar* format, ...) {
  char message[kLogMessageSize];
  va_list args;
  va_start(args, format);
  int length = std::vsnprintf(message, sizeof(message), format, args);
  va_end(args);
  if (length < 0) return 0;
  KDsize stored =
      static_cast<KDsize>(length) < sizeof(message) ? static_cast<KDsize>(length) : sizeof(message) - 1;
  return static_cast<KDint>(kdFwrite(message, 1, stored, file));
}

KDsize formatLogMessage(KDchar* buffer, KDsize size, const KDchar* format, va_list args) {
  if (buffer == nullptr || size < 2) return 0;
  const int length = std::vsnprintf(buffer, size, format, args);
  if (length <= 0) return 0;
  const KDsize stored = std::min(static_cast<KDsize>(length), size - 1);
  if (stored < static_cast<KDsize>(length)) buffer[stored - 1] = '\n';
  return stored;
}

void kdLogMessagevKHR(const KDchar* format, va_list args) {
  if (standin::consoleIsQuiet()) return;  // not even formatted
  char message[kLogMessageSize];
  const KDsize stored = formatLogMessage(message, sizeof(message), format, args);
  // The host's console, so that failures (a fatal error above all) are seen.
  if (stored > 0) standin::consoleWrite(message, stored);
}

void kdLogMessagefKHR(const KDchar* format, ...) {
  va_list args;
  va_start(args, format);
  kdLogMessagevKHR(format, args);
  va_end(args);
}
