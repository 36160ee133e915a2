/*
 * Checks the text helpers on literal inputs, with most edge cases held in tables whose failure
 * messages name the row that broke.
 */
#include "crossad/text_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

TEST(TrimTest, RemovesOnlyTheSetAtBothEnds) {
  const struct {
    const char* in;
    const char* out;
  } cases[] = {{"  a b \r\n", "a b"}, {"\t\n\r ", ""}, {"", ""}, {"x", "x"}, {" \tx\ty\t ", "x\ty"}};
  for (const auto& c : cases) {
    // Trim edits its argument in place, so each row needs its own modifiable copy.
    std::string text = c.in;
    crossad::Trim(text, "\t\n\r ");
    EXPECT_EQ(text, c.out) << "input: [" << c.in << "]";
  }
}

TEST(UrlEncodeTest, EscapesEveryByteButAsciiLettersAndDigits) {
  char out[64];
  crossad::UrlEncode(out, "a b/c", sizeof(out));
  EXPECT_STREQ(out, "a%20b%2Fc");
  // Each byte of a UTF-8 sequence is escaped separately; formatting a negative char without
  // converting it to unsigned would break this.
  crossad::UrlEncode(out, "\xC3\xA9", sizeof(out));
  EXPECT_STREQ(out, "%C3%A9");
  crossad::UrlEncode(out, "Az09-_.~", sizeof(out));
  EXPECT_STREQ(out, "Az09%2D%5F%2E%7E");
}

TEST(UrlEncodeTest, StopsAtTheBufferEndButNeverInsideAnEscape) {
  const struct {
    const char* text;
    size_t size;
    const char* out;
  } cases[] = {
      {"ab c", 5, "ab"},     // "%20" would need one byte more
      {"ab c", 6, "ab%20"},  // fits exactly
      {"ab cd", 6, "ab%20"},
      {"abc", 3, "ab"},
      {"abc", 1, ""},
  };
  for (const auto& c : cases) {
    // The size includes the terminator: "ab%20" takes 5 characters plus the NUL, hence 6. Filling
    // with 'x' keeps a missing terminator from passing as a zero already there.
    std::vector<char> out(c.size, 'x');
    crossad::UrlEncode(out.data(), c.text, out.size());
    EXPECT_STREQ(out.data(), c.out) << c.text << " in " << c.size;
  }
}

TEST(ScaledImageNameTest, InsertsTheScaleBeforeTheExtension) {
  const struct {
    const char* name;
    int scale;
    const char* out;
  } cases[] = {
      {"img/ui.png", 1, "img/ui.png"},
      {"img/ui.png", 2, "img/ui@2x.png"},
      {"ui", 2, "ui@2x"},
      {"a.b/ui", 2, "a.b/ui@2x"},
      {"my pic.v2 name", 3, "my pic.v2 name@3x"},
      {"dir/a.tar.gz", 2, "dir/a.tar@2x.gz"},
  };
  // A dot in a folder name, as in "a.b/ui", starts no extension, and of several dots the last
  // counts.
  for (const auto& c : cases) EXPECT_STREQ(crossad::ScaledImageName(c.name, c.scale), c.out) << c.name;
}

TEST(SplitTokensTest, AppendsLongestRunsAndNeverEmptyTokens) {
  // The existing element shows that tokens are appended, not substituted.
  std::vector<std::string> list = {"first"};
  crossad::SplitTokens(list, ",,a,bc,,d,", ",");
  EXPECT_EQ(list, (std::vector<std::string>{"first", "a", "bc", "d"}));
  list.clear();
  crossad::SplitTokens(list, " \r\n", " \r\n");
  EXPECT_TRUE(list.empty());
}

}  // namespace
