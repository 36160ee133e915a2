// The game as a whole process on the demo content, headless, driven by
// touches on its standard input, on a saved player who has chosen a
// difficulty and answered the tutorials: Play opens the "Demo" location.
// Progress outlives a kill: an object found in the Hall, and the belt-pack
// item it gave, are in the profile file as soon as it is found, before its
// fade, however the program ends right afterwards. And
// the hint button, tapped while it still recharges, answers the first tap
// once it is full, the finger having stayed where it was.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "game/app/profile_file.h"
#include "tests/game/app/game_environment.h"
#include "tests/game/app/hold_taps.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Places on the phone screen: Play on the main menu; the middle of the hint
// button (60 wide, over the bottom-right corner by 2).
constexpr int kPlayX = 240, kPlayY = 178;
constexpr int kHintX = 452, kHintY = 292;

// Where an object of the Hall lies on the phone screen, which shows the
// whole 1024 x 768 board: its place read from the content's board file.
bool ObjectOnScreen(const std::string& name, int* x, int* y) {
  std::ifstream in(fs::path(AL_CONTENT_DIR) / "res/locations/Demo/Hall/board.xml");
  const std::string board((std::istreambuf_iterator<char>(in)), {});
  std::smatch found;
  if (!std::regex_search(board, found, std::regex("name=\"" + name + R"("\s+pos="(\d+),(\d+))"))) return false;
  *x = std::stoi(found[1]) * 480 / 1024;
  *y = std::stoi(found[2]) * 320 / 768;
  return true;
}

std::string Tap(int x, int y) {
  return "down " + std::to_string(x) + " " + std::to_string(y) + "\nup " + std::to_string(x) + " " +
         std::to_string(y) + "\n";
}

bool Has(const std::string& out, const std::string& line) {
  return out.find(line + "\n") != std::string::npos;
}

fs::path ProfileFile(const al_test::TempFolder& data) {
  return data.path() / "AmberLantern2" / "profiles.dat";
}

// One saved player, "Kim": easy, the intro seen, no tutorials, the hint
// button filled to hintFill percent; with lanternWhole, the Hall's lantern
// already put together (so its key lies about) and what the keeper said
// of it heard.
void SavePlayer(const al_test::TempFolder& data, int32_t hintFill, bool lanternWhole = false) {
  PlayerProfile kim("Kim");
  kim.difficulty = 0;
  kim.hintFill = hintFill;
  kim.progress.completedScenes = {"PX_intro"};
  kim.progress.tutorialAnswer = 1;
  kim.progress.introTutorialSeen = 1;
  if (lanternWhole) {
    LevelSaveState hall;
    hall.name = "Hall";
    hall.visited = 1;
    hall.finishedObjects = {"Lantern", "LanternGlass", "LanternHandle"};
    LocationSaveState demo;
    demo.name = "Demo";
    demo.levels.push_back(hall);
    kim.progress.locations.push_back(demo);
    kim.events.push_back({"Demo",
                          {"res/locations/Demo/Hall/Dialogs/dialog_begin.xml",
                           "res/locations/Demo/Hall/Dialogs/dialog_DarkLantern_born.xml"}});
  }
  kim.dirty = 0;
  gamerun::SavePlayer(data.path(), kim);
}

bool ReadPlayer(const al_test::TempFolder& data, PlayerProfile* player) {
  std::ifstream in(ProfileFile(data), std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  ProfileFileContents contents;
  if (DecodeProfileFile(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), -1, &contents) !=
          ProfileFileStatus::kOk ||
      contents.profiles.size() != 1)
    return false;
  *player = contents.profiles[0];
  return true;
}

// The Hall's finds of the saved player.
std::vector<std::string> HallFinds(const PlayerProfile& kim) {
  for (const LocationSaveState& location : kim.progress.locations) {
    if (location.name != "Demo") continue;
    for (const LevelSaveState& level : location.levels) {
      if (level.name == "Hall") return level.finishedObjects;
    }
  }
  return {};
}

std::vector<std::string> Environment(const al_test::TempFolder& data) {
  return gamerun::LineDrivenEnvironment(data.path());
}

// Taps through the logos and the intro, taps Play once the menu is up, then
// taps (x, y) every half second once the location shows, until the line
// stopTapping is out; done once doneLine is.
std::function<al_test::Reply(const std::string&)> PlayAndTap(int x, int y, const std::string& stopTapping,
                                                             const std::string& doneLine) {
  auto played = std::make_shared<bool>(false);
  auto lastTap = std::make_shared<Clock::time_point>();
  auto holds = std::make_shared<al_test::HoldTaps>();
  return [=](const std::string& out) {
    al_test::Reply reply{holds->Next(out)};
    if (!*played && Has(out, "menu: active")) {
      *played = true;
      reply.input += Tap(kPlayX, kPlayY);
    }
    const auto now = Clock::now();
    if (Has(out, "scene: location Demo shown") && !Has(out, stopTapping) &&
        now - *lastTap > std::chrono::milliseconds(500)) {
      *lastTap = now;
      reply.input += Tap(x, y);
    }
    reply.done = Has(out, doneLine);
    return reply;
  };
}

TEST(GameProgressRun, AFoundObjectAndItsItemStayWhenTheProgramIsKilledJustAfter) {
  al_test::TempFolder data("al_game_kill");
  SavePlayer(data, 100, true);
  int keyX = 0, keyY = 0;
  ASSERT_TRUE(ObjectOnScreen("Key", &keyX, &keyY));
  // The program is killed as soon as it says the key is found.
  const al_test::WatchedRun run = al_test::RunChildConversation(
      {AMBERLANTERN_RUN}, Environment(data),
      PlayAndTap(keyX, keyY, "object: Hall.Key found", "object: Hall.Key found"), 150, SIGKILL);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL) << run.status << "\n" << run.out;
  // The file as the kill left it, read as the next start reads it.
  PlayerProfile kim;
  ASSERT_TRUE(ReadPlayer(data, &kim));
  const std::vector<std::string> finished = HallFinds(kim);
  std::string listed;
  for (const std::string& name : finished) listed += name + " ";
  EXPECT_NE(std::find(finished.begin(), finished.end(), "Key"), finished.end())
      << "finished in the Hall: " << listed << "\n"
      << run.out;
  EXPECT_EQ(kim.inventory.size(), 1u) << "the key's item";
}

// A location file listing the Hall twice: the second entry is left out, told
// once, so that no second level of the name saves over the first one's finds
// when the program quits.
TEST(GameProgressRun, AFindInALevelListedTwiceOutlivesTheQuit) {
  al_test::TempFolder data("al_game_twice");
  SavePlayer(data, 100, true);
  const std::string file = "res/locations/Demo/Location.xml";
  std::ifstream in(fs::path(AL_CONTENT_DIR) / file);
  std::string twice((std::istreambuf_iterator<char>(in)), {});
  const size_t hall = twice.find("<Level path=\"Hall\"/>");
  ASSERT_NE(hall, std::string::npos);
  twice.insert(twice.find('\n', hall) + 1, "    <Level path=\"Hall\"/>\n");
  const fs::path content = gamerun::ContentCopy(data.path(), file, &twice);
  int keyX = 0, keyY = 0;
  ASSERT_TRUE(ObjectOnScreen("Key", &keyX, &keyY));
  const al_test::WatchedRun run = al_test::RunChildConversation(
      gamerun::WithErrorsInOutput(AMBERLANTERN_RUN),
      gamerun::LineDrivenEnvironment(data.path(), {"KD_APP_PATH=" + content.string()}),
      PlayAndTap(keyX, keyY, "object: Hall.Key found", "object: Hall.Key found"), 150);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  EXPECT_EQ(gamerun::CountOf(run.out, "[content] " + file + ": level Hall is listed twice; the second is left out\n"),
            1u)
      << run.out;
  PlayerProfile kim;
  ASSERT_TRUE(ReadPlayer(data, &kim));
  const std::vector<std::string> finds = HallFinds(kim);
  EXPECT_NE(std::find(finds.begin(), finds.end(), "Key"), finds.end()) << finds.size() << "\n" << run.out;
}

TEST(GameProgressRun, AFullHintButtonAnswersATapAfterAnEarlyTap) {
  al_test::TempFolder data("al_game_hint");
  SavePlayer(data, 70);  // 9 seconds of filling left
  const al_test::WatchedRun run = al_test::RunChildConversation(
      {AMBERLANTERN_RUN}, Environment(data), PlayAndTap(kHintX, kHintY, "hud: hint", "hud: hint"), 150);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  // The way out saved the player: one hint asked for.
  PlayerProfile kim;
  ASSERT_TRUE(ReadPlayer(data, &kim));
  EXPECT_EQ(kim.hintsUsed, 1u);
}

}  // namespace
