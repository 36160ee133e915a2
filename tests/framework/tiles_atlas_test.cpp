// Reading the tiles atlas: the fixture atlas, lookups, pages past 255, and
// malformed files refused with the tables left empty.
#include "framework/tiles_atlas.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "framework/anim_info.h"
#include "framework/content_errors.h"
#include "framework/texture.h"
#include "tests/framework/gl_test_support.h"
#include "tests/framework/atlas_test_support.h"

namespace {

using atlastest::AtlasWriter;
using atlastest::Entry;
using atlastest::FixtureDir;
using atlastest::TempFolder;

// Mounts the fixture application folder but leaves loading to each test, which calls LoadTileAtlas
// itself. The atlas tables are shared by the whole process, so TearDown frees them even after a
// failed assertion has ended a test early; otherwise the next test would start with this one's
// tables.
class FixtureAtlas : public ::testing::Test {
 protected:
  void SetUp() override { atlastest::MountApp(FixtureDir() / "app"); }
  void TearDown() override {
    Stage::FreeTileAtlas();
    atlastest::UnmountAll();
  }
};

TEST_F(FixtureAtlas, LoadsRecordsNamesAndPages) {
  ASSERT_TRUE(Stage::LoadTileAtlas());
  const Stage::TileAtlas& atlas = Stage::GetTileAtlas();
  EXPECT_EQ(atlas.count, 27);
  EXPECT_EQ(atlas.pageCount, 2);
  EXPECT_EQ(atlas.pages[0].width, 32);
  EXPECT_FLOAT_EQ(atlas.pages[0].invHeight, 1.0f / 32);
  // The page array is longer than pageCount, so index 2 may be read here; entries past the count
  // keep a width of 0.
  EXPECT_EQ(atlas.pages[2].width, 0) << "no third page";
  // The image table holds one record more than the count. Its firstOp is the total number of
  // operation words, which gives the last image an end to its words in the same way as the record
  // after any other image does.
  EXPECT_EQ(atlas.images[atlas.count].firstOp, 118) << "the sentinel starts at the operation count";
  Stage::Image* trimmed = Stage::FindTile("res/trimmed.png");
  ASSERT_NE(trimmed, nullptr);
  EXPECT_STREQ(trimmed->name, "trimmed.png");
  // Stored relative to the centre, read relative to the top-left corner.
  EXPECT_EQ(Stage::Image::GetTrimRect(trimmed, 0), Stage::TRect<int>(4, 6, 10, 6));
  // Transform 3 mirrors both axes about the origin, where pixel x goes to -x. The rectangle covers
  // x 4 to 13, so mirrored it covers -13 to -4 and its left edge is 1 - 10 - 4 = -13; in the same
  // way y 6 to 11 becomes -11 to -6.
  EXPECT_EQ(Stage::Image::GetTrimRect(trimmed, 3), Stage::TRect<int>(1 - 10 - 4, 1 - 6 - 6, 10, 6));
  // The trimmed rectangle is half-open: with left 4 and width 10, x 13 is the last column inside
  // and 14 is already outside. The same holds for y, where 11 is the last row of 6 + 6.
  EXPECT_TRUE(Stage::Image::ContainsPoint(trimmed, 4, 6));
  EXPECT_TRUE(Stage::Image::ContainsPoint(trimmed, 13, 11));
  EXPECT_FALSE(Stage::Image::ContainsPoint(trimmed, 3, 6));
  EXPECT_FALSE(Stage::Image::ContainsPoint(trimmed, 14, 11));
  Stage::Image* quadless = Stage::FindTile("res/ops/10_line.png");
  ASSERT_NE(quadless, nullptr);
  EXPECT_TRUE(Stage::Image::ContainsPoint(quadless, 100, 100))
      << "an image without a quad contains every point";
  // The low six bits of an operation word tell its kind; in a quad's word the ten bits above them
  // hold the page, so they are masked off before comparing.
  EXPECT_EQ(Stage::Image::GetDrawOps(trimmed) & 0x3F, Stage::kImageOpQuad);
}

TEST_F(FixtureAtlas, FindTileSkipsFourCharactersAndIgnoresCase) {
  ASSERT_TRUE(Stage::LoadTileAtlas());
  Stage::Image* foo = Stage::FindTile("res/Foo.PNG");
  ASSERT_NE(foo, nullptr);
  EXPECT_STREQ(foo->name, "foo.png");
  // The first four characters are dropped without being looked at, so "xyz/" works as well as
  // "res/". A name shorter than that, such as "res", and a null pointer both give null.
  EXPECT_EQ(Stage::FindTile("xyz/foo.png"), foo);
  EXPECT_EQ(Stage::FindTile("res/SOLID/Red.png"), Stage::FindTile("res/solid/red.png"));
  EXPECT_EQ(Stage::FindTile("res/missing.png"), nullptr);
  EXPECT_EQ(Stage::FindTile("res"), nullptr);
  EXPECT_EQ(Stage::FindTile(nullptr), nullptr);
}

TEST_F(FixtureAtlas, ReferencesReachIncludedPagesBeforeTheOwnQuad) {
  ASSERT_TRUE(Stage::LoadTileAtlas());
  Stage::TileAtlas& atlas = Stage::GetTileAtlas();
  Stage::Image* red = Stage::FindTile("res/solid/red.png");
  Stage::Image* white = Stage::FindTile("res/white.png");
  ASSERT_TRUE(red && white);
  Stage::Texture* redPage = Stage::Image::GetFirstQuad(red, nullptr);
  Stage::Texture* whitePage = Stage::Image::GetFirstQuad(white, nullptr);
  ASSERT_TRUE(redPage && whitePage);
  // FindTile took one reference for each image and GetFirstQuad takes none, so a single Release
  // each must bring the counts back to 0. The check below makes this the baseline: whatever is
  // counted later comes from combo.png alone.
  Stage::Image::Release(red);
  Stage::Image::Release(white);
  for (const Stage::Texture& page : atlas.pages) ASSERT_EQ(page.refCount, 0);
  // combo.png: include red, offset, include white; it has no quad of its own,
  // so both includes are walked.
  Stage::Image* combo = Stage::FindTile("res/combo.png");
  ASSERT_NE(combo, nullptr);
  EXPECT_EQ(Stage::Image::GetFirstQuad(combo, nullptr), redPage) << "the first quad is the included one's";
  // Its page rectangle is red's, not combo's: the caller's rectangle is kept.
  Stage::TRect<int> rect(-1, -1, -1, -1);
  // The rectangle is filled in only when the first quad belongs to the image itself. Here the quad
  // is reached through an include, so the -1 values must survive; a caller cannot take a returned
  // page as a sign that its rectangle was written.
  EXPECT_EQ(Stage::Image::GetFirstQuad(combo, &rect), redPage);
  EXPECT_EQ(rect, Stage::TRect<int>(-1, -1, -1, -1));
  // Each of the two includes adds one reference to the page it reaches. When red and white share a
  // page, that page gets both and counts 2; on separate pages each counts 1.
  const int expectedRed = redPage == whitePage ? 2 : 1;
  EXPECT_EQ(redPage->refCount, expectedRed);
  EXPECT_GE(whitePage->refCount, 1);
  Stage::Image::Release(combo);
  EXPECT_EQ(redPage->refCount, 0);
  EXPECT_EQ(whitePage->refCount, 0);
}

TEST(AtlasWords, QuadPageTakesTenBits) {
  // The page number is split within the word: bits 8 to 15 are its low eight bits, and bits 6 and
  // 7 are its bits 8 and 9. For 0x0140 the high byte gives 1 and 0x40 << 2 gives 256, together
  // 257; reading the high byte alone would give page 1.
  EXPECT_EQ(Stage::QuadPage(0x0140), 257);
  EXPECT_EQ(Stage::QuadPage(0x0140), (0x0140 >> 8) | ((0x40) << 2));
  EXPECT_EQ(Stage::QuadPage(0xFFC0), 1023);
  EXPECT_EQ(Stage::QuadPage(0x0300), 3);
}

TEST(AnimInfo, PingPongMapAndTotal) {
  Stage::AnimInfo info;
  info.type = Stage::AnimInfo::kPingPong;
  info.frameDelay = 10;
  info.Compute(4, 0, 0);
  // The way back leaves out both end frames, so four cels make 2 * 4 - 2 = 6 steps and neither end
  // shows twice in a row when the loop starts over. At 10 each the round lasts 60: time 45 is step
  // 4, cel 2, and time 65 wraps to 5, which is step 0.
  EXPECT_EQ(info.frameMap, (std::vector<int32_t>{0, 1, 2, 3, 2, 1}));
  EXPECT_EQ(info.frameCount, 6);
  EXPECT_EQ(info.totalTime, 60);
  EXPECT_EQ(info.GetCel(0), 0);
  EXPECT_EQ(info.GetCel(35), 3);
  EXPECT_EQ(info.GetCel(45), 2);
  EXPECT_EQ(info.GetCel(65), 0) << "loops";
}

TEST(AnimInfo, EdgeDelaysPlayOnceAndDefaults) {
  Stage::AnimInfo info;
  EXPECT_EQ(info.type, 0);
  EXPECT_EQ(info.frameDelay, 1);
  EXPECT_EQ(info.frameCount, 1);
  info.type = Stage::AnimInfo::kOnce;
  info.frameDelay = 5;
  // The second and third arguments replace the delay of the first and last frame, and the frames
  // between keep frameDelay: 20 + 5 + 30 = 55. Passing 0 for them, as the ping-pong test does,
  // leaves the ordinary delay in place.
  info.Compute(3, 20, 30);
  EXPECT_EQ(info.perFrameDelays, (std::vector<int32_t>{20, 5, 30}));
  EXPECT_EQ(info.totalTime, 55);
  // A frame ends just before its delay has passed: 19 is still cel 0, 20 is cel 1, and 20 + 5 = 25
  // is cel 2.
  EXPECT_EQ(info.GetCel(19), 0);
  EXPECT_EQ(info.GetCel(20), 1);
  EXPECT_EQ(info.GetCel(25), 2);
  EXPECT_EQ(info.GetCel(1000), 2) << "a one-shot stays on its last frame";
  Stage::AnimInfo plain;
  // A cel count of 0 is taken as one frame, so GetCel still has a frame to return.
  plain.Compute(0, 0, 0);
  EXPECT_EQ(plain.frameCount, 1);
  EXPECT_EQ(plain.GetCel(7), 0);
}

TEST(ImageCels, CelRectsFollowTheGrid) {
  Stage::Image image;
  image.width = 256;
  image.height = 64;
  image.columns = 4;
  image.rows = 2;
  // Cels are numbered along the rows. With four columns, 5 is column 1 of row 1; a cel is 256 / 4
  // = 64 wide and 64 / 2 = 32 high, which puts it at (64, 32).
  EXPECT_EQ(Stage::Image::GetCelRect(&image, 5), Stage::TRect<int>(64, 32, 64, 32));
  EXPECT_EQ(Stage::Image::GetCelWidth(&image), 64);
  EXPECT_EQ(Stage::Image::GetAnimCel(&image, 10), 0) << "no animation info";
}

// A valid two-image atlas over one page, then one fault per case.
AtlasWriter ValidAtlas() {
  // Write puts down the tables and lists but not the page file itself, so page.pvr is absent
  // unless a test adds it. Cases about the page's size must therefore write it themselves.
  AtlasWriter w;
  w.names = {"a.png", "b.png"};
  // An entry is the trimmed rectangle's left, top, width and height, the image's width and height,
  // then its operation words. Left and top count from the centre, with the size halved as an
  // integer: -2 in a width of 4 is 4 / 2 - 2 = 0, while the case that cuts the width to 1 gets 1 /
  // 2 - 2 = -2. Word 0x0000 with two coordinates is a quad on page 0; 4 with an index includes
  // that image.
  w.entries = {{-2, -2, 4, 4, 4, 4, {0x0000, 0, 0}}, {-2, -2, 4, 4, 4, 4, {4, 0, 1}}};
  w.pages = {"page.pvr"};
  return w;
}

// One way to spoil the valid atlas. A fault that can be described goes through edit, before the
// files are written; one that the writer would not produce, such as a cut or missing file, goes
// through after. Either may be null. The fault text is compared as a prefix, so it can stop before
// the details.
struct MalformedCase {
  const char* name;
  std::function<void(AtlasWriter&)> edit;                   // on the description
  std::function<void(const std::filesystem::path&)> after;  // on the written files
  const char* fault = "";                                   // how its fault begins, when that is checked
};

std::vector<uint8_t> Bytes(const std::string& s) {
  return std::vector<uint8_t>(s.begin(), s.end());
}

// Word numbers in the messages count through the operations of the whole file, not of one image.
// The first image has words 0 to 2, so the second starts at word 3 and the fourth word of b.png is
// word 6. In the line case, 3 moves the origin to (0, 3) and 10 draws by (5, 0) from there, ending
// at (5, 3) outside 4x4. Operation 5 takes a phase, the milliseconds per phase and the number of
// phases, so phase 2 of 2 can't occur as phases count from 0.
const MalformedCase kMalformed[] = {
    {"TruncatedEntries", nullptr,
     [](const std::filesystem::path& res) {
       auto bin = atlastest::ReadFile(res / "tiles.bin");
       // tiles.bin starts with a two-byte count, followed by 14 bytes per image. Keeping 2 + 14
       // bytes leaves a count of two with a single entry behind it.
       bin.resize(2 + 14);
       atlastest::WriteFile(res / "tiles.bin", bin);
     }},
    {"TruncatedOperations", nullptr,
     [](const std::filesystem::path& res) {
       auto bin = atlastest::ReadFile(res / "tiles.bin");
       // Operations are 16-bit words, so dropping one byte cuts the last word in half.
       bin.pop_back();
       atlastest::WriteFile(res / "tiles.bin", bin);
     }},
    {"NegativeCount", nullptr,
     [](const std::filesystem::path& res) {
       // The count is a signed 16-bit number, so these two bytes read as -1.
       atlastest::WriteFile(res / "tiles.bin", {0xFF, 0xFF});
     }},
    {"EmptyTilesBin", nullptr,
     [](const std::filesystem::path& res) { atlastest::WriteFile(res / "tiles.bin", {}); }},
    {"OperationEndsGoBackwards", nullptr,
     [](const std::filesystem::path& res) {
       auto bin = atlastest::ReadFile(res / "tiles.bin");
       // Bytes 12 and 13 of an entry hold the index where its operations end, after six 16-bit
       // sizes. The ends must not fall from one image to the next, because an image's words start
       // where the previous image's stop.
       bin[2 + 14 + 12] = 1;  // second image ends at 1, before the first's end of 3
       atlastest::WriteFile(res / "tiles.bin", bin);
     }},
    {"OperandsRunPastTheImage",
     [](AtlasWriter& w) {
       // A quad needs two coordinates after its word. With just one, the second would be read from
       // the words of the next image.
       w.entries[0].ops = {0x0000, 0};
     },
     nullptr},
    {"PageOutsideTheList",
     [](AtlasWriter& w) {
       // By the split that QuadPage undoes, 0x0100 is a quad on page 1, while the list holds page
       // 0 alone.
       w.entries[0].ops = {0x0100, 0, 0};
     },
     nullptr, "res/tiles.images.txt: lists 1 page, but image 0 (a.png) word 0 of res/tiles.bin draws from page 1"},
    {"EmptiedPageList", nullptr,
     [](const std::filesystem::path& res) { atlastest::WriteFile(res / "tiles.images.txt", {}); },
     "res/tiles.images.txt: lists no pages, but image 0 (a.png) word 0 of res/tiles.bin draws from page 0"},
    {"IncludeOutsideTheTable",
     [](AtlasWriter& w) {
       // Images 0 and 1 exist, so 2 is the first index outside the table. It is also the index of
       // the extra record at the table's end, which must not be accepted as an image.
       w.entries[1].ops = {4, 2};
     },
     nullptr},
    {"NegativeInclude",
     [](AtlasWriter& w) {
       // Include operands are signed: 0xFFFF is -1, which a check against the upper end alone
       // would let through.
       w.entries[1].ops = {4, 0xFFFF};
     },
     nullptr},
    {"SelfInclude",
     [](AtlasWriter& w) {
       w.entries[1].ops = {4, 1};
     },
     nullptr},
    {"IncludeCycle",
     [](AtlasWriter& w) {
       // Image 0 includes 1 and image 1 includes 0. Code that follows includes to find a quad
       // would go round without end, so the loader has to refuse the loop before any image is
       // used.
       w.entries[0].ops = {4, 1};
       w.entries[1].ops = {4, 0};
     },
     nullptr},
    {"TimedWithZeroDivisor", [](AtlasWriter& w) { w.entries[1].ops = {5, 0, 0, 2, 4, 0}; }, nullptr},
    {"TimedWithZeroModulus", [](AtlasWriter& w) { w.entries[1].ops = {5, 0, 500, 0, 4, 0}; }, nullptr},
    {"FewerNamesThanImages", [](AtlasWriter& w) { w.names.pop_back(); }, nullptr,
     "res/tiles.txt: 1 name for the 2 images of res/tiles.bin"},
    {"LastNameWithoutNewline", nullptr,
     [](const std::filesystem::path& res) {
       // Each name must end in a line break, the last one included; b.png lacks it here.
       atlastest::WriteFile(res / "tiles.txt", Bytes("a.png\nb.png"));
     }},
    {"PageLineWithoutNewline", nullptr,
     [](const std::filesystem::path& res) {
       atlastest::WriteFile(res / "tiles.images.txt", Bytes("page.pvr"));
     }},
    {"TooManyPages", [](AtlasWriter& w) { w.pages.assign(513, "page.pvr"); }, nullptr},
    {"ShortPageHeaders", nullptr,
     [](const std::filesystem::path& res) {
       // A page header takes 52 bytes, so 51 is one short of the single header this list needs.
       atlastest::WriteFile(res / "tiles.images.bin", std::vector<uint8_t>(51));
     }},
    {"MissingTilesBin", nullptr,
     [](const std::filesystem::path& res) { std::filesystem::remove(res / "tiles.bin"); }},
    {"MissingNames", nullptr,
     [](const std::filesystem::path& res) { std::filesystem::remove(res / "tiles.txt"); }},
    {"MissingPageList", nullptr,
     [](const std::filesystem::path& res) { std::filesystem::remove(res / "tiles.images.txt"); }},
    // What the files say checked against what it describes: the names' order
    // (the lookup's binary search), each trimmed rectangle against its image,
    // each line and rectangle drawn against the image, each quad against its
    // page, the list of headers against the page list.
    {"NamesOutOfOrder", [](AtlasWriter& w) { w.names = {"b.png", "a.png"}; }, nullptr,
     "res/tiles.txt: name 1 (a.png) does not come after name 0 (b.png): the names are not in ascending order"},
    {"NameTwice", [](AtlasWriter& w) { w.names = {"a.png", "A.png"}; }, nullptr,
     "res/tiles.txt: name 1 (A.png) does not come after name 0 (a.png)"},
    {"TrimPastTheImagesRightEdge", [](AtlasWriter& w) { w.entries[0].trimX = 0; }, nullptr,
     "res/tiles.bin: image 0 (a.png): the trimmed rectangle (2, 0, 4, 4) is not inside the image's 4x4"},
    {"TrimLargerThanTheImage", [](AtlasWriter& w) { w.entries[1].trimHeight = 16; }, nullptr,
     "res/tiles.bin: image 1 (b.png): the trimmed rectangle (0, 0, 4, 16) is not inside the image's 4x4"},
    {"ImageSizeQuartered", [](AtlasWriter& w) { w.entries[0].width = 1; }, nullptr,
     "res/tiles.bin: image 0 (a.png): the trimmed rectangle (-2, 0, 4, 4) is not inside the image's 1x4"},
    {"NegativeImageSize", [](AtlasWriter& w) { w.entries[1] = {0, 0, 0, 0, -4, 4, {4, 0}}; }, nullptr,
     "res/tiles.bin: image 1 (b.png): a size of -4x4"},
    {"TimedPhaseThatNeverComes", [](AtlasWriter& w) { w.entries[1].ops = {5, 2, 500, 2, 4, 0}; }, nullptr,
     "res/tiles.bin: image 1 (b.png) word 3: timed visibility in phase 2 of 2, which never comes"},
    {"TimedWithNegativeDivisor", [](AtlasWriter& w) { w.entries[1].ops = {5, 0, 0xFFFF, 2, 4, 0}; }, nullptr,
     "res/tiles.bin: image 1 (b.png) word 3: timed visibility every -1 ms in 2 phases (a divisor not above 0)"},
    {"LinePastTheImage", [](AtlasWriter& w) { w.entries[1].ops = {3, 0, 3, 10, 5, 0}; }, nullptr,
     "res/tiles.bin: image 1 (b.png) word 6: a line from (0, 3) to (5, 3) runs past the image's 4x4"},
    {"FilledRectanglePastTheImage", [](AtlasWriter& w) { w.entries[1].ops = {3, 2, 0, 11, 4, 4}; }, nullptr,
     "res/tiles.bin: image 1 (b.png) word 6: the rectangle (2, 0, 4, 4) is not inside the image's 4x4"},
    {"FramedRectangleOfNegativeSize", [](AtlasWriter& w) { w.entries[1].ops = {12, 0xFFFF, 2}; }, nullptr,
     "res/tiles.bin: image 1 (b.png) word 3: the rectangle (0, 0, -1, 2) is not inside the image's 4x4"},
    {"QuadPastItsPage", [](AtlasWriter& w) { w.entries[0].ops = {0x0000, 2, 0}; },
     [](const std::filesystem::path& res) { atlastest::WriteFile(res / "page.pvr", atlastest::PvrFile(4, 4, 18, 64)); },
     "res/tiles.bin: image 0 (a.png) word 0: its quad (2, 0, 4, 4) is not inside page 0 (res/page.pvr), 4x4"},
    {"QuadBeforeItsPage", [](AtlasWriter& w) { w.entries[0].ops = {0x0000, 0, 0xFFFF}; },
     [](const std::filesystem::path& res) { atlastest::WriteFile(res / "page.pvr", atlastest::PvrFile(4, 4, 18, 64)); },
     "res/tiles.bin: image 0 (a.png) word 0: its quad (0, -1, 4, 4) is not inside page 0 (res/page.pvr), 4x4"},
    {"MoreHeadersThanPages", nullptr,
     [](const std::filesystem::path& res) {
       // The page file is valid and so are both copies of its header; the fault is their number.
       // Two headers make 104 bytes where one page calls for 52.
       const std::vector<uint8_t> page = atlastest::PvrFile(4, 4, 18, 64);
       atlastest::WriteFile(res / "page.pvr", page);
       std::vector<uint8_t> headers(page.begin(), page.begin() + 52);
       headers.insert(headers.end(), page.begin(), page.begin() + 52);
       atlastest::WriteFile(res / "tiles.images.bin", headers);
     },
     "res/tiles.images.bin: 104 bytes for the 1 page of res/tiles.images.txt"},
};

class MalformedAtlas : public ::testing::TestWithParam<MalformedCase> {};

TEST_P(MalformedAtlas, IsRefusedAndLeavesNoTables) {
  TempFolder folder;
  const std::filesystem::path res = folder.path() / "res";
  AtlasWriter w = ValidAtlas();
  // The order matters: edit changes the description before Write turns it into files, after
  // changes those files, and the folder is mounted and loaded once both are done.
  if (GetParam().edit) GetParam().edit(w);
  w.Write(res);
  if (GetParam().after) GetParam().after(res);
  atlastest::MountApp(folder.path());
  EXPECT_FALSE(Stage::LoadTileAtlas());
  // Searching backwards from position 0 can match at the very start alone, which makes this a
  // prefix test. An empty expected text matches anything, so the next line also asks that some
  // reason be given.
  EXPECT_EQ(Stage::TileAtlasFault().rfind(GetParam().fault, 0), 0u) << Stage::TileAtlasFault();
  EXPECT_NE(Stage::TileAtlasFault(), "");
  // A refused load must look like no load at all: no images, a null table, and lookups that return
  // null instead of reaching into half-read data.
  EXPECT_EQ(Stage::GetTileAtlas().count, 0);
  EXPECT_EQ(Stage::GetTileAtlas().images, nullptr);
  EXPECT_EQ(Stage::FindTile("res/a.png"), nullptr);
  Stage::FreeTileAtlas();
  atlastest::UnmountAll();
}

// The case name becomes part of the test's name, so each must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, MalformedAtlas, ::testing::ValuesIn(kMalformed),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(HandMadeAtlas, ValidOneLoadsWithMissingPageFilesLeftEmpty) {
  TempFolder folder;
  AtlasWriter w = ValidAtlas();
  // A second page whose file does exist is needed here: an atlas without one usable page is
  // refused outright, and the missing page.pvr could then not be seen as a mere page fault.
  w.pages.push_back("here.pvr");
  w.Write(folder.path() / "res");
  atlastest::WriteFile(folder.path() / "res/here.pvr", atlastest::PvrFile(4, 4, 18, 64));
  atlastest::MountApp(folder.path());
  ASSERT_TRUE(Stage::LoadTileAtlas());
  EXPECT_EQ(Stage::GetTileAtlas().count, 2);
  EXPECT_EQ(Stage::GetTileAtlas().pages[0].bits, nullptr) << "page.pvr does not exist";
  EXPECT_NE(Stage::GetTileAtlas().pages[1].bits, nullptr);
  EXPECT_EQ(Stage::TileAtlasPageFaults(),
            std::vector<std::string>{
                "res/page.pvr: page 0 (res/page.pvr) cannot be opened; the pictures on it are blank"});
  EXPECT_NE(Stage::FindTile("res/B.png"), nullptr);
  Stage::FreeTileAtlas();
  atlastest::UnmountAll();
}

// An image holds a reference on the page of its own first quad (and on what the includes before
// it reach), not on the pages of its later quads.
TEST(HandMadeAtlas, AnImageReferencesTheFirstQuadsPageOnly) {
  TempFolder folder;
  AtlasWriter w;
  // The page is in the high byte of the first word, so 0x0100 selects page 1. Both quads start at
  // (0, 0) and take their size from the image's trimmed rectangle, which fits the 4x4 pages
  // written below.
  const uint16_t quad0[] = {0x0000, 0, 0}, quad1[] = {0x0100, 0, 0};  // a quad on page 0, on page 1
  auto ops = [](std::initializer_list<const uint16_t*> quads, std::vector<uint16_t> before = {}) {
    // Words passed as before stay in front, so the include of c.png comes ahead of its own quad.
    // An include placed after the first quad would not be reached.
    for (const uint16_t* q : quads) before.insert(before.end(), q, q + 3);
    return before;
  };
  w.names = {"a.png", "b.png", "c.png"};
  w.entries = {{-2, -2, 4, 4, 4, 4, ops({quad0, quad1})},
               {-2, -2, 4, 4, 4, 4, ops({quad1, quad0})},
               {-2, -2, 4, 4, 4, 4, ops({quad0}, {4, 1})}};  // include b.png, then a quad on page 0
  w.pages = {"p0.pvr", "p1.pvr"};
  w.Write(folder.path() / "res");
  for (const char* page : {"res/p0.pvr", "res/p1.pvr"})
    atlastest::WriteFile(folder.path() / page, atlastest::PvrFile(4, 4, 18, 64));
  atlastest::MountApp(folder.path());
  ASSERT_TRUE(Stage::LoadTileAtlas());
  Stage::TileAtlas& atlas = Stage::GetTileAtlas();
  // The counts follow the first quad. a.png holds page 0 and b.png page 1, although both draw from
  // the two pages. c.png gets page 1 through its include of b.png and page 0 from its own quad; if
  // the later quad of b.png counted as well, page 0 would show 2.
  const struct {
    const char* name;
    int page0, page1;  // references held while the image is
  } kImages[] = {{"res/a.png", 1, 0}, {"res/b.png", 0, 1}, {"res/c.png", 1, 1}};
  for (const auto& image : kImages) {
    SCOPED_TRACE(image.name);
    Stage::Image* found = Stage::FindTile(image.name);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(atlas.pages[0].refCount, image.page0);
    EXPECT_EQ(atlas.pages[1].refCount, image.page1);
    // FindTile took the references, so this one Release has to return them all, those reached
    // through includes too. Leftovers would spoil the counts of the next image.
    Stage::Image::Release(found);
    EXPECT_EQ(atlas.pages[0].refCount, 0);
    EXPECT_EQ(atlas.pages[1].refCount, 0);
  }
  Stage::FreeTileAtlas();
  atlastest::UnmountAll();
}

// The line of an atlas refused names a page as the list names it: a name
// holding a terminal control (a line break ends a name there) stays inside
// that one line, its bytes escaped.
TEST(HandMadeAtlas, TheLineOfARefusalKeepsAPageNamesControlBytesEscaped) {
  TempFolder folder;
  AtlasWriter w = ValidAtlas();
  // The name holds the bytes 0x1B and 0x0D. Neither is the line feed that ends a name in the list,
  // so both reach the loader as part of the name.
  w.pages = {"p\x1b[2J\r[atlas] forged.pvr"};
  w.Write(folder.path() / "res");
  atlastest::MountApp(folder.path());
  testing::internal::CaptureStderr();
  EXPECT_FALSE(Stage::LoadTileAtlas());
  const std::string log = testing::internal::GetCapturedStderr();
  // The whole output is compared, which also shows that the refusal is written once. The name
  // appears twice, as the file and as the page, and must be escaped in both places; the sole line
  // break is the one at the end.
  EXPECT_EQ(log,
            "[atlas] res/p\\x1B[2J\\x0D[atlas] forged.pvr: none of the 1 pages can be used (the first: page 0 "
            "(res/p\\x1B[2J\\x0D[atlas] forged.pvr) cannot be opened)\n");
  Stage::FreeTileAtlas();
  atlastest::UnmountAll();
}

// Page headers whose size is out of range name where they were read: the
// list of headers, or the page's own file. An atlas none of whose pages can
// be used is refused.
TEST(HandMadeAtlas, PageHeadersOutOfRangeNameTheirFileAndNoUsablePageIsRefused) {
  const std::vector<uint8_t> good = atlastest::PvrFile(4, 4, 18, 64);
  std::vector<uint8_t> inverted = good;
  // Flipping the bits turns the width and height of 4 into 0xFFFFFFFB, which is the 4294967291 in
  // the expected text. The size must be rejected before it is multiplied into a byte count.
  for (uint8_t& byte : inverted) byte = static_cast<uint8_t>(~byte);
  const auto headers = [](std::vector<const std::vector<uint8_t>*> pages) {
    std::vector<uint8_t> bin;
    // The list of headers is simply the first 52 bytes of each page, one after the other in page
    // order.
    for (const std::vector<uint8_t>* page : pages) bin.insert(bin.end(), page->begin(), page->begin() + 52);
    return bin;
  };
  const std::string range = "has a header of size 4294967291x4294967291, out of range";
  // A size in range whose pixels the header does not announce: 8x8 of 32 bits.
  const std::vector<uint8_t> overgrown = atlastest::PvrFile(8, 8, 18, 64);
  const std::string overgrownWhy = "has a header of size 8x8, which needs 256 pixel bytes, 64 announced";
  // A size in range smaller than the pixels it announces (and the file
  // holds): 2x2 of 32 bits would read a corner of the 4x4 page as a picture.
  const std::vector<uint8_t> shrunk = atlastest::PvrFile(2, 2, 18, 64);
  const std::string shrunkWhy = "has a header of size 2x2, which needs 16 pixel bytes, 64 announced";
  // Mipmap levels (the flag and their count) take their bytes too: 4x4, 2x2
  // and 1x1 of 32 bits, announced whole or as the first level's alone.
  const auto withLevels = [](std::vector<uint8_t> file, uint8_t count) {
    // Byte 12 counts the levels beyond the first, so 2 means three levels in all. The flags word
    // starts at byte 16, which puts its bit 0x100 in the lowest bit of byte 17.
    file[12] = count;
    file[17] |= 0x01;  // flags bit 0x100
    return file;
  };
  // The three levels take 64 + 16 + 4 = 84 bytes. The fourth argument is the amount the header
  // announces and the last one the amount the file really holds; the file named longer below sets
  // them apart, 64 against 68.
  const std::vector<uint8_t> levels = withLevels(atlastest::PvrFile(4, 4, 18, 84, 0xFF000000,
                                                                     ImageIO::kPvrTag, 84), 2);
  const std::vector<uint8_t> levelsUnannounced = withLevels(good, 2);
  const std::vector<uint8_t> longer = atlastest::PvrFile(4, 4, 18, 64, 0xFF000000, ImageIO::kPvrTag, 68);
  // With a list present, faults in a header name the list; without it they name the page's own
  // file. Faults and refused exclude each other: one bad page of two leaves the atlas usable,
  // while two bad pages refuse it and the reason quotes the first.
  struct Case {
    const char* what;
    std::vector<const std::vector<uint8_t>*> files;  // the pages' own files
    std::vector<uint8_t> bin;                        // none: no list of headers
    std::vector<std::string> faults;                 // what the atlas tells, or
    std::string refused;                             // how its refusal begins
  } cases[] = {
      {"one header of the list",
       {&good, &good},
       headers({&good, &inverted}),
       {"res/tiles.images.bin: page 1 (res/p1.pvr) " + range + "; the pictures on it are blank"},
       ""},
      {"one page's own header",
       {&good, &inverted},
       {},
       {"res/p1.pvr: page 1 (res/p1.pvr) " + range + "; the pictures on it are blank"},
       ""},
      {"every header of the list",
       {&good, &good},
       headers({&inverted, &inverted}),
       {},
       "res/tiles.images.bin: none of the 2 pages can be used (the first: page 0 (res/p0.pvr) " + range +
           ")"},
      {"every page's own header",
       {&inverted, &inverted},
       {},
       {},
       "res/p0.pvr: none of the 2 pages can be used (the first: page 0 (res/p0.pvr) " + range + ")"},
      {"one header of the list sized past its pixels",
       {&good, &good},
       headers({&good, &overgrown}),
       {"res/tiles.images.bin: page 1 (res/p1.pvr) " + overgrownWhy + "; the pictures on it are blank"},
       ""},
      {"one page's own header sized past its pixels",
       {&overgrown, &good},
       {},
       {"res/p0.pvr: page 0 (res/p0.pvr) " + overgrownWhy + "; the pictures on it are blank"},
       ""},
      {"every header of the list sized past its pixels",
       {&good, &good},
       headers({&overgrown, &overgrown}),
       {},
       "res/tiles.images.bin: none of the 2 pages can be used (the first: page 0 (res/p0.pvr) " +
           overgrownWhy + ")"},
      {"one header of the list sized short of its pixels",
       {&good, &good},
       headers({&good, &shrunk}),
       {"res/tiles.images.bin: page 1 (res/p1.pvr) " + shrunkWhy + "; the pictures on it are blank"},
       ""},
      {"one page's own header sized short of its pixels",
       {&shrunk, &good},
       {},
       {"res/p0.pvr: page 0 (res/p0.pvr) " + shrunkWhy + "; the pictures on it are blank"},
       ""},
      {"every header of the list sized short of its pixels",
       {&good, &good},
       headers({&shrunk, &shrunk}),
       {},
       "res/tiles.images.bin: none of the 2 pages can be used (the first: page 0 (res/p0.pvr) " + shrunkWhy +
           ")"},
      // A file holding more pixels than its header announces holds another
      // picture than the header describes, with the list or without it.
      {"one page's file longer than its header announces",
       {&good, &longer},
       {},
       {"res/p1.pvr: page 1 (res/p1.pvr) 64 pixel bytes announced, 68 present; the pictures on it are blank"},
       ""},
      {"one page's file longer than its header announces, with the list",
       {&good, &longer},
       headers({&good, &good}),
       {"res/p1.pvr: page 1 (res/p1.pvr) 64 pixel bytes announced, 68 present; the pictures on it are blank"},
       ""},
      {"a page with its mipmap levels", {&levels, &good}, {}, {}, ""},
      {"a page's mipmap levels unannounced",
       {&levelsUnannounced, &good},
       {},
       {"res/p0.pvr: page 0 (res/p0.pvr) has a header of size 4x4 in 3 levels, which needs 84 pixel bytes, 64 "
        "announced; the pictures on it are blank"},
       ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempFolder folder;
    AtlasWriter w = ValidAtlas();
    w.pages = {"p0.pvr", "p1.pvr"};
    w.Write(folder.path() / "res");
    for (size_t k = 0; k < c.files.size(); ++k) {
      atlastest::WriteFile(folder.path() / "res" / w.pages[k], *c.files[k]);
    }
    if (!c.bin.empty()) atlastest::WriteFile(folder.path() / "res/tiles.images.bin", c.bin);
    atlastest::MountApp(folder.path());
    // Loading succeeds as long as one page can be used. The reason is compared in full here, so it
    // must be empty after a successful load, and a refusal must leave no separate page faults
    // behind.
    EXPECT_EQ(Stage::LoadTileAtlas(), c.refused.empty());
    EXPECT_EQ(Stage::TileAtlasFault(), c.refused);
    EXPECT_EQ(Stage::TileAtlasPageFaults(), c.faults);
    Stage::FreeTileAtlas();
    atlastest::UnmountAll();
  }
}

// The list of headers is compared with each page file's own header when
// the atlas loads: a listed header other than the file's, in any field (a
// size, or a field that alone would be fine), leaves the page unusable and
// names the list. A page file replaced after the load by one of another size
// is refused at its upload, naming the list the size came from. A list that
// is there but cannot be read is told, and each page's header is read from
// its file.
TEST(HandMadeAtlas, AListedHeaderOtherThanThePageFilesOwnNamesTheList) {
  // Further down a page is uploaded with Load, which needs a GL context.
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok());
  const std::vector<uint8_t> small = atlastest::PvrFile(4, 4, 18, 64);
  TempFolder folder;
  AtlasWriter w = ValidAtlas();
  w.pages = {"p0.pvr", "p1.pvr"};
  w.Write(folder.path() / "res");
  for (const char* page : {"res/p0.pvr", "res/p1.pvr"}) atlastest::WriteFile(folder.path() / page, small);
  atlastest::MountApp(folder.path());
  // Page 0 always gets its true header, so a fault can come from page 1 alone. Taking 52 bytes
  // also cuts the pixels off the larger and smaller pages passed in.
  const auto listWith = [&](std::vector<uint8_t> second) {
    std::vector<uint8_t> list(small.begin(), small.begin() + 52);
    list.insert(list.end(), second.begin(), second.begin() + 52);
    atlastest::WriteFile(folder.path() / "res/tiles.images.bin", list);
  };
  const auto withWord = [&](int word, uint32_t value) {
    std::vector<uint8_t> header = small;
    // The header is a row of 32-bit little-endian words, word n at byte 4 * n. The cases change
    // word 4 (flags), 10 (alpha mask), 11 (tag) and 12 (surface count).
    for (int b = 0; b < 4; ++b) header[4 * word + b] = static_cast<uint8_t>(value >> (8 * b));
    return header;
  };
  const std::string other = "res/tiles.images.bin: page 1 (res/p1.pvr) is listed with a header other than its "
                            "file's: ";
  const std::string blank = "; the pictures on it are blank";
  // The two wrong sizes come with matching byte counts, 8 * 8 * 4 = 256 and 2 * 2 * 4 = 16. Such a
  // header is sound in itself, so it is the comparison with the page's file that must find it.
  const struct {
    const char* what;
    std::vector<uint8_t> listed;
    std::string told;
  } cases[] = {
      {"larger, with its bytes", atlastest::PvrFile(8, 8, 18, 256), other + "size 8x8 in the list, 4x4 in the file"},
      {"smaller, with its bytes", atlastest::PvrFile(2, 2, 18, 16), other + "size 2x2 in the list, 4x4 in the file"},
      {"no alpha mask", withWord(10, 0), other + "alpha mask 0x0 in the list, 0xFF000000 in the file"},
      {"the alpha flag", withWord(4, 0x8012), other + "flags 0x8012 in the list, 0x12 in the file"},
      {"no surface count", withWord(12, 0), other + "surface count 0x0 in the list, 0x1 in the file"},
      {"another tag", withWord(11, 0x21505350), other + "tag 0x21505350 in the list, 0x21525650 in the file"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    listWith(c.listed);
    ASSERT_TRUE(Stage::LoadTileAtlas());
    EXPECT_EQ(Stage::TileAtlasPageFaults(), std::vector<std::string>{c.told + blank});
    EXPECT_EQ(Stage::GetTileAtlas().pages[1].bits, nullptr) << "not used";
    EXPECT_NE(Stage::GetTileAtlas().pages[0].bits, nullptr);
    Stage::FreeTileAtlas();
  }

  // Page 0's file replaced after the load, by a larger or a smaller one.
  const struct {
    std::vector<uint8_t> file;
    std::string told;
  } replaced[] = {
      {atlastest::PvrFile(8, 8, 18, 256),
       "res/tiles.images.bin: the header of res/p0.pvr in it says 4x4, res/p0.pvr's own 8x8" + blank},
      {atlastest::PvrFile(2, 2, 18, 16),
       "res/tiles.images.bin: the header of res/p0.pvr in it says 4x4 needs 64 pixel bytes, res/p0.pvr holds 16" +
           blank},
  };
  // The cases above left a differing header in the list. Both entries must match their files
  // again, or page 0's upload would not be the sole fault.
  listWith(small);
  for (const auto& c : replaced) {
    SCOPED_TRACE(c.told);
    // The previous round left its replacement on disk. The original has to be back before the
    // load, otherwise the difference would be found there and not at the upload.
    atlastest::WriteFile(folder.path() / "res/p0.pvr", small);
    ASSERT_TRUE(Stage::LoadTileAtlas());
    EXPECT_TRUE(Stage::TileAtlasPageFaults().empty());
    atlastest::WriteFile(folder.path() / "res/p0.pvr", c.file);
    Stage::Texture& page = Stage::GetTileAtlas().pages[0];
    // The error count runs on through the whole process, so the difference is checked rather than
    // a fixed number.
    const int before = ContentErrorCount();
    const uint32_t memory = Stage::GetTextureMemoryTotal();
    page.Load();
    EXPECT_EQ(ContentErrorCount(), before + 1);
    EXPECT_EQ(LastContentError(), c.told);
    EXPECT_EQ(page.GetPixelSource()->GetPixels(), nullptr);
    Stage::FreeTileAtlas();
    // A refused upload followed by freeing the atlas must bring the texture memory total back to
    // where it was; otherwise each refusal would leave a little counted for good.
    EXPECT_EQ(Stage::GetTextureMemoryTotal(), memory);
  }

  // The list a folder: not to be read.
  atlastest::WriteFile(folder.path() / "res/p0.pvr", small);
  // The file has to go first, as a directory cannot be created under a name already taken. A
  // directory exists but cannot be read as a file, which sets this case apart from a missing list,
  // where no fault is told.
  std::filesystem::remove(folder.path() / "res/tiles.images.bin");
  std::filesystem::create_directory(folder.path() / "res/tiles.images.bin");
  ASSERT_TRUE(Stage::LoadTileAtlas());
  EXPECT_EQ(Stage::GetTileAtlas().pages[0].width, 4) << "from the page's own header";
  EXPECT_EQ(Stage::TileAtlasPageFaults(),
            std::vector<std::string>{
                "res/tiles.images.bin: cannot be read; each page's header is read from its file"});
  Stage::FreeTileAtlas();
  atlastest::UnmountAll();
}

TEST(HandMadeAtlas, IncludeChainsDeeperThanTheLimitAreRefused) {
  // The length counts the images in the chain, the first and last included. A chain of exactly
  // kMaxIncludeDepth images must load and one five longer must not, so the limit itself is
  // allowed.
  for (const int length : {Stage::kMaxIncludeDepth, Stage::kMaxIncludeDepth + 5}) {
    TempFolder folder;
    AtlasWriter w;
    for (int i = 0; i < length; ++i) {
      char name[16];
      // Names must be in ascending order, and the zero padding keeps them so: i010.png comes after
      // i009.png, while unpadded i10.png would sort before i9.png.
      std::snprintf(name, sizeof name, "i%03d.png", i);
      w.names.push_back(name);
      Entry e{0, 0, 1, 1, 1, 1, {}};
      // Each image includes the next and the last has no operations, so the chain ends without a
      // loop and its depth is the one thing that can be refused. With no quads, the atlas needs no
      // pages either.
      if (i + 1 < length) e.ops = {4, static_cast<uint16_t>(i + 1)};
      w.entries.push_back(e);
    }
    w.Write(folder.path() / "res");
    atlastest::MountApp(folder.path());
    EXPECT_EQ(Stage::LoadTileAtlas(), length <= Stage::kMaxIncludeDepth) << length;
    Stage::FreeTileAtlas();
    atlastest::UnmountAll();
  }
}

}  // namespace
