// What the social-network tests share: an HTTPS loopback server standing for
// the network (its certificate trusted through the settings), a clock the
// test moves by hand, and request and session delegates that record.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "social/sn_request.h"
#include "social/sn_session.h"
#include "tests/crossad/loopback_server.h"

namespace social_test {

// The loopback network: REST calls, pages and cookies on 127.0.0.1.
class Network {
 public:
  Network();
  ~Network();
  bool ok() const { return started_; }
  std::string host() const { return server_.HostAndPort(); }
  std::string root() const { return root_; }
  void writeFile(const std::string& name, const std::string& content) const;
  // The next REST calls are answered with this text.
  void answerRest(const std::string& xml);
  std::vector<crossad_test::RecordedRequest> requests() const { return server_.Requests(); }
  crossad_test::LoopbackServer& server() { return server_; }
  // The form fields of a recorded multipart body.
  static std::map<std::string, std::string> formFields(const std::string& body);

 private:
  std::string root_;
  crossad_test::LoopbackServer server_;
  bool started_ = false;
  int answers_ = 0;
};

class FakeClock : public social::SNClock {
 public:
  double time = 1.7e9;
  struct Pending {
    standin::TimerId id;
    double at;
    std::function<void()> fire;
  };
  std::vector<Pending> timers;
  standin::TimerId nextId = 1;

  double now() override { return time; }
  standin::TimerId schedule(double seconds, std::function<void()> fire) override {
    timers.push_back(Pending{nextId, time + seconds, std::move(fire)});
    return nextId++;
  }
  void cancel(standin::TimerId id) override { std::erase_if(timers, [&](const Pending& p) { return p.id == id; }); }
  // Moves the time on and fires what fell due.
  void advance(double seconds);
};

struct RecordingRequestDelegate : social::SNRequestDelegate {
  int loading = 0;
  int loaded = 0;
  int failed = 0;
  int cancelled = 0;
  long status = 0;
  social::SNValue result;
  social::SNError error;
  void requestLoading(social::SNRequest&) override { ++loading; }
  void requestDidReceiveResponse(social::SNRequest&, long s) override { status = s; }
  void requestDidFailWithError(social::SNRequest&, const social::SNError& e) override {
    ++failed;
    error = e;
  }
  void requestDidLoad(social::SNRequest&, const social::SNValue& r) override {
    ++loaded;
    result = r;
  }
  void requestWasCancelled(social::SNRequest&) override { ++cancelled; }
  bool done() const { return loaded + failed + cancelled > 0; }
};

struct RecordingSessionDelegate : social::SNSessionDelegate {
  std::vector<std::string> heard;
  void sessionDidLogin(social::SNSession&, std::uint64_t uid) override {
    heard.push_back("login " + std::to_string(uid));
  }
  void sessionDidNotLogin(social::SNSession&) override { heard.push_back("not logged in"); }
  void sessionWillLogout(social::SNSession&, std::uint64_t uid) override {
    heard.push_back("will logout " + std::to_string(uid));
  }
  void sessionDidLogout(social::SNSession&) override { heard.push_back("logged out"); }
};

// A server on 127.0.0.1 that takes connections and spoils the TLS handshake
// of each: it drops the connection once the client has spoken, answers with
// plain text, which is no TLS, or holds the connection and never answers.
class BrokenHandshakeServer {
 public:
  enum class Answer { kDrop, kJunk, kSilence };
  explicit BrokenHandshakeServer(Answer answer);
  ~BrokenHandshakeServer();
  BrokenHandshakeServer(const BrokenHandshakeServer&) = delete;
  BrokenHandshakeServer& operator=(const BrokenHandshakeServer&) = delete;
  bool ok() const { return port_ > 0; }
  std::string hostAndPort() const { return "127.0.0.1:" + std::to_string(port_); }

 private:
  void serve();

  Answer answer_;
  int listener_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  std::vector<int> held_;  // connections never answered
};

// Forgets the saved session of earlier tests.
void clearSavedSession();

}  // namespace social_test
