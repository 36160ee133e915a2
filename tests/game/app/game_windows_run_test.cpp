// The menus' windows as a player meets them, pictured in the presented frame:
// the credits from the main menu, then in the Hall the in-game menu, its
// achievements window and the detail panel of a locked achievement. Every
// framed window in a picture keeps its rim whole: none is cut by the screen's
// edge and nothing is drawn over a frame's border. (The demo has pictures for
// the phone's screen only, so a scale-2 screen shows the same 480x320 frame;
// the windows' 960x640 layouts are drawn by window_layout_test.cpp.)
// AL_KEEP_FRAMES=1 keeps the pictures in /tmp.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "tests/game/app/frame_shots.h"
#include "tests/game/app/game_environment.h"
#include "tests/game/app/hold_taps.h"
#include "tests/game/app/window_rims.h"
#include "tests/support/child_process.h"

// Named around the file-local names, which stay apart when sources are
// compiled together.
namespace game_windows_run_test {
namespace {

using al_test::Shot;
const auto Tap = al_test::TapLines;

TEST(GameWindowsRun, TheWindowsOfTheMenusStayWholeInsideTheirFrames) {
  al_test::TempFolder data("al_game_windows");
  gamerun::CopySavedPlayer(data.path());
  const auto shot = [&](const std::string& name) { return (data.path() / (name + ".ppm")).string(); };
  const auto takeShot = [&](const std::string& name) { return "shot " + shot(name) + "\n"; };
  const auto shotTaken = [&](const std::string& name) { return "[shot] " + shot(name) + "\n"; };
  // Places are in the phone screen's points at both sizes: the main menu's
  // Credits and Play, the credits' Back, the difficulty's easy box and OK,
  // the Hall's Menu button, the in-game
  // menu's Achievements and Continue, the grid's first cell and the two OKs.
  struct Step {
    std::string waitFor;
    std::string input;
  };
  const Step steps[] = {
      {"menu: active\n", Tap(240, 271)},
      {"window: credits\n", takeShot("credits")},
      {shotTaken("credits"), Tap(240, 299)},
      {"menu: button 25\n", Tap(240, 178)},
      {"window: difficulty\n", Tap(230, 111) + Tap(240, 270)},  // easy, then OK
      {"scene: location Demo shown\n", ""},
      {"window: in-game menu\n", takeShot("ingame")},
      {shotTaken("ingame"), Tap(240, 218)},
      {"window: achievements\n", takeShot("achievements")},
      {shotTaken("achievements"), Tap(90, 85)},
      {"window: achievement 0\n", takeShot("detail")},
      {shotTaken("detail"), Tap(240, 220) + Tap(240, 287)},
      {"window: in-game menu\n", Tap(240, 103)},
  };
  size_t next = 0, from = 0;
  al_test::HoldTaps holds;
  int menuTaps = 0;
  auto lastMenuTap = std::chrono::steady_clock::now();
  const auto respond = [&](const std::string& out) {
    al_test::Reply reply{holds.Next(out)};
    for (size_t found;
         next < std::size(steps) && (found = out.find(steps[next].waitFor, from)) != std::string::npos;
         ++next) {
      from = found + steps[next].waitFor.size();
      reply.input += steps[next].input;
    }
    // In the Hall the Menu button is tapped until the in-game menu opens
    // (the opening dialog may take the first taps).
    const auto now = std::chrono::steady_clock::now();
    if (next == 6 && now - lastMenuTap > std::chrono::milliseconds(1500) && menuTaps < 30) {
      reply.input += Tap(60, 16);
      lastMenuTap = now;
      ++menuTaps;
    }
    reply.done = next == std::size(steps);
    return reply;
  };
  const al_test::WatchedRun run = al_test::RunChildConversation(
      {AMBERLANTERN_RUN}, gamerun::LineDrivenEnvironment(data.path()), respond, 200);
  ASSERT_TRUE(run.sawStopText) << "still waiting for: " << steps[std::min(next, std::size(steps) - 1)].waitFor
                               << "\n"
                               << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;

  for (const char* window : {"credits", "ingame", "achievements", "detail"}) {
    if (std::getenv("AL_KEEP_FRAMES"))
      std::filesystem::copy_file(shot(window), std::string("/tmp/run-") + window + ".ppm",
                                 std::filesystem::copy_options::overwrite_existing);
    const Shot picture = al_test::ReadShot(shot(window));
    ASSERT_EQ(picture.width, 480) << window;
    ASSERT_EQ(picture.height, 320) << window;
    EXPECT_EQ(al_test::SpoiltWindowRims(picture), "") << window;
  }
  for (const char* framed : {"achievements", "detail"})
    EXPECT_FALSE(al_test::FindWindowRims(al_test::ReadShot(shot(framed))).empty())
        << framed << ": no frame found";
}

}  // namespace
}  // namespace game_windows_run_test
