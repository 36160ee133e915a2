// The heads-up display on the demo content: the hint character's scene is
// loaded on first use, a gesture plays from its start, and a new hint does
// not interrupt it.
#include <gtest/gtest.h>

#include "engine/loading_progress.h"
#include "game/play/gui_board.h"
#include "tests/game/screens/menu_test_support.h"

namespace {

class GuiBoardContentTest : public menutest::ContentTestBase {};

TEST_F(GuiBoardContentTest, TheHintCharacterPlaysAGestureAndIsNotInterrupted) {
  Orix::LoadingProgress progress;
  Gui_Board hud(0, progress, nullptr);
  EXPECT_FALSE(hud.IsHintCharacterBusy());
  hud.PointAtHint(Vector2(1024.0f, 700.0f));
  EXPECT_TRUE(hud.IsHintCharacterBusy());
  hud.PointAtHint(Vector2(0.0f, 760.0f));  // still leaning: no second gesture
  EXPECT_EQ(hud.hintGestures, std::vector<std::string>{"animas/03"});
}

}  // namespace
