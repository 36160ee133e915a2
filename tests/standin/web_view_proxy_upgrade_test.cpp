// What the web views' proxy takes for a web socket's opening: a request that
// asks for one, however its header is written, and the server's answer that
// switches the connection over; nothing else.
#include "standin/web_view_proxy_upgrade.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Judged {
  std::string bytes;
  bool taken;
};

// Each case's bytes, given whole, judged by the function as expected.
void ExpectJudged(bool (*judge)(const std::uint8_t*, size_t), const std::vector<Judged>& cases) {
  for (const Judged& c : cases)
    EXPECT_EQ(judge(reinterpret_cast<const std::uint8_t*>(c.bytes.data()), c.bytes.size()), c.taken)
        << c.bytes;
}

TEST(WebProxyUpgradeTest, ARequestAsksForAWebSocketOnlyByItsUpgradeField) {
  ExpectJudged(
      standin::asksForWebSocket,
      {
          {"GET /chat HTTP/1.1\r\nHost: a\r\nUpgrade: websocket\r\nConnection: Upgrade\r\n\r\n", true},
          {"GET /chat HTTP/1.1\r\nhost: a\r\nupgrade:WebSocket\r\n\r\n", true},
          {"GET /chat HTTP/1.1\r\nUpgrade: h2c, websocket \r\n\r\n", true},
          // The header as far as it has come.
          {"GET /chat HTTP/1.1\r\nHost: a\r\nUpgrade: websocket", true},
          {"GET /chat HTTP/1.1\r\nHost: a\r\n\r\n", false},
          {"GET /chat HTTP/1.1\r\nUpgrade: h2c\r\n\r\n", false},
          {"GET /chat HTTP/1.1\r\nUpgrade: websockets\r\n\r\n", false},
          {"GET /chat HTTP/1.1\r\nX-Upgrade: websocket\r\n\r\n", false},
          // Named in the request line or the body, not the header.
          {"GET /Upgrade:websocket HTTP/1.1\r\nHost: a\r\n\r\n", false},
          {"GET /chat HTTP/1.1\r\nHost: a\r\n\r\nUpgrade: websocket\r\n", false},
          {"POST /chat HTTP/1.1\r\nUpgrade: websocket\r\n\r\n", false},
          {"\x16\x03\x01\x02", false},
          {"", false},
      });
}

TEST(WebProxyUpgradeTest, OnlyAnAnswerOfStatus101SwitchesTheConnection) {
  ExpectJudged(standin::switchesProtocols,
               {
                   {"HTTP/1.1 101 Switching Protocols\r\nUpgrade: websocket\r\n\r\n", true},
                   {"HTTP/1.0 101 \r\n\r\n", true},
                   {"HTTP/1.1 101\r\n\r\n", true},
                   {"HTTP/1.1 200 OK\r\n\r\n", false},
                   {"HTTP/1.1 1010 Odd\r\n\r\n", false},
                   {"HTTP/2.0 101 \r\n\r\n", false},
                   {"HTTP/1.1 101", false},
                   {"<p>HTTP/1.1 101 Switching Protocols</p>", false},
               });
}

}  // namespace
