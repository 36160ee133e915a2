// Every operation code of the atlas drawn into a real frame and probed, plus
// pages past 255 and references that upload and free page textures.
#include <gtest/gtest.h>

#include "framework/graphics.h"
#include "framework/image_io.h"
#include "framework/tiles_atlas.h"
#include "tests/framework/atlas_test_support.h"

namespace {

using atlastest::kBlue;
using atlastest::kCyan;
using atlastest::kGreen;
using atlastest::kGrey;
using atlastest::kRed;
using atlastest::kYellow;
using atlastest::Rgba;

uint64_t gClockMs = 0;
uint64_t TestClock() {
  return gClockMs;
}

struct Probe {
  int dx, dy;
  Rgba colour;
};

struct OpCase {
  const char* image;
  std::vector<Probe> probes;  // relative to the image's top-left corner
  int slack = 0;              // lines: the colour within this many pixels
};

const Rgba kAddedRed{255, 64, 64, 255};

const OpCase kOpCases[] = {
    {"ops/00_quad.png", {{2, 2, kRed}, {13, 2, kGreen}, {2, 13, kBlue}, {13, 13, kYellow}}},
    {"ops/01_mirror_x.png", {{2, 2, kGreen}, {13, 2, kRed}, {2, 13, kYellow}, {13, 13, kBlue}}},
    {"ops/02_mirror_y.png", {{2, 2, kBlue}, {13, 2, kYellow}, {2, 13, kRed}, {13, 13, kGreen}}},
    {"ops/03_offset.png", {{9, 5, kRed}, {15, 11, kRed}, {6, 6, kGrey}}},
    {"ops/04_include.png", {{4, 4, kRed}, {11, 11, kRed}, {3, 4, kGrey}, {12, 11, kGrey}}},
    {"ops/05_timed.png", {{7, 7, kRed}}},
    {"ops/06_color.png", {{6, 6, kGreen}, {9, 9, kGreen}, {5, 5, kGrey}}},
    {"ops/07_nothing.png", {{7, 7, kRed}}},
    {"ops/08_nothing.png", {{7, 7, kRed}}},
    {"ops/09_nothing.png", {{7, 7, kRed}}},
    {"ops/10_line.png", {{1, 3, kRed}, {13, 3, kRed}, {7, 8, kGrey}}, 1},
    {"ops/11_fill.png", {{2, 2, kBlue}, {9, 5, kBlue}, {10, 5, kGrey}, {5, 6, kGrey}}},
    {"ops/12_frame.png",
     {{5, 0, kYellow}, {0, 5, kYellow}, {9, 5, kYellow}, {5, 9, kYellow}, {5, 5, kGrey}},
     1},
    {"ops/13_nothing.png", {{7, 7, kRed}}},
    {"ops/14_nothing.png", {{7, 7, kRed}}},
    {"ops/15_mode.png", {{3, 3, kAddedRed}, {9, 9, kGrey}}},
    {"ops/16_skip.png", {{7, 7, kRed}}},
    {"ops/17_unknown.png", {{7, 7, kRed}}},
};

class AtlasOps : public atlastest::AtlasFrame {
 protected:
  void TearDown() override {
    Stage::SetAtlasClock(nullptr);
    AtlasFrame::TearDown();
  }
  // The colour at the point, or within slack pixels of it.
  void ExpectNear(int x, int y, const Rgba& want, int slack, const std::string& what) {
    for (int dy = -slack; dy <= slack; ++dy) {
      for (int dx = -slack; dx <= slack; ++dx) {
        if (gltest::Near(At(x + dx, y + dy), want, atlastest::kTolerance)) return;
      }
    }
    ExpectPixel(x, y, want, what);
  }
};

TEST_F(AtlasOps, EveryOperationCodeDraws) {
  gClockMs = 0;
  Stage::SetAtlasClock(TestClock);
  Stage::Graphics g;
  int column = 0;
  std::vector<std::pair<const OpCase*, Stage::TRect<int>>> placed;
  for (const OpCase& c : kOpCases) {
    Stage::Image* image = Tile(c.image);
    ASSERT_NE(image, nullptr);
    const int x = 10 + (column % 10) * 30, y = 10 + (column / 10) * 30;
    g.DrawImage(image, x, y);
    placed.push_back({&c, Stage::TRect<int>(x, y, 16, 16)});
    ++column;
  }
  Snap();
  for (const auto& [c, at] : placed) {
    for (const Probe& p : c->probes) {
      if (c->slack && (p.colour.r != kGrey.r || p.colour.b != kGrey.b)) {
        ExpectNear(at.x + p.dx, at.y + p.dy, p.colour, c->slack, c->image);
      } else {
        ExpectPixel(at.x + p.dx, at.y + p.dy, p.colour, c->image);
      }
    }
  }
}

TEST_F(AtlasOps, TimedVisibilityFollowsTheClock) {
  Stage::SetAtlasClock(TestClock);
  Stage::Graphics g;
  Stage::Image* image = Tile("ops/05_timed.png");
  // a = 0, b = 500, c = 2: shown during even half-seconds, hidden during odd ones.
  const uint64_t times[] = {0, 499, 500, 999, 1000, 1700};
  for (size_t i = 0; i < std::size(times); ++i) {
    gClockMs = times[i];
    g.DrawImage(image, 10 + static_cast<int>(i) * 20, 10);
  }
  Snap();
  for (size_t i = 0; i < std::size(times); ++i) {
    const bool shown = (times[i] / 500) % 2 == 0;
    ExpectPixel(17 + static_cast<int>(i) * 20, 17, shown ? kRed : kGrey, "t=" + std::to_string(times[i]));
  }
}

TEST_F(AtlasOps, PagesUploadOnDrawAndFreeWhenUnreferenced) {
  Stage::Image* combo = Tile("combo.png");
  Stage::Texture* page = Stage::Image::GetFirstQuad(combo, nullptr);
  ASSERT_NE(page, nullptr);
  EXPECT_EQ(page->glName, 0u) << "nothing is uploaded at load";
  const uint32_t before = Stage::GetTextureMemoryTotal();
  Stage::Graphics g;
  g.DrawImage(combo, 40, 40);
  EXPECT_NE(page->glName, 0u);
  EXPECT_GE(Stage::GetTextureMemoryTotal(), before + 32 * 32 * 4);
  EXPECT_EQ(page->bits->GetPixels(), nullptr) << "pixels are dropped after the upload";
  Snap();
  ExpectPixel(44, 44, kRed, "included red");
  ExpectPixel(52, 46, atlastest::kWhite, "included white, offset by 6");
  // The last reference dropped: the page is unloaded.
  Stage::Image::Release(combo);
  EXPECT_EQ(page->refCount, 0);
  EXPECT_EQ(page->glName, 0u);
  EXPECT_EQ(Stage::GetTextureMemoryTotal(), before);
  g.DrawImage(combo, 40, 80);
  EXPECT_NE(page->glName, 0u) << "uploaded again by the next draw";
  Snap();
  ExpectPixel(44, 84, kRed, "redrawn");
}

// After a scene: the pages the next frame did not draw from are unloaded,
// though still referenced, and come back with their next draw; the pages it
// drew from stay.
TEST_F(AtlasOps, APageSweepUnloadsOnlyThePagesTheNextFrameDidNotDraw) {
  Stage::Image* kept = Tile("quad.png");     // page 0
  Stage::Image* dropped = Tile("white.png");  // page 1
  Stage::Texture* keptPage = Stage::Image::GetFirstQuad(kept, nullptr);
  Stage::Texture* droppedPage = Stage::Image::GetFirstQuad(dropped, nullptr);
  ASSERT_TRUE(keptPage && droppedPage && keptPage != droppedPage);
  Stage::Graphics g;
  g.DrawImage(kept, 10, 10);
  g.DrawImage(dropped, 60, 10);
  ASSERT_NE(keptPage->glName, 0u);
  ASSERT_NE(droppedPage->glName, 0u);
  const uint32_t uploaded = Stage::GetTextureMemoryTotal();
  const uint32_t pageBytes = droppedPage->uploadedBytes;
  const int droppedReferences = droppedPage->refCount;

  Stage::BeginPageSweep();
  g.DrawImage(kept, 10, 40);  // the next frame draws only page 0
  EXPECT_EQ(Stage::FinishPageSweep(), pageBytes);
  EXPECT_NE(keptPage->glName, 0u);
  EXPECT_EQ(droppedPage->glName, 0u);
  EXPECT_EQ(droppedPage->refCount, droppedReferences) << "references are not the sweep's";
  EXPECT_EQ(Stage::GetTextureMemoryTotal(), uploaded - pageBytes);
  EXPECT_EQ(Stage::FinishPageSweep(), 0u) << "nothing more to give back";

  g.DrawImage(dropped, 60, 40);
  EXPECT_NE(droppedPage->glName, 0u) << "uploaded again by its next draw";
  Snap();
  const int middleX = 60 + Stage::Image::GetWidth(dropped) / 2, middleY = 40 + Stage::Image::GetHeight(dropped) / 2;
  ExpectPixel(middleX, middleY, atlastest::kWhite, "redrawn from the uploaded page");
  Stage::Image::Release(kept);
  Stage::Image::Release(dropped);
}

TEST_F(AtlasOps, MirroredAndTrimmedImagesLandInTheirFrame) {
  Stage::Graphics g;
  g.DrawImage(Tile("mirrored.png"), 100, 100);
  g.DrawImage(Tile("trimmed.png"), 140, 100);
  Snap();
  ExpectPixel(102, 102, kGreen, "mirrored include, top-left");
  ExpectPixel(113, 102, kRed, "mirrored include, top-right");
  ExpectPixel(145, 107, kCyan, "trimmed block");
  ExpectPixel(142, 107, kGrey, "left of the trim");
  ExpectPixel(145, 104, kGrey, "above the trim");
}

// Word 0x0140 is a quad on page 257: a hand-made atlas whose 258th page line
// names a real page.
TEST(AtlasPages, Page257FromItsTenBitIndex) {
  // Where the quadrants image lies on its page in the fixture atlas.
  atlastest::MountApp(atlastest::FixtureDir() / "app");
  ASSERT_TRUE(Stage::LoadTileAtlas());
  Stage::Image* quad = Stage::FindTile("res/quad.png");
  ASSERT_NE(quad, nullptr);
  Stage::TRect<int> where;
  const Stage::Texture* quadPage = Stage::Image::GetFirstQuad(quad, &where);
  const int pageIndex = static_cast<int>(quadPage - Stage::GetTileAtlas().pages);
  Stage::FreeTileAtlas();
  atlastest::TempFolder folder;
  const std::filesystem::path res = folder.path() / "res";
  atlastest::AtlasWriter w;
  w.names = {"p.png"};
  w.entries = {
      {-8, -8, 16, 16, 16, 16, {0x0140, static_cast<uint16_t>(where.x), static_cast<uint16_t>(where.y)}}};
  for (int i = 0; i < 257; ++i) w.pages.push_back("missing.pvr");
  w.pages.push_back("page.pvr");
  w.Write(res);
  char pageName[32];
  std::snprintf(pageName, sizeof pageName, "app/res/tiles/page%03d.pvr", pageIndex);
  std::filesystem::copy_file(atlastest::FixtureDir() / pageName, res / "page.pvr");
  atlastest::MountApp(folder.path());
  {
    gltest::Frame frame(480, 320, 480, 320);
    ASSERT_TRUE(frame.ok());
    ASSERT_TRUE(Stage::LoadTileAtlas());
    Stage::Image* p = Stage::FindTile("res/p.png");
    ASSERT_NE(p, nullptr);
    EXPECT_EQ(Stage::Image::GetFirstQuad(p, nullptr), &Stage::GetTileAtlas().pages[257]);
    EXPECT_EQ(Stage::GetTileAtlas().pages[257].refCount, 1);
    frame.renderer->FillRect(Stage::TRect<int>(0, 0, 480, 320), Color(64, 64, 64, 255), 0);
    Stage::Graphics g;
    g.DrawImage(p, 20, 20);
    const auto pixels = frame.ReadWindow();
    const Rgba got = frame.Pixel(pixels, 22, 22);
    EXPECT_TRUE(gltest::Near(got, kRed, atlastest::kTolerance)) << "page 257 drew " << gltest::Describe(got);
    Stage::FreeTileAtlas();
  }
  atlastest::UnmountAll();
}

}  // namespace

namespace {

// Parts of images made of includes (cel drawing): the included pixels stay
// where they are in the whole image, mirrored or not.
TEST_F(AtlasOps, PartsOfImagesWithIncludes) {
  Stage::Graphics g;
  // combo.png: red at 4..11 (both axes), white at x 12..15, y 6..9.
  g.DrawImageSrcRect(Tile("combo.png"), 100, 100, Stage::TRect<int>(8, 4, 8, 8));
  // mirrored.png: the quadrants flipped left to right.
  g.DrawImageSrcRect(Tile("mirrored.png"), 140, 100, Stage::TRect<int>(0, 0, 8, 8));
  g.DrawImageSrcRect(Tile("mirrored.png"), 160, 100, Stage::TRect<int>(8, 8, 8, 8));
  g.DrawImageSrcRect(Tile("mirrored.png"), 180, 100, Stage::TRect<int>(4, 0, 8, 8));
  Snap();
  ExpectPixel(101, 101, kRed, "combo part: red");
  ExpectPixel(105, 103, atlastest::kWhite, "combo part: white");
  ExpectPixel(105, 107, kGrey, "combo part: below the white");
  ExpectPixel(108, 101, kGrey, "combo part: past the source");
  ExpectPixel(143, 103, kGreen, "mirrored top-left quadrant");
  ExpectPixel(147, 107, kGreen, "mirrored top-left quadrant, inner corner");
  ExpectPixel(163, 103, kBlue, "mirrored bottom-right quadrant");
  ExpectPixel(181, 103, kGreen, "straddling part: green half");
  ExpectPixel(186, 103, kRed, "straddling part: red half");
}

}  // namespace

namespace {

// Images whose first quad is their own (trimmed) or an included one, with
// points of the image that the quad covers.
struct FirstQuadCase {
  const char* image;
  Rgba colour;
  std::vector<std::pair<int, int>> inside, outside;
};

const FirstQuadCase kFirstQuadCases[] = {
    {"trimmed.png", kCyan, {{4, 6}, {13, 11}}, {{3, 6}, {14, 11}, {4, 5}, {13, 12}}},
    {"ops/04_include.png", kRed, {{4, 4}, {11, 11}}, {{3, 3}, {12, 12}}},
    {"ops/03_offset.png", kRed, {{8, 4}, {15, 11}}, {{7, 4}, {8, 3}}},
};

// Triangles textured across the whole image take each point's pixel from
// where the image's first quad draws it.
TEST_F(AtlasOps, TexturedTrianglesMapTheFirstQuadWhereItIsDrawn) {
  Stage::Graphics g;
  int x = 10;
  for (const FirstQuadCase& c : kFirstQuadCases) {
    Stage::Image* image = Tile(c.image);
    ASSERT_NE(image, nullptr) << c.image;
    const float fx = static_cast<float>(x), w = static_cast<float>(image->width),
                h = static_cast<float>(image->height);
    const Stage::TriangleVertex triangles[6] = {{fx, 10, 0, 0, 0},         {fx + w, 10, 1, 0, 0},
                                                {fx, 10 + h, 0, 1, 0},     {fx + w, 10, 1, 0, 0},
                                                {fx + w, 10 + h, 1, 1, 0}, {fx, 10 + h, 0, 1, 0}};
    g.DrawTriangles(image, triangles, 2);
    x += 30;
  }
  Snap();
  x = 10;
  for (const FirstQuadCase& c : kFirstQuadCases) {
    for (const auto& [px, py] : c.inside) ExpectPixel(x + px, 10 + py, c.colour, c.image);
    x += 30;
  }
}

// The pixels read back for the desktop pointer: the first quad's pixels where
// the image draws them, clear around them.
TEST_F(AtlasOps, ReadPixelsPutsTheFirstQuadWhereItIsDrawn) {
  for (const FirstQuadCase& c : kFirstQuadCases) {
    SCOPED_TRACE(c.image);
    Stage::Image* image = Tile(c.image);
    ASSERT_NE(image, nullptr);
    std::vector<uint8_t> rgba;
    ASSERT_TRUE(Stage::Image::ReadPixels(image, &rgba));
    ASSERT_EQ(rgba.size(), static_cast<size_t>(image->width * image->height * 4));
    const auto pixel = [&](int px, int py) {
      const uint8_t* p = &rgba[static_cast<size_t>((py * image->width + px) * 4)];
      return Rgba{p[0], p[1], p[2], p[3]};
    };
    for (const auto& [px, py] : c.inside)
      EXPECT_TRUE(gltest::Near(pixel(px, py), c.colour, 0))
          << px << "," << py << ": " << gltest::Describe(pixel(px, py));
    for (const auto& [px, py] : c.outside) EXPECT_EQ(pixel(px, py).a, 0) << px << "," << py;
  }
}

}  // namespace
