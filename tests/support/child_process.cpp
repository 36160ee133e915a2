#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>

extern char** environ;

namespace al_test {
namespace {

std::string ReadAndRemove(const std::filesystem::path& path) {
  std::stringstream text;
  {
    std::ifstream file(path);
    text << file.rdbuf();
  }
  std::error_code ignored;
  std::filesystem::remove(path, ignored);
  return text.str();
}

// Our environment with the settings added; a later setting of a name replaces
// an earlier one.
std::vector<std::string> MergedEnvironment(const std::vector<std::string>& extraEnv) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& setting : extraEnv) {
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
    env.push_back(setting);
  }
  return env;
}

// Null-terminated pointers into the strings, as exec wants them.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

}  // namespace

bool ChildRun::ExitedWith(int code) const {
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "_XXXXXX";
  if (mkdtemp(pattern.data())) path_ = pattern;
}

TempFolder::~TempFolder() {
  std::error_code ignored;
  if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
}

ChildRun RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                  const std::filesystem::path& scratch) {
  std::vector<std::string> env = MergedEnvironment(extraEnv);
  std::vector<char*> envp = Pointers(env);
  std::vector<std::string> args = argv;
  std::vector<char*> argp = Pointers(args);

  const std::string out = scratch / "child.out", err = scratch / "child.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ChildRun run;
  pid_t pid = 0;
  if (argp[0] && posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0) {
    waitpid(pid, &run.status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadAndRemove(out);
  run.err = ReadAndRemove(err);
  return run;
}

WatchedRun RunChildUntil(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                         const std::string& stopText, int limitSeconds) {
  std::vector<std::string> env = MergedEnvironment(extraEnv);
  std::vector<char*> envp = Pointers(env);
  std::vector<std::string> args = argv;
  std::vector<char*> argp = Pointers(args);
  WatchedRun run;
  int pipeEnds[2];
  if (!argp[0] || pipe(pipeEnds) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], 1);
  posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  close(pipeEnds[1]);
  if (!spawned) {
    close(pipeEnds[0]);
    return run;
  }
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(limitSeconds);
  bool signalled = false;
  auto killAt = limit;
  for (;;) {
    pollfd waiting{pipeEnds[0], POLLIN, 0};
    if (poll(&waiting, 1, 200) > 0) {
      char buffer[512];
      const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
      if (got <= 0) break;  // the child is gone
      run.out.append(buffer, static_cast<size_t>(got));
    }
    run.sawStopText = run.sawStopText || run.out.find(stopText) != std::string::npos;
    const auto now = std::chrono::steady_clock::now();
    if (!signalled && (run.sawStopText || now > limit)) {
      kill(pid, SIGTERM);
      signalled = true;
      killAt = now + std::chrono::seconds(30);
    } else if (signalled && now > killAt) {
      kill(pid, SIGKILL);  // it did not end when asked
    }
  }
  close(pipeEnds[0]);
  waitpid(pid, &run.status, 0);
  return run;
}

}  // namespace al_test
