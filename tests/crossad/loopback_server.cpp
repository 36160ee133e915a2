#include "tests/crossad/loopback_server.h"

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

extern char** environ;

namespace crossad_test {
namespace {

int Nibble(char digit) {
  return digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10;
}

// Bodies of a mebibyte and more are read back: digit by digit, not through
// a number parser each.
std::string FromHex(const std::string& hex) {
  std::string out(hex.size() / 2, '\0');
  for (size_t i = 0; i < out.size(); ++i)
    out[i] = static_cast<char>(Nibble(hex[2 * i]) << 4 | Nibble(hex[2 * i + 1]));
  return out;
}

// The counts a log of "PATH<TAB>BYTES" lines holds for `path`.
std::vector<long long> CountsFor(const std::string& logFile, const std::string& path) {
  std::vector<long long> counts;
  std::ifstream log(logFile);
  std::string line;
  while (std::getline(log, line)) {
    const size_t tab = line.rfind('\t');
    if (tab != std::string::npos && line.compare(0, tab, path) == 0 && tab == path.size())
      counts.push_back(std::atoll(line.c_str() + tab + 1));
  }
  return counts;
}
}  // namespace

bool LoopbackServer::Start(const std::string& root, const std::string& certFile, const std::string& keyFile) {
  root_ = root;
  tls_ = !certFile.empty();
  int pipeEnds[2];
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  const std::string script = std::string(AL_SOURCE_DIR) + "/tests/crossad/http_server.py";
  std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                             const_cast<char*>(root_.c_str())};
  if (tls_) {
    argv.push_back(const_cast<char*>(certFile.c_str()));
    argv.push_back(const_cast<char*>(keyFile.c_str()));
  }
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (spawned != 0) {
    pid_ = -1;
    close(pipeEnds[0]);
    return false;
  }
  FILE* out = fdopen(pipeEnds[0], "r");
  char line[32] = {};
  const bool gotPort = out != nullptr && std::fgets(line, sizeof(line), out) != nullptr;
  if (out != nullptr) std::fclose(out);
  port_ = gotPort ? std::atoi(line) : 0;
  if (port_ <= 0) {
    Stop();
    return false;
  }
  return true;
}

void LoopbackServer::Stop() {
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string LoopbackServer::HostAndPort() const {
  return "127.0.0.1:" + std::to_string(port_);
}

void LoopbackServer::SetRule(const std::string& path, const std::string& rule) {
  std::ofstream(root_ + "/rules.txt", std::ios::app) << path << " " << rule << "\n";
}

std::vector<RecordedRequest> LoopbackServer::Requests() const {
  std::vector<RecordedRequest> requests;
  std::ifstream log(root_ + "/requests.log");
  std::string line;
  while (std::getline(log, line)) {
    std::istringstream fields(line);
    RecordedRequest request;
    std::string hex;
    std::getline(fields, request.method, '\t');
    std::getline(fields, request.path, '\t');
    std::getline(fields, hex, '\t');
    std::getline(fields, request.userAgent);
    request.body = FromHex(hex);
    requests.push_back(request);
  }
  return requests;
}

std::vector<long long> LoopbackServer::Served(const std::string& path) const {
  return CountsFor(root_ + "/served.log", path);
}

std::vector<long long> LoopbackServer::Received(const std::string& path) const {
  return CountsFor(root_ + "/received.log", path);
}

size_t LoopbackServer::ConnectionsWithoutRequests() const {
  std::ifstream log(root_ + "/connections.log");
  size_t without = 0;
  for (std::string line; std::getline(log, line);) without += line == "0";
  return without;
}

}  // namespace crossad_test
