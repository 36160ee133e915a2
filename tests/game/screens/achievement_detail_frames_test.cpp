// The achievements window's panel over the demo content, drawn headless:
// each line of an achievement's description lies centred in the place the
// panel gives its text, as much of it free on the left as on the right,
// whatever the length of the text (one that wraps too).
// AL_KEEP_FRAMES=1 keeps each picture in /tmp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "framework/graphics.h"
#include "game/app/achievement_manager.h"
#include "game/screens/achievement_window.h"
#include "tests/game/screens/margin_canvas_test.h"

namespace achievement_detail_frames_test {
namespace {

using margintest::kMarginX;
using margintest::kMarginY;
const Color kScreen{96, 112, 128, 255};

class NoMenu : public Achievements::AchievementWindowHost {
 public:
  void ReopenMenu() override {}
};

class AchievementDetailFramesTest : public margintest::MarginCanvasTest {};

// Where each line of dark ink lies across a rectangle of the picture:
// {left, right} of every run of rows that holds some.
std::vector<std::pair<int, int>> InkLines(const gltest::Frame& frame, const std::vector<uint8_t>& pixels,
                                          const Stage::TRect<int>& rect) {
  std::vector<std::pair<int, int>> lines;
  bool inLine = false;
  for (int y = rect.y; y < rect.y + rect.height; ++y) {
    int left = -1, right = -1;
    for (int x = rect.x; x < rect.x + rect.width; ++x) {
      const gltest::Rgba p = frame.Pixel(pixels, kMarginX + x, kMarginY + y);
      if (p.r + p.g + p.b > 3 * 80) continue;  // the text is black
      if (left < 0) left = x;
      right = x;
    }
    if (left < 0) {
      inLine = false;
      continue;
    }
    if (!inLine) lines.push_back({left, right});
    inLine = true;
    lines.back().first = std::min(lines.back().first, left);
    lines.back().second = std::max(lines.back().second, right);
  }
  return lines;
}

TEST_P(AchievementDetailFramesTest, EachLineOfADescriptionIsCentredInItsPlace) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  AchievementManager::LoadBigImages();
  NoMenu menu;
  Achievements::AchievementWnd window(&menu);
  root->AddWidget(&window);
  // The shortest description and the longest, which wraps on the phone's screen.
  for (const int index : {0, 6}) {
    SCOPED_TRACE(index);
    const Stage::TRect<int> cell = window.PictureRect(index);
    window.MouseUp(cell.x + cell.width / 2, cell.y + cell.height / 2, 1);
    ASSERT_NE(window.GetSelected(), nullptr);
    ASSERT_EQ(window.GetSelected()->index, index);
    Stage::Graphics g;
    canvas->Clear(g, kScreen);
    margintest::MarginCanvas::DrawWindow(g, &window);
    const std::vector<uint8_t> pixels = frame->ReadWindow();
    if (std::getenv("AL_KEEP_FRAMES"))
      frame->WritePng(pixels, "/tmp/achievement-detail-" + std::to_string(index) + ".png");
    const Stage::TRect<int> text = window.GetLayout().text;
    const std::vector<std::pair<int, int>> lines = InkLines(*frame, pixels, text);
    ASSERT_FALSE(lines.empty()) << "no text drawn";
    for (const auto& [left, right] : lines) {
      const int freeLeft = left - text.x, freeRight = text.x + text.width - 1 - right;
      EXPECT_NEAR(freeLeft, freeRight, 3) << "a line from " << left << " to " << right << " in " << text.x << ".."
                                          << text.x + text.width;
    }
    window.ButtonDepress(Achievements::AchievementWnd::kButtonDetailClose);
  }
  root->RemoveWidget(&window);
}

INSTANTIATE_TEST_SUITE_P(PhoneScreen, AchievementDetailFramesTest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return std::string("Screen480x320"); });

}  // namespace
}  // namespace achievement_detail_frames_test
