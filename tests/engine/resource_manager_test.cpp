/*
 * Checks how the resource manager turns XML manifests into records and the records into loaded
 * images, sounds, fonts, string tables, strings and generic resources. A test writes its files
 * into a mounted folder, parses a manifest with LoadManifest, loads a group by name, and then
 * looks at the getters, the error text and the calls noted by the test application. Parsing has to
 * come first, since it only creates the records, and loading is what fills them. A manager keeps
 * its first error until a new load begins, so tests that need a clean state make another manager.
 * Two table-driven suites cover the error texts, one for parsing and one for loading.
 */
#include "engine/resource_manager.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "engine/utf8_image_font.h"
#include "engine/vfs/string_table.h"
#include "framework/content_errors.h"
#include "framework/content_location.h"
#include "framework/image_font.h"
#include "framework/tiles_atlas.h"
#include "tests/engine/resource_test_support.h"

namespace {

constexpr char kManifest[] = "res/properties/resources.xml";
// One layer command is enough for both the plain and the UTF font reader to accept the file.
constexpr char kFontDescriptor[] = "CreateLayer Main;\n";

// A generic record that counts its calls.
struct Counts {
  // Kept outside the record so that a test can still read the numbers after the record has deleted
  // itself.
  int parsed = 0, loads = 0, unloads = 0, destroyed = 0;
};

// Stands in for a resource kind registered from outside through RegisterHandler. Load always
// succeeds, so the counts show just how often the manager calls each step.
class CountingRes : public ResourceManager::AnyRes {
 public:
  explicit CountingRes(Counts* counts) : counts_(counts) {}
  void OnParsed() override { ++counts_->parsed; }
  bool Load(ResourceManager& /*manager*/) override {
    ++counts_->loads;
    return true;
  }
  void Unload(BaseResourceManager& /*manager*/) override { ++counts_->unloads; }
  // The record frees itself here, so it must come from new and must not be touched after this
  // call.
  void Destroy() override {
    ++counts_->destroyed;
    delete this;
  }

 private:
  // Borrowed from the test; the record writes through it and does not free it.
  Counts* counts_;
};

// Gives each test its own folder, application, atlas and manager. The folder is the first member,
// so it is mounted before SetUp runs and goes away after the other two.
class ResourceManagerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    app_ = std::make_unique<restest::TestApp>();
    // Only these four pictures can be found. They carry no "res/" in front, while the manifests
    // reach them through paths such as res/images/Title.
    restest::InstallAtlas({"images/Title", "images/anim", "images/board", "images/extra"});
    manager_ = std::make_unique<ResourceManager>(app_.get());
  }
  void TearDown() override {
    // The manager was built on a plain pointer to the application, so it is freed while the
    // application still exists.
    manager_.reset();
    app_.reset();
  }

  // A manifest of one group "G" around the given lines (the first on line 3).
  void WriteGroup(const std::string& name, const std::string& lines) {
    folder_.Write(
        name, "<ResourceManifest>\n<Resources id=\"G\">\n" + lines + "</Resources>\n</ResourceManifest>\n");
  }

  restest::MountedFolder folder_;
  std::unique_ptr<restest::TestApp> app_;
  std::unique_ptr<ResourceManager> manager_;
};

// The manifest's grid of cels finer than its picture's pixels: a pixel a
// cel, told with the image's id and path.
TEST_F(ResourceManagerTest, AGridFinerThanThePicturesPixelsIsCutAndTold) {
  // The picture is given its size by hand: 16 pixels across cannot hold 20 columns, so 16 are
  // used, while 2 rows fit in 8 pixels and stay.
  Stage::Image* anim = Stage::FindTile("res/images/anim");
  ASSERT_NE(anim, nullptr);
  anim->width = 16;
  anim->height = 8;
  WriteGroup(kManifest, "<Image id=\"IMAGE_ANIM\" path=\"res/images/anim\" cols=\"20\" rows=\"2\"/>\n");
  ASSERT_TRUE(manager_->LoadManifest(kManifest)) << manager_->GetErrorText();
  // Content errors are compared with the count taken before the load, so those told earlier do not
  // matter. The group still loads: a grid that is too fine is told as a content error and not as a
  // load error.
  const int told = ContentErrorCount();
  ASSERT_TRUE(manager_->LoadResources("G")) << manager_->GetErrorText();
  EXPECT_EQ(anim->columns, 16);
  EXPECT_EQ(anim->rows, 2);
  EXPECT_EQ(ContentErrorCount(), told + 1);
  EXPECT_EQ(LastContentError(),
            "IMAGE_ANIM (res/images/anim): asks for 20 x 2 cels of a picture of 16 x 8 pixels; 16 x 2 are used");
}

TEST_F(ResourceManagerTest, ManifestGroupsLoadAndUnloadEveryKind) {
  // The first defaults put IMAGE_ before both a derived id (Title) and a written one (Anim). The
  // second set clears the prefix, so the ids after it are used as written. The path default works
  // with and without a slash at its end.
  folder_.Write(kManifest,
                "<?xml version=\"1.0\"?>\n"
                "<ResourceManifest>\n"
                "  <Resources id=\"Init\">\n"
                "    <SetDefaults path=\"res/images/\" idprefix=\"IMAGE_\"/>\n"
                "    <Image path=\"Title.png\"/>\n"
                "    <Image id=\"Anim\" path=\"anim.png\" cols=\"4\" anim=\"Loop\" framedelay=\"5\"/>\n"
                "    <SetDefaults path=\"res\" idprefix=\"\"/>\n"
                "    <Sound id=\"SOUND_CLICK\" path=\"sounds/click\" volume=\"0.5\" pan=\"-2000\"/>\n"
                "    <Font id=\"FONT_MAIN\" path=\"fonts/main.txt\" tags=\"big, bold\"/>\n"
                "    <Font id=\"FONT_COPY\" path=\"!ref:FONT_MAIN\"/>\n"
                "    <Font id=\"FONT_DRAWN\" path=\"fonts/drawn.txt\" image=\"IMAGE_Title\"/>\n"
                "    <Font id=\"FONT_UTF\" path=\"fonts/text.UTF8.txt\"/>\n"
                "    <StringTable id=\"STR_COMMON\" path=\"strings/common.xml\"/>\n"
                "    <String id=\"HELLO\" value=\"one\\ntwo\" defines=\"n\"/>\n"
                "    <String id=\"HELLO_N\" value=\"one\\Ntwo\\nthree\" defines=\"N\"/>\n"
                "    <Image id=\"IMAGE_PROGRAM\" path=\"!program\"/>\n"
                "    <Include path=\"more.xml\"/>\n"
                "    <String id=\"AFTER\" value=\"x\"/>\n"
                "  </Resources>\n"
                "  <Resources id=\"Game\">\n"
                "    <SetDefaults path=\"res/images\" idprefix=\"IMAGE_\"/>\n"
                "    <Image path=\"board.png\"/>\n"
                "  </Resources>\n"
                "</ResourceManifest>\n");
  // The include is looked for beside the including manifest in res/properties, not under the path
  // default "res" in force at that point.
  folder_.Write("res/properties/more.xml",
                "<ResourceManifest><Resources id=\"Extra\">\n"
                "<Image id=\"IMAGE_EXTRA\" path=\"res/images/extra.png\"/>\n"
                "</Resources></ResourceManifest>\n");
  // Only two of the font files are written; fonts/drawn.txt, which FONT_DRAWN names, does not
  // exist in the folder.
  folder_.Write("res/fonts/main.txt", kFontDescriptor);
  folder_.Write("res/fonts/text.UTF8.txt", kFontDescriptor);
  folder_.Write("res/strings/common.xml",
                "<StringTable><String id=\"A\" text=\"a\"/><String id=\"B\" text=\"b\"/>"
                "<String id=\"C\" text=\"c\"/><String id=\"D\" text=\"fourth\"/></StringTable>");

  ASSERT_TRUE(manager_->LoadManifest(kManifest)) << manager_->GetErrorText();
  // Init: two images (the program's one not counted), a sound, four fonts and
  // one for all its strings; string tables are not counted.
  // The count takes the group's name with its letter case as written.
  EXPECT_EQ(manager_->GetNumResources("Init"), 8);
  EXPECT_EQ(manager_->GetNumResources("init"), 0);
  EXPECT_EQ(manager_->GetNumResources("Extra"), 1);
  EXPECT_EQ(manager_->GetNumResources("EXTRA"), 0);
  EXPECT_EQ(manager_->GetNumResources(""), 11);
  // Parsing has only made the record, so the getter gives null until the group is loaded.
  EXPECT_FALSE(manager_->GetImage("IMAGE_Title"));

  // Loading, unloading and IsGroupLoaded take the group name in any letter case, unlike
  // GetNumResources above.
  ASSERT_TRUE(manager_->LoadResources("INIT")) << manager_->GetErrorText();
  EXPECT_TRUE(manager_->IsGroupLoaded("init"));
  boost::intrusive_ptr<Stage::Image> title = manager_->GetImage("IMAGE_Title");
  ASSERT_TRUE(title);
  // The picture is looked up without "res/" and without the file extension.
  EXPECT_STREQ(title->name, "images/Title");
  boost::intrusive_ptr<Stage::Image> anim = manager_->GetImage("IMAGE_Anim");
  ASSERT_TRUE(anim && anim->animInfo);
  EXPECT_EQ(anim->animInfo->type, 3);
  EXPECT_EQ(anim->animInfo->frameDelay, 5);
  // The frame count follows from the grid: four columns and, as no rows are given, one row.
  EXPECT_EQ(anim->animInfo->frameCount, 4);
  EXPECT_EQ(anim->columns, 4);
  EXPECT_EQ(anim->rows, 1);
  // Loading Init touches neither the Game group nor Extra, although Extra was included from inside
  // Init.
  EXPECT_FALSE(manager_->GetImage("IMAGE_board"));
  EXPECT_FALSE(manager_->GetImage("IMAGE_EXTRA"));

  EXPECT_EQ(manager_->GetSoundId("SOUND_CLICK"), 0);
  ASSERT_EQ(app_->sounds->loads.size(), 1u);
  // The sound path loses its "res/" and gains the .tsb extension before it reaches the sound
  // manager.
  EXPECT_EQ(app_->sounds->loads[0].second, "sounds/click.tsb");
  ASSERT_EQ(app_->sounds->volumes.size(), 1u);
  EXPECT_FLOAT_EQ(app_->sounds->volumes[0].second, 0.5f);
  ASSERT_EQ(app_->sounds->pans.size(), 1u);
  EXPECT_EQ(app_->sounds->pans[0].second, -2000);

  auto* main = dynamic_cast<Stage::ImageFont*>(manager_->GetFont("FONT_MAIN"));
  ASSERT_NE(main, nullptr);
  // The tag list is split at the comma, the space after it is dropped, and the tags are found in
  // capitals.
  EXPECT_TRUE(main->HasTag("BIG"));
  EXPECT_TRUE(main->HasTag("BOLD"));
  Stage::Font* copy = manager_->GetFont("FONT_COPY");
  EXPECT_NE(copy, nullptr);
  // A font made with !ref: is an object of its own, not a second name for the same one.
  EXPECT_NE(copy, main);
  // A font with an image attribute does not stop the group although its file is absent; the getter
  // simply gives null.
  EXPECT_EQ(manager_->GetFont("FONT_DRAWN"), nullptr);
  // The UTF font class is chosen by the ".UTF8.txt" ending, as the manifest sets no utf attribute
  // here.
  EXPECT_NE(dynamic_cast<Orix::ImageFontUTF*>(manager_->GetFont("FONT_UTF")), nullptr);

  // "#3" picks a text by position, counted from 0, so it is the fourth one.
  EXPECT_EQ(manager_->GetString("STR_COMMON", "#3"), "fourth");
  // With a slash the path means table and text, and an unknown text gives an empty string. Without
  // a slash the argument itself comes back.
  EXPECT_EQ(manager_->GetStringByPath("STR_COMMON/x"), "");
  EXPECT_EQ(manager_->GetStringByPath("plain text"), "plain text");
  ASSERT_NE(manager_->GetStringValue("HELLO"), nullptr);
  // The file holds a backslash and a letter, and loading turns the pair into a line break. With
  // defines="N" the pair with a capital N breaks the line too, while the small one still does.
  EXPECT_EQ(*manager_->GetStringValue("HELLO"), "one\ntwo");
  ASSERT_NE(manager_->GetStringValue("HELLO_N"), nullptr);
  EXPECT_EQ(*manager_->GetStringValue("HELLO_N"), "one\ntwo\nthree");
  EXPECT_FALSE(manager_->HadError());

  manager_->UnloadGroup("iNiT");
  EXPECT_FALSE(manager_->IsGroupLoaded("Init"));
  EXPECT_FALSE(manager_->GetImage("IMAGE_Title"));
  // -1 means no sound; 0 is a valid id, as seen above.
  EXPECT_EQ(manager_->GetSoundId("SOUND_CLICK"), -1);
  EXPECT_EQ(app_->sounds->releases, std::vector<int>{0});
  EXPECT_EQ(manager_->GetFont("FONT_MAIN"), nullptr);
  EXPECT_EQ(manager_->GetFont("FONT_UTF"), nullptr);
  // The record of a string survives unloading with its text emptied, so the pointer is still valid
  // here.
  EXPECT_EQ(*manager_->GetStringValue("HELLO"), "");
  EXPECT_TRUE(manager_->GetStringTable("STR_COMMON"));  // string tables stay

  // The included group is loaded by its own name and does not bring Init back.
  ASSERT_TRUE(manager_->LoadResources("Extra"));
  EXPECT_TRUE(manager_->GetImage("IMAGE_EXTRA"));
  EXPECT_FALSE(manager_->GetImage("IMAGE_Title"));
}

// One broken manifest and the exact error text expected for it, with message, line number and
// file.
struct ManifestCase {
  const char* name;
  const char* text;  // the whole manifest, read as "res/m.xml"
  const char* error;
};

// Runs on the same folder, application and manager as the plain tests, with a ManifestCase as its
// parameter.
class ManifestErrorTest : public ResourceManagerTest, public ::testing::WithParamInterface<ManifestCase> {};

TEST_P(ManifestErrorTest, ReportsTheFirstErrorWithLineAndFile) {
  folder_.Write("res/m.xml", GetParam().text);
  folder_.Write("res/inc.xml",
                "<ResourceManifest><Resources id=\"I\">\n"
                "<Sound id=\"S\" path=\"a\"/>\n<Sound id=\"S\" path=\"b\"/>\n"
                "</Resources></ResourceManifest>");
  EXPECT_FALSE(manager_->LoadManifest("res/m.xml"));
  EXPECT_TRUE(manager_->HadError());
  EXPECT_EQ(manager_->GetErrorText(), GetParam().error);
}

#define GROUP(lines) "<ResourceManifest>\n<Resources id=\"G\">\n" lines "</Resources>\n</ResourceManifest>\n"

const ManifestCase kManifestCases[] = {
    {"Duplicate", GROUP("<Image id=\"A\" path=\"a.png\"/>\n<Image id=\"A\" path=\"b.png\"/>\n"),
     "Resource already defined. on Line 4 in File 'res/m.xml'"},
    {"BadAnim", GROUP("<Image path=\"a.png\" anim=\"cycle\"/>\n"),
     "Invalid animation type. on Line 3 in File 'res/m.xml'"},
    {"NoPath", GROUP("<Sound id=\"S\"/>\n"), "No path specified. on Line 3 in File 'res/m.xml'"},
    {"UnknownElement", GROUP("<Bogus path=\"x\"/>\n"),
     "Invalid Section 'Bogus' on Line 3 in File 'res/m.xml'"},
    {"IncludeWithoutPath", GROUP("<Include/>\n"), "Incorrect Include element on Line 3 in File 'res/m.xml'"},
    {"SysFontWithoutSize", GROUP("<Font path=\"!sys:Serif\"/>\n"),
     "SysFont needs point size on Line 3 in File 'res/m.xml'"},
    {"ContentInElement", GROUP("<Image path=\"a\">\n<Image path=\"b\"/>\n</Image>\n"),
     "Unexpected element found. on Line 4 in File 'res/m.xml'"},
    {"TextInSection", GROUP("hello\n<Image path=\"a\"/>\n"),
     "Element Not Expected 'hello' on Line 4 in File 'res/m.xml'"},
    {"IncludedFileNamesItself", GROUP("<Include path=\"./inc.xml\"/>\n"),
     "Resource already defined. on Line 3 in File 'res/inc.xml'"},
    {"IncludeLoop", GROUP("<Include path=\"m.xml\"/>\n"),
     "Incorrect Include element on Line 3 in File 'res/m.xml'"},
    {"FirstErrorStands",
     "<ResourceManifest>\n<Resources>\n<Image id=\"A\" path=\"a\"/>\n<Image id=\"A\" path=\"a\"/>\n"
     "</Resources>\n</ResourceManifest>\n",
     "No id specified. on Line 2 in File 'res/m.xml'"},
    {"WrongRoot", "<Manifest>\n<Resources id=\"G\"></Resources>\n</Manifest>\n",
     "Expecting ResourceManifest tag on Line 1 in File 'res/m.xml'"},
    {"Empty", "", "Expecting ResourceManifest tag on Line 1 in File 'res/m.xml'"},
    {"NoElement", "<?xml version=\"1.0\"?>\n<!-- emptied -->\n",
     "Expecting ResourceManifest tag on Line 3 in File 'res/m.xml'"},
    {"WrongSection", "<ResourceManifest>\n<Group id=\"G\"/>\n</ResourceManifest>\n",
     "Invalid Section 'Group' on Line 2 in File 'res/m.xml'"},
    {"BrokenXml", "<ResourceManifest>\n<Resources id=\"G\">\n</Bad>\n",
     "End 'Bad' Doesn't Match Start 'Resources' on Line 3 in File 'res/m.xml'"},
    // Cut at the end of a tag: the groups after the cut are missing.
    {"CutInASection", "<ResourceManifest>\n<Resources id=\"G\">\n<Image path=\"a\"/>\n",
     "Unexpected End of File on Line 4 in File 'res/m.xml'"},
    {"CutBetweenSections", "<ResourceManifest>\n<Resources id=\"G\">\n</Resources>\n",
     "Unexpected End of File on Line 4 in File 'res/m.xml'"},
};

// The case name becomes part of the test name, so it must be unique and hold only letters, digits
// and underscores.
INSTANTIATE_TEST_SUITE_P(Cases, ManifestErrorTest, ::testing::ValuesIn(kManifestCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResourceManagerTest, MissingManifestAndAllowedSameIdInTwoMaps) {
  EXPECT_FALSE(manager_->LoadManifest("res/none.xml"));
  EXPECT_EQ(manager_->GetErrorText(), "Resource file not found: res/none.xml");

  // A second manager, since the first one already holds the error of the missing file.
  ResourceManager fresh(app_.get());
  WriteGroup("res/m.xml", "<Image id=\"X\" path=\"a\"/>\n<Sound id=\"X\" path=\"a\"/>\n");
  // Ids have to be unique only within one kind, so an image and a sound may both be X.
  EXPECT_TRUE(fresh.LoadManifest("res/m.xml")) << fresh.GetErrorText();
}

TEST_F(ResourceManagerTest, IdsAndPathsFromDefaultsIncludesAndRelativePrefixes) {
  // With relative="1" the path starts from the manifest's own folder: res/properties and ../images
  // give res/images. The include with "./" starts from res instead, so ./properties/dot.xml is
  // found in res/properties.
  folder_.Write("res/properties/m.xml",
                "<ResourceManifest><Resources id=\"G\">\n"
                "<SetDefaults path=\"../images\" relative=\"1\" idprefix=\"R_\"/>\n"
                "<Image path=\"board.png\"/>\n"
                "<Include path=\"./properties/dot.xml\"/>\n"
                "</Resources></ResourceManifest>\n");
  // The image path with "./" also starts from res. The prefix R_ of the including manifest does
  // not reach into this file, so the id stays DOT.
  folder_.Write("res/properties/dot.xml",
                "<ResourceManifest><Resources id=\"Dot\"><Image id=\"DOT\" path=\"./images/extra.png\"/>"
                "</Resources></ResourceManifest>\n");
  ASSERT_TRUE(manager_->LoadManifest("res/properties/m.xml")) << manager_->GetErrorText();
  ASSERT_TRUE(manager_->LoadResources("G")) << manager_->GetErrorText();
  ASSERT_TRUE(manager_->GetImage("R_board"));
  EXPECT_STREQ(manager_->GetImage("R_board")->name, "images/board");
  ASSERT_TRUE(manager_->LoadResources("dot")) << manager_->GetErrorText();
  EXPECT_TRUE(manager_->GetImage("DOT"));
}

TEST_F(ResourceManagerTest, ImageIdComesFromTheFileNameUnderTheIdPrefix) {
  WriteGroup("res/m.xml", "<SetDefaults idprefix=\"IMAGE_\"/>\n<Image path=\"images/Title.png\"/>\n");
  ASSERT_TRUE(manager_->LoadManifest("res/m.xml"));
  // The atlas does hold images/Title, but no default adds "res/" here, and without it the picture
  // is not found. The load has to fail, because the id and path of the last attempted record are
  // what the test reads next.
  EXPECT_FALSE(manager_->LoadResources("G"));
  EXPECT_EQ(manager_->GetErrorText(), "Failed to load image: images/Title");
  EXPECT_EQ(manager_->GetLoadingResourceId(), "IMAGE_Title");
  EXPECT_EQ(manager_->GetLoadingResourcePath(), "images/Title");
}

TEST_F(ResourceManagerTest, AFailedLoadStopsTheGroupAfterTheOtherKindsGotTheirTurn) {
  folder_.Write("res/strings/common.xml", "<StringTable><String id=\"K\" text=\"v\"/></StringTable>");
  WriteGroup("res/m.xml",
             "<SetDefaults path=\"res\"/>\n"
             "<Image id=\"MISSING\" path=\"images/missing\"/>\n"
             "<Image id=\"TITLE\" path=\"images/Title\"/>\n"
             "<StringTable id=\"STR\" path=\"strings/common.xml\"/>\n"
             "<Sound id=\"SND\" path=\"x\"/>\n");
  ASSERT_TRUE(manager_->LoadManifest("res/m.xml"));
  // MISSING comes before TITLE and the sound, so neither of them is tried. String tables are
  // loaded apart from that sequence and still get their turn, but the group does not count as
  // loaded.
  EXPECT_FALSE(manager_->LoadResources("G"));
  EXPECT_EQ(manager_->GetErrorText(), "Failed to load image: res/images/missing");
  EXPECT_FALSE(manager_->IsGroupLoaded("G"));
  EXPECT_FALSE(manager_->GetImage("TITLE"));
  EXPECT_TRUE(manager_->GetStringTable("STR"));
  EXPECT_TRUE(app_->sounds->loads.empty());
  // The throwing getters record nothing while an error stands...
  EXPECT_FALSE(manager_->GetImageThrow("TITLE"));
  EXPECT_EQ(manager_->GetErrorText(), "Failed to load image: res/images/missing");

  // ...and a new load starts with a clean error state.
  restest::InstallAtlas({"images/Title", "images/missing"});
  // With both pictures now in the atlas the same manager can load the group without parsing the
  // manifest again.
  EXPECT_TRUE(manager_->LoadResources("G")) << manager_->GetErrorText();
  EXPECT_FALSE(manager_->HadError());
  EXPECT_EQ(manager_->GetSoundId("SND"), 0);
}

TEST_F(ResourceManagerTest, LoadingAgainLoadsOnlyGenericRecordsAgain) {
  Counts counts;
  // The element name is matched without regard to letter case, so <gui.widget> below reaches this
  // handler too. The handler returns a new record that the manager then owns.
  manager_->RegisterHandler("Gui.Widget", [&counts]() { return new CountingRes(&counts); });
  WriteGroup("res/m.xml",
             "<Image id=\"TITLE\" path=\"res/images/Title\"/>\n"
             "<gui.widget id=\"GUI_A\" path=\"gui/a\"/>\n"
             "<Gui.Widget id=\"GUI_B\" path=\"!program\"/>\n"
             "<Gui.Widget id=\"GUI_A\" path=\"gui/again\"/>\n");
  EXPECT_FALSE(manager_->LoadManifest("res/m.xml"));
  EXPECT_EQ(manager_->GetErrorText(), "Resource already defined. on Line 6 in File 'res/m.xml'");
  // OnParsed runs for GUI_A and GUI_B; the second GUI_A is destroyed without having been told that
  // it was parsed.
  EXPECT_EQ(counts.parsed, 2);
  EXPECT_EQ(counts.destroyed, 1);  // the duplicate
  EXPECT_NE(manager_->GetAnyRes("GUI_A"), nullptr);
  EXPECT_EQ(manager_->GetNumResources("G"), 2);  // the program's record is not counted

  ASSERT_TRUE(manager_->LoadResources("G"));
  // An odd value written into the loaded image serves as a mark: had the picture been loaded
  // again, the row count would have been set anew.
  manager_->GetImage("TITLE")->rows = 99;
  ASSERT_TRUE(manager_->LoadResources("G"));
  EXPECT_EQ(manager_->GetImage("TITLE")->rows, 99);  // not loaded again
  EXPECT_EQ(counts.loads, 2);                        // the generic record was
  manager_->UnloadGroup("G");
  EXPECT_EQ(counts.unloads, 2);
  // Freed inside the test, so that the final count can be read: the duplicate and the two kept
  // records make three.
  manager_.reset();
  EXPECT_EQ(counts.destroyed, 3);
}

TEST_F(ResourceManagerTest, AGroupLoadsOneRecordPerStep) {
  Counts counts;
  manager_->RegisterHandler("Gui.Widget", [&counts]() { return new CountingRes(&counts); });
  // A table without any texts is valid and loads without an error.
  folder_.Write("res/strings/a.xml", "<StringTable/>");
  WriteGroup("res/m.xml",
             "<SetDefaults path=\"res\"/>\n"
             "<Gui.Widget id=\"GUI\" path=\"gui/a\"/>\n"
             "<StringTable id=\"STR\" path=\"strings/a.xml\"/>\n"
             "<Image id=\"B\" path=\"images/board\"/>\n"
             "<Image id=\"A\" path=\"images/Title\"/>\n");
  ASSERT_TRUE(manager_->LoadManifest("res/m.xml"));
  // Starts the group without loading a record; the loop below then takes one at a time and reads
  // which one it was. The manifest lists GUI, STR, B, A, so the order found shows that the kinds
  // are sorted and not simply read from top to bottom.
  manager_->StartLoadResources("g");
  std::vector<std::string> order;
  while (manager_->LoadNextResource()) order.push_back(manager_->GetLoadingResourceId());
  // Images, sounds and fonts in manifest order, then the other kinds.
  EXPECT_EQ(order, (std::vector<std::string>{"B", "A", "STR", "GUI"}));
  // Makes sure that the loop ended because the group was done and not because a record failed.
  EXPECT_FALSE(manager_->HadError());
  EXPECT_EQ(counts.loads, 1);
}

// The manifest lines of one group that parses well but fails to load, and the error text expected.
struct LoadCase {
  const char* name;
  const char* lines;
  const char* error;
};

class LoadErrorTest : public ResourceManagerTest, public ::testing::WithParamInterface<LoadCase> {};

TEST_P(LoadErrorTest, RecordsTheLoadError) {
  // The compiler is set on the class and not on one manager. Without one, even the well-formed
  // good.xml must fail, which is the case ParticleWithoutCompiler.
  ResourceManager::SetParticleSystemCompiler(nullptr);
  // Cut off inside a tag, so reading the XML fails before any compiler would be needed.
  folder_.Write("res/ps/bad.xml", "<ParticleSystem><Params");
  folder_.Write("res/ps/good.xml", "<ParticleSystem><Params/></ParticleSystem>");
  folder_.Write("res/fonts/bad.txt", "Bogus;\n");
  WriteGroup("res/m.xml", std::string("<SetDefaults path=\"res\"/>\n") + GetParam().lines);
  // References and files are only looked at while loading, so each of these manifests has to parse
  // without an error.
  ASSERT_TRUE(manager_->LoadManifest("res/m.xml")) << manager_->GetErrorText();
  EXPECT_FALSE(manager_->LoadResources("G"));
  EXPECT_EQ(manager_->GetErrorText(), GetParam().error);
}

// The default path "res" is put before file paths but not before the name after !ref:. Particle
// paths get .xml added when they have no extension. In TableRefCycle T asks for U and U asks for T
// again; the search ends with an error naming T instead of going round forever.
const LoadCase kLoadCases[] = {
    {"FontRefMissing", "<Font id=\"F\" path=\"!ref:NONE\"/>\n", "Ref font not found: NONE"},
    {"FontFileBroken", "<Font id=\"F\" path=\"fonts/bad.txt\"/>\n", "Failed to load font: res/fonts/bad.txt"},
    {"UtfFontMissing", "<Font id=\"F\" path=\"fonts/none.txt\" utf=\"1\"/>\n",
     "Failed to load font: res/fonts/none.txt"},
    {"TableMissing", "<StringTable id=\"T\" path=\"strings/none.xml\"/>\n",
     "String Table file not found: res/strings/none.xml"},
    {"TableRefMissing", "<StringTable id=\"T\" path=\"!ref:NONE\"/>\n", "String Table Ref not found: NONE"},
    {"TableRefCycle", "<StringTable id=\"T\" path=\"!ref:U\"/>\n<StringTable id=\"U\" path=\"!ref:T\"/>\n",
     "String Table Ref not found: T"},
    {"ParticleFileMissing", "<PSystem id=\"P\" path=\"ps/none\"/>\n",
     "Particle System file not found: res/ps/none.xml"},
    {"ParticleRefMissing", "<PSystem id=\"P\" path=\"!ref:NONE\"/>\n",
     "Particle System Ref System not found: NONE"},
    {"ParticleXmlBroken", "<PSystem id=\"P\" path=\"ps/bad\"/>\n",
     "Particle System file xml parsing error: res/ps/bad.xml"},
    {"ParticleWithoutCompiler", "<PSystem id=\"P\" path=\"ps/good\"/>\n",
     "Particle System load failed : res/ps/good.xml"},
};

INSTANTIATE_TEST_SUITE_P(Cases, LoadErrorTest, ::testing::ValuesIn(kLoadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ResourceManagerTest, SoundLoadFailureIsReported) {
  // Makes the test's sound manager refuse each load. The error then shows the path as it was
  // passed on, without "res/", and the id stays at -1.
  app_->sounds->failLoads = true;
  WriteGroup("res/m.xml", "<Sound id=\"S\" path=\"res/sfx/boom\"/>\n");
  ASSERT_TRUE(manager_->LoadManifest("res/m.xml"));
  EXPECT_FALSE(manager_->LoadResources("G"));
  EXPECT_EQ(manager_->GetErrorText(), "Failed to load sound: sfx/boom");
  EXPECT_EQ(manager_->GetSoundId("S"), -1);
}

TEST_F(ResourceManagerTest, StringTablesShareByRefAndAMissingFileLeavesAnEmptyTable) {
  folder_.Write("res/strings/a.xml", "<StringTable><String id=\"K\" text=\"v\"/></StringTable>");
  // REF stands before the table it refers to, so a reference does not depend on the order in the
  // manifest.
  WriteGroup("res/m.xml",
             "<SetDefaults path=\"res\"/>\n"
             "<StringTable id=\"REF\" path=\"!ref:A\"/>\n"
             "<StringTable id=\"A\" path=\"strings/a.xml\"/>\n"
             "<StringTable id=\"ZMISSING\" path=\"strings/none.xml\"/>\n");
  ASSERT_TRUE(manager_->LoadManifest("res/m.xml"));
  EXPECT_FALSE(manager_->LoadResources("G"));
  EXPECT_EQ(manager_->GetErrorText(), "String Table file not found: res/strings/none.xml");
  // Both ids give the very same table, unlike a font reference, which makes a copy.
  EXPECT_EQ(manager_->GetStringTable("REF"), manager_->GetStringTable("A"));
  // The text is stored as K and found as k, so text ids ignore letter case.
  EXPECT_EQ(manager_->GetString("REF", "k"), "v");
  // A missing file is an error, yet the getter still gives a table that can be asked, with no
  // texts in it.
  ASSERT_TRUE(manager_->GetStringTable("ZMISSING"));
  EXPECT_EQ(manager_->GetStringTable("ZMISSING")->GetCount(), 0);
}

// A string table that does not read to its end keeps the texts before the
// fault and the group loads on; the fault is told as damaged content.
TEST_F(ResourceManagerTest, AStringTableThatStopsEarlyKeepsItsTextsAndIsTold) {
  // NotFoundString is read from the root before the fault, so asking for the lost text B gives "?"
  // and cannot be mistaken for an empty text.
  folder_.Write("res/strings/cut.xml",
                "<StringTable NotFoundString=\"?\">\n<String id=\"A\" text=\"a\"/>\n<Oops/>\n"
                "<String id=\"B\" text=\"b\"/>\n</StringTable>\n");
  WriteGroup("res/m.xml",
             "<SetDefaults path=\"res\"/>\n"
             "<StringTable id=\"CUT\" path=\"strings/cut.xml\"/>\n"
             "<String id=\"AFTER\" value=\"loaded\"/>\n");
  ASSERT_TRUE(manager_->LoadManifest("res/m.xml"));
  const int told = ContentErrorCount();
  // Unlike a missing file, a damaged one does not fail the load; it only raises the count of
  // content errors by one.
  EXPECT_TRUE(manager_->LoadResources("G")) << manager_->GetErrorText();
  EXPECT_FALSE(manager_->HadError());
  EXPECT_EQ(manager_->GetString("CUT", "A"), "a");
  EXPECT_EQ(manager_->GetString("CUT", "B"), "?");
  ASSERT_EQ(ContentErrorCount(), told + 1);
  EXPECT_EQ(LastContentError(), "res/strings/cut.xml: unexpected element Oops on line 3; the texts after it are missing");
}

TEST_F(ResourceManagerTest, ThrowingGettersRecordTheirErrors) {
  struct Case {
    std::function<void(ResourceManager&)> call;
    const char* error;
  };
  // Each call also checks what the getter returns for an unknown id. GetSoundThrow gives 0 there,
  // while the plain GetSoundId gives -1, so its result alone does not show that the sound is
  // missing.
  const Case cases[] = {
      {[](ResourceManager& m) { EXPECT_FALSE(m.GetImageThrow("IMG")); }, "Image resource not found: IMG"},
      {[](ResourceManager& m) { EXPECT_EQ(m.GetSoundThrow("SND"), 0); }, "Sound resource not found: SND"},
      {[](ResourceManager& m) { EXPECT_EQ(m.GetFontThrow("FNT"), nullptr); }, "Font resource not found: FNT"},
      {[](ResourceManager& m) { EXPECT_EQ(m.GetString("TBL", "k"), ""); },
       "StringTable resource not found: TBL"},
  };
  for (const Case& c : cases) {
    // A new manager for each case, because a standing error would keep the next one from being
    // recorded.
    ResourceManager manager(app_.get());
    c.call(manager);
    EXPECT_EQ(manager.GetErrorText(), c.error);
    // Plain getters record nothing.
    ResourceManager quiet(app_.get());
    EXPECT_FALSE(quiet.GetImage("IMG"));
    EXPECT_EQ(quiet.GetSoundId("SND"), -1);
    EXPECT_EQ(quiet.GetFont("FNT"), nullptr);
    EXPECT_EQ(quiet.GetParticleSystem("PS"), nullptr);
    EXPECT_EQ(quiet.GetAnyRes("ANY"), nullptr);
    EXPECT_FALSE(quiet.HadError());
  }
}

TEST_F(ResourceManagerTest, ImplFindsImagesThenFontsLoadingThemOnTheSpot) {
  folder_.Write("res/fonts/main.txt", kFontDescriptor);
  WriteGroup("res/m.xml",
             "<Image id=\"SAME\" path=\"res/images/Title\"/>\n"
             "<Font id=\"SAME\" path=\"res/fonts/main.txt\"/>\n"
             "<Font id=\"FONT\" path=\"res/fonts/main.txt\"/>\n");
  ASSERT_TRUE(manager_->LoadManifest("res/m.xml"));
  // LoadResources is not called in this test; Find loads the record it is asked for. For SAME,
  // which is both an image and a font, the image is found first.
  VFS::ResMap* map = manager_->GetImpl();
  EXPECT_STREQ(VFS::AnyToImage(map->Find("SAME"))->name, "images/Title");
  Stage::Font* found = VFS::AnyToFont(map->Find("FONT"));
  EXPECT_NE(found, nullptr);
  // The font loaded by Find is the one the manager keeps, so the getter returns the same object
  // and not a second copy.
  EXPECT_EQ(found, manager_->GetFont("FONT"));
  // An unknown id gives an empty value, which has to be tested with empty() before it is
  // converted.
  EXPECT_TRUE(map->Find("NONE").empty());
}

}  // namespace

// The application makes its own manager at construction, frees a replaced one,
// and shows the manager's first error through Popup.
TEST_F(ResourceManagerTest, ApplicationOwnsAManagerAndShowsItsFirstError) {
  ASSERT_NE(app_->GetResourceManager(), nullptr);
  // Passed to the application below, which then owns it, so the test must not delete it. The
  // fixture's manager_ is a separate one and takes no part here.
  ResourceManager* own = new ResourceManager(app_.get());
  app_->SetResourceManager(own);  // the one made at construction is freed
  EXPECT_EQ(app_->GetResourceManager(), own);
  // The manifest is absent on purpose, to leave an error for the application to show.
  EXPECT_FALSE(own->LoadManifest("res/properties/missing.xml"));
  app_->ShowResourceError(false);
  ASSERT_EQ(app_->popups.size(), 1u);
  // The text names what failed and where the content was looked for.
  EXPECT_EQ(app_->popups[0], own->GetErrorText() + " (content looked for in " + Stage::ContentLocation() + ")");
  // The folder in the message must be the one mounted for this test, which shows that the place is
  // taken from the current content location.
  EXPECT_NE(app_->popups[0].find("folder " + folder_.root.string() + "/app/"), std::string::npos);
  EXPECT_FALSE(app_->popups[0].empty());
}
