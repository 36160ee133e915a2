#include "crossad/usage_log.h"

#include <gmock/gmock.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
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

// `count` numbered log lines of 32 bytes each, from number `first` on.
std::string Lines(int first, int count) {
  std::string lines;
  char line[40];
  for (int i = first; i < first + count; ++i) {
    std::snprintf(line, sizeof(line), "[2024-01-01 00:00:00 GMT] %05d\n", i);
    lines += line;
  }
  return lines;
}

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

// A log that cannot go whole (more than the library keeps waiting, or than
// one request may carry; however it got so large) goes without its oldest
// lines, cut where a line begins, and says so: what the server receives is
// the newest lines that fit, and nothing of it stays waiting for good. A log
// of no lines at all (a sparse one of 3 GB) is read no further than the
// bound, and goes.
TEST_F(UsageLogTest, ALogPastTheBoundGoesWithoutItsOldestLines) {
  StartServer();
  const std::string both = "data/crossad.log.0 with data/crossad.log";
  const struct {
    const char* what;
    std::string pending;
    std::string log;
    uint64_t sparsePending;  // bytes of nothing the pending log holds instead
    size_t maxBodyBytes;
    std::string sent;
    std::string whose;  // the logs that would pass the bound
    size_t bound;
    uint64_t dropped;
  } cases[] = {
      {"a pending log over the bound left by anything", Lines(0, 40000), "", 0, 32u << 20, Lines(7232, 32768),
       "data/crossad.log.0", 1 << 20, 231424},
      {"a full pending log and this run's", Lines(0, 32768), Lines(32768, 100), 0, 32u << 20,
       Lines(100, 32768), both, 1 << 20, 3200},
      {"a log larger than a request may carry, cut inside a line", Lines(0, 10), Lines(10, 10), 0, 100,
       Lines(17, 3), "data/crossad.log.0", 100, 544},
      {"a 3 GB pending log of no lines", "", "", 3ull << 30, 32u << 20, "", "data/crossad.log.0", 1 << 20,
       3ull << 30},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    fs::remove(LogPath());
    fs::remove(PendingPath());
    WriteFile(PendingPath(), c.pending);
    if (c.sparsePending > 0) fs::resize_file(PendingPath(), c.sparsePending);
    if (!c.log.empty()) WriteFile(LogPath(), c.log);
    crossad::HttpLimits limits = crossad::GetHttpLimits();
    const crossad::HttpLimits before = limits;
    limits.maxBodyBytes = c.maxBodyBytes;
    crossad::SetHttpLimits(limits);
    const size_t asked = server_.Requests().size();
    const unsigned long long read = BytesRead();
    testing::internal::CaptureStderr();
    {
      crossad::CSendLogJob job;
      job.Run();
    }
    const std::string log = testing::internal::GetCapturedStderr();
    crossad::SetHttpLimits(before);
    EXPECT_LT(BytesRead() - read, 4ull << 20) << "read past the bound";
    EXPECT_THAT(log, HasSubstr("[crossad] " + c.whose + " would pass " + std::to_string(c.bound) +
                               " bytes: the oldest " + std::to_string(c.dropped) +
                               " bytes of lines are dropped\n"));
    const auto requests = server_.Requests();
    if (c.sent.empty()) {
      EXPECT_EQ(requests.size(), asked);
    } else {
      ASSERT_EQ(requests.size(), asked + 1);
      EXPECT_TRUE(requests.back().body == c.sent)
          << requests.back().body.size() << " bytes, from " << requests.back().body.substr(0, 32);
    }
    EXPECT_FALSE(Exists(PendingPath()));
    EXPECT_FALSE(Exists(LogPath()));
  }
}

// A server that takes no log keeps none from piling up: start after start,
// what waits is the newest lines within the bound, and it all goes at the
// first start the server takes it.
TEST_F(UsageLogTest, ALogTheServerDoesNotTakeWaitsWithinTheBoundUntilItIsTaken) {
  StartServer();
  server_.SetRule("/v1/service/report.php", "status 500");
  for (int start = 1; start <= 3; ++start) {
    SCOPED_TRACE("start " + std::to_string(start));
    WriteFile(LogPath(), Lines((start - 1) * 20000, 20000));
    crossad::CSendLogJob job;
    job.Run();
    const int first = std::max(0, start * 20000 - 32768);
    EXPECT_TRUE(ReadFile(PendingPath()) == Lines(first, start * 20000 - first));
    EXPECT_LE(server_.Requests().back().body.size(), 1u << 20);
  }
  server_.SetRule("/v1/service/report.php", "status 200");
  const size_t asked = server_.Requests().size();
  crossad::CSendLogJob job;
  job.Run();
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), asked + 1);
  EXPECT_TRUE(requests.back().body == Lines(60000 - 32768, 32768));
  EXPECT_FALSE(Exists(PendingPath()));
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
      {"a hard link to a key file", false, [&](const std::string& p) { fs::create_hard_link(secret, p); },
       "a file with more than one name"},
      {"a hard link to a key file", true, [&](const std::string& p) { fs::create_hard_link(secret, p); },
       "a file with more than one name"},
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

// A rotation that cannot move the log (no room left on the disk for the
// pending log, or no file left to open: the log is read whole and closed
// before the pending log is written, so one spare descriptor would serve)
// leaves the earlier runs' lines where they were, makes no empty pending log
// and appends no part of the log; the failure is told.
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
          const al_test::NoDescriptorLeft none;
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
