// Starts tests/crossad/http_server.py on 127.0.0.1 and reads what it saw.
#pragma once

#include <sys/types.h>

#include <optional>
#include <string>
#include <vector>

namespace crossad_test {

struct RecordedRequest {
  std::string method;
  std::string path;
  std::string body;
  std::string userAgent;
};

class LoopbackServer {
 public:
  ~LoopbackServer() { Stop(); }

  // Serves `root` (which must exist); false when the server did not start.
  // With a certificate and its key (PEM files) it speaks HTTPS.
  bool Start(const std::string& root, const std::string& certFile = "", const std::string& keyFile = "");
  void Stop();

  // "127.0.0.1:<port>"
  std::string HostAndPort() const;
  std::string Url(const std::string& path) const {
    return (tls_ ? "https://" : "http://") + HostAndPort() + path;
  }

  // Switches the answer for one path ("status 404", "redirect /x", "slow 2000", ...).
  void SetRule(const std::string& path, const std::string& rule);
  std::vector<RecordedRequest> Requests() const;
  // The bytes written for each answer to `path` that has ended (its client
  // may have gone first), in the order they ended.
  std::vector<long long> Served(const std::string& path) const;
  // The bytes of each body a "sink" rule took for `path`, in the order they
  // ended.
  std::vector<long long> Received(const std::string& path) const;
  // Connects to the (plain) server directly and waits until it has taken
  // that connection, which is then let go: every connection made before
  // this call was taken before it. Its mark, for ConnectionsTakenAfter; -1
  // when the server never took it.
  int MarkConnections() const;
  // The connections the server took after the mark's.
  size_t ConnectionsTakenAfter(int mark) const;

 private:
  // How many connections the server took after the one from `port`,
  // nothing when it took none from there.
  std::optional<size_t> AcceptedAfter(int port) const;

  std::string root_;
  pid_t pid_ = -1;
  int port_ = 0;
  bool tls_ = false;
};

}  // namespace crossad_test
