/*
 * Checks that properties loaded from XML get the type named by their attribute and are found by
 * name in any letter case. Each child of Props becomes one entry, and the typed getters return a
 * pointer to its value, or null if the entry is missing or holds another type.
 */
#include "engine/any_properties.h"

#include <gtest/gtest.h>

#include <string>

#include "engine/vfs/loader_xml.h"

namespace {

// Can be called again on the same set to load over it. A failed assertion here only leaves this
// helper, not the calling test.
void LoadProps(Orix::AnyProperties& props, const std::string& text) {
  VFS::IStreamPtr stream(new VFS::MemoryStream(text));
  VFS::LoaderXml xml(stream.get(), "props.xml");
  VFS::NodeScope scope(xml, "Props");
  ASSERT_TRUE(scope);
  props.Load(xml);
}

TEST(AnyPropertiesTest, TypesFromTheFirstTypeAttribute) {
  Orix::AnyProperties props;
  // Both carries int first and float second yet becomes a float, so the order in which types are
  // tried decides, not the order in the text.
  LoadProps(props,
            "<Props>"
            "<Volume float='0.5'/><Count int='7'/><Origin point='(3, 4)'/><Area rect='1 2 30 40'/>"
            "<Enabled bool='false'/><Name text='Amber'/><Title>Hello</Title><Both int='1' float='2.5'/>"
            "</Props>");
  ASSERT_NE(props.GetFloat("Volume"), nullptr);
  EXPECT_FLOAT_EQ(*props.GetFloat("Volume"), 0.5f);
  EXPECT_EQ(*props.GetInt("count"), 7);
  EXPECT_EQ(*props.GetPoint("ORIGIN"), Stage::TPoint<int>(3, 4));
  EXPECT_EQ(*props.GetRect("Area"), Stage::TRect<int>(1, 2, 30, 40));
  EXPECT_FALSE(*props.GetBool("Enabled"));
  EXPECT_EQ(*props.GetString("Name"), "Amber");
  EXPECT_EQ(*props.GetString("title"), "Hello");
  ASSERT_NE(props.GetFloat("Both"), nullptr);
  EXPECT_FLOAT_EQ(*props.GetFloat("Both"), 2.5f);
  // A getter of another type finds nothing.
  EXPECT_EQ(props.GetInt("Volume"), nullptr);
  EXPECT_EQ(props.Find("Missing"), nullptr);
}

TEST(AnyPropertiesTest, LaterValuesReplaceEarlierOnesWhateverTheirType) {
  Orix::AnyProperties props;
  LoadProps(props, "<Props><Speed int='1'/><speed int='2'/></Props>");
  EXPECT_EQ(*props.GetInt("SPEED"), 2);
  LoadProps(props, "<Props><SPEED text='fast'/></Props>");
  EXPECT_EQ(props.GetInt("Speed"), nullptr);
  EXPECT_EQ(*props.GetString("Speed"), "fast");
  boost::any& created = props.FindOrCreate("New");
  EXPECT_TRUE(created.empty());
  created = 3;
  EXPECT_EQ(*props.GetInt("new"), 3);
  // Comparing addresses shows that the other spelling reaches the same entry and creates no second
  // one.
  EXPECT_EQ(&props.FindOrCreate("NEW"), &created);
  props.Clear();
  EXPECT_EQ(props.Find("Speed"), nullptr);
}

}  // namespace
