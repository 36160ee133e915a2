/*
 * Routines for byte strings and 16-bit strings, which find the terminator by scanning and keep
 * lengths and limits in int. The bounded copies of both widths share copyTerminated, while the
 * comparisons walk both strings until they differ, end or reach the limit. Apart from
 * TUNE_narrowW, the routines expect valid pointers.
 */
#include "sound/core/tune_string.h"

#include <cstring>

#include "sound/core/tune_alloc.h"

namespace {

// Sign extension gives the same order as TUNE_strcmp: byte 0xE9 becomes -23, lies outside 'A' to
// 'Z' and comes back unchanged.
int lowerByte(char c) {
  return static_cast<signed char>(TUNE_tolower(static_cast<signed char>(c)));
}

template <typename Char>
int boundedLength(const Char* text, int limit) {
  // The limit is tested before the character is read, so a text without a terminator is not read
  // past the limit.
  int length = 0;
  while (length < limit && text[length]) ++length;
  return length;
}

template <typename Char>
Char* copyTerminated(Char* destination, const Char* source, int n) {
  if (n <= 0) return destination;
  // One place of n is kept for the terminator: "hello" with n = 4 gives "hel" and a zero. The rest
  // of the destination is not padded.
  const int length = boundedLength(source, n - 1);
  for (int i = 0; i < length; ++i) destination[i] = source[i];
  destination[length] = 0;
  return destination;
}

}  // namespace

int TUNE_strlen(const char* text) {
  int length = 0;
  while (text[length]) ++length;
  return length;
}

char* TUNE_strcpy(char* destination, const char* source) {
  int i = 0;
  // The test comes after the copy, so the terminator is copied too.
  do {
    destination[i] = source[i];
  } while (source[i++]);
  return destination;
}

char* TUNE_strncpy(char* destination, const char* source, int n) {
  return copyTerminated(destination, source, n);
}

char* TUNE_strcat(char* destination, const char* source) {
  TUNE_strcpy(destination + TUNE_strlen(destination), source);
  return destination;
}

// The bound counts appended bytes, not the size of the destination, which needs room for its old
// length plus n + 1. Appending "cdef" to "ab" with n = 2 gives "abcd".
char* TUNE_strncat(char* destination, const char* source, int n) {
  if (n <= 0) return destination;
  char* end = destination + TUNE_strlen(destination);
  const int length = boundedLength(source, n);
  for (int i = 0; i < length; ++i) end[i] = source[i];
  end[length] = 0;
  return destination;
}

int TUNE_tolower(int c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}

char* TUNE_strupr(char* text) {
  for (char* p = text; *p; ++p) {
    if (*p >= 'a' && *p <= 'z') *p = static_cast<char>(*p - ('a' - 'A'));
  }
  return text;
}

int TUNE_strcmp(const char* a, const char* b) {
  for (int i = 0;; ++i) {
    const int ca = static_cast<signed char>(a[i]);
    const int cb = static_cast<signed char>(b[i]);
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
}

int TUNE_strncmp(const char* a, const char* b, int n) {
  int i = 0;
  // The limit is tested after the first pass, so n = 0 compares like n = 1.
  do {
    const int ca = static_cast<signed char>(a[i]);
    const int cb = static_cast<signed char>(b[i]);
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  } while (++i < n);
  return 0;
}

int TUNE_stricmp(const char* a, const char* b) {
  for (int i = 0;; ++i) {
    const int ca = lowerByte(a[i]);
    const int cb = lowerByte(b[i]);
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  }
}

int TUNE_strnicmp(const char* a, const char* b, int n) {
  int i = 0;
  do {
    const int ca = lowerByte(a[i]);
    const int cb = lowerByte(b[i]);
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  } while (++i < n);
  return 0;
}

// Bytes 200 and 10 differ by 190, which is returned as -66. A nonzero difference lies within 255
// of zero, so it cannot wrap to 0.
int TUNE_memcmp(const void* a, const void* b, int n) {
  const auto* pa = static_cast<const unsigned char*>(a);
  const auto* pb = static_cast<const unsigned char*>(b);
  for (int i = 0; i < n; ++i) {
    // The difference wraps into a signed byte: only equality is meaningful.
    if (pa[i] != pb[i]) return static_cast<signed char>(pa[i] - pb[i]);
  }
  return 0;
}

char* TUNE_strstr(const char* text, const char* pattern) {
  const int patternLength = TUNE_strlen(pattern);
  int left = TUNE_strlen(text);
  // `left` counts the bytes from p to the terminator, so the comparison stays inside the text.
  // Finding "abc" in "xabc" fails with 4 left and matches with 3.
  for (const char* p = text; left >= patternLength; ++p, --left) {
    if (TUNE_memcmp(p, pattern, patternLength) == 0) return const_cast<char*>(p);
  }
  return nullptr;
}

void* TUNE_memmove(void* destination, const void* source, int n) {
  // The test also keeps a negative n from turning into a huge size_t.
  if (n > 0) std::memmove(destination, source, static_cast<size_t>(n));
  return destination;
}

const char* TUNE_skipWhite(const char* text) {
  while (*text == '\t' || *text == ' ' || *text == '\n') ++text;
  return text;
}

char* TUNE_strdup(const char* text) {
  const int length = TUNE_strlen(text);
  auto* copy =
      static_cast<char*>(TUNE_MEMORY_ALLOC(static_cast<unsigned int>(length) + 1, TUNE::kMemoryKindNormal));
  if (copy) std::memcpy(copy, text, static_cast<size_t>(length) + 1);
  return copy;
}

int TUNE_strlenW(const TUNE_WCHAR* text) {
  int length = 0;
  while (text[length]) ++length;
  return length;
}

TUNE_WCHAR* TUNE_strncpyW(TUNE_WCHAR* destination, const TUNE_WCHAR* source, int n) {
  return copyTerminated(destination, source, n);
}

TUNE_WCHAR TUNE_tolowerW(TUNE_WCHAR c) {
  return (c >= 'A' && c <= 'Z') ? static_cast<TUNE_WCHAR>(c + ('a' - 'A')) : c;
}

int TUNE_strnicmpW(const TUNE_WCHAR* a, const TUNE_WCHAR* b, int n) {
  int i = 0;
  do {
    const int ca = TUNE_tolowerW(a[i]);
    const int cb = TUNE_tolowerW(b[i]);
    if (ca != cb) return ca - cb;
    if (ca == 0) return 0;
  } while (++i < n);
  return 0;
}

void TUNE_narrowW(char* buffer) {
  if (!buffer) return;
  for (int i = 0;; ++i) {
    TUNE_WCHAR c;
    // Copying the bytes out avoids an aligned 16-bit read, which a char buffer does not promise.
    // At i = 3 bytes 6 and 7 are read and byte 3 is written.
    std::memcpy(&c, buffer + 2 * i, sizeof c);
    // Byte i lies at or before the character just read, so nothing unread is
    // overwritten.
    buffer[i] = static_cast<char>(c & 0xFF);
    if (c == 0) return;
  }
}
