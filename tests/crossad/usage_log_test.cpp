#include "crossad/usage_log.h"

#include <gmock/gmock.h>

#include <string>

#include "crossad/send_log_job.h"
#include "tests/crossad/crossad_env.h"

namespace {

using ::testing::MatchesRegex;

class UsageLogTest : public crossad_test::CrossadTest {
 protected:
  void TearDown() override {
    crossad::CloseUsageLog();
    CrossadTest::TearDown();
  }
  std::string LogPath() { return dataDir() + "/crossad.log"; }
  std::string PendingPath() { return dataDir() + "/crossad.log.0"; }
};

TEST_F(UsageLogTest, LinesCarryAGmtTimeStamp) {
  crossad::Report("dropped(%d)\n", 1);  // log still closed
  crossad::OpenUsageLog();
  crossad::Report("ini('%s', '%s')\n", "com.test.app", "udid");
  crossad::Report("%s", "");  // empty: nothing written
  crossad::Report("active(true)\n");
  crossad::CloseUsageLog();
  EXPECT_THAT(ReadFile(LogPath()),
              MatchesRegex("\\[[0-9]{4}-[0-9]{2}-[0-9]{2} [0-9]{2}:[0-9]{2}:[0-9]{2} GMT\\] "
                           "ini\\('com.test.app', 'udid'\\)\n"
                           "\\[[-0-9: ]+ GMT\\] active\\(true\\)\n"));
}

TEST_F(UsageLogTest, LongMessagesAreCutAt1023Bytes) {
  crossad::OpenUsageLog();
  crossad::Report("%s\n", std::string(2000, 'x').c_str());
  crossad::CloseUsageLog();
  const std::string log = ReadFile(LogPath());
  const size_t stamp = log.find("] ") + 2;
  EXPECT_EQ(log.size() - stamp, 1023u);
}

TEST_F(UsageLogTest, FullLogTakesNoMoreLines) {
  const std::string full(256 * 1024, 'x');
  WriteFile(LogPath(), full);
  crossad::OpenUsageLog();
  crossad::Report("active(false)\n");
  crossad::CloseUsageLog();
  EXPECT_EQ(ReadFile(LogPath()).size(), full.size());
}

TEST_F(UsageLogTest, RotationAppendsThisLogToThePendingOne) {
  WriteFile(LogPath(), "new\n");
  WriteFile(PendingPath(), "old\n");
  crossad::CSendLogJob job;
  EXPECT_FALSE(Exists(LogPath()));
  EXPECT_EQ(ReadFile(PendingPath()), "old\nnew\n");
}

TEST_F(UsageLogTest, RotationWithoutALogLeavesThePendingOne) {
  WriteFile(PendingPath(), "old\n");
  crossad::CSendLogJob job;
  EXPECT_EQ(ReadFile(PendingPath()), "old\n");
}

TEST_F(UsageLogTest, RotationDropsLinesWhenThePendingLogIsFull) {
  const std::string full(1024 * 1024, 'o');
  WriteFile(PendingPath(), full);
  WriteFile(LogPath(), "new\n");
  crossad::CSendLogJob job;
  EXPECT_FALSE(Exists(LogPath()));
  EXPECT_EQ(ReadFile(PendingPath()).size(), full.size());
}

TEST_F(UsageLogTest, UploadDeletesThePendingLogOnlyOn200) {
  StartServer();
  const struct {
    const char* rule;
    bool kept;
  } cases[] = {{nullptr, false}, {"status 500", true}, {"status 404", true}, {"drop", true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.rule != nullptr ? c.rule : "200");
    if (c.rule != nullptr) server_.SetRule("/v1/service/report.php", c.rule);
    WriteFile(PendingPath(), "line one\nline two\n");
    const size_t before = server_.Requests().size();
    crossad::CSendLogJob job;
    job.Run();
    const auto requests = server_.Requests();
    ASSERT_EQ(requests.size(), before + 1);
    EXPECT_EQ(requests.back().method, "POST");
    EXPECT_EQ(requests.back().path, "/v1/service/report.php");
    EXPECT_EQ(requests.back().body, "line one\nline two\n");
    EXPECT_EQ(Exists(PendingPath()), c.kept);
  }
}

TEST_F(UsageLogTest, NoServerMeansNoUploadAndNoLoss) {
  StartServer();
  ForgetServer();
  WriteFile(PendingPath(), "pending\n");
  crossad::CSendLogJob job;
  job.Run();
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(ReadFile(PendingPath()), "pending\n");
}

}  // namespace
