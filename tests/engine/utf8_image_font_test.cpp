/*
 * Tests the UTF-8 font from two sides. Descriptor files go through a mounted temporary folder, to
 * show what is parsed, reported and refused; measuring, decoding and tags use font data filled in
 * by hand, since the descriptor commands create no glyphs. Text is decoded to code points, looked
 * up in the glyph map and summed with kerning from the active layers. Copies of a font share one
 * reference-counted data object.
 */
#include "engine/utf8_image_font.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/kd_file.h"

namespace {

class CapturingFontData : public Orix::FontData {
 public:
  std::vector<std::string> reports;

 protected:
  // Keeps the reports in a list, so a test can check their number and exact wording.
  void ReportError(const std::string& report) override { reports.push_back(report); }
};

// A descriptor written into a temporary folder mounted as the application.
class Utf8FontTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Earlier mounts are dropped first, so the file can be found only in the folder made here.
    mountRemoveAll();
    // mkdtemp writes the final name over the X characters, so the pattern has to be a writable
    // array and not a pointer to a literal.
    char pattern[] = "/tmp/al_utf8font_XXXXXX";
    root_ = mkdtemp(pattern);
    ASSERT_NE(mountAdd(fileMountInit, root_.c_str()), nullptr);
  }
  void TearDown() override {
    mountRemoveAll();
    std::filesystem::remove_all(root_);
  }
  // Returns the data even when parsing failed, so the caller can look at the reports. The callers
  // hand it to a font, which then holds a reference to it.
  CapturingFontData* Load(const std::string& text) {
    std::filesystem::create_directories(root_ / "res");
    std::ofstream(root_ / "res/ui.utf8.txt", std::ios::binary) << text;
    auto* data = new CapturingFontData();
    data->Load(nullptr, "res/ui.utf8.txt");
    return data;
  }

  std::filesystem::path root_;
};

TEST_F(Utf8FontTest, AcceptsEveryCommandAndMeasuresNothing) {
  Orix::ImageFontUTF font(Load("SetDefaultPointSize 12;\nAnyCommand (1, 2) 'x';\nDefine Size (3, 4);\n"));
  EXPECT_TRUE(font.IsLoaded());
  EXPECT_EQ(font.GetPointSize(), 0);  // no command sets the size
  EXPECT_EQ(font.StringWidth("Hello, w\xC3\xB6rld"), 0);
  EXPECT_EQ(font.CharWidth('a'), 0);
  EXPECT_EQ(font.GetHeight(), 0);
  EXPECT_EQ(font.GetDefine("size"), "");  // even "Define" stores nothing
  font.DrawString(nullptr, 0, 0, "text", Color(), Stage::TRect<int>());
}

TEST_F(Utf8FontTest, SyntaxErrorIsReportedAndTheFontIsNotLoaded) {
  CapturingFontData* data = Load("Good 1;\nBad (1, 2\n");
  Orix::ImageFontUTF font(data);
  EXPECT_FALSE(font.IsLoaded());
  ASSERT_EQ(data->reports.size(), 1u);
  // The report names the line on which the open list began and quotes it. Its own line breaks are
  // \r\n, while the quoted text keeps its \n.
  EXPECT_EQ(data->reports[0],
            "Font Descriptor Error in res/ui.utf8.txt\r\nUnterminated List on Line 2:\r\n\r\nBad (1, 2\n");
}

TEST_F(Utf8FontTest, MissingFileIsNotLoaded) {
  auto* data = new CapturingFontData();
  data->Load(nullptr, "res/none.utf8.txt");
  Orix::ImageFontUTF font(data);
  EXPECT_FALSE(font.IsLoaded());
  // A missing file differs from a broken one: the font is unusable in both cases, but only a
  // syntax error is reported.
  EXPECT_TRUE(data->reports.empty());
}

// A font whose glyph map and one layer are filled by hand: no descriptor
// command does it.
class GlyphFont : public ::testing::Test {
 protected:
  void SetUp() override {
    data = new Orix::FontData();
    data->initialized = true;
    // The first three entries have to rise by code point, because sortedCount promises that order
    // to the search.
    data->glyphMap.entries = {{'a', 0}, {'b', 1}, {0xE9, 2}, {'c', 3}};
    data->glyphMap.sortedCount = 3;  // 'c' sits in the unsorted tail
    Orix::UtfFontLayer& layer = data->fontLayers.emplace_back();
    layer.glyphs.resize(4);
    layer.glyphs[0].width = 5;
    layer.glyphs[1].width = 6;
    layer.glyphs[2].width = 7;
    layer.glyphs[3].width = 8;
    layer.glyphs[0].kerning.entries = {{'b', -2}};
    layer.glyphs[0].kerning.sortedCount = 1;
    layer.glyphs[0].kerning.defaultValue = 1;
    font = std::make_unique<Orix::ImageFontUTF>(data);
    font->activeLayers.push_back(&layer);
  }

  Orix::FontData* data = nullptr;
  std::unique_ptr<Orix::ImageFontUTF> font;
};

TEST_F(GlyphFont, MeasuresByCodePointWithKerning) {
  EXPECT_EQ(font->StringWidth("a"), 5);
  EXPECT_EQ(font->StringWidth("ab"), 5 + (-2) + 6);
  EXPECT_EQ(font->StringWidth("a\xC3\xA9"), 5 + 1 + 7);  // the kerning map's default
  EXPECT_EQ(font->StringWidth("ba"), 6 + 0 + 5);         // b has no kerning: the default 0
  EXPECT_EQ(font->StringWidth("cz"), 8);                 // z has no glyph
  font->spacing = 3;
  // The spacing is added to the kerning between two glyphs: 5 + 1 + 6 = 12.
  EXPECT_EQ(font->StringWidth("ab"), 5 + (-2 + 3) + 6);
  font->SetScale(2.0f);
  // Scaling doubles the widths and the kerning but not the spacing: 10 - 1 + 12 = 21.
  EXPECT_EQ(font->StringWidth("ab"), 10 + (-4 + 3) + 12);
}

// The tails cover a byte that is never valid, a stray continuation byte, an overlong form, a
// cut-off sequence, a surrogate, the noncharacters U+FFFE and U+FFFF, a value above U+10FFFF and a
// five-byte form. The width stays at 9, that of the first "ab", so the valid letters after the
// tail are not measured either.
TEST_F(GlyphFont, MeasuringStopsAtTheFirstInvalidSequence) {
  // The third byte starts each of these invalid sequences.
  const char* tails[] = {"\xFF",
                         "\x80",
                         "\xC0\xAF",
                         "\xE2\x82",
                         "\xED\xA0\x80",
                         "\xEF\xBF\xBE",
                         "\xEF\xBF\xBF",
                         "\xF4\x90\x80\x80",
                         "\xF8\x88\x80\x80\x80"};
  for (const char* tail : tails) {
    EXPECT_EQ(font->StringWidth(std::string("ab") + tail + "ab"), 5 - 2 + 6) << tail;
  }
  EXPECT_EQ(Orix::ImageFontUTF::ValidPrefixLength("a\xC3\xA9\xFF"), 3u);
}

// The length is at least 1 even for an empty string or a broken sequence, so a loop that advances
// by it keeps moving. A lead byte without its continuation is returned as its own value.
TEST_F(GlyphFont, DecodesOneCodePoint) {
  int length = 0;
  EXPECT_EQ(font->DecodeChar("", &length), 0u);
  EXPECT_EQ(length, 1);
  EXPECT_EQ(font->DecodeChar("\xC3\xA9z", &length), 0xE9u);
  EXPECT_EQ(length, 2);
  EXPECT_EQ(font->DecodeChar("\xF0\x9F\x98\x80", &length), 0x1F600u);
  EXPECT_EQ(length, 4);
  EXPECT_EQ(font->DecodeChar("\xC3", &length), 0xC3u);
  EXPECT_EQ(length, 1);
}

TEST_F(GlyphFont, GlyphMapSearchesSortedPartThenTail) {
  EXPECT_EQ(data->glyphMap.Find('a'), 0);
  EXPECT_EQ(data->glyphMap.Find(0xE9), 2);
  EXPECT_EQ(data->glyphMap.Find('c'), 3);
  EXPECT_EQ(data->glyphMap.Find('q'), -1);
}

TEST_F(GlyphFont, TagsAreHeldOnceInUpperCaseAndCopiesShareTheData) {
  EXPECT_TRUE(font->AddTag("bold"));
  EXPECT_FALSE(font->AddTag("bold"));
  EXPECT_FALSE(font->AddTag("BOLD"));
  EXPECT_TRUE(font->HasTag("Bold"));
  EXPECT_EQ(font->tags, std::vector<std::string>{"BOLD"});
  std::unique_ptr<Stage::Font> copy(font->Duplicate());
  auto* utf = static_cast<Orix::ImageFontUTF*>(copy.get());
  EXPECT_EQ(utf->fontData, data);
  // One reference for each of the two fonts; the copy has also taken over the active layers, or
  // its width below would not be 9.
  EXPECT_EQ(data->refCount, 2);
  EXPECT_EQ(utf->StringWidth("ab"), 9);
  EXPECT_TRUE(font->RemoveTag("bOLD"));
  EXPECT_FALSE(font->RemoveTag("bold"));
}

}  // namespace
