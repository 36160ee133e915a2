/*
 * Feeds descriptor texts to a parser that records the commands it is handed, and checks how text
 * becomes nested lists and how lists become values. Loading splits the text into commands, passes
 * them one by one to HandleCommand, and stops at the first error or refused command. The later
 * tests skip the text: they fill the parser's defines by hand and call the conversions, which
 * replace names by their defines and strip quotes. Both halves compare lists through their printed
 * form, such as "(First, a, b)".
 */
#include "framework/font_descriptor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Records every command as its text form; "Fail" as a command name fails it.
class RecordingParser : public Stage::DescParser {
 public:
  // Records the command before deciding its fate, so a refused command is in the list as well. The
  // first child is the command's name.
  bool HandleCommand(Stage::ListDataElement* params) override {
    commands.push_back(DataElementToString(params));
    // Read during the call, because the parser sets its line number back to 0 once loading ends.
    lines.push_back(currentLineNum);
    if (DataElementToString(params->children.front()) == "Fail") return Error("failed");
    return true;
  }
  std::vector<std::string> commands;
  std::vector<int> lines;
};

struct ErrorCase {
  const char* text;
  const char* message;
};

class DescriptorErrorTest : public ::testing::TestWithParam<ErrorCase> {};

// The broken command must not reach the handler, and the position is back at its start values, so
// the message in error is what remains of the failure.
TEST_P(DescriptorErrorTest, ReportsTheTokenizerError) {
  RecordingParser parser;
  EXPECT_FALSE(parser.LoadDescriptorText(GetParam().text));
  EXPECT_EQ(parser.error, GetParam().message);
  EXPECT_TRUE(parser.commands.empty());
  EXPECT_EQ(parser.currentLineNum, 0);
  EXPECT_EQ(parser.currentLine, "");
}

INSTANTIATE_TEST_SUITE_P(Texts, DescriptorErrorTest,
                         ::testing::Values(ErrorCase{"Cmd a);", "Unexpected List End"},
                                           ErrorCase{"Cmd a(b);", "Unexpected List Start"},
                                           ErrorCase{"Cmd 'abc", "Unterminated Single Quotes"},
                                           ErrorCase{"Cmd \"abc", "Unterminated Double Quotes"},
                                           ErrorCase{"Cmd (a, (b)", "Unterminated List"},
                                           ErrorCase{"(a) b;", "Missing Command"}));

// The limit is tested from both sides. 256 nested lists pass; 100000 opened and never closed give
// the nesting error, not "Unterminated List", so depth is checked while lists are being opened and
// not at the end of the text.
TEST(DescriptorTest, RefusesListsNestedDeeperThan256) {
  RecordingParser parser;
  EXPECT_TRUE(parser.LoadDescriptorText("Cmd " + std::string(256, '(') + std::string(256, ')') + ";"));
  EXPECT_FALSE(parser.LoadDescriptorText("Cmd " + std::string(100000, '(')));
  EXPECT_EQ(parser.error, "List Nested Too Deeply");
}

TEST(DescriptorTest, SplitsCommandsAndKeepsTheirFirstLine) {
  RecordingParser parser;
  const char* text =
      "# a comment\n"
      "\n"
      "First a, b;  # comment after a command\n"
      "Second (1, 2)\n"
      "   'x;y'\n"
      "   c;\r\n"
      "Third (a)b;;\n"
      "Last";
  ASSERT_TRUE(parser.LoadDescriptorText(text));
  ASSERT_EQ(parser.commands.size(), 4u);
  EXPECT_EQ(parser.commands[0], "(First, a, b)");
  EXPECT_EQ(parser.commands[1], "(Second, (1, 2), 'x;y', c)");
  EXPECT_EQ(parser.commands[2], "(Third, (a), b)");
  EXPECT_EQ(parser.commands[3], "(Last)");
  EXPECT_EQ(parser.lines, (std::vector<int>{3, 4, 7, 8}));
}

TEST(DescriptorTest, EmptyFileSucceedsAndAFailingCommandStopsReading) {
  RecordingParser parser;
  EXPECT_TRUE(parser.LoadDescriptorText(""));
  EXPECT_FALSE(parser.LoadDescriptorText("A;\n\nFail 1;\nB;"));
  EXPECT_EQ(parser.commands, (std::vector<std::string>{"(A)", "(Fail, 1)"}));
  EXPECT_EQ(parser.lines.back(), 3);
  EXPECT_EQ(parser.currentLineNum, 0);
}

// A file that cannot be opened returns false with an empty error, which tells it apart from a text
// that fails to parse.
TEST(DescriptorTest, MissingFileFailsWithoutReport) {
  RecordingParser parser;
  EXPECT_FALSE(parser.LoadDescriptor("no/such/font.txt"));
  EXPECT_EQ(parser.error, "");
}

TEST(DescriptorTest, EscapesAndQuotesSurviveTokenizing) {
  RecordingParser parser;
  // Without the C++ escapes the text is: Cmd 'it''s' "a\"b" x\,y 'q\'r'; The backslash goes and
  // the character after it loses its meaning, so x\,y stays one parameter. Outer and doubled
  // quotes are kept for Unquote.
  ASSERT_TRUE(parser.LoadDescriptorText("Cmd 'it''s' \"a\\\"b\" x\\,y 'q\\'r';"));
  EXPECT_EQ(parser.commands[0], "(Cmd, 'it''s', \"a\"b\", x,y, 'q'r')");
}

TEST(DescriptorTest, UnquotesRunsOfTheQuoteKind) {
  struct Case {
    const char* in;
    const char* out;
  };
  // Each run of the enclosing quote kind loses one quote: the outer runs of one vanish, '' inside
  // becomes ', and ''' becomes ''. That is why the lone pair '' gives a single quote. The other
  // quote kind is left as it is.
  for (const Case& c : {Case{"'it''s'", "it's"}, Case{"'a'''b'", "a''b"}, Case{"\"say 'hi'\"", "say 'hi'"},
                        Case{"'q'r'", "qr"}, Case{"plain", "plain"}, Case{"''", "'"}}) {
    EXPECT_EQ(Stage::DescParser::Unquote(c.in), c.out) << c.in;
  }
  // The first character decides: a sign, a digit or a quote makes a value, while a letter, an
  // underscore or nothing at all does not.
  for (const char* immediate : {"-1", "+2", "3", "'x'", "\"y\""}) {
    EXPECT_TRUE(Stage::DescParser::IsImmediate(immediate)) << immediate;
  }
  for (const char* name : {"Red", "_a", ""}) EXPECT_FALSE(Stage::DescParser::IsImmediate(name)) << name;
}

// Substitution and conversions through a parser whose defines are set by hand.
class ConversionTest : public ::testing::Test {
 protected:
  // One define is a list and one a quoted string, the two kinds the conversions treat differently.
  // The keys are in capitals, and the tests reach them through other spellings.
  void SetUp() override {
    auto red = std::make_unique<Stage::ListDataElement>();
    for (const char* v : {"255", "0", "0"}) red->children.push_back(new Stage::SingleDataElement(v));
    parser.defines["RED"] = std::move(red);
    parser.defines["NAME"] = std::make_unique<Stage::SingleDataElement>("'Bold'");
  }
  RecordingParser parser;
};

Stage::SingleDataElement Single(const char* text) {
  return Stage::SingleDataElement(text);
}

TEST_F(ConversionTest, SubstitutesDefinesCaseInsensitively) {
  Stage::ListDataElement list;
  list.children.push_back(new Stage::SingleDataElement("Red"));
  list.children.push_back(new Stage::SingleDataElement("red"));
  list.children.push_back(new Stage::SingleDataElement("'q'"));
  // The empty element leaves no trace: four go in and three come out.
  list.children.push_back(new Stage::SingleDataElement(""));
  Stage::ListDataElement out;
  ASSERT_TRUE(parser.DataToList(&list, &out));
  EXPECT_EQ(Stage::DescParser::DataElementToString(&out), "((255, 0, 0), (255, 0, 0), q)");

  auto red = Single("RED");
  // A lone name standing for a list yields that list's elements directly, without another level
  // around them, and replaces what out held before.
  ASSERT_TRUE(parser.DataToList(&red, &out));
  EXPECT_EQ(Stage::DescParser::DataElementToString(&out), "(255, 0, 0)");
  std::vector<int> ints;
  ASSERT_TRUE(parser.DataToIntVector(&red, &ints));
  EXPECT_EQ(ints, (std::vector<int>{255, 0, 0}));
  EXPECT_FALSE(parser.DataToIntVector(&list, &ints));  // nested lists are no strings
  // The three numbers of the earlier success are gone, so a failed conversion does not leave old
  // values behind.
  EXPECT_TRUE(ints.empty());
}

// "name" leads to 'Bold' and then to Bold, so the quotes are also taken off a define's text. A
// define that is a list, like a list passed directly, has no string form and fails.
TEST_F(ConversionTest, StringsTakeSingleDefinesAndUnquote) {
  std::string out;
  auto name = Single("name");
  EXPECT_TRUE(parser.DataToString(&name, &out));
  EXPECT_EQ(out, "Bold");
  auto red = Single("Red");
  EXPECT_FALSE(parser.DataToString(&red, &out));
  auto quoted = Single("'a b'");
  EXPECT_TRUE(parser.DataToString(&quoted, &out));
  EXPECT_EQ(out, "a b");
  Stage::ListDataElement list;
  EXPECT_FALSE(parser.DataToString(&list, &out));
}

// The lookup fails for a lone name and for a name inside a list, and the message quotes the name
// as written. Numbers need no define, so 0.5 and -2 pass.
TEST_F(ConversionTest, UnknownNamesCannotBeDereferenced) {
  std::vector<std::string> out;
  auto missing = Single("Blue");
  EXPECT_FALSE(parser.DataToStringVector(&missing, &out));
  EXPECT_EQ(parser.error, "Unable to Dereference \"Blue\"");
  Stage::ListDataElement list;
  list.children.push_back(new Stage::SingleDataElement("Green"));
  EXPECT_FALSE(parser.DataToStringVector(&list, &out));
  EXPECT_EQ(parser.error, "Unable to Dereference \"Green\"");
  std::vector<double> numbers;
  list.Clear();
  list.children.push_back(new Stage::SingleDataElement("0.5"));
  list.children.push_back(new Stage::SingleDataElement("-2"));
  EXPECT_TRUE(parser.DataToDoubleVector(&list, &numbers));
  EXPECT_EQ(numbers, (std::vector<double>{0.5, -2.0}));
}

}  // namespace
