// Archives whose headers claim more than their bytes hold are refused before
// the archive reader sizes anything from them; honest archives pass the same
// check and mount.
#include "platform/kd_archive_claims.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#include "platform/kd_archive.h"
#include "platform/kd_file.h"
#include "tests/platform/file_test_support.h"

namespace {

using testsupport::mediaFixtures;
using testsupport::readKdFile;

std::filesystem::path claimFixtures() {
  const char* dir = std::getenv("AL_FIXTURE_DIR");
  return std::filesystem::path(dir ? dir : AL_FIXTURE_DIR) / "archive_claims";
}

class ArchiveClaims : public testsupport::MountedFolders {
 protected:
  // The archive copied into the application folder as "game.bar".
  void place(const std::filesystem::path& archive) {
    std::filesystem::copy_file(archive, app / "game.bar", std::filesystem::copy_options::overwrite_existing);
  }

  KDint check() {
    KDFile* file = kdFopen("game.bar", "rb");
    if (!file) return -1;
    KDint result = checkArchiveClaims(file);
    kdFclose(file);
    return result;
  }
};

TEST_F(ArchiveClaims, HeadersThatClaimMoreThanTheArchiveHoldsAreRefusedAtOnce) {
  const std::filesystem::path cases[] = {
      claimFixtures() / "hundred_million_streams.bar",
      claimFixtures() / "hundred_million_entries.bar",
      claimFixtures() / "hundred_million_folders.bar",
      claimFixtures() / "packed_header_many_entries.bar",
      claimFixtures() / "packed_header_terabyte.bar",
      claimFixtures() / "header_past_end.bar",
      claimFixtures() / "packed_stream_past_end.bar",
      // found by the fuzzer: a coder whose properties claim terabytes, and a packed header of no
      // bytes that claims to unpack to some
      std::filesystem::path(AL_SOURCE_DIR) / "tests/fuzz-corpus/archive/huge_allocation_in_header",
      std::filesystem::path(AL_SOURCE_DIR) / "tests/fuzz-corpus/archive/empty_packed_header",
  };
  Mount* folder = mountApp();
  ASSERT_NE(folder, nullptr);
  for (const std::filesystem::path& archive : cases) {
    SCOPED_TRACE(archive.filename().string());
    place(archive);
    EXPECT_EQ(check(), KD_EILSEQ);
    EXPECT_EQ(mountAdd(barMountInit, "game.bar"), nullptr);
    EXPECT_EQ(folder->next, nullptr);
  }
}

TEST_F(ArchiveClaims, HonestArchivesPassTheCheck) {
  const std::filesystem::path cases[] = {
      claimFixtures() / "plain_header.bar",
      claimFixtures() / "lzma_header.bar",
      mediaFixtures() / "archives/lzma_solid.bar",
      mediaFixtures() / "archives/lzma2_nonsolid.bar",
      mediaFixtures() / "archives/bcj_lzma.bar",
      mediaFixtures() / "archives/bcj2_lzma2.bar",
      mediaFixtures() / "archives/case.bar",
      mediaFixtures() / "archives/stored.bar",
  };
  ASSERT_NE(mountApp(), nullptr);
  for (const std::filesystem::path& archive : cases) {
    SCOPED_TRACE(archive.filename().string());
    place(archive);
    EXPECT_EQ(check(), 0);
  }
}

TEST_F(ArchiveClaims, HandWrittenArchivesMountAndRead) {
  ASSERT_NE(mountApp(), nullptr);
  place(claimFixtures() / "plain_header.bar");
  Mount* plain = mountAdd(barMountInit, "game.bar");
  ASSERT_NE(plain, nullptr);
  EXPECT_EQ(readKdFile("res/a.txt"), "first file\n");
  EXPECT_EQ(readKdFile("res/b.txt"), "second\n");
  mountRemove(plain);
  place(claimFixtures() / "lzma_header.bar");
  Mount* packed = mountAdd(barMountInit, "game.bar");
  ASSERT_NE(packed, nullptr);
  EXPECT_EQ(barEntryCount(packed), 2u);
  EXPECT_EQ(readKdFile("res/y.txt"), "");
  mountRemove(packed);
}

}  // namespace
