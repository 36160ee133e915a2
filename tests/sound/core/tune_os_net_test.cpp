/*
 * Tests the socket layer on connected local socket pairs and on loopback TCP, so apart from one
 * name lookup no test needs a network. The pairs let a test put exact bytes in the stream and
 * close either end, which makes line ends, full buffers, end of stream and would-block repeatable.
 * The TCP tests listen on a port the system picks, read that port back and connect to it. Output
 * variables often start with a value the call must change.
 */
#include "sound/core/tune_os_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <string>

namespace {

// Two connected stream sockets; either end can be closed early.
struct SocketPair {
  int ends[2] = {-1, -1};
  // The expectation sits in the constructor, so a failed socketpair marks the test as failed but
  // does not stop it.
  SocketPair() { EXPECT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, ends), 0); }
  ~SocketPair() {
    closeEnd(0);
    closeEnd(1);
  }
  void closeEnd(int i) {
    if (ends[i] >= 0) close(ends[i]);
    // The -1 stops the destructor from closing the same number again, which by then could belong
    // to another descriptor.
    ends[i] = -1;
  }
  void send(const std::string& bytes) {
    // ASSERT leaves only this helper, not the calling test, and it needs a function returning
    // void.
    ASSERT_EQ(::send(ends[1], bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
  }
};

TEST(TuneOsNet, ReadLineDropsCarriageReturnsAndStopsAtLineFeed) {
  SocketPair pair;
  pair.send("ab\r\ncd");
  pair.closeEnd(1);
  char line[16];
  // Deliberately not the expected value, so the check below proves that the call wrote it.
  TUNE_OS_NET_LINE_END end = TUNE_OS_NET_LINE_BUFFER_FULL;
  EXPECT_EQ(TUNE_OS_Net_ReadLine(pair.ends[0], line, sizeof line, &end), TUNE_OK);
  EXPECT_STREQ(line, "ab");
  EXPECT_EQ(end, TUNE_OS_NET_LINE_FEED);
  // The peer closed after "cd": that ends the second line.
  EXPECT_EQ(TUNE_OS_Net_ReadLine(pair.ends[0], line, sizeof line, &end), TUNE_OK);
  EXPECT_STREQ(line, "cd");
  EXPECT_EQ(end, TUNE_OS_NET_LINE_PEER_CLOSED);
}

TEST(TuneOsNet, ReadLineStopsAtAFullBuffer) {
  SocketPair pair;
  pair.send("abcdefgh\n");
  // Room for three characters and the terminator: "abcdefgh" arrives as "abc", then "def", with
  // "gh" still unread.
  char line[4];
  TUNE_OS_NET_LINE_END end = TUNE_OS_NET_LINE_FEED;
  EXPECT_EQ(TUNE_OS_Net_ReadLine(pair.ends[0], line, sizeof line, &end), TUNE_OK);
  EXPECT_STREQ(line, "abc");
  EXPECT_EQ(end, TUNE_OS_NET_LINE_BUFFER_FULL);
  // The rest of the line is left for the next call.
  EXPECT_EQ(TUNE_OS_Net_ReadLine(pair.ends[0], line, sizeof line, &end), TUNE_OK);
  EXPECT_STREQ(line, "def");
  // With size 0 there is no room even for the terminator.
  EXPECT_EQ(TUNE_OS_Net_ReadLine(pair.ends[0], line, 0), TUNE_ERR_INVALID_PARAM);
}

TEST(TuneOsNet, ReadLinePassesOnWouldBlock) {
  SocketPair pair;
  // Made non-blocking the way accepted connections are.
  pair.send("x");
  // The other end stays open and sends no line feed, so a blocking socket would make the read
  // below wait forever.
  ASSERT_EQ(fcntl(pair.ends[0], F_SETFL, O_NONBLOCK), 0);
  char line[8];
  EXPECT_EQ(TUNE_OS_Net_ReadLine(pair.ends[0], line, sizeof line), TUNE_ERR_NET_WOULD_BLOCK);
  // What arrived before the socket ran dry is still handed over, terminated.
  EXPECT_STREQ(line, "x");
}

TEST(TuneOsNet, ReadAndWriteReportTheBytesMoved) {
  SocketPair pair;
  unsigned int sent = 0;
  EXPECT_EQ(TUNE_OS_Net_Write(pair.ends[1], "hello", 5, &sent), TUNE_OK);
  EXPECT_EQ(sent, 5u);
  pair.closeEnd(1);
  char buffer[8] = {};
  unsigned int received = 0;
  // A request that can be filled is a plain success, even though the peer has already closed.
  // "hel" is taken and "lo" remains.
  EXPECT_EQ(TUNE_OS_Net_Read(pair.ends[0], buffer, 3, &received), TUNE_OK);
  EXPECT_EQ(received, 3u);
  // Two bytes are left when the peer has closed: they come with 22.
  received = 0;
  EXPECT_EQ(TUNE_OS_Net_Read(pair.ends[0], buffer, 8, &received), TUNE_ERR_FILE_EOF);
  EXPECT_EQ(received, 2u);
  EXPECT_EQ(std::string(buffer, 2), "lo");
}

TEST(TuneOsNet, WriteToAClosedPeerIsASocketErrorNotASignal) {
  SocketPair pair;
  pair.closeEnd(0);
  unsigned int sent = 0;
  // By default such a write raises SIGPIPE, which would end the whole test process before this
  // check.
  EXPECT_EQ(TUNE_OS_Net_Write(pair.ends[1], "x", 1, &sent), TUNE_ERR_NET_SOCKET_ERROR);
}

TEST(TuneOsNet, BadArguments) {
  char buffer[4];
  unsigned int count = 0;
  EXPECT_EQ(TUNE_OS_Net_Read(-1, buffer, 4, &count), TUNE_ERR_NET_SOCKET_ERROR);
  EXPECT_EQ(TUNE_OS_Net_Read(-2, buffer, 4, &count), TUNE_ERR_NET_SOCKET_ERROR);
  // Descriptor 0 is not negative, so here it is the zero size, and below the null buffer, that is
  // refused.
  EXPECT_EQ(TUNE_OS_Net_Read(0, buffer, 0, &count), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_OS_Net_Read(0, nullptr, 4, &count), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_OS_Net_Write(-1, buffer, 4, &count), TUNE_ERR_NET_SOCKET_ERROR);
  int accepted = 0;
  EXPECT_EQ(TUNE_OS_Net_Accept(-1, &accepted), TUNE_ERR_NET_SOCKET_ERROR);
  // Unlike the calls above, close accepts -1 and reports success.
  EXPECT_EQ(TUNE_OS_Net_Close(-1), TUNE_OK);
}

TEST(TuneOsNet, UnresolvableHostIsAnUrlError) {
  ASSERT_EQ(TUNE_OS_Net_Init(), TUNE_OK);
  // 0 is a possible descriptor, so a failed connect that left it untouched would be noticed.
  int sock = 0;
  // The .invalid top-level domain is reserved and never resolves.
  EXPECT_EQ(TUNE_OS_Net_Connect("no-such-host.invalid", 80, &sock), TUNE_ERR_NET_URL);
  EXPECT_EQ(sock, TUNE_OS_NET_NO_SOCKET);
  EXPECT_EQ(TUNE_OS_Net_Shutdown(), TUNE_OK);
}

// Asks the socket itself for its address and port, which is the only way to learn a port the
// system chose. The port is returned in host byte order.
unsigned short boundPort(int sock, std::string* address) {
  sockaddr_in bound{};
  socklen_t length = sizeof bound;
  getsockname(sock, reinterpret_cast<sockaddr*>(&bound), &length);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &bound.sin_addr, text, sizeof text);
  *address = text;
  return ntohs(bound.sin_port);
}

TEST(TuneOsNet, ListensOnLoopbackAcceptsAndTalks) {
  int listener = -1;
  ASSERT_EQ(TUNE_OS_Net_Listen(0, &listener), TUNE_OK);
  std::string address;
  const unsigned short port = boundPort(listener, &address);
  EXPECT_EQ(address, "127.0.0.1");

  int accepted = -1;
  // With nothing queued, accept must return at once instead of waiting for a client.
  EXPECT_EQ(TUNE_OS_Net_Accept(listener, &accepted), TUNE_ERR_NET_WOULD_BLOCK);

  int client = -1;
  ASSERT_EQ(TUNE_OS_Net_Connect("127.0.0.1", port, &client), TUNE_OK);
  // The connection is queued by the time connect returns.
  ASSERT_EQ(TUNE_OS_Net_Accept(listener, &accepted), TUNE_OK);
  unsigned int sent = 0;
  EXPECT_EQ(TUNE_OS_Net_Write(client, "GET\r\n", 5, &sent), TUNE_OK);
  // The accepted end is non-blocking; wait for the bytes with the client's
  // close as the end marker instead of any timing.
  TUNE_OS_Net_Close(client);
  // Setting the flags to 0 clears O_NONBLOCK, so the read waits for data or for the close.
  ASSERT_EQ(fcntl(accepted, F_SETFL, 0), 0);
  char line[16];
  EXPECT_EQ(TUNE_OS_Net_ReadLine(accepted, line, sizeof line), TUNE_OK);
  EXPECT_STREQ(line, "GET");
  TUNE_OS_Net_Close(accepted);
  TUNE_OS_Net_Close(listener);
}

TEST(TuneOsNet, ConnectionRefusedIsAConnectError) {
  // A port that was just free on loopback: nothing listens there.
  int listener = -1;
  ASSERT_EQ(TUNE_OS_Net_Listen(0, &listener), TUNE_OK);
  std::string address;
  // The port has to be read while the listener is still open.
  const unsigned short port = boundPort(listener, &address);
  TUNE_OS_Net_Close(listener);
  int client = 0;
  EXPECT_EQ(TUNE_OS_Net_Connect("127.0.0.1", port, &client), TUNE_ERR_NET_CONNECT);
  EXPECT_EQ(client, TUNE_OS_NET_NO_SOCKET);
}

TEST(TuneOsNet, ListenOnAnAddressThatIsNoAddressIsRefused) {
  int listener = 0;
  EXPECT_EQ(TUNE_OS_Net_Listen(0, &listener, "not an address"), TUNE_ERR_INVALID_PARAM);
}

}  // namespace
