/*
 * Pins down the results of the framework's small helpers: key lookup by name, number parsing,
 * float truncation, string and path handling, and random numbers. The table tests loop over rows
 * of input and expected output and print the failing input, so another edge case is one more row.
 * The random tests share one generator state behind Stage, so each of them seeds it before drawing
 * and none relies on the order in which tests run.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <climits>
#include <limits>
#include <random>
#include <string>

#include "framework/float_to_int.h"
#include "framework/key_names.h"
#include "framework/path_utils.h"
#include "framework/random.h"
#include "framework/string_utils.h"

namespace {

// Code 0 means that no key has the name: F24 is 112 + 23 = 135, while F25, one past it, gives 0,
// as does the empty string. Letters match in either case, so "a" gives 65, the code of capital A.
TEST(KeyNames, Table) {
  struct Case {
    const char* name;
    uint32_t code;
  };
  const Case cases[] = {
      {"a", 65},          {"Z", 90},        {"0", 48},       {"Tab", 9},         {"[", 219},
      {"`", 224},         {"NUMPAD7", 103}, {"hangul", 21},  {"KANJI", 25},      {"F1", 112},
      {"F24", 135},       {"F25", 0},       {"SCROLL", 145}, {"NONCONVERT", 29}, {"ABCDEFGHIJKL", 0},
      {"MODECHANGEX", 0}, {"", 0},          {"!", 0},        {"unknown", 0},     {"LBUTTON", 1},
  };
  for (const Case& c : cases) EXPECT_EQ(Stage::GetKeyCodeFromName(c.name), c.code) << c.name;
}

TEST(StringToInt, Table) {
  struct Case {
    const char* text;
    bool ok;
    int value;
  };
  const Case cases[] = {
      {"0x1f", true, 31}, {"0X1F", true, 31}, {"-0x1F", false, 0}, {"12a", false, 0},
      {"-", true, 0},     {"", false, 0},     {"-42", true, -42},  {"007", true, 7},
      {"1x2", false, 0},  {"0x", true, 0},    {" 1", false, 0},    {"x1", false, 0},
  };
  for (const Case& c : cases) {
    // Starts at a value no row expects, which proves that a failed parse writes 0 and does not
    // leave the caller's old number in place.
    int value = 123;
    EXPECT_EQ(Stage::StringToInt(c.text, &value), c.ok) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST(StringToDouble, Table) {
  struct Case {
    const char* text;
    bool ok;
    double value;
  };
  // A leading dot is accepted without a digit before it, but a second dot or an exponent fails the
  // whole text; "1.2.3" gives 0.0, not the 1.2 read so far.
  const Case cases[] = {
      {"3.25", true, 3.25}, {"1.2.3", false, 0.0}, {"-0.5", true, -0.5}, {"", false, 0.0},
      {"7", true, 7.0},     {"1e3", false, 0.0},   {".5", true, 0.5},
  };
  for (const Case& c : cases) {
    double value = 9.0;
    EXPECT_EQ(Stage::StringToDouble(c.text, &value), c.ok) << c.text;
    EXPECT_DOUBLE_EQ(value, c.value) << c.text;
  }
}

// Every float and double has a defined result: truncation toward zero inside
// the int range, its ends beyond it, 0 for NaN.
TEST(TruncateToInt, Table) {
  struct Case {
    double value;
    int expected;
  };
  const Case cases[] = {
      {0.0, 0},
      {-0.0, 0},
      {2.9, 2},
      {-2.9, -2},
      {2147483647.0, INT_MAX},
      {2147483647.9, INT_MAX},
      {2147483648.0, INT_MAX},
      {-2147483648.0, INT_MIN},
      {-2147483648.9, INT_MIN},
      {1e30, INT_MAX},
      {-1e30, INT_MIN},
      {std::numeric_limits<double>::infinity(), INT_MAX},
      {-std::numeric_limits<double>::infinity(), INT_MIN},
      {std::nan(""), 0},
  };
  for (const Case& c : cases) EXPECT_EQ(Stage::TruncateToInt(c.value), c.expected) << c.value;
  // Floats take the same path: the largest float below 2^31 still converts.
  EXPECT_EQ(Stage::TruncateToInt(2147483520.0f), 2147483520);
  // Converting an out-of-range float to int with a plain cast is undefined in C++, so the range
  // has to be checked before the conversion.
  EXPECT_EQ(Stage::TruncateToInt(std::numeric_limits<float>::max()), INT_MAX);
  // Negating the NaN flips its sign bit; the answer must still be 0 and not the lower end of the
  // int range.
  EXPECT_EQ(Stage::TruncateToInt(-std::numeric_limits<float>::quiet_NaN()), 0);
}

TEST(StringHelpers, TrimUpperFormat) {
  EXPECT_EQ(Stage::Trim("  a b \t\n"), "a b");
  EXPECT_EQ(Stage::Trim(" \t "), "");
  EXPECT_EQ(Stage::Trim(""), "");
  EXPECT_EQ(Stage::StringToUpper("abc-Xy1"), "ABC-XY1");
  EXPECT_EQ(Stage::StrFormat("%s=%d", "n", 5), "n=5");
  // Formatted output is capped at 1023 characters and the rest is dropped without an error, so
  // 3000 letters come back as 1023.
  const std::string longText(3000, 'q');
  EXPECT_EQ(Stage::StrFormat("%s", longText.c_str()), std::string(1023, 'q'));
}

TEST(Paths, FileNameAndDir) {
  EXPECT_EQ(Stage::GetFileName("dir/sub/file.png", true), "file");
  EXPECT_EQ(Stage::GetFileName("dir/sub/file.png", false), "file.png");
  // Only the part after the last dot counts as the extension, and either slash ends the directory.
  EXPECT_EQ(Stage::GetFileName("dir\\file.a.b", true), "file.a");
  EXPECT_EQ(Stage::GetFileName("bare", true), "bare");
  // The dot here belongs to the directory, so the search for an extension must not reach back past
  // the last separator.
  EXPECT_EQ(Stage::GetFileName("d.x/bare", true), "bare");
  EXPECT_EQ(Stage::GetFileDir("bare", true), "");
  // With true the directory keeps its closing separator exactly as written, here a backslash; with
  // false it is cut off.
  EXPECT_EQ(Stage::GetFileDir("a/b\\c.png", true), "a/b\\");
  EXPECT_EQ(Stage::GetFileDir("a/b/c.png", false), "a/b");
  EXPECT_EQ(Stage::RemoveTrailingSlash("a/b/"), "a/b");
  EXPECT_EQ(Stage::RemoveTrailingSlash("a/b\\"), "a/b");
  EXPECT_EQ(Stage::RemoveTrailingSlash("a/b"), "a/b");
  EXPECT_EQ(Stage::RemoveTrailingSlash(""), "");
}

TEST(Paths, NormalizePath) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Each ".." cancels the nearest segment kept before it: in "a/b/../../c" the first removes b,
  // the second removes a, and c remains. A leading slash is dropped.
  const Case cases[] = {
      {"./res\\a.png", "res/a.png"}, {"/res/a.png", "res/a.png"}, {"res/x/../a.png", "res/a.png"},
      {"res/./a.png", "res/a.png"},  {"a/b/../../c", "c"},        {"res/a.png", "res/a.png"},
  };
  for (const Case& c : cases) EXPECT_EQ(Stage::NormalizePath(c.in), c.out) << c.in;
}

TEST(Paths, GetPathFrom) {
  struct Case {
    const char* relative;
    const char* directory;
    const char* out;
  };
  // A ".." eats the tail of the directory, but one with nothing left to cancel is kept: "../a/"
  // with "../../y" loses a to the first "..", and the second stays behind the leading one, giving
  // "../../y". Paths that start with a slash or a drive ignore the directory.
  const Case cases[] = {
      {"../a/b.png", "res/img/", "res/a/b.png"},
      {"./x", "d", "d/x"},
      {"C:/x", "res/", "C:/x"},
      {"x\\y.png", "res\\img", "res/img/x/y.png"},
      {"/abs/y.png", "res/", "/abs/y.png"},
      {"../../y", "../a/", "../../y"},
      {"../y", "../", "../../y"},
      {"y.png", "D:res", "D:res/y.png"},
      {"a/b", "", "a/b"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Stage::GetPathFrom(c.relative, c.directory), c.out) << c.relative << " in " << c.directory;
  }
}

TEST(Random, MatchesTheReferenceGenerator) {
  Stage::SRand(4357);
  std::mt19937 reference(4357);
  // Both generators must advance in step, one draw each per pass. The Mersenne Twister refills its
  // 624-word state as it runs, so 2000 draws cross several refills.
  for (int i = 0; i < 2000; ++i) {
    const uint32_t value = Stage::Rand();
    EXPECT_EQ(value, reference() & 0x7FFFFFFFu) << i;
    ASSERT_EQ(value & 0x80000000u, 0u);
  }
}

TEST(Random, SeedZeroIsTheDefaultSeed) {
  Stage::SRand(0);
  uint32_t a[8];
  for (uint32_t& v : a) v = Stage::Rand();
  Stage::SRand(4357);
  for (uint32_t v : a) EXPECT_EQ(Stage::Rand(), v);
  // A different nonzero seed must change the first draw, so the fallback to 4357 cannot be
  // swallowing seed 1 as well.
  Stage::SRand(1);
  EXPECT_NE(Stage::Rand(), a[0]);
}

TEST(Random, RandRange) {
  Stage::SRand(99);
  for (int i = 0; i < 200; ++i) EXPECT_LT(Stage::RandRange(7), 7u);
  // An empty range answers 0, where a bare modulo would divide by zero.
  EXPECT_EQ(Stage::RandRange(0), 0u);
}

}  // namespace
