// The windows of the in-game menu, the main menu and the review question
// over the demo content, drawn headless at both screen sizes into a frame
// with a margin around the screen: nothing may land in the margin, every frame's rim stays whole (no
// text, picture or button drawn over a frame's border), the buttons sit
// either inside a frame or clear of it, and texts and pictures stay inside
// the frames they are written in (an achievement's description centred in
// its box). AL_KEEP_FRAMES=1 keeps each picture in /tmp.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "framework/font.h"
#include "framework/graphics.h"
#include "framework/image.h"
#include "game/app/achievement_manager.h"
#include "game/app/launch_globals.h"
#include "game/app/screen_size.h"
#include "game/screens/achievement_window.h"
#include "game/screens/credits_screen.h"
#include "game/screens/goal_window.h"
#include "game/screens/profile_dialog.h"
#include "game/screens/review_window.h"
#include "tests/framework/gl_test_support.h"
#include "tests/game/app/window_rims.h"
#include "tests/game/screens/margin_canvas_test.h"
#include "tests/game/screens/menu_test_support.h"

// Named around the file-local names, which stay apart when sources are
// compiled together.
namespace window_layout_test {
namespace {

using margintest::kMarginX;
using margintest::kMarginY;
using margintest::kTolerance;
// The board under the windows: a mid grey no window draws.
const Color kScreen{96, 112, 128, 255};
// The ascent, in pixels of the font, of a list line a player reads at arm's
// length (the dialogs' text has 13; the belt pack's counter 11).
constexpr int kReadableAscent = 13;

class Goal : public GoalHost {
 public:
  std::string GetGoalText() const override { return text; }
  void CloseGoalWindow(Stage::Widget*) override {}
  std::string text;
};

class Achievements_ : public Achievements::AchievementWindowHost {
 public:
  void ReopenMenu() override {}
};

class Owner : public ProfileDialogOwner {
 public:
  void OnProfileClosed() override {}
};

bool Inside(const Stage::TRect<int>& inner, const Stage::TRect<int>& outer) {
  return inner.x >= outer.x && inner.y >= outer.y && inner.x + inner.width <= outer.x + outer.width &&
         inner.y + inner.height <= outer.y + outer.height;
}

bool Overlap(const Stage::TRect<int>& a, const Stage::TRect<int>& b) {
  return a.x < b.x + b.width && b.x < a.x + a.width && a.y < b.y + b.height && b.y < a.y + a.height;
}

// The lines of dark ink inside a box of the picture, top to bottom: the
// leftmost and rightmost inked column of each run of inked rows.
std::vector<std::pair<int, int>> InkedLines(const al_test::Shot& shot, const Stage::TRect<int>& box) {
  std::vector<std::pair<int, int>> lines;
  bool inLine = false;
  for (int y = box.y; y < box.y + box.height; ++y) {
    int left = box.x + box.width, right = box.x - 1;
    for (int x = box.x; x < box.x + box.width; ++x) {
      const unsigned char* p = shot.At(x, y);
      if (p[0] < 80 && p[1] < 80 && p[2] < 80) {
        left = std::min(left, x);
        right = std::max(right, x);
      }
    }
    if (right < left) {
      inLine = false;
      continue;
    }
    if (!inLine) lines.emplace_back(left, right);
    lines.back() = {std::min(lines.back().first, left), std::max(lines.back().second, right)};
    inLine = true;
  }
  return lines;
}

std::string Text(const Stage::TRect<int>& r) {
  return "(" + std::to_string(r.x) + ", " + std::to_string(r.y) + ", " + std::to_string(r.width) + " x " +
         std::to_string(r.height) + ")";
}

class WindowLayoutTest : public margintest::MarginCanvasTest {
 protected:
  void TearDown() override {
    root->RemoveAllWidgets(false, false);
    MarginCanvasTest::TearDown();
  }

  // The window's own drawing unclipped, so that anything beyond the screen
  // reaches the margin, then its children as the widget manager draws them;
  // the screen's part of the picture.
  al_test::Shot Draw(Stage::Widget* window, const std::string& what) {
    Stage::Graphics g;
    canvas->Clear(g, kScreen);
    margintest::MarginCanvas::DrawWindow(g, window);
    const std::vector<uint8_t> pixels = frame->ReadWindow();
    const std::string name = what + (GetParam() ? "-960" : "-480");
    if (std::getenv("AL_KEEP_FRAMES")) frame->WritePng(pixels, "/tmp/window-" + name + ".png");
    EXPECT_EQ(canvas->Stray(pixels), 0) << name << ": pixels drawn outside the screen";
    al_test::Shot shot;
    shot.width = width;
    shot.height = height;
    shot.rgb.reserve(static_cast<size_t>(width) * height * 3);
    for (int y = 0; y < height; ++y) {
      for (int x = 0; x < width; ++x) {
        const gltest::Rgba p = frame->Pixel(pixels, kMarginX + x, kMarginY + y);
        shot.rgb.insert(shot.rgb.end(), {static_cast<unsigned char>(p.r), static_cast<unsigned char>(p.g),
                                         static_cast<unsigned char>(p.b)});
      }
    }
    return shot;
  }

  // Drawn with nothing outside the screen, at least one frame found and every
  // frame's rim whole, each child on the screen, each button with its label
  // fitting it and either inside a frame's rim or clear of it. The frames' rims.
  std::vector<al_test::WindowRim> CheckDrawn(Stage::Widget* window, const std::string& what) {
    const al_test::Shot shot = Draw(window, what);
    const std::vector<al_test::WindowRim> rims = al_test::FindWindowRims(shot);
    EXPECT_FALSE(rims.empty()) << what << ": no framed window found";
    EXPECT_EQ(al_test::SpoiltWindowRims(shot), "") << what;
    for (Stage::Widget* child : window->GetChildren()) {
      const Stage::TRect<int> r = child->GetRect();
      EXPECT_TRUE(Inside(r, {0, 0, width, height})) << what << ": a child at " << Text(r);
      if (auto* button = dynamic_cast<PSButtonWidget*>(child); button && button->labelFont) {
        EXPECT_LE(button->labelFont->StringWidth(button->label), r.width) << what << ": " << button->label;
      }
      // A button draws its whole rectangle (fields and lists draw only their text).
      if (!dynamic_cast<PSButtonWidget*>(child)) continue;
      for (const al_test::WindowRim& rim : rims) {
        const Stage::TRect<int> outer{rim.left, rim.top, rim.right - rim.left + 1, rim.bottom - rim.top + 1};
        EXPECT_TRUE(Inside(r, outer) || !Overlap(r, outer))
            << what << ": the button at " << Text(r) << " lies across the frame " << Text(outer);
      }
    }
    return rims;
  }

};

TEST_P(WindowLayoutTest, TheGoalWindowWritesItsHeaderAndTextInsideItsFrame) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  Goal host;
  host.text = "Find the key of the box and open it: the lantern's light shows what the dark hides.";
  GoalWnd window(&host);
  root->AddWidget(&window);
  CheckDrawn(&window, "goal");
  const GoalWnd::Layout layout = window.GetLayout();
  EXPECT_TRUE(Inside(layout.header, layout.inside)) << Text(layout.header) << " in " << Text(layout.inside);
  EXPECT_TRUE(Inside(layout.text, layout.inside)) << Text(layout.text) << " in " << Text(layout.inside);
  EXPECT_FALSE(Overlap(layout.header, layout.text)) << Text(layout.header) << " and " << Text(layout.text);
  root->RemoveWidget(&window);
}

TEST_P(WindowLayoutTest, TheAchievementsGridAndDetailStayInsideTheirFrames) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  AchievementManager::LoadBigImages();
  AchievementManager::Instance()->Get(2)->unlocked = true;
  Achievements_ host;
  Achievements::AchievementWnd window(&host);
  root->AddWidget(&window);
  CheckDrawn(&window, "achievements");
  const Achievements::AchievementWnd::Layout grid = window.GetLayout();
  EXPECT_TRUE(Inside(grid.caption, grid.inside)) << Text(grid.caption) << " in " << Text(grid.inside);
  for (int index = 0; index < kAchievementCount; ++index) {
    const Stage::TRect<int> cell = AchievementIconRects[index];
    const Stage::TRect<int> picture = window.PictureRect(index);
    EXPECT_TRUE(Inside(picture, cell)) << index << ": " << Text(picture) << " in the cell " << Text(cell);
    EXPECT_TRUE(Inside(cell, grid.inside)) << index << ": " << Text(cell) << " in " << Text(grid.inside);
    EXPECT_FALSE(Overlap(cell, grid.caption)) << index;
  }
  for (const int index : {2, 3}) {  // unlocked, locked
    const Stage::TRect<int> cell = AchievementIconRects[index];
    window.MouseUp(cell.x + 1, cell.y + 1, 1);
    ASSERT_NE(window.GetSelected(), nullptr);
    CheckDrawn(&window, "achievement-detail-" + std::to_string(index));
    const Achievements::AchievementWnd::Layout detail = window.GetLayout();
    EXPECT_TRUE(Inside(detail.caption, detail.inside))
        << index << ": " << Text(detail.caption) << " in " << Text(detail.inside);
    EXPECT_TRUE(Inside(detail.picture, detail.inside))
        << index << ": " << Text(detail.picture) << " in " << Text(detail.inside);
    EXPECT_TRUE(Inside(detail.text, detail.inside))
        << index << ": " << Text(detail.text) << " in " << Text(detail.inside);
    EXPECT_FALSE(Overlap(detail.picture, detail.text)) << index;
    // Its description is centred in its box, line by line (a glyph's ink may
    // sit a pixel or two inside its advance).
    const al_test::Shot shot = Draw(&window, "achievement-description-" + std::to_string(index));
    const std::vector<std::pair<int, int>> lines = InkedLines(shot, detail.text);
    EXPECT_FALSE(lines.empty()) << index << ": no description drawn in " << Text(detail.text);
    for (const auto& [left, right] : lines) {
      const int before = left - detail.text.x, after = detail.text.x + detail.text.width - 1 - right;
      EXPECT_LE(std::abs(before - after), 4) << index << ": a line from x " << left << " to " << right << " in "
                                             << Text(detail.text);
    }
    // Its OK button sits in the panel, below what it shows.
    const Stage::TRect<int> ok = window.GetDetailCloseButton()->GetRect();
    EXPECT_TRUE(Inside(ok, detail.inside)) << index << ": " << Text(ok) << " in " << Text(detail.inside);
    EXPECT_FALSE(Overlap(ok, detail.picture) || Overlap(ok, detail.text)) << index << ": " << Text(ok);
    window.ButtonDepress(Achievements::AchievementWnd::kButtonDetailClose);
  }
  root->RemoveWidget(&window);
}

// The ink of one credit line's band of the picture, inside the text area:
// its dark red and its black pixels (the glyphs' cores; their shadows and
// edges are neither), and the leftmost and rightmost dark column.
struct LineInk {
  int red = 0;
  int black = 0;
  int left = 0;
  int right = -1;
};
LineInk InkOfLine(const al_test::Shot& shot, const Stage::TRect<int>& area, int top, int height) {
  LineInk ink;
  ink.left = area.x + area.width;
  for (int y = std::max(top, area.y); y < std::min(top + height, area.y + area.height); ++y) {
    for (int x = area.x; x < area.x + area.width; ++x) {
      const unsigned char* p = shot.At(x, y);
      if (p[0] > 90 && p[1] < 50 && p[2] < 50) ++ink.red;
      if (p[0] < 70 && p[1] < 70 && p[2] < 70) ++ink.black;
      if (p[0] + p[1] + p[2] < 450) {
        ink.left = std::min(ink.left, x);
        ink.right = std::max(ink.right, x);
      }
    }
  }
  return ink;
}

// Pixels outside the text area that differ between two pictures.
int ChangedOutside(const al_test::Shot& a, const al_test::Shot& b, const Stage::TRect<int>& area) {
  int changed = 0;
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      if (area.Contains(x, y)) continue;
      const unsigned char *p = a.At(x, y), *q = b.At(x, y);
      if (std::abs(p[0] - q[0]) > 24 || std::abs(p[1] - q[1]) > 24 || std::abs(p[2] - q[2]) > 24) ++changed;
    }
  }
  return changed;
}

// Every credit line fits the frame's text area; scrolled through the whole
// list, each is written centred on the screen, in dark red after an empty
// line (a heading) and else in black, and nothing of the list shows outside
// the text area: the picture there stays the same wherever the list stands.
// Once its last line has passed the area's top the list starts again from below.
TEST_P(WindowLayoutTest, EveryCreditLineFitsTheFramesTextArea) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  Stage::ButtonListener owner;
  CreditsScreen credits(&owner);
  root->AddWidget(&credits);
  ASSERT_NE(credits.GetFont(), nullptr);
  const Stage::TRect<int> area = credits.TextArea();
  for (const std::string& line : CreditsText)
    EXPECT_LE(credits.GetFont()->StringWidth(line), area.width) << "\"" << line << "\"";
  // A line is written on the base line at y = scroll + line x line height;
  // its band is the line height from its ascent above that.
  const int lineHeight = credits.LineHeight();
  const int ascent = credits.GetFont()->GetAscent();
  ASSERT_GT(lineHeight, 0);
  const int shown = area.height / lineHeight - 1;  // lines whole in the area at any scroll
  ASSERT_GT(shown, 2);
  std::vector<bool> looked(kCreditsLineCount, false);
  al_test::Shot before;
  for (int first = 0; first < static_cast<int>(kCreditsLineCount); first += shown) {
    // The list scrolled up until line `first` has its band's top at the area's top.
    const float target = static_cast<float>(area.y + ascent - first * lineHeight);
    credits.UpdateF((credits.GetScrollY() - target) / credits.GetScroll().speed * 100.0f);
    ASSERT_NEAR(credits.GetScrollY(), target, 0.05f) << "line " << first << " at the top";
    const al_test::Shot shot = Draw(&credits, "credits-" + std::to_string(first));
    for (int i = first; i < std::min(first + shown, static_cast<int>(kCreditsLineCount)); ++i) {
      looked[i] = true;
      const std::string& text = CreditsText[i];
      const int top = static_cast<int>(std::lround(credits.GetScrollY())) + i * lineHeight - ascent;
      const LineInk ink = InkOfLine(shot, area, top, lineHeight);
      if (text.empty()) {
        EXPECT_EQ(ink.red + ink.black, 0) << i << ": ink on an empty line";
        continue;
      }
      const bool heading = i > 0 && CreditsText[i - 1].empty();
      EXPECT_GT(heading ? ink.red : ink.black, 40) << i << " \"" << text << "\": " << ink.red << " red, " << ink.black
                                                  << " black";
      EXPECT_EQ(heading ? ink.black : ink.red, 0) << i << " \"" << text << "\"";
      // Centred on the screen's middle (a glyph's shadow lies a pixel or two right of it).
      EXPECT_LE(std::abs(ink.left + ink.right - width), 4)
          << i << " \"" << text << "\" from x " << ink.left << " to " << ink.right;
    }
    if (!before.rgb.empty()) EXPECT_EQ(ChangedOutside(before, shot, area), 0) << "line " << first << " at the top";
    before = shot;
  }
  EXPECT_EQ(std::count(looked.begin(), looked.end(), false), 0);
  // The last line's band above the area's top, at the restart's bound.
  const float bottom = static_cast<float>(kCreditsLineCount * lineHeight);
  credits.UpdateF((credits.GetScrollY() - (credits.GetScroll().end - bottom)) / credits.GetScroll().speed * 100.0f);
  EXPECT_NEAR(credits.GetScrollY(), credits.GetScroll().end - bottom, 0.05f);
  credits.UpdateF(1.0f);
  EXPECT_FLOAT_EQ(credits.GetScrollY(), static_cast<float>(credits.GetScroll().start));
  root->RemoveWidget(&credits);
}

TEST_P(WindowLayoutTest, ThePlayerPagesKeepTheirButtonsClearOfTheFrames) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  Owner owner;
  auto* dialog = new Profile(&owner);
  root->AddWidget(dialog);
  CheckDrawn(dialog, "player-list");
  const Stage::TRect<int> list = dialog->GetList()->GetRect();
  EXPECT_TRUE(Inside(list, dialog->ListFrameRect())) << Text(list) << " in " << Text(dialog->ListFrameRect());
  // The players' names are written as large as the dialogs' text, not in
  // the small type of the belt pack's counter.
  ASSERT_NE(dialog->GetList()->font, nullptr);
  EXPECT_GE(dialog->GetList()->font->GetAscent(), kReadableAscent);
  dialog->BeginDelete();
  CheckDrawn(dialog, "player-delete");
  dialog->BeginNewPlayer();
  dialog->GetNameField()->SetText("Ann");
  CheckDrawn(dialog, "player-name");
  root->RemoveWidget(dialog);
  delete dialog;
}

TEST_P(WindowLayoutTest, TheReviewWindowStaysInsideItsFrame) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  ReviewWnd window;
  root->AddWidget(&window);
  CheckDrawn(&window, "review");
  // Its buttons end above the belt pack's strip, the bottom 108/768 of the
  // screen, which shows under the window.
  const int beltPackTop = ScreenSize::height * 660 / 768;
  for (int id : {ReviewWnd::kButtonOk, ReviewWnd::kButtonLater, ReviewWnd::kButtonCancel}) {
    const PSButtonWidget* button = window.GetButton(id);
    ASSERT_NE(button, nullptr);
    EXPECT_LE(button->GetY() + button->GetHeight(), beltPackTop) << id;
  }
  root->RemoveWidget(&window);
}

INSTANTIATE_TEST_SUITE_P(BothScreens, WindowLayoutTest, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Retina960x640") : std::string("Screen480x320");
                         });

}  // namespace
}  // namespace window_layout_test
