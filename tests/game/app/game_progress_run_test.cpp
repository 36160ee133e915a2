// The game as a whole process on the demo content, headless, driven by
// touches on its standard input, on a saved player who has chosen a
// difficulty and answered the tutorials: Play opens the "Demo" location.
// Progress outlives a kill: an object found in the Hall, and the belt-pack
// item it gave, are in the profile file as soon as it is found, before its
// fade, however the program ends right afterwards; so is an object found by
// the belt-pack item it wanted, with that item used up. And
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
#include <utility>
#include <vector>

#include "game/app/profile_file.h"
#include "tests/game/app/game_environment.h"
#include "tests/game/app/hold_taps.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// Places on the phone screen: Play on the main menu; the middle of the hint
// button (60 wide, over the bottom-right corner by 2); the belt pack's first
// item, whose slot sits on the bag (43 wide at (3, 276)).
constexpr int kPlayX = 240, kPlayY = 178;
constexpr int kHintX = 452, kHintY = 292;
constexpr int kPackX = 24, kPackY = 296;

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

// How far a saved player has come in the Hall: what is finished there, and
// what the belt pack holds (items by their place in the item table).
struct HallProgress {
  std::vector<std::string> finished;
  std::vector<InventoryEntry> inventory;
};

// The Hall with the lantern's glass on it, its handle still to bring.
const HallProgress kLanternHalf{{"LanternGlass"}, {}};
// The Hall with its lantern put together, so that its key lies about.
const HallProgress kLanternWhole{{"Lantern", "LanternGlass", "LanternHandle"}, {}};
// The key taken, in the belt pack.
const HallProgress kKeyTaken{{"Lantern", "LanternGlass", "LanternHandle", "Key"}, {{0, 1}}};
// The padlock opened with it and the lamp oil out of the box, in the belt pack.
const HallProgress kOilTaken{{"Lantern", "LanternGlass", "LanternHandle", "Key", "Padlock"}, {{1, 1}}};

// One saved player, "Kim": easy, the intro seen, no tutorials, the hint
// button filled to hintFill percent; with hall, that far in the Hall (the
// lantern put together at least) and what the keeper said of the lantern
// heard.
void SavePlayer(const al_test::TempFolder& data, int32_t hintFill, const HallProgress* hall = nullptr) {
  PlayerProfile kim("Kim");
  kim.difficulty = 0;
  kim.hintFill = hintFill;
  kim.progress.completedScenes = {"PX_intro"};
  kim.progress.tutorialAnswer = 1;
  kim.progress.introTutorialSeen = 1;
  if (hall != nullptr) {
    LevelSaveState hallState;
    hallState.name = "Hall";
    hallState.visited = 1;
    hallState.finishedObjects = hall->finished;
    LocationSaveState demo;
    demo.name = "Demo";
    demo.levels.push_back(hallState);
    kim.inventory = hall->inventory;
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
// taps the points in turn, one every half second, once the location shows,
// until the line stopTapping is out; done once doneLine is.
std::function<al_test::Reply(const std::string&)> PlayAndTap(const std::vector<std::pair<int, int>>& points,
                                                             const std::string& stopTapping,
                                                             const std::string& doneLine) {
  auto played = std::make_shared<bool>(false);
  auto lastTap = std::make_shared<Clock::time_point>();
  auto taps = std::make_shared<size_t>(0);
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
      const auto& [x, y] = points[(*taps)++ % points.size()];
      reply.input += Tap(x, y);
    }
    reply.done = Has(out, doneLine);
    return reply;
  };
}

// The same, tapping one point.
std::function<al_test::Reply(const std::string&)> PlayAndTap(int x, int y, const std::string& stopTapping,
                                                             const std::string& doneLine) {
  return PlayAndTap(std::vector<std::pair<int, int>>{{x, y}}, stopTapping, doneLine);
}

// The Hall's state in the file as a kill left it, read as the next start
// reads it: what is finished there and which items the belt pack holds.
struct KilledAt {
  std::vector<std::string> finished;
  std::vector<int32_t> items;
};

bool ReadHall(const al_test::TempFolder& data, KilledAt* hall) {
  PlayerProfile kim;
  if (!ReadPlayer(data, &kim)) return false;
  hall->finished = HallFinds(kim);
  for (const InventoryEntry& entry : kim.inventory) hall->items.push_back(entry.item);
  return true;
}

// How many key objects the achievements' file has counted (none without the file).
int KeyObjectsCounted(const al_test::TempFolder& data) {
  std::ifstream in(data.path() / "AmberLantern2" / "achievements.dat", std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), {});
  return bytes.size() >= 4 ? static_cast<uint8_t>(bytes[1]) : 0;  // the first word's bits 8 to 15
}

// The program killed at a moment of a find: what the find did is all in the
// files, the item it gave or the item it used up with it, and the count of
// key objects found it moved.
TEST(GameProgressRun, AFindAndTheItemItGivesOrUsesStayTogetherWhenTheProgramIsKilled) {
  const struct {
    const char* what;
    const HallProgress* start;
    std::vector<std::string> taps;  // objects of the Hall, or "pack": the belt pack's first item
    std::string killAt;
    std::string found;
    std::vector<int32_t> items;  // in the belt pack after the kill
    int keyObjects = 0;          // counted by the achievements after the kill
  } cases[] = {
      {"the key found: its item", &kLanternWhole, {"Key"}, "object: Hall.Key found", "Key", {0}},
      {"the key used on the padlock, killed as the padlock is found", &kKeyTaken, {"pack", "Padlock"},
       "object: Hall.Padlock found", "Padlock", {}},
      {"the key used on the padlock, killed once the padlock has faded", &kKeyTaken, {"pack", "Padlock"},
       "object: Hall.Padlock finished", "Padlock", {}},
      {"the oil used on the dry lantern, killed as the lantern is found", &kOilTaken, {"pack", "DarkLantern"},
       "object: Hall.DarkLantern found", "DarkLantern", {}},
      {"the lantern put together, a key object: its count", &kLanternHalf, {"LanternHandle", "Lantern"},
       "object: Hall.Lantern found", "Lantern", {}, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    al_test::TempFolder data("al_game_kill");
    SavePlayer(data, 100, c.start);
    std::vector<std::pair<int, int>> points;
    for (const std::string& name : c.taps) {
      int x = kPackX, y = kPackY;
      ASSERT_TRUE(name == "pack" || ObjectOnScreen(name, &x, &y)) << name;
      points.emplace_back(x, y);
    }
    // The program is killed as soon as it says so.
    const al_test::WatchedRun run = al_test::RunChildConversation(
        {AMBERLANTERN_RUN}, Environment(data), PlayAndTap(points, c.killAt, c.killAt), 150, SIGKILL);
    ASSERT_TRUE(run.sawStopText) << run.out;
    EXPECT_TRUE(WIFSIGNALED(run.status) && WTERMSIG(run.status) == SIGKILL) << run.status << "\n" << run.out;
    KilledAt hall;
    ASSERT_TRUE(ReadHall(data, &hall));
    std::string listed;
    for (const std::string& name : hall.finished) listed += name + " ";
    EXPECT_NE(std::find(hall.finished.begin(), hall.finished.end(), c.found), hall.finished.end())
        << "finished in the Hall: " << listed << "\n"
        << run.out;
    EXPECT_EQ(hall.items, c.items) << "the belt pack's items";
    EXPECT_EQ(KeyObjectsCounted(data), c.keyObjects) << "key objects counted";
  }
}

// A location file listing the Hall twice: the second entry is left out, told
// once, so that no second level of the name saves over the first one's finds
// when the program quits.
TEST(GameProgressRun, AFindInALevelListedTwiceOutlivesTheQuit) {
  al_test::TempFolder data("al_game_twice");
  SavePlayer(data, 100, &kLanternWhole);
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
