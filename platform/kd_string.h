// String, memory, character and formatted-output services, and the log
// function every subsystem reports through.
#pragma once

#include <cstdarg>

#include "platform/kd_base.h"

void* kdMalloc(KDsize size);
void kdFree(void* pointer);
void* kdMemcpy(void* buffer, const void* source, KDsize count);
void* kdMemset(void* buffer, KDint byte, KDsize count);
KDint kdMemcmp(const void* a, const void* b, KDsize count);
KDsize kdStrlen(const KDchar* string);
KDsize kdStrnlen(const KDchar* string, KDsize maxLength);
KDint kdStrcmp(const KDchar* a, const KDchar* b);
KDint kdStrncmp(const KDchar* a, const KDchar* b, KDsize maxLength);
KDchar* kdStrchr(const KDchar* string, KDint character);

// Bounded copies: 0 on success; on failure the KD error and the result are
// KD_EINVAL (copies, buffer emptied when it has room) or KD_ERANGE (append,
// buffer unchanged).
KDint kdStrcpy_s(KDchar* buffer, KDsize bufferSize, const KDchar* source);
KDint kdStrncpy_s(KDchar* buffer, KDsize bufferSize, const KDchar* source, KDsize maxLength);
KDint kdStrncat_s(KDchar* buffer, KDsize bufferSize, const KDchar* source, KDsize maxLength);

// First occurrence of the byte pattern, or null (also for an empty pattern).
const void* memFind(const void* haystack, KDsize length, const void* needle, KDsize needleLength);
const KDchar* strFind(const KDchar* string, const KDchar* pattern);
// ASCII-case-insensitive compares: difference of the first differing
// lower-cased bytes; the bounded one looks at most at n bytes.
KDint strCaseCompare(const KDchar* a, const KDchar* b);
KDint strNCaseCompare(const KDchar* a, const KDchar* b, KDsize n);

KDint charToLower(KDint c);
KDint charToUpper(KDint c);
// Character classes for charIsType; characters above 127 are classed by the
// wide-character tables of the current locale.
enum : KDuint32 {
  kCharUpper = 0x001,
  kCharLower = 0x002,
  kCharAlpha = 0x004,
  kCharDigit = 0x008,
  kCharSpace = 0x010,
  kCharPunct = 0x020,
  kCharControl = 0x040,
  kCharBlank = 0x080,
  kCharHexDigit = 0x100,
  kCharPrint = 0x200,
  kCharGraph = 0x400,
};
KDint charIsType(KDint c, KDuint32 mask);
KDint charIsAlnum(KDint c);
KDint charIsSpace(KDint c);
KDchar* strTokenize(KDchar* string, const KDchar* delimiters);

KDint kdSnprintfKHR(KDchar* buffer, KDsize size, const KDchar* format, ...)
    __attribute__((format(printf, 3, 4)));
KDint kdVsnprintfKHR(KDchar* buffer, KDsize size, const KDchar* format, va_list args)
    __attribute__((format(printf, 3, 0)));
// Unbounded: kept for the interface only; code in this project writes through
// kdSnprintfKHR.
[[deprecated("unbounded: use kdSnprintfKHR")]] KDint kdSprintfKHR(KDchar* buffer, const KDchar* format, ...)
    __attribute__((format(printf, 2, 3)));
// Formats into a 1024-byte buffer and writes what was stored (at most 1023
// bytes) with kdFwrite; returns kdFwrite's count.
struct KDFile;
KDint kdFprintfKHR(KDFile* file, const KDchar* format, ...) __attribute__((format(printf, 2, 3)));
KDint kdSscanfKHR(const KDchar* string, const KDchar* format, ...) __attribute__((format(scanf, 2, 3)));

// Formats the message into a 1024-byte buffer (longer ones are cut, see
// formatLogMessage) and writes it to the host's console, standard error.
void kdLogMessagefKHR(const KDchar* format, ...) __attribute__((format(printf, 1, 2)));
// The same, for a caller that has its own arguments.
void kdLogMessagevKHR(const KDchar* format, va_list args) __attribute__((format(printf, 1, 0)));

// The buffer of one log message. A message that does not fit is cut before a
// whole character and ends in kLogCutMark: the reader sees that it was cut,
// and the line still ends, so that the next message is not glued onto it.
// Returns the bytes stored (0 when formatting fails). Every log of the project
// formats its messages here.
constexpr KDsize kLogMessageSize = 1024;
constexpr char kLogCutMark[] = " [cut]\n";
KDsize formatLogMessage(KDchar* buffer, KDsize size, const KDchar* format, va_list args)
    __attribute__((format(printf, 3, 0)));
