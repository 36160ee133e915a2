// The game played as a whole process on the demo content, headless, by the
// scripted player of game_play_run_main.cpp: main menu, Play, the difficulty
// choice, the "Demo" location behind its loading screen, its "Hall" level
// drawn (looked at in a picture of the frame) and heard (its ambient track in
// the sound the program puts out, which SDL's disk driver keeps in a file,
// fading in and out over a second as the Hall comes and goes),
// the tutorial question, the start effect handing over to play, the
// developer commands that switch level, popup and the crossfades; then the
// window is closed and the way out writes the time spent in the location and
// the visited level into the profile file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "game/app/profile_file.h"
#include "tests/framework/gl_test_support.h"
#include "tests/game/app/game_environment.h"
#include "tests/support/child_process.h"

namespace {

std::vector<uint8_t> ReadBytes(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The program's sound as SDL's disk driver writes it: 16-bit stereo frames
// at the sound system's output rate.
constexpr int kOutputRate = 24000;

// The amplitude (of 32767) of a tone of that frequency in the samples.
double ToneAmplitude(const std::vector<float>& samples, double frequency) {
  const double step = 2.0 * M_PI * frequency / kOutputRate;
  double re = 0.0, im = 0.0;
  for (size_t i = 0; i < samples.size(); ++i) {
    re += samples[i] * std::cos(step * static_cast<double>(i));
    im -= samples[i] * std::sin(step * static_cast<double>(i));
  }
  return 2.0 * std::hypot(re, im) / static_cast<double>(samples.size());
}

// How often the Hall's cricket chirped in the sound: runs of 20 ms stretches
// that hold its 4200 Hz tone well above the sound beside it (the wind's and
// the whooshes' noise has as much there as at 3300 Hz; no other sound of the
// demo has that tone).
int CricketChirps(const std::vector<uint8_t>& raw) {
  constexpr size_t kWindow = kOutputRate / 50;
  constexpr size_t kFrameBytes = 4;
  int chirps = 0;
  bool inChirp = false;
  std::vector<float> mono(kWindow);
  for (size_t at = 0; at + kWindow * kFrameBytes <= raw.size(); at += kWindow * kFrameBytes) {
    for (size_t i = 0; i < kWindow; ++i) {
      const uint8_t* frame = &raw[at + i * kFrameBytes];
      const auto sample = [](const uint8_t* p) { return static_cast<int16_t>(p[0] | p[1] << 8); };
      mono[i] = 0.5f * static_cast<float>(sample(frame) + sample(frame + 2));
    }
    const double tone = ToneAmplitude(mono, 4200.0);
    const bool chirp = tone > 200.0 && tone > 8.0 * ToneAmplitude(mono, 3300.0);
    if (chirp && !inChirp) ++chirps;
    inChirp = chirp;
  }
  return chirps;
}

TEST(GamePlayRun, PlaysFromTheMainMenuIntoTheHallAndSavesOnTheWayOut) {
  al_test::TempFolder data("al_game_play");
  // A saved player who has not chosen a difficulty yet (the menu then asks).
  const std::filesystem::path saves = gamerun::CopySavedPlayer(data.path());
  const std::string shot = (data.path() / "hall.png").string();
  const std::string sound = (data.path() / "sound.raw").string();
  const al_test::WatchedRun run = al_test::RunChildUntil(
      {AMBERLANTERN_PLAY_RUN},
      {"AL_GAME_TRACE=1", "KD_DEVELOPER_MODE=1", "AL_PLAY_SHOT=" + shot, "AL_STANDIN_INPUT=sdl",
       "AL_STANDIN_DEVICE=phone", "AL_STANDIN_SCALE=1", "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=disk",
       "SDL_DISKAUDIOFILE=" + sound, std::string("KD_APP_PATH=") + AL_CONTENT_DIR,
       "KD_DATA_PATH=" + data.path().string()},
      "play: done\n", 180);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  const std::string chain[] = {"scene: main menu",
                               // The intro's skip was tapped where Tell a friend lies
                               // on the menu: the button does not light up by itself.
                               "play: menu active, the last touch on button 12, lit: none",
                               "play: tap Play",
                               "play: tap OK",
                               "scene: Demo",
                               "scene: location Demo shown",
                               "play: location Demo level Hall",
                               "play: tap No to tutorials",
                               "play: effects 1 after the start",
                               "play: picture " + shot,
                               "play: command cm:level.next",
                               "play: level Cellar",
                               "play: command cm:level.prev",
                               "play: level Hall",
                               "play: command cm:location.showPopup",
                               "play: popup Box open",
                               "play: command cm:location.showPopup",
                               "play: popup closed",
                               "play: command cm:app.switchCrossfade",
                               "play: crossfade off",
                               "play: command cm:app.switchCrossfade",
                               "play: crossfade on",
                               "quit"};
  size_t at = 0;
  for (const std::string& line : chain) {
    const size_t found = run.out.find(line + "\n", at);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << run.out;
    if (found != std::string::npos) at = found;
  }

  // The Hall as drawn: the window, the rug, the closed drawer (its coin
  // hidden inside) and the wall; places no animation crosses (16-bit framebuffers: a tolerance).
  std::vector<uint8_t> pixels;
  int width = 0, height = 0;
  ASSERT_TRUE(gltest::ReadPng(shot, &pixels, &width, &height));
  ASSERT_EQ(width, 480);
  ASSERT_EQ(height, 320);
  const struct {
    int x, y;
    gltest::Rgba colour;
    const char* what;
  } probes[] = {
      {330, 60, {74, 117, 173, 255}, "the window's night sky"},
      {300, 250, {123, 28, 33, 255}, "the rug"},
      {120, 260, {214, 170, 57, 255}, "the closed drawer"},
      {250, 60, {90, 56, 41, 255}, "the wall"},  // clear of the menu button
  };
  for (const auto& probe : probes) {
    const size_t offset = (static_cast<size_t>(probe.y) * width + probe.x) * 4;
    const gltest::Rgba got = {pixels[offset], pixels[offset + 1], pixels[offset + 2], pixels[offset + 3]};
    EXPECT_TRUE(gltest::Near(got, probe.colour, 12))
        << probe.what << " at (" << probe.x << ", " << probe.y << "): " << gltest::Describe(got);
  }

  // The Hall's ambient track is heard while the Hall is shown: its cricket
  // chirps every few seconds, in the sound the program put out.
  const int chirps = CricketChirps(ReadBytes(sound));
  EXPECT_GE(chirps, 2) << "the cricket's chirps in the sound";
  // It fades in over a second as the Hall is shown, and out over a second
  // as the next level takes its place.
  const std::string fadesIn = "play: the Hall's ambient track fades in over about 1 s";
  const std::string fadesOut = "play: the Hall's ambient track fades out over about 1 s";
  size_t from = 0;
  for (const std::string& line : {std::string("scene: location Demo shown"), fadesIn,
                                  std::string("play: command cm:level.next"), fadesOut,
                                  std::string("play: command cm:level.prev")}) {
    const size_t found = run.out.find(line + "\n", from);
    EXPECT_NE(found, std::string::npos) << "missing or out of order: " << line << "\n" << run.out;
    if (found != std::string::npos) from = found + 1;
  }

  const std::vector<uint8_t> file = ReadBytes(saves / "profiles.dat");
  ProfileFileContents contents;
  ASSERT_EQ(DecodeProfileFile(file.data(), file.size(), -1, &contents), ProfileFileStatus::kOk);
  ASSERT_LT(contents.current, contents.profiles.size());
  const PlayerProfile& player = contents.profiles[contents.current];
  EXPECT_EQ(player.difficulty, 0);
  const LocationSaveState* demo = player.FindLocationState("Demo");
  ASSERT_NE(demo, nullptr);
  EXPECT_GT(demo->seconds, 1.0f);
  EXPECT_EQ(demo->popupIndex, -1);
  const LevelSaveState* hall = player.FindLevelState("Demo", "Hall");
  ASSERT_NE(hall, nullptr);
  EXPECT_EQ(hall->visited, 1);
  // The Hall opened with its begin dialog, in the words of the location's own table.
  EXPECT_NE(run.out.find("play: dialog says Ah, a traveller at last!"), std::string::npos) << run.out;
  // Its end, or the way out while it runs, records it.
  const std::string begin = "res/locations/Demo/Hall/Dialogs/dialog_begin.xml";
  int told = 0;
  for (const LocationEvents& location : player.events)
    told += static_cast<int>(std::count(location.events.begin(), location.events.end(), begin));
  EXPECT_EQ(told, 1);
}

// A player who sits through the start watches the intro's captions to their
// ends: each stays long enough to be read slowly, as the dialog lines do,
// and none moves on before that by itself.
TEST(GamePlayRun, TheIntrosCaptionsStayUntilTheyCanBeReadSlowly) {
  al_test::TempFolder data("al_game_captions");
  gamerun::CopySavedPlayer(data.path());
  const al_test::WatchedRun run = al_test::RunChildUntil(
      {AMBERLANTERN_PLAY_RUN},
      gamerun::GameEnvironment(data.path(), {"KD_DEVELOPER_MODE=1", "AL_PLAY_HOLDS=watch"}), "play: tap Play\n",
      120);
  ASSERT_TRUE(run.sawStopText) << run.out;
  for (const char* caption : {"Every evening the old keeper lit the lantern above the valley.",
                              "One night it stayed dark. Will you help him find out why?"})
    EXPECT_NE(run.out.find(std::string("play: caption read: ") + caption + "\n"), std::string::npos)
        << caption << "\n" << run.out;
  EXPECT_EQ(run.out.find("play: caption cut before it could be read"), std::string::npos) << run.out;
}

}  // namespace
