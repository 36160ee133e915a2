// The framed text windows over the demo content: layout with and without a
// font, the kinds' frame sets and sizes, the dialog line's prompt after its
// appear delay, and the frame and text as drawn.
#include "game/screens/info_window.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "framework/font.h"
#include "framework/graphics.h"
#include "game/screens/window_frames.h"
#include "tests/framework/gl_test_support.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

// Default font of the fixture's windows. The tests measure expected widths with this same font, so
// no pixel width of a string is written down here.
constexpr const char* kFont = "FONT_CAPTION_IMAGE";
// Piece sizes of the demo's text (set 1) and dialog (set 2) frames.
constexpr int kTextPiece = 12;
constexpr int kDialogPiece = 24;

class InfoWindowTest : public menutest::ContentTestBase {
 protected:
  // The base set-up has to run first, because app is used straight after it. A font that is not
  // found ends SetUp through the ASSERT, and the test body is then skipped instead of using a null
  // font.
  void SetUp() override {
    ContentTestBase::SetUp();
    font = app->GetResourceManager()->GetFont(kFont);
    ASSERT_NE(font, nullptr);
    frames = std::make_unique<WindowFrames>(*app->GetResourceManager());
  }

  // Makes a text window with defaults for what a test does not care about: no wrap width, width
  // not fixed, no picture. The rectangle 1, 2, 3, 4 is a marker that LayoutAroundTheText reads
  // back through GetRect; it does not set the window's size.
  std::unique_ptr<InfoWindowRenderer> Text(int kind, const std::string& text, float wrap = 0.0f,
                                           bool fixed = false, const std::string& picture = "",
                                           const char* fontId = kFont) {
    return frames->CreateTextWindow(kind, text, true, fontId, Stage::TRect<int>(1, 2, 3, 4), picture, wrap,
                                    kAlignLeft, fixed);
  }
  // n lines one pitch apart, without the spacing under the last.
  int LinesHeight(int n) const { return n * font->GetLineSpacing() - font->GetLineSpacingOffset(); }

  Stage::Font* font = nullptr;
  std::unique_ptr<WindowFrames> frames;
};

// Kinds 1 to 6 map to the set of the same number; 0, 7 and -1 map to set 0, which means no frame.
// The content starts where the left top piece ends, so its x gives that piece's width: 12 for kind
// 1, 24 for kind 2, 0 without a frame.
TEST_F(InfoWindowTest, KindsChooseTheirFrameSets) {
  const struct {
    int kind;
    int set;
    int piece;  // LT width, 0 for no frame
  } cases[] = {{0, 0, 0},  {1, 1, kTextPiece}, {2, 2, kDialogPiece}, {3, 3, kDialogPiece},
               {4, 4, 16}, {5, 5, 16},         {6, 6, 16},           {7, 0, 0},
               {-1, 0, 0}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind);
    EXPECT_EQ(WindowFrames::SetForKind(c.kind, false), c.set);
    const auto window = Text(c.kind, "Hi");
    EXPECT_EQ(window->GetContentRect().x, c.piece);
    // A window has either the whole set of pieces or none of them.
    for (int piece = 0; piece < kFramePieceCount; ++piece)
      EXPECT_EQ(window->GetPiece(piece) != nullptr, c.set != 0) << piece;
  }
  // Frame windows of kind 3 share the dialog lines' set.
  EXPECT_EQ(WindowFrames::SetForKind(3, true), 2);
  // Compares addresses, not pictures: the window has to use the set's own image object. The
  // temporary window lives until the end of the statement, so its piece can still be read here.
  EXPECT_EQ(frames->CreateFrameWindow(3, 10, 10, "")->GetPiece(kFrameLT), frames->GetSet(2)[kFrameLT].get());
}

TEST_F(InfoWindowTest, LayoutAroundTheText) {
  const int helloWidth = font->StringWidth("Hello");
  const int wideWidth = font->StringWidth("A wider second line");
  // The demo's fonts have no line spacing: one is given some for a row.
  constexpr int kSpacing = 6;
  // Rows that leave out spacing get 0. The doubled backslash puts a backslash and an n into the
  // text, not a newline character, and the window splits its lines there. For the dialog minimum,
  // integer division gives 480 * 200 / 1024 = 93 and 320 * 40 / 768 = 16, so "Hi" needs a width of
  // 93 + 48 = 141 and one line's height plus 64.
  const struct {
    const char* what;
    int kind;
    const char* text;
    int width, height;
    int spacing = 0;
  } cases[] = {
      {"frameless is the content", 0, "Hello", helloWidth, LinesHeight(1)},
      {"a font's line spacing between the lines, not under the last", 0, "Hello\\nA wider second line",
       wideWidth, 2 * (font->GetHeight() + kSpacing) - kSpacing, kSpacing},
      {"out of range is frameless", 9, "Hello", helloWidth, LinesHeight(1)},
      {"empty text is one empty line", 0, "", 0, font->GetHeight()},
      {"lines: widest, one pitch apart", 0, "Hello\\nA wider second line", wideWidth, LinesHeight(2)},
      {"text frame adds its pieces", 1, "Hello", helloWidth + 2 * kTextPiece,
       LinesHeight(1) + 2 * kTextPiece},
      // 480x320: at least 200/1024 of the width, 40/768 of the height more.
      {"dialog line minimum", 2, "Hi", 480 * 200 / 1024 + 2 * kDialogPiece,
       LinesHeight(1) + 320 * 40 / 768 + 2 * kDialogPiece},
      {"dialog line grows", 2, "A wider second line", wideWidth + 2 * kDialogPiece,
       LinesHeight(1) + 320 * 40 / 768 + 2 * kDialogPiece},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The font is shared, so the spacing is set just for the creation of the window and taken back
    // before anything is checked. The size must therefore be settled at creation: the row with
    // spacing 6 expects two font heights plus 6 although the offset is 0 again by then.
    font->lineSpacingOffset = c.spacing;
    const auto window = Text(c.kind, c.text);
    font->lineSpacingOffset = 0;
    EXPECT_EQ(window->GetWidth(), c.width);
    EXPECT_EQ(window->GetHeight(), c.height);
    EXPECT_EQ(window->GetFont(), font);
  }
  const auto empty = Text(0, "");
  // Empty text yields one empty string, not an empty list, which is why its row above is one font
  // height tall and 0 wide.
  EXPECT_EQ(empty->GetLines(), std::vector<std::string>{""});
  const auto owned = Text(1, "x");
  EXPECT_EQ(owned->GetRect(), Stage::TRect<int>(1, 2, 3, 4));
  EXPECT_EQ(owned->GetColor(), Color(0, 0, 0, 255));
}

// The wrap width 150.9 counts as 150 whole pixels. A wrapped window is as wide as its widest line,
// while the fixed flag makes it exactly 150 whatever the lines measure.
TEST_F(InfoWindowTest, WrapWidthReflowsAndFixedWidthHoldsIt) {
  const char* text = "one two three four five six seven eight nine ten";
  const auto wrapped = Text(0, text, 150.9f);
  ASSERT_GT(wrapped->GetLines().size(), 1u);
  // The wrapper counts a separating space as one pixel.
  int widest = 0;
  for (const std::string& line : wrapped->GetLines()) {
    widest = std::max(widest, font->StringWidth(line));
    const auto spaces = static_cast<int>(std::count(line.begin(), line.end(), ' '));
    // Takes the real width of the spaces out and puts one pixel back for each. With a space 5
    // pixels wide, a line measuring 160 with three spaces counts as 160 - 3 * 4 = 148 and fits. A
    // line may so measure more than 150, and the width is compared with the widest line instead.
    EXPECT_LE(font->StringWidth(line) - spaces * (font->StringWidth(" ") - 1), 150) << line;
  }
  EXPECT_EQ(wrapped->GetWidth(), widest);
  EXPECT_EQ(wrapped->GetHeight(), LinesHeight(static_cast<int>(wrapped->GetLines().size())));
  EXPECT_EQ(Text(0, text, 150.9f, true)->GetWidth(), 150);
  // Without a wrap width the text stays as it is and the fixed flag counts as unset.
  const auto unwrapped = Text(0, text, 0.0f, true);
  EXPECT_EQ(unwrapped->GetLines().size(), 1u);
  EXPECT_EQ(unwrapped->GetWidth(), font->StringWidth(text));
}

// The picture makes the window taller but leaves the content rectangle alone, so the text stays
// where it was. A picture that cannot be found gives a null picture, and the window is still made.
TEST_F(InfoWindowTest, APictureAddsItsCelHeightBelowTheContent) {
  const auto plain = Text(1, "Key");
  const auto pictured = Text(1, "Key", 0.0f, false, "res/images/objects/key.png");
  ASSERT_NE(pictured->GetPicture(), nullptr);
  EXPECT_EQ(pictured->GetHeight(), plain->GetHeight() + Stage::Image::GetCelHeight(pictured->GetPicture()));
  EXPECT_EQ(pictured->GetContentRect(), plain->GetContentRect());
  EXPECT_EQ(Text(1, "Key", 0.0f, false, "res/images/no_such.png")->GetPicture(), nullptr);
  // The sizes given to a frame window are those of its content. With 12 pixel pieces on both
  // sides, 30 x 20 becomes 54 x 44, and the picture's cel height comes on top.
  const auto frame = frames->CreateFrameWindow(1, 30, 20, "res/images/objects/key.png");
  EXPECT_EQ(frame->GetWidth(), 30 + 2 * kTextPiece);
  EXPECT_EQ(frame->GetHeight(), 20 + 2 * kTextPiece + Stage::Image::GetCelHeight(frame->GetPicture()));
  EXPECT_TRUE(frame->GetLines().empty());
}

// Without a font the text is still split at its line break, but nothing can be measured: the lines
// add 0 and just the frame's 2 * 12 = 24 pixels remain each way, even with a wrap width given.
TEST_F(InfoWindowTest, AFontThatIsNotLoadedLeavesTheFrameWithoutText) {
  const auto window = Text(1, "Hello\\nthere", 100.0f, false, "", "FONT_NOT_THERE");
  EXPECT_EQ(window->GetFont(), nullptr);
  EXPECT_EQ(window->GetLines().size(), 2u);
  EXPECT_EQ(window->GetWidth(), 2 * kTextPiece);
  EXPECT_EQ(window->GetHeight(), 2 * kTextPiece);
  // SetFont tells by its result whether the font was found.
  EXPECT_TRUE(window->SetFont(kFont));
  EXPECT_FALSE(window->SetFont("FONT_NOT_THERE"));
}

TEST_F(InfoWindowTest, MissingPiecesCountZero) {
  // A manager without the frame images.
  ResourceManager bare(app.get());
  WindowFrames empty(bare);
  const auto window = empty.CreateTextWindow(1, "Hello", false, kFont, {}, "", 0.0f, kAlignLeft, false);
  EXPECT_EQ(window->GetPiece(kFrameLT), nullptr);
  // The size is that of the bare text: a missing piece adds 0 where the demo's frame would add 12
  // on each side.
  EXPECT_EQ(window->GetWidth(), font->StringWidth("Hello"));
  EXPECT_EQ(window->GetHeight(), LinesHeight(1));
}

// A dialog line waits one second before its prompt shows. A text window has a delay of 0 and still
// no prompt, so the prompt depends on the kind and not just on the delay having passed.
TEST_F(InfoWindowTest, TheDialogPromptWaitsForTheAppearDelay) {
  auto line = Text(2, "Hello");
  auto text = Text(1, "Hello");
  EXPECT_FLOAT_EQ(line->GetAppearDelay(), 1.0f);
  EXPECT_FLOAT_EQ(text->GetAppearDelay(), 0.0f);
  EXPECT_FALSE(text->IsPromptShown());
  // Quarters add up exactly in a float: 0.75 after three steps is still too early, and the fourth
  // reaches exactly 1.0, which already counts as run out.
  for (float step : {0.25f, 0.25f, 0.25f}) {
    line->Update(step);
    EXPECT_FALSE(line->IsPromptShown());
  }
  line->Update(0.25f);
  EXPECT_TRUE(line->IsPromptShown());
  line->Update(0.25f);
  EXPECT_TRUE(line->IsPromptShown());
  EXPECT_FALSE(frames->CreateFrameWindow(2, 10, 10, "")->IsPromptShown());
}

// Drawn: the frame's amber rim at the corners, the light fill, black text
// inside the content and nothing outside the window.
TEST_F(InfoWindowTest, DrawsTheFrameAndTheTextCentredOnThePoint) {
  // The frame comes before the drawing and is checked at once, since nothing can be drawn or read
  // back without a display.
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok()) << "no GL ES display";
  const gltest::Rgba amber{236, 160, 48, 255}, background{0, 0, 0, 255};
  // The same window is drawn with and without its font, so the dark pixels counted below can only
  // come from the text.
  for (const char* fontId : {kFont, "FONT_NOT_THERE"}) {
    SCOPED_TRACE(fontId);
    const bool withText = std::string(fontId) == kFont;
    const auto window = Text(1, "Hello", 0.0f, false, "", fontId);
    Stage::Graphics g;
    g.SetColor(Color(0, 0, 0, 255));
    // Black over the whole area wipes the previous pass and gives the pixels outside the window a
    // known colour.
    g.FillRect(0, 0, 480, 320);
    g.SetColor(Color(255, 255, 255, 255));
    // The fractions are there on purpose: the expected corner below starts from 240 and 160, so
    // the window has to land on whole pixels.
    window->Draw(&g, 240.7f, 160.2f);
    const std::vector<uint8_t> pixels = frame.ReadWindow();
    // Half the size is cut to a whole number. A width of 101 gives left = 240 - 50 = 190 and right
    // = 190 + 101 - 1 = 290, the last column inside the window.
    const int left = 240 - window->GetWidth() / 2, top = 160 - window->GetHeight() / 2;
    const int right = left + window->GetWidth() - 1, bottom = top + window->GetHeight() - 1;
    for (const auto& [x, y] : {std::pair{left + 1, top + 1},
                               {right - 1, top + 1},
                               {left + 1, bottom - 1},
                               {right - 1, bottom - 1},
                               {240, top + 1},
                               {left + 1, 160}}) {
      EXPECT_TRUE(gltest::Near(frame.Pixel(pixels, x, y), amber, 12))
          << x << "," << y << " " << gltest::Describe(frame.Pixel(pixels, x, y));
    }
    // One pixel beyond each side must still be background, so the drawn window is no larger than
    // the size it reports.
    for (const auto& [x, y] :
         {std::pair{left - 1, 160}, {right + 1, 160}, {240, top - 1}, {240, bottom + 1}}) {
      EXPECT_TRUE(gltest::Near(frame.Pixel(pixels, x, y), background, 12)) << x << "," << y;
    }
    int dark = 0;
    const Stage::TRect<int> content = window->GetContentRect();
    for (int y = top + content.y; y < top + content.y + content.height; ++y) {
      for (int x = left + content.x; x < left + content.x + content.width; ++x) {
        const gltest::Rgba p = frame.Pixel(pixels, x, y);
        // Dark means a channel sum below 150 out of 765. The amber rim has 236 + 160 + 48 = 444
        // and is not counted. The black background would be, so a count of 0 also shows that the
        // fill covers the whole content.
        dark += p.r + p.g + p.b < 150 ? 1 : 0;
      }
    }
    if (withText) {
      EXPECT_GT(dark, 20);
    } else {
      EXPECT_EQ(dark, 0);
    }
  }
}

TEST_F(InfoWindowTest, TheDialogPromptIsDrawnOnceTheDelayHasRunOut) {
  gltest::Frame frame(480, 320, 480, 320);
  ASSERT_TRUE(frame.ok()) << "no GL ES display";
  auto line = Text(2, "Hello");
  // Repaints everything from black on each call, so two results differ only through what changed
  // in the window between them.
  auto draw = [&]() {
    Stage::Graphics g;
    g.SetColor(Color(0, 0, 0, 255));
    g.FillRect(0, 0, 480, 320);
    g.SetColor(Color(255, 255, 255, 255));
    line->Draw(&g, 240.0f, 160.0f);
    return frame.ReadWindow();
  };
  const std::vector<uint8_t> before = draw();
  line->Update(1.0f);
  const std::vector<uint8_t> after = draw();
  // The prompt is all that changed: inside the content, ending at its right edge.
  const int left = 240 - line->GetWidth() / 2, top = 160 - line->GetHeight() / 2;
  const Stage::TRect<int> content = line->GetContentRect();
  // The box of changed pixels starts inside out. If nothing changes, maxX stays -1 and the ASSERT
  // below stops the test before the box is used.
  int minX = 480, maxX = -1, minY = 320, maxY = -1;
  for (int y = 0; y < 320; ++y) {
    for (int x = 0; x < 480; ++x) {
      const gltest::Rgba a = frame.Pixel(before, x, y), b = frame.Pixel(after, x, y);
      // Compared exactly, without a tolerance: the unchanged parts must come out the same in both
      // drawings.
      if (a.r == b.r && a.g == b.g && a.b == b.b) continue;
      minX = std::min(minX, x);
      maxX = std::max(maxX, x);
      minY = std::min(minY, y);
      maxY = std::max(maxY, y);
    }
  }
  ASSERT_GE(maxX, 0) << "no prompt drawn";
  EXPECT_GE(minX, left + content.x);
  EXPECT_LE(maxX, left + content.x + content.width);
  // The prompt must reach the last few columns. With the content's right edge at 300, maxX has to
  // lie between 296 and 300.
  EXPECT_GE(maxX, left + content.x + content.width - 4);
  EXPECT_GE(minY, top + content.y);
  EXPECT_LE(maxY, top + content.y + content.height);
  // The rotation turns the text only and is undone after it: the frame stays.
  line->SetRotation(30.0f);
  const std::vector<uint8_t> turned = draw();
  EXPECT_TRUE(gltest::Near(frame.Pixel(turned, left + 1, top + 1), {236, 160, 48, 255}, 12));
  // The prompt already shows in both drawings, so the difference comes from the rotation.
  EXPECT_NE(turned, after);
}

}  // namespace
