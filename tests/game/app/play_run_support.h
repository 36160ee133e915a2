// What the tests of the scripted player share: a start of the player
// program on a save folder, headless, and the check that lines came out in
// order.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/app/game_environment.h"
#include "tests/support/child_process.h"

namespace playrun {

// The player program with the demo content, saving into data; mode is one
// more "NAME=value" switch of the script (holds: one more, such as
// "AL_PLAY_HOLDS=watch").
inline al_test::WatchedRun Play(const al_test::TempFolder& data, const std::string& mode,
                                const std::string& stopText, int limitSeconds, const std::string& holds = "") {
  std::vector<std::string> env = gamerun::GameEnvironment(data.path(), {"KD_DEVELOPER_MODE=1", mode});
  if (!holds.empty()) env.push_back(holds);
  return al_test::RunChildUntil({AMBERLANTERN_PLAY_RUN}, env, stopText, limitSeconds);
}

inline void ExpectInOrder(const std::string& out, const std::vector<std::string>& lines) {
  size_t at = 0;
  for (const std::string& line : lines) {
    const size_t found = out.find(line + "\n", at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << out;
    if (found != std::string::npos) at = found;
  }
}

}  // namespace playrun
