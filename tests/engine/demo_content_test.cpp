// The demo game's own content, as tools/build-content lays it out, read
// through the same mounts, atlas and resource manager the game uses.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/app_props.h"
#include "engine/resource_manager.h"
#include "framework/font.h"
#include "framework/image.h"
#include "framework/xml_parser.h"
#include "platform/kd_file.h"
#include "tests/engine/resource_test_support.h"

namespace {

constexpr char kManifest[] = "res/properties/resources.xml";
const char* const kGroups[] = {"App.Init", "Init", "Game"};

class DemoContentTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mountRemoveAll();
    setenv("KD_APP_PATH", AL_CONTENT_DIR, 1);
    ASSERT_NE(mountAdd(fileMountInit, AL_CONTENT_DIR), nullptr) << AL_CONTENT_DIR;
    app_ = std::make_unique<restest::TestApp>();  // reads the tiles atlas
    manager_ = std::make_unique<ResourceManager>(app_.get());
    ASSERT_TRUE(manager_->LoadManifest(kManifest)) << manager_->GetErrorText();
  }
  void TearDown() override {
    manager_.reset();
    app_.reset();
    mountRemoveAll();
  }

  void LoadAllGroups() {
    for (const char* group : kGroups) {
      ASSERT_TRUE(manager_->LoadResources(group)) << group << ": " << manager_->GetErrorText();
    }
  }

  std::unique_ptr<restest::TestApp> app_;
  std::unique_ptr<ResourceManager> manager_;
};

TEST_F(DemoContentTest, EveryGroupLoadsWithoutError) {
  for (const char* group : kGroups) {
    EXPECT_GT(manager_->GetNumResources(group), 0) << group;
    EXPECT_TRUE(manager_->LoadResources(group)) << group << ": " << manager_->GetErrorText();
    EXPECT_FALSE(manager_->HadError());
  }
  EXPECT_TRUE(app_->popups.empty()) << app_->popups.front();  // font descriptors report here
}

TEST_F(DemoContentTest, ImagesComeFromTheAtlasAtTheirDrawnSize) {
  LoadAllGroups();
  struct Case {
    const char* id;
    int width, height;
  };
  const Case cases[] = {
      {"IMAGE_LOADING_BG", 480, 320}, {"IMAGE_LOADING_PROGRESS_PR", 280, 12},
      {"IMAGE_HALL_BG", 960, 640},    {"IMAGE_BUTTON_MENU", 160, 36},
      {"IMAGE_OBJ_KEY", 64, 64},      {"IMAGE_OBJ_COIN", 48, 48},
      {"IMAGE_PENALTY_MARK", 32, 32}, {"IMAGE_GUI_CONTAINER_BORDER_RB", 16, 16},
  };
  for (const Case& c : cases) {
    boost::intrusive_ptr<Stage::Image> image = manager_->GetImage(c.id);
    ASSERT_TRUE(image) << c.id;
    EXPECT_EQ(Stage::Image::GetWidth(image.get()), c.width) << c.id;
    EXPECT_EQ(Stage::Image::GetHeight(image.get()), c.height) << c.id;
  }
}

TEST_F(DemoContentTest, FontsAndStringsAnswer) {
  LoadAllGroups();
  for (const char* id :
       {"FONT_MENU_BUTTON", "FONT_MENU_BUTTON_BIG", "FONT_DIALOG", "FONT_TASK_LIST", "FONT_BELTPACK",
        "FONT_BELTPACK_COUNTER", "FONT_CAPTION_IMAGE", "FONT_DEVELOP_TEXT"}) {
    Stage::Font* font = manager_->GetFont(id);
    ASSERT_NE(font, nullptr) << id;
    EXPECT_GT(font->GetHeight(), 0) << id;
    EXPECT_GT(font->StringWidth("Play"), font->StringWidth("P")) << id;
  }
  EXPECT_EQ(manager_->GetString("STR_COMMON", "BUTTON_PLAY"), "Play");
  EXPECT_EQ(manager_->GetString("STR_COMMON", "no such key"), "???");
  EXPECT_EQ(manager_->GetString("STR_DIALOGS", "KEEPER_ASK"),
            "Could you find my lost key? The box will not open without it.");
  EXPECT_EQ(manager_->GetString("STR_LOCATION_DEMO", "OBJ_FEATHER"), "Feather");
  EXPECT_FALSE(manager_->HadError()) << manager_->GetErrorText();
}

// The title screen shows res/publisher/logo1, logo2, ... until one is missing.
TEST_F(DemoContentTest, PublisherLogosEndAfterTheSecond) {
  for (const char* path : {"res/publisher/logo1", "res/publisher/logo2"}) {
    Stage::Image* logo = app_->GetImage(path);
    ASSERT_NE(logo, nullptr) << path;
    Stage::Image::Release(logo);
  }
  EXPECT_EQ(app_->GetImage("res/publisher/logo3"), nullptr);
}

TEST_F(DemoContentTest, CommonPropertiesRead) {
  Tarn::AppProps props;
  EXPECT_TRUE(props.LoadFile("res/properties/properties_common.xml"));
  ASSERT_NE(props.GetFloat("MusicVolumeCoef"), nullptr);
  EXPECT_FLOAT_EQ(*props.GetFloat("MusicVolumeCoef"), 1.0f);
}

// The game files are read by the game's own readers once they exist; until
// then, the pull parser those readers use must take them, and the start
// tags the readers pick must be where they look.
std::vector<std::string> StartTagsIn(const std::string& file, const std::string& section) {
  XMLParser parser;
  EXPECT_TRUE(parser.OpenFile(file)) << file;
  std::vector<std::string> tags;
  XMLElement element;
  while (parser.NextElement(element)) {
    if (element.kind != XMLElement::kStart || element.section != section) continue;
    std::string tag = element.value;
    for (const auto& [name, value] : element.attributes) tag += " " + name + "=" + value;
    tags.push_back(tag);
  }
  EXPECT_FALSE(parser.HasFailed()) << file << ": " << parser.GetErrorText();
  return tags;
}

TEST_F(DemoContentTest, GameFilesParse) {
  EXPECT_EQ(StartTagsIn("res/locations/GameStructure.xml", "GameStructure"),
            (std::vector<std::string>{"Paralax path=PX_intro", "Location path=Demo"}));
  std::vector<std::string> settings = StartTagsIn("res/locations/Settings.xml", "");
  ASSERT_EQ(settings.size(), 1u);
  EXPECT_EQ(settings[0].rfind("Settings ", 0), 0u);
  EXPECT_NE(settings[0].find(" TaskList_MaxNumLines=4"), std::string::npos);
}

}  // namespace
