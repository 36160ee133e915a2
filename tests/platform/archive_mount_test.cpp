// ".bar" archive mounts over 7z archives of every kind the content uses.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "platform/kd_archive.h"
#include "platform/kd_file.h"
#include "tests/platform/file_test_support.h"

namespace {

using testsupport::mediaFixtures;
using testsupport::readHostFile;
using testsupport::readKdFile;

// Runs one set of checks over several archives. The parameter names the fixture archive, and SetUp
// copies it under the fixed name game.bar, so a test body never depends on which kind it got. The
// application folder is mounted before the archive, which lies inside it.
class ArchiveMount : public testsupport::MountedFolders, public ::testing::WithParamInterface<const char*> {
 protected:
  void SetUp() override {
    MountedFolders::SetUp();
    copyArchive(GetParam(), "game.bar");
    // A fatal failure in SetUp makes gtest skip the test body, so the tests may use the mounts
    // without checking them again.
    ASSERT_NE(mountApp(), nullptr);
    archive = mountAdd(barMountInit, "game.bar");
    ASSERT_NE(archive, nullptr);
    // The application folder holds nothing but the archive, so every name
    // below is found in the archive.
  }
  Mount* archive = nullptr;
};

// Walks the host's tree and not the archive, so a file the archive lacks shows up as a mismatch
// against "<missing>". Entries the archive has beyond the tree go unnoticed here.
TEST_P(ArchiveMount, EveryEntryReadsBackExactly) {
  std::filesystem::path tree = mediaFixtures() / "tree";
  int files = 0;
  for (const auto& item : std::filesystem::recursive_directory_iterator(tree)) {
    if (!item.is_regular_file()) continue;
    std::string name = std::filesystem::relative(item.path(), tree).string();
    EXPECT_EQ(readKdFile(name.c_str()), readHostFile(item.path())) << name;
    ++files;
  }
  // Without this a missing or empty tree would pass, since the loop would compare nothing.
  EXPECT_GT(files, 20);
}

// The mount keeps its reader between opens: forwards it goes on from the
// last entry, backwards or on the same entry again it starts over.
TEST_P(ArchiveMount, EntriesReadBackInArchiveOrderBackwardsAndTwice) {
  const std::filesystem::path tree = mediaFixtures() / "tree";
  std::vector<std::string> files;
  for (KDsize i = 0; i < barEntryCount(archive); ++i) {
    const std::string name = barEntryName(archive, i);
    // Folder entries are skipped, as they have no bytes to compare.
    if (std::filesystem::is_regular_file(tree / name)) files.push_back(name);
  }
  ASSERT_GT(files.size(), 20u);
  std::vector<std::string> order(files);
  // For files 0 to n-1 the order is 0..n-1, then n-1..0, so the last file is read twice running at
  // the turn. After file 0 comes file 3, a jump forwards, and then file 3 again.
  order.insert(order.end(), files.rbegin(), files.rend());
  order.push_back(files[3]);
  order.push_back(files[3]);
  for (const std::string& name : order) EXPECT_EQ(readKdFile(name.c_str()), readHostFile(tree / name)) << name;
}

TEST_P(ArchiveMount, NamesMatchIgnoringCase) {
  EXPECT_EQ(readKdFile("RES/Images/A.PNG"), readHostFile(mediaFixtures() / "tree/res/images/a.png"));
  // The literal is split before "code" because c is a hex digit and would be taken into the \xaf
  // escape.
  EXPECT_EQ(readKdFile("res/na\xc3\xafve \xc3\xbc"
                       "n\xc3\xaf"
                       "code.txt"),
            "unicode name\n");
  EXPECT_EQ(readKdFile("res/images"), "");  // a folder entry opens empty
  EXPECT_EQ(readKdFile("res/nothing.png"), "<missing>");
}

// ten.bin is ten bytes long and its last bytes equal their offsets: 8 is read at offset 8 and 9 at
// offset 9. Four back from the end is therefore 6.
TEST_P(ArchiveMount, SeekStaysInsideTheEntry) {
  KDFile* file = kdFopen("res/ten.bin", "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_EQ(kdFseek(file, -4, KD_SEEK_END), 0);
  EXPECT_EQ(kdFtell(file), 6);
  // One past the end is refused and must leave the position at 6. The two refusals after the next
  // line aim before the start: 6 - 7 is -1, and INT64_MIN would overflow in a check that negated
  // it.
  EXPECT_EQ(kdFseek(file, 1, KD_SEEK_END), -1);
  EXPECT_EQ(kdFtell(file), 6);
  EXPECT_EQ(kdFseek(file, -7, KD_SEEK_CUR), -1);
  EXPECT_EQ(kdFseek(file, INT64_MIN, KD_SEEK_END), -1);
  EXPECT_EQ(kdFseek(file, 3, 7), -1);
  // 6 + 2 is 8, which also shows that none of the refused seeks moved the position.
  EXPECT_EQ(kdFseek(file, 2, KD_SEEK_CUR), 0);
  EXPECT_EQ(kdGetc(file), 8);
  EXPECT_EQ(kdFEOF(file), 0);  // one byte left
  EXPECT_EQ(kdGetc(file), 9);
  // The end is reported as soon as the last byte is read, without a failed read first, unlike feof
  // in C.
  EXPECT_EQ(kdFEOF(file), 1);
  EXPECT_EQ(kdGetc(file), -1);
  // Offset 10, the end itself, is a valid position, while 11 was refused above.
  EXPECT_EQ(kdFseek(file, 10, KD_SEEK_SET), 0);
  EXPECT_EQ(kdFseek(file, 0, KD_SEEK_SET), 0);
  char buffer[16];
  EXPECT_EQ(kdFread(buffer, 4, 3, file), 2u);  // whole elements only
  // Two elements of 4 bytes count as read, but the 2 bytes left over are consumed too, so the
  // position is 10 and not 8.
  EXPECT_EQ(kdFtell(file), 10);
  EXPECT_EQ(kdFread(buffer, 0, 3, file), 0u);
  kdFclose(file);
}

TEST_P(ArchiveMount, GetsDropsCarriageReturns) {
  KDFile* file = kdFopen("res/text/crlf.txt", "r");
  ASSERT_NE(file, nullptr);
  char line[16];
  EXPECT_STREQ(kdFgets(line, sizeof line, file), "a\n");
  EXPECT_STREQ(kdFgets(line, sizeof line, file), "b");
  EXPECT_EQ(kdFgets(line, sizeof line, file), nullptr);
  EXPECT_EQ(kdFseek(file, 0, KD_SEEK_SET), 0);
  EXPECT_STREQ(kdFgets(line, 2, file), "a");  // at most size - 1 bytes
  // With size 0 there is no room even for the terminator, so the result is null and not an empty
  // string.
  EXPECT_EQ(kdFgets(line, 0, file), nullptr);
  kdFclose(file);
}

TEST_P(ArchiveMount, StatFstatAccessAndMap) {
  KDStat stat{};
  ASSERT_EQ(kdStat("res/shared/part03.txt", &stat), 0);
  // The mode is compared whole: it carries the file type and no permission bits.
  EXPECT_EQ(stat.mode, 0x8000u);
  EXPECT_EQ(stat.size, 5287);
  EXPECT_EQ(stat.mtime, 978307200);  // 2001-01-01 00:00:00 UTC
  ASSERT_EQ(kdStat("res/images", &stat), 0);
  EXPECT_EQ(stat.mode, 0x4000u);
  EXPECT_EQ(kdStat("res/missing", &stat), -1);
  // The same name is granted for reading and refused for writing, so the answer turns on the mode
  // asked for.
  EXPECT_EQ(archive->ops.access(archive, "anything", KD_R_OK), 0);
  EXPECT_EQ(archive->ops.access(archive, "anything", KD_W_OK), -1);

  KDFile* file = kdFopen("res/shared/part07.txt", "rb");
  ASSERT_NE(file, nullptr);
  ASSERT_EQ(kdFstat(file, &stat), 0);
  EXPECT_EQ(stat.size, 7803);
  KDsize size = 0;
  void* whole = fileLoadWhole(file, &size);
  ASSERT_NE(whole, nullptr);
  EXPECT_EQ(std::string(static_cast<char*>(whole), size),
            readHostFile(mediaFixtures() / "tree/res/shared/part07.txt"));
  // The loaded bytes go back through the file they came from, so this has to come before kdFclose.
  fileUnloadWhole(file, whole);
  EXPECT_EQ(kdFwrite("x", 1, 1, file), 0u);
  EXPECT_EQ(kdPutc('x', file), -1);
  kdFclose(file);
}

// Six tests over four archives give 24 runs, all held to the same expected contents.
INSTANTIATE_TEST_SUITE_P(Kinds, ArchiveMount,
                         ::testing::Values("lzma_solid.bar", "lzma2_nonsolid.bar", "bcj_lzma.bar",
                                           "bcj2_lzma2.bar"));

// Mounts nothing by itself, because here the result of the mount is often what is tested.
class ArchiveRefusal : public testsupport::MountedFolders {};

TEST_F(ArchiveRefusal, BrokenArchivesAreNotMounted) {
  copyArchive("truncated.bar", "truncated.bar");
  copyArchive("garbage.bar", "garbage.bar");
  Mount* folder = mountApp();
  for (const char* name : {"truncated.bar", "garbage.bar", "missing.bar"}) {
    EXPECT_EQ(mountAdd(barMountInit, name), nullptr) << name;
    // A refused archive must not stay linked behind the application folder, or later lookups would
    // reach it.
    EXPECT_EQ(folder->next, nullptr) << name;
  }
}

TEST_F(ArchiveRefusal, DamagedEntryFailsItsChecksum) {
  copyArchive("stored_bad_crc.bar", "game.bar");
  mountApp();
  ASSERT_NE(mountAdd(barMountInit, "game.bar"), nullptr);
  // The damage stays with its entry: a.txt reads like a name that is not there, while b.txt in the
  // same archive still reads whole.
  EXPECT_EQ(readKdFile("a.txt"), "<missing>");
  EXPECT_EQ(readKdFile("b.txt"), "second file\n");
}

// Lookup ignores case, so both entries match the name asked for and the later one has to win.
TEST_F(ArchiveRefusal, LaterOfTwoCaseVariantsWins) {
  copyArchive("case.bar", "case.bar");
  mountApp();
  ASSERT_NE(mountAdd(barMountInit, "case.bar"), nullptr);
  EXPECT_EQ(readKdFile("DUP.TXT"), "second\n");
}

}  // namespace
