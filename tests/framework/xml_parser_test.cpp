#include "framework/xml_parser.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/platform/file_test_support.h"

namespace {

// "kind:value" per element, with attributes as [name=value] after a start tag.
std::vector<std::string> Elements(XMLParser& parser) {
  std::vector<std::string> out;
  XMLElement element;
  while (parser.NextElement(element)) {
    std::string line = std::to_string(element.kind) + ":" + element.value;
    if (element.kind == XMLElement::kInstruction) line += "|" + element.instruction;
    for (const auto& [name, value] : element.attributes) line += "[" + name + "=" + value + "]";
    out.push_back(line);
  }
  return out;
}

std::vector<std::string> Parse(const std::string& text, XMLParser* parserOut = nullptr) {
  XMLParser local;
  XMLParser& parser = parserOut ? *parserOut : local;
  EXPECT_TRUE(parser.OpenMemory("test.xml", text.data(), text.size()));
  return Elements(parser);
}

using Lines = std::vector<std::string>;

TEST(XMLParserTest, ElementsOfWellFormedDocuments) {
  struct Case {
    const char* text;
    Lines expected;
  };
  const Case cases[] = {
      {R"(<a b=1 c="x y" />)", {"1:a[b=1][c=x y]", "2:a"}},
      {"<a>  hello \n\t  world  </a>", {"1:a", "3:hello world", "2:a"}},
      {R"(<a/><b></b>)", {"1:a", "2:a", "1:b", "2:b"}},
      {R"(<a b="1"/>)", {"1:a[b=1]", "2:a"}},
      {R"(<a b=1/>)", {"1:a[b=1]", "2:a"}},
      {"<a><!-- note --></a>", {"1:a", "2:a"}},
      {R"(<?xml version="1.0" encoding="UTF-8"?><r/>)",
       {R"(4:xml|version="1.0" encoding="UTF-8")", "1:r", "2:r"}},
      {"<a>x &lt; y &bogus; z &amp; &quot;&apos;&gt;&nbsp;&cr;</a>", {"1:a", "3:x < y & z & \"'> \n", "2:a"}},
      {"<a>fish & chips</a>", {"1:a", "3:fish & chips", "2:a"}},
      {R"(<a k = "v" flag other="2"></a>)", {"1:a[flag=][k=v][other=2]", "2:a"}},
      {R"(<a t="&lt;b&gt;"/>)", {"1:a[t=<b>]", "2:a"}},
      {R"(<a e=""/>)", {"1:a[e=]", "2:a"}},
      {R"(<a url="http://x/"></a>)", {"1:a[url=http://x/]", "2:a"}},
      {R"(<a>say "a  b" now</a>)", {"1:a", "3:say a  b now", "2:a"}},
      {"", {}},
      {"   \n  ", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(Parse(c.text), c.expected) << c.text;
}

TEST(XMLParserTest, SectionsFollowTheOpenElements) {
  XMLParser parser;
  std::string text = "<a><b><c/></b></a>";
  ASSERT_TRUE(parser.OpenMemory("t.xml", text.data(), text.size()));
  XMLElement element;
  std::vector<std::string> sections;
  while (parser.NextElement(element)) sections.push_back(element.section);
  EXPECT_EQ(sections, (Lines{"", "a", "a/b", "a/b/c", "a/b", "a"}));
  EXPECT_EQ(parser.GetSection(), "");
}

// Sections are shared, not copied: compare them, as text, with names that
// hold a "/" or are empty, where the joined path is all there is.
TEST(XMLParserTest, SectionsCompareAsTheJoinedPath) {
  struct Case {
    const char* text;
    Lines sections;
  };
  const Case cases[] = {
      {"<a/b><c></c></b>", {"", "a/b", "a/b/c", "a/b"}},
      {"<a><></></a>", {"", "a", "a/", "a"}},
  };
  for (const Case& c : cases) {
    XMLParser parser;
    std::string text = c.text;
    ASSERT_TRUE(parser.OpenMemory("t.xml", text.data(), text.size()));
    XMLElement element;
    Lines sections;
    while (parser.NextElement(element)) {
      sections.push_back(element.section);
      EXPECT_TRUE(element.section == element.section.str()) << c.text;
      EXPECT_FALSE(element.section == element.section.str() + "x") << c.text;
    }
    EXPECT_FALSE(parser.HasFailed()) << c.text << ": " << parser.GetErrorText();
    EXPECT_EQ(sections, c.sections) << c.text;
  }
}

// Deep nesting, where a parser allows it, costs linear time and releases
// without recursing per level.
TEST(XMLParserTest, DeepNestingParsesAndUnwinds) {
  constexpr int kDepth = 200000;
  std::string text;
  for (int i = 0; i < kDepth; ++i) text += "<e>";
  for (int i = 0; i < kDepth; ++i) text += "</e>";
  XMLParser parser;
  parser.SetMaxDepth(0);
  ASSERT_TRUE(parser.OpenMemory("deep.xml", text.data(), text.size()));
  XMLElement element;
  XMLSection deepest;
  int count = 0;
  while (parser.NextElement(element)) {
    if (++count == kDepth) deepest = element.section;
  }
  EXPECT_FALSE(parser.HasFailed()) << parser.GetErrorText();
  EXPECT_EQ(count, 2 * kDepth);
  EXPECT_EQ(deepest.size(), static_cast<size_t>(kDepth - 1) * 2 - 1);
  EXPECT_TRUE(parser.GetSection().empty());
}

// By default a document may open 256 elements at once: the 257th start tag
// is an error of its line, whatever comes after it.
TEST(XMLParserTest, NestingBeyondTheLimitIsAnError) {
  const auto nested = [](size_t depth, const char* tail) {
    std::string text;
    for (size_t i = 0; i < depth; ++i) text += "<e>\n";
    text += tail;
    for (size_t i = 0; i < depth; ++i) text += "</e>";
    return text;
  };
  const size_t limit = XMLParser::kDefaultMaxDepth;
  for (const std::string& text : {nested(limit - 1, "<self/>"), nested(limit, "text")}) {
    XMLParser parser;
    ASSERT_TRUE(parser.OpenMemory("deep.xml", text.data(), text.size()));
    Elements(parser);
    EXPECT_FALSE(parser.HasFailed()) << parser.GetErrorText();
  }
  for (const std::string& text : {nested(limit + 1, ""), nested(limit, "<self/>") + nested(100000, "")}) {
    XMLParser parser;
    ASSERT_TRUE(parser.OpenMemory("deep.xml", text.data(), text.size()));
    Elements(parser);
    EXPECT_TRUE(parser.HasFailed());
    EXPECT_EQ(parser.GetErrorText(), "Elements Nested Too Deeply");
    EXPECT_EQ(parser.GetLineNumber(), static_cast<int>(limit) + 1);
  }
}

TEST(XMLParserTest, CommentsWhenAllowed) {
  XMLParser parser;
  parser.SetAllowComments(true);
  EXPECT_EQ(Parse("<a><!-- x -- y --></a>", &parser), (Lines{"1:a", "5: x -- y ", "2:a"}));
}

TEST(XMLParserTest, ErrorsWithTheirLineNumbers) {
  struct Case {
    const char* text;
    const char* error;
    int line;
  };
  const Case cases[] = {
      {"<a>\n</b>", "End 'b' Doesn't Match Start 'a'", 2},
      {"\n\n</a>", "Unexpected End", 3},
      {"<a>\n<b", "Unexpected End of File", 2},
      {"<a>text", "Unexpected End of File", 1},
      {"<a <b>", "Unexpected '<'", 1},
      {"<a>\n\n x > y</a>", "Unexpected '>'", 3},
      {"\n>", "Unexpected '>'", 2},
      {"<a>\x01</a>", "Illegal Character", 1},
      {"<a>\n<!-- open", "Unexpected End of File", 2},
      {"<a b=\"unclosed>", "Unexpected End of File", 1},
      // Names no reader would know: bytes that are no UTF-8 in an element's or an attribute's name.
      {"<a>\n<sp\xFF" "aker/>", "Name Not UTF-8", 2},
      {"<a pos\xFF_talk=\"1,2\"/>", "Name Not UTF-8", 1},
      {"<a>\n\n<b pos_\xC3=\"1\">", "Name Not UTF-8", 3},
      {"<a \xED\xA0\x80=\"a surrogate\"/>", "Name Not UTF-8", 1},
  };
  for (const Case& c : cases) {
    XMLParser parser;
    std::string text = c.text;
    ASSERT_TRUE(parser.OpenMemory("bad.xml", text.data(), text.size()));
    Elements(parser);
    EXPECT_TRUE(parser.HasFailed()) << c.text;
    EXPECT_EQ(parser.GetErrorText(), c.error) << c.text;
    EXPECT_EQ(parser.GetLineNumber(), c.line) << c.text;
    // The first error stays, and reading stays over.
    XMLElement element;
    EXPECT_FALSE(parser.NextElement(element));
    EXPECT_EQ(parser.GetErrorText(), c.error);
  }
}

TEST(XMLParserTest, EmptyInputEndsWithoutError) {
  XMLParser parser;
  ASSERT_TRUE(parser.OpenMemory("empty.xml", "", 0));
  EXPECT_EQ(parser.GetLineNumber(), 1);
  XMLElement element;
  EXPECT_FALSE(parser.NextElement(element));
  EXPECT_FALSE(parser.HasFailed());
  EXPECT_EQ(parser.GetErrorText(), "");
}

// A file cut at the end of a tag ends without an error, but with elements
// still open; readers ask whether it was read whole.
TEST(XMLParserTest, AnEndWithElementsStillOpenIsToldApart) {
  const struct {
    const char* text;
    bool insideElement;
  } cases[] = {
      {"<a><b/>\n", true}, {"<a>text</a><c>", true}, {"<a><b/></a>\n", false},
      {"", false},         {"<a>\n<b", false},  // an error, not an end
  };
  for (const auto& c : cases) {
    XMLParser parser;
    const std::string text = c.text;
    ASSERT_TRUE(parser.OpenMemory("cut.xml", text.data(), text.size()));
    EXPECT_FALSE(parser.EndedInsideElement()) << c.text;  // not before the end is reached
    Elements(parser);
    EXPECT_EQ(parser.EndedInsideElement(), c.insideElement) << c.text;
  }
}

TEST(XMLParserTest, AddAttributeReplaces) {
  XMLElement element;
  EXPECT_TRUE(XMLParser::AddAttribute(element, "a", "1"));
  EXPECT_FALSE(XMLParser::AddAttribute(element, "a", "2"));
  EXPECT_EQ(element.attributes["a"], "2");
  EXPECT_EQ(Parse(R"(<x a="1" a="2"/>)"), (Lines{"1:x[a=2]", "2:x"}));
}

// A file up to the most content may hold is read whole; a larger one, however
// large, is opened unread, failed with its own error, and yields no element.
class XMLParserFileTest : public testsupport::MountedFolders {};

TEST_F(XMLParserFileTest, AFileLargerThanContentMayBeIsOpenedFailedAndUnread) {
  mountApp();
  struct Case {
    const char* what;
    std::uintmax_t size;
    bool tooLarge;
  } cases[] = {
      {"at the limit", XMLParser::kMaxFileBytes, false},
      {"a byte past it", XMLParser::kMaxFileBytes + 1, true},
      {"3 GB", std::uintmax_t{3} << 30, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An element, then spaces (or, past the first pages, nothing: a sparse file).
    testsupport::writeHostFile(app / "grown.xml", "<a/>" + std::string(4096, ' '));
    std::filesystem::resize_file(app / "grown.xml", c.size);
    XMLParser parser;
    ASSERT_TRUE(parser.OpenFile("grown.xml"));
    EXPECT_EQ(parser.HasFailed(), c.tooLarge);
    if (!c.tooLarge) continue;
    EXPECT_EQ(parser.GetErrorText(), kContentTextTooLarge);
    XMLElement element;
    EXPECT_FALSE(parser.NextElement(element));
  }
}

}  // namespace
