/*
 * Gives the social tests an HTTPS server reached through environment settings, a clock moved by
 * hand, and a plain TCP server that ruins TLS handshakes. Network keeps its answers as files in a
 * temporary folder and points server rules at them. FakeClock runs callbacks on the thread that
 * calls advance(), while BrokenHandshakeServer works on a thread of its own until its destructor
 * joins it.
 */
#include "tests/social/social_env.h"

#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>

#include "standin/user_defaults.h"
#include "tests/support/loopback_listener.h"

namespace social_test {

Network::Network() {
  // mkdtemp writes the final name over the X's, so this must be a writable array and not a
  // literal.
  char pattern[] = "/tmp/social_network_XXXXXX";
  root_ = mkdtemp(pattern);
  const std::string tls = std::string(AL_FIXTURE_DIR) + "/social_tls/";
  started_ = server_.Start(root_, tls + "cert.pem", tls + "key.pem");
  // Set after Start because host() carries the server's port. The final 1 replaces values left by
  // an earlier Network.
  setenv("KD_SN_REST_HOST", host().c_str(), 1);
  setenv("KD_SN_WEB_HOST", host().c_str(), 1);
  setenv("KD_SN_VIDEO_HOST", host().c_str(), 1);
  setenv("KD_SN_CA_FILE", (tls + "cert.pem").c_str(), 1);
}

Network::~Network() {
  // The server stops before the folder it serves from is removed.
  server_.Stop();
  std::system(("rm -rf '" + root_ + "'").c_str());
}

void Network::writeFile(const std::string& name, const std::string& content) const {
  // The temporary stream closes at the end of the statement, so the file is complete before a rule
  // names it.
  std::ofstream(root_ + "/" + name) << content;
}

void Network::answerRest(const std::string& xml) {
  // A fresh file per answer: the server reads its rules on every request.
  const std::string name = "answer" + std::to_string(++answers_) + ".xml";
  writeFile(name, xml);
  server_.SetRule("/restserver.php", "reply " + name);
}

std::map<std::string, std::string> Network::formFields(const std::string& body) {
  std::map<std::string, std::string> fields;
  const std::string marker = "Content-Disposition: form-data; name=\"";
  // For a part such as name="v", blank line, 1.0, the field "v" becomes "1.0". A value ends at the
  // first line break followed by two dashes, and a repeated name keeps its last value.
  for (size_t at = body.find(marker); at != std::string::npos; at = body.find(marker, at)) {
    at += marker.size();
    const size_t nameEnd = body.find('"', at);
    const size_t valueStart = body.find("\r\n\r\n", nameEnd) + 4;
    const size_t valueEnd = body.find("\r\n--", valueStart);
    fields[body.substr(at, nameEnd - at)] = body.substr(valueStart, valueEnd - valueStart);
    at = valueEnd;
  }
  return fields;
}

void FakeClock::advance(double seconds) {
  // The time jumps to its end first, so a timer set by a callback counts from there: after
  // advance(10), a callback asking for 5 more seconds waits for another advance. Due timers fire
  // in the order they are stored, not by due time.
  time += seconds;
  for (bool fired = true; fired;) {
    fired = false;
    for (size_t i = 0; i < timers.size(); ++i) {
      if (timers[i].at > time) continue;
      // The callback leaves the list before it runs, since it may schedule or cancel timers and so
      // shift the entries. The scan then starts over for the same reason.
      std::function<void()> fire = std::move(timers[i].fire);
      timers.erase(timers.begin() + static_cast<long>(i));
      fire();
      fired = true;
      break;
    }
  }
}

BrokenHandshakeServer::BrokenHandshakeServer(Answer answer) : answer_(answer) {
  listener_ = test::listenOnLoopback(16, &port_);
  if (listener_ >= 0) thread_ = std::thread([this] { serve(); });
}

BrokenHandshakeServer::~BrokenHandshakeServer() {
  stop_ = true;
  // held_ is filled by the serving thread without a lock, so it is read only after the join.
  if (thread_.joinable()) thread_.join();
  for (const int connection : held_) close(connection);
  if (listener_ >= 0) close(listener_);
}

void BrokenHandshakeServer::serve() {
  while (!stop_) {
    pollfd waiting{listener_, POLLIN, 0};
    // The short timeout lets the loop notice stop_ even when no client connects.
    if (poll(&waiting, 1, 50) <= 0) continue;
    const int connection = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (connection < 0) continue;
    if (answer_ == Answer::kSilence) {
      held_.push_back(connection);
      continue;
    }
    // The client's greeting first, so that the answer comes in the handshake.
    pollfd greeting{connection, POLLIN, 0};
    char bytes[4096];
    if (poll(&greeting, 1, 2000) > 0) recv(connection, bytes, sizeof bytes, 0);
    if (answer_ == Answer::kJunk) {
      static const char kJunk[] = "HTTP/1.1 400 Bad Request\r\nContent-Length: 0\r\n\r\n";
      // The terminating zero is not sent, and MSG_NOSIGNAL keeps a client that has already gone
      // from ending the test process with SIGPIPE.
      send(connection, kJunk, sizeof kJunk - 1, MSG_NOSIGNAL);
    }
    close(connection);
  }
}

void clearSavedSession() {
  standin::UserDefaults& defaults = standin::UserDefaults::standard();
  for (const char* key : {"SNUserId", "SNSessionKey", "SNSessionSecret", "SNSessionExpires"})
    defaults.removeObject(key);
  defaults.synchronize();
}

}  // namespace social_test
