// The heads-up display's hint button on the demo content, drawn headless:
// it looks full only while a tap on it is answered. Nearly full, or full
// while switched off (as while the level starts), its face is not the full
// one; full and on, it is. AL_KEEP_FRAMES=1 keeps each picture in /tmp.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "engine/loading_progress.h"
#include "framework/graphics.h"
#include "game/play/gui_board.h"
#include "game/screens/filling_button.h"
#include "tests/game/screens/margin_canvas_test.h"

namespace hint_button_frames_test {
namespace {

using margintest::kMarginX;
using margintest::kMarginY;
using margintest::kTolerance;
const Color kScreen{96, 112, 128, 255};

class HintButtonFramesTest : public margintest::MarginCanvasTest {
 protected:
  std::vector<uint8_t> Draw(CFillingButton& button) {
    Stage::Graphics g;
    canvas->Clear(g, kScreen);
    g.Translate(button.GetX(), button.GetY());
    button.Draw(&g);
    return frame->ReadWindow();
  }
};

TEST_P(HintButtonFramesTest, ItLooksFullOnlyWhileItAnswersATap) {
  ASSERT_TRUE(frame->ok()) << "no GL ES display";
  Orix::LoadingProgress progress;
  Gui_Board hud(0, progress, nullptr);
  CFillingButton& button = *hud.GetHintButton();
  ASSERT_NE(button.fillImage, nullptr);
  button.SetFillTime(60.0f);
  const struct {
    const char* name;
    float elapsed;
    bool disabled;
    bool answers;
  } looks[] = {{"filling", 57.0f, false, false}, {"off", 60.0f, true, false}, {"ready", 60.0f, false, true}};
  // The face's middle column near its top, where a round face fills last.
  const int x = kMarginX + button.GetX() + button.GetWidth() / 2;
  const int y = kMarginY + button.GetY() + button.GetHeight() / 8;
  std::vector<gltest::Rgba> seen;
  for (const auto& look : looks) {
    button.SetElapsed(look.elapsed);
    button.SetDisabled(look.disabled);
    EXPECT_EQ(button.AcceptsTap(), look.answers) << look.name;
    const std::vector<uint8_t> pixels = Draw(button);
    if (std::getenv("AL_KEEP_FRAMES")) frame->WritePng(pixels, std::string("/tmp/hint-") + look.name + ".png");
    seen.push_back(frame->Pixel(pixels, x, y));
  }
  EXPECT_FALSE(gltest::Near(seen[0], seen[2], kTolerance)) << "nearly full looks full";
  EXPECT_FALSE(gltest::Near(seen[1], seen[2], kTolerance)) << "switched off looks full";
}

INSTANTIATE_TEST_SUITE_P(PhoneScreen, HintButtonFramesTest, ::testing::Values(false),
                         [](const ::testing::TestParamInfo<bool>&) { return std::string("Screen480x320"); });

}  // namespace
}  // namespace hint_button_frames_test
