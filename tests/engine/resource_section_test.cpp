/*
 * The tests feed inline XML to a ResSection and check what it builds and what it hands out.
 * LoadSection wraps the text in a "Scene" element, the section turns each child element into a
 * resource through the factory list, and Find loads a resource on request and returns it in a
 * boost::any that AnyToImage or AnyToFont unwraps. The fixture supplies a mounted scratch folder
 * and an atlas of named records, so images resolve by name without any picture data. Two tests
 * also hand the section a ResourceManager's implementation, whose ids take part in the lookup.
 */
#include "engine/vfs/resource_section.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "engine/resource_manager.h"
#include "engine/vfs/loader_xml.h"
#include "engine/vfs/resource_factories.h"
#include "engine/vfs/stream.h"
#include "framework/content_errors.h"
#include "framework/image_font.h"
#include "framework/tiles_atlas.h"
#include "tests/engine/resource_test_support.h"

namespace {

// No file is written at this path. It gives the section its base directory, so "../images/Title"
// in an element leads to "res/images/Title", which the atlas knows as "images/Title".
constexpr char kSceneFile[] = "res/scenes/scene.xml";

class ResourceSectionTest : public ::testing::Test {
 protected:
  // The atlas has no plain "images/anim" and skips numbers 02 and 04. The frame lookup test
  // depends on these gaps and on 07 lying past its six cels.
  void SetUp() override {
    app_ = std::make_unique<restest::TestApp>();
    restest::InstallAtlas({"images/Title", "images/board", "images/anim_01", "images/anim_03",
                           "images/anim_05", "images/anim_06", "images/anim_07"});
  }

  // Reads the "Resources" element of a scene-like document into the section.
  bool LoadSection(VFS::ResSection& section, const std::string& resources) {
    // The archive reads through a raw pointer to the stream, so the stream is declared first and
    // outlives it.
    VFS::IStreamPtr stream(new VFS::MemoryStream("<Scene>" + resources + "</Scene>"));
    VFS::LoaderXml archive(stream.get(), kSceneFile);
    // The scope must stay open during Load, because "Resources" is looked up as a child of
    // "Scene".
    VFS::NodeScope scene(archive, "Scene");
    return section.Load(archive, "Resources");
  }

  // Declared before app_, so the folder is mounted before the application exists and removed after
  // it is gone.
  restest::MountedFolder folder_;
  std::unique_ptr<restest::TestApp> app_;
};

// FindFactory returns null for an element name nobody registered; "Sound" is such a name, and the
// failing section test below uses it too.
TEST_F(ResourceSectionTest, FactoriesAreFoundIgnoringCaseNewestFirst) {
  ASSERT_NE(VFS::FindFactory("image"), nullptr);
  EXPECT_STREQ(VFS::FindFactory("image")->GetName(), "Image");
  ASSERT_NE(VFS::FindFactory("FONT"), nullptr);
  EXPECT_STREQ(VFS::FindFactory("FONT")->GetName(), "Font");
  EXPECT_EQ(VFS::FindFactory("Sound"), nullptr);
  // "Image" was registered after "Font", so the list meets it first.
  int image = -1, font = -1, index = 0;
  // Both positions are certain to be set here, since the assertions above already found the two
  // factories. Otherwise a leftover -1 for "Image" would pass the comparison.
  for (auto* factory = VFS::ResFactory::Head(); factory != nullptr; factory = factory->GetNext(), ++index) {
    if (std::string(factory->GetName()) == "Image") image = index;
    if (std::string(factory->GetName()) == "Font") font = index;
  }
  EXPECT_LT(image, font);
}

// One element is spelled "image" and the other "Image"; both must give an ImageRes, in document
// order.
TEST_F(ResourceSectionTest, ChildrenBecomeResourcesThatLoadOnFirstLookup) {
  VFS::ResSection section(nullptr);
  ASSERT_TRUE(
      LoadSection(section,
                  "<Resources>"
                  "<image id=\"IMG\" path=\"../images/Title\" blend=\"add\" noalpha=\"1\" a4r4g4b4=\"1\" "
                  "rows=\"2\" alphacolor=\"255\"/>"
                  "<Image id=\"PLAIN\" path=\"../images/board\" blend=\"Add\"/>"
                  "</Resources>"));
  EXPECT_EQ(section.GetDirectory(), "res/scenes/");
  ASSERT_EQ(section.GetResources().size(), 2u);
  auto* image = dynamic_cast<VFS::ImageRes*>(section.GetResources()[0].get());
  ASSERT_NE(image, nullptr);
  EXPECT_TRUE(image->additive);
  // noalpha="1" takes kUseAlpha away and a4r4g4b4="1" adds its flag. kPalettize is set without
  // being asked for, as the second image shows.
  EXPECT_EQ(image->imageFlags, VFS::ImageRes::kPalettize | VFS::ImageRes::kA4R4G4B4);
  // The attribute is read as a decimal number, so "255" is 0x0000FF. Left out, it defaults to
  // 0xFFFFFF.
  EXPECT_EQ(image->alphaColor, 255u);
  EXPECT_EQ(image->rows, 2);
  EXPECT_EQ(image->cols, 1);
  auto* plain = dynamic_cast<VFS::ImageRes*>(section.GetResources()[1].get());
  ASSERT_NE(plain, nullptr);
  EXPECT_FALSE(plain->additive);  // "blend" is compared with exact case
  EXPECT_EQ(plain->alphaColor, 0xFFFFFFu);
  EXPECT_EQ(plain->imageFlags, VFS::ImageRes::kUseAlpha | VFS::ImageRes::kPalettize);

  // Load only parses the attributes. The picture is looked up by the Find call that follows, which
  // flips IsLoaded.
  EXPECT_FALSE(image->IsLoaded());
  Stage::Image* found = VFS::AnyToImage(section.Find("IMG"));
  ASSERT_NE(found, nullptr);
  EXPECT_STREQ(found->name, "images/Title");
  // The grid asked for by the element is written into the atlas record that Find returns, so
  // whoever shares that record sees it as well.
  EXPECT_EQ(found->rows, 2);
  EXPECT_TRUE(image->IsLoaded());
}

// A scene's grid of cels finer than its picture's pixels: a pixel a cel, and
// told, never a grid of cels that draw nothing.
TEST_F(ResourceSectionTest, AGridFinerThanThePicturesPixelsIsCutAndTold) {
  // InstallAtlas fills in names alone, so the test gives the record its size. FindTile returns the
  // atlas's own record, which the section then meets with these 8 x 4 pixels.
  Stage::Image* title = Stage::FindTile("res/images/Title");
  ASSERT_NE(title, nullptr);
  title->width = 8;
  title->height = 4;
  VFS::ResSection section(nullptr);
  ASSERT_TRUE(LoadSection(section, "<Resources><Image id=\"IMG\" path=\"../images/Title\" rows=\"5\" cols=\"9\"/>"
                                   "</Resources>"));
  // The error count outlives a single test, so only its growth is checked.
  const int told = ContentErrorCount();
  Stage::Image* found = VFS::AnyToImage(section.Find("IMG"));
  ASSERT_EQ(found, title);
  // Each axis is cut on its own: 9 columns on 8 pixels become 8, and 5 rows on 4 pixels become 4.
  EXPECT_EQ(found->columns, 8);
  EXPECT_EQ(found->rows, 4);
  EXPECT_EQ(ContentErrorCount(), told + 1);
  EXPECT_EQ(LastContentError(), "res/images/Title: asks for 9 x 5 cels of a picture of 8 x 4 pixels; 8 x 4 are used");
}

TEST_F(ResourceSectionTest, AnUnknownElementOrAMissingSectionFails) {
  VFS::ResSection section(nullptr);
  EXPECT_FALSE(LoadSection(section,
                           "<Resources><Image id=\"A\" path=\"a\"/><Sound id=\"S\" path=\"s\"/>"
                           "<Image id=\"B\" path=\"b\"/></Resources>"));
  // Loading stops at the element without a factory. "A" was read before it and stays in the
  // section, while "B" after it is not reached.
  ASSERT_EQ(section.GetResources().size(), 1u);
  EXPECT_EQ(section.GetResources()[0]->id, "A");
  VFS::ResSection empty(nullptr);
  EXPECT_FALSE(LoadSection(empty, "<Other/>"));
}

// With no record called "images/anim", the loader tries the name with two-digit numbers, starting
// at 01, one for each cel of the 2 x 3 grid.
TEST_F(ResourceSectionTest, AnImageMissingFromTheAtlasIsLookedUpAsFrames) {
  VFS::ResSection section(nullptr);
  ASSERT_TRUE(LoadSection(
      section, "<Resources><Image id=\"ANIM\" path=\"../images/anim\" rows=\"2\" cols=\"3\"/></Resources>"));
  // Find answers with the first frame's image; the whole set is reached through the resource's
  // frames.
  Stage::Image* first = VFS::AnyToImage(section.Find("ANIM"));
  ASSERT_NE(first, nullptr);
  EXPECT_STREQ(first->name, "images/anim_01");
  auto* image = static_cast<VFS::ImageRes*>(section.GetResources()[0].get());
  // The vector has rows * cols entries even where a frame is missing, so entry i always stands for
  // number i + 1. "images/anim_07" would be entry 6 and is not taken.
  ASSERT_EQ(image->frames.size(), 6u);
  const char* const expected[] = {"images/anim_01", nullptr,          "images/anim_03",
                                  nullptr,          "images/anim_05", "images/anim_06"};
  for (size_t i = 0; i < 6; ++i) {
    if (expected[i] == nullptr) {
      EXPECT_FALSE(image->frames[i]) << i;
    } else {
      ASSERT_TRUE(image->frames[i]) << i;
      EXPECT_STREQ(image->frames[i]->name, expected[i]);
    }
  }
}

TEST_F(ResourceSectionTest, TheManagerAnswersFirstAndUnknownIdsGiveAnEmptyPointer) {
  // Paths in the manifest start at the application folder, whereas those in the section are
  // relative to the scene's directory.
  folder_.Write("res/m.xml",
                "<ResourceManifest><Resources id=\"G\">"
                "<Image id=\"IMG\" path=\"res/images/Title\"/>"
                "</Resources></ResourceManifest>");
  ResourceManager manager(app_.get());
  ASSERT_TRUE(manager.LoadManifest("res/m.xml"));
  VFS::ResSection section(manager.GetImpl());
  // The same id names a different picture here, so the name of the image found tells which side
  // answered.
  ASSERT_TRUE(LoadSection(section, "<Resources><Image id=\"IMG\" path=\"../images/board\"/></Resources>"));
  EXPECT_STREQ(VFS::AnyToImage(section.Find("IMG"))->name, "images/Title");

  VFS::ResSection orphan(nullptr);
  boost::any unknown = orphan.Find("NONE");
  // An unknown id gives an any that holds a null BaseResPtr. Testing the any with empty()
  // therefore does not reveal a failed lookup; the pointer inside has to be checked.
  ASSERT_FALSE(unknown.empty());
  // The pointer form of any_cast returns null on a type mismatch instead of throwing, and it needs
  // the exact stored type.
  const VFS::BaseResPtr* pointer = boost::any_cast<VFS::BaseResPtr>(&unknown);
  ASSERT_NE(pointer, nullptr);
  EXPECT_FALSE(*pointer);
  EXPECT_EQ(VFS::AnyToImage(unknown), nullptr);
  EXPECT_EQ(VFS::AnyToFont(unknown), nullptr);
}

TEST_F(ResourceSectionTest, FontsLoadFromTheirFileByRefOrFromTheManager) {
  folder_.Write("res/scenes/fonts/main.txt", "CreateLayer Main;\n");
  folder_.Write("res/fonts/manager.txt", "CreateLayer Main;\n");
  folder_.Write("res/m.xml",
                "<ResourceManifest><Resources id=\"G\">"
                "<Font id=\"MF\" path=\"res/fonts/manager.txt\"/>"
                "</Resources></ResourceManifest>");
  ResourceManager manager(app_.get());
  ASSERT_TRUE(manager.LoadManifest("res/m.xml"));
  VFS::ResSection section(manager.GetImpl());
  // Four ways to get a font: a file relative to the scene, "!ref:" with another id of the section,
  // an empty path whose id the manager knows, and a file that does not exist.
  ASSERT_TRUE(LoadSection(section,
                          "<Resources>"
                          "<Font id=\"FNT\" path=\"fonts/main.txt\" tags=\"a\" image=\"x\"/>"
                          "<Font id=\"REF\" path=\"!ref:FNT\"/>"
                          "<Font id=\"MF\" path=\"\"/>"
                          "<Font id=\"BAD\" path=\"fonts/none.txt\"/>"
                          "</Resources>"));
  auto* font = static_cast<VFS::FontRes*>(section.GetResources()[0].get());
  EXPECT_EQ(font->tags, "a");
  EXPECT_EQ(font->imagePath, "x");
  Stage::Font* main = VFS::AnyToFont(section.Find("FNT"));
  ASSERT_NE(dynamic_cast<Stage::ImageFont*>(main), nullptr);
  // A reference yields the very same font object as its target, not a second copy loaded from the
  // file.
  EXPECT_EQ(VFS::AnyToFont(section.Find("REF")), main);
  // The manager's font, shared without taking it over.
  Stage::Font* managerFont = VFS::AnyToFont(section.Find("MF"));
  EXPECT_NE(managerFont, nullptr);
  EXPECT_EQ(managerFont, manager.GetFont("MF"));
  EXPECT_EQ(VFS::AnyToFont(section.Find("BAD")), nullptr);
  // The missing font file ends in a null font and is not raised through the application's Popup.
  EXPECT_TRUE(app_->popups.empty());
}

}  // namespace
