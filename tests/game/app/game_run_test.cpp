// The game as a whole process on the demo content, headless: the title screen
// shows the publisher logos and the progress bar while the "Game" group
// loads, the intro (the first scene) plays and ends in the main menu; then
// the window is closed (the offscreen driver turns SIGTERM into a close) and
// the game ends with status 0, its profile written.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "tests/framework/gl_test_support.h"
#include "tests/game/app/frame_shots.h"
#include "tests/game/app/game_environment.h"
#include "tests/game/app/hold_taps.h"
#include "tests/game/app/window_rims.h"
#include "tests/support/child_process.h"

namespace {

using gamerun::GameEnvironment;

// Runs the game with its milestones traced and closes its window once the
// stop line has been printed (or after the time limit, which fails the test).
al_test::WatchedRun RunGameUntil(const std::string& stopLine, const std::filesystem::path& data,
                                 const std::vector<std::string>& moreEnv = {}) {
  return al_test::RunChildUntil({AMBERLANTERN_RUN}, GameEnvironment(data, moreEnv), stopLine + "\n", 120);
}

bool HasLine(const std::string& out, const std::string& line) {
  return out.find(line + "\n") != std::string::npos;
}

// The game program itself, as it ships: it keeps the GL driver loaded to its
// end, so that a sanitized build ends without the driver's lasting blocks
// reported as leaks (which would end it with another status).
TEST(GameRun, StartsOnTheDemoContentAndQuitsOnWindowClose) {
  al_test::TempFolder data("al_game_run");
  const al_test::WatchedRun run =
      al_test::RunChildUntil({AMBERLANTERN_GAME}, GameEnvironment(data.path()), "scene: main menu\n", 120);
  EXPECT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  // Loading runs beside the logos, so only the start-up chain has a fixed order.
  for (const char* line : {"title: logo res/publisher/logo2", "title: progress bar", "title: progress full"})
    EXPECT_TRUE(HasLine(run.out, line)) << line << "\n" << run.out;
  // Whole lines, but for the intro's end, which goes on with its time.
  const char* const chain[] = {"title: logo res/publisher/logo1\n",
                               "load: group Game loaded\n",
                               "cutscene: PX_intro, 11 steps\n",
                               "title: closed\n",
                               "\nscene: PX_intro\n",
                               "cutscene: PX_intro ended after ",
                               "scene: main menu\n",
                               "quit\n"};
  size_t at = 0;
  for (const char* line : chain) {
    const size_t found = run.out.find(line, at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << run.out;
    if (found != std::string::npos) at = found;
  }
  EXPECT_FALSE(HasLine(run.out, "load: group Game failed"));
  // The intro played whole: each of its two scenes fades its text in, holds
  // it 1/8 s a byte (62 and 57 bytes) and fades it out; each ends in a 1 s
  // fade to black. Frames of up to a tenth of a second may overshoot.
  const std::string ended = "cutscene: PX_intro ended after ";
  const size_t endedAt = run.out.find(ended);
  ASSERT_NE(endedAt, std::string::npos) << run.out;
  const float played = std::strtof(run.out.c_str() + endedAt + ended.size(), nullptr);
  const float rules = 2 * (2 * 1.275f) + (62 + 57) * 0.125f + 2 * 1.0f;
  EXPECT_GE(played, rules - 0.05f) << run.out;
  EXPECT_LE(played, rules + 1.0f) << run.out;
  // The intro's completion changed the profile: the way out wrote it.
  bool profileSaved = false;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(data.path()))
    profileSaved = profileSaved || entry.path().filename() == "profiles.dat";
  EXPECT_TRUE(profileSaved);
}

// The intro draws an atlas page that nothing on the way to the main menu
// draws again (the skip prompt's backdrop); a resource of the "Game" group
// keeps it referenced all the same. The frame after the intro gives its
// memory back.
TEST(GameRun, TheAtlasPageOnlyTheIntroDrewIsReleasedWhenItEnds) {
  al_test::TempFolder data("al_game_pages");
  const al_test::WatchedRun run =
      al_test::RunChildUntil({AMBERLANTERN_RUN}, GameEnvironment(data.path(), {}), " in use\n", 120);
  ASSERT_TRUE(run.sawStopText) << run.out;
  const size_t menu = run.out.find("scene: main menu\n");
  const size_t released = run.out.find("textures: ");
  ASSERT_NE(menu, std::string::npos) << run.out;
  ASSERT_NE(released, std::string::npos) << run.out;
  EXPECT_LT(menu, released) << run.out;
  unsigned bytes = 0, inUse = 0;
  ASSERT_EQ(std::sscanf(run.out.c_str() + released, "textures: %u bytes released after the scene, %u in use",
                        &bytes, &inUse),
            2)
      << run.out;
  EXPECT_EQ(bytes, 4u << 20) << "one page of 1024 x 1024";
  EXPECT_GT(inUse, 0u) << "the menu's own pages stay";
}

}  // namespace

namespace {

// A fatal error at start-up (an empty content folder, a window that cannot be
// made) prints one line on standard error saying what failed and where it
// looked, and ends the program with status -1 before the title screen.
TEST(GameRun, FatalErrorsAtStartUpSayWhatFailedAndWhere) {
  al_test::TempFolder empty("al_game_fatal");
  struct Case {
    std::string content;
    const char* videoDriver;
    std::string line;
  };
  const Case cases[] = {
      {empty.path().string(), "offscreen",
       "FATAL ERROR: Resource file not found: res/properties/resources.xml (content looked for in folder " +
           empty.path().string() + "/)\n"},
      {AL_CONTENT_DIR, "nosuchdriver",
       "FATAL ERROR: Unable to create the window (see the video driver's message above)\n"},
  };
  for (const Case& c : cases) {
    const al_test::ChildRun run = al_test::RunChild(
        {AMBERLANTERN_RUN},
        {std::string("SDL_VIDEODRIVER=") + c.videoDriver, "SDL_AUDIODRIVER=dummy", "AL_STANDIN_INPUT=script",
         "AL_GAME_TRACE=1", "KD_APP_PATH=" + c.content, "KD_DATA_PATH=" + empty.path().string()},
        empty.path());
    EXPECT_TRUE(run.ExitedWith(255)) << run.status << "\n" << run.out << run.err;
    EXPECT_EQ(run.out.find("title:"), std::string::npos) << run.out;
    EXPECT_NE(run.err.find(c.line), std::string::npos) << run.err;
    EXPECT_EQ(run.err.find("FATAL ERROR"), run.err.rfind("FATAL ERROR")) << run.err;
  }
}

// A setting of the program's own given a value it does not take (misspelt,
// say) is refused before anything runs: one line names the setting, the value
// (escaped, as all outside text in the log) and what it takes, nothing is
// printed before it, and the program ends with status 2, as ./dev does for
// AL_JOBS. Taking it for the default would run something else than was asked,
// without a word. Every setting that takes a value, whichever layer reads it.
TEST(GameRun, ASettingGivenAValueItDoesNotTakeIsRefusedInOneLine) {
  al_test::TempFolder data("al_game_settings");
  struct Case {
    std::string setting;
    std::string line;
  };
  const Case cases[] = {
      {"AL_STANDIN_GAME_SERVICE=canceled",
       "AL_STANDIN_GAME_SERVICE is 'canceled': it takes signed-in, refused, offline, cancelled or unsupported"},
      {"AL_STANDIN_INPUT=stdn", "AL_STANDIN_INPUT is 'stdn': it takes stdin, script or sdl"},
      {"AL_STANDIN_INPUT=sdl\x1b[2J", "AL_STANDIN_INPUT is 'sdl\\x1B[2J': it takes stdin, script or sdl"},
      {"AL_STANDIN_DEVICE=ipad", "AL_STANDIN_DEVICE is 'ipad': it takes phone or tablet"},
      {"AL_STANDIN_SCALE=3", "AL_STANDIN_SCALE is '3': it takes 1 or 2"},
      {"AL_STANDIN_REFRESH_HZ=241", "AL_STANDIN_REFRESH_HZ is '241': it takes a whole number from 0 to 240"},
      {"AL_VECTOR_LEVEL=avx3", "AL_VECTOR_LEVEL is 'avx3': it takes avx512, avx2, sse4 or baseline"},
      {"AL_GAME_TRACE=yes", "AL_GAME_TRACE is 'yes': it takes 0 or 1"},
      {"AL_RANDOM_SEED=seven", "AL_RANDOM_SEED is 'seven': it takes a whole number from 0 to 4294967295"},
      {"AL_RANDOM_SEED=4294967296", "AL_RANDOM_SEED is '4294967296': it takes a whole number from 0 to 4294967295"},
      {"AL_FRAME_STEP_MS=16ms", "AL_FRAME_STEP_MS is '16ms': it takes a whole number from 0 to 60000"},
      {"AL_FRAME_STEP_MS=-5", "AL_FRAME_STEP_MS is '-5': it takes a whole number from 0 to 60000"},
      {"AL_FRAME_STEP_MS=60001", "AL_FRAME_STEP_MS is '60001': it takes a whole number from 0 to 60000"},
      {"AL_SCREENSHOT_CUTSCENE=3s", "AL_SCREENSHOT_CUTSCENE is '3s': it takes a number of seconds, 0 or more"},
      {"AL_SCREENSHOT_CUTSCENE=-1", "AL_SCREENSHOT_CUTSCENE is '-1': it takes a number of seconds, 0 or more"},
  };
  for (const Case& c : cases) {
    // Today's settings are refused at once; a run that takes one for its
    // default goes on, and is ended after a minute, failing the case.
    const al_test::ChildRun run =
        al_test::RunChild({"/usr/bin/timeout", "60", AMBERLANTERN_RUN}, GameEnvironment(data.path(), {c.setting}), data.path());
    EXPECT_TRUE(run.ExitedWith(2)) << c.setting << ": " << run.status << "\n" << run.err;
    EXPECT_EQ(run.err, c.line + "\n") << c.setting;
    EXPECT_EQ(run.out, "") << c.setting;
  }
}

// Ctrl-C ends a run whose touches come as lines on its standard input, which
// stays open, as closing its window would: the game quits with status 0.
TEST(GameRun, CtrlCEndsARunDrivenByItsInputLines) {
  al_test::TempFolder data("al_game_interrupt");
  const al_test::WatchedRun run = al_test::RunChildConversation(
      {AMBERLANTERN_RUN}, GameEnvironment(data.path(), {"AL_STANDIN_INPUT=stdin"}),
      [](const std::string& out) {
        return al_test::Reply{"", HasLine(out, "load: group Game loaded")};
      },
      120, SIGINT, false);
  EXPECT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  EXPECT_TRUE(HasLine(run.out, "quit")) << run.out;
}

// The program started headless as `./dev run` starts it, with nothing in the
// environment about its video or audio (no display, no SDL driver named),
// its input lines at their end at once: it starts, quits and ends with status
// 0. Its log on standard error, for what each case looks at.
al_test::ChildRun RunHeadlessUntilItsInputEnds(const std::filesystem::path& data,
                                               const std::vector<std::string>& arguments,
                                               const std::vector<std::string>& moreEnv = {}) {
  std::vector<std::string> argv = {"/bin/sh", "-c",
                                   "unset DISPLAY WAYLAND_DISPLAY SDL_VIDEODRIVER SDL_AUDIODRIVER; "
                                   "exec \"$0\" \"$@\" </dev/null",
                                   AMBERLANTERN_RUN};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  std::vector<std::string> env = {"AL_GAME_TRACE=1", "AL_STANDIN_INPUT=stdin", "AL_STANDIN_DEVICE=phone",
                                  "AL_STANDIN_SCALE=1", std::string("KD_APP_PATH=") + AL_CONTENT_DIR,
                                  "KD_DATA_PATH=" + data.string()};
  env.insert(env.end(), moreEnv.begin(), moreEnv.end());
  return al_test::RunChild(argv, env, data);
}

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// Each message of the log is a line of its own, however long: the software
// GL driver's list of extensions is longer than a message's 1024 bytes and is
// cut, and the sound system's line after it starts a line. Where the machine
// has no sound device (CI's has none), the sound plays on SDL's dummy driver,
// as the video does on the off-screen one, rather than failing after the
// sound libraries' errors; where it has one, it plays there.
TEST(GameRun, AHeadlessStartLogsEachMessageOnALineAndStartsItsSoundWithoutErrors) {
  al_test::TempFolder data("al_game_headless");
  const al_test::ChildRun run = RunHeadlessUntilItsInputEnds(data.path(), {});
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out << run.err;
  EXPECT_NE(run.err.find("\nGL_EXTENSIONS: "), std::string::npos) << run.err;
  for (const std::string& line : Lines(run.err)) {
    EXPECT_LT(line.size(), 1023u) << line;
    for (const char* tag : {"[tune]", "[crossad]", "[texture]", "[resman]", "[social]", "[screen]"}) {
      const size_t at = line.find(tag);
      EXPECT_TRUE(at == std::string::npos || at == 0) << tag << " inside a line: " << line;
    }
  }
  EXPECT_NE(run.err.find("\n[tune] driver: "), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("[tune] error"), std::string::npos) << run.err;
  EXPECT_EQ(run.err.find("ALSA lib"), std::string::npos) << run.err;
}

// "-2x" asks for the 960x640 screen, whose pictures are in the archive
// "AmberLantern2.2x"; the demo's content has none. That is said as what it
// means (the 480x320 screen is shown, scaled to the window), not as a failed
// mount, which stays the word for an archive that is there and cannot be read.
// Only the first argument is read: a tablet's screen of scale 2 puts "-hd"
// before "-2x", and keeps the 480x320 screen without a word.
TEST(GameRun, AScale2StartOnContentWithoutThe2xArchiveSaysSoAndNotAsAnError) {
  al_test::TempFolder data("al_game_2x_note");
  struct Case {
    std::vector<std::string> arguments;
    std::vector<std::string> env;
    bool told;
  };
  const Case cases[] = {
      {{"-2x"}, {}, true},
      {{}, {"AL_STANDIN_SCALE=2"}, true},
      {{}, {"AL_STANDIN_SCALE=2", "AL_STANDIN_DEVICE=tablet"}, false},
      {{}, {"AL_STANDIN_DEVICE=tablet"}, false},
  };
  const std::string line =
      "\n[screen] no AmberLantern2.2x in the content: the 480x320 screen is shown, scaled to the window\n";
  for (const Case& c : cases) {
    const std::string named = ::testing::PrintToString(c.arguments) + ::testing::PrintToString(c.env);
    const al_test::ChildRun run = RunHeadlessUntilItsInputEnds(data.path(), c.arguments, c.env);
    EXPECT_TRUE(run.ExitedWith(0)) << named << ": " << run.status << "\n" << run.out << run.err;
    EXPECT_EQ(run.err.find(line) != std::string::npos, c.told) << named << "\n" << run.err;
    EXPECT_EQ(run.err.find("can't mount"), std::string::npos) << named << "\n" << run.err;
    EXPECT_EQ(run.err.find("[screen]"), run.err.rfind("[screen]")) << named << "\n" << run.err;
  }
}

// The trace is on for AL_GAME_TRACE=1 only: 0, like no value, leaves it off.
TEST(GameRun, TheTraceIsOnForOneAndOffForZero) {
  al_test::TempFolder data("al_game_trace");
  const std::pair<const char*, bool> cases[] = {{"AL_GAME_TRACE=1", true}, {"AL_GAME_TRACE=0", false},
                                                {"AL_GAME_TRACE=", false}};
  for (const auto& [setting, traced] : cases) {
    const al_test::ChildRun run = RunHeadlessUntilItsInputEnds(data.path(), {}, {setting});
    EXPECT_TRUE(run.ExitedWith(0)) << setting << ": " << run.status << "\n" << run.err;
    EXPECT_EQ(HasLine(run.out, "quit"), traced) << setting << "\n" << run.out;
    if (!traced) EXPECT_EQ(run.out, "") << setting;
  }
}

// A content folder given relative to the folder the program is started in
// is found there, although the platform enters the content folder at its start.
TEST(GameRun, ARelativeContentFolderIsTakenFromTheStartingFolder) {
  al_test::TempFolder data("al_game_relative");
  const std::filesystem::path relative =
      std::filesystem::relative(AL_CONTENT_DIR, std::filesystem::current_path());
  ASSERT_TRUE(relative.is_relative()) << relative;
  const al_test::WatchedRun run =
      RunGameUntil("load: group Game loaded", data.path(), {"KD_APP_PATH=" + relative.string()});
  EXPECT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
}

}  // namespace

namespace {

// The picture the AL_SCREENSHOT switch keeps (of the main menu, or of the
// intro with AL_SCREENSHOT_CUTSCENE), with a saved player (so that the menu
// opens rather than a new player's name entry).
struct Picture {
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
};

// On the way to the menu the intro is skipped as soon as it offers the
// skip, or that much later. The promotion pages stand installed, as
// tools/screenshot puts them: whether the worker thread's first copy is done
// by the time of the picture is no part of what a picture shows again.
void TakePicture(const char* folderName, const std::vector<std::string>& moreEnv, Picture* picture,
                 std::chrono::milliseconds skipLater = std::chrono::milliseconds(0)) {
  al_test::TempFolder data(folderName);
  gamerun::InstallPromotionPages(gamerun::CopySavedPlayer(data.path()));
  const std::string shot = (data.path() / "menu.png").string();
  std::vector<std::string> env = {"AL_SCREENSHOT=" + shot, "AL_STANDIN_INPUT=stdin"};
  env.insert(env.end(), moreEnv.begin(), moreEnv.end());
  // The logos are tapped through; so is the intro on the way to the menu, but
  // not on the way to a picture of the intro.
  const bool intro = std::find_if(moreEnv.begin(), moreEnv.end(), [](const std::string& setting) {
                       return setting.rfind("AL_SCREENSHOT_CUTSCENE=", 0) == 0;
                     }) != moreEnv.end();
  al_test::HoldTaps holds;
  std::chrono::steady_clock::time_point skipOffered{};
  const al_test::WatchedRun run = al_test::RunChildConversation(
      {AMBERLANTERN_RUN}, GameEnvironment(data.path(), env),
      [&](const std::string& out) {
        const bool offered = out.find(" offers the skip\n") != std::string::npos;
        if (offered && skipOffered == std::chrono::steady_clock::time_point{})
          skipOffered = std::chrono::steady_clock::now();
        const bool skipNow = !intro && offered && std::chrono::steady_clock::now() - skipOffered >= skipLater;
        return al_test::Reply{skipNow ? holds.Next(out) : holds.Logos(out),
                              out.find("screenshot: " + shot + "\n") != std::string::npos};
      },
      120);
  ASSERT_TRUE(run.sawStopText) << run.out;
  ASSERT_TRUE(gltest::ReadPng(shot, &picture->pixels, &picture->width, &picture->height));
}

// With AL_SCREENSHOT the game keeps a picture of its main menu once the menu
// has faded in; a few stable places of the demo's menu are looked at in it.
TEST(GameRun, TheScreenshotSwitchKeepsAPictureOfTheMainMenu) {
  Picture picture;
  ASSERT_NO_FATAL_FAILURE(TakePicture("al_game_shot", {}, &picture));
  const std::vector<uint8_t>& pixels = picture.pixels;
  const int width = picture.width, height = picture.height;
  ASSERT_EQ(width, 480);
  ASSERT_EQ(height, 320);
  // The window's framebuffer may be 16-bit (5-6-5), hence the tolerance.
  constexpr int kTolerance = 12;
  const auto pixelAt = [&](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    return gltest::Rgba{pixels[at], pixels[at + 1], pixels[at + 2], pixels[at + 3]};
  };
  // The buttons are drawn over everything that moves.
  const struct {
    int x, y;
    gltest::Rgba colour;
    const char* what;
  } buttons[] = {
      {160, 178, {165, 117, 66, 255}, "the Play button, left of its label"},
      {190, 241, {165, 117, 66, 255}, "the Options button"},
      {290, 271, {165, 117, 66, 255}, "the Credits button"},
  };
  for (const auto& probe : buttons) {
    const gltest::Rgba got = pixelAt(probe.x, probe.y);
    EXPECT_TRUE(gltest::Near(got, probe.colour, kTolerance))
        << probe.what << " at (" << probe.x << ", " << probe.y << "): " << gltest::Describe(got);
    EXPECT_EQ(got.a, 255) << probe.what;
  }
  // Flat stretches of the painted backdrop, each looked at along a row of
  // points 10 apart: the fireflies over the hills and the sparks of the
  // wandering cursor are drawn over the backdrop and cover a few of them at
  // any moment, so two thirds must show the backdrop's own colour.
  constexpr int kRowPoints = 15, kRowStep = 10, kRowMatches = 10;
  const struct {
    int y;
    gltest::Rgba colour;
    const char* what;
  } backdrop[] = {
      {150, {74, 42, 40, 255}, "the evening sky at the left edge"},
      {306, {30, 22, 20, 255}, "the near hill at the bottom left"},
  };
  for (const auto& row : backdrop) {
    int matches = 0;
    std::string seen;
    for (int x = 0; x < kRowPoints * kRowStep; x += kRowStep) {
      const gltest::Rgba got = pixelAt(x, row.y);
      matches += gltest::Near(got, row.colour, kTolerance) && got.a == 255;
      seen += " (" + std::to_string(x) + ", " + std::to_string(row.y) + "): " + gltest::Describe(got);
    }
    EXPECT_GE(matches, kRowMatches) << row.what << ":" << seen;
  }
}

// A second into the intro, before it offers its skip (at 3 s), the skip
// area's light plate already shows where its words will come, below the
// story texts: the demo's plate is centred at (240, 292) of the 480 x 320
// screen, 150 x 24, its light colour over the scene; no words on it yet.
TEST(GameRun, TheIntroShowsTheSkipAreasPlateFromItsStart) {
  Picture picture;
  ASSERT_NO_FATAL_FAILURE(TakePicture("al_game_plate", {"AL_SCREENSHOT_CUTSCENE=1"}, &picture));
  ASSERT_EQ(picture.width, 480);
  ASSERT_EQ(picture.height, 320);
  const auto pixelAt = [&](int x, int y) {
    const size_t at = (static_cast<size_t>(y) * picture.width + x) * 4;
    return gltest::Rgba{picture.pixels[at], picture.pixels[at + 1], picture.pixels[at + 2],
                        picture.pixels[at + 3]};
  };
  std::string seen;
  int light = 0, points = 0;
  for (int y = 287; y <= 297; y += 5) {
    for (int x = 175; x <= 305; x += 10) {
      const gltest::Rgba got = pixelAt(x, y);
      ++points;
      light += got.r >= 170 && got.g >= 160 && got.b >= 130 && got.r > got.b;
      seen += " (" + std::to_string(x) + ", " + std::to_string(y) + "): " + gltest::Describe(got);
    }
  }
  EXPECT_EQ(light, points) << seen;
}

// With a fixed random seed and a fixed frame step (the settings the README's
// pictures are made with, tools/screenshot), the same moment of a scene is
// the same picture at every run, its stars, fireflies and sparks included,
// however long each frame took on the machine and however long the scenes
// before it were shown: the random draws start again from the seed as each
// scene shows.
TEST(GameRun, AFixedSeedAndFrameStepMakeTheSamePictureAtEveryRun) {
  using std::chrono::milliseconds;
  const struct {
    const char* what;
    std::vector<std::string> settings;
    milliseconds skipLater;  // in the second run
  } cases[] = {
      {"the intro a second in", {"AL_RANDOM_SEED=1", "AL_FRAME_STEP_MS=16", "AL_SCREENSHOT_CUTSCENE=1"},
       milliseconds(0)},
      {"the menu, the intro before it skipped at once or two seconds later",
       {"AL_RANDOM_SEED=1", "AL_FRAME_STEP_MS=16"}, milliseconds(2000)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Picture first, second;
    ASSERT_NO_FATAL_FAILURE(TakePicture("al_game_same_shot", c.settings, &first));
    ASSERT_NO_FATAL_FAILURE(TakePicture("al_game_same_shot", c.settings, &second, c.skipLater));
    ASSERT_EQ(first.pixels.size(), second.pixels.size());
    size_t differing = 0;
    for (size_t at = 0; at < first.pixels.size(); at += 4)
      differing += !std::equal(first.pixels.begin() + at, first.pixels.begin() + at + 4, second.pixels.begin() + at);
    EXPECT_EQ(differing, 0u) << "pixels that differ between two runs";
  }
}

// The demo content has no 2x pictures: started for a screen of scale 2 the
// game keeps the 480x320 screen, scaled up to the window, so that the menu's
// sky reaches every corner rather than a quarter of the window.
TEST(GameRun, OnAScale2ScreenWithout2xPicturesTheMenuStillFillsTheScreen) {
  Picture picture;
  ASSERT_NO_FATAL_FAILURE(TakePicture("al_game_shot_2x", {"AL_STANDIN_SCALE=2"}, &picture));
  const std::vector<uint8_t>& pixels = picture.pixels;
  const int width = picture.width, height = picture.height;
  EXPECT_EQ(width, 480);
  EXPECT_EQ(height, 320);
  constexpr int kInset = 4;
  for (const auto& [x, y] : {std::pair{kInset, height / 2}, std::pair{width - 1 - kInset, kInset},
                             std::pair{kInset, height - 1 - kInset}, std::pair{width / 2, kInset}}) {
    const size_t at = (static_cast<size_t>(y) * width + x) * 4;
    EXPECT_GT(pixels[at] + pixels[at + 1] + pixels[at + 2], 40) << "black at (" << x << ", " << y << ")";
  }
}

}  // namespace

namespace {

using al_test::ReadShot;
using al_test::Shot;
const auto Tap = al_test::TapLines;

// The longest run of edge pixels (round the screen's border, two pixels in)
// where a window's frame differs from the menu under it: a window that runs
// off the screen changes the edge over its whole height or width. The
// more-games grip at the bottom right is left out: it appears once the
// promotion pages have been copied, in whichever picture comes after.
int LongestChangedEdgeRun(const Shot& window, const Shot& menu) {
  const auto onGrip = [](int x, int y) { return x >= 352 && x < 457 && y >= 285; };
  if (window.width != menu.width || window.height != menu.height || window.rgb.empty()) return -1;
  std::vector<std::pair<int, int>> edge;
  const int w = window.width, h = window.height, in = 2;
  for (int x = 0; x < w; ++x) edge.emplace_back(x, in);
  for (int y = 0; y < h; ++y) edge.emplace_back(w - 1 - in, y);
  for (int x = w - 1; x >= 0; --x) edge.emplace_back(x, h - 1 - in);
  for (int y = h - 1; y >= 0; --y) edge.emplace_back(in, y);
  int longest = 0, run = 0;
  for (const auto& [x, y] : edge) {
    if (onGrip(x, y)) continue;
    const unsigned char* a = window.At(x, y);
    const unsigned char* b = menu.At(x, y);
    const int difference = std::abs(a[0] - b[0]) + std::abs(a[1] - b[1]) + std::abs(a[2] - b[2]);
    run = difference > 24 ? run + 1 : 0;
    longest = std::max(longest, run);
  }
  return longest;
}

// Rows along the inner side of a framed window whose colour strays from the
// frame's fill: the window is found on row midY from the left by its amber
// rim, and the column 8 in (the side piece's fill) is followed between the
// rim's top and bottom. Stretched frame pieces that took colour from their
// neighbours in the atlas leave dark streaks there. -1: no window found.
int StreaksAlongWindowSide(const Shot& shot, int midY) {
  if (shot.rgb.empty() || midY <= 0 || midY >= shot.height) return -1;
  const auto near = [](const unsigned char* p, int r, int g, int b) {
    return std::abs(p[0] - r) + std::abs(p[1] - g) + std::abs(p[2] - b) <= 40;
  };
  const auto amber = [&](int x, int y) { return near(shot.At(x, y), 236, 160, 48); };
  int left = 0;
  while (left < shot.width / 2 && !amber(left, midY)) ++left;
  if (left == shot.width / 2) return -1;
  int top = midY, bottom = midY;
  while (top > 0 && amber(left + 1, top - 1)) --top;
  while (bottom < shot.height - 1 && amber(left + 1, bottom + 1)) ++bottom;
  const unsigned char* fill = shot.At(left + 8, midY);
  int streaks = 0;
  for (int y = top + 6; y <= bottom - 6; ++y) {
    if (!near(shot.At(left + 8, y), fill[0], fill[1], fill[2])) ++streaks;
  }
  return streaks;
}

// How many pixels of the lower half of the largest window (its rim and
// rounded corners left out; a list writes its lines from the top) stray from
// the window's commonest colour there: what shows through its fill or is
// drawn over it. -1: no window found.
int StrayPixelsInsideWindow(const Shot& shot) {
  const std::vector<al_test::WindowRim> rims = al_test::FindWindowRims(shot);
  if (rims.empty()) return -1;
  const al_test::WindowRim& rim = *std::max_element(rims.begin(), rims.end(), [](const auto& a, const auto& b) {
    return (a.right - a.left) * (a.bottom - a.top) < (b.right - b.left) * (b.bottom - b.top);
  });
  constexpr int kIn = 12, kTolerance = 8;
  std::map<std::tuple<int, int, int>, int> colours;
  for (int y = (rim.top + rim.bottom) / 2; y <= rim.bottom - kIn; ++y) {
    for (int x = rim.left + kIn; x <= rim.right - kIn; ++x) {
      const unsigned char* p = shot.At(x, y);
      ++colours[{p[0], p[1], p[2]}];
    }
  }
  const auto fill = std::max_element(colours.begin(), colours.end(),
                                     [](const auto& a, const auto& b) { return a.second < b.second; })->first;
  int stray = 0;
  for (const auto& [colour, count] : colours) {
    const auto [r, g, b] = colour;
    if (std::abs(r - std::get<0>(fill)) + std::abs(g - std::get<1>(fill)) + std::abs(b - std::get<2>(fill)) > kTolerance)
      stray += count;
  }
  return stray;
}

// The first start as a new player takes it, driven by touches and typing that
// answer what the program prints: name entry, the main menu, the list of
// players and back, options and back, credits and back, then Play with the
// difficulty choice, which leaves the menu for the first location: the
// intro, watched before the player was made, does not play again. The logos
// and the intro are tapped through. The saved-data folder named for the
// program does not exist yet: it is made, and the player is saved in it.
// Each window is pictured once it is up, and no
// window may run off the screen: its pictures match the bare menu's along the
// screen's edge, and every framed window's rim is whole. The menu's
// fireflies and sparks stay behind the list of players: nothing of them
// shows on it.
TEST(GameRun, ANewPlayerNamesThemselvesLooksAroundAndStartsToPlay) {
  al_test::TempFolder temp("al_game_first_start");
  const std::filesystem::path data = temp.path() / "not" / "made";
  const auto shot = [&](const char* name) { return (temp.path() / (std::string(name) + ".ppm")).string(); };
  const auto takeShot = [&](const char* name) { return "shot " + shot(name) + "\n"; };
  const auto shotTaken = [&](const char* name) { return "[shot] " + shot(name) + "\n"; };
  // Steps are taken in order; each line is looked for in all the output (the
  // menu may finish fading in before or after the name is entered), the last
  // one only after the step before it.
  struct Step {
    std::string waitFor;
    std::string input;
    bool afterPrevious = false;
  };
  // Places on the phone screen: the menu's buttons sit at the screen's centre
  // line, below the menus' offset of 41 points.
  const Step steps[] = {
      {"window: profile (new player)\n", ""},
      {"menu: active\n", "text Ann\n" + takeShot("profile")},  // the name typed once the menu is up
      {shotTaken("profile"), "return\n"},
      {"window: profile closed, player Ann\n", takeShot("menu")},
      {shotTaken("menu"), Tap(240, 110)},  // Not you?
      {"window: profile\n", takeShot("players")},
      {shotTaken("players"), Tap(240, 301)},  // OK
      {"window: profile closed, player Ann\n", Tap(240, 241), true},  // Options
      {"menu: button 13\n", takeShot("options")},
      {shotTaken("options"), Tap(240, 261)},  // Back
      {"menu: button 23\n", Tap(240, 271)},   // Credits
      {"window: credits\n", takeShot("credits")},
      {shotTaken("credits"), Tap(240, 299)},  // Back
      {"menu: button 25\n", Tap(240, 178)},   // Play
      {"window: difficulty\n", takeShot("difficulty")},
      {shotTaken("difficulty"), Tap(230, 111) + Tap(240, 270)},  // the easy box, then OK
      {"window: difficulty closed, chosen\n", ""},
      {"scene: location Demo shown\n", "", true},  // the first location
  };
  size_t next = 0, from = 0;
  al_test::HoldTaps holds;
  const auto respond = [&](const std::string& out) {
    al_test::Reply reply{holds.Next(out)};
    for (size_t found;
         next < std::size(steps) &&
         (found = out.find(steps[next].waitFor, steps[next].afterPrevious ? from : 0)) != std::string::npos;
         ++next) {
      from = found + 1;
      reply.input += steps[next].input;
    }
    // A save that failed ends the run: its notice would take the taps.
    reply.done = next == std::size(steps) || out.find("window: save notice ") != std::string::npos;
    return reply;
  };
  const al_test::WatchedRun run = al_test::RunChildConversation(
      {AMBERLANTERN_RUN}, GameEnvironment(data, {"AL_STANDIN_INPUT=stdin"}), respond, 150);
  ASSERT_TRUE(run.sawStopText) << "still waiting for: " << steps[std::min(next, std::size(steps) - 1)].waitFor
                               << "\n"
                               << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  EXPECT_EQ(run.out.find("window: save notice "), std::string::npos) << run.out;
  EXPECT_TRUE(std::filesystem::is_regular_file(data / "AmberLantern2" / "profiles.dat"));
  EXPECT_EQ(run.out.find("scene: main menu\n", run.out.find("window: difficulty closed")), std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("scene: PX_intro\n", run.out.find("window: difficulty closed")), std::string::npos)
      << run.out;

  const Shot menu = ReadShot(shot("menu"));
  ASSERT_EQ(menu.width, 480);
  ASSERT_EQ(menu.height, 320);
  // The list of players takes the menu's buttons away (the lowest reaches the
  // screen's edge): its rim is looked at, and what shows on it.
  const Shot players = ReadShot(shot("players"));
  EXPECT_EQ(al_test::SpoiltWindowRims(players), "");
  EXPECT_EQ(StrayPixelsInsideWindow(players), 0);
  for (const char* window : {"profile", "options", "credits", "difficulty"}) {
    const Shot picture = ReadShot(shot(window));
    const int run = LongestChangedEdgeRun(picture, menu);
    EXPECT_GE(run, 0) << window;
    EXPECT_LT(run, 40) << window << ": drawn off the screen's edge";
    EXPECT_EQ(al_test::SpoiltWindowRims(picture), "") << window;
  }
  // The difficulty description's frame (its middle row is the screen's y
  // 180) keeps its fill even along its side.
  EXPECT_EQ(StreaksAlongWindowSide(ReadShot(shot("difficulty")), 180), 0);
}

}  // namespace
