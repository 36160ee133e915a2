// Network streams against a scripted server on 127.0.0.1: the request a stream address makes,
// redirects, chunked bodies, in-stream titles, the HTTP failures, a dropped connection, and
// addresses that are refused; Base64 and address parsing on their own.
#include "sound/core/tune_file_net.h"

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_base64.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_net_url.h"
#include "tests/sound/support/tune_test_http_server.h"

namespace {

using TUNE::NetFile;
using TUNE::NetUrl;
using tunetest::chunked;
using tunetest::httpReply;
using tunetest::metadataBlock;
using tunetest::TestHttpServer;

TEST(TuneBase64, EncodesTheStandardVectors) {
  const struct {
    const char* text;
    const char* encoded;
  } kCases[] = {{"", ""},         {"f", "Zg=="},         {"fo", "Zm8="},        {"foo", "Zm9v"},
                {"foob", "Zm9vYg=="}, {"fooba", "Zm9vYmE="}, {"foobar", "Zm9vYmFy"}, {"user:pa\xff", "dXNlcjpwYf8="}};
  for (const auto& c : kCases) {
    char out[32];
    EXPECT_EQ(TUNE::base64Encode(c.text, out, sizeof out), TUNE_OK) << c.text;
    EXPECT_STREQ(out, c.encoded);
  }
}

TEST(TuneBase64, RefusesAnOutputItWouldFillAndNullArguments) {
  char out[9];
  // "foobar" needs 8 characters and the terminator.
  EXPECT_EQ(TUNE::base64Encode("foobar", out, 9), TUNE_OK);
  EXPECT_EQ(TUNE::base64Encode("foobar", out, 8), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE::base64Encode("", out, 0), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE::base64Encode(nullptr, out, sizeof out), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE::base64Encode("a", nullptr, 4), TUNE_ERR_INVALID_PARAM);
}

TEST(TuneNetUrl, SplitsTheAddressIntoItsParts) {
  const struct {
    const char* url;
    const char* host;
    const char* auth;
    unsigned port;
    const char* path;
    bool mms;
    bool secure;
  } kCases[] = {
      {"http://radio.test/live.mp3", "radio.test", "", 80, "/live.mp3", false, false},
      {"HTTP://radio.test:8000", "radio.test", "", 8000, "/", false, false},
      {"http://ann:s3cret@radio.test:81/a b \t\r\n", "radio.test", "YW5uOnMzY3JldA==", 81, "/a b", false, false},
      {"http:\\radio.test/x", "radio.test", "", 80, "/x", false, false},
      {"https://radio.test/x", "radio.test", "", 80, "/x", false, true},
      {"mms://radio.test/x", "radio.test", "", 80, "/x", true, false},
      // An "@" after the first "/" belongs to the path.
      {"http://radio.test/a@b", "radio.test", "", 80, "/a@b", false, false},
  };
  for (const auto& c : kCases) {
    NetUrl url;
    ASSERT_EQ(TUNE::parseUrl(c.url, &url), TUNE_OK) << c.url;
    EXPECT_STREQ(url.host, c.host) << c.url;
    EXPECT_STREQ(url.auth, c.auth) << c.url;
    EXPECT_EQ(url.port ? url.port : NetUrl::kDefaultPort, c.port) << c.url;
    EXPECT_STREQ(url.path, c.path) << c.url;
    EXPECT_EQ(url.mms, c.mms) << c.url;
    EXPECT_EQ(url.secure, c.secure) << c.url;
  }
}

TEST(TuneNetUrl, RefusesWhatCannotBeRequested) {
  const std::string longHost = "http://" + std::string(300, 'h') + "/";
  const std::string longPath = "http://h/" + std::string(2000, 'p');
  for (const std::string& bad : {std::string("ftp://h/x"), std::string("radio.test/x"), longHost, longPath,
                                 std::string("http://h:70000/x"), std::string("http://h/a\r\nX-Evil: 1"),
                                 std::string("http://h\n/x")}) {
    NetUrl url;
    EXPECT_EQ(TUNE::parseUrl(bad.c_str(), &url), TUNE_ERR_INVALID_PARAM) << bad;
  }
}

TEST(TuneNetUrl, NetworkNamesAreThoseWithASchemeTheParserReads) {
  const struct {
    const char* name;
    bool network;
  } kCases[] = {
      {"http://h/x", true}, {"HTTP:\\h", true},        {"Https://h", true}, {"mms://h", true},
      {"MMS:\\h", true},    {"ftp://h/x", false},      {"http:/h", false},  {"http", false},
      {"", false},          {"/music/http://", false},
  };
  for (const auto& c : kCases) {
    EXPECT_EQ(TUNE::hasNetworkScheme(c.name), c.network) << c.name;
    std::vector<TUNE_WCHAR> wide(c.name, c.name + std::strlen(c.name) + 1);
    EXPECT_EQ(TUNE::hasNetworkScheme(wide.data()), c.network) << c.name << " (wide)";
    NetUrl url;
    EXPECT_EQ(TUNE::parseUrl(c.name, &url) != TUNE_ERR_INVALID_PARAM, c.network) << c.name;
  }
}

// A network file opened on an address, closed and freed at the end of the test.
class NetFileTest : public ::testing::Test {
 protected:
  void TearDown() override {
    if (mFile) {
      mFile->close();
      TUNE::File::destroy(mFile);
    }
  }
  TUNE_RESULT open(const std::string& url) {
    mFile = new (TUNE_MEMORY_CALLOC(sizeof(NetFile), 0x100)) NetFile();
    mFile->init(nullptr, 0, 0);
    return mFile->open(url.c_str(), 0, false, nullptr);
  }
  // Reads until the file ends or fails; the result that ended it in `last`.
  std::string readAll(TUNE_RESULT* last = nullptr) {
    std::string bytes;
    TUNE_RESULT result = TUNE_OK;
    for (int i = 0; i < 10000 && result == TUNE_OK; ++i) {
      char buffer[700];
      uint32_t got = 0;
      result = mFile->reallyRead(buffer, sizeof buffer, &got);
      bytes.append(buffer, got);
    }
    if (last) *last = result;
    return bytes;
  }
  std::string tag(const char* name) {
    TUNE::TagList* tags = nullptr;
    TUNE_TAG found{};
    if (mFile->getMetadata(&tags) != TUNE_OK || tags->get(name, 0, &found) != TUNE_OK) return "<none>";
    return static_cast<const char*>(found.data);
  }

  NetFile* mFile = nullptr;
};

TEST_F(NetFileTest, APlainAnswerDeliversItsBodyAfterTheRequestTheAddressAsksFor) {
  TestHttpServer server({httpReply("200 OK", "Content-Length: 11\r\n", "hello world")});
  ASSERT_EQ(open(server.url("/song.mp3")), TUNE_OK);
  EXPECT_EQ(mFile->mLength, 11u);
  TUNE_RESULT last = TUNE_OK;
  EXPECT_EQ(readAll(&last), "hello world");
  EXPECT_EQ(last, TUNE_ERR_FILE_EOF);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_EQ(server.requests()[0],
            "GET /song.mp3 HTTP/1.1\r\nHost: 127.0.0.1\r\nUser-Agent: Tune/4.34.00\r\nIcy-MetaData:1\r\n"
            "Connection: close\r\n\r\n");
}

TEST_F(NetFileTest, CredentialsGoInABasicAuthorizationHeaderAndNotIntoTheName) {
  TestHttpServer server({httpReply("200 OK", "Content-Length: 1\r\n", "x")});
  const std::string url = "http://ann:s3cret@127.0.0.1:" + std::to_string(server.port()) + "/x";
  ASSERT_EQ(open(url), TUNE_OK);
  ASSERT_EQ(server.requests().size(), 1u);
  EXPECT_NE(server.requests()[0].find("\r\nAuthorization: Basic YW5uOnMzY3JldA==\r\n"), std::string::npos);
  EXPECT_EQ(std::string(mFile->mName).find("s3cret"), std::string::npos) << mFile->mName;
  EXPECT_EQ(std::string(mFile->mName).rfind("http://", 0), 0u);
}

TEST_F(NetFileTest, RedirectsAreFollowedToTheirTargetsAndKeepCredentialsOnTheAskedServer) {
  TestHttpServer other({httpReply("200 OK", "Content-Length: 4\r\n", "done")});
  TestHttpServer server({
      httpReply("302 Found", "Server: test\r\nLocation: /moved\r\n"),
      httpReply("301 Moved", "Location: http:\\/again\r\n"),
      httpReply("307 Temporary", "Location: 127.0.0.1:" + std::to_string(other.port()) + "/final\r\n"),
  });
  const std::string url = "http://ann:pw@127.0.0.1:" + std::to_string(server.port()) + "/start";
  ASSERT_EQ(open(url), TUNE_OK);
  EXPECT_EQ(readAll(), "done");
  const std::vector<std::string> asked = server.requests();
  ASSERT_EQ(asked.size(), 3u);
  EXPECT_EQ(asked[1].rfind("GET /moved HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(asked[2].rfind("GET /again HTTP/1.1\r\n", 0), 0u);
  for (const std::string& request : asked) EXPECT_NE(request.find("Authorization: Basic"), std::string::npos);
  ASSERT_EQ(other.requests().size(), 1u);
  EXPECT_EQ(other.requests()[0].rfind("GET /final HTTP/1.1\r\n", 0), 0u);
  EXPECT_EQ(other.requests()[0].find("Authorization"), std::string::npos) << "credentials left for another server";
}

TEST_F(NetFileTest, SixteenRedirectsAreFollowedAndASeventeenthIsAnHttpError) {
  for (int redirects : {16, 17}) {
    std::vector<std::string> replies(static_cast<size_t>(redirects), httpReply("302 Found", "Location: /next\r\n"));
    replies.push_back(httpReply("200 OK", "Content-Length: 2\r\n", "ok"));
    TestHttpServer server(replies);
    EXPECT_EQ(open(server.url("/")), redirects == 16 ? TUNE_OK : TUNE_ERR_HTTP) << redirects;
    TearDown();
    mFile = nullptr;
  }
}

TEST_F(NetFileTest, AChunkedBodyIsDeliveredWithoutItsFraming) {
  // Header names in any case.
  for (const char* header : {"Transfer-Encoding: chunked\r\n", "transfer-encoding: chunked\r\n"}) {
    TestHttpServer server({httpReply("200 OK", header, "5\r\nhello\r\n6;ext=1\r\n world\r\n0\r\n\r\n")});
    ASSERT_EQ(open(server.url("/c")), TUNE_OK) << header;
    TUNE_RESULT last = TUNE_OK;
    EXPECT_EQ(readAll(&last), "hello world") << header;
    EXPECT_EQ(last, TUNE_ERR_FILE_EOF);
    TearDown();
    mFile = nullptr;
  }
}

TEST_F(NetFileTest, InStreamTitlesBecomeArtistAndTitleTagsAndLeaveTheAudioWhole) {
  const std::string body = "abcdefgh" + metadataBlock("StreamTitle='A - B';StreamUrl='http://x.test';") +
                           "ijklmnop" + metadataBlock("") + "qr";
  TestHttpServer server({httpReply("200 OK", "icy-metaint: 8\r\nicy-name: Test Radio\r\nContent-Length: 18\r\n",
                                   body)});
  ASSERT_EQ(open(server.url("/radio")), TUNE_OK);
  EXPECT_EQ(mFile->mMetadataKind, NetFile::kMetadataBlocks);
  EXPECT_EQ(tag("icy-name"), "Test Radio");
  EXPECT_EQ(readAll(), "abcdefghijklmnopqr");
  EXPECT_EQ(tag("ARTIST"), "A");
  EXPECT_EQ(tag("TITLE"), "B");
  EXPECT_EQ(tag("StreamUrl"), "http://x.test");
}

TEST_F(NetFileTest, AStreamThatEndsWhereATitleBlockWouldStartEndsCleanly) {
  for (const char* length : {"", "Content-Length: 8\r\n"}) {
    TestHttpServer server({httpReply("200 OK", std::string("icy-metaint: 4\r\n") + length,
                                     "abcd" + metadataBlock("StreamTitle='X - Y';") + "efgh")});
    ASSERT_EQ(open(server.url("/x")), TUNE_OK);
    TUNE_RESULT last = TUNE_OK;
    EXPECT_EQ(readAll(&last), "abcdefgh") << length;
    EXPECT_EQ(last, TUNE_ERR_FILE_EOF) << length;
    TearDown();
    mFile = nullptr;
  }
}

TEST_F(NetFileTest, ATitleWithoutASeparatorIsTheArtistAndALengthByteOf200Reads3200Bytes) {
  std::string text = "StreamTitle='Only Artist';";
  text.resize(3200, ' ');
  const std::string body = "1234" + metadataBlock(text) + "5678";
  ASSERT_EQ(body.size(), 4u + 1 + 3200 + 4);
  TestHttpServer server({"ICY 200 OK\r\nicy-metaint:4\r\nicy-br:128\r\n\r\n" + body});
  ASSERT_EQ(open(server.url("/")), TUNE_OK);
  EXPECT_EQ(tag("icy-br"), "128");
  EXPECT_EQ(readAll(), "12345678");
  EXPECT_EQ(tag("ARTIST"), "Only Artist");
  EXPECT_EQ(tag("TITLE"), "<none>");
}

// `count` header lines that mean nothing to the reader.
std::string idleHeaders(int count) {
  std::string lines;
  for (int i = 0; i < count; ++i) lines += "X-Idle-" + std::to_string(i) + ": y\r\n";
  return lines;
}

TEST_F(NetFileTest, HttpFailuresGiveTheirResults) {
  const struct {
    std::vector<std::string> replies;
    TUNE_RESULT result;
  } kCases[] = {
      {{httpReply("404 Not Found", "")}, TUNE_ERR_FILE_NOTFOUND},
      {{httpReply("500 Internal", "")}, TUNE_ERR_HTTP_SERVER_ERROR},
      {{httpReply("505 Version", "")}, TUNE_ERR_HTTP_SERVER_ERROR},
      {{httpReply("401 Unauthorized", "")}, TUNE_ERR_HTTP_ACCESS},
      {{httpReply("407 Proxy", "")}, TUNE_ERR_HTTP_PROXY_AUTH},
      {{httpReply("408 Timeout", "")}, TUNE_ERR_HTTP_TIMEOUT},
      {{httpReply("418 Teapot", "")}, TUNE_ERR_HTTP},
      {{httpReply("302 Found", "Server: x\r\n")}, TUNE_ERR_HTTP},
      {{"SPDY/9 200 OK\r\n\r\n"}, TUNE_ERR_INVALID_PARAM},
      {{"HTTP/1.1 200 " + std::string(9000, 'x') + "\r\n\r\n"}, TUNE_ERR_HTTP},
      // The status line buffer holds 8191 bytes: a line of exactly that fits, one more does not.
      {{"HTTP/1.1 200 " + std::string(8191 - 13, 'x') + "\r\n\r\n"}, TUNE_OK},
      {{"HTTP/1.1 200 " + std::string(8192 - 13, 'x') + "\r\n\r\n"}, TUNE_ERR_HTTP},
      {{httpReply("403 Forbidden", ""), httpReply("403 Forbidden", "")}, TUNE_ERR_HTTP_ACCESS},
      {{httpReply("403 Forbidden", ""), httpReply("200 OK", "Content-Length: 0\r\n")}, TUNE_OK},
      {{httpReply("302 Found", "Location: https://127.0.0.1/x\r\n")}, TUNE_ERR_NET_CONNECT},
      // An answer reads at most 256 header lines: 255 and the empty line end it, 256 do not.
      {{httpReply("200 OK", idleHeaders(255))}, TUNE_OK},
      {{httpReply("200 OK", idleHeaders(256))}, TUNE_ERR_HTTP},
      {{httpReply("302 Found", idleHeaders(256) + "Location: https://127.0.0.1/x\r\n")}, TUNE_ERR_HTTP},
  };
  for (const auto& c : kCases) {
    TestHttpServer server(c.replies);
    EXPECT_EQ(open(server.url("/x")), c.result) << c.replies[0].substr(0, 40);
    if (c.replies.size() == 2) {
      ASSERT_EQ(server.requests().size(), 2u);
      EXPECT_NE(server.requests()[1].find("\r\nUser-Agent: Winamp\r\n"), std::string::npos);
    }
    TearDown();
    mFile = nullptr;
  }
}

// Titles travel inside the chunks: chunks of 7 bytes cut the audio and the title blocks anywhere.
TEST_F(NetFileTest, ChunksCarryingTitleBlocksGiveTheWholeAudioAndTheTitles) {
  const std::string stream = "abcdefgh" + metadataBlock("StreamTitle='A - B';") + "ijklmnop" + metadataBlock("") +
                             "qrstuvwx" + metadataBlock("StreamTitle='C - D';") + "yz";
  for (size_t chunkSize : {1u, 7u, 16u, 1000u}) {
    TestHttpServer server(
        {httpReply("200 OK", "Transfer-Encoding: chunked\r\nicy-metaint: 8\r\n", chunked(stream, chunkSize))});
    ASSERT_EQ(open(server.url("/radio.mp3")), TUNE_OK);
    TUNE_RESULT last = TUNE_OK;
    EXPECT_EQ(readAll(&last), "abcdefghijklmnopqrstuvwxyz") << chunkSize;
    EXPECT_EQ(last, TUNE_ERR_FILE_EOF) << chunkSize;
    EXPECT_EQ(tag("ARTIST"), "C") << chunkSize;
    EXPECT_EQ(tag("TITLE"), "D") << chunkSize;
    TearDown();
    mFile = nullptr;
  }
}

// Wherever the server drops or resets the connection (in the audio, a chunk's framing or a title
// block), the stream ends with the audio that came whole before it.
TEST_F(NetFileTest, ADroppedConnectionEndsTheStreamWithWhatCame) {
  const std::string titled = "abcdefgh" + metadataBlock("StreamTitle='A - B';") + "ijklmnop";
  const std::string cutTitle = titled.substr(0, 8 + 1 + 10);
  const struct {
    const char* name;
    std::string headers;
    std::string body;
    std::string audio;
  } kCases[] = {
      {"in the body", "Content-Length: 1000\r\n", std::string(100, 'z'), std::string(100, 'z')},
      {"inside a chunk", "Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n10\r\nwor", "hellowor"},
      {"in a chunk size line", "Transfer-Encoding: chunked\r\n", "5\r\nhello\r\n1", "hello"},
      {"after a chunk's data", "Transfer-Encoding: chunked\r\n", "5\r\nhello", "hello"},
      {"inside a title block", "icy-metaint: 8\r\n", cutTitle, "abcdefgh"},
      {"inside a chunked title block", "Transfer-Encoding: chunked\r\nicy-metaint: 8\r\n",
       chunked(cutTitle, 5, false), "abcdefgh"},
      {"at a chunked title block", "Transfer-Encoding: chunked\r\nicy-metaint: 8\r\n",
       chunked(titled.substr(0, 8), 3, false), "abcdefgh"},
  };
  for (const auto& c : kCases) {
    for (bool reset : {false, true}) {
      TestHttpServer server(
          std::vector<TestHttpServer::Reply>{{httpReply("200 OK", c.headers, c.body), reset, false, {}}});
      ASSERT_EQ(open(server.url("/x.mp3")), TUNE_OK) << c.name;
      TUNE_RESULT last = TUNE_OK;
      EXPECT_EQ(readAll(&last), c.audio) << c.name << " reset " << reset;
      EXPECT_EQ(last, TUNE_ERR_FILE_EOF) << c.name << " reset " << reset;
      TearDown();
      mFile = nullptr;
    }
  }
}

// A chunk longer than its size line said leaves no line break where one must be: the stream ends
// there rather than reading audio as framing.
TEST_F(NetFileTest, AChunkLongerThanItsSizeEndsTheStream) {
  TestHttpServer server({httpReply("200 OK", "Transfer-Encoding: chunked\r\n", "3\r\nhello\r\n0\r\n\r\n")});
  ASSERT_EQ(open(server.url("/x")), TUNE_OK);
  TUNE_RESULT last = TUNE_OK;
  EXPECT_EQ(readAll(&last), "hel");
  EXPECT_EQ(last, TUNE_ERR_FILE_EOF);
}

TEST_F(NetFileTest, SecureAndMmsAddressesAreRefusedWithoutAConnection) {
  TestHttpServer server({httpReply("200 OK", "Content-Length: 1\r\n", "x")});
  const std::string port = std::to_string(server.port());
  EXPECT_EQ(open("https://ann:pw@127.0.0.1:" + port + "/x"), TUNE_ERR_NET_CONNECT);
  TearDown();
  EXPECT_EQ(open("mms://127.0.0.1:" + port + "/x"), TUNE_ERR_UNSUPPORTED);
  TearDown();
  mFile = nullptr;
  EXPECT_TRUE(server.requests().empty());
}

TEST_F(NetFileTest, SeeksGoForwardOnlyAndThroughTitleBlocks) {
  const std::string body = "abcd" + metadataBlock("StreamTitle='X - Y';") + "efgh";
  TestHttpServer server({httpReply("200 OK", "icy-metaint: 4\r\n", body)});
  ASSERT_EQ(open(server.url("/x")), TUNE_OK);
  EXPECT_EQ(mFile->reallySeek(0), TUNE_OK);
  EXPECT_EQ(mFile->reallySeek(6), TUNE_OK);
  EXPECT_EQ(mFile->reallySeek(5), TUNE_ERR_FILE_COULDNOTSEEK);
  EXPECT_EQ(readAll(), "gh");
  EXPECT_EQ(tag("TITLE"), "Y");
  EXPECT_EQ(mFile->reallySeek(20), TUNE_ERR_FILE_COULDNOTSEEK);
}

}  // namespace
