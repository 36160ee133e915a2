// Signed REST calls against the loopback network over HTTPS.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <strings.h>
#include <vector>

#include "social/sn_request.h"
#include "social/sn_session.h"
#include "tests/social/social_env.h"
#include "tests/support/pump_until.h"
#include "tests/support/resolver_stall.h"

namespace {

using social::SNRequest;
using social::SNSession;
using social_test::Network;
using social_test::RecordingRequestDelegate;

// MD5 by the system's own tool, apart from the code under test.
std::string md5ByTool(const std::string& text) {
  char pattern[] = "/tmp/sn_sig_XXXXXX";
  const int fd = mkstemp(pattern);
  if (fd < 0) return "";
  close(fd);
  std::ofstream(pattern, std::ios::binary) << text;
  std::string digest;
  if (FILE* tool = popen(("md5sum '" + std::string(pattern) + "'").c_str(), "r")) {
    char line[128] = {};
    if (std::fgets(line, sizeof line, tool)) digest.assign(line, 32);
    pclose(tool);
  }
  std::remove(pattern);
  return digest;
}

// What a call's signature covers, less its secret: its form fields but the
// signature, sorted by name without regard to case, as "name=value" run together.
std::string signedFieldsOf(std::map<std::string, std::string> fields) {
  fields.erase("sig");
  std::vector<std::pair<std::string, std::string>> sorted(fields.begin(), fields.end());
  std::sort(sorted.begin(), sorted.end(),
            [](const auto& a, const auto& b) { return strcasecmp(a.first.c_str(), b.first.c_str()) < 0; });
  std::string text;
  for (const auto& [name, value] : sorted) text += name + "=" + value;
  return text;
}

class RequestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(network_.ok());
    session_ = std::make_unique<SNSession>("the-key", "app-secret", "");
  }
  std::shared_ptr<SNRequest> callAndWait(const std::string& method, const social::SNParams& params) {
    auto request = SNRequest::requestWithSession(session_.get(), &delegate_);
    request->call(method, params);
    EXPECT_TRUE(test::pumpUntil([&] { return delegate_.done(); }));
    return request;
  }
  Network network_;
  std::unique_ptr<SNSession> session_;
  RecordingRequestDelegate delegate_;
};

TEST_F(RequestTest, ACallIsSignedOverItsSortedParametersAndTheSessionSecret) {
  session_->begin(42, "session-key", std::string("session-secret"), std::nullopt);
  network_.answerRest("<fql_query_response list=\"true\"><user><name>Ann</name></user></fql_query_response>");
  callAndWait("social.nql.query", {{"b", "2"}, {"A", "1"}, {"c", "3"}});
  ASSERT_EQ(delegate_.loaded, 1) << delegate_.error.description;
  EXPECT_EQ(delegate_.status, 200);
  ASSERT_TRUE(delegate_.result.isArray());
  EXPECT_EQ(delegate_.result.items.at(0).textOf("name"), "Ann");

  const auto requests = network_.requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].method, "POST");
  EXPECT_EQ(requests[0].path, "/restserver.php");
  EXPECT_EQ(requests[0].userAgent, "SocialConnect");
  auto fields = Network::formFields(requests[0].body);
  EXPECT_EQ(fields["method"], "social.nql.query");
  EXPECT_EQ(fields["api_key"], "the-key");
  EXPECT_EQ(fields["v"], "1.0");
  EXPECT_EQ(fields["format"], "XML");
  EXPECT_EQ(fields["session_key"], "session-key");
  EXPECT_EQ(fields["ss"], "1");
  EXPECT_FALSE(fields["call_id"].empty());
  const std::string sig = fields["sig"];
  const std::string signedText = signedFieldsOf(fields);
  EXPECT_EQ(signedText.find("A=1"), 0u) << signedText;
  EXPECT_LT(signedText.find("A=1"), signedText.find("b=2")) << "A, b and c sign in that order";
  EXPECT_LT(signedText.find("b=2"), signedText.find("c=3"));
  EXPECT_EQ(sig, md5ByTool(signedText + "session-secret"));
}

TEST_F(RequestTest, SpecialMethodsSignWithTheApplicationSecretAndCarryNoSession) {
  session_->begin(42, "session-key", std::string("session-secret"), std::nullopt);
  network_.answerRest("<auth_createToken_response>tok</auth_createToken_response>");
  callAndWait("social.auth.createToken", {});
  ASSERT_EQ(delegate_.loaded, 1);
  EXPECT_EQ(delegate_.result.text, "tok");
  auto fields = Network::formFields(network_.requests().at(0).body);
  EXPECT_EQ(fields.count("session_key"), 0u);
  EXPECT_EQ(fields.count("call_id"), 0u);
  const std::string expected = "api_key=the-keyformat=XMLmethod=social.auth.createTokenv=1.0app-secret";
  EXPECT_EQ(fields["sig"], md5ByTool(expected));
}

// A session the network gave no secret of its own: its calls are signed
// with the application's secret, and say nothing of a session secret.
TEST_F(RequestTest, ACallOfASessionWithoutASecretOfItsOwnIsSignedWithTheApplicationSecret) {
  session_->begin(42, "session-key", std::nullopt, std::nullopt);
  network_.answerRest("<fql_query_response list=\"true\"/>");
  callAndWait("social.nql.query", {{"query", "x"}});
  ASSERT_EQ(delegate_.loaded, 1) << delegate_.error.description;
  auto fields = Network::formFields(network_.requests().at(0).body);
  EXPECT_EQ(fields["session_key"], "session-key");
  EXPECT_EQ(fields.count("ss"), 0u);
  EXPECT_EQ(fields["sig"], md5ByTool(signedFieldsOf(fields) + "app-secret"));
}

TEST_F(RequestTest, TheNetworksErrorAnswerReachesTheDelegate) {
  network_.answerRest(
      "<error_response><error_code>102</error_code><error_msg>Session key invalid or no longer valid</error_msg>"
      "</error_response>");
  callAndWait("social.nql.query", {{"query", "x"}});
  EXPECT_EQ(delegate_.loaded, 0);
  ASSERT_EQ(delegate_.failed, 1);
  EXPECT_EQ(delegate_.error.code, 102);
  EXPECT_EQ(delegate_.error.domain, network_.host());
  EXPECT_EQ(delegate_.error.description, "Session key invalid or no longer valid");
}

TEST_F(RequestTest, BrokenAndOverLongAnswersAreErrorsNotCrashes) {
  network_.answerRest("<half><open>");
  callAndWait("social.nql.query", {});
  EXPECT_EQ(delegate_.failed, 1);
  EXPECT_EQ(delegate_.error.domain, "NSXMLParserErrorDomain");

  delegate_ = RecordingRequestDelegate();
  network_.answerRest("<big>" + std::string(SNRequest::kMaxAnswerBytes, 'x') + "</big>");
  callAndWait("social.nql.query", {});
  EXPECT_EQ(delegate_.loaded, 0);
  EXPECT_EQ(delegate_.failed, 1);
  EXPECT_EQ(delegate_.error.code, standin::kURLErrorTooLong);
}

// An answer whose header runs far past any the network sends fails as
// such, whether it comes in one field or in many: not as memory that ran
// out, and not taken. One within the bound is.
TEST_F(RequestTest, AnAnswerWhoseHeaderIsTooLargeFailsSayingSo) {
  network_.writeFile("fine.xml", "<ok_response>1</ok_response>");
  const struct {
    int fields;
    size_t bytes;
    bool loads;
  } cases[] = {
      {1, 300 * 1024, false},
      {300, 300 * 1024, false},
      {1, standin::kMaxAnswerHeaderBytes + 1024, false},
      {16, standin::kMaxAnswerHeaderBytes - 1024, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.bytes) + " bytes in " + std::to_string(c.fields) + " fields");
    network_.server().SetRule("/restserver.php",
                              "header " + std::to_string(c.fields) + " " + std::to_string(c.bytes) + " fine.xml");
    delegate_ = RecordingRequestDelegate();
    callAndWait("social.nql.query", {{"query", "x"}});
    if (c.loads) {
      EXPECT_EQ(delegate_.loaded, 1) << delegate_.error.description;
      continue;
    }
    EXPECT_EQ(delegate_.loaded, 0);
    ASSERT_EQ(delegate_.failed, 1);
    EXPECT_EQ(delegate_.error.code, standin::kURLErrorTooLong);
    EXPECT_EQ(delegate_.error.description, standin::kAnswerHeaderTooLargeText);
  }
}

TEST_F(RequestTest, AServerWhoseCertificateIsNotTrustedIsRefused) {
  unsetenv("KD_SN_CA_FILE");
  SNSession untrusting("the-key", "app-secret", "");
  network_.answerRest("<ok_response>1</ok_response>");
  auto request = SNRequest::requestWithSession(&untrusting, &delegate_);
  request->call("social.nql.query", {});
  ASSERT_TRUE(test::pumpUntil([&] { return delegate_.done(); }));
  EXPECT_EQ(delegate_.failed, 1);
  EXPECT_EQ(delegate_.error.code, standin::kURLErrorCertificate);
  EXPECT_TRUE(network_.requests().empty());
}

// A redirect may not take a signed call off HTTPS: a plain-HTTP server that
// the REST host points at (with 307, which keeps the POST and its body)
// hears nothing, and the call fails as a network error would.
TEST_F(RequestTest, ARedirectToPlainHttpIsAFailureAndSendsNothing) {
  char pattern[] = "/tmp/social_plain_XXXXXX";
  const std::string plainRoot = mkdtemp(pattern);
  crossad_test::LoopbackServer plain;
  ASSERT_TRUE(plain.Start(plainRoot));
  std::ofstream(plainRoot + "/captured") << "<ok_response>1</ok_response>";
  for (const char* status : {"307", "302"}) {
    network_.server().SetRule("/restserver.php", "redirect " + plain.Url("/captured") + " " + status);
    session_->begin(42, "session-key", std::string("session-secret"), std::nullopt);
    delegate_ = RecordingRequestDelegate();
    callAndWait("social.nql.query", {{"query", "x"}});
    EXPECT_EQ(delegate_.loaded, 0) << status;
    EXPECT_EQ(delegate_.failed, 1) << status;
    EXPECT_EQ(delegate_.error.domain, "NSURLErrorDomain") << status;
  }
  EXPECT_TRUE(plain.Requests().empty()) << "the api key, session key and signature went out in clear";
  plain.Stop();
  std::system(("rm -rf '" + plainRoot + "'").c_str());
}

// A signed call is answered by the REST host it was sent to: a redirect
// (307 keeps the POST and its body) to another HTTPS server, one this
// client trusts as much, fails the call and that server hears nothing; a
// redirect on the REST host itself is followed. A plain post (the session
// proxy) stays on its host the same way.
TEST_F(RequestTest, ARedirectOffTheRestHostFailsTheCallAndSendsItNothing) {
  char pattern[] = "/tmp/social_other_XXXXXX";
  const std::string otherRoot = mkdtemp(pattern);
  const std::string tls = std::string(AL_FIXTURE_DIR) + "/social_tls/";
  crossad_test::LoopbackServer other;
  ASSERT_TRUE(other.Start(otherRoot, tls + "cert.pem", tls + "key.pem"));
  std::ofstream(otherRoot + "/captured") << "<ok_response>1</ok_response>";
  network_.writeFile("moved.xml", "<ok_response>1</ok_response>");
  network_.server().SetRule("/moved.xml", "reply moved.xml");
  session_->begin(42, "session-key", std::string("session-secret"), std::nullopt);
  const struct {
    const char* path;
    std::string target;
    bool loads;
  } cases[] = {
      {"/restserver.php", other.Url("/captured"), false},
      {"/restserver.php", "/moved.xml", true},
      {"/proxy", other.Url("/captured"), false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path + std::string(" to ") + c.target);
    network_.server().SetRule(c.path, "redirect " + c.target + " 307");
    delegate_ = RecordingRequestDelegate();
    auto request = SNRequest::requestWithSession(session_.get(), &delegate_);
    if (std::string(c.path) == "/proxy") {
      request->post("https://" + network_.host() + "/proxy", {{"auth_token", "token"}});
    } else {
      request->call("social.nql.query", {{"query", "x"}});
    }
    ASSERT_TRUE(test::pumpUntil([&] { return delegate_.done(); }));
    EXPECT_EQ(delegate_.loaded, c.loads ? 1 : 0) << delegate_.error.description;
    if (!c.loads) {
      EXPECT_EQ(delegate_.failed, 1);
      EXPECT_EQ(delegate_.error.domain, "NSURLErrorDomain");
      EXPECT_EQ(delegate_.error.description, standin::kRedirectRefusedText);
    }
  }
  EXPECT_TRUE(other.Requests().empty()) << "the session key or the auth token went to another host";
  other.Stop();
  std::system(("rm -rf '" + otherRoot + "'").c_str());
}

TEST_F(RequestTest, APlainPostGoesAsAGetWithAnEscapedQuery) {
  network_.writeFile("proxy", "<session><uid>5</uid></session>");
  auto request = SNRequest::requestWithSession(session_.get(), &delegate_);
  request->post("https://" + network_.host() + "/proxy", {{"auth_token", "a&b=c"}, {"x", "1"}});
  ASSERT_TRUE(test::pumpUntil([&] { return delegate_.done(); }));
  ASSERT_EQ(delegate_.loaded, 1) << delegate_.error.description;
  EXPECT_EQ(delegate_.result.textOf("uid"), "5");
  EXPECT_EQ(network_.requests().at(0).method, "GET");
  EXPECT_EQ(network_.requests().at(0).path, "/proxy?auth_token=a%26b%3Dc&x=1");
  EXPECT_EQ(request->description(), "<SNRequest https://" + network_.host() + "/proxy>");
}

// Cancelled while the server takes its time over it: its answer, once the
// server has sent it, reaches nobody. A request made after that is heard,
// and by then the first one's answer would have been too.
TEST_F(RequestTest, ACancelledRequestSaysSoAndHearsNothingMore) {
  network_.server().SetRule("/restserver.php", "slow 1000");
  auto request = SNRequest::requestWithSession(session_.get(), &delegate_);
  request->call("social.nql.query", {});
  EXPECT_TRUE(request->loading());
  ASSERT_TRUE(test::pumpUntil([&] { return !network_.requests().empty(); })) << "the server never had it";
  request->cancel();
  EXPECT_FALSE(request->loading());
  EXPECT_EQ(delegate_.cancelled, 1);
  ASSERT_TRUE(test::pumpUntil([&] { return !network_.server().Served("/restserver.php").empty(); }))
      << "the server never answered it";
  network_.answerRest("<fql_query_response list=\"true\"/>");
  RecordingRequestDelegate later;
  auto next = SNRequest::requestWithSession(session_.get(), &later);
  next->call("social.nql.query", {});
  ASSERT_TRUE(test::pumpUntil([&] { return later.done(); }));
  EXPECT_EQ(later.loaded, 1);
  EXPECT_EQ(delegate_.loaded + delegate_.failed, 0);
}

// A cancel does not wait for a name lookup that hangs (the login dialog
// cancels its request when it closes, and so does quitting).
TEST_F(RequestTest, ACancelReturnsAtOnceWhileTheNameLookupHangs) {
  testsupport::StallNameLookups("stalled-rest.invalid", 4.0);
  setenv("KD_SN_REST_HOST", "stalled-rest.invalid", 1);
  SNSession stalled("the-key", "app-secret", "");
  auto request = SNRequest::requestWithSession(&stalled, &delegate_);
  request->call("social.nql.query", {});
  ASSERT_TRUE(test::pumpUntil([] { return testsupport::StalledLookupsBegun("stalled-rest.invalid") > 0; }))
      << "the request never looked the host up";
  ASSERT_TRUE(request->loading());
  const auto start = std::chrono::steady_clock::now();
  request->cancel();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1500));
  EXPECT_EQ(delegate_.cancelled, 1);
}

// A request still loading may outlive whoever made it: let go with its
// delegate (and its session) gone, its answer reaches nobody; with only the
// session gone it is cancelled and its delegate hears so.
TEST_F(RequestTest, ARequestInFlightOutlivesItsDelegateAndSession) {
  network_.server().SetRule("/restserver.php", "slow 300");
  for (const bool delegateGoes : {true, false}) {
    SCOPED_TRACE(delegateGoes ? "delegate and session deleted" : "session deleted");
    auto owner = std::make_unique<SNSession>("the-key", "app-secret", "");
    auto heard = std::make_unique<RecordingRequestDelegate>();
    auto request = SNRequest::requestWithSession(owner.get(), heard.get());
    request->call("social.nql.query", {{"query", "x"}});
    ASSERT_TRUE(request->loading());
    request.reset();
    if (delegateGoes) heard.reset();
    owner.reset();
    if (heard) {
      EXPECT_EQ(heard->cancelled, 1);
      EXPECT_EQ(heard->loaded + heard->failed, 0);
    }
    // A later call to the same slow page answers after the first one would have.
    delegate_ = RecordingRequestDelegate();
    callAndWait("social.nql.query", {{"query", "probe"}});
    if (heard) {
      EXPECT_EQ(heard->loaded + heard->failed, 0);
    }
  }
}

TEST_F(RequestTest, APictureTravelsAsTheBodysLastPart) {
  network_.answerRest("<photos_upload_response><pid>9</pid></photos_upload_response>");
  const social::SNDataParam picture{social::SNDataParam::Kind::kImagePng, std::string("\x89PNG\r\n\0x", 7)};
  auto request = SNRequest::requestWithSession(session_.get(), &delegate_);
  request->call("social.photos.upload", {{"caption", "hi"}}, &picture);
  ASSERT_TRUE(test::pumpUntil([&] { return delegate_.done(); }));
  EXPECT_EQ(delegate_.loaded, 1);
  const std::string boundary = SNRequest::kBoundary;
  const std::string body = network_.requests().at(0).body;
  EXPECT_EQ(body.rfind("--" + boundary + "\r\nContent-Disposition: form-data; name=\"", 0), 0u);
  const std::string tail = "Content-Disposition: form-data; filename=\"photo\"\r\nContent-Type: image/png\r\n\r\n" +
                           picture.bytes + "\r\n--" + boundary + "\r\n";
  ASSERT_GE(body.size(), tail.size());
  EXPECT_EQ(body.substr(body.size() - tail.size()), tail);
}

}  // namespace
