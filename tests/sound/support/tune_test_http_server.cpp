/*
 * Plays a fixed script of HTTP replies over loopback, one connection at a time, on a thread the
 * constructor starts. That thread reads a request head, records it, sends the scripted bytes and
 * then closes, resets or holds the connection. Holds are a handshake with the test's thread: one
 * mutex and condition variable guard the hold flag, the release counters and the recorded
 * requests. The functions at the end build reply text for such scripts.
 */
#include "tests/sound/support/tune_test_http_server.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <thread>

#include "tests/support/loopback_listener.h"

namespace tunetest {

namespace {

constexpr int kWaitMs = 5000;
constexpr size_t kMaxRequestBytes = 16384;

// A signal restarts the poll with the full timeout. An error or hang-up on the descriptor also
// counts as ready, so the accept, recv or send that follows reports it.
bool waitFor(int fd, short events) {
  pollfd entry{fd, events, 0};
  int ready;
  do {
    ready = poll(&entry, 1, kWaitMs);
  } while (ready < 0 && errno == EINTR);
  return ready > 0;
}

std::vector<TestHttpServer::Reply> asReplies(const std::vector<std::string>& texts) {
  std::vector<TestHttpServer::Reply> replies;
  for (const std::string& text : texts) replies.push_back({text, false, false, {}});
  return replies;
}

}  // namespace

TestHttpServer::TestHttpServer(const std::vector<std::string>& replies) : TestHttpServer(asReplies(replies)) {}

TestHttpServer::TestHttpServer(std::vector<Reply> replies) : mReplies(std::move(replies)) {
  mListener = test::listenOnLoopback(8, &mPort);
  if (mListener < 0) return;
  mThread = std::thread([this] { serve(); });
}

// The order matters: mEnding is set before release() notifies, so a wait in either hold function
// ends. Shutting the listener down wakes a thread still waiting for a connection, and the
// descriptor is closed only after the join, when serve() can no longer use it.
TestHttpServer::~TestHttpServer() {
  {
    std::lock_guard<std::mutex> guard(mMutex);
    mEnding = true;
  }
  release();
  if (mListener >= 0) shutdown(mListener, SHUT_RDWR);
  if (mThread.joinable()) mThread.join();
  if (mListener >= 0) close(mListener);
}

std::string TestHttpServer::url(const std::string& path) const {
  return "http://127.0.0.1:" + std::to_string(mPort) + path;
}

std::vector<std::string> TestHttpServer::requests() const {
  std::lock_guard<std::mutex> guard(mMutex);
  return mRequests;
}

bool TestHttpServer::waitUntilHolding() const {
  std::unique_lock<std::mutex> lock(mMutex);
  return mHoldChanged.wait_for(lock, std::chrono::milliseconds(kWaitMs), [this] { return mHolding; });
}

bool TestHttpServer::holding() const {
  std::lock_guard<std::mutex> guard(mMutex);
  return mHolding;
}

void TestHttpServer::release() {
  std::lock_guard<std::mutex> guard(mMutex);
  mReleased = true;
  ++mReleases;
  mHoldChanged.notify_all();
}

void TestHttpServer::holdConnection(std::chrono::milliseconds heldFor) {
  std::unique_lock<std::mutex> lock(mMutex);
  mHolding = true;
  mHoldChanged.notify_all();
  // Held for as long as the test says: the test, or the server's end, releases it.
  const auto released = [this] { return mReleased; };
  if (heldFor.count() > 0) {
    mHoldChanged.wait_for(lock, heldFor, released);
  } else {
    mHoldChanged.wait(lock, released);
  }
  mHolding = false;
  // Uses up every release made so far, so the next piece needs a new one.
  mReleasesUsed = mReleases;
  mHoldChanged.notify_all();
}

void TestHttpServer::holdForNextRelease() {
  std::unique_lock<std::mutex> lock(mMutex);
  mHolding = true;
  mHoldChanged.notify_all();
  // mReleased stays true after the first release(), so this wait compares counts: with one release
  // used, it goes on when mReleases reaches 2.
  mHoldChanged.wait(lock, [this] { return mEnding || mReleases > mReleasesUsed; });
  mHolding = false;
  mReleasesUsed = mReleases;
  mHoldChanged.notify_all();
}

void TestHttpServer::serve() {
  for (const Reply& reply : mReplies) {
    if (!waitFor(mListener, POLLIN)) return;
    const int client = accept4(mListener, nullptr, nullptr, SOCK_CLOEXEC);
    if (client < 0) return;
    std::string head;
    char byte;
    while (head.size() < kMaxRequestBytes && head.find("\r\n\r\n") == std::string::npos && waitFor(client, POLLIN) &&
           recv(client, &byte, 1, 0) == 1) {
      head += byte;
    }
    {
      // Recorded before any reply byte is sent, so a client that has its answer finds its request
      // in requests().
      std::lock_guard<std::mutex> guard(mMutex);
      mRequests.push_back(head);
    }
    const auto sendAll = [client, &reply](const std::string& bytes) {
      size_t sent = 0;
      while (sent < bytes.size() && waitFor(client, POLLOUT)) {
        const size_t most = reply.piece ? std::min(reply.piece, bytes.size() - sent) : bytes.size() - sent;
        const ssize_t put = send(client, bytes.data() + sent, most, MSG_NOSIGNAL);
        if (put <= 0) break;
        sent += static_cast<size_t>(put);
        if (reply.piece) std::this_thread::sleep_for(reply.pause);
      }
      return sent == bytes.size();
    };
    if (sendAll(reply.bytes) && reply.hold) {
      holdConnection(reply.heldFor);
      const size_t step = reply.holdEvery ? reply.holdEvery : reply.rest.size();
      // With 10 bytes of rest and holdEvery 4, pieces of 4, 4 and 2 go out; the first needs no
      // further release, as holdConnection() has just ended.
      for (size_t at = 0; at < reply.rest.size(); at += step) {
        if (at > 0) holdForNextRelease();
        if (!sendAll(reply.rest.substr(at, step))) break;
      }
    }
    if (reply.reset) {
      // Lingering for zero seconds makes close() send a reset.
      linger hard{1, 0};
      setsockopt(client, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    }
    close(client);
  }
}

std::string httpReply(const std::string& status, const std::string& headers, const std::string& body) {
  return "HTTP/1.1 " + status + "\r\n" + headers + "\r\n" + body;
}

std::string chunked(const std::string& body, size_t chunkSize, bool complete) {
  static const char kDigits[] = "0123456789abcdef";
  std::string framed;
  for (size_t at = 0; at < body.size(); at += chunkSize) {
    const size_t length = std::min(chunkSize, body.size() - at);
    std::string size;
    // Lowest digit first, each put in front: 26 gives "a", then "1a".
    for (size_t value = length; value > 0; value >>= 4) size.insert(size.begin(), kDigits[value & 15]);
    framed += size + "\r\n" + body.substr(at, length) + "\r\n";
  }
  if (complete) framed += "0\r\n\r\n";
  return framed;
}

std::string metadataBlock(const std::string& text) {
  std::string block = text;
  // Rounds up: 20 bytes become 32, with length byte 2; empty text gives a single zero byte.
  block.resize((text.size() + 15) / 16 * 16, '\0');
  return std::string(1, static_cast<char>(block.size() / 16)) + block;
}

}  // namespace tunetest
