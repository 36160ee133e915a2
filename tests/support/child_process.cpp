/*
 * Starts programs with posix_spawn and hands back what they printed and how they ended. One way
 * lets the child run to its end and then reads its output from files. The other reads a pipe while
 * the child runs, shows a callback the text so far, writes its replies to the child and stops it
 * once the callback is done or a limit has passed. Both build the argument and environment arrays
 * from local string vectors, which have to outlive the spawn because the arrays only point into
 * them.
 */
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <sstream>

extern char** environ;

namespace al_test {
namespace {

// The inner block closes the file before it is removed. A file that was never made, as after a
// failed spawn, gives an empty string.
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
    // The name keeps its '=', so "PATH=/x" replaces "PATH=/bin" but leaves "PATHS=1" alone.
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
    env.push_back(setting);
  }
  return env;
}

// Null-terminated pointers into the strings, as exec wants them.
std::vector<char*> Pointers(std::vector<std::string>& strings) {
  // The pointers hold only while the strings stay alive and unchanged. An empty vector gives a
  // lone null, which callers test for as argp[0].
  std::vector<char*> pointers;
  for (auto& s : strings) pointers.push_back(s.data());
  pointers.push_back(nullptr);
  return pointers;
}

// The processor time the process has used so far, all its threads together
// (user and system, from /proc/PID/stat); 0 when that cannot be read.
double ProcessorSeconds(pid_t pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat;
  std::getline(file, stat);
  // The command name in parentheses may hold spaces: the fields are counted after it.
  const size_t nameEnd = stat.rfind(')');
  if (nameEnd == std::string::npos) return 0;
  std::istringstream fields(stat.substr(nameEnd + 1));
  std::string field;
  unsigned long long user = 0, system = 0;
  // Field 3 (the state) is the first after the name; utime and stime are fields 14 and 15.
  for (int index = 3; index <= 15 && fields >> field; ++index) {
    if (index == 14) user = std::stoull(field);
    if (index == 15) system = std::stoull(field);
  }
  // Both times are in clock ticks: 250 user and 50 system ticks at 100 a second make 3.0 seconds.
  return static_cast<double>(user + system) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

bool ChildRun::ExitedWith(int code) const {
  // The initial status of -1 does not count as a normal exit, so a child that never started
  // matches no code.
  return WIFEXITED(status) && WEXITSTATUS(status) == code;
}

TempFolder::TempFolder(const std::string& prefix) {
  std::string pattern = "/tmp/" + prefix + "_XXXXXX";
  // mkdtemp fills in the X's in place. If it fails, path_ stays empty, and the destructor then
  // removes nothing.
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

  // With files instead of pipes the child can print any amount on either stream without blocking
  // while we sit in waitpid.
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

WatchedRun RunChildConversation(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                                const std::function<Reply(const std::string& out)>& respond, int limitSeconds,
                                int stopSignal, bool closeInput) {
  std::vector<std::string> env = MergedEnvironment(extraEnv);
  std::vector<char*> envp = Pointers(env);
  std::vector<std::string> args = argv;
  std::vector<char*> argp = Pointers(args);
  WatchedRun run;
  int outEnds[2], inEnds[2];
  if (!argp[0] || pipe(outEnds) != 0) return run;
  if (pipe(inEnds) != 0) {
    close(outEnds[0]);
    close(outEnds[1]);
    return run;
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, outEnds[1], 1);
  posix_spawn_file_actions_adddup2(&actions, inEnds[0], 0);
  // The child must not keep our ends: holding the write end of its own input, it would never see
  // that input end.
  posix_spawn_file_actions_addclose(&actions, outEnds[0]);
  posix_spawn_file_actions_addclose(&actions, inEnds[1]);
  pid_t pid = 0;
  const bool spawned = posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0;
  posix_spawn_file_actions_destroy(&actions);
  // Our copies of the child's ends go too. While we held the output's write end, read would never
  // report the end of the output.
  close(outEnds[1]);
  close(inEnds[0]);
  if (!spawned) {
    close(outEnds[0]);
    close(inEnds[1]);
    return run;
  }
  // A child that stops reading must not kill the test with SIGPIPE.
  signal(SIGPIPE, SIG_IGN);
  const auto start = std::chrono::steady_clock::now();
  // With a limit of 10 seconds of processor time, this falls 40 seconds after the start.
  const auto wallLimit = start + std::chrono::seconds(limitSeconds) * kWallSecondsPerLimitSecond;
  bool signalled = false;
  auto killAt = wallLimit;
  for (;;) {
    pollfd waiting{outEnds[0], POLLIN, 0};
    // The 200 ms timeout lets the limits be checked while the child is silent. When the output
    // closes, poll reports that as well, and the read below then ends the loop.
    if (poll(&waiting, 1, 200) > 0) {
      char buffer[512];
      const ssize_t got = read(outEnds[0], buffer, sizeof buffer);
      if (got <= 0) break;  // the child is gone
      run.out.append(buffer, static_cast<size_t>(got));
    }
    if (!signalled) {
      // This also runs after a timeout, with the output unchanged, so a callback that must send
      // something once has to remember that it did.
      const Reply reply = respond(run.out);
      if (!reply.input.empty()) {
        ssize_t ignored = write(inEnds[1], reply.input.data(), reply.input.size());
        (void)ignored;
      }
      run.sawStopText = run.sawStopText || reply.done;
    }
    const auto now = std::chrono::steady_clock::now();
    const double used = signalled ? 0 : ProcessorSeconds(pid);
    if (!signalled && (run.sawStopText || used > limitSeconds || now > wallLimit)) {
      // A run stopped by a limit has its input closed even when closeInput is false; that flag
      // matters only for a run that is done.
      if (inEnds[1] >= 0 && (closeInput || !run.sawStopText)) {
        close(inEnds[1]);  // a child reading its input ends with it
        // The -1 keeps the close after the loop from closing the descriptor a second time.
        inEnds[1] = -1;
      }
      kill(pid, stopSignal);
      signalled = true;
      // From here the loop only collects the remaining output, for up to 30 seconds before
      // SIGKILL.
      killAt = now + std::chrono::seconds(30);
    } else if (signalled && now > killAt) {
      kill(pid, SIGKILL);  // it did not end when asked
    }
  }
  close(outEnds[0]);
  if (inEnds[1] >= 0) close(inEnds[1]);
  rusage usage{};
  // Unlike the samples from /proc, this covers the child's whole run, including what it used after
  // the last sample or the signal.
  wait4(pid, &run.status, 0, &usage);
  const double used = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                      static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
  run.processorSeconds = used;
  run.peakResidentKb = usage.ru_maxrss;
  std::fprintf(stderr, "%s: %s after %.1f s of processor time (limit %d), %.1f s on the clock, %ld MB at most\n",
               argp[0], run.sawStopText ? "done" : "stopped", used, limitSeconds,
               std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
               usage.ru_maxrss / 1024);
  return run;
}

WatchedRun RunChildUntil(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                         const std::string& stopText, int limitSeconds) {
  // The whole output is searched each time, so a stop text split between two reads is still found.
  return RunChildConversation(
      argv, extraEnv, [&stopText](const std::string& out) { return Reply{"", out.find(stopText) != std::string::npos}; },
      limitSeconds);
}

}  // namespace al_test
