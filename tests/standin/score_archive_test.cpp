/*
 * Writes scores to an archive in a fresh temporary folder and reads them back, checking order,
 * file permissions, tolerance of damaged records and survival of a failed write. Reading gives an
 * optional list, which keeps a missing file apart from an archive that holds no scores.
 */
#include "standin/score_archive.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/failing_writes.h"

namespace {

namespace fs = std::filesystem;

class ScoreArchiveTest : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/score-archive-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    folder_ = pattern;
    path_ = (folder_ / "scores.archive").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  std::string path_;
};

TEST_F(ScoreArchiveTest, ScoresComeBackInOrderFromAFileOnlyTheOwnerReads) {
  // A repeated name, a negative score and one beyond 32 bits must all survive the round trip.
  const std::vector<standin::GameServiceScore> scores = {
      {"hall", 420}, {"hall", -3}, {"tower", 9000000000LL}};
  ASSERT_TRUE(standin::archiveScores(path_, scores));
  EXPECT_EQ(standin::unarchiveScores(path_), scores);
  struct stat info {};
  ASSERT_EQ(stat(path_.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  ASSERT_TRUE(standin::archiveScores(path_, {}));
  EXPECT_EQ(standin::unarchiveScores(path_), std::vector<standin::GameServiceScore>{});
}

TEST_F(ScoreArchiveTest, RecordsThatDoNotParseAreLeftOutAndAMissingFileIsNone) {
  EXPECT_EQ(standin::unarchiveScores(path_), std::nullopt);
  // Only "hall 5" and "tower 7 extra" give records: the others lack a score, have one that is no
  // number, or are blank. Words after the score are ignored.
  std::ofstream(path_) << "hall 5\nbroken\nhall x\n\ntower 7 extra\n";
  const std::vector<standin::GameServiceScore> expected = {{"hall", 5}, {"tower", 7}};
  EXPECT_EQ(standin::unarchiveScores(path_), expected);
}

TEST_F(ScoreArchiveTest, AFailedWriteKeepsThePreviousArchive) {
  ASSERT_TRUE(standin::archiveScores(path_, {{"hall", 1}}));
  {
    // No room left on the disk: the new archive cannot be written.
    const al_test::NoRoomLeft noRoom;
    EXPECT_FALSE(standin::archiveScores(path_, {{"hall", 2}}));
  }
  // The failed write leaves no temporary behind, and the score of 1 is still there, not 2.
  EXPECT_FALSE(fs::exists(path_ + ".tmp"));
  const std::vector<standin::GameServiceScore> previous = {{"hall", 1}};
  EXPECT_EQ(standin::unarchiveScores(path_), previous);
}

}  // namespace
