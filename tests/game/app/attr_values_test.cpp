/*
 * Checks how attribute texts become numbers, colours and pooled strings. The number parsers write
 * through a pointer, so these tests fill the target with a sentinel first and then compare both
 * the return value and the memory, which shows what was stored and what was left alone. List
 * parsing is lenient, turning bad or missing elements into 0, while the single-number parsers take
 * the whole text or refuse it. The last tests cover reading attributes from an element and sharing
 * equal strings through a pool.
 */
#include "game/app/attr_values.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <climits>
#include <string>
#include <vector>

#include "framework/xml_parser.h"
#include "game/app/string_pool.h"

namespace {

// No text listed in the tables below parses to -7, so finding it afterwards means the slot was not
// written.
constexpr int kUntouched = -7;

// One text for a list parser, shared by the float and int suites. Doubles hold FLT_MAX, INT_MAX
// and INT_MIN exactly, so the limits survive the conversion to either element type.
struct ListCase {
  std::string text;
  // The most elements the parser may store. The output buffer is sized from values, so values
  // needs at least n entries.
  int n;
  // The expected return value: elements found, including those that read as 0, but never more than
  // n.
  int count;
  std::vector<double> values;  // out after the call, starting from kUntouched
};

class FloatListTest : public testing::TestWithParam<ListCase> {};

// Comparing the whole vector also checks the slots past the returned count, which must still hold
// the sentinel.
TEST_P(FloatListTest, StoresWhatTheTextGives) {
  const ListCase& c = GetParam();
  std::vector<float> out(c.values.size(), kUntouched);
  EXPECT_EQ(ParseFloatList(c.text, out.data(), c.n), c.count);
  std::vector<float> expected(c.values.begin(), c.values.end());
  EXPECT_EQ(out, expected);
}

// An empty element counts and stores 0, even after a trailing comma: "5," with room for three
// returns 2 and leaves the third slot alone. Numbers beyond float's range stop at plus or minus
// FLT_MAX, and nan becomes 0.
INSTANTIATE_TEST_SUITE_P(Texts, FloatListTest,
                         testing::Values(ListCase{"", 3, 0, {kUntouched, kUntouched, kUntouched}},
                                         ListCase{"1.5", 2, 1, {1.5, kUntouched}},
                                         ListCase{"1,,3", 3, 3, {1, 0, 3}}, ListCase{"1, 2", 2, 2, {1, 2}},
                                         ListCase{"1e2,-2.5", 2, 2, {100, -2.5}},
                                         ListCase{"abc,4", 2, 2, {0, 4}},
                                         ListCase{"5,", 3, 2, {5, 0, kUntouched}},
                                         ListCase{"1e999,-1e300,nan", 3, 3, {FLT_MAX, -FLT_MAX, 0}}));

class IntListTest : public testing::TestWithParam<ListCase> {};

TEST_P(IntListTest, StoresWhatTheTextGives) {
  const ListCase& c = GetParam();
  std::vector<int> out(c.values.size(), kUntouched);
  EXPECT_EQ(ParseIntList(c.text, out.data(), c.n), c.count);
  std::vector<int> expected(c.values.begin(), c.values.end());
  EXPECT_EQ(out, expected);
}

// With n of 2, "3,4,5" stops after 4. In " 12abc" the leading space is skipped and the digits
// before the letters count, giving 12.
INSTANTIATE_TEST_SUITE_P(Texts, IntListTest,
                         testing::Values(ListCase{"3,4,5", 2, 2, {3, 4}},
                                         ListCase{"7", 4, 1, {7, kUntouched, kUntouched, kUntouched}},
                                         ListCase{"", 2, 0, {kUntouched, kUntouched}},
                                         ListCase{" 12abc, -3", 2, 2, {12, -3}},
                                         ListCase{"99999999999,-99999999999", 2, 2, {INT_MAX, INT_MIN}}));

struct NumberCase {
  std::string text;
  bool valid;
  double value;  // when valid
};

class SingleNumberTest : public testing::TestWithParam<NumberCase> {};

TEST_P(SingleNumberTest, FloatTakesOnlyPlainDecimals) {
  const NumberCase& c = GetParam();
  float out = kUntouched;
  EXPECT_EQ(ParseFloat(c.text, &out), c.valid) << c.text;
  EXPECT_FLOAT_EQ(out, c.valid ? static_cast<float>(c.value) : kUntouched) << c.text;
}

// Stricter than the list parser, which reads "1e2" as 100: here an exponent, a plus sign or a
// leading space refuses the text. A digit on one side of the point is enough, but a lone "." is
// not.
INSTANTIATE_TEST_SUITE_P(Texts, SingleNumberTest,
                         testing::Values(NumberCase{"2.", true, 2}, NumberCase{"-.5", true, -0.5},
                                         NumberCase{"12.25", true, 12.25}, NumberCase{"+1", false, 0},
                                         NumberCase{"1e3", false, 0}, NumberCase{" 1", false, 0},
                                         NumberCase{"1.2.3", false, 0}, NumberCase{"", false, 0},
                                         NumberCase{"-", false, 0}, NumberCase{".", false, 0}));

// Out-of-range numbers are still valid and saturate: nine hex F digits need 36 bits and give
// INT_MAX. A sign cannot be combined with the 0x prefix. ParseIntOr returns its fallback for
// exactly the texts ParseInt refuses.
TEST(ParseIntTest, DecimalOrHexWholeText) {
  struct Case {
    const char* text;
    bool valid;
    int value;
  } cases[] = {{"0x1F", true, 31},
               {"0X1f", true, 31},
               {"-42", true, -42},
               {"12a", false, 0},
               {"", false, 0},
               {"+3", false, 0},
               {" 3", false, 0},
               {"-", false, 0},
               {"99999999999", true, INT_MAX},
               {"-2147483648", true, INT_MIN},
               {"0xFFFFFFFFF", true, INT_MAX},
               {"0x0A", true, 10},
               {"0x", false, 0},
               {"0X", false, 0},
               {"-x5", false, 0},
               {"-0x1F", false, 0},
               {"0x1G", false, 0}};
  for (const Case& c : cases) {
    int out = kUntouched;
    EXPECT_EQ(ParseInt(c.text, &out), c.valid) << c.text;
    EXPECT_EQ(out, c.valid ? c.value : kUntouched) << c.text;
    EXPECT_EQ(ParseIntOr(c.text, 99), c.valid ? c.value : 99) << c.text;
  }
}

// Alpha is treated like the other channels, so "255,0,0" gives alpha 0 rather than opaque, and a
// fifth number is ignored.
TEST(ParseColorTest, MissingChannelsAreZero) {
  EXPECT_EQ(ParseColor("255,0,0"), Color(255, 0, 0, 0));
  EXPECT_EQ(ParseColor(""), Color(0, 0, 0, 0));
  EXPECT_EQ(ParseColor("1,2,3,4,5"), Color(1, 2, 3, 4));
}

// AttrText gives "" for a missing attribute as well as for an empty one, so only HasAttr can tell
// a bare flag such as "add" from no attribute.
TEST(AttrTextTest, AbsentReadsEmptyAndPresenceIgnoresText) {
  XMLElement element;
  element.attributes["add"] = "";
  element.attributes["pos"] = "1,2";
  EXPECT_EQ(AttrText(element, "pos"), "1,2");
  EXPECT_EQ(AttrText(element, "missing"), "");
  EXPECT_TRUE(HasAttr(element, "add"));
  EXPECT_FALSE(HasAttr(element, "missing"));
}

TEST(StringPoolTest, EqualTextsShareOneCopy) {
  StringPool pool;
  auto first = pool.Insert("Hall");
  auto again = pool.Insert(std::string("Hall"));
  EXPECT_TRUE(first.second);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(first.first, again.first);
  EXPECT_EQ(pool.Size(), 1u);

  // Joining "Bo" and "x" at run time builds the text in its own buffer, so equal get() results
  // must come from pooling and not from merged literals.
  PooledString a("Box"), b(std::string("Bo") + "x"), empty, alsoEmpty("");
  EXPECT_EQ(a.get(), b.get());
  EXPECT_EQ(a, b);
  EXPECT_NE(a, PooledString("box"));
  EXPECT_EQ(empty, alsoEmpty);
  EXPECT_TRUE(empty.empty());
  EXPECT_EQ(a, "Box");
}

}  // namespace
