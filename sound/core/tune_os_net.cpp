/*
 * Gives the sound system IPv4 TCP sockets, with result codes in place of errno. Init and Shutdown
 * count their users and keep a lock alive that serialises host lookups. Connect hands back a
 * blocking socket, whereas listening and accepted sockets do not block, so calls on these can
 * return TUNE_ERR_NET_WOULD_BLOCK. Read and Write loop until the whole length is done or the
 * socket stops them, and ReadLine is built on Read.
 */
#include "sound/core/tune_os_net.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>

#include "sound/core/tune_os_misc.h"

namespace {

constexpr int kListenBacklog = 3;
constexpr char kLoopbackAddress[] = "127.0.0.1";

// Guards the count and the lock pointer below; seen under this mutex, the pointer is set just
// while the count is above 0.
std::mutex gNetStateMutex;
int gNetReferences = 0;
TUNE_OS_CRITICALSECTION* gNetCrit = nullptr;

bool wouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

bool isNoSocket(int socket) {
  return socket < 0;
}

bool setBlocking(int socket, bool blocking) {
  const int flags = fcntl(socket, F_GETFL, 0);
  if (flags < 0) return false;
  const int wanted = blocking ? (flags & ~O_NONBLOCK) : (flags | O_NONBLOCK);
  return fcntl(socket, F_SETFL, wanted) == 0;
}

// Looks up a host name; the resolver is serialised by the network lock.
bool resolve(const char* host, in_addr* address) {
  TUNE_OS_CRITICALSECTION* crit;
  {
    std::lock_guard<std::mutex> guard(gNetStateMutex);
    crit = gNetCrit;
  }
  if (crit) TUNE_OS_CriticalSection_Enter(crit);
  addrinfo hints{};
  // Asking for IPv4 alone is what makes the cast to sockaddr_in below valid.
  hints.ai_family = AF_INET;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* found = nullptr;
  const bool ok = getaddrinfo(host, nullptr, &hints, &found) == 0 && found;
  if (ok) *address = reinterpret_cast<const sockaddr_in*>(found->ai_addr)->sin_addr;
  if (found) freeaddrinfo(found);
  if (crit) TUNE_OS_CriticalSection_Leave(crit);
  return ok;
}

// Waits for a non-blocking connect to finish; true once it succeeded.
bool finishConnect(int socket) {
  pollfd entry{};
  entry.fd = socket;
  entry.events = POLLOUT;
  int ready;
  do {
    ready = poll(&entry, 1, static_cast<int>(TUNE_OS_NET_CONNECT_TIMEOUT_MS));
  } while (ready < 0 && errno == EINTR);
  if (ready <= 0) return false;
  // Writable also means "failed": the socket's own error tells which.
  int error = 0;
  socklen_t length = sizeof error;
  return getsockopt(socket, SOL_SOCKET, SO_ERROR, &error, &length) == 0 && error == 0;
}

TUNE_RESULT failClosed(int socket, TUNE_RESULT result) {
  close(socket);
  return result;
}

}  // namespace

TUNE_RESULT TUNE_OS_Net_Init() {
  std::lock_guard<std::mutex> guard(gNetStateMutex);
  // The first user creates the lock. If that fails the count stays 0, so a later Init tries again.
  if (gNetReferences == 0) {
    TUNE_RESULT result = TUNE_OS_CriticalSection_Create(&gNetCrit, false);
    if (result != TUNE_OK) {
      gNetCrit = nullptr;
      return result;
    }
  }
  ++gNetReferences;
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Net_Shutdown() {
  std::lock_guard<std::mutex> guard(gNetStateMutex);
  if (gNetReferences == 0) return TUNE_OK;
  if (--gNetReferences == 0 && gNetCrit) {
    TUNE_OS_CriticalSection_Free(gNetCrit, false);
    gNetCrit = nullptr;
  }
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Net_Connect(const char* host, unsigned short port, int* socketOut) {
  if (!host || !socketOut) return TUNE_ERR_INVALID_PARAM;
  *socketOut = TUNE_OS_NET_NO_SOCKET;
  const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return TUNE_ERR_MEMORY;

  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // A dotted address is converted directly; just names go to the resolver and its lock.
  if (inet_pton(AF_INET, host, &address.sin_addr) != 1 && !resolve(host, &address.sin_addr)) {
    return failClosed(sock, TUNE_ERR_NET_URL);
  }
  // Not blocking during connect lets finishConnect limit the wait to
  // TUNE_OS_NET_CONNECT_TIMEOUT_MS.
  if (!setBlocking(sock, false)) return failClosed(sock, TUNE_ERR_NET_CONNECT);
  if (connect(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    // An attempt under way or interrupted by a signal continues in the background, so its outcome
    // is awaited.
    if (errno != EINPROGRESS && errno != EINTR && !wouldBlock(errno))
      return failClosed(sock, TUNE_ERR_NET_CONNECT);
    if (!finishConnect(sock)) return failClosed(sock, TUNE_ERR_NET_CONNECT);
  }
  if (!setBlocking(sock, true)) return failClosed(sock, TUNE_ERR_NET_CONNECT);
  *socketOut = sock;
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Net_Listen(unsigned short port, int* socketOut, const char* bindAddress) {
  if (!socketOut) return TUNE_ERR_INVALID_PARAM;
  *socketOut = TUNE_OS_NET_NO_SOCKET;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(port);
  // Checked before a socket exists, so nothing needs closing here. Names are not resolved, and
  // null listens on loopback, reachable from this machine alone.
  if (inet_pton(AF_INET, bindAddress ? bindAddress : kLoopbackAddress, &address.sin_addr) != 1) {
    return TUNE_ERR_INVALID_PARAM;
  }
  const int sock = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (sock < 0) return TUNE_ERR_MEMORY;
  const int on = 1;
  // The order matters: SO_REUSEADDR has to be set before bind to let a port be taken again while
  // old connections on it are still winding down.
  if (!setBlocking(sock, false) || setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on) != 0 ||
      bind(sock, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0 ||
      listen(sock, kListenBacklog) != 0) {
    return failClosed(sock, TUNE_ERR_NET_SOCKET_ERROR);
  }
  *socketOut = sock;
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Net_Accept(int listeningSocket, int* socketOut) {
  if (!socketOut) return TUNE_ERR_INVALID_PARAM;
  if (isNoSocket(listeningSocket)) return TUNE_ERR_NET_SOCKET_ERROR;
  int sock;
  do {
    // On Linux an accepted socket does not inherit these flags from the listening one, so they are
    // given here.
    sock = accept4(listeningSocket, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC);
  } while (sock < 0 && errno == EINTR);
  if (sock < 0) return wouldBlock(errno) ? TUNE_ERR_NET_WOULD_BLOCK : TUNE_ERR_NET_SOCKET_ERROR;
  *socketOut = sock;
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Net_Read(int socket, void* buffer, unsigned int length, unsigned int* received) {
  if (isNoSocket(socket)) return TUNE_ERR_NET_SOCKET_ERROR;
  // A length of 0 is refused because recv would then return 0, which below means that the peer
  // closed.
  if (!buffer || !received || length == 0) return TUNE_ERR_INVALID_PARAM;
  auto* bytes = static_cast<char*>(buffer);
  unsigned int done = 0;
  // *received is added to, not set, so the caller starts it at 0. If 60 of 100 bytes come before a
  // non-blocking socket runs dry, it grows by 60 and the result is TUNE_ERR_NET_WOULD_BLOCK.
  while (done < length) {
    const ssize_t got = recv(socket, bytes + done, length - done, 0);
    if (got > 0) {
      done += static_cast<unsigned int>(got);
      *received += static_cast<unsigned int>(got);
      continue;
    }
    if (got == 0) return TUNE_ERR_FILE_EOF;
    if (errno == EINTR) continue;
    return wouldBlock(errno) ? TUNE_ERR_NET_WOULD_BLOCK : TUNE_ERR_NET_SOCKET_ERROR;
  }
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Net_ReadLine(int socket, char* buffer, unsigned int bufferSize,
                                 TUNE_OS_NET_LINE_END* end) {
  if (isNoSocket(socket)) return TUNE_ERR_NET_SOCKET_ERROR;
  if (!buffer || bufferSize == 0) return TUNE_ERR_INVALID_PARAM;
  unsigned int used = 0;
  TUNE_RESULT result = TUNE_OK;
  TUNE_OS_NET_LINE_END ending = TUNE_OS_NET_LINE_BUFFER_FULL;
  // The last byte is kept for the zero: a size of 8 takes 7 characters, a size of 1 reads nothing.
  while (used + 1 < bufferSize) {
    char c;
    unsigned int got = 0;
    // One byte at a time, so nothing after the line feed is taken from the socket and the next
    // read starts right there.
    const TUNE_RESULT read = TUNE_OS_Net_Read(socket, &c, 1, &got);
    if (read == TUNE_ERR_NET_WOULD_BLOCK || read == TUNE_ERR_NET_SOCKET_ERROR) {
      result = read;
      break;
    }
    // The end of the stream is not an error here: the text so far is returned with TUNE_OK, and
    // the ending tells.
    if (got == 0) {
      ending = TUNE_OS_NET_LINE_PEER_CLOSED;
      break;
    }
    if (c == '\n') {
      ending = TUNE_OS_NET_LINE_FEED;
      break;
    }
    // Each carriage return is dropped, wherever it stands in the line.
    if (c != '\r') buffer[used++] = c;
  }
  buffer[used] = 0;
  if (end) *end = ending;
  return result;
}

TUNE_RESULT TUNE_OS_Net_Write(int socket, const void* buffer, unsigned int length, unsigned int* sent) {
  if (isNoSocket(socket)) return TUNE_ERR_NET_SOCKET_ERROR;
  if (!buffer || !sent) return TUNE_ERR_INVALID_PARAM;
  const auto* bytes = static_cast<const char*>(buffer);
  unsigned int done = 0;
  // As in Read, the caller's counter is added to, so after an error it still tells how much was
  // accepted.
  while (done < length) {
    // A peer that went away is an error here, not a signal that ends the
    // program.
    const ssize_t put = send(socket, bytes + done, length - done, MSG_NOSIGNAL);
    if (put >= 0) {
      done += static_cast<unsigned int>(put);
      *sent += static_cast<unsigned int>(put);
      continue;
    }
    if (errno == EINTR) continue;
    return wouldBlock(errno) ? TUNE_ERR_NET_WOULD_BLOCK : TUNE_ERR_NET_SOCKET_ERROR;
  }
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Net_Close(int socket) {
  if (socket != TUNE_OS_NET_NO_SOCKET && socket >= 0) close(socket);
  return TUNE_OK;
}

TUNE_RESULT TUNE_OS_Net_Interrupt(int socket) {
  if (isNoSocket(socket)) return TUNE_ERR_NET_SOCKET_ERROR;
  // A thread blocked in recv on this socket wakes up and sees the end of the stream. The
  // descriptor stays open until Close, so its number cannot be reused under that thread.
  shutdown(socket, SHUT_RDWR);
  return TUNE_OK;
}
