// Names the "file" driver opens that are no regular file: a named pipe, a
// device, a socket, a folder, a link that leads back to itself, and in the
// saved data a link of any kind. None of them is ever waited on or read: for
// reading each opens as a file that cannot be read (so that its reader tells
// it as any file that does not read whole), for writing it is refused.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <iterator>
#include <string>

#include "platform/kd_file.h"
#include "tests/platform/file_test_support.h"
#include "tests/support/fifo_releaser.h"
#include "tests/support/unix_socket.h"

namespace {

namespace fs = std::filesystem;
using testsupport::readHostFile;
using testsupport::writeHostFile;

class FileKinds : public testsupport::MountedFolders {};

struct NameKind {
  const char* what;
  std::function<void(const fs::path&)> make;
};

const NameKind kNameKinds[] = {
    {"a named pipe no one writes", [](const fs::path& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }},
    {"a link to a device that never ends", [](const fs::path& p) { fs::create_symlink("/dev/zero", p); }},
    {"a socket", al_test::MakeSocket},
    {"a folder", [](const fs::path& p) { fs::create_directory(p); }},
    {"a link to itself", [](const fs::path& p) { fs::create_symlink(p.filename(), p); }},
};

// Runs the opening and reading of one name with a bound on the clock.
template <typename Body>
void WithinASecond(const fs::path& host, Body body) {
  al_test::FifoReleaser releaser(host.string());
  const auto start = std::chrono::steady_clock::now();
  body();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "the open waited";
}

// Opened for reading, the name reads as nothing and in error, at once.
void ExpectOpensUnreadable(const char* name) {
  KDFile* file = kdFopen(name, "rb");
  ASSERT_NE(file, nullptr) << "taken for missing";
  char buffer[16];
  EXPECT_EQ(kdFread(buffer, 1, sizeof buffer, file), 0u);
  EXPECT_NE(kdFerror(file), 0);
  EXPECT_NE(kdFEOF(file), 0);
  EXPECT_EQ(kdFgets(buffer, sizeof buffer, file), nullptr);
  EXPECT_EQ(kdGetc(file), -1);
  KDStat stat{};
  EXPECT_NE(kdFstat(file, &stat), 0);
  KDsize size = 1;
  EXPECT_EQ(fileLoadWhole(file, &size), nullptr);
  std::string bytes;
  EXPECT_EQ(fileReadAtMost(file, 1024, &bytes), KD_EIO);
  EXPECT_EQ(kdFclose(file), 0);
}

TEST_F(FileKinds, ContentThatIsNoFileOpensUnreadableWithoutWaiting) {
  mountApp();
  for (const NameKind& kind : kNameKinds) {
    SCOPED_TRACE(kind.what);
    const fs::path host = app / "res/properties/resources.xml";
    fs::create_directories(host.parent_path());
    fs::remove_all(host);
    kind.make(host);
    WithinASecond(host, [] { ExpectOpensUnreadable("res/properties/resources.xml"); });
  }
}

// The saved data, for reading and for every kind of write: a write in place
// (append, update) is refused; a save that replaces its file writes a new
// one beside it and never goes through what is at the file's name.
TEST_F(FileKinds, SavedDataThatIsNoFileIsNeverReadNorWrittenThrough) {
  mountApp();
  const fs::path host = data() / "crossad.log";
  for (const NameKind& kind : kNameKinds) {
    SCOPED_TRACE(kind.what);
    fs::remove_all(host);
    kind.make(host);
    WithinASecond(host, [] {
      ExpectOpensUnreadable("data/crossad.log");
      for (const char* mode : {"ab", "at", "r+b", "a+"}) {
        kdSetError(0);
        EXPECT_EQ(kdFopen("data/crossad.log", mode), nullptr) << mode;
        EXPECT_NE(kdGetError(), 0) << mode;
      }
    });
  }
  // A save is a new file that takes the name: a link there is replaced, not followed.
  writeHostFile(root / "outside.txt", "not the game's");
  fs::remove_all(host);
  fs::create_symlink(root / "outside.txt", host);
  ExpectOpensUnreadable("data/crossad.log");
  EXPECT_EQ(kdFopen("data/crossad.log", "at"), nullptr);
  KDFile* save = kdFopen("data/crossad.log", "wb");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(kdFwrite("saved", 1, 5, save), 5u);
  EXPECT_EQ(kdFclose(save), 0);
  EXPECT_FALSE(fs::is_symlink(host));
  EXPECT_EQ(readHostFile(host), "saved");
  EXPECT_EQ(readHostFile(root / "outside.txt"), "not the game's");
}

// The temporary a save is written to is the driver's own: whatever stands at
// its name (left there by another program, or by the user) is cleared, never
// opened nor waited on, a link's target never touched, a folder that holds
// files moved aside whole; and the save is made, at once, every time.
TEST_F(FileKinds, ASaveClearsWhateverStandsAtItsTemporarysName) {
  mountApp();
  writeHostFile(root / "outside.txt", "not the game's");
  NameKind kinds[std::size(kNameKinds) + 2] = {
      {"a link to a file", [&](const fs::path& p) { fs::create_symlink(root / "outside.txt", p); }},
      {"a folder that holds a file", [](const fs::path& p) { writeHostFile(p / "kept.txt", "the user's"); }},
  };
  std::copy(std::begin(kNameKinds), std::end(kNameKinds), kinds + 2);
  const fs::path temporary = data() / "profiles.dat.kdtmp";
  for (const NameKind& kind : kinds) {
    SCOPED_TRACE(kind.what);
    fs::create_directories(data());
    kind.make(temporary);
    WithinASecond(temporary, [] {
      KDFile* save = kdFopen("data/profiles.dat", "wb");
      ASSERT_NE(save, nullptr);
      EXPECT_EQ(kdFwrite("players", 1, 7, save), 7u);
      EXPECT_EQ(kdFclose(save), 0);
    });
    EXPECT_EQ(readHostFile(data() / "profiles.dat"), "players");
    EXPECT_FALSE(fs::exists(fs::symlink_status(temporary)));
    fs::remove(data() / "profiles.dat");
  }
  EXPECT_EQ(readHostFile(root / "outside.txt"), "not the game's");
  EXPECT_EQ(readHostFile(data() / "profiles.dat.kdtmp.bad/kept.txt"), "the user's");
}

// What links are still followed: content (a copy of the content may well be
// links to its files), and the folders above a saved file (the saved data
// moved to another disk and linked in its place).
TEST_F(FileKinds, LinksToFilesAreFollowedInTheContentAndInTheFoldersAboveSavedData) {
  writeHostFile(root / "real/page.txt", "content");
  fs::create_directories(app / "res");
  fs::create_symlink(root / "real/page.txt", app / "res/page.txt");
  fs::create_directories(root / "moved");
  fs::create_symlink(root / "moved", data());
  mountApp();
  EXPECT_EQ(testsupport::readKdFile("res/page.txt"), "content");
  KDFile* save = kdFopen("data/profiles.dat", "wb");
  ASSERT_NE(save, nullptr);
  EXPECT_EQ(kdFwrite("players", 1, 7, save), 7u);
  EXPECT_EQ(kdFclose(save), 0);
  EXPECT_EQ(readHostFile(root / "moved/profiles.dat"), "players");
  EXPECT_EQ(testsupport::readKdFile("data/profiles.dat"), "players");
  KDFile* log = kdFopen("data/crossad.log", "at");
  ASSERT_NE(log, nullptr);
  EXPECT_EQ(kdFclose(log), 0);
}

}  // namespace
