/*
 * Checks the file calls on http addresses against a loopback server: a request goes out at the
 * first read, flush or close, not at the open, and the answer is then read like a file. The
 * fixture starts the server and puts one page in its folder. Tests change the answer for a path
 * with SetRule, which has to come before the call that sends the request, and Requests() tells
 * what reached the server. A failed answer shows up as an I/O error or a null whole load, not as a
 * failed open.
 */
#include <string>

#include "crossad/http_request.h"
#include "platform/kd.h"
#include "platform/kd_file.h"
#include "tests/crossad/crossad_env.h"

namespace {

class HttpDriverTest : public crossad_test::CrossadTest {
 protected:
  void SetUp() override {
    CrossadTest::SetUp();
    StartServer();
    // 28 bytes: 12 for the first line with its two-byte end, 12 for the second with a lone line
    // feed, 4 for the last with no end. The tests of positions and line reading count on these
    // numbers.
    WriteFile(serverRoot() + "/v1/page.txt", "first line\r\nsecond line\nlast");
  }

  KDFile* Open(const std::string& path, const char* mode) { return kdFopen(server_.Url(path).c_str(), mode); }

  // The whole answer through the map-whole operation; "<null>" on failure.
  std::string LoadWhole(const std::string& path) {
    KDFile* file = Open(path, "rb");
    // Kept apart from "<null>", so that a test expecting a failed answer also shows that the open
    // itself went well.
    if (file == nullptr) return "<no file>";
    KDsize size = 0;
    void* data = fileLoadWhole(file, &size);
    // Copied before the unload, after which the pointer may not be used. The size is passed
    // because the data need not end in a zero byte.
    std::string text = data != nullptr ? std::string(static_cast<const char*>(data), size) : "<null>";
    if (data != nullptr) fileUnloadWhole(file, data);
    kdFclose(file);
    return text;
  }
};

TEST_F(HttpDriverTest, GetIsSentOnceAtTheFirstRead) {
  KDFile* file = Open("/v1/page.txt", "rb");
  ASSERT_NE(file, nullptr);
  EXPECT_TRUE(server_.Requests().empty());
  EXPECT_EQ(kdFEOF(file), 0);  // length still unknown
  // One byte more than is read, and zeroed, so each five-byte piece is a terminated string.
  char buffer[6] = {};
  ASSERT_EQ(kdFread(buffer, 1, 5, file), 5u);
  EXPECT_EQ(std::string(buffer), "first");
  ASSERT_EQ(kdFread(buffer, 1, 5, file), 5u);
  EXPECT_EQ(std::string(buffer), " line");
  EXPECT_EQ(kdFtell(file), 10);
  kdFclose(file);

  // Read after the close, so a count of one also shows that the close does not send the request
  // again.
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/v1/page.txt");
  EXPECT_EQ(requests[0].userAgent.rfind("KD ", 0), 0u) << requests[0].userAgent;
}

TEST_F(HttpDriverTest, PostSendsTheWrittenBodyAtFlush) {
  KDFile* file = Open("/v1/service/report.php", "r+t");
  ASSERT_NE(file, nullptr);
  const std::string body(100, 'b');
  ASSERT_EQ(kdFwrite(body.data(), 1, 50, file), 50u);
  // The return value counts elements, not bytes: five elements of ten bytes give 5. With the first
  // 50 bytes they make up the body of 100.
  ASSERT_EQ(kdFwrite(body.data() + 50, 10, 5, file), 5u);
  EXPECT_EQ(kdFflush(file), 0);
  EXPECT_EQ(kdFwrite("x", 1, 1, file), 0u);  // the request is gone
  kdFclose(file);

  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].body, body);
}

TEST_F(HttpDriverTest, CloseSendsAnUnsentRequest) {
  KDFile* file = Open("/v1/service/report.php", "r+b");
  ASSERT_NE(file, nullptr);
  kdFwrite("hello", 1, 5, file);
  // No flush came before, so the five bytes written so far have to go out with the close.
  kdFclose(file);
  const auto requests = server_.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].body, "hello");
}

TEST_F(HttpDriverTest, FailedAnswersReadAsErrorEighteen) {
  server_.SetRule("/v1/404", "status 404");
  server_.SetRule("/v1/500", "status 500");
  server_.SetRule("/v1/dropped", "drop");
  // A redirect to itself has no end, so the driver has to give up following it.
  server_.SetRule("/v1/loop", "redirect /v1/loop");
  // The last path has neither a rule nor a file: it covers the server's answer for a page it does
  // not have.
  for (const char* path : {"/v1/404", "/v1/500", "/v1/dropped", "/v1/loop", "/v1/missing.txt"}) {
    SCOPED_TRACE(path);
    KDFile* file = Open(path, "rb");
    ASSERT_NE(file, nullptr);
    // The flush sends the request and takes in the outcome, so the failure is known here, before a
    // read.
    EXPECT_EQ(kdFflush(file), KD_EIO);
    EXPECT_EQ(kdFerror(file), KD_EIO);
    EXPECT_NE(kdFEOF(file), 0);  // length 0 after a failure
    char buffer[4];
    EXPECT_EQ(kdFread(buffer, 1, sizeof(buffer), file), 0u);
    EXPECT_EQ(kdGetc(file), -1);
    EXPECT_EQ(kdFseek(file, 0, KD_SEEK_SET), -1);
    kdFclose(file);
    EXPECT_EQ(LoadWhole(path), "<null>");
  }
}

TEST_F(HttpDriverTest, RedirectIsFollowed) {
  server_.SetRule("/v1/moved", "redirect /v1/page.txt");
  EXPECT_EQ(LoadWhole("/v1/moved"), "first line\r\nsecond line\nlast");
}

TEST_F(HttpDriverTest, SlowAnswersEndAtTheTimeOut) {
  crossad::HttpLimits limits;
  // Far below the 3000 ms for which the rule holds the answer back, so the load is ended by the
  // limit and not by the answer.
  limits.totalTimeoutMs = 300;
  crossad::SetHttpLimits(limits);
  server_.SetRule("/v1/page.txt", "slow 3000");
  EXPECT_EQ(LoadWhole("/v1/page.txt"), "<null>");
}

TEST_F(HttpDriverTest, AnswerArrivingInPiecesIsReadWhole) {
  server_.SetRule("/v1/page.txt", "trickle 5");
  EXPECT_EQ(LoadWhole("/v1/page.txt"), "first line\r\nsecond line\nlast");
}

TEST_F(HttpDriverTest, AnswerOverTheSizeLimitFails) {
  crossad::HttpLimits limits;
  // Less than the page's 28 bytes. The whole load then gives null, not the first ten bytes.
  limits.maxBodyBytes = 10;
  crossad::SetHttpLimits(limits);
  EXPECT_EQ(LoadWhole("/v1/page.txt"), "<null>");
}

// An answer whose header runs past the limit, in one field or in many,
// fails and is told as what it is; one within the limit is taken.
TEST_F(HttpDriverTest, AnAnswerWhoseHeaderIsTooLargeFailsSayingSo) {
  // Taken from the driver, so that the cases 1024 bytes to either side of the limit stay next to
  // it when it changes.
  const size_t limit = crossad::GetHttpLimits().maxHeaderBytes;
  const struct {
    int fields;
    size_t bytes;
    bool taken;
  } cases[] = {
      {1, 300 * 1024, false},
      {300, 300 * 1024, false},
      {1, limit + 1024, false},
      {16, limit - 1024, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes in " + std::to_string(c.fields) + " fields");
    server_.SetRule("/v1/page.txt", "header " + std::to_string(c.fields) + " " + std::to_string(c.bytes));
    // Capturing starts before the request and is ended by GetCapturedStderr in each turn, as the
    // test library allows one capture at a time.
    testing::internal::CaptureStderr();
    const std::string answer = LoadWhole("/v1/page.txt");
    const std::string log = testing::internal::GetCapturedStderr();
    // Under a header rule the body is "OK" rather than the page's text.
    EXPECT_EQ(answer, c.taken ? "OK" : "<null>");
    EXPECT_EQ(log.find("the answer's header is larger than allowed") != std::string::npos, !c.taken) << log;
  }
}

TEST_F(HttpDriverTest, GetsDropsCarriageReturnsAndSplitsLines) {
  KDFile* file = Open("/v1/page.txt", "rt");
  ASSERT_NE(file, nullptr);
  char line[64];
  ASSERT_NE(kdFgets(line, sizeof(line), file), nullptr);
  EXPECT_STREQ(line, "first line\n");
  // Room for 5 holds four characters and the ending zero, so the line is cut after "seco"; the
  // next call goes on from there to the line's end.
  ASSERT_NE(kdFgets(line, 5, file), nullptr);
  EXPECT_STREQ(line, "seco");
  ASSERT_NE(kdFgets(line, sizeof(line), file), nullptr);
  EXPECT_STREQ(line, "nd line\n");
  ASSERT_NE(kdFgets(line, sizeof(line), file), nullptr);
  EXPECT_STREQ(line, "last");
  EXPECT_EQ(kdFgets(line, sizeof(line), file), nullptr);
  EXPECT_NE(kdFEOF(file), 0);
  kdFclose(file);
}

TEST_F(HttpDriverTest, SeekStaysInsideTheAnswer) {
  KDFile* file = Open("/v1/page.txt", "rb");
  ASSERT_NE(file, nullptr);
  const KDoff length = 28;
  // The first use of the file is a seek from its end, which needs the length and so the answer.
  EXPECT_EQ(kdFseek(file, 0, KD_SEEK_END), 0);
  EXPECT_EQ(kdFtell(file), length);
  EXPECT_EQ(kdFseek(file, -4, KD_SEEK_END), 0);
  EXPECT_EQ(kdGetc(file), 'l');
  // Offset 24 is the 'l' of "last"; the read moved to 25, and one step back gives 24 again, which
  // is length - 4.
  EXPECT_EQ(kdFseek(file, -1, KD_SEEK_CUR), 0);
  EXPECT_EQ(kdFtell(file), length - 4);
  EXPECT_EQ(kdFseek(file, 6, KD_SEEK_SET), 0);
  EXPECT_EQ(kdGetc(file), 'l');
  // The end itself, 28, can be sought, but 29 and -1 cannot. A refused seek leaves the position as
  // it was: 6 and one character read make 7.
  EXPECT_EQ(kdFseek(file, length + 1, KD_SEEK_SET), -1);
  EXPECT_EQ(kdFseek(file, -1, KD_SEEK_SET), -1);
  EXPECT_EQ(kdFtell(file), 7);
  kdFclose(file);
}

TEST_F(HttpDriverTest, FstatDoesNotSendTheRequest) {
  KDFile* file = Open("/v1/page.txt", "rb");
  ASSERT_NE(file, nullptr);
  KDStat stat{};
  ASSERT_EQ(kdFstat(file, &stat), 0);
  EXPECT_EQ(stat.mode, 0x8000u);
  // The length is not known yet: finding it would take a request, and none may have gone out.
  EXPECT_EQ(stat.size, -1);
  EXPECT_TRUE(server_.Requests().empty());
  kdFclose(file);
}

TEST_F(HttpDriverTest, OnlyHttpNamesAreOpened) {
  EXPECT_EQ(kdFopen("ftp://127.0.0.1/x", "rb"), nullptr);
  KDStat stat{};
  // A stat by name fails even for a page that exists and could be opened, unlike kdFstat on the
  // open file.
  EXPECT_NE(kdStat(server_.Url("/v1/page.txt").c_str(), &stat), 0);
}

TEST_F(HttpDriverTest, BlanksAndNonAsciiInTheNameAreEscaped) {
  WriteFile(serverRoot() + "/v1/a b\xC3\xA9.txt", "escaped");
  EXPECT_EQ(LoadWhole("/v1/a b\xC3\xA9.txt"), "escaped");
  ASSERT_FALSE(server_.Requests().empty());
  // The path as the server received it: the blank became %20 and the two bytes of the UTF-8
  // character one escape each. The load above shows that the server turned them back to find the
  // file.
  EXPECT_EQ(server_.Requests().back().path, "/v1/a%20b%C3%A9.txt");
}

}  // namespace
