// Every file the game and its libraries write is written to a temporary of
// their own beside it, which then takes the file's name: the file driver's
// "<name>.kdtmp" for the saved data, the stand-in's "<name>.tmp" for its own
// files. Whatever stands at a temporary's name when a save comes (left there
// by another program or by the user: a named pipe, whose open for writing
// waited for a reader for good; a socket; a link, to a device or to a file
// that is not the game's; a folder) is cleared and told, never opened, waited
// on or written through, and the file is written. The table of every
// temporary the running program writes, each with one such thing in its
// place; the whole-program runs put them there, play, and look at what is
// left (game_damaged_content_run_test.cpp, and for the files only a social
// network session writes, game_social_run_test.cpp).
#pragma once

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/unix_socket.h"

namespace gamerun {

// What stands at the temporary's name.
enum class NotAFile { kNamedPipe, kSocket, kLinkToADevice, kLinkToAFile, kEmptyFolder, kFolderWithAFile };

struct WrittenTemporary {
  enum Run { kToTheMenu, kSocialSession };
  std::string what;
  std::string temporary;  // in the saved-data folder
  std::string file;       // the file it becomes there
  NotAFile there;
  Run run = kToTheMenu;
  std::function<void(const std::filesystem::path& data)> prepare = {};  // the saved data before the run
};

// Every temporary of a file the game writes, but those of the files it
// never writes while it runs (the "ScreenMode" setting, written only by a
// switch of the windowed mode the game does not offer). A run to the menu
// writes the players and the game service's sign-in as it starts, the
// pending usage log with the log of the run before it, the promotion site
// (locked while it is staged, its index written there, flagged updated once
// in place; a staging folder that holds anything but files and folders is
// made anew before the lock, and what its index does not list is cleared
// before the pages are copied, so that only an empty folder meets the lock's
// and the index's temporaries there) and, at the
// quit, the achievements and the game service's pending scores; a social
// network session the "started" story's state and its log-in, logged out.
inline std::vector<WrittenTemporary> WrittenTemporaries() {
  namespace fs = std::filesystem;
  using W = WrittenTemporary;
  return {
      {"the players", "AmberLantern2/profiles.dat.kdtmp", "AmberLantern2/profiles.dat", NotAFile::kLinkToADevice},
      // Saved before: without the file, its temporary is read as the newest save.
      {"the achievements", "AmberLantern2/achievements.dat.kdtmp", "AmberLantern2/achievements.dat",
       NotAFile::kFolderWithAFile, W::kToTheMenu,
       [](const fs::path& data) { std::ofstream(data / "AmberLantern2/achievements.dat") << std::string(56, '\0'); }},
      {"the usage log waiting for upload", "AmberLantern2/crossad.log.0.kdtmp", "AmberLantern2/crossad.log.0",
       NotAFile::kSocket, W::kToTheMenu,
       [](const fs::path& data) {
         std::ofstream(data / "AmberLantern2/crossad.log") << "[2020-01-01 00:00:00 GMT] active(false)\n";
       }},
      {"the promotion site's lock while it is staged", "AmberLantern2/crossad.new/.lock.kdtmp",
       "AmberLantern2/crossad/site-com.vlmr.aml2.txt", NotAFile::kEmptyFolder},
      {"the promotion site's index while it is staged", "AmberLantern2/crossad.new/site-com.vlmr.aml2.txt.kdtmp",
       "AmberLantern2/crossad/site-com.vlmr.aml2.txt", NotAFile::kEmptyFolder},
      {"the promotion site's flag of an update", "AmberLantern2/crossad.updated.kdtmp",
       "AmberLantern2/crossad.updated", NotAFile::kLinkToAFile},
      {"the game service's record", "gameservice.tmp", "gameservice", NotAFile::kNamedPipe},
      {"the game service's pending scores", "gameserviceScores.archive.tmp", "gameserviceScores.archive",
       NotAFile::kNamedPipe},
      {"the started story's state", "AmberLantern2/social.kdtmp", "AmberLantern2/social", NotAFile::kSocket,
       W::kSocialSession},
      {"the social network's log-in", "userdefaults.tmp", "userdefaults", NotAFile::kNamedPipe, W::kSocialSession},
  };
}

// A file beside the saved data that a link at a temporary's name leads to.
inline std::filesystem::path OutsideFile(const std::filesystem::path& data) {
  return data / "outside.txt";
}
constexpr char kOutsideText[] = "not the game's";
constexpr char kFolderFileText[] = "the user's";

// The temporaries of the run's files with what stands at their names, each
// file's state before the run noted (its inode, 0 when there is none).
class TemporariesInTheWay {
 public:
  TemporariesInTheWay(const std::filesystem::path& data, WrittenTemporary::Run run) : data_(data) {
    namespace fs = std::filesystem;
    std::ofstream(OutsideFile(data)) << kOutsideText;
    for (const WrittenTemporary& t : WrittenTemporaries()) {
      if (t.run != run) continue;
      cases_.push_back(t);
      if (t.prepare) t.prepare(data);
      const fs::path at = data / t.temporary;
      fs::create_directories(at.parent_path());
      Make(t.there, at);
      inodes_.push_back(InodeOf(data / t.file));
    }
  }

  // Each file written anew, each temporary's name clear (a folder that
  // held a file kept aside whole), what a link led to untouched, and each
  // told in the run's output (standard error included).
  void ExpectClearedAndWritten(const std::string& out) const {
    namespace fs = std::filesystem;
    for (size_t i = 0; i < cases_.size(); ++i) {
      const WrittenTemporary& t = cases_[i];
      SCOPED_TRACE(t.what);
      const fs::path at = data_ / t.temporary;
      EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data_ / t.file))) << t.file;
      EXPECT_NE(InodeOf(data_ / t.file), inodes_[i]) << t.file << " was not written";
      EXPECT_FALSE(fs::exists(fs::symlink_status(at))) << t.temporary;
      const std::string told = "[standin] " + at.string() +
                               (t.there == NotAFile::kFolderWithAFile
                                    ? " is a folder that holds files, in place of a temporary of the program's: "
                                      "kept as " + at.string() + ".bad"
                                    : " was " + KindName(t.there) +
                                          ", in place of a temporary of the program's: removed");
      EXPECT_NE(out.find(told + "\n"), std::string::npos) << told << "\n" << out;
      if (t.there == NotAFile::kFolderWithAFile) EXPECT_EQ(ReadAll(at.string() + ".bad/kept"), kFolderFileText);
    }
    EXPECT_EQ(ReadAll(OutsideFile(data_)), kOutsideText);
  }

 private:
  void Make(NotAFile there, const std::filesystem::path& at) const {
    namespace fs = std::filesystem;
    switch (there) {
      case NotAFile::kNamedPipe:
        ASSERT_EQ(mkfifo(at.c_str(), 0600), 0) << at;
        break;
      case NotAFile::kSocket:
        al_test::MakeSocket(at);
        break;
      case NotAFile::kLinkToADevice:
        fs::create_symlink("/dev/zero", at);
        break;
      case NotAFile::kLinkToAFile:
        fs::create_symlink(OutsideFile(data_), at);
        break;
      case NotAFile::kEmptyFolder:
        fs::create_directory(at);
        break;
      case NotAFile::kFolderWithAFile:
        fs::create_directory(at);
        std::ofstream(at / "kept") << kFolderFileText;
        break;
    }
  }

  static std::string KindName(NotAFile there) {
    switch (there) {
      case NotAFile::kNamedPipe:
        return "a named pipe";
      case NotAFile::kSocket:
        return "a socket";
      case NotAFile::kLinkToADevice:
      case NotAFile::kLinkToAFile:
        return "a symbolic link";
      case NotAFile::kEmptyFolder:
      case NotAFile::kFolderWithAFile:
        return "a folder";
    }
    return "";
  }

  static uint64_t InodeOf(const std::filesystem::path& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0 ? info.st_ino : 0;
  }

  static std::string ReadAll(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path data_;
  std::vector<WrittenTemporary> cases_;
  std::vector<uint64_t> inodes_;
};

}  // namespace gamerun
