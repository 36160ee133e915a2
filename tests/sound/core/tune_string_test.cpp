/*
 * Runs the TUNE_ string and memory routines on small literals and compares results with exact
 * expected values, signs and pointers. Each test builds its own buffers, so order between tests
 * does not matter; only the strdup test reads shared state, the global pool's statistics, and it
 * needs gGlobal and its pool to be set up beforehand. Several expectations differ from the C
 * library's functions of similar name, notably for strncpy padding, zero counts and memcmp's
 * result, so replacing a routine with the standard one would fail here.
 */
#include "sound/core/tune_string.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "sound/core/tune_alloc.h"

namespace {

// A destination with guard bytes after it, to see what a routine writes.
struct Guarded {
  char bytes[16];
  Guarded() { std::memset(bytes, '#', sizeof bytes); }
};

TEST(TuneString, StrncpyAlwaysTerminatesWithinItsBound) {
  struct Case {
    const char* source;
    int n;
    const char* expected;
    int written;  // bytes touched, terminator included
  };
  const Case cases[] = {
      {"0123456789", 4, "012", 4}, {"ab", 4, "ab", 3}, {"abc", 4, "abc", 4},
      {"abcd", 4, "abc", 4},       {"", 4, "", 1},     {"x", 1, "", 1},
  };
  for (const Case& c : cases) {
    Guarded d;
    TUNE_strncpy(d.bytes, c.source, c.n);
    EXPECT_STREQ(d.bytes, c.expected) << c.source << " n=" << c.n;
    // The first byte after the terminator must still be a guard. For "ab" with n = 4 the copy
    // writes three bytes and leaves bytes[3] alone, where the standard strncpy would pad it with
    // zero.
    EXPECT_EQ(d.bytes[c.written], '#') << c.source << " n=" << c.n;
  }
  // With no room even for a terminator, nothing may be written.
  Guarded untouched;
  TUNE_strncpy(untouched.bytes, "abc", 0);
  EXPECT_EQ(untouched.bytes[0], '#');
}

TEST(TuneString, StrncatAppendsAtMostNBytesAndATerminator) {
  char d[16] = "a";
  // The count limits the bytes taken from the source, not the size of the destination: here 1 + 2
  // + 1 bytes of d are used.
  TUNE_strncat(d, "xyz", 2);
  EXPECT_STREQ(d, "axy");
  TUNE_strncat(d, "q", 0);
  EXPECT_STREQ(d, "axy");
  TUNE_strncat(d, "q", 5);
  EXPECT_STREQ(d, "axyq");
}

TEST(TuneString, CopyAndConcatenate) {
  char d[16];
  EXPECT_EQ(TUNE_strcpy(d, "ab"), d);
  TUNE_strcat(d, "cd");
  EXPECT_STREQ(d, "abcd");
  EXPECT_EQ(TUNE_strlen(d), 4);
  EXPECT_EQ(TUNE_strlen(""), 0);
}

TEST(TuneString, Comparisons) {
  EXPECT_EQ(TUNE_strcmp("abc", "abc"), 0);
  EXPECT_LT(TUNE_strcmp("abc", "abd"), 0);
  EXPECT_GT(TUNE_strcmp("abc", "ab"), 0);
  // Bytes compare as signed: a high byte sorts before ASCII.
  EXPECT_LT(TUNE_strcmp("\xE9", "a"), 0);
  EXPECT_EQ(TUNE_strncmp("abcX", "abcY", 3), 0);
  EXPECT_NE(TUNE_strncmp("abcX", "abcY", 4), 0);
  // The first byte is compared even for n = 0.
  EXPECT_NE(TUNE_strncmp("a", "b", 0), 0);
  EXPECT_EQ(TUNE_strncmp("ab", "ab", 10), 0);
  EXPECT_EQ(TUNE_stricmp("Hello", "hELLO"), 0);
  EXPECT_NE(TUNE_stricmp("Hello", "hELL"), 0);
  EXPECT_EQ(TUNE_strnicmp("HTTP://host", "http://", 7), 0);
  // The sixth characters still match; the seventh compares the terminator with '/'.
  EXPECT_NE(TUNE_strnicmp("HTTP:/", "http://", 7), 0);
}

TEST(TuneString, MemcmpComparesUnsignedBytesPastZeros) {
  EXPECT_EQ(TUNE_memcmp("a\0b", "a\0b", 3), 0);
  EXPECT_NE(TUNE_memcmp("a\0b", "a\0c", 3), 0);
  // The difference of the unsigned bytes as a signed byte.
  EXPECT_EQ(TUNE_memcmp("\xFF", "\x00", 1), -1);
  // 0 - 255 is -255, whose low byte is 1, so the sign does not tell which operand is greater.
  EXPECT_EQ(TUNE_memcmp("\x00", "\xFF", 1), 1);
  EXPECT_EQ(TUNE_memcmp("\x01", "\x03", 1), -2);
  EXPECT_EQ(TUNE_memcmp("\x80", "\x00", 1), -128);
  EXPECT_EQ(TUNE_memcmp("a", "b", 0), 0);
  EXPECT_EQ(TUNE_memcmp("a", "b", -1), 0);
}

TEST(TuneString, Strstr) {
  const char* text = "icy-metaint: 8192";
  EXPECT_EQ(TUNE_strstr(text, ""), text);
  EXPECT_EQ(TUNE_strstr(text, "metaint"), text + 4);
  EXPECT_EQ(TUNE_strstr(text, "8192"), text + 13);
  EXPECT_EQ(TUNE_strstr(text, "81920"), nullptr);
  EXPECT_EQ(TUNE_strstr("ab", "abc"), nullptr);
  EXPECT_EQ(TUNE_strstr("", "a"), nullptr);
}

TEST(TuneString, MemmoveHandlesOverlapBothWays) {
  char up[] = "abcdef";
  // A plain forward copy would overwrite "cd" before reading it and give "ababab".
  TUNE_memmove(up + 2, up, 4);
  EXPECT_STREQ(up, "ababcd");
  char down[] = "abcdef";
  // Here a backward copy would be the wrong one, giving "efefef".
  TUNE_memmove(down, down + 2, 4);
  EXPECT_STREQ(down, "cdefef");
}

TEST(TuneString, CaseAndWhiteSpace) {
  EXPECT_EQ(TUNE_tolower('Q'), 'q');
  EXPECT_EQ(TUNE_tolower('q'), 'q');
  EXPECT_EQ(TUNE_tolower('@'), '@');
  EXPECT_EQ(TUNE_tolower(0xC9), 0xC9);
  char text[] = "Mix 1a\xE9";
  EXPECT_EQ(TUNE_strupr(text), text);
  EXPECT_STREQ(text, "MIX 1A\xE9");
  EXPECT_STREQ(TUNE_skipWhite(" \t\n\n x "), "x ");
  EXPECT_STREQ(TUNE_skipWhite("\rx"), "\rx");
}

TEST(TuneString, StrdupUsesThePool) {
  uint32_t before = 0;
  TUNE::gGlobal->mMemPool->getStats(&before, nullptr);
  char* copy = TUNE_strdup("tune");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(copy, "tune");
  uint32_t during = 0;
  TUNE::gGlobal->mMemPool->getStats(&during, nullptr);
  // Five bytes are "tune" and its terminator. The exact match holds only if nothing else allocates
  // from the pool between the two readings.
  EXPECT_EQ(during, before + 5 + 8);
  TUNE_MEMORY_FREE(copy);
}

TEST(TuneString, WideRoutines) {
  const TUNE_WCHAR wide[] = {'A', 'b', 0x263A, 'C', 0};
  EXPECT_EQ(TUNE_strlenW(wide), 4);
  TUNE_WCHAR copy[8];
  for (TUNE_WCHAR& c : copy) c = '#';
  // The bound counts wide characters, terminator included, so two are copied.
  TUNE_strncpyW(copy, wide, 3);
  EXPECT_EQ(copy[0], 'A');
  EXPECT_EQ(copy[1], 'b');
  EXPECT_EQ(copy[2], 0);
  EXPECT_EQ(copy[3], '#');
  EXPECT_EQ(TUNE_tolowerW('Z'), 'z');
  EXPECT_EQ(TUNE_tolowerW(0x00C9), 0x00C9);
  const TUNE_WCHAR upper[] = {'A', 'B', 0x263A, 'X', 0};
  EXPECT_EQ(TUNE_strnicmpW(wide, upper, 3), 0);
  EXPECT_NE(TUNE_strnicmpW(wide, upper, 4), 0);
}

TEST(TuneString, NarrowPacksLowBytesInPlace) {
  const TUNE_WCHAR wide[] = {'s', 'o', 'n', 0x0167, 0};
  char buffer[sizeof wide];
  std::memcpy(buffer, wide, sizeof wide);
  // Source and destination are the same memory; 0x0167 keeps only 0x67.
  TUNE_narrowW(buffer);
  EXPECT_STREQ(buffer, "son\x67");
  TUNE_narrowW(nullptr);
}

}  // namespace
