// The web views' proxy's handshake, message by message: only a client that
// logs in with the proxy's own name and password and asks for a connection
// is taken; every other is answered with a refusal and let go.
#include "standin/web_view_proxy_handshake.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using ProxyBytes = std::vector<std::uint8_t>;
using HandshakeStage = standin::SocksHandshake::Stage;

const std::string kProxyName = "proxy-name";
const std::string kProxyPassword = "proxy-password";

// Builds a SOCKS login: version 1, then the name and the password, each behind a one-byte length.
// Each can therefore be at most 255 bytes long.
ProxyBytes LoginMessage(const std::string& name, const std::string& password) {
  ProxyBytes bytes = {1, static_cast<std::uint8_t>(name.size())};
  bytes.insert(bytes.end(), name.begin(), name.end());
  bytes.push_back(static_cast<std::uint8_t>(password.size()));
  bytes.insert(bytes.end(), password.begin(), password.end());
  return bytes;
}

// SOCKS version 5 offering two methods: 0, no login, and 2, name and password.
const ProxyBytes kProxyGreeting = {5, 2, 0, 2};

// Runs the messages through one handshake, each as it would arrive whole,
// and gathers the replies.
struct HandshakeRun {
  // Carries the stage from one message to the next, so the sending order matters: greeting, login,
  // request.
  standin::SocksHandshake handshake;
  std::vector<ProxyBytes> replies;
  void send(const ProxyBytes& message) {
    ProxyBytes reply;
    const size_t taken = standin::takeSocksMessage(handshake, message.data(), message.size(), kProxyName, kProxyPassword,
                                                   reply);
    // Refused messages must be used up whole as well, so this also holds for the cases that end in
    // a refusal.
    EXPECT_EQ(taken, message.size());
    // Stored even when empty, so the replies line up one to one with the messages.
    replies.push_back(reply);
  }
};

TEST(WebViewProxyHandshake, TheEnginesLogInAndRequestIsTakenForEachKindOfAddress) {
  const struct {
    ProxyBytes request;
    std::string host;
  } cases[] = {
      {{5, 1, 0, 1, 127, 0, 0, 1, 0x1F, 0x90}, "127.0.0.1"},
      {{5, 1, 0, 3, 11, 'e', 'x', 'a', 'm', 'p', 'l', 'e', '.', 'c', 'o', 'm', 0x1F, 0x90}, "example.com"},
      {{5, 1, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 0x1F, 0x90},
       "0000:0000:0000:0000:0000:0000:0000:0001"},
  };
  // The requests cover an IPv4 address, a name with its length in front, and an IPv6 address,
  // which comes out with all its zeros written. The last two bytes are the port, high byte first:
  // 0x1F90 is 31 * 256 + 144, or 8080.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.host);
    HandshakeRun run;
    run.send(kProxyGreeting);
    run.send(LoginMessage(kProxyName, kProxyPassword));
    run.send(c.request);
    // The greeting is answered by choosing method 2 although "no login" was offered too, and the
    // login by status 0. The request gets an empty reply, since its answer depends on how the
    // connection goes.
    EXPECT_EQ(run.replies, (std::vector<ProxyBytes>{{5, 2}, {1, 0}, {}})) << "the request waits for the connection";
    EXPECT_EQ(run.handshake.stage, HandshakeStage::kDone);
    EXPECT_FALSE(run.handshake.refused);
    EXPECT_EQ(run.handshake.host, c.host);
    EXPECT_EQ(run.handshake.port, 8080);
  }
  // The second byte carries the outcome; the rest is an IPv4 address and port left at zero.
  EXPECT_EQ(standin::socksConnectReply(standin::SocksFailure::kNone), (ProxyBytes{5, 0, 0, 1, 0, 0, 0, 0, 0, 0}));
  EXPECT_EQ(standin::socksConnectReply(standin::SocksFailure::kConnectionRefused),
            (ProxyBytes{5, 5, 0, 1, 0, 0, 0, 0, 0, 0}));
}

TEST(WebViewProxyHandshake, EveryOtherClientIsRefusedWithItsAnswer) {
  const struct {
    const char* what;
    std::vector<ProxyBytes> messages;
    ProxyBytes lastReply;
  } cases[] = {
      {"another version", {{4, 1, 2}}, {5, 0xFF}},
      {"no login offered", {{5, 1, 0}}, {5, 0xFF}},
      {"no method at all", {{5, 0}}, {5, 0xFF}},
      {"a wrong password", {kProxyGreeting, LoginMessage(kProxyName, "guess")}, {1, 1}},
      {"a wrong name", {kProxyGreeting, LoginMessage("guess", kProxyPassword)}, {1, 1}},
      {"the password cut short", {kProxyGreeting, LoginMessage(kProxyName, kProxyPassword.substr(0, 5))}, {1, 1}},
      {"no name or password", {kProxyGreeting, LoginMessage("", "")}, {1, 1}},
      {"another login version", {kProxyGreeting, [] { ProxyBytes b = LoginMessage(kProxyName, kProxyPassword); b[0] = 2; return b; }()}, {1, 1}},
      {"a bind request", {kProxyGreeting, LoginMessage(kProxyName, kProxyPassword), {5, 2, 0, 1, 127, 0, 0, 1, 0, 80}},
       {5, 7, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"an unknown address type", {kProxyGreeting, LoginMessage(kProxyName, kProxyPassword), {5, 1, 0, 9, 0}},
       {5, 8, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"an empty name", {kProxyGreeting, LoginMessage(kProxyName, kProxyPassword), {5, 1, 0, 3, 0, 0, 80}}, {5, 4, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"a name with a blank", {kProxyGreeting, LoginMessage(kProxyName, kProxyPassword), {5, 1, 0, 3, 3, 'a', ' ', 'b', 0, 80}},
       {5, 4, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"a name with a zero byte", {kProxyGreeting, LoginMessage(kProxyName, kProxyPassword), {5, 1, 0, 3, 3, 'a', 0, 'b', 0, 80}},
       {5, 4, 0, 1, 0, 0, 0, 0, 0, 0}},
      {"port 0", {kProxyGreeting, LoginMessage(kProxyName, kProxyPassword), {5, 1, 0, 1, 127, 0, 0, 1, 0, 0}},
       {5, 4, 0, 1, 0, 0, 0, 0, 0, 0}},
  };
  // The form of the refusal follows the stage: a greeting gets method 0xFF, a login gets status 1,
  // and a request gets the ten-byte reply with 7, 8 or 4 as its code. The shortened password
  // arrives with a matching length byte, so that message is whole and must fail on comparison, not
  // wait for more bytes.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    HandshakeRun run;
    for (const ProxyBytes& message : c.messages) run.send(message);
    EXPECT_TRUE(run.handshake.refused);
    EXPECT_EQ(run.replies.back(), c.lastReply);
    // Nothing more is taken from a refused client.
    ProxyBytes reply;
    // Even a well-formed greeting is left unread now, so a refused client cannot start over on the
    // same handshake.
    EXPECT_EQ(standin::takeSocksMessage(run.handshake, kProxyGreeting.data(), kProxyGreeting.size(), kProxyName, kProxyPassword, reply),
              0u);
  }
}

// A message is taken only once it is whole, whatever the pieces it comes in.
TEST(WebViewProxyHandshake, AMessageIsTakenOnlyWhole) {
  ProxyBytes all = kProxyGreeting;
  const ProxyBytes login = LoginMessage(kProxyName, kProxyPassword);
  all.insert(all.end(), login.begin(), login.end());
  const ProxyBytes request = {5, 1, 0, 3, 4, 'h', 'o', 's', 't', 0, 80};
  all.insert(all.end(), request.begin(), request.end());
  standin::SocksHandshake handshake;
  ProxyBytes unread;
  std::vector<ProxyBytes> replies;
  // Feeds the whole conversation one byte at a time, the most broken-up way it can arrive.
  for (const std::uint8_t byte : all) {
    unread.push_back(byte);
    ProxyBytes reply;
    const size_t taken =
        standin::takeSocksMessage(handshake, unread.data(), unread.size(), kProxyName, kProxyPassword, reply);
    // Zero means the message is not complete yet: the bytes stay in the buffer and are offered
    // again with the next one.
    if (taken == 0) continue;
    // Only the bytes taken are dropped, as a caller reading from a socket must do, so that
    // anything after them starts the next message.
    unread.erase(unread.begin(), unread.begin() + static_cast<std::ptrdiff_t>(taken));
    replies.push_back(reply);
  }
  EXPECT_TRUE(unread.empty());
  // Exactly three replies show that no partial message was answered and none was taken twice.
  EXPECT_EQ(replies, (std::vector<ProxyBytes>{{5, 2}, {1, 0}, {}}));
  EXPECT_EQ(handshake.host, "host");
  EXPECT_EQ(handshake.port, 80);
}

}  // namespace
