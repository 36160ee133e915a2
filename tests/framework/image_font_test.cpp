// Image fonts measured and laid out without drawing: layer choice by point
// size and tags, metrics, advances, tags, a layer's colour, copies and the
// glyph limit.
#include "framework/image_font.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "framework/graphics.h"
#include "framework/sys_font.h"
#include "tests/framework/font_test_support.h"

namespace {

// Layers without images: measured and placed, never drawn (their sizes are
// not bounded by glyphs they do not have: GlyphlessFontData).
constexpr const char* kLayeredFont =
    "SetDefaultPointSize 12;\n"
    "SetCharMap ('a') ('b');\n"
    "CreateLayer Small; LayerPointRange Small 1 11; LayerSetAscent Small 5;\n"
    "  LayerSetCharWidths Small ('b', 'c') (3, 3);\n"
    "CreateLayer Base; LayerPointRange Base 12 -1; LayerSetAscent Base 10; LayerSetAscentPadding Base 2;\n"
    "  LayerSetLineSpacingOffset Base -1; LayerSetSpacing Base 1; LayerSetCharWidths Base ('b', 'c') (6, "
    "7);\n"
    "CreateLayer Bold; LayerRequireTags Bold ('bold'); LayerSetAscent Bold 11; LayerSetAscentPadding Bold "
    "1;\n"
    "  LayerSetLineSpacingOffset Bold 3; LayerSetCharWidths Bold ('b', 'c') (8, 2);\n"
    "CreateLayer Outline; LayerExcludeTags Outline ('plain'); LayerSetAscent Outline 4;\n"
    "  LayerSetAscentPadding Outline 4; LayerSetCharWidths Outline ('b') (1);\n";

// Loads the layered descriptor afresh for each test, so tags, scale and spacing set in one test do
// not reach the next.
class ImageFontTest : public ::testing::Test {
 protected:
  // The data goes in as a bare pointer and the font counts itself as one user of it (refCount is 1
  // with a single font). A failed load stops here with the first report, and the test body does
  // not run with a null font.
  void SetUp() override {
    folder.Write("res/layered.txt", kLayeredFont);
    auto* data = new fonttest::GlyphlessFontData();
    data->Load(nullptr, "res/layered.txt");
    ASSERT_TRUE(data->initialized) << (data->reports.empty() ? "" : data->reports[0]);
    font = std::make_unique<Stage::ImageFont>(data);
  }
  // Names the chosen layers in the order the font holds them, by finding each active layer's base
  // layer in the data's map. Prepare comes first, so that the list answers to the tags and point
  // size just set. The map's names are in upper case, whatever case the descriptor used.
  std::vector<std::string> ActiveNames() {
    font->Prepare();
    std::vector<std::string> names;
    for (const auto& active : font->activeLayers) {
      for (const auto& [name, layer] : font->fontData->layerMap) {
        if (layer == active.baseLayer) names.push_back(name);
      }
    }
    return names;
  }

  // Declared before the font and so destroyed after it.
  fonttest::MountedFolder folder;
  std::unique_ptr<Stage::ImageFont> font;
};

// At 12 Small (1 to 11) is out, and Base is in, its upper bound of -1 leaving the range open.
// Outline has no range and is in until the tag "plain" shuts it out; Bold waits for its tag.
TEST_F(ImageFontTest, LayersFollowPointSizeAndTags) {
  EXPECT_EQ(font->GetPointSize(), 12);
  EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"BASE", "OUTLINE"}));
  EXPECT_TRUE(font->AddTag("bold"));
  EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"BASE", "BOLD", "OUTLINE"}));
  EXPECT_TRUE(font->AddTag("Plain"));
  EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"BASE", "BOLD"}));
  EXPECT_TRUE(font->RemoveTag("BOLD"));
  // "Plain" is still set, so Outline stays out here and at size 0 below, where neither Small (from
  // 1) nor Base (from 12) applies. With no layer left, width and height are 0.
  font->SetPointSize(8);
  EXPECT_EQ(ActiveNames(), (std::vector<std::string>{"SMALL"}));
  font->SetPointSize(0);
  EXPECT_TRUE(ActiveNames().empty());
  EXPECT_EQ(font->StringWidth("bc"), 0);
  EXPECT_EQ(font->GetHeight(), 0);
}

// All three layers are active: ascents 10, 11 and 4, ascent paddings 2, 1 and 4. The scale
// multiplies the combined values, 11 to 22 and 1 to 2, once Prepare has run again.
TEST_F(ImageFontTest, MetricsCombineTheActiveLayers) {
  font->AddTag("bold");
  font->Prepare();
  EXPECT_EQ(font->GetAscent(), 11);        // the largest
  EXPECT_EQ(font->GetAscentPadding(), 1);  // the first (2), then the smallest
  // The larger of Base's -1 and Bold's 3; added to a height of 0 it also gives the line spacing of
  // 3 below.
  EXPECT_EQ(font->GetLineSpacingOffset(), 3);
  EXPECT_EQ(font->GetHeight(), 0);  // no glyph rectangles: no layer height
  EXPECT_EQ(font->GetLineSpacing(), 3);
  font->SetScale(2.0f);
  font->Prepare();
  EXPECT_EQ(font->GetAscent(), 22);
  EXPECT_EQ(font->GetAscentPadding(), 2);
}

TEST_F(ImageFontTest, AdvancesTakeTheWidestLayerAndMappedCharacters) {
  // 'a' maps to 'b'. Base: 6 and 7 with spacing 1 after the first; Outline: 1.
  EXPECT_EQ(font->CharWidth('a'), 6);
  // The second argument is the character before: having one adds Base's spacing of 1 to the 7 of
  // 'c'.
  EXPECT_EQ(font->CharWidthKern('c', 'a'), 1 + 7);
  EXPECT_EQ(font->StringWidth("ac"), 6 + 8);
  // The font's own spacing adds to the layer's, so each 'c' after the first character takes 2 + 1
  // + 7 = 10.
  font->spacing = 2;
  EXPECT_EQ(font->StringWidth("acc"), 6 + 10 + 10);
  font->AddTag("bold");
  EXPECT_EQ(font->StringWidth("ab"), 8 + 2 + 8);  // Bold's 8 beats Base's 1 + 2 + 6
  font->SetScale(2.0f);
  // Base's 7 doubled beats Bold's 2 doubled. A lone character has no one before it, so no spacing
  // counts.
  EXPECT_EQ(font->CharWidth('c'), 14);
}

// The y given is the baseline: a glyph's top is y less its layer's scaled ascent, 20 - 10 = 10 for
// Base and 20 - 20 = 0 at scale 2. Rectangles are listed character by character, with the layers
// in order within each, and are empty in size because the layers have no images.
TEST_F(ImageFontTest, DrawingPlacesGlyphsAndReportsTheAdvance) {
  Stage::Graphics g;
  std::vector<Stage::TRect<int>> rects;
  int width = -1;
  font->DrawStringEx(&g, 10.0f, 20.0f, "ac", Color(255, 255, 255, 255), {}, &rects, &width);
  EXPECT_EQ(width, 6 + 8);
  ASSERT_EQ(rects.size(), 4u);                           // two layers, two characters
  EXPECT_EQ(rects[0], Stage::TRect<int>(10, 10, 0, 0));  // Base: ascent 10
  EXPECT_EQ(rects[1], Stage::TRect<int>(10, 16, 0, 0));  // Outline: ascent 4
  // Base's 'c': 10 + 6 for the 'a' + 1 of spacing.
  EXPECT_EQ(rects[2], Stage::TRect<int>(17, 10, 0, 0));  // spacing follows a glyph with a successor
  font->SetScale(2.0f);
  // The same vector is passed again: the call replaces the earlier rectangles, so index 0 is the
  // new first glyph.
  font->DrawStringEx(&g, 10.0f, 20.0f, "ac", Color(255, 255, 255, 255), {}, &rects, &width);
  EXPECT_EQ(width, 12 + 16);
  EXPECT_EQ(rects[0], Stage::TRect<int>(10, 0, 0, 0));
  EXPECT_EQ(g.GetColor(), Color(0, 0, 0, 255));  // restored
  EXPECT_FALSE(g.GetColorizeImages());
}

// Characters past the limit add nothing to the reported width. Each of the 4096 counts 7 + 1, the
// last one too, since a further character follows it in the text.
TEST_F(ImageFontTest, AtMost4096GlyphRecordsPerCall) {
  font->AddTag("plain");  // Base only: one record per character
  Stage::Graphics g;
  int width = 0;
  font->DrawStringEx(&g, 0.0f, 0.0f, std::string(5000, 'c'), Color(), {}, nullptr, &width);
  EXPECT_EQ(width, 4096 * 8);
}

// Adding reports whether the tag was new and removing whether it was there; both compare without
// regard to case.
TEST_F(ImageFontTest, TagsAreHeldOnceInUpperCase) {
  EXPECT_TRUE(font->AddTag("glow"));
  EXPECT_FALSE(font->AddTag("glow"));
  EXPECT_FALSE(font->AddTag("GLOW"));
  EXPECT_TRUE(font->HasTag("Glow"));
  EXPECT_EQ(font->tags, std::vector<std::string>{"GLOW"});
  EXPECT_FALSE(font->RemoveTag("none"));
  EXPECT_TRUE(font->RemoveTag("glow"));
  EXPECT_TRUE(font->tags.empty());
}

// A layer's multiplier scales the text's colour over 255 (128 halves white to
// 128) and its adder lifts it, up to 255.
TEST(ImageFontColours, ALayerMultipliesTheTextColourOver255AndAddsItsAdder) {
  // In the last row green is 200 * 51 / 255 = 40, alpha 255 * 153 / 255 = 153, and red is 0 from
  // the multiplier plus 10. In the second, red would be 300 and stops at 255.
  const struct {
    Color text, multiplier, adder, drawn;
  } cases[] = {
      {{255, 255, 255, 255}, {128, 128, 128, 128}, {0, 0, 0, 0}, {128, 128, 128, 128}},
      {{100, 100, 100, 255}, {255, 255, 255, 255}, {200, 0, 155, 0}, {255, 100, 255, 255}},
      {{255, 64, 0, 200}, {255, 255, 255, 255}, {0, 0, 0, 0}, {255, 64, 0, 200}},
      {{200, 200, 200, 255}, {0, 51, 255, 153}, {10, 0, 0, 0}, {10, 40, 200, 153}},
  };
  for (const auto& c : cases) {
    const Color drawn = Stage::LayerGlyphColor(c.text, c.multiplier, c.adder);
    EXPECT_EQ(drawn, c.drawn) << c.text.r << "," << c.text.g << "," << c.text.b << "," << c.text.a;
  }
}

// The copy takes over the tags and the prepared layers, so it has three active without a Prepare
// of its own. Later changes to it leave the first font as it was.
TEST_F(ImageFontTest, CopiesShareTheDataAndKeepTheirOwnState) {
  font->AddTag("bold");
  font->Prepare();
  std::unique_ptr<Stage::Font> copy(font->Duplicate());
  auto* image = static_cast<Stage::ImageFont*>(copy.get());
  EXPECT_EQ(image->fontData, font->fontData);
  EXPECT_EQ(font->fontData->refCount, 2);
  EXPECT_EQ(image->activeLayers.size(), 3u);
  EXPECT_EQ(image->StringWidth("ab"), font->StringWidth("ab"));
  image->SetPointSize(8);
  // The copy still has "bold", but Small's 3 beats Bold's 2 for 'c' at this size.
  EXPECT_EQ(image->StringWidth("cc"), 3 + 3);
  EXPECT_EQ(font->StringWidth("cc"), 7 + 1 + 7);
  EXPECT_EQ(font->GetDefine("anything"), "");
  EXPECT_EQ(image->GetDefaultPointSize(), 12);
  copy.reset();
  EXPECT_EQ(font->fontData->refCount, 1);
}

// Layer A is complete before the broken command, yet the font gets no active layer from it. The
// data object exists even after a failed load, for a broken and for a missing file, so its flag
// can be read.
TEST(ImageFontFailure, BadDescriptorLeavesAnEmptyFont) {
  fonttest::MountedFolder folder;
  folder.Write("res/bad.txt", "CreateLayer A; LayerSetAscent A 3; Broken (;\n");
  Stage::ImageFont font(nullptr, "res/bad.txt");
  EXPECT_FALSE(font.fontData->initialized);
  EXPECT_TRUE(font.activeLayers.empty());
  EXPECT_EQ(font.StringWidth("AAA"), 0);
  Stage::Graphics g;
  // Starts at -1 so that a 0 afterwards shows the call wrote it.
  int width = -1;
  font.DrawStringEx(&g, 0, 0, "AAA", Color(), {}, nullptr, &width);
  EXPECT_EQ(width, 0);
  Stage::ImageFont missing(nullptr, "res/none.txt");
  EXPECT_FALSE(missing.fontData->initialized);
}

// (A descriptor of the content with such sizes is refused as it loads,
// FontDataTest.ASizeOutOfTheRangeItsGlyphsGiveIsAnError; the arithmetic
// stays in range without that check all the same.)
TEST(ImageFontExtremes, HugeDescriptorValuesStayInRange) {
  fonttest::MountedFolder folder;
  folder.Write(
      "res/huge.txt",
      "CreateLayer A; LayerSetAscent A -2147483648; LayerSetOffset A (2147483647, 2147483647);\n"
      "LayerSetSpacing A 2147483647; LayerSetBaseOrder A 2147483647;\n"
      "LayerSetCharWidths A ('x') (2147483647); LayerSetCharOffsets A ('x') ((2147483647, -2147483648));\n"
      "LayerSetColorMult A (1000000, 1, 1, 1); LayerSetColorAdd A (1000000, 0, 0, 0);\n");
  auto* data = new fonttest::GlyphlessFontData();
  data->Load(nullptr, "res/huge.txt");
  ASSERT_TRUE(data->initialized);
  Stage::ImageFont font(data);
  // Width, layer spacing and font spacing are now each the largest int; their sum has to stop at
  // that value instead of wrapping round to a negative width.
  font.spacing = 2147483647;
  EXPECT_EQ(font.StringWidth("xxxx"), 2147483647);
  Stage::Graphics g;
  int width = 0;
  std::vector<Stage::TRect<int>> rects;
  // At scale 3 the products exceed an int as well. Positions are not checked, just that each of
  // the three characters still gets its rectangle.
  for (float scale : {1.0f, 3.0f}) {
    font.SetScale(scale);
    font.DrawStringEx(&g, 0.0f, 0.0f, "xxx", Color(255, 255, 255, 255), {}, &rects, &width);
    EXPECT_EQ(rects.size(), 3u);
  }
  // A 1 with 400 zeros is beyond the range of a double (about 1.8e308), so the number is refused
  // as the descriptor loads.
  folder.Write("res/nan.txt",
               "CreateLayer A; LayerSetColorMult A (1" + std::string(400, '0') + ", 1, 1, 1);\n");
  fonttest::TestFontData bad;
  bad.Load(nullptr, "res/nan.txt");
  EXPECT_FALSE(bad.initialized);
  EXPECT_EQ(bad.error, "Invalid Paramater Type");
}

// A system font measures as 0 for text, height and line spacing, and so does its copy.
TEST(SysFontTest, HasNoGlyphs) {
  Stage::SysFont font("SansSerif", 12);
  EXPECT_EQ(font.StringWidth("text"), 0);
  EXPECT_EQ(font.GetHeight(), 0);
  std::unique_ptr<Stage::Font> copy(font.Duplicate());
  EXPECT_EQ(copy->GetLineSpacing(), 0);
}

}  // namespace
