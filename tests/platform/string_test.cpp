/*
 * Checks the platform's string functions at their limits: bounded copies and appends, searches,
 * compares, character classes and formatted output. Several tests run a table of cases through one
 * function and name the case when it fails. The memory search is measured against std::search on
 * random text, and the last two tests read back what really reached standard error and the data
 * folder.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <fstream>
#include <random>
#include <sstream>
#include <string>

#include "platform/kd.h"
#include "platform/kd_file.h"

namespace {

TEST(BoundedCopy, StrcpyNeedsRoomForTheTerminator) {
  char buffer[8] = "zzzzzzz";
  EXPECT_EQ(kdStrcpy_s(buffer, 4, "abc"), 0);
  EXPECT_STREQ(buffer, "abc");
  // Cleared first, so the KD_EINVAL read below must come from the refused copy. That copy needs
  // four bytes for three letters and a terminator; given three, it leaves an empty string rather
  // than a cut one.
  kdSetError(0);
  EXPECT_EQ(kdStrcpy_s(buffer, 3, "abc"), KD_EINVAL);
  EXPECT_STREQ(buffer, "");
  EXPECT_EQ(kdGetError(), KD_EINVAL);
  buffer[0] = 'q';
  EXPECT_EQ(kdStrcpy_s(buffer, 0, "abc"), KD_EINVAL);
  EXPECT_EQ(buffer[0], 'q');  // no room at all: untouched
}

TEST(BoundedCopy, StrncpyCopiesAtMostMax) {
  struct Case {
    KDsize size;
    const char* source;
    KDsize max;
    KDint result;
    const char* expected;
  };
  // The size counts the terminator and max does not: three letters of abcdef fit a size of 4 but
  // not 3, where the copy is refused and the buffer emptied. A max beyond the source's end stops
  // at that end.
  for (Case c : {Case{8, "abcdef", 3, 0, "abc"}, Case{4, "abcdef", 3, 0, "abc"},
                 Case{3, "abcdef", 3, KD_EINVAL, ""}, Case{8, "ab", 10, 0, "ab"}, Case{1, "", 5, 0, ""}}) {
    // Filled afresh for each case, so an expected empty string can only come from a terminator the
    // call wrote.
    char buffer[8] = "zzzzzzz";
    EXPECT_EQ(kdStrncpy_s(buffer, c.size, c.source, c.max), c.result) << c.source << " " << c.size;
    EXPECT_STREQ(buffer, c.expected) << c.source << " " << c.size;
  }
}

TEST(BoundedCopy, StrncatAppendsOnlyWhenItFits) {
  struct Case {
    const char* source;
    // Limits what is taken from the source before the fit is judged: efgh is refused with 4, as 4
    // + 4 + 1 is nine bytes, but with 2 it appends ef.
    KDsize max;
    KDint result;
    const char* expected;  // all eight bytes
  };
  // Seven characters and the terminator fill the eight bytes exactly. The bytes after the first
  // terminator are not zero, so an append must write its own; a refused one changes nothing.
  for (Case c : {Case{"efg", 3, 0, "abcdefg"}, Case{"efgh", 4, KD_ERANGE, "abcd\0zzz"},
                 Case{"ef", 2, 0, "abcdef\0z"}, Case{"efgh", 2, 0, "abcdef\0z"}, Case{"", 3, 0, "abcd\0zzz"},
                 Case{"e", 1, 0, "abcde\0zz"}}) {
    char buffer[8] = {'a', 'b', 'c', 'd', 0, 'z', 'z', 'z'};
    EXPECT_EQ(kdStrncat_s(buffer, sizeof(buffer), c.source, c.max), c.result) << c.source;
    // Compared by length, since a string compare would stop at the first terminator and miss a
    // change in the bytes behind it.
    EXPECT_EQ(std::string(buffer, sizeof(buffer)), std::string(c.expected, sizeof(buffer))) << c.source;
  }
  // With no terminator inside the given size there is no end to append at, so even an empty source
  // is refused.
  char unterminated[4] = {'a', 'b', 'c', 'd'};
  EXPECT_EQ(kdStrncat_s(unterminated, sizeof(unterminated), "", 0), KD_ERANGE);
}

TEST(Search, StrFindEdges) {
  const char* name = "res/images/a.png";
  EXPECT_EQ(strFind(name, "res/"), name);
  // An empty pattern counts as not found, where strstr would return the text itself.
  EXPECT_EQ(strFind(name, ""), nullptr);
  EXPECT_EQ(strFind("", "a"), nullptr);
  EXPECT_EQ(strFind(name, "png"), name + 13);
  EXPECT_EQ(strFind(name, "pngx"), nullptr);
  // The match begun at the first letter fails on the third, so the search must go on from the
  // second letter and not from behind the letters already matched.
  EXPECT_STREQ(strFind("aaab", "aab"), "aab");
  EXPECT_EQ(strFind("abab", "b"), strstr("abab", "b"));
}

TEST(Search, MemFindAgreesWithAPlainSearch) {
  // The fixed seed repeats the same sequence on each run, so a failing round can be reproduced.
  std::mt19937 random(7);
  // With three letters only, partial and repeated matches come up often.
  std::uniform_int_distribution<int> letter(0, 2);
  std::uniform_int_distribution<int> length(0, 12);
  for (int round = 0; round < 3000; ++round) {
    std::string text, pattern;
    for (int i = length(random); i > 0; --i) text += static_cast<char>('a' + letter(random));
    for (int i = length(random) % 5; i > 0; --i) pattern += static_cast<char>('a' + letter(random));
    const void* found = memFind(text.data(), text.size(), pattern.data(), pattern.size());
    const char* expected = nullptr;
    // std::search finds an empty pattern at the start of the text, but memFind is to return null
    // for it, so that case keeps the null.
    if (!pattern.empty() && !text.empty()) {
      auto it = std::search(text.begin(), text.end(), pattern.begin(), pattern.end());
      if (it != text.end()) expected = text.data() + (it - text.begin());
    }
    ASSERT_EQ(found, expected) << "'" << pattern << "' in '" << text << "'";
  }
}

TEST(Compare, CaseInsensitiveCompares) {
  EXPECT_EQ(strNCaseCompare("ABC", "abd", 2), 0);
  EXPECT_LT(strNCaseCompare("ABC", "abd", 3), 0);
  EXPECT_EQ(strNCaseCompare("x", "y", 0), 0);
  EXPECT_EQ(strCaseCompare("Res/File", "res/file"), 0);
  // The result is the difference after case is evened out, here -1; the raw codes would give 97 -
  // 66 = 31, the opposite order.
  EXPECT_EQ(strCaseCompare("a", "B"), 'a' - 'b');
  EXPECT_GT(strCaseCompare("ab", "a"), 0);
  EXPECT_LT(strCaseCompare("", "a"), 0);
}

TEST(Characters, ClassesIncludingWideCharacters) {
  struct Case {
    KDint c;
    KDint alnum;
    KDint space;
  };
  // The results must be exactly 1 or 0, not just nonzero. Beyond ASCII, an accented e and a
  // Chinese character count as alphanumeric and the em space as space, while -1 belongs to neither
  // class.
  for (Case c : {Case{'a', 1, 0}, Case{'7', 1, 0}, Case{' ', 0, 1}, Case{'\t', 0, 1}, Case{'-', 0, 0},
                 Case{0xE9, 1, 0}, Case{0x2003, 0, 1}, Case{0x4E2D, 1, 0}, Case{-1, 0, 0}}) {
    EXPECT_EQ(charIsAlnum(c.c), c.alnum) << c.c;
    EXPECT_EQ(charIsSpace(c.c), c.space) << c.c;
  }
  EXPECT_EQ(charIsType('x', kCharHexDigit), 0);
  EXPECT_EQ(charIsType('F', kCharHexDigit), 1);
  EXPECT_EQ(charToUpper('q'), 'Q');
  EXPECT_EQ(charToLower('Q'), 'q');
  EXPECT_EQ(charToLower(0x1234), 0x1234);
}

TEST(Formatting, BoundedFormsAndScan) {
  char buffer[8];
  // Returns the length of the whole text, 3 + 8 = 11, although only seven characters and the
  // terminator fit.
  EXPECT_EQ(kdSnprintfKHR(buffer, sizeof(buffer), "%d-%s", 42, "abcdefgh"), 11);
  EXPECT_STREQ(buffer, "42-abcd");
  int a = 0, b = 0;
  EXPECT_EQ(kdSscanfKHR("3,4", "%d,%d", &a, &b), 2);
  EXPECT_EQ(a * 10 + b, 34);
  char tokens[] = "a, b,,c";
  std::string joined;
  // A null string goes on with the one from the first call. Comma and space both separate, as the
  // joined tokens contain neither.
  for (char* t = strTokenize(tokens, ", "); t; t = strTokenize(nullptr, ", ")) joined += t;
  EXPECT_EQ(joined, "abc");
}

// The log reaches the console (standard error): a long message is cut within
// 1023 bytes, says so and still ends its line; a cut never splits a character.
TEST(Formatting, LogMessagesGoToStandardErrorWholeLinesMarkedWhenCut) {
  struct Case {
    std::string text;
    std::string expected;
  };
  const std::string euro = "\xE2\x82\xAC";  // three bytes
  // The prefix takes 7 bytes and the newline 1, so 1015 letters make exactly 1023. A cut message
  // also needs 6 bytes for its mark, which leaves 1009 for the text: after 1008 letters the
  // three-byte euro is dropped whole, after 1006 it just fits.
  const Case cases[] = {
      {"xxxxx", "[test] xxxxx\n"},
      {std::string(1015, 'x'), "[test] " + std::string(1015, 'x') + "\n"},  // just fits
      {std::string(1016, 'x'), "[test] " + std::string(1009, 'x') + " [cut]\n"},
      {std::string(5000, 'x'), "[test] " + std::string(1009, 'x') + " [cut]\n"},
      {std::string(1008, 'x') + euro + std::string(20, 'y'), "[test] " + std::string(1008, 'x') + " [cut]\n"},
      {std::string(1006, 'x') + euro + std::string(20, 'y'), "[test] " + std::string(1006, 'x') + euro + " [cut]\n"},
  };
  for (const Case& c : cases) {
    testing::internal::CaptureStderr();
    kdLogMessagefKHR("[test] %s\n", c.text.c_str());
    EXPECT_EQ(testing::internal::GetCapturedStderr(), c.expected) << c.text.size();
  }
}

TEST(Formatting, FprintfWritesAtMost1023Bytes) {
  struct Case {
    KDsize length;
    KDsize written;
  };
  // The return value is the count written, 1023 for a message of 4000, unlike kdSnprintfKHR, which
  // reports the full length.
  for (Case c : {Case{10, 10}, Case{1023, 1023}, Case{1024, 1023}, Case{4000, 1023}}) {
    KDFile* file = kdFopen("data/fprintf.txt", "wb");
    ASSERT_NE(file, nullptr);
    std::string message(c.length, 'm');
    EXPECT_EQ(kdFprintfKHR(file, "%s", message.c_str()), static_cast<KDint>(c.written)) << c.length;
    // Closed before the file is read back, so that nothing is still waiting in a buffer.
    kdFclose(file);
    // The data/ prefix of the opened name leads to the folder mountDataPath gives; reading there
    // with the standard library checks the file without the platform's own read functions.
    std::ifstream written(std::string(mountDataPath()) + "/fprintf.txt", std::ios::binary);
    std::stringstream text;
    text << written.rdbuf();
    EXPECT_EQ(text.str(), message.substr(0, c.written)) << c.length;
  }
}

}  // namespace
