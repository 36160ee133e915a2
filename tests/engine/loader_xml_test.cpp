#include "engine/vfs/loader_xml.h"

#include <gtest/gtest.h>

#include <string>

namespace {

class LoaderXmlTest : public ::testing::Test {
 protected:
  VFS::LoaderXml& Load(const std::string& text, const std::string& name = "res/scenes/a.xml") {
    stream_ = new VFS::MemoryStream(text);
    loader_ = std::make_unique<VFS::LoaderXml>(stream_.get(), name);
    return *loader_;
  }

  static std::string ReadText(VFS::IOArchive& archive) {
    std::string text;
    VFS::SerializeValue(archive.GetValueStream(), text);
    return text;
  }

  VFS::IStreamPtr stream_;
  std::unique_ptr<VFS::LoaderXml> loader_;
};

TEST_F(LoaderXmlTest, DirectoryComesFromTheFileName) {
  EXPECT_EQ(Load("<r/>").GetDirectory(), "res/scenes/");
  EXPECT_EQ(Load("<r/>", "a.xml").GetDirectory(), "");
}

TEST_F(LoaderXmlTest, EnterNodeConsumesSkippedElementsUntilRewind) {
  VFS::LoaderXml& xml = Load("<root><A id='1'/><B/><A id='2'/></root>");
  ASSERT_TRUE(xml.EnterNode("root"));
  EXPECT_STREQ(xml.GetNodeName(), "root");
  ASSERT_TRUE(xml.EnterNode("B"));  // skips the first A
  xml.LeaveNode();
  uint32_t id = 0;
  ASSERT_TRUE(xml.EnterNode("A"));
  EXPECT_TRUE(xml.SerializeUInt("id", id, 0));
  EXPECT_EQ(id, 2u);
  xml.LeaveNode();
  EXPECT_TRUE(xml.AtEnd());
  EXPECT_FALSE(xml.EnterNode("A"));
  EXPECT_STREQ(xml.GetNodeName(), "A");
  xml.LeaveNode();  // a missing element still needs its LeaveNode
  EXPECT_STREQ(xml.GetNodeName(), "root");
  ASSERT_TRUE(xml.Rewind());
  ASSERT_TRUE(xml.EnterNode("A"));
  EXPECT_TRUE(xml.SerializeUInt("id", id, 0));
  EXPECT_EQ(id, 1u);
  xml.LeaveNode();
  xml.LeaveNode();
  EXPECT_STREQ(xml.GetNodeName(), "");
}

TEST_F(LoaderXmlTest, EnterNodeNamesCompareAsPaths) {
  VFS::LoaderXml& xml = Load("<root><a/></root>");
  ASSERT_TRUE(xml.EnterNode("root"));
  EXPECT_FALSE(xml.EnterNode("A"));
  xml.LeaveNode();
}

TEST_F(LoaderXmlTest, AttributesAreTransientAndTexts) {
  VFS::LoaderXml& xml =
      Load("<root name='hello' pos='( 1.5 , 2 )' flag='0' on=''>body text<child>inner</child></root>");
  ASSERT_TRUE(xml.EnterNode("root"));
  std::string name;
  EXPECT_TRUE(xml.SerializeString("name", name, "x"));
  EXPECT_EQ(name, "hello");
  EXPECT_FALSE(xml.SerializeString("missing", name, "dflt"));
  EXPECT_EQ(name, "dflt");
  EXPECT_FALSE(xml.ReadString("missing", name));
  EXPECT_EQ(name, "dflt");
  Vector2 pos;
  EXPECT_TRUE(xml.SerializeVector2("pos", pos, Vector2()));
  EXPECT_EQ(pos, Vector2(1.5f, 2.0f));
  EXPECT_FALSE(xml.SerializeBool("flag", true));
  EXPECT_TRUE(xml.SerializeBool("on", false));
  EXPECT_TRUE(xml.SerializeBool("absent", true));
  // The attribute frame is on top; the element is still the current one.
  ASSERT_TRUE(xml.EnterAttribute("name"));
  EXPECT_STREQ(xml.GetNodeName(), "name");
  EXPECT_FALSE(xml.AtEnd());
  ASSERT_TRUE(xml.SelectText());
  EXPECT_EQ(ReadText(xml), "hello");
  ASSERT_TRUE(xml.EnterNode("child"));
  ASSERT_TRUE(xml.SelectText());
  EXPECT_EQ(ReadText(xml), "inner");
  xml.LeaveNode();
  ASSERT_TRUE(xml.SelectText());
  EXPECT_EQ(ReadText(xml), "body text");
  xml.LeaveNode();
}

TEST_F(LoaderXmlTest, Tristates) {
  VFS::LoaderXml& xml = Load("<r zero='0' one='1' two='2' empty='' word='yes'/>");
  ASSERT_TRUE(xml.EnterNode("r"));
  struct Case {
    const char* name;
    uint8_t defaultValue;
    uint8_t expected;
  };
  const Case cases[] = {{"zero", 2, 0}, {"one", 2, 1},    {"two", 0, 2},   {"empty", 0, 1},
                        {"word", 0, 2}, {"absent", 1, 1}, {"absent", 7, 2}};
  for (const Case& c : cases) EXPECT_EQ(xml.SerializeTristate(c.name, c.defaultValue), c.expected) << c.name;
}

TEST_F(LoaderXmlTest, ItemsAndNodeScopes) {
  VFS::LoaderXml& xml = Load("<list><p>1 2</p><q>(3,4)</q><p>5, 6</p></list>");
  VFS::NodeScope list(xml, "list");
  ASSERT_TRUE(list);
  int sum = 0;
  int items = 0;
  while (!xml.AtEnd()) {
    ASSERT_TRUE(xml.NextItem("point"));
    EXPECT_STREQ(xml.GetNodeName(), "point");
    Stage::TPoint<int> p;
    ASSERT_TRUE(VFS::SerializeValue(xml.GetValueStream(), p));
    sum += p.x + p.y;
    ++items;
  }
  EXPECT_EQ(items, 3);
  EXPECT_EQ(sum, 21);
  // With the cursor used up, NextItem speaks of the current element.
  EXPECT_TRUE(xml.NextItem());
  EXPECT_TRUE(xml.Rewind());
  VFS::NodeScope child(xml, nullptr);
  EXPECT_TRUE(child);
  std::string names;
  while (child.Next()) names += xml.GetNodeName();
  EXPECT_EQ(names, "pqp");
  child.Leave();
  EXPECT_TRUE(VFS::IsNode(xml, "list"));
}

TEST_F(LoaderXmlTest, ParseErrorsFailEveryNavigation) {
  for (const char* text : {"", "<a><b></a>", "<a", "not xml at all <"}) {
    VFS::LoaderXml& xml = Load(text);
    EXPECT_TRUE(xml.HasFailed()) << text;
    EXPECT_FALSE(xml.EnterNode("a")) << text;
    xml.LeaveNode();
    EXPECT_FALSE(xml.EnterNextNode()) << text;
    xml.LeaveNode();
    EXPECT_FALSE(xml.EnterAttribute("x")) << text;
    EXPECT_FALSE(xml.SelectText()) << text;
    EXPECT_FALSE(xml.Rewind()) << text;
    EXPECT_FALSE(xml.NextItem()) << text;
    EXPECT_TRUE(xml.AtEnd()) << text;
  }
  VFS::LoaderXml nothing(nullptr, "missing.xml");
  EXPECT_TRUE(nothing.HasFailed());
  EXPECT_FALSE(nothing.EnterNode("a"));
}

// A control character (a flipped bit of a tag, say) fails the document with
// its line, where the library would read it as text and go on without the
// element; tab, line feed and carriage return stay white space.
TEST_F(LoaderXmlTest, ControlCharactersFailTheDocumentWithTheirLine) {
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"<a>\n<b/>\n\x1c"
       "b/>\n</a>",
       "Illegal Character on line 3"},
      {std::string("<a>\0</a>", 8), "Illegal Character on line 1"},
      {"<a>\x7f</a>", "Illegal Character on line 1"},
      {"<a>\t\r\n<b/></a>", ""},
  };
  for (const auto& c : cases) {
    VFS::LoaderXml& xml = Load(c.text);
    EXPECT_EQ(xml.GetError(), c.error) << c.text;
  }
}

// An element or attribute name with bytes that are no UTF-8 is no name a
// reader knows: the document fails, naming the line of its element, rather
// than being read on without it. Texts and values are the readers' own.
TEST_F(LoaderXmlTest, NamesThatAreNoUtf8FailTheDocumentWithTheirLine) {
  const struct {
    std::string text;
    const char* error;
  } cases[] = {
      {"<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<SceneGraph>\n<XSprite po\xFF" "s=\"1 2 0\"/></SceneGraph>",
       "Name Not UTF-8 on line 3"},
      {"<a>\n<b/>\n<b/><X\xC3/></a>", "Name Not UTF-8 on line 3"},
      {"<a><b><c d\xE2\x82=\"1\"/></b></a>", "Name Not UTF-8 on line 1"},
      {"<a v=\"\xFF\">\xFF</a>", ""},
      {"<a caf\xC3\xA9=\"1\"><\xE6\x97\xA5/></a>", ""},
  };
  for (const auto& c : cases) {
    VFS::LoaderXml& xml = Load(c.text);
    EXPECT_EQ(xml.GetError(), c.error) << c.text;
  }
}

std::string Nested(int depth) {
  std::string text;
  for (int i = 0; i < depth; ++i) text += "<n v='" + std::to_string(i) + "'>";
  for (int i = 0; i < depth; ++i) text += "</n>";
  return text;
}

TEST_F(LoaderXmlTest, NestingDeeperThanTheStackFailsTheRead) {
  // The document frame and 31 elements fit, with room for an attribute.
  VFS::LoaderXml& fits = Load(Nested(31));
  for (int i = 0; i < 31; ++i) ASSERT_TRUE(fits.EnterNode("n")) << i;
  uint32_t v = 0;
  EXPECT_TRUE(fits.SerializeUInt("v", v, 0));
  EXPECT_EQ(v, 30u);
  EXPECT_FALSE(fits.HasFailed());

  VFS::LoaderXml& deep = Load(Nested(40));
  int entered = 0;
  while (deep.EnterNode("n")) ++entered;
  EXPECT_EQ(entered, 31);
  EXPECT_TRUE(deep.HasFailed());
  for (int i = 0; i < 45; ++i) deep.LeaveNode();
  EXPECT_FALSE(deep.EnterNode("n"));
  EXPECT_FALSE(deep.NextItem());
}

TEST_F(LoaderXmlTest, HostileNestingIsRefusedBeforeParsing) {
  // Deep enough to exhaust the stack of a recursive parse.
  EXPECT_TRUE(Load(Nested(100000)).HasFailed());
  EXPECT_TRUE(Load(Nested(300)).HasFailed());
  EXPECT_FALSE(Load(Nested(200)).HasFailed());
  // Tags inside comments, character data and quoted values nest nothing.
  std::string opens;
  for (int i = 0; i < 300; ++i) opens += "<n>";
  VFS::LoaderXml& xml =
      Load("<r t=\"" + opens + "\"><!--" + opens + "--><![CDATA[" + opens + "]]><e/><e/></r>");
  EXPECT_FALSE(xml.HasFailed()) << xml.GetError();
  ASSERT_TRUE(xml.EnterNode("r"));
  EXPECT_TRUE(xml.EnterNode("e"));
}

}  // namespace
