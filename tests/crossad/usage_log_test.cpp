#include "crossad/usage_log.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

#include "crossad/http_request.h"
#include "crossad/send_log_job.h"
#include "tests/crossad/crossad_env.h"
#include "tests/support/failing_writes.h"
#include "tests/support/fifo_releaser.h"

namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;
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

// A pending log is sent whole or not at all, and removed only once sent:
// one larger than the library lets it grow (a damaged one) is not read past
// that bound, and one larger than a request may carry is not cut short;
// either is told and kept.
TEST_F(UsageLogTest, APendingLogThatCannotBeSentWholeIsToldAndKept) {
  StartServer();
  const std::string fine = "line one\nline two\n";
  const std::string tooLarge = std::string((1 << 20) + 1, 'x');
  const struct {
    const char* what;
    const std::string* lines;
    size_t maxBodyBytes;
    const char* told;
  } cases[] = {
      {"larger than a pending log may be", &tooLarge, 32u << 20,
       "[crossad] can't send data/crossad.log.0: larger than a pending log may be; it is kept\n"},
      {"larger than a request may carry", &fine, 10,
       "[crossad] can't send data/crossad.log.0: larger than a request may carry; it is kept\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    crossad::HttpLimits limits = crossad::GetHttpLimits();
    const crossad::HttpLimits before = limits;
    limits.maxBodyBytes = c.maxBodyBytes;
    crossad::SetHttpLimits(limits);
    WriteFile(PendingPath(), *c.lines);
    const size_t asked = server_.Requests().size();
    testing::internal::CaptureStderr();
    {
      crossad::CSendLogJob job;
      job.Run();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    crossad::SetHttpLimits(before);
    EXPECT_THAT(log, HasSubstr(c.told));
    const auto requests = server_.Requests();
    EXPECT_EQ(requests.size(), asked) << "sent: " << requests.back().body.size() << " bytes";
    EXPECT_TRUE(ReadFile(PendingPath()) == *c.lines) << "the pending log was not kept as it was";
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

// The logs are uploaded: a log's name taken by a link (to a key file, say),
// a named pipe or a device is never read, written nor waited on. It is
// removed and told; what reaches the server is the library's own lines
// alone, and the file the link led to is left as it was.
TEST_F(UsageLogTest, ALogNameThatIsNoFileIsRemovedUnreadAndNothingOfItIsUploaded) {
  StartServer();
  const std::string secret = appDir() + "/key.pem";
  WriteFile(secret, "KEY-SECRET\n");
  struct Case {
    const char* what;
    bool pending;  // the pending log's name, else this run's
    std::function<void(const std::string&)> make;
    const char* told;
  } cases[] = {
      {"a link to a key file", false, [&](const std::string& p) { fs::create_symlink(secret, p); }, "a symbolic link"},
      {"a link to a key file", true, [&](const std::string& p) { fs::create_symlink(secret, p); }, "a symbolic link"},
      {"a link to itself", true, [](const std::string& p) { fs::create_symlink(fs::path(p).filename(), p); },
       "a symbolic link"},
      {"a named pipe", false, [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "no regular file"},
      {"a named pipe", true, [](const std::string& p) { ASSERT_EQ(mkfifo(p.c_str(), 0600), 0); }, "no regular file"},
      {"a link to a device that never ends", true, [](const std::string& p) { fs::create_symlink("/dev/zero", p); },
       "a symbolic link"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.what) + (c.pending ? " as the pending log" : " as this run's log"));
    fs::remove(LogPath());
    fs::remove(PendingPath());
    const std::string damaged = c.pending ? PendingPath() : LogPath();
    // The earlier run's lines, when the damage is not in their place.
    if (c.pending) WriteFile(LogPath(), "earlier run\n");
    c.make(damaged);
    const size_t before = server_.Requests().size();
    testing::internal::CaptureStderr();
    {
      al_test::FifoReleaser releaser(damaged);
      const auto start = std::chrono::steady_clock::now();
      crossad::CSendLogJob job;
      crossad::OpenUsageLog();
      crossad::Report("active(true)\n");
      crossad::CloseUsageLog();
      job.Run();
      EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(1)) << "waited on the pipe";
    }
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_THAT(log, HasSubstr("[crossad] data/crossad.log" + std::string(c.pending ? ".0" : "") + " is " +
                               c.told + ": removed unread\n"));
    const auto requests = server_.Requests();
    for (size_t i = before; i < requests.size(); ++i) EXPECT_THAT(requests[i].body, ::testing::Not(HasSubstr("KEY")));
    if (c.pending) {
      // The earlier run's lines went up alone.
      ASSERT_EQ(requests.size(), before + 1);
      EXPECT_EQ(requests.back().body, "earlier run\n");
      EXPECT_FALSE(Exists(PendingPath()));
    } else {
      EXPECT_EQ(requests.size(), before);  // nothing was pending
    }
    // This run's line went to a file of the library's own.
    struct stat info {};
    ASSERT_EQ(lstat(LogPath().c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_THAT(ReadFile(LogPath()), MatchesRegex("\\[[-0-9: ]+ GMT\\] active\\(true\\)\n"));
    EXPECT_EQ(ReadFile(secret), "KEY-SECRET\n");
  }
}

// A rotation that cannot write the pending log (no room left on the disk, or
// no file left to open for it once the log is open) leaves the earlier runs'
// lines where they were, makes no empty pending log and appends no part of
// the log; the failure is told.
TEST_F(UsageLogTest, ARotationThatCannotWriteLeavesBothLogsAsTheyWere) {
  const struct {
    const char* what;
    bool diskFull;
  } failures[] = {{"no room left", true}, {"no file left to open", false}};
  for (const auto& failure : failures) {
    for (const char* pending : {"", "old\n"}) {
      SCOPED_TRACE(std::string(failure.what) + (*pending ? ", onto an earlier pending log" : ", no pending log"));
      fs::remove(PendingPath());
      if (*pending) WriteFile(PendingPath(), pending);
      WriteFile(LogPath(), "new\n");
      std::string log;
      if (failure.diskFull) {
        // Not a byte more may be written (the output is not captured: it could not be either).
        const al_test::NoRoomLeft noRoom;
        crossad::CSendLogJob job;
      } else {
        testing::internal::CaptureStderr();
        {
          const al_test::NoDescriptorLeft logAlone(1);
          crossad::CSendLogJob job;
        }
        log = testing::internal::GetCapturedStderr();
        EXPECT_THAT(log, HasSubstr("[crossad] can't add data/crossad.log to data/crossad.log.0: it is kept for the "
                                   "next start\n"));
      }
      EXPECT_EQ(ReadFile(LogPath()), "new\n");
      EXPECT_EQ(Exists(PendingPath()), *pending != 0);
      if (*pending) EXPECT_EQ(ReadFile(PendingPath()), pending);
      EXPECT_FALSE(Exists(PendingPath() + ".kdtmp"));
    }
  }
  // Written once there is room: the earlier lines first.
  crossad::CSendLogJob job;
  EXPECT_EQ(ReadFile(PendingPath()), "old\nnew\n");
  EXPECT_FALSE(Exists(LogPath()));
}

}  // namespace
