#include "game/app/text_utils.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/font.h"

namespace {

// Every character but the line feed is one pixel wide; the space too.
class CountingFont : public Stage::Font {
 public:
  CountingFont() {
    height = 10;
    ascent = 3;
  }
  int StringWidth(const std::string& text) override {
    int width = 0;
    for (char c : text) width += c == '\n' ? 0 : 1;
    return width;
  }
  Font* Duplicate() override { return new CountingFont(*this); }
};

// A font whose space has no width: justification can never reach its target.
class NoSpaceFont : public CountingFont {
 public:
  int StringWidth(const std::string& text) override {
    int width = 0;
    for (char c : text) width += (c == '\n' || c == ' ') ? 0 : 1;
    return width;
  }
};

TEST(TextUtilsTest, ColorCodesHaveNoWidth) {
  CountingFont font;
  struct Case {
    const char* text;
    const char* shown;
  } cases[] = {{"a^^b", "a^b"}, {"x^1234567y", "xy"}, {"ab^cdef", "ab^cdef"}, {"^FF00FFFF", "F"}, {"", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(StripColorCodes(c.text), c.shown) << c.text;
    EXPECT_EQ(StringWidthNoColorCodes(&font, c.text), static_cast<int>(std::string(c.shown).size()))
        << c.text;
  }
  EXPECT_EQ(StringWidthNoColorCodes(nullptr, "abc"), 0);
  EXPECT_EQ(FontInnerHeight(&font), 4);
}

TEST(TextUtilsTest, SplitStringKeepsOrDropsEmptyPieces) {
  using Pieces = std::vector<std::string>;
  EXPECT_EQ(SplitString("a,b,,c", ",", false), (Pieces{"a", "b", "", "c"}));
  EXPECT_EQ(SplitString("a,b,,c", ",", true), (Pieces{"a", "b", "c"}));
  EXPECT_EQ(SplitString("a,", ",", false), (Pieces{"a", ""}));
  EXPECT_EQ(SplitString("a,", ",", true), (Pieces{"a"}));
  EXPECT_EQ(SplitString("a::b", "::", false), (Pieces{"a", "b"}));
  EXPECT_EQ(SplitString("ab", "", false), (Pieces{"ab"}));
  EXPECT_EQ(SplitStrings({"a b", "c"}, " ", true), (std::vector<Pieces>{{"a", "b"}, {"c"}}));
}

TEST(TextUtilsTest, ExpandNewlinesTurnsTheEscapeIntoALineFeed) {
  std::string text = "one\\ntwo\\\\n\\";
  ExpandNewlines(text);
  EXPECT_EQ(text, "one\ntwo\\\n\\");
}

struct WrapCase {
  std::vector<std::vector<std::string>> paragraphs;
  int width;
  bool justify;
  std::string expected;
};

class WrapTextTest : public testing::TestWithParam<WrapCase> {};

TEST_P(WrapTextTest, LaysOutLines) {
  CountingFont font;
  const WrapCase& c = GetParam();
  EXPECT_EQ(WrapText(c.paragraphs, &font, c.width, c.justify), c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Layouts, WrapTextTest,
    testing::Values(
        // A word that does not fit starts a line and keeps its trailing space.
        WrapCase{{{"aa", "bb", "cc"}}, 6, false, "aa bb\ncc "},
        // Justified: spaces doubled from the left up to the widest line; not the last line.
        WrapCase{{{"a", "b", "cccc"}}, 6, true, "a   b\ncccc "},
        // Too wide words are cut; a colour code stays with its characters.
        WrapCase{{{"abcdefgh"}}, 3, false, "abc\ndef\ngh"},
        WrapCase{{{"a^FF0000Fbcd"}}, 3, false, "a^FF0000Fbc\nd"},
        // An empty paragraph is an empty line; a line before it is not justified.
        WrapCase{{{"a"}, {}, {"bb", "c"}}, 10, true, "a\n\nbb c"}, WrapCase{{}, 10, false, ""}));

TEST(WrapTextTest, JustifyStopsWhenSpacesAddNoWidth) {
  NoSpaceFont font;
  EXPECT_EQ(WrapText({{"a", "b", "cccc"}}, &font, 6, true), "a  b\ncccc ");
}

TEST(RotatingTextListTest, RepeatingEntriesComeBackOnceEntriesGo) {
  RotatingTextList list;
  EXPECT_EQ(list.Next(), "");
  list.entries = {{PooledString("A"), true}, {PooledString("B"), false}};
  std::vector<std::string> seen;
  for (int i = 0; i < 4; ++i) seen.push_back(list.Next().str());
  EXPECT_EQ(seen, (std::vector<std::string>{"A", "B", "A", "A"}));
  list.index = -5;
  EXPECT_EQ(list.Next(), "A");
}

TEST(TextUtilsTest, ColorToFloatsKeepsTheChannelScale) {
  float out[4];
  ColorToFloats(Color(1, 2, 255, 128), out);
  EXPECT_EQ(out[0], 1.0f);
  EXPECT_EQ(out[2], 255.0f);
  EXPECT_EQ(out[3], 128.0f);
}

}  // namespace
