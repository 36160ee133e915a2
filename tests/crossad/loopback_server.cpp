/*
 * Runs the Python test server as a child process and talks to it through files in the folder it
 * serves. Start learns the port from the first line the child prints, through a pipe; after that,
 * rules are appended to one file, and requests, byte counts and accepted connections are read from
 * logs. The logs are read anew at each call, so a result is a snapshot and a test waiting for
 * something has to ask again. Stop ends the child and waits for it.
 */
#include "tests/crossad/loopback_server.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace crossad_test {
namespace {

// Expects a hex digit and does not check it. Setting bit 0x20 folds capitals onto small letters:
// 'C' becomes 'c', and 99 - 97 + 10 = 12.
int Nibble(char digit) {
  return digit <= '9' ? digit - '0' : (digit | 0x20) - 'a' + 10;
}

// Bodies of a mebibyte and more are read back: digit by digit, not through
// a number parser each.
std::string FromHex(const std::string& hex) {
  // Two digits make a byte: "6869" gives "hi".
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
    // The last tab separates the count. What stands before it has to equal the whole path, so a
    // line for "/v1/page.txt" is not counted for "/v1/page".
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
  // Both ends close when the child starts its program; the copy made below as its standard output
  // does not carry the flag and stays open.
  if (pipe2(pipeEnds, O_CLOEXEC) != 0) return false;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
  const std::string script = std::string(AL_SOURCE_DIR) + "/tests/crossad/http_server.py";
  // The array points into script, root_ and the arguments, which have to live until the spawn has
  // returned. The casts fit the call's type; it does not change the strings.
  std::vector<char*> argv = {const_cast<char*>("/usr/bin/python3"), const_cast<char*>(script.c_str()),
                             const_cast<char*>(root_.c_str())};
  if (tls_) {
    argv.push_back(const_cast<char*>(certFile.c_str()));
    argv.push_back(const_cast<char*>(keyFile.c_str()));
  }
  argv.push_back(nullptr);
  const int spawned = posix_spawn(&pid_, argv[0], &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // With this end left open here, a child that exits without printing would never bring the end of
  // file, and the read below would wait for ever.
  close(pipeEnds[1]);
  if (spawned != 0) {
    // After a failed spawn the id is not to be relied on; -1 makes Stop do nothing.
    pid_ = -1;
    close(pipeEnds[0]);
    return false;
  }
  FILE* out = fdopen(pipeEnds[0], "r");
  char line[32] = {};
  const bool gotPort = out != nullptr && std::fgets(line, sizeof(line), out) != nullptr;
  if (out != nullptr) std::fclose(out);
  // Text that is no number gives 0 as well, so one check below covers both failures.
  port_ = gotPort ? std::atoi(line) : 0;
  if (port_ <= 0) {
    Stop();
    return false;
  }
  return true;
}

void LoopbackServer::Stop() {
  // Lets Stop be called twice, as the destructor calls it too. An id of 0 or less would also make
  // kill address a group of processes.
  if (pid_ <= 0) return;
  kill(pid_, SIGTERM);
  int status = 0;
  // Waiting takes the ended child out of the process table and makes sure it is gone before a test
  // goes on.
  waitpid(pid_, &status, 0);
  pid_ = -1;
}

std::string LoopbackServer::HostAndPort() const {
  return "127.0.0.1:" + std::to_string(port_);
}

void LoopbackServer::SetRule(const std::string& path, const std::string& rule) {
  // The temporary stream closes at the end of the statement, so the rule is in the file before
  // this returns. Earlier lines stay.
  std::ofstream(root_ + "/rules.txt", std::ios::app) << path << " " << rule << "\n";
}

// A line holds method, path, body in hex and user agent, split at tabs. Hex keeps the tabs and
// line ends of a body from breaking the line; the agent comes last and takes the rest.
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

int LoopbackServer::MarkConnections() const {
  const int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  if (client < 0) return -1;
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<uint16_t>(port_));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_in own{};
  socklen_t ownLength = sizeof(own);
  int mark = -1;
  if (connect(client, reinterpret_cast<const sockaddr*>(&address), sizeof(address)) == 0 &&
      getsockname(client, reinterpret_cast<sockaddr*>(&own), &ownLength) == 0) {
    // The port the system gave this end, turned from network byte order, is how the connection is
    // found in the log. Up to 3000 looks with 10 ms between them make about 30 s before giving up.
    const int port = ntohs(own.sin_port);
    // The server takes connections as they come, and logs each as it does.
    for (int tries = 0; tries < 3000 && mark < 0; ++tries) {
      if (AcceptedAfter(port).has_value()) {
        mark = port;
      } else {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      }
    }
  }
  // Reached after a failed connect or a time-out too, so the socket is not left open.
  close(client);
  return mark;
}

// A mark the log does not hold gives 0, the same as no later connection, so a -1 from
// MarkConnections has to be checked first.
size_t LoopbackServer::ConnectionsTakenAfter(int mark) const {
  return AcceptedAfter(mark).value_or(0);
}

std::optional<size_t> LoopbackServer::AcceptedAfter(int port) const {
  std::ifstream log(root_ + "/accepted.log");
  // In the order taken. With 5001, 5002, 5001, 5003 and port 5001, the search from the end stops
  // at index 2 and gives 4 - 1 - 2 = 1 later connection.
  std::vector<int> ports;
  for (std::string line; std::getline(log, line);) ports.push_back(std::atoi(line.c_str()));
  // A port may have served an earlier connection: the last is the one.
  for (size_t i = ports.size(); i-- > 0;)
    if (ports[i] == port) return ports.size() - 1 - i;
  return std::nullopt;
}

}  // namespace crossad_test
