// The game as a whole process on the demo content, headless: the title screen
// shows the publisher logos and the progress bar while the "Game" group
// loads, the intro (the first scene) plays and ends in the main menu; then
// the window is closed (the offscreen driver turns SIGTERM into a close) and
// the game ends with status 0, its profile written.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "tests/framework/gl_test_support.h"
#include "tests/support/child_process.h"

namespace {

// Runs the game with its milestones traced and closes its window once the
// stop line has been printed (or after the time limit, which fails the test).
al_test::WatchedRun RunGameUntil(const std::string& stopLine, const std::filesystem::path& data,
                                 const std::vector<std::string>& moreEnv = {}) {
  std::vector<std::string> env = {"AL_GAME_TRACE=1",
                                  "AL_STANDIN_INPUT=sdl",
                                  "AL_STANDIN_DEVICE=phone",
                                  "AL_STANDIN_SCALE=1",
                                  "SDL_VIDEODRIVER=offscreen",
                                  "SDL_AUDIODRIVER=dummy",
                                  "KD_APP_PATH=" AL_CONTENT_DIR,
                                  "KD_DATA_PATH=" + data.string()};
  env.insert(env.end(), moreEnv.begin(), moreEnv.end());
  return al_test::RunChildUntil({AMBERLANTERN_RUN}, env, stopLine + "\n", 120);
}

bool HasLine(const std::string& out, const std::string& line) {
  return out.find(line + "\n") != std::string::npos;
}

TEST(GameRun, StartsOnTheDemoContentAndQuitsOnWindowClose) {
  al_test::TempFolder data("al_game_run");
  const al_test::WatchedRun run = RunGameUntil("scene: main menu", data.path());
  EXPECT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  // Loading runs beside the logos, so only the start-up chain has a fixed order.
  for (const char* line : {"title: logo res/publisher/logo2", "title: progress bar", "title: progress full"})
    EXPECT_TRUE(HasLine(run.out, line)) << line << "\n" << run.out;
  const char* const chain[] = {"title: logo res/publisher/logo1",
                               "load: group Game loaded",
                               "title: closed",
                               "scene: PX_intro",
                               "scene: main menu",
                               "quit"};
  size_t at = 0;
  for (const char* line : chain) {
    const size_t found = run.out.find(std::string(line) + "\n", at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << run.out;
    if (found != std::string::npos) at = found;
  }
  EXPECT_FALSE(HasLine(run.out, "load: group Game failed"));
  // The intro's completion changed the profile: the way out wrote it.
  bool profileSaved = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data.path()))
    profileSaved = profileSaved || entry.path().filename() == "profiles.dat";
  EXPECT_TRUE(profileSaved);
}

}  // namespace

namespace {

// An empty content folder: the program says what failed and where it looked,
// in one line on standard error, and ends with status -1.
TEST(GameRun, AnEmptyContentFolderEndsTheProgramSayingWhereItLooked) {
  al_test::TempFolder empty("al_game_nomanifest");
  const al_test::ChildRun run = al_test::RunChild(
      {AMBERLANTERN_RUN},
      {"SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "AL_STANDIN_INPUT=script", "AL_GAME_TRACE=1",
       "KD_APP_PATH=" + empty.path().string(), "KD_DATA_PATH=" + empty.path().string()},
      empty.path());
  EXPECT_TRUE(run.ExitedWith(255)) << run.status << "\n" << run.out << run.err;
  EXPECT_EQ(run.out.find("title:"), std::string::npos) << run.out;
  const std::string line = "FATAL ERROR: Resource file not found: res/properties/resources.xml"
                           " (content looked for in folder " + empty.path().string() + "/)\n";
  EXPECT_NE(run.err.find(line), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("FATAL ERROR"), run.err.rfind("FATAL ERROR")) << run.err;
}

}  // namespace

namespace {

// With AL_SCREENSHOT the game keeps a picture of its main menu once the menu
// has faded in; a few stable places of the demo's menu are looked at in it.
TEST(GameRun, TheScreenshotSwitchKeepsAPictureOfTheMainMenu) {
  al_test::TempFolder data("al_game_shot");
  // A saved player, so that the menu opens rather than a new player's name entry.
  const std::filesystem::path saves = data.path() / "AmberLantern2";
  std::filesystem::create_directories(saves);
  std::filesystem::copy_file(std::filesystem::path(AL_FIXTURE_DIR) / "profiles" / "golden_v5.dat",
                             saves / "profiles.dat");
  const std::string shot = (data.path() / "menu.png").string();
  const al_test::WatchedRun run = RunGameUntil("screenshot: " + shot, data.path(), {"AL_SCREENSHOT=" + shot});
  ASSERT_TRUE(run.sawStopText) << run.out;
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(gltest::ReadPng(shot, &pixels, &width, &height));
  ASSERT_EQ(width, 480);
  ASSERT_EQ(height, 320);
  // Places no particle reaches and no animation crosses; the window's
  // framebuffer may be 16-bit (5-6-5), hence the tolerance.
  constexpr int kTolerance = 12;
  const struct {
    int x, y;
    gltest::Rgba colour;
    const char* what;
  } probes[] = {
      {160, 178, {165, 117, 66, 255}, "the Play button, left of its label"},
      {190, 241, {165, 117, 66, 255}, "the Options button"},
      {290, 271, {165, 117, 66, 255}, "the Credits button"},
      {20, 150, {74, 42, 40, 255}, "the evening sky at the left edge"},
      {20, 300, {30, 22, 20, 255}, "the near hill at the bottom left"},
  };
  for (const auto& probe : probes) {
    const size_t at = (static_cast<size_t>(probe.y) * width + probe.x) * 4;
    const gltest::Rgba got = {pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
    EXPECT_TRUE(gltest::Near(got, probe.colour, kTolerance))
        << probe.what << " at (" << probe.x << ", " << probe.y << "): " << gltest::Describe(got);
    EXPECT_EQ(got.a, 255) << probe.what;
  }
}

}  // namespace
