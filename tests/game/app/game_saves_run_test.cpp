// The player's saved data when the disk lets the game down, the whole
// program as an ordinary user runs it (gamerun::AsOrdinaryUser). Save
// files that are there but cannot be read are never written over: they are
// kept aside and the player is told. So are damaged ones, however large
// (read no further than a valid file reaches, in the memory the game
// always takes), and achievements with bits set that mean nothing: none of
// it is taken as progress. A save into a read-only folder keeps the old file
// and tells the player; once the folder is writable again, the next save
// point writes what was not saved.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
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

// The first bytes of a file, however large it is.
std::string ReadFirstBytes(const fs::path& path, size_t count) {
  std::ifstream in(path, std::ios::binary);
  std::string bytes(count, '\0');
  in.read(bytes.data(), static_cast<std::streamsize>(count));
  bytes.resize(static_cast<size_t>(in.gcount()));
  return bytes;
}

constexpr uintmax_t kMiB = uintmax_t{1} << 20;
// The sanitized program holds 500 to 600 MB (shadow memory, and freed
// blocks held back); a save file read whole took as much again as its size.
constexpr long kPeakResidentLimitKb = 1024 * 1024;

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

// A start tapped through its holds until `count` save notices were shown and
// closed, each by its OK.
al_test::WatchedRun RunUntilNoticesClosed(const std::vector<std::string>& argv, const fs::path& data, size_t count,
                                          NoticeTaps* notices) {
  al_test::HoldTaps holds;
  return al_test::RunChildConversation(
      argv, gamerun::LineDrivenEnvironment(data),
      [&](const std::string& out) {
        return al_test::Reply{holds.Next(out) + notices->Next(out),
                              gamerun::CountOf(out, "window: save notice closed\n") == count};
      },
      150);
}

TEST(GameSavesRun, SaveFilesThatCannotBeReadAreKeptAsideAndThePlayerIsTold) {
  al_test::TempFolder data("al_game_unreadable");
  const fs::path saves = gamerun::CopySavedPlayer(data.path());
  std::string achievements(56, '\0');
  achievements[0] = 2;  // the first one unlocked
  WriteBytes(saves / "achievements.dat", achievements);
  const std::string players = ReadBytes(saves / "profiles.dat");
  for (const char* name : {"profiles.dat", "achievements.dat"}) fs::permissions(saves / name, fs::perms::none);

  NoticeTaps notices;
  const al_test::WatchedRun run = RunUntilNoticesClosed(gamerun::AsOrdinaryUser({AMBERLANTERN_RUN}), data.path(), 2, &notices);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  // Each is told once, the achievements' first (they are read first).
  EXPECT_EQ(notices.keys, (std::vector<std::string>{"ACHIEVEMENTS_UNREADABLE_MSG", "PROFILES_UNREADABLE_MSG"}));
  // Both kept as they were; the game went on and saved anew beside them.
  EXPECT_EQ(ReadBytes(saves / "profiles.dat.bad"), players);
  EXPECT_EQ(ReadBytes(saves / "achievements.dat.bad"), achievements);
  EXPECT_EQ(ReadBytes(saves / "achievements.dat").size(), achievements.size());
}

// The achievements' words: `unlocked` of them unlocked, the rest clear.
std::string AchievementWords(int unlocked) {
  std::string words(56, '\0');
  for (int index = 0; index < unlocked; ++index) words[4 * index] = 2;
  return words;
}

// A save file that is damaged: these bytes, then nothing up to `size` (a
// sparse file: it takes no room on the disk).
struct DamagedSave {
  const char* name;  // in the data folder: the game's saves are under "AmberLantern2/"
  std::string bytes;
  uintmax_t size = 0;  // 0: just the bytes
};

struct DamagedSaves {
  const char* what;
  std::vector<DamagedSave> files;
  std::vector<std::string> notices;
};

// Each damaged file is kept aside as it was and the player is told; the game
// goes on without it, takes nothing of it as progress and saves anew beside
// it, in the memory it always takes.
void ExpectDamagedSavesKeptAside(const DamagedSaves& c) {
  SCOPED_TRACE(c.what);
  al_test::TempFolder data("al_game_damaged_saves");
  const fs::path saves = gamerun::CopySavedPlayer(data.path());
  for (const DamagedSave& file : c.files) {
    WriteBytes(data.path() / file.name, file.bytes);
    if (file.size != 0) fs::resize_file(data.path() / file.name, file.size);
  }
  NoticeTaps notices;
  const al_test::WatchedRun run = RunUntilNoticesClosed({AMBERLANTERN_RUN}, data.path(), c.notices.size(), &notices);
  ASSERT_TRUE(run.sawStopText) << run.out << run.err;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  EXPECT_EQ(notices.keys, c.notices);
  EXPECT_LT(run.peakResidentKb, kPeakResidentLimitKb);
  for (const DamagedSave& file : c.files) {
    const fs::path aside = data.path() / (std::string(file.name) + ".bad");
    ASSERT_TRUE(fs::exists(aside)) << file.name << "\n" << run.err;
    EXPECT_EQ(fs::file_size(aside), file.size != 0 ? file.size : file.bytes.size()) << file.name;
    EXPECT_EQ(ReadFirstBytes(aside, file.bytes.size()), file.bytes) << file.name;
  }
  // Saved anew at the way out: nothing unlocked.
  EXPECT_EQ(ReadBytes(saves / "achievements.dat"), AchievementWords(0));
}

TEST(GameSavesRun, SaveFilesFarLargerThanValidAreKeptAsideUnread) {
  const std::string players = ReadBytes(fs::path(AL_FIXTURE_DIR) / "profiles" / "golden_v5.dat");
  const DamagedSaves cases[] = {
      // With the platform's own files beside them: its settings, and the game
      // service's record, read once a saved player is found.
      {"3 GB of players, of achievements and of settings",
       {{"AmberLantern2/profiles.dat", players, 3072 * kMiB},
        {"AmberLantern2/achievements.dat", AchievementWords(3), 3072 * kMiB},
        {"userdefaults", "KD_LOCALE=en_US\n", 3072 * kMiB}},
       {"ACHIEVEMENTS_UNREADABLE_MSG", "PROFILES_UNREADABLE_MSG"}},
      {"600 MB of achievements, 56 bytes of them meant, and 3 GB of the game service",
       {{"AmberLantern2/achievements.dat", AchievementWords(13), 600 * kMiB},
        {"gameservice", "achievement FT 100\n", 3072 * kMiB}},
       {"ACHIEVEMENTS_UNREADABLE_MSG"}},
  };
  for (const DamagedSaves& c : cases) ExpectDamagedSavesKeptAside(c);
}

// The promotion pages' saved configuration that never ends (a link to a
// device that never ends, or 3 GB with nothing after its text): read no
// further than any configuration reaches, refused with a line, and the
// menu answers Play as ever (the panel keeps its place unshown).
TEST(GameSavesRun, ASavedPromotionConfigThatNeverEndsIsRefusedAndTheMenuAnswers) {
  const std::string name = "config-com.vlmr.aml2.txt";
  const fs::path bundle = fs::path(AL_CONTENT_DIR) / "crossad";
  const struct {
    const char* what;
    std::function<void(const fs::path&)> damage;
    std::string told;
  } cases[] = {
      // Saved files are read from regular files only: the device is not read.
      {"a link to a device that never ends", [](const fs::path& file) { fs::create_symlink("/dev/zero", file); },
       "[crossad] warning: can't read data/crossad/" + name + "\n"},
      {"3 GB, sparse",
       [&](const fs::path& file) {
         fs::copy_file(bundle / name, file);
         fs::resize_file(file, 3072 * kMiB);
       },
       "[crossad] warning: data/crossad/" + name + " refused: larger than 1048576 bytes\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    al_test::TempFolder data("al_game_promotion_config");
    const fs::path saves = gamerun::CopySavedPlayer(data.path());
    // The pages as a start installs them, their configuration damaged.
    fs::copy(bundle, saves / "crossad", fs::copy_options::recursive);
    fs::remove(saves / "crossad" / name);
    c.damage(saves / "crossad" / name);
    // The scripted player, its standard error kept in a file.
    const fs::path errors = data.path() / "errors.txt";
    const al_test::WatchedRun run =
        al_test::RunChildUntil({"/bin/sh", "-c", "exec \"$0\" 2>\"$1\"", AMBERLANTERN_PLAY_RUN, errors.string()},
                               gamerun::GameEnvironment(data.path()), "play: location Demo level Hall\n", 60);
    const std::string err = ReadBytes(errors);
    EXPECT_TRUE(run.sawStopText) << run.out << err;
    EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
    EXPECT_NE(err.find(c.told), std::string::npos) << err;
    EXPECT_LT(run.peakResidentKb, kPeakResidentLimitKb);
  }
}

TEST(GameSavesRun, AchievementsWithBitsThatMeanNothingAreKeptAsideNotTaken) {
  std::string flipped = AchievementWords(0);
  flipped[4 * 6] = static_cast<char>(0xFF);  // one byte: unlocked, blocked, posted and five bits more
  const DamagedSaves cases[] = {
      {"every byte 0xFF", {{"AmberLantern2/achievements.dat", std::string(56, static_cast<char>(0xFF))}},
       {"ACHIEVEMENTS_UNREADABLE_MSG"}},
      {"a flipped byte", {{"AmberLantern2/achievements.dat", flipped}}, {"ACHIEVEMENTS_UNREADABLE_MSG"}},
  };
  for (const DamagedSaves& c : cases) ExpectDamagedSavesKeptAside(c);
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

// The achievements' file the same way: their saves are refused (the last
// at the way out), never written over the file, and told.
TEST(GameSavesRun, AchievementsNotSavedBesideAnUnreadableFileThatCannotBeMovedAreTold) {
  al_test::TempFolder data("al_game_unmovable_achievements");
  const fs::path saves = gamerun::CopySavedPlayer(data.path());
  const std::string achievements = AchievementWords(2);
  WriteBytes(saves / "achievements.dat", achievements);
  fs::permissions(saves / "achievements.dat", fs::perms::none);
  fs::permissions(saves, fs::perms::owner_read | fs::perms::owner_exec);

  NoticeTaps notices;
  const al_test::WatchedRun run = RunUntilNoticesClosed(gamerun::AsOrdinaryUser({AMBERLANTERN_RUN}), data.path(), 1, &notices);
  fs::permissions(saves, fs::perms::owner_all);
  fs::permissions(saves / "achievements.dat", fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_EQ(notices.keys, std::vector<std::string>{"ACHIEVEMENTS_UNREADABLE_MSG"});
  EXPECT_NE(run.out.find("save: achievements not written\n"), std::string::npos) << run.out;
  EXPECT_EQ(ReadBytes(saves / "achievements.dat"), achievements);
  EXPECT_FALSE(fs::exists(saves / "achievements.dat.bad"));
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

// A disk with no room from the start: the new player's first save fails and
// is told, without a word of an earlier file being kept (there is none); the
// usage log of an earlier run is kept whole for the next start, and no empty
// log waiting for upload is left beside it.
TEST(GameSavesRun, OnADiskWithNoRoomNothingIsLeftHalfWrittenAndNothingFalseIsSaid) {
  al_test::TempFolder data("al_game_no_room");
  const fs::path saves = data.path() / "AmberLantern2";
  fs::create_directories(saves);
  const std::string earlier = "[2024-01-01 00:00:00 GMT] active(false)\n";
  WriteBytes(saves / "crossad.log", earlier);
  al_test::HoldTaps holds;
  NoticeTaps notices;
  bool named = false;
  const al_test::WatchedRun run = al_test::RunChildConversation(
      gamerun::WithErrorsInOutput(AMBERLANTERN_RUN, true), gamerun::LineDrivenEnvironment(data.path()),
      [&](const std::string& out) {
        al_test::Reply reply{holds.Next(out) + notices.Next(out),
                             gamerun::CountOf(out, "window: save notice closed\n") == 1};
        if (!named && out.find("window: profile (new player)\n") != std::string::npos &&
            out.find("menu: active\n") != std::string::npos) {
          named = true;
          reply.input += "text Ann\nreturn\n";
        }
        return reply;
      },
      150);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_EQ(notices.keys, std::vector<std::string>{"SAVE_FAILED_MSG"});
  EXPECT_NE(run.out.find("[profiles] writing data/profiles.dat failed, and there is no earlier save of it\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(run.out.find("the previous file is kept"), std::string::npos) << run.out;
  EXPECT_NE(run.out.find("[crossad] can't add data/crossad.log to data/crossad.log.0: it is kept for the next start\n"),
            std::string::npos)
      << run.out;
  EXPECT_EQ(ReadFirstBytes(saves / "crossad.log", earlier.size()), earlier);
  for (const char* left : {"crossad.log.0", "crossad.log.0.kdtmp", "profiles.dat", "profiles.dat.kdtmp"})
    EXPECT_FALSE(fs::exists(saves / left)) << left;
}

// The game service's record cut short, filled with one byte, or unreadable:
// told and kept aside as it was, never passed over and written over; the
// game goes on (its player signs in anew, and the record is written again).
TEST(GameSavesRun, AGameServiceRecordThatDoesNotReadWholeIsToldAndKeptAside) {
  const std::string record = "player G:1\nachievement FT 100\nscore hall 1200\n";
  const struct {
    const char* what;
    std::string bytes;
    bool unreadable;
    std::string told;
  } cases[] = {
      {"cut short", record.substr(0, record.size() - 3), false, "is damaged (it ends inside a line); what reads is taken"},
      {"filled with one byte", std::string(record.size(), 'P'), false,
       "is damaged (1 line does not parse, and it ends inside a line); what reads is taken"},
      {"unreadable", record, true, "cannot be read (Permission denied), not read"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    al_test::TempFolder data("al_game_service_record");
    gamerun::CopySavedPlayer(data.path());
    const fs::path file = data.path() / "gameservice";
    WriteBytes(file, c.bytes);
    if (c.unreadable) fs::permissions(file, fs::perms::none);
    const std::string told = "[standin] " + file.string() + " " + c.told + ": kept as " + file.string() + ".bad\n";
    al_test::HoldTaps holds;
    const al_test::WatchedRun run = al_test::RunChildConversation(
        gamerun::AsOrdinaryUser(gamerun::WithErrorsInOutput(AMBERLANTERN_RUN)), gamerun::LineDrivenEnvironment(data.path()),
        [&](const std::string& out) {
          return al_test::Reply{holds.Next(out), out.find("scene: main menu\n") != std::string::npos &&
                                                     out.find("[gameservice] player authenticated\n") != std::string::npos};
        },
        60);
    ASSERT_TRUE(run.sawStopText) << run.out;
    EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
    EXPECT_EQ(gamerun::CountOf(run.out, told), 1u) << run.out;
    ASSERT_TRUE(fs::exists(file.string() + ".bad")) << run.out;
    fs::permissions(file.string() + ".bad", fs::perms::owner_read | fs::perms::owner_write);
    EXPECT_EQ(ReadBytes(file.string() + ".bad"), c.bytes);
  }
}

// Something that is no folder where the saved data should be, the game's own
// folder or the saved-data folder named by KD_DATA_PATH itself: named and
// kept aside whole, as a saved file is, the folder made, and the game saves
// into it (every save failed before, and nothing said why).
TEST(GameSavesRun, WhateverStandsWhereTheSavedDataFolderShouldBeIsKeptAsideAndTheGameSaves) {
  struct Kind {
    const char* what;
    std::function<void(const fs::path&)> make;
  };
  const Kind kinds[] = {
      {"a file", [](const fs::path& place) { WriteBytes(place, "the user's"); }},
      {"a named pipe", [](const fs::path& place) { ASSERT_EQ(mkfifo(place.c_str(), 0600), 0); }},
      {"a symbolic link to no folder", [](const fs::path& place) { fs::create_symlink("/dev/zero", place); }},
  };
  struct Case {
    const char* place;  // below the test's folder; the saved data is "saved"
    const char* folder;
    const Kind& kind;
  };
  // Every kind where the game's folder should be; the saved-data folder itself
  // is made by the same code, shown with the pipe (the kind an open would wait on).
  const Case cases[] = {
      {"saved/AmberLantern2", "the game's saved-data folder", kinds[0]},
      {"saved/AmberLantern2", "the game's saved-data folder", kinds[1]},
      {"saved/AmberLantern2", "the game's saved-data folder", kinds[2]},
      {"saved", "the saved-data folder", kinds[1]},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.kind.what) + " as " + c.folder);
    al_test::TempFolder data("al_game_no_data_folder");
    const fs::path saved = data.path() / "saved";
    const fs::path place = data.path() / c.place;
    fs::create_directories(place.parent_path());
    c.kind.make(place);
    al_test::HoldTaps holds;
    const std::string told = "[standin] " + place.string() + " is " + c.kind.what + ", in place of " + c.folder +
                             ": kept as " + place.string() + ".bad\n";
    const al_test::WatchedRun run = al_test::RunChildConversation(
        gamerun::WithErrorsInOutput(AMBERLANTERN_RUN),
        gamerun::LineDrivenEnvironment(data.path(), {"KD_DATA_PATH=" + saved.string()}),
        [&](const std::string& out) {
          return al_test::Reply{holds.Next(out), out.find("menu: active\n") != std::string::npos};
        },
        60);
    ASSERT_TRUE(run.sawStopText) << run.out;
    EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
    EXPECT_EQ(gamerun::CountOf(run.out, told), 1u) << run.out;
    EXPECT_EQ(run.out.find(" not written\n"), std::string::npos) << run.out;
    // Kept whole as it was, and the game's files saved in the folder made.
    const fs::file_status aside = fs::symlink_status(place.string() + ".bad");
    EXPECT_TRUE(fs::exists(aside) && !fs::is_directory(aside));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(saved / "AmberLantern2" / "achievements.dat"))) << run.out;
  }
}

// A relative KD_DATA_PATH names a folder beside where the game was started,
// before and after it enters its content folder: the saved player is read
// from there, every save goes there, and nothing is written under the
// content.
TEST(GameSavesRun, ARelativeSavedDataFolderIsTheOneBesideWhereTheGameStarted) {
  al_test::TempFolder data("al_game_relative_data");
  const fs::path started = data.path() / "started";
  const fs::path saves = gamerun::CopySavedPlayer(started / "saved");
  const fs::path content = gamerun::ContentCopy(data.path(), "res/tiles.txt", [](const fs::path&) {});
  std::vector<fs::path> before;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(content)) before.push_back(entry.path());
  al_test::HoldTaps holds;
  const al_test::WatchedRun run = al_test::RunChildConversation(
      {"/bin/sh", "-c", "cd \"$1\" && exec \"$0\" 2>&1", AMBERLANTERN_RUN, started.string()},
      gamerun::LineDrivenEnvironment(data.path(), {"KD_APP_PATH=" + content.string(), "KD_DATA_PATH=saved"}),
      [&](const std::string& out) {
        return al_test::Reply{holds.Next(out), out.find("menu: active\n") != std::string::npos};
      },
      60);
  ASSERT_TRUE(run.sawStopText) << run.out;
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.out;
  // The saved player was found: no new one is asked for.
  EXPECT_EQ(run.out.find("window: profile (new player)"), std::string::npos) << run.out;
  EXPECT_EQ(run.out.find(" not written\n"), std::string::npos) << run.out;
  // Saved again there at the way out, the saved player in it.
  const std::string players = ReadBytes(saves / "profiles.dat");
  ProfileFileContents contents;
  ASSERT_EQ(DecodeProfileFile(reinterpret_cast<const uint8_t*>(players.data()), players.size(), -1, &contents),
            ProfileFileStatus::kOk);
  ASSERT_FALSE(contents.profiles.empty());
  EXPECT_EQ(contents.profiles[0].name, "Anna");
  EXPECT_TRUE(fs::is_regular_file(saves / "achievements.dat")) << run.out;
  EXPECT_TRUE(fs::is_regular_file(started / "saved" / "gameservice")) << run.out;
  std::vector<fs::path> after;
  for (const fs::directory_entry& entry : fs::recursive_directory_iterator(content)) after.push_back(entry.path());
  std::sort(before.begin(), before.end());
  std::sort(after.begin(), after.end());
  EXPECT_EQ(after, before);
}

}  // namespace
