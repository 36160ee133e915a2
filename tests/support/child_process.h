// Runs a program of the build as a child process, the way a player's shell
// would, and collects what it printed and how it ended.
#pragma once

#include <csignal>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace al_test {

struct ChildRun {
  int status = -1;  // as waitpid reports it
  std::string out;
  std::string err;

  // True when the child ended normally with this exit code.
  bool ExitedWith(int code) const;
};

// A fresh folder under /tmp, removed with everything in it when it goes.
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// argv[0] is the program's path. The child gets our environment plus `extraEnv`
// ("NAME=value"; later entries win). Its standard output and error go through
// files in `scratch`, which must exist.
ChildRun RunChild(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                  const std::filesystem::path& scratch);

// Runs the program with its standard output read through a pipe, and sends it
// SIGTERM once that output holds `stopText`, or once it has used up its limit
// (then `sawStopText` stays false). Standard error is left as it is.
//
// The limit is `limitSeconds` of the child's own processor time, so that a run
// fails for the work the program did without getting there, not for a busy
// machine that gave it less of the processor: a busy machine stretches the
// program's clock, and the timed holds that go by it, but not its work. A
// child that waits without working is stopped after kWallSecondsPerLimitSecond
// times the limit has passed on the clock. What the child used is written to
// standard error as it ends.
constexpr int kWallSecondsPerLimitSecond = 4;
struct WatchedRun : ChildRun {
  bool sawStopText = false;
  double processorSeconds = 0;  // what the child used, all its threads together
  long peakResidentKb = 0;      // the most memory it held at once
};
WatchedRun RunChildUntil(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                         const std::string& stopText, int limitSeconds);

// The same with a conversation: after each read, `respond` sees all the output
// so far and answers with text for the child's standard input and whether the
// run is done (the child's input is then closed, unless closeInput is false,
// and it gets stopSignal, SIGTERM unless given; sawStopText tells it was done).
struct Reply {
  std::string input;
  bool done = false;
};
WatchedRun RunChildConversation(const std::vector<std::string>& argv, const std::vector<std::string>& extraEnv,
                                const std::function<Reply(const std::string& out)>& respond, int limitSeconds,
                                int stopSignal = SIGTERM, bool closeInput = true);

}  // namespace al_test
