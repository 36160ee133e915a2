/*
 * Reads numbers, vectors, colours, strings, tokens and enums from short texts through the text
 * value stream. Brackets and commas are optional decoration, and the bulk readers return how many
 * items they took. A taken item is not always a converted one: text that does not parse can still
 * count while the target keeps its old value. For that reason many tests start from a value that
 * differs from the expected one.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>

#include "engine/vfs/archive.h"
#include "engine/vfs/value_stream.h"

namespace {

// One text at a time through the text value stream, as the loaders use it.
class ValueText {
 public:
  // The value stream is given the address of input_, so input_ has to be declared first: members
  // are built in that order and destroyed in reverse.
  explicit ValueText(const std::string& text) : input_(text), values_(&input_) {}
  VFS::ValueInpTxt& operator*() { return values_; }

 private:
  std::istringstream input_;
  VFS::ValueInpTxt values_;
};

TEST(ValueTextTest, PairsInEverySpelling) {
  for (const char* text : {"( 1 , 2 )", "(1,2)", "1, 2", "1 2", "1,2", " ( 1 2 ) "}) {
    ValueText values(text);
    int32_t pair[2] = {0, 0};
    EXPECT_EQ((*values).Ints(pair, 2), 2u) << text;
    EXPECT_EQ(pair[0], 1) << text;
    EXPECT_EQ(pair[1], 2) << text;
  }
}

TEST(ValueTextTest, ListOfPairsReadsPairAfterPair) {
  ValueText values("( 1 , 2 ) ( 3 , 4 )");
  Stage::TPoint<int> a, b, c;
  EXPECT_TRUE(VFS::SerializeValue(*values, a));
  EXPECT_TRUE(VFS::SerializeValue(*values, b));
  // The text is used up after two pairs, and that end is reported as false, which lets a caller
  // read pairs until the first failure.
  EXPECT_FALSE(VFS::SerializeValue(*values, c));
  EXPECT_EQ(a, Stage::TPoint<int>(1, 2));
  EXPECT_EQ(b, Stage::TPoint<int>(3, 4));
}

TEST(ValueTextTest, Vector2Spellings) {
  for (const char* text : {"( 0.5 , 1 )", "0.5 1", "0.5,1"}) {
    ValueText values(text);
    Vector2 v;
    EXPECT_TRUE(VFS::SerializeValue(*values, v)) << text;
    EXPECT_EQ(v, Vector2(0.5f, 1.0f)) << text;
  }
}

// The factor 0.017453292 is pi / 180. The suffix works for each item by itself: in "45d, 10" only
// the 45 is converted and the 10 stays as written.
TEST(ValueTextTest, DegreesBecomeRadians) {
  for (const char* text : {"90d", "90 d", "( 90d )"}) {
    ValueText values(text);
    float angle = 0;
    EXPECT_TRUE(VFS::SerializeValue(*values, angle)) << text;
    EXPECT_FLOAT_EQ(angle, 90.0f * 0.017453292f) << text;
  }
  ValueText two("45d, 10");
  float items[2] = {};
  EXPECT_EQ((*two).Floats(items, 2), 2u);
  EXPECT_FLOAT_EQ(items[0], 45.0f * 0.017453292f);
  EXPECT_FLOAT_EQ(items[1], 10.0f);
}

// A failed conversion is counted and then ends the list. In "1 x 3" the x is the second item
// taken, so the 3 is never reached and items[2] keeps its 0. An empty text takes nothing and gives
// 0.
TEST(ValueTextTest, FailedConversionCountsAndEndsTheList) {
  ValueText values("( 1 )");
  Vector2 v(7, 7);
  // Two items are taken: 1, and a failed second that leaves y as it was.
  EXPECT_EQ((*values).Floats(&v.x, 2), 2u);
  EXPECT_EQ(v, Vector2(1, 7));
  ValueText letters("1 x 3");
  int32_t items[3] = {0, 0, 0};
  EXPECT_EQ((*letters).Ints(items, 3), 2u);
  EXPECT_EQ(items[0], 1);
  EXPECT_EQ(items[2], 0);
  ValueText empty("");
  EXPECT_EQ((*empty).Ints(items, 1), 0u);
}

TEST(ValueTextTest, Bools) {
  struct Case {
    const char* text;
    bool expected;
  };
  // Only "0" and "false" in this table give false. Other text, even an empty one, gives true, and
  // the read itself succeeds in every row.
  const Case cases[] = {{"", true},     {"maybe", true}, {"0", false}, {"false", false},
                        {"true", true}, {"1", true},     {"17", true}, {"-", true}};
  for (const Case& c : cases) {
    ValueText values(c.text);
    bool value = false;
    EXPECT_TRUE(VFS::SerializeValue(*values, value));
    EXPECT_EQ(value, c.expected) << '"' << c.text << '"';
  }
  ValueText list("(true, 0, 1)");
  // Each flag starts as the opposite of what is expected, so one that was not written would be
  // noticed.
  bool flags[3] = {false, true, false};
  EXPECT_EQ((*list).Bools(flags, 3), 3u);
  EXPECT_TRUE(flags[0]);
  EXPECT_FALSE(flags[1]);
  EXPECT_TRUE(flags[2]);
}

TEST(ValueTextTest, StringsTakeTheWholeTextUpToANul) {
  std::string longText(5000, 'x');
  longText += "end";
  ValueText values(longText);
  std::string out = "old";
  EXPECT_TRUE(VFS::SerializeValue(*values, out));
  EXPECT_EQ(out, longText);
  // The length is passed explicitly, as the string would otherwise end at the NUL inside the
  // literal.
  ValueText withNul(std::string("ab\0cd", 5));
  EXPECT_TRUE(VFS::SerializeValue(*withNul, out));
  EXPECT_EQ(out, "ab");
}

TEST(ValueTextTest, OtherPrimitives) {
  ValueText colour("(255, 128, 0, 64)");
  Color c;
  EXPECT_TRUE(VFS::SerializeValue(*colour, c));
  EXPECT_EQ(c, Color(255, 128, 0, 64));
  ValueText rect("1 2 3 4");
  Stage::TRect<int> r;
  EXPECT_TRUE(VFS::SerializeValue(*rect, r));
  EXPECT_EQ(r, Stage::TRect<int>(1, 2, 3, 4));
  ValueText v3("(1, 2, 3)");
  Vector3 v;
  EXPECT_TRUE(VFS::SerializeValue(*v3, v));
  EXPECT_EQ(v, Vector3(1, 2, 3));
  // 4000000000 does not fit a signed 32-bit number, so this passes only if the value is read as
  // unsigned.
  ValueText u("4000000000");
  uint32_t big = 0;
  EXPECT_TRUE(VFS::SerializeValue(*u, big));
  EXPECT_EQ(big, 4000000000u);
  ValueText small("65535");
  uint16_t word = 0;
  EXPECT_TRUE(VFS::SerializeValue(*small, word));
  EXPECT_EQ(word, 65535);
  // A single byte is read as a raw character, not as a number: "A" gives its character code.
  ValueText byte("A");
  uint8_t raw = 0;
  EXPECT_TRUE(VFS::SerializeValue(*byte, raw));
  EXPECT_EQ(raw, 'A');
  ValueText overflow("99999999999");
  int32_t n = 5;
  EXPECT_TRUE(VFS::SerializeValue(*overflow, n));  // taken, though it failed
  EXPECT_EQ(n, 5);
}

// A literal that is absent is no error. In " x ] " the x is not in the text, and the call still
// returns true.
TEST(ValueTextTest, MatchLiteralsAreOptional) {
  ValueText values("[ 5 ]");
  EXPECT_TRUE(VFS::SerializeLiteral(*values, " [ "));
  int32_t n = 0;
  EXPECT_TRUE(VFS::SerializeValue(*values, n));
  EXPECT_EQ(n, 5);
  EXPECT_TRUE(VFS::SerializeLiteral(*values, " x ] "));
  EXPECT_TRUE(VFS::SerializeLiteral(*values, " ] "));
}

TEST(ValueTextTest, TokensStopAtBlanksAndCommasAndAreBounded) {
  ValueText values("  alpha,beta gamma");
  char word[8];
  ASSERT_TRUE(VFS::SerializeToken(*values, word, sizeof word));
  EXPECT_STREQ(word, "alpha");
  // The token reader stops in front of the comma and leaves it in the stream, so the comma has to
  // be taken separately before the next word.
  VFS::SerializeLiteral(*values, ",");
  ASSERT_TRUE(VFS::SerializeToken(*values, word, sizeof word));
  EXPECT_STREQ(word, "beta");
  ASSERT_TRUE(VFS::SerializeToken(*values, word, sizeof word));
  EXPECT_STREQ(word, "gamma");
  EXPECT_FALSE(VFS::SerializeToken(*values, word, sizeof word));
  // A word that does not fit with its NUL is refused, not cut.
  ValueText tooLong("abcdefgh");
  char guarded[10];
  std::memset(guarded, '#', sizeof guarded);
  // Eight letters need nine bytes with the NUL. The refusal leaves an empty string, and the # at
  // index 8 shows that nothing was written past the given size, while seven letters fit exactly.
  EXPECT_FALSE(VFS::SerializeToken(*tooLong, guarded, 8));
  EXPECT_EQ(guarded[0], '\0');
  EXPECT_EQ(guarded[8], '#');
  ValueText fits("abcdefg");
  EXPECT_TRUE(VFS::SerializeToken(*fits, word, 8));
  EXPECT_STREQ(word, "abcdefg");
}

enum class Blend { kNormal = 1, kAdd = 2, kMultiply = 3 };
const char* const kBlendNames[] = {"Normal", "Add", "Multiply"};
// The range 1 to 3 has to match the enumerators, and the names have to stand in the same order,
// since a name is tied to its value by position.
const VFS::TheEnumInfo kBlendInfo(1, 3, kBlendNames);

// An unknown name still counts as read and gives the first value. When no word can be read the
// result is false and the old value stays, but it is brought into the range 1 to 3 first: 9
// becomes kMultiply and -4 becomes kNormal.
TEST(ValueTextTest, EnumsByName) {
  struct Case {
    const char* text;
    Blend start;
    bool read;
    Blend expected;
  };
  const Case cases[] = {
      {"add", Blend::kNormal, true, Blend::kAdd},
      {"MULTIPLY", Blend::kNormal, true, Blend::kMultiply},
      {"bogus", Blend::kAdd, true, Blend::kNormal},
      {"", Blend::kAdd, false, Blend::kAdd},
      {"", static_cast<Blend>(9), false, Blend::kMultiply},
      // 40 letters: longer than the reader's word buffer, refused whole.
      {"MultiplyMultiplyMultiplyMultiplyMultiply", Blend::kAdd, false, Blend::kAdd},
      {"MultiplyMultiplyMultiplyMultiplyMultiply", static_cast<Blend>(-4), false, Blend::kNormal},
  };
  for (const Case& c : cases) {
    ValueText values(c.text);
    Blend value = c.start;
    EXPECT_EQ(VFS::SerializeValue(*values, value, kBlendInfo), c.read) << c.text;
    EXPECT_EQ(value, c.expected) << c.text;
  }
}

}  // namespace
