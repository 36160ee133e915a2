// A scripted HTTP server for stream tests: bound to 127.0.0.1 on a port of its own, it answers the
// n-th connection with the n-th scripted reply (after reading the request head) and then closes it,
// or holds it open, sending nothing more, until the test releases it. Every wait of the server's
// own is bounded, and it serves at most as many connections as it has replies.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace tunetest {

class TestHttpServer {
 public:
  // A reply: the bytes sent, whether the connection is reset instead of closed afterwards, whether
  // it is held open after the bytes until release() (or the server's end), and the bytes sent once
  // a held connection is released. A server that trickles sends its bytes `piece` at a time with a
  // `pause` after each piece, and lets a held connection go by itself after `heldFor`. With
  // `holdEvery`, the rest goes that many bytes at a time, each piece after a release() of its own.
  struct Reply {
    std::string bytes;
    bool reset = false;
    bool hold = false;
    std::string rest;
    size_t piece = 0;  // 0: all at once
    std::chrono::milliseconds pause{0};
    std::chrono::milliseconds heldFor{0};  // 0: until release()
    size_t holdEvery = 0;                  // 0: the rest at once
  };

  explicit TestHttpServer(std::vector<Reply> replies);
  explicit TestHttpServer(const std::vector<std::string>& replies);
  ~TestHttpServer();
  TestHttpServer(const TestHttpServer&) = delete;
  TestHttpServer& operator=(const TestHttpServer&) = delete;

  int port() const { return mPort; }
  std::string url(const std::string& path) const;
  // The request heads received so far, in order.
  std::vector<std::string> requests() const;
  // Waits (real time, bounded) until a held reply has sent its bytes; false when none did in time.
  bool waitUntilHolding() const;
  // Whether a held reply still holds its connection.
  bool holding() const;
  // Lets held connections close.
  void release();

 private:
  void serve();
  void holdConnection(std::chrono::milliseconds heldFor);
  // Holds until a release() made after the last hold ended (or the server's end).
  void holdForNextRelease();

  std::vector<Reply> mReplies;
  int mListener = -1;
  int mPort = 0;
  mutable std::mutex mMutex;
  mutable std::condition_variable mHoldChanged;
  bool mHolding = false;
  bool mReleased = false;
  int mReleases = 0;      // release() calls
  int mReleasesUsed = 0;  // of those, the ones a hold has ended on
  bool mEnding = false;
  std::vector<std::string> mRequests;
  std::thread mThread;
};

// "HTTP/1.1 <status>\r\n" + headers + "\r\n" + body.
std::string httpReply(const std::string& status, const std::string& headers, const std::string& body = "");
// The body in chunks of `chunkSize` bytes (the last may be shorter), with the closing empty chunk
// unless `complete` is false.
std::string chunked(const std::string& body, size_t chunkSize, bool complete = true);
// One in-stream title block: its length byte, then the text padded to whole 16-byte units.
std::string metadataBlock(const std::string& text);

}  // namespace tunetest
