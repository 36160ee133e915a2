// The stand-in's own small files: replaced whole, readable by their owner
// alone, lasting once written, and read back no further than such a file
// reaches.
#include "standin/owner_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/fifo_releaser.h"
#include "tests/support/sync_recorder.h"
#include "tests/support/unix_socket.h"

namespace {

class OwnerFile : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/owner_file_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder = std::filesystem::canonical(pattern);
  }
  void TearDown() override { std::filesystem::remove_all(folder); }

  static std::string read(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }

  std::filesystem::path folder;
};

TEST_F(OwnerFile, ReplacesTheFileForItsOwnerAlone) {
  const std::filesystem::path path = folder / "gameservice";
  std::ofstream(path) << "old";
  std::filesystem::permissions(path, std::filesystem::perms::all);
  ASSERT_TRUE(standin::replaceOwnerFile(path.string(), "new contents"));
  EXPECT_EQ(read(path), "new contents");
  struct stat info {};
  ASSERT_EQ(stat(path.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_FALSE(std::filesystem::exists(folder / "gameservice.tmp"));
}

// The bytes reach the disk before the rename, and the folder after it, so a
// power cut at any moment leaves either the old file or the new one.
TEST_F(OwnerFile, SyncsTheFileThenRenamesThenSyncsTheFolder) {
  const std::string path = (folder / "gameservice").string();
  testsupport::SyncRecorder recorder;
  ASSERT_TRUE(standin::replaceOwnerFile(path, "contents"));
  const std::vector<testsupport::SyncCall> expected = {
      {"fsync", path + ".tmp", ""},
      {"rename", path + ".tmp", path},
      {"fsync", folder.string(), ""},
  };
  EXPECT_EQ(recorder.calls(), expected);
}

// A file up to its limit is read whole; a larger one, however large, is
// read no further than one byte past it and is moved aside, never to be
// written over, and reads as none.
TEST_F(OwnerFile, AFileLargerThanItsLimitIsKeptAsideUnread) {
  constexpr size_t kLimit = 100;
  const std::filesystem::path path = folder / "userdefaults";
  struct Case {
    const char* what;
    std::uintmax_t size;
    bool read;
  } cases[] = {
      {"empty", 0, true},
      {"at its limit", kLimit, true},
      {"a byte past it", kLimit + 1, false},
      {"3 GB", std::uintmax_t{3} << 30, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(path, std::ios::binary) << "";
    std::filesystem::resize_file(path, c.size);
    const std::optional<std::string> text = standin::readOwnerFile(path.string(), kLimit);
    EXPECT_EQ(text.has_value(), c.read);
    if (c.read) {
      EXPECT_EQ(text->size(), c.size);
      EXPECT_TRUE(std::filesystem::exists(path));
    } else {
      EXPECT_FALSE(std::filesystem::exists(path));
      const std::filesystem::path aside = folder / "userdefaults.bad";
      ASSERT_TRUE(std::filesystem::exists(aside));
      EXPECT_EQ(std::filesystem::file_size(aside), c.size);
      std::filesystem::remove(aside);
    }
  }
  EXPECT_FALSE(standin::readOwnerFile((folder / "none").string(), kLimit).has_value());
}

// A name that is there but no file of the host's own is never read through
// nor waited on (a named pipe's open would wait for a writer for good): it
// reads as none and is kept aside as it was, never taken for nothing saved
// and written over. A name that is not there reads as none and stays so.
TEST_F(OwnerFile, ANameThatIsNoFileIsKeptAsideUnreadWithoutWaiting) {
  const std::filesystem::path path = folder / "gameservice";
  std::ofstream(folder / "outside") << "not the host's";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a named pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); }},
      {"a link to a device that never ends", [&] { std::filesystem::create_symlink("/dev/zero", path); }},
      {"a link to a file", [&] { std::filesystem::create_symlink(folder / "outside", path); }},
      {"a link to itself", [&] { std::filesystem::create_symlink("gameservice", path); }},
      {"a folder", [&] { std::filesystem::create_directory(path); }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    c.make();
    al_test::FifoReleaser releaser(path.string());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(standin::readOwnerFile(path.string(), 100).has_value());
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    const std::filesystem::path aside = folder / "gameservice.bad";
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(path)));
    EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
    std::filesystem::remove(aside);
  }
  EXPECT_EQ(read(folder / "outside"), "not the host's");
}

// A folder of the program's own (the saved data) with something in its place
// that is no folder: it is kept aside whole, told, and the folder made; a
// folder, or a link that leads to one, is the folder. Every missing folder
// above it is made.
TEST_F(OwnerFile, WhateverStandsWhereAFolderOfItsOwnShouldBeIsKeptAsideAndTheFolderMade) {
  const std::filesystem::path path = folder / "saved" / "AmberLantern2";
  const std::filesystem::path aside = folder / "saved" / "AmberLantern2.bad";
  std::filesystem::create_directory(folder / "elsewhere");
  const struct {
    const char* what;
    std::function<void()> make;
    const char* told;  // empty: nothing to tell, the folder is there
  } cases[] = {
      {"nothing, nor its parent", [] {}, ""},
      {"a file", [&] { std::ofstream(path) << "the user's"; }, " is a file, in place of the data: kept as "},
      {"a named pipe", [&] { ASSERT_EQ(mkfifo(path.c_str(), 0600), 0); },
       " is a named pipe, in place of the data: kept as "},
      {"a link to a device that never ends", [&] { std::filesystem::create_symlink("/dev/zero", path); },
       " is a symbolic link to no folder, in place of the data: kept as "},
      {"a link to nothing", [&] { std::filesystem::create_symlink(folder / "none", path); },
       " is a symbolic link to no folder, in place of the data: kept as "},
      {"a socket", [&] { al_test::MakeSocket(path); }, " is a socket, in place of the data: kept as "},
      {"a link to a folder", [&] { std::filesystem::create_directory_symlink(folder / "elsewhere", path); }, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    if (std::string(c.what) != "nothing, nor its parent") std::filesystem::create_directories(path.parent_path());
    c.make();
    al_test::FifoReleaser releaser(path.string());
    testing::internal::CaptureStderr();
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(standin::makeOwnFolder(path.string(), "the data"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_TRUE(std::filesystem::is_directory(path));
    if (*c.told) {
      EXPECT_EQ(err, "[standin] " + path.string() + c.told + aside.string() + "\n");
      EXPECT_TRUE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
      EXPECT_FALSE(std::filesystem::is_directory(std::filesystem::symlink_status(aside)));
    } else {
      EXPECT_EQ(err, "");
      EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(aside)));
    }
    std::filesystem::remove_all(folder / "saved");
  }
  EXPECT_TRUE(std::filesystem::is_directory(folder / "elsewhere"));
}

// A folder that cannot be made (a file stands above it, where nothing is kept
// aside: the folders above are the user's) is told, never passed over.
TEST_F(OwnerFile, AFolderOfItsOwnThatCannotBeMadeIsTold) {
  std::ofstream(folder / "file") << "the user's";
  const std::filesystem::path path = folder / "file" / "AmberLantern2";
  testing::internal::CaptureStderr();
  EXPECT_FALSE(standin::makeOwnFolder(path.string(), "the data"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[standin] " + path.string() + ", the data, cannot be made: Not a directory\n");
  EXPECT_EQ(read(folder / "file"), "the user's");
}

// The temporary beside the file is the stand-in's own: whatever stands at its
// name is cleared without being opened or waited on (a named pipe's open
// would wait for a reader for good), a link's target and a file linked
// there under another name are never written, a folder that holds files is
// moved aside whole, and the file is replaced every time.
TEST_F(OwnerFile, WhateverStandsAtTheTemporarysNameIsClearedAndTheFileReplaced) {
  const std::filesystem::path path = folder / "gameservice";
  const std::filesystem::path temporary = folder / "gameservice.tmp";
  const std::filesystem::path outside = folder / "outside";
  const struct {
    const char* what;
    std::function<void()> make;
  } cases[] = {
      {"a named pipe no one reads", [&] { ASSERT_EQ(mkfifo(temporary.c_str(), 0600), 0); }},
      {"a socket", [&] { al_test::MakeSocket(temporary); }},
      {"a link to a device that never ends", [&] { std::filesystem::create_symlink("/dev/zero", temporary); }},
      {"a link to a file", [&] { std::filesystem::create_symlink(outside, temporary); }},
      {"a link to itself", [&] { std::filesystem::create_symlink("gameservice.tmp", temporary); }},
      {"a link to nothing", [&] { std::filesystem::create_symlink(folder / "none", temporary); }},
      {"an empty folder", [&] { std::filesystem::create_directory(temporary); }},
      {"a folder that holds a file",
       [&] {
         std::filesystem::create_directory(temporary);
         std::ofstream(temporary / "kept") << "the user's";
       }},
      {"a temporary left behind, linked to another name",
       [&] {
         std::filesystem::create_hard_link(outside, temporary);
         std::filesystem::permissions(temporary, std::filesystem::perms::all);
       }},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    std::ofstream(outside) << "not the host's";
    c.make();
    al_test::FifoReleaser releaser(temporary.string());
    const auto start = std::chrono::steady_clock::now();
    EXPECT_TRUE(standin::replaceOwnerFile(path.string(), "new contents"));
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1));
    EXPECT_EQ(read(path), "new contents");
    struct stat info {};
    ASSERT_EQ(lstat(path.c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::symlink_status(temporary)));
    EXPECT_EQ(read(outside), "not the host's");
    std::filesystem::remove(path);
  }
  EXPECT_EQ(read(folder / "gameservice.tmp.bad" / "kept"), "the user's");
}

// The lines that tell of a name cleared or kept aside carry the user's
// folder names: a folder whose name holds a line break and a terminal control
// forges no line of the log, its bytes escaped inside the one line.
TEST_F(OwnerFile, TheLinesThatTellOfANameKeepItsFoldersControlBytesEscaped) {
  const std::filesystem::path odd = folder / "a\n[standin] forged\x1b[2J";
  std::filesystem::create_directory(odd);
  const std::string escaped = folder.string() + "/a\\x0A[standin] forged\\x1B[2J";
  ASSERT_EQ(mkfifo((odd / "userdefaults.tmp").c_str(), 0600), 0);
  std::filesystem::create_directory(odd / "gameservice");
  testing::internal::CaptureStderr();
  {
    const al_test::FifoReleaser releaser((odd / "userdefaults.tmp").string());
    EXPECT_TRUE(standin::replaceOwnerFile((odd / "userdefaults").string(), "new"));
  }
  EXPECT_FALSE(standin::readOwnerFile((odd / "gameservice").string(), 100).has_value());
  const std::string log = testing::internal::GetCapturedStderr();
  EXPECT_EQ(log,
            "[standin] " + escaped + "/userdefaults.tmp was a named pipe, in place of a temporary of the program's: "
            "removed\n"
            "[standin] " + escaped + "/gameservice cannot be read (it is no regular file), not read: kept as " + escaped +
                "/gameservice.bad\n");
}

}  // namespace
