// The player's saved data when the disk lets the game down, the whole
// program as an ordinary user runs it (gamerun::AsOrdinaryUser). Save
// files that are there but cannot be read are never written over: they are
// kept aside and the player is told. A save into a read-only folder keeps
// the old file and tells the player; once the folder is writable again, the
// next save point writes what was not saved.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>
#include <vector>

#include "game/app/profile_file.h"
#include "tests/game/app/game_environment.h"
#include "tests/game/app/hold_taps.h"
#include "tests/support/child_process.h"

namespace {

namespace fs = std::filesystem;
using al_test::TapLines;

// Options and its Back button on the main menu: closing the options is a save point.
constexpr int kOptionsX = 240, kOptionsY = 241;
constexpr int kBackX = 240, kBackY = 261;

std::string ReadBytes(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), {});
}

void WriteBytes(const fs::path& path, const std::string& bytes) {
  std::ofstream(path, std::ios::binary) << bytes;
}

// The taps that close each save notice the output shows, by the place of
// its button that the notice's line gives; each answered once.
class NoticeTaps {
 public:
  std::string Next(const std::string& out) {
    static const std::regex line(R"(window: save notice (\w+), ok at (\d+) (\d+)\n)");
    std::string input;
    // Positions count from where this search began: two notices in one read move on from there.
    const size_t start = from_;
    for (std::sregex_iterator it(out.begin() + static_cast<std::ptrdiff_t>(start), out.end(), line), end; it != end;
         ++it) {
      keys.push_back((*it)[1]);
      input += TapLines(std::stoi((*it)[2]), std::stoi((*it)[3]));
      from_ = start + static_cast<size_t>(it->position() + it->length());
    }
    return input;
  }
  std::vector<std::string> keys;

 private:
  size_t from_ = 0;
};

TEST(GameSavesRun, SaveFilesThatCannotBeReadAreKeptAsideAndThePlayerIsTold) {
  al_test::TempFolder data("al_game_unreadable");
  const fs::path saves = gamerun::CopySavedPlayer(data.path());
  std::string achievements(56, '\0');
  achievements[0] = 2;  // the first one unlocked
  WriteBytes(saves / "achievements.dat", achievements);
  const std::string players = ReadBytes(saves / "profiles.dat");
  for (const char* name : {"profiles.dat", "achievements.dat"}) fs::permissions(saves / name, fs::perms::none);

  al_test::HoldTaps holds;
  NoticeTaps notices;
  const al_test::WatchedRun run = al_test::RunChildConversation(
      gamerun::AsOrdinaryUser({AMBERLANTERN_RUN}), gamerun::LineDrivenEnvironment(data.path()),
      [&](const std::string& out) {
        return al_test::Reply{holds.Next(out) + notices.Next(out),
                              gamerun::CountOf(out, "window: save notice closed\n") == 2};
      },
      150);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  // Each is told once, the achievements' first (they are read first).
  EXPECT_EQ(notices.keys, (std::vector<std::string>{"ACHIEVEMENTS_UNREADABLE_MSG", "PROFILES_UNREADABLE_MSG"}));
  // Both kept as they were; the game went on and saved anew beside them.
  EXPECT_EQ(ReadBytes(saves / "profiles.dat.bad"), players);
  EXPECT_EQ(ReadBytes(saves / "achievements.dat.bad"), achievements);
  EXPECT_EQ(ReadBytes(saves / "achievements.dat").size(), achievements.size());
}

// A players' file that cannot be read in a folder that cannot be written
// either stays where it is, never written over; the player, told that it
// could not be read, is told too that what is saved since is not (the new
// player named at the start).
TEST(GameSavesRun, ProgressNotSavedBesideAnUnreadableFileThatCannotBeMovedIsTold) {
  al_test::TempFolder data("al_game_unmovable");
  const fs::path saves = gamerun::CopySavedPlayer(data.path());
  const std::string players = ReadBytes(saves / "profiles.dat");
  fs::permissions(saves / "profiles.dat", fs::perms::none);
  fs::permissions(saves, fs::perms::owner_read | fs::perms::owner_exec);

  al_test::HoldTaps holds;
  NoticeTaps notices;
  bool named = false;
  const al_test::WatchedRun run = al_test::RunChildConversation(
      gamerun::AsOrdinaryUser({AMBERLANTERN_RUN}), gamerun::LineDrivenEnvironment(data.path()),
      [&](const std::string& out) {
        al_test::Reply reply{holds.Next(out) + notices.Next(out),
                             gamerun::CountOf(out, "window: save notice closed\n") == 2};
        const size_t closed = out.find("window: save notice closed\n");
        if (!named && closed != std::string::npos &&
            out.find("window: profile (new player)\n") != std::string::npos &&
            out.find("menu: active\n") != std::string::npos) {
          named = true;
          reply.input += "text Ann\nreturn\n";
        }
        return reply;
      },
      150, SIGKILL);
  fs::permissions(saves, fs::perms::owner_all);
  fs::permissions(saves / "profiles.dat", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_EQ(notices.keys, (std::vector<std::string>{"PROFILES_UNREADABLE_MSG", "SAVE_FAILED_MSG"}));
  EXPECT_NE(run.out.find("save: players not written\n"), std::string::npos) << run.out;
  EXPECT_EQ(ReadBytes(saves / "profiles.dat"), players);
  EXPECT_FALSE(fs::exists(saves / "profiles.dat.bad"));
}

TEST(GameSavesRun, AFailedSaveIsToldAndTheNextSavePointWritesOnceTheFolderIsWritable) {
  al_test::TempFolder data("al_game_read_only");
  const fs::path saves = data.path() / "AmberLantern2";
  fs::create_directories(saves);
  // A player who has not seen the intro: its end is a change to save.
  PlayerProfile kim("Kim");
  kim.difficulty = 0;
  kim.progress.tutorialAnswer = 1;
  kim.dirty = 0;
  WriteBytes(saves / "profiles.dat", EncodeProfileFile(0, {kim}, 1));
  const std::string before = ReadBytes(saves / "profiles.dat");
  fs::permissions(saves, fs::perms::owner_read | fs::perms::owner_exec);

  al_test::HoldTaps holds;
  NoticeTaps notices;
  bool keptWhileReadOnly = false;
  // Options, then Back, on the menu: once on the read-only folder (unless a
  // save before failed already), once after the notice was closed.
  struct Visit {
    size_t from = std::string::npos;  // where in the output the visit may start
    bool options = false;
    bool back = false;
  } visits[2];
  const al_test::WatchedRun run = al_test::RunChildConversation(
      gamerun::AsOrdinaryUser({AMBERLANTERN_RUN}), gamerun::LineDrivenEnvironment(data.path()),
      [&](const std::string& out) {
        al_test::Reply reply{holds.Next(out)};
        const size_t closed = out.find("window: save notice closed\n");
        if (notices.keys.empty()) visits[0].from = out.find("menu: active\n");
        visits[1].from = closed;
        for (Visit& visit : visits) {
          // The first visit ends where the notice was closed.
          if (visit.from == std::string::npos || (&visit == &visits[0] && closed != std::string::npos)) continue;
          if (!visit.options) {
            visit.options = true;
            reply.input += TapLines(kOptionsX, kOptionsY);
          } else if (!visit.back && out.find("menu: button 13\n", visit.from) != std::string::npos) {
            visit.back = true;
            reply.input += TapLines(kBackX, kBackY);
          }
        }
        const size_t shown = notices.keys.size();
        reply.input += notices.Next(out);
        if (notices.keys.size() > shown) {
          // The old file is still there, whole; the folder is made writable
          // before the notice is closed.
          keptWhileReadOnly = ReadBytes(saves / "profiles.dat") == before;
          fs::permissions(saves, fs::perms::owner_all);
        }
        reply.done = closed != std::string::npos && out.find("save: players written\n", closed) != std::string::npos;
        return reply;
      },
      150, SIGKILL);
  fs::permissions(saves, fs::perms::owner_all);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_EQ(notices.keys, std::vector<std::string>{"SAVE_FAILED_MSG"});
  EXPECT_TRUE(keptWhileReadOnly);
  EXPECT_NE(run.out.find("save: players not written\n"), std::string::npos) << run.out;
  // Read as the next start reads it, after a kill that allowed no save at the way out.
  const std::string after = ReadBytes(saves / "profiles.dat");
  ProfileFileContents contents;
  ASSERT_EQ(DecodeProfileFile(reinterpret_cast<const uint8_t*>(after.data()), after.size(), -1, &contents),
            ProfileFileStatus::kOk);
  ASSERT_EQ(contents.profiles.size(), 1u);
  const std::vector<std::string>& completed = contents.profiles[0].progress.completedScenes;
  EXPECT_NE(std::find(completed.begin(), completed.end(), "PX_intro"), completed.end()) << run.out;
}

}  // namespace
