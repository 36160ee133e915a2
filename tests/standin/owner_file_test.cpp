// The stand-in's own small files: replaced whole, readable by their owner
// alone, and lasting once written.
#include "standin/owner_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tests/support/sync_recorder.h"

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

}  // namespace
