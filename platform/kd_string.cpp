// The KD string, memory and character services.
#include "platform/kd_string.h"

#include <cctype>
#include <cstdlib>
#include <cstring>
#include <cwctype>

// Passes memory and string calls on to the C library and adds bounded copies, a byte search, ASCII
// case compares and character classes. The bounded copies measure first and write text only when
// it fits with its terminator, so a failure leaves no partial result. strFind runs on memFind, and
// charIsAlnum and charIsSpace on charIsType's table. The single-character calls follow the C
// locale; the case compares do not.
void* kdMalloc(KDsize size) {
  return std::malloc(size);
}

void kdFree(void* pointer) {
  std::free(pointer);
}

void* kdMemcpy(void* buffer, const void* source, KDsize count) {
  return std::memcpy(buffer, source, count);
}

void* kdMemset(void* buffer, KDint byte, KDsize count) {
  return std::memset(buffer, byte, count);
}

KDint kdMemcmp(const void* a, const void* b, KDsize count) {
  return std::memcmp(a, b, count);
}

KDsize kdStrlen(const KDchar* string) {
  return std::strlen(string);
}

// Reads at most maxLength bytes and returns maxLength when no terminator is among them, so the
// source may be unterminated.
KDsize kdStrnlen(const KDchar* string, KDsize maxLength) {
  return strnlen(string, maxLength);
}

KDint kdStrcmp(const KDchar* a, const KDchar* b) {
  return std::strcmp(a, b);
}

KDint kdStrncmp(const KDchar* a, const KDchar* b, KDsize maxLength) {
  return std::strncmp(a, b, maxLength);
}

KDchar* kdStrchr(const KDchar* string, KDint character) {
  return const_cast<KDchar*>(std::strchr(string, character));
}

KDint kdStrcpy_s(KDchar* buffer, KDsize bufferSize, const KDchar* source) {
  KDsize length = kdStrlen(source);
  if (bufferSize >= length + 1) {
    std::memcpy(buffer, source, length + 1);
    return 0;
  }
  if (bufferSize != 0) buffer[0] = 0;
  kdSetError(KD_EINVAL);
  return KD_EINVAL;
}

KDint kdStrncpy_s(KDchar* buffer, KDsize bufferSize, const KDchar* source, KDsize maxLength) {
  KDsize length = kdStrnlen(source, maxLength);
  // Cutting at maxLength counts as success, lack of room does not: "abcdef" with maxLength 3 gives
  // "abc" in a buffer of 4 bytes but fails in one of 3.
  if (length < bufferSize) {
    std::memcpy(buffer, source, length);
    buffer[length] = 0;
    return 0;
  }
  if (bufferSize != 0) buffer[0] = 0;
  kdSetError(KD_EINVAL);
  return KD_EINVAL;
}

KDint kdStrncat_s(KDchar* buffer, KDsize bufferSize, const KDchar* source, KDsize maxLength) {
  // A buffer without a terminator gives bufferSize here, so the test below fails and nothing is
  // written.
  KDsize current = kdStrnlen(buffer, bufferSize);
  KDsize length = kdStrnlen(source, maxLength);
  if (current + length < bufferSize) {
    std::memcpy(buffer + current, source, length);
    buffer[current + length] = 0;
    return 0;
  }
  kdSetError(KD_ERANGE);
  return KD_ERANGE;
}

const void* memFind(const void* haystack, KDsize length, const void* needle, KDsize needleLength) {
  if (needleLength == 0 || length == 0 || needleLength > length) return nullptr;
  const auto* text = static_cast<const unsigned char*>(haystack);
  const auto* pattern = static_cast<const unsigned char*>(needle);
  if (needleLength == 1) {
    for (KDsize i = 0; i < length; ++i) {
      if (text[i] == pattern[0]) return text + i;
    }
    return nullptr;
  }
  // The second byte is compared first; whether the first two pattern bytes are
  // equal tells how far a mismatch may skip.
  const bool firstTwoDiffer = pattern[0] != pattern[1];
  // The pattern has at least 2 bytes from here on, and the loop runs only while that many are
  // left, so a skip of 2 cannot pass the end and wrap the unsigned subtraction.
  KDsize position = 0;
  while (length - position >= needleLength) {
    const unsigned char* candidate = text + position;
    bool secondMatches = candidate[1] == pattern[1];
    if (secondMatches && std::memcmp(candidate + 2, pattern + 2, needleLength - 2) == 0 &&
        candidate[0] == pattern[0]) {
      return candidate;
    }
    // A match one byte on needs candidate[1] to equal pattern[0]. For "ab" a matching second byte
    // is 'b', which rules that start out; for "aa" a mismatch does. Otherwise the next byte must
    // be tried.
    position += (firstTwoDiffer == secondMatches) ? 2 : 1;
  }
  return nullptr;
}

const KDchar* strFind(const KDchar* string, const KDchar* pattern) {
  return static_cast<const KDchar*>(memFind(string, kdStrlen(string), pattern, kdStrlen(pattern)));
}

namespace {
int lowerAscii(unsigned char c) {
  return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
}
}  // namespace

KDint strCaseCompare(const KDchar* a, const KDchar* b) {
  for (;; ++a, ++b) {
    // Compared as unsigned lower-case bytes, '_' (95) comes before 'Z' (taken as 122), the reverse
    // of kdStrcmp's order.
    int x = lowerAscii(static_cast<unsigned char>(*a));
    int y = lowerAscii(static_cast<unsigned char>(*b));
    if (x != y || x == 0) return x - y;
  }
}

KDint strNCaseCompare(const KDchar* a, const KDchar* b, KDsize n) {
  for (KDsize i = 0; i < n; ++i) {
    int x = lowerAscii(static_cast<unsigned char>(a[i]));
    int y = lowerAscii(static_cast<unsigned char>(b[i]));
    if (x != y || x == 0) return x - y;
  }
  return 0;
}

KDint charToLower(KDint c) {
  // std::tolower is defined only for unsigned char values and EOF, so other codes come back
  // unchanged.
  return (c >= 0 && c <= 255) ? std::tolower(c) : c;
}

KDint charToUpper(KDint c) {
  return (c >= 0 && c <= 255) ? std::toupper(c) : c;
}

// One matching class is enough: 'A' with kCharUpper | kCharDigit gives 1. A mask bit without a row
// in the table is ignored.
KDint charIsType(KDint c, KDuint32 mask) {
  if (c < 0) return 0;
  struct ClassTest {
    KDuint32 bit;
    int (*narrow)(int);
    int (*wide)(wint_t);
  };
  static const ClassTest kTests[] = {
      {kCharUpper, std::isupper, std::iswupper},      {kCharLower, std::islower, std::iswlower},
      {kCharAlpha, std::isalpha, std::iswalpha},      {kCharDigit, std::isdigit, std::iswdigit},
      {kCharSpace, std::isspace, std::iswspace},      {kCharPunct, std::ispunct, std::iswpunct},
      {kCharControl, std::iscntrl, std::iswcntrl},    {kCharBlank, std::isblank, std::iswblank},
      {kCharHexDigit, std::isxdigit, std::iswxdigit}, {kCharPrint, std::isprint, std::iswprint},
      {kCharGraph, std::isgraph, std::iswgraph},
  };
  for (const ClassTest& test : kTests) {
    if (!(mask & test.bit)) continue;
    bool member = c <= 127 ? test.narrow(c) != 0 : test.wide(static_cast<wint_t>(c)) != 0;
    if (member) return 1;
  }
  return 0;
}

KDint charIsAlnum(KDint c) {
  return charIsType(c, kCharAlpha | kCharDigit);
}

KDint charIsSpace(KDint c) {
  return charIsType(c, kCharSpace);
}

// std::strtok writes terminators into the string and remembers its place between calls: pass the
// string once, then null for each further token, and finish one string before starting the next.
KDchar* strTokenize(KDchar* string, const KDchar* delimiters) {
  return std::strtok(string, delimiters);
}
