/*
 * Loads string tables from XML held in memory and looks texts up in two steps: Find turns a key
 * into an index, and Get turns the index into a text. Negative indices carry the special results,
 * -1 for a key that is not found and -2 for an empty one, so Get accepts whatever Find returns.
 * Load can fail and still leave usable entries behind.
 */
#include "engine/vfs/string_table.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/xml_parser.h"

namespace {

// Returns only the result of Load. A failure to open the text is recorded as a test failure of its
// own.
bool LoadTable(StringTable& table, const std::string& text) {
  XMLParser parser;
  EXPECT_TRUE(parser.OpenMemory("strings.xml", text.data(), text.size()));
  return table.Load(parser);
}

TEST(StringTableTest, LookupsByKeyIndexAndTheSpecialTexts) {
  StringTable table;
  ASSERT_TRUE(LoadTable(table,
                        "<?xml version=\"1.0\"?>\n"
                        "<StringTable NotFoundString=\"??\" EmptyString=\"(empty)\">\n"
                        "  <String id=\"HELLO\" text=\"A\"/>\n"
                        "  <String text=\"B\"/>\n"
                        "  <String id=\"Both\" text=\"x\">y</String>\n"
                        "</StringTable>\n"));
  EXPECT_EQ(table.GetCount(), 3);
  struct Case {
    const char* key;
    int32_t index;
    const char* text;
  };
  // "#" with a number is an index, read up to the first character that is not a digit. It is not
  // checked against the count: "#3" gives 3 in a table of three, and Get then answers with the
  // not-found text. A number too large for the index counts as not found. Where an entry has both
  // an attribute and inner text, the inner text wins.
  const Case cases[] = {
      {"hello", 0, "A"},
      {"HELLO", 0, "A"},
      {"#1", 1, "B"},
      {"#1xyz", 1, "B"},
      {"#2", 2, "y"},
      {"both", 2, "y"},
      {"#", -1, "??"},
      {"nothing", -1, "??"},
      {"#3", 3, "??"},
      {"", -2, "(empty)"},
      {"#99999999999999", -1, "??"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(table.Find(c.key), c.index) << c.key;
    EXPECT_EQ(table.Get(table.Find(c.key)), c.text) << c.key;
  }
  EXPECT_EQ(table.Find(nullptr), -2);
  EXPECT_EQ(table.Get(-7), "??");
}

TEST(StringTableTest, MissingSpecialTextsAreEmpty) {
  StringTable table;
  ASSERT_TRUE(LoadTable(table, R"(<StringTable><String id="K" text="v"/></StringTable>)"));
  EXPECT_EQ(table.Get(table.Find("unknown")), "");
  EXPECT_EQ(table.Get(table.Find("")), "");
}

// The keys are written in falling order so that the sort has work to do. KEY5 comes last and
// equals key5 when case is ignored, so looking up Key5 has to give v5 and not "second".
TEST(StringTableTest, DuplicateKeysFindTheEarlierAndManyKeysSort) {
  std::string text = "<StringTable>";
  for (int i = 0; i < 200; ++i) {
    text += "<String id=\"key" + std::to_string(199 - i) + "\" text=\"v" + std::to_string(199 - i) + "\"/>";
  }
  text += "<String id=\"KEY5\" text=\"second\"/></StringTable>";
  StringTable table;
  ASSERT_TRUE(LoadTable(table, text));
  for (int i = 0; i < 200; ++i) {
    EXPECT_EQ(table.Get(table.Find(("Key" + std::to_string(i)).c_str())), "v" + std::to_string(i));
  }
}

// A malformed file keeps what was read, and says why it was not read whole.
TEST(StringTableTest, MalformedFilesKeepWhatWasReadAndSayWhy) {
  struct Case {
    const char* text;
    int32_t count;
    const char* lookup;
    const char* expected;
    const char* fault;
  };
  const Case cases[] = {
      {"", 0, "a", "", "holds no StringTable element"},
      {R"(<Other/>)", 0, "a", "", "holds no StringTable element"},
      {R"(<StringTable><String id="a" text="1"/><Bad/></StringTable>)", 1, "a", "1",
       "unexpected element Bad on line 1"},
      {"<StringTable><String id=\"a\" text=\"1\"/>\n<String id=\"b\" text=\"2\"/>\n", 2, "b", "2",
       "Unexpected End of File on line 3"},
      {R"(<StringTable><String id="a" text="1"/></Wrong>)", 1, "a", "1",
       "End 'Wrong' Doesn't Match Start 'StringTable' on line 1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    StringTable table;
    XMLParser parser;
    ASSERT_TRUE(parser.OpenMemory("strings.xml", c.text, std::string(c.text).size()));
    std::string fault;
    EXPECT_FALSE(table.Load(parser, &fault));
    EXPECT_EQ(fault, c.fault);
    EXPECT_EQ(table.GetCount(), c.count);
    EXPECT_EQ(table.Get(table.Find(c.lookup)), c.expected);
  }
}

}  // namespace
