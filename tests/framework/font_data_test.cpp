/*
 * Feeds font descriptor text to the font loader and checks the layers it builds, the defines it
 * resolves and the exact errors it reports. The fixture's tests mostly write the text into a
 * mounted folder, load it from there, and then read the outcome from the data object's flag,
 * reports and layers. The table of bad descriptors takes the same path with an object of its own
 * per case. A data object loads only once, so tests that try several texts replace the fixture's
 * object before each one.
 */
#include "framework/font_data.h"

#include <gtest/gtest.h>

#include <string>

#include "tests/framework/font_test_support.h"

namespace {

class FontDataTest : public ::testing::Test {
 protected:
  // The page is registered under the full path, while the descriptors name just page.png: the
  // loader looks an image up relative to the descriptor's own folder, res/fonts here.
  void SetUp() override {
    page.width = 64;
    page.height = 48;
    data->images["res/fonts/page.png"] = &page;
  }
  // The fixture owns its object outright and deletes it directly, taking no reference. Tests that
  // swap the object must delete the old one and leave a live one here.
  void TearDown() override { delete data; }

  // Load on the data object returns true once the file has been read, even when a command in it
  // was wrong; whether the descriptor was accepted is told by initialized, which is what this
  // returns. A second call on the same object fails the expectation, since the object loads once.
  bool Load(const std::string& text) {
    folder.Write("res/fonts/test.txt", text);
    EXPECT_TRUE(data->Load(nullptr, "res/fonts/test.txt"));
    return data->initialized;
  }
  std::string Reports() const {
    std::string all;
    for (const std::string& report : data->reports) all += report + "\n";
    return all;
  }
  // Uses find, so asking for a missing layer gives null and does not add an empty entry to the
  // map.
  Stage::FontLayer* Layer(const char* name) {
    auto it = data->layerMap.find(name);
    return it == data->layerMap.end() ? nullptr : it->second;
  }

  fonttest::MountedFolder folder;
  // A plain pointer, because the tests that loop over several texts put a fresh object in its
  // place.
  fonttest::TestFontData* data = new fonttest::TestFontData();
  Stage::Image page;
};

// The text mixes cases and quotes on purpose: setcharmap and main must match like SetCharMap and
// Main. The kerning command is given words that no Define made, and the load must still pass, so
// its arguments are not resolved as those of LayerSetOffset are.
TEST_F(FontDataTest, EveryLayerCommandFillsItsField) {
  ASSERT_TRUE(
      Load("SetDefaultPointSize 0x10;\n"
           "setcharmap ('a', 'b') (\"A\", 'B');\n"
           "CreateLayer Main;\n"
           "LayerRequireTags main ('bold', 'Big');\n"
           "LayerExcludeTags Main ('small');\n"
           "LayerPointRange Main 8 -1;\n"
           "LayerSetPointSize Main 16;\n"
           "LayerSetImage Main 'page.png';\n"
           "LayerSetDrawMode Main 1;\n"
           "LayerSetColorMult Main (1, 0.5, 0, 1);\n"
           "LayerSetColorAdd Main (0, 0, 0.2, 0);\n"
           "LayerSetAscent Main 12;\n"
           "LayerSetAscentPadding Main 2;\n"
           "LayerSetLineSpacingOffset Main -1;\n"
           "LayerSetOffset Main (3, -4);\n"
           "LayerSetCharWidths Main ('A', 'B') (7, 8);\n"
           "LayerSetSpacing Main 1;\n"
           "LayerSetCharOffsets Main ('A') ((1, 2));\n"
           "LayerSetImageMap Main ('A', 'B') ((0, 0, 6, 10), (6, 0, 7, 11));\n"
           "LayerSetKerningPairs Main anything (at, all);\n"
           "LayerSetBaseOrder Main -200;\n"
           "LayerSetCharOrders Main ('B') (5);\n"
           "CreateLayerFrom Copy Main;\n"
           "LayerSetAscent Copy 3;\n"))
      << Reports();
  // Written as 0x10 in the text, so numbers may be hexadecimal.
  EXPECT_EQ(data->defaultPointSize, 16);
  EXPECT_EQ(data->charMap[static_cast<unsigned char>('a')], 'A');
  EXPECT_EQ(data->charMap[static_cast<unsigned char>('b')], 'B');
  // A character the map does not mention stands for itself.
  EXPECT_EQ(data->charMap[static_cast<unsigned char>('c')], 'c');
  // One lookup for two layers: Copy takes over the image Main already has.
  EXPECT_EQ(data->lookups, std::vector<std::string>{"res/fonts/page.png"});
  EXPECT_TRUE(data->defines.empty());
  ASSERT_EQ(data->fontLayers.size(), 2u);
  Stage::FontLayer* main = Layer("MAIN");
  ASSERT_EQ(main, data->fontLayers[0].get());
  EXPECT_EQ(main->requiredTags, (std::vector<std::string>{"BOLD", "BIG"}));
  EXPECT_EQ(main->excludedTags, std::vector<std::string>{"SMALL"});
  EXPECT_EQ(main->minPointSize, 8);
  EXPECT_EQ(main->maxPointSize, -1);
  EXPECT_EQ(main->pointSize, 16);
  EXPECT_EQ(main->image, &page);
  EXPECT_EQ(main->drawMode, 1);
  // Channels are given as fractions of 255 and cut down, not rounded: 0.5 gives 127.5 and so 127,
  // while 0.2 gives 51.
  EXPECT_EQ(main->colorMult, Color(255, 127, 0, 255));
  EXPECT_EQ(main->colorAdd, Color(0, 0, 51, 0));
  EXPECT_EQ(main->ascent, 12);
  EXPECT_EQ(main->ascentPadding, 2);
  EXPECT_EQ(main->lineSpacingOffset, -1);
  EXPECT_EQ(main->offset, Stage::TPoint<int>(3, -4));
  EXPECT_EQ(main->spacing, 1);
  EXPECT_EQ(main->baseOrder, -200);
  const Stage::CharData& a = main->chars[static_cast<unsigned char>('A')];
  const Stage::CharData& b = main->chars[static_cast<unsigned char>('B')];
  EXPECT_EQ(a.width, 7);
  EXPECT_EQ(b.width, 8);
  EXPECT_EQ(a.offset, Stage::TPoint<int>(1, 2));
  EXPECT_EQ(a.imageRect, Stage::TRect<int>(0, 0, 6, 10));
  EXPECT_EQ(b.imageRect, Stage::TRect<int>(6, 0, 7, 11));
  EXPECT_EQ(b.order, 5);
  // B is 11 high with no offset and so reaches 11; A's 10 plus its offset of 2 reaches 12 and sets
  // the height.
  EXPECT_EQ(main->defaultHeight, 12);  // A: 10 high, offset 2
  EXPECT_EQ(main->GetHeight(), 12);
  Stage::FontLayer* copy = Layer("COPY");
  ASSERT_NE(copy, nullptr);
  EXPECT_EQ(copy->ascent, 3);
  // The ascent set on Copy after it was made must not reach back into Main.
  EXPECT_EQ(main->ascent, 12);
  EXPECT_EQ(copy->image, &page);
  EXPECT_EQ(copy->requiredTags, main->requiredTags);
  EXPECT_EQ(copy->chars[static_cast<unsigned char>('B')].imageRect, b.imageRect);
  EXPECT_EQ(copy->fontData, data);
  EXPECT_FALSE(data->Load(nullptr, "res/fonts/test.txt"));  // loads once only
}

// An emptied descriptor, or one of comments and defines alone, makes no
// layer: every text in the font would be blank.
TEST_F(FontDataTest, ADescriptorThatCreatesNoLayerIsAnError) {
  for (const char* text : {"", "# a comment\nSetDefaultPointSize 18;\nDefine Chars ('a');\n"}) {
    // A new object for each text, as one that has loaded refuses to load again.
    delete data;
    data = new fonttest::TestFontData();
    EXPECT_FALSE(Load(text)) << text;
    ASSERT_EQ(data->reports.size(), 1u) << text;
    // Searching backwards from position 0 can match only at the very start, so this checks how the
    // report begins and leaves its ending open.
    EXPECT_EQ(data->reports[0].rfind("Font Descriptor Error in res/fonts/test.txt\r\nNo Layer Created", 0),
              0u)
        << data->reports[0];
  }
}

// Every size a descriptor gives, in any order, checked against the glyphs
// it places once the whole file is read: out of the range they give it, the
// font is an error naming the layer, the size and its command (text placed
// far off its line, or a font that draws nothing, would leave every text in
// it blank). The glyphs here are 10 high, the widest rectangle 8.
TEST_F(FontDataTest, ASizeOutOfTheRangeItsGlyphsGiveIsAnError) {
  // Two glyphs, 6 x 10 and 8 x 10. The height limit is therefore 10, and the size limit, the
  // larger of height and width, is 10 as well. The default point size of 12 is set here so that
  // the last cases can make the layer miss it.
  const std::string glyphs =
      "SetDefaultPointSize 12;\n"
      "CreateLayer Main;\n"
      "LayerSetImage Main page.png;\n"
      "LayerSetImageMap Main ('a', 'b') ((0, 0, 6, 10), (6, 0, 8, 10));\n"
      "LayerSetCharWidths Main ('a', 'b') (6, 8);\n";
  const std::string height = ", the height of its glyphs";
  const std::string extent = ", the size of its glyphs";
  // The first case puts many of the sizes exactly on a limit and must pass; each later one breaks
  // a single rule. Colours are checked after scaling, so 6 becomes 6 * 255 = 1530. Shadow inherits
  // Main's glyphs and with them the limit of 10, while Bare has no glyphs, which leaves 0 as its
  // only valid ascent. An upper point size of -1 leaves the range open, so 13 to -1 is a valid
  // range that merely misses the default of 12.
  const struct {
    const char* after;  // commands after the glyphs'
    std::string error;  // empty: none
  } cases[] = {
      {"LayerSetAscent Main 8; LayerSetAscentPadding Main 2; LayerSetLineSpacingOffset Main -10;"
       "LayerSetSpacing Main 10; LayerSetOffset Main (-10, 10); LayerSetCharOffsets Main ('a') ((-1, 10));"
       "LayerPointRange Main 12 12; LayerSetPointSize Main 12; LayerSetColorMult Main (0, 0.5, 1, 1);",
       ""},
      {"LayerSetAscent Main 30000;", "Layer MAIN: the ascent 30000 is not from 0 to 10" + height + " (LayerSetAscent)"},
      {"LayerSetAscent Main -1;", "Layer MAIN: the ascent -1 is not from 0 to 10" + height + " (LayerSetAscent)"},
      {"LayerSetAscent Main 8; LayerSetAscentPadding Main 9;",
       "Layer MAIN: the ascent padding 9 is not from 0 to 8, its ascent (LayerSetAscentPadding)"},
      {"LayerSetLineSpacingOffset Main 11;",
       "Layer MAIN: the line spacing offset 11 is not from -10 to 10" + height + " (LayerSetLineSpacingOffset)"},
      {"LayerSetSpacing Main -11;", "Layer MAIN: the spacing -11 is not from -10 to 10" + extent + " (LayerSetSpacing)"},
      {"LayerSetOffset Main (0, 300);",
       "Layer MAIN: the offset (0, 300) is not from -10 to 10" + extent + " (LayerSetOffset)"},
      {"LayerSetCharWidths Main ('b') (80);",
       "Layer MAIN: the width 80 of character 'b' is not from 0 to 10" + extent + " (LayerSetCharWidths)"},
      {"LayerSetCharWidths Main ('b') (-1);",
       "Layer MAIN: the width -1 of character 'b' is not from 0 to 10" + extent + " (LayerSetCharWidths)"},
      {"LayerSetCharOffsets Main ('a') ((-11, 0));",
       "Layer MAIN: the offset (-11, 0) of character 'a' is not from -10 to 10" + extent + " (LayerSetCharOffsets)"},
      {"LayerPointRange Main 20 10;", "Layer MAIN: the point range from 20 to 10 holds no size (LayerPointRange)"},
      {"LayerPointRange Main -2 -1;", "Layer MAIN: the point range from -2 to -1 holds no size (LayerPointRange)"},
      {"LayerSetPointSize Main -3;", "Layer MAIN: the point size -3 is below 0 (LayerSetPointSize)"},
      {"LayerSetColorMult Main (1, 1, 1, 6);",
       "Layer MAIN: a colour channel of 1530 is not from 0 to 255 (LayerSetColorMult)"},
      {"LayerSetColorAdd Main (-1, 0, 0, 0);",
       "Layer MAIN: a colour channel of -255 is not from 0 to 255 (LayerSetColorAdd)"},
      {"CreateLayerFrom Shadow Main; LayerSetAscent Shadow 11;",
       "Layer SHADOW: the ascent 11 is not from 0 to 10" + height + " (LayerSetAscent)"},
      {"CreateLayer Bare; LayerSetAscent Bare 4;",
       "Layer BARE: the ascent 4 is not from 0 to 0" + height + " (LayerSetAscent)"},
      {"SetDefaultPointSize -2;", "No layer takes the default point size -2 (SetDefaultPointSize)"},
      {"LayerSetPointSize Main 20;", "No layer takes the default point size 12 (SetDefaultPointSize)"},
      {"LayerPointRange Main 13 -1;", "No layer takes the default point size 12 (SetDefaultPointSize)"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.after);
    delete data;
    data = new fonttest::TestFontData();
    // The image table belongs to the replaced object, so the page has to be registered again or
    // LayerSetImage would fail first.
    data->images["res/fonts/page.png"] = &page;
    EXPECT_EQ(Load(glyphs + c.after + "\n"), c.error.empty());
    if (c.error.empty()) {
      EXPECT_TRUE(data->reports.empty()) << Reports();
      // An accepted font has no report, so the checks on the first one below must be skipped.
      continue;
    }
    ASSERT_EQ(data->reports.size(), 1u) << Reports();
    // Compared in full: these errors carry no line number or command text, because the sizes are
    // checked after the whole file is read, when no single command is being run.
    EXPECT_EQ(data->reports[0], "Font Descriptor Error in res/fonts/test.txt\r\n" + c.error);
  }
}

// Defines stand in for a character list, a rectangle list, a file name and another define's name.
// Same reaches its characters through Chars, so an alias must lead to the list and not to the
// word.
TEST_F(FontDataTest, DefinesFeedLaterCommands) {
  ASSERT_TRUE(
      Load("CreateHorzSpanRectList Spans (10, 20, 0, 16) (5, 7, 3);\n"
           "Define Chars ('x', 'y', 'z');\n"
           "Define Same Chars;\n"
           "Define Sizes (4, 5, 6);\n"
           "Define Sizes (1, 2, 3);\n"
           "Define File 'page.png';\n"
           "CreateLayer L;\n"
           "LayerSetImage L File;\n"
           "LayerSetImageMap L Same Spans;\n"
           "LayerSetCharWidths L Chars Sizes;\n"))
      << Reports();
  Stage::FontLayer* layer = Layer("L");
  ASSERT_NE(layer, nullptr);
  // The first list gives the start and the height, the second the widths, and each rectangle
  // begins where the one before ended: 10, then 10 + 5 = 15, then 15 + 7 = 22. The 0 in the
  // width's place is replaced by each width in turn.
  EXPECT_EQ(layer->chars[static_cast<unsigned char>('x')].imageRect, Stage::TRect<int>(10, 20, 5, 16));
  EXPECT_EQ(layer->chars[static_cast<unsigned char>('y')].imageRect, Stage::TRect<int>(15, 20, 7, 16));
  EXPECT_EQ(layer->chars[static_cast<unsigned char>('z')].imageRect, Stage::TRect<int>(22, 20, 3, 16));
  // 3 and not 6: the second Define of Sizes replaces the first.
  EXPECT_EQ(layer->chars[static_cast<unsigned char>('z')].width, 3);
}

TEST_F(FontDataTest, SpanListDefineHasTheListedRectangles) {
  // Parse only: the define is kept while the file is read, so look at it from a handler-free parse.
  fonttest::TestFontData parser;
  ASSERT_TRUE(parser.LoadDescriptorText("CreateHorzSpanRectList S (10, 20, 0, 16) (5, 7, 3);"));
  // Asked for as s though defined as S, since the names of defines ignore case.
  EXPECT_EQ(Stage::DescParser::DataElementToString(parser.GetDefine("s")),
            "((10, 20, 5, 16), (15, 20, 7, 16), (22, 20, 3, 16))");
  ASSERT_TRUE(parser.LoadDescriptorText("Define Red (255, 0, 0); Define Pair (Red, Red); Define Alias red;"));
  // The references to Red come back as its values, so a define holds what its names stood for and
  // not the names.
  EXPECT_EQ(Stage::DescParser::DataElementToString(parser.GetDefine("pair")), "((255, 0, 0), (255, 0, 0))");
  EXPECT_EQ(Stage::DescParser::DataElementToString(parser.GetDefine("ALIAS")), "(255, 0, 0)");
}

TEST_F(FontDataTest, GlyphsPastTheRightEdgeWrapToTheNextRow) {
  // The page is 64 wide: the third glyph (x 60, 10 wide) starts a new row
  // one glyph height lower, and the fourth follows it there.
  ASSERT_TRUE(
      Load("CreateLayer L; LayerSetImage L page.png;\n"
           "LayerSetImageMap L ('a', 'b', 'c', 'd') ((0, 0, 30, 12), (30, 0, 30, 12), (60, 0, 10, 12), (70, "
           "0, 5, 12));\n"))
      << Reports();
  Stage::FontLayer* layer = Layer("L");
  EXPECT_EQ(layer->chars[static_cast<unsigned char>('c')].imageRect, Stage::TRect<int>(0, 12, 10, 12));
  // The fourth glyph keeps its distance from the third: 70 - 60 = 10, so it lands at x 10 in the
  // new row.
  EXPECT_EQ(layer->chars[static_cast<unsigned char>('d')].imageRect, Stage::TRect<int>(10, 12, 5, 12));
}

struct BadDescriptor {
  const char* text;
  const char* message;
  int line;  // 0: no command being read
  const char* command;
};

// Uses none of the fixture above: each case builds its own folder, page and data object.
class FontDataErrorTest : public ::testing::TestWithParam<BadDescriptor> {};

TEST_P(FontDataErrorTest, ReportsTheExactMessage) {
  fonttest::MountedFolder folder;
  Stage::Image page;
  page.width = 64;
  // Lower than the fixture's page, so that a rectangle at y 30 and 4 high ends at 34, past the
  // bottom edge.
  page.height = 32;
  auto* data = new fonttest::TestFontData();
  data->images["res/page.png"] = &page;
  // Held by a reference here, which the Release at the end gives back, where the fixture deletes
  // its object itself.
  data->AddRef();
  // The two leading lines give the cases a layer L with an image, so that a command fails for its
  // own reason and not for a missing layer or picture.
  folder.Write("res/bad.txt", std::string("CreateLayer L;\nLayerSetImage L page.png;\n") + GetParam().text);
  // True although the descriptor is wrong: the file was read, and the failure shows in
  // initialized.
  ASSERT_TRUE(data->Load(nullptr, "res/bad.txt"));
  EXPECT_FALSE(data->initialized);
  ASSERT_EQ(data->reports.size(), 1u);
  std::string want = std::string("Font Descriptor Error in res/bad.txt\r\n") + GetParam().message;
  if (GetParam().line != 0) {
    // The command is quoted without its closing semicolon and without the blanks that start a
    // line, but its line breaks are kept.
    want += " on Line " + std::to_string(GetParam().line) + ":\r\n\r\n" + GetParam().command;
  }
  EXPECT_EQ(data->reports[0], want);
  // The error field holds the bare message, without the file, line or command.
  EXPECT_EQ(data->error, GetParam().message);
  data->Release();
}

INSTANTIATE_TEST_SUITE_P(
    Commands, FontDataErrorTest,
    ::testing::Values(
        BadDescriptor{"\nFrobnicate 1;", "Unknown Command", 4, "Frobnicate 1"},
        BadDescriptor{"SetDefaultPointSize 1 2;", "Invalid Number of Parameters", 3,
                      "SetDefaultPointSize 1 2"},
        BadDescriptor{"SetDefaultPointSize big;", "Invalid Paramater Type", 3, "SetDefaultPointSize big"},
        BadDescriptor{"LayerSetDrawMode L 2;", "Invalid Paramater Type", 3, "LayerSetDrawMode L 2"},
        BadDescriptor{"SetCharMap ('a', 'b', 'c')\n  ('d', 'e');", "List Size Mismatch", 3,
                      "SetCharMap ('a', 'b', 'c')\n('d', 'e')"},
        BadDescriptor{"createlayer l;", "Layer Already Exists", 3, "createlayer l"},
        BadDescriptor{"LayerSetAscent M 1;", "Undefined Layer", 3, "LayerSetAscent M 1"},
        BadDescriptor{"LayerSetImage L 'none.png';", "Failed to Load Image", 3, "LayerSetImage L 'none.png'"},
        BadDescriptor{"CreateLayer N; LayerSetImageMap N ('a') ((0, 0, 1, 1));", "Layer image not set", 3,
                      "LayerSetImageMap N ('a') ((0, 0, 1, 1))"},
        BadDescriptor{"LayerSetImageMap L ('a') ((0, 30, 4, 4));", "Image rectangle out of bounds", 3,
                      "LayerSetImageMap L ('a') ((0, 30, 4, 4))"},
        BadDescriptor{"LayerSetImageMap L ('a') ((0, 0, -4, 4));", "Image rectangle out of bounds", 3,
                      "LayerSetImageMap L ('a') ((0, 0, -4, 4))"},
        BadDescriptor{"LayerSetCharWidths L ('ab', 'c') (1, 2);", "Invalid Paramater Type", 3,
                      "LayerSetCharWidths L ('ab', 'c') (1, 2)"},
        BadDescriptor{"LayerSetColorMult L (1, 1, 1);", "Invalid Paramater Type", 3,
                      "LayerSetColorMult L (1, 1, 1)"},
        BadDescriptor{"LayerSetOffset L Nowhere;", "Unable to Dereference \"Nowhere\"", 3,
                      "LayerSetOffset L Nowhere"},
        BadDescriptor{"Define 5 (1);", "Invalid Paramater Type", 3, "Define 5 (1)"},
        BadDescriptor{"\n\n  Define X (1,\n 2", "Unterminated List", 5, "Define X (1,\n2"},
        BadDescriptor{"(a) b;", "Missing Command", 3, "(a) b"}));

// D0 nests 200 lists, and each later define wraps the one before in one more, so the depth grows
// only through references and never within a single line's own brackets.
TEST_F(FontDataTest, DefinesCannotNestWithoutBound) {
  std::string text = "Define D0 " + std::string(200, '(') + std::string(200, ')') + ";\n";
  for (int i = 1; i <= 100; ++i) {
    text += "Define D" + std::to_string(i) + " (D" + std::to_string(i - 1) + ");\n";
  }
  EXPECT_FALSE(Load(text));
  ASSERT_EQ(data->reports.size(), 1u);
  EXPECT_EQ(data->error, "List Nested Too Deeply");
  EXPECT_NE(data->reports[0].find("on Line 58:"), std::string::npos);
}

// Each list has three entries, so the sizes match and the command goes through them one by one.
// The second fails because 'bc' is not a single character, the third because (3) is not a pair.
TEST_F(FontDataTest, PerCharacterEntriesThatFitAreStillApplied) {
  EXPECT_FALSE(Load("CreateLayer L; LayerSetCharOffsets L ('a', 'bc', 'd') ((1, 1), (2, 2), (3));"));
  // The layer can still be looked up after a failed load, which is what lets the entries be
  // examined.
  Stage::FontLayer* layer = Layer("L");
  EXPECT_EQ(layer->chars[static_cast<unsigned char>('a')].offset, Stage::TPoint<int>(1, 1));
  // Its entry was refused, so the offset keeps its starting value.
  EXPECT_EQ(layer->chars[static_cast<unsigned char>('d')].offset, Stage::TPoint<int>(0, 0));
  // Two entries are wrong, yet the command makes one report.
  EXPECT_EQ(data->reports.size(), 1u);
}

}  // namespace
