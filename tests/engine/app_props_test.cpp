#include "engine/app_props.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/content_errors.h"
#include "engine/kbd_binds.h"
#include "engine/vfs/loader_xml.h"
#include "engine/vfs/stream.h"
#include "tests/engine/command_log.h"
#include "tests/engine/resource_test_support.h"

namespace {

class AppPropsTest : public ::testing::Test {
 protected:
  void TearDown() override { DeveloperMode = false; }

  bool LoadText(const std::string& text) {
    VFS::IStreamPtr stream(new VFS::MemoryStream(text));
    VFS::LoaderXml archive(stream.get(), "res/properties/test.xml");
    return props_.Load(archive);
  }
  // Presses each character's key without modifiers.
  void Type(const std::string& keys) {
    for (char c : keys) binds_->OnKeyDown(static_cast<uint8_t>(c), 0);
  }

  Tarn::AppProps props_;
  std::unique_ptr<Tarn::KbdBinds> binds_ = std::make_unique<Tarn::KbdBinds>();
  restest::CommandLog log_;
};

TEST_F(AppPropsTest, PropertyFilesAreMergedInOrderWhenPresent) {
  restest::MountedFolder folder;
  auto write = [&](const char* file, const std::string& props) {
    folder.Write(std::string("res/properties/") + file,
                 "<App.Properties><Props>" + props + "</Props></App.Properties>");
  };
  write("properties_common.xml",
        "<Volume float=\"0.5\"/><Title>Hello</Title><Common bool=\"1\"/><Size int=\"1\"/><Dev int=\"0\"/>");
  write("properties.xml", "<Size int=\"2\"/><Origin point=\"3 4\"/><Size int=\"3\"/>");
  write("!properties.dev.xml", "<Dev text=\"last\"/><Area rect=\"1 2 3 4\"/>");
  EXPECT_EQ(props_.LoadPropertyFiles(), 3);  // properties.dev.xml is not there

  ASSERT_NE(props_.GetFloat("volume"), nullptr);
  EXPECT_FLOAT_EQ(*props_.GetFloat("volume"), 0.5f);
  ASSERT_NE(props_.GetString("Title"), nullptr);
  EXPECT_EQ(*props_.GetString("Title"), "Hello");
  ASSERT_NE(props_.GetInt("Size"), nullptr);
  EXPECT_EQ(*props_.GetInt("Size"), 3);
  ASSERT_NE(props_.GetPoint("Origin"), nullptr);
  EXPECT_EQ(props_.GetPoint("Origin")->x, 3);
  ASSERT_NE(props_.GetRect("Area"), nullptr);
  EXPECT_EQ(props_.GetRect("Area")->height, 4);
  EXPECT_EQ(props_.GetInt("Dev"), nullptr);  // replaced by a string of the last file
  ASSERT_NE(props_.GetString("Dev"), nullptr);
  EXPECT_EQ(*props_.GetString("Dev"), "last");

  folder.Write("res/properties/properties.dev.xml",
               "<App.Properties><Props><Dev float=\"2\"/></Props><TraceLevel val=\"3\"/></App.Properties>");
  EXPECT_EQ(props_.LoadPropertyFiles(), 4);
  EXPECT_EQ(*props_.GetString("Dev"), "last");  // "!properties.dev.xml" still comes last
  EXPECT_EQ(Tarn::TraceLevel, 3);
  EXPECT_FALSE(props_.LoadFile("res/properties/none.xml"));
  EXPECT_FALSE(LoadText("<Other/>"));

  // A file that is there but does not read whole is told; a missing one,
  // as each is optional, is not.
  const int errors = ContentErrorCount();
  EXPECT_FALSE(props_.LoadFile("res/properties/none.xml"));
  EXPECT_EQ(ContentErrorCount(), errors);
  folder.Write("res/properties/properties.xml", "<App.Properties><Props>\n<Size int=\"9\"/>\n");
  folder.Write("res/properties/properties.dev.xml", "");
  EXPECT_EQ(props_.LoadPropertyFiles(), 2);
  const std::vector<std::string> told = RecentContentErrors(ContentErrorCount() - errors);
  ASSERT_EQ(told.size(), 2u);
  EXPECT_EQ(told[0].rfind("res/properties/properties.xml: ", 0), 0u) << told[0];
  EXPECT_EQ(told[1].rfind("res/properties/properties.dev.xml: ", 0), 0u) << told[1];
  EXPECT_NE(told[1].find("; its properties are left out"), std::string::npos) << told[1];
}

TEST_F(AppPropsTest, KeyDescriptionsGiveBindingCodes) {
  struct Case {
    const char* text;
    uint32_t code;
  };
  const Case cases[] = {
      {"CTRL SHIFT F", 70u << 16 | 10u << 8},
      {"ctrl", 0},
      {"", 0},
      {"BACKSPACE", 8u << 16},
      {"alt  Return", 13u << 16 | 4u << 8},
      {"~", 192u << 16},
      {"UP esc", 27u << 16 | 1u << 8},
      {"cmd tab", 9u << 16 | 16u << 8},
      {"F1 F2", 113u << 16},
      {"control F12", 123u << 16 | 8u << 8},
      {"NoSuchKey", 0},
      {"meta shft opt menu 1", 49u << 16 | 22u << 8},
  };
  for (const Case& c : cases) EXPECT_EQ(Tarn::KbdBinds::ParseKey(c.text), c.code) << c.text;
}

TEST_F(AppPropsTest, BindingsRunByKeyAndByTypedSequence) {
  ASSERT_TRUE(
      LoadText("<App.Properties>"
               "<Bindings>"
               "<Bind cmd=\"cm:one\" key=\"CTRL F\"/>"
               "<Bind cmd=\"cm:two\" id=\"two\" key=\"ctrl f\"/>"
               "<Bind cmd=\"cm:replaced\" id=\"two\" key=\"CTRL F\"/>"
               "<Bind cmd=\"cm:code\" seq=\"idkfa\"/>"
               "<Bind cmd=\"cm:first\" key=\"F5\" priority=\"10\"/>"
               "<Bind key=\"F6\"/>"
               "<Bind cmd=\"cm:nothing\"/>"
               "</Bindings>"
               "<Bindings cat=\"40\"><Bind cmd=\"cm:never\" key=\"F7\"/></Bindings>"
               "<Bindings cat=\"0\"><Bind cmd=\"cm:late\" key=\"F5\"/></Bindings>"
               "</App.Properties>"));

  binds_->OnKeyDown('F', Tarn::KbdBinds::kControl);
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"cm:one", "cm:replaced"}));
  binds_->OnKeyDown('F', 0);
  EXPECT_TRUE(log_.Take().empty());
  // A higher priority runs first.
  binds_->OnKeyDown(116, 0);
  EXPECT_EQ(log_.Take(), (std::vector<std::string>{"cm:first", "cm:late"}));
  binds_->OnKeyDown(118, 0);  // category 40: never from a key
  EXPECT_TRUE(log_.Take().empty());

  Type("XIDKF");
  EXPECT_TRUE(log_.Take().empty());
  Type("A");
  EXPECT_EQ(log_.Take(), std::vector<std::string>{"cm:code"});
  Type("ZZZIDKFA");  // also once the typed keys have filled up
  EXPECT_EQ(log_.Take(), std::vector<std::string>{"cm:code"});
}

TEST_F(AppPropsTest, DeveloperBindingsRunOnlyInDeveloperMode) {
  ASSERT_TRUE(
      LoadText("<App.Properties><Bindings devmode=\"\">"
               "<Bind cmd=\"cm:dev.key\" key=\"F9\"/>"
               "<Bind cmd=\"cm:dev.seq\" seq=\"GOD\"/>"
               "</Bindings></App.Properties>"));
  for (bool developer : {false, true}) {
    DeveloperMode = developer;
    binds_->OnKeyDown(120, 0);
    Type("GOD");
    const std::vector<std::string> expected =
        developer ? std::vector<std::string>{"cm:dev.key", "cm:dev.seq"} : std::vector<std::string>{};
    EXPECT_EQ(log_.Take(), expected) << developer;
  }
}

TEST_F(AppPropsTest, BindingsNeedTheApplicationsKeyBindingObject) {
  binds_.reset();
  EXPECT_EQ(Tarn::KbdBinds::Get(), nullptr);
  EXPECT_TRUE(
      LoadText("<App.Properties><Bindings><Bind cmd=\"cm:x\" key=\"F1\"/></Bindings></App.Properties>"));
  Tarn::KbdBinds binds;
  EXPECT_EQ(Tarn::KbdBinds::Get(), &binds);
  binds.OnKeyDown(112, 0);
  EXPECT_TRUE(log_.Take().empty());

  // Actions added in code: a null action is ignored, a sequence is kept in
  // upper case.
  binds.Add(nullptr, 112u << 16, "ab");
  auto action = std::make_shared<Tarn::KbdBinds::Action>();
  action->id = "act";
  action->mask = 1;
  int runs = 0;
  action->callback = [&runs]() { ++runs; };
  binds.Add(action, 112u << 16, "ab");
  binds.OnKeyDown(112, 0);
  binds.OnKeyDown('A', 0);
  binds.OnKeyDown('B', 0);
  EXPECT_EQ(runs, 2);
  std::string text = "mIxed 1!";
  Tarn::ToUpper(text);
  EXPECT_EQ(text, "MIXED 1!");
}

}  // namespace
