#include "tests/support/child_process.h"

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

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

}  // namespace

bool ChildRun::ExitedWith(int code) const { return WIFEXITED(status) && WEXITSTATUS(status) == code; }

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
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const std::string& setting : extraEnv) {
    const std::string name = setting.substr(0, setting.find('=') + 1);
    std::erase_if(env, [&](const std::string& e) { return e.compare(0, name.size(), name) == 0; });
    env.push_back(setting);
  }
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  const std::string out = scratch / "child.out", err = scratch / "child.err";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ChildRun run;
  pid_t pid = 0;
  if (!argp.empty() && argp[0] &&
      posix_spawn(&pid, argp[0], &actions, nullptr, argp.data(), envp.data()) == 0) {
    waitpid(pid, &run.status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadAndRemove(out);
  run.err = ReadAndRemove(err);
  return run;
}

}  // namespace al_test
