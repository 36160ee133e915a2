// The start-up switch and the frame rules that stand on their own.
#include "game/app/game_entry.h"

#include <gtest/gtest.h>

#include <vector>

#include "game/app/game_frame.h"

namespace {

// Checks start-up and frame rules by calling them directly with plain values, so no game has to
// run and no state passes between tests.
TEST(GameEntry, OnlyAnExactFirstArgumentSelectsTheLargeScreen) {
  const struct {
    std::vector<const char*> argv;
    bool retina;
  } cases[] = {
      {{"game", "-2x"}, true},
      {{"game", "-2x", "-hd"}, true},
      {{"game", "-hd", "-2x"}, false},  // second argument: nothing
      {{"game", "-2X"}, false},
      {{"game", "-2x "}, false},
      {{"game"}, false},
      {{}, false},
  };
  for (const auto& c : cases) {
    // The vector adds no closing null, so the count alone bounds the reading; for the empty row it
    // is 0 and the pointer may be null.
    EXPECT_EQ(IsRetinaSwitch(static_cast<int>(c.argv.size()), c.argv.data()), c.retina)
        << (c.argv.size() > 1 ? c.argv[1] : "(none)");
  }
}

TEST(GameFrame, PauseEventsCountUpAndDownNeverBelowZero) {
  int count = 0;
  count = NextPauseCount(count, false);
  EXPECT_EQ(count, 0);
  count = NextPauseCount(count, true);
  count = NextPauseCount(count, true);
  EXPECT_EQ(count, 2);
  // Three resumes against a count of two: 2, 1, 0, and the third must stay at 0.
  count = NextPauseCount(count, false);
  count = NextPauseCount(count, false);
  count = NextPauseCount(count, false);
  EXPECT_EQ(count, 0);
}

TEST(GameFrame, AFrameOfTenHundredthsIsATenthOfASecond) {
  // 10 / 100 = 0.1 has no exact float form, hence the comparison with a small tolerance.
  EXPECT_FLOAT_EQ(FrameSeconds(10.0f), 0.1f);
}

}  // namespace
