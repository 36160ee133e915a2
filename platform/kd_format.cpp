// Formatted output and the log function.
#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/kd_file.h"
#include "platform/kd_string.h"
#include "standin/console.h"

// Formats text through the C library's printf and scanf families, for callers' buffers, for open
// files and for the log. File and log output are built in a fixed stack buffer of kLogMessageSize
// bytes, so long text is cut rather than allocated for. A log line goes from kdLogMessagefKHR to
// kdLogMessagevKHR, which has formatLogMessage build it and then writes it to the console.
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
  // vsnprintf reports the full length even when it cut the text, so the count is held to what the
  // buffer really contains, without the terminator.
  KDsize stored =
      static_cast<KDsize>(length) < sizeof(message) ? static_cast<KDsize>(length) : sizeof(message) - 1;
  return static_cast<KDint>(kdFwrite(message, 1, stored, file));
}

// Returns the bytes stored without the terminator; 0 covers a buffer too small to use, a
// formatting error and an empty message. Text that does not fit ends in kLogCutMark.
KDsize formatLogMessage(KDchar* buffer, KDsize size, const KDchar* format, va_list args) {
  if (buffer == nullptr || size < 2) return 0;
  const int length = std::vsnprintf(buffer, size, format, args);
  if (length <= 0) return 0;
  if (static_cast<KDsize>(length) < size) return static_cast<KDsize>(length);
  constexpr KDsize markLength = sizeof(kLogCutMark) - 1;
  // Without room for the mark, the last character becomes a newline and the terminator after it
  // stays. A size of 2 gives just the newline and returns 1.
  if (size - 1 < markLength) {
    buffer[size - 2] = '\n';
    return size - 1;
  }
  // Leaves room for the mark and the terminator: a 256-byte buffer and a 5-byte mark would give a
  // cut at 250 and a result of 255.
  KDsize cut = size - 1 - markLength;
  // A character's continuation bytes go with it.
  while (cut > 0 && (static_cast<unsigned char>(buffer[cut]) & 0xC0) == 0x80) --cut;
  std::memcpy(buffer + cut, kLogCutMark, markLength + 1);
  return cut + markLength;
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
