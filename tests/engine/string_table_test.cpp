#include "engine/vfs/string_table.h"

#include <gtest/gtest.h>

#include <string>

#include "framework/xml_parser.h"

namespace {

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

TEST(StringTableTest, MalformedFilesKeepWhatWasRead) {
  struct Case {
    const char* text;
    int32_t count;
    const char* lookup;
    const char* expected;
  };
  const Case cases[] = {
      {R"(<Other/>)", 0, "a", ""},
      {R"(<StringTable><String id="a" text="1"/><Bad/></StringTable>)", 1, "a", "1"},
      {R"(<StringTable><String id="a" text="1"/><String id="b" text="2"/>)", 2, "b", "2"},
      {R"(<StringTable><String id="a" text="1"/></Wrong>)", 1, "a", "1"},
  };
  for (const Case& c : cases) {
    StringTable table;
    EXPECT_FALSE(LoadTable(table, c.text)) << c.text;
    EXPECT_EQ(table.GetCount(), c.count) << c.text;
    EXPECT_EQ(table.Get(table.Find(c.lookup)), c.expected) << c.text;
  }
}

}  // namespace
