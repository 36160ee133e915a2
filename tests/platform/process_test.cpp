#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "platform/kd_platform.h"
#include "standin/device.h"

extern char** environ;

namespace {

struct ProcessRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string readFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

// Runs the scripted process with extra environment settings.
ProcessRun runScript(const std::vector<std::string>& settings,
                     const std::vector<std::string>& arguments = {}) {
  char folder[] = "/tmp/kd_script_run_XXXXXX";
  EXPECT_NE(mkdtemp(folder), nullptr);
  std::string out = std::string(folder) + "/out", err = std::string(folder) + "/err";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.push_back("AL_STANDIN_INPUT=script");
  env.push_back(std::string("KD_DATA_PATH=") + folder);
  for (const auto& s : settings) env.push_back(s);
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{PLATFORM_SCRIPT_RUN};
  args.insert(args.end(), arguments.begin(), arguments.end());
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_addopen(&actions, 2, err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ProcessRun run;
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0) {
    waitpid(pid, &run.status, 0);
  }
  posix_spawn_file_actions_destroy(&actions);
  run.out = readFile(out);
  run.err = readFile(err);
  std::remove(out.c_str());
  std::remove(err.c_str());
  std::remove((std::string(folder) + "/AmberLantern2").c_str());
  rmdir(folder);
  return run;
}

TEST(Process, ScriptedSessionGivesTheEventSequenceAndExitsCleanly) {
  ProcessRun run = runScript({"AL_STANDIN_DEVICE=phone", "AL_STANDIN_SCALE=1"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n" << run.err;
  EXPECT_EQ(run.err, "");
  EXPECT_EQ(run.out,
            "screen 480 320\n"
            "state before 7 0 0 0\n"
            "event 60 index 0 value 1 at 0,0\n"  // launch ends in becoming active
            "event 57 index 0x4003 value 1 at 120,80\n"
            "event 57 index 0x4003 value 0 at 120,80\n"
            "state after 7 120 80 0\n"
            "event 56 index 0x4000016b value 2 at 0,0\n"
            "event 60 index 0 value 0 at 0,0\n"
            "pause\n"
            "resume\n"
            "event 60 index 0 value 1 at 0,0\n"
            "event 44 index 0 value 0 at 0,0\n"
            "event 43 index 0 value 0 at 0,0\n"
            "quit requested 1\n");
}

TEST(Process, TabletAtScale2GetsBothArgumentsAfterItsOwn) {
  ProcessRun run = runScript({"AL_STANDIN_DEVICE=tablet", "AL_STANDIN_SCALE=2"}, {"own"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.err;
  EXPECT_EQ(run.out.substr(0, run.out.find("state")),
            "argument own\nargument -hd\nargument -2x\nscreen 960 640\n");
}

struct ArgumentCase {
  standin::DeviceIdiom idiom;
  float scale;
  std::vector<std::string> appended;
};

class PlatformArguments : public ::testing::TestWithParam<ArgumentCase> {
 protected:
  void TearDown() override {
    standin::setDeviceIdiom(standin::DeviceIdiom::kPhone);
    standin::setMainScreenScale(1.0f);
  }
};

TEST_P(PlatformArguments, AppendsTabletThenScaleArguments) {
  const ArgumentCase& c = GetParam();
  standin::setDeviceIdiom(c.idiom);
  standin::setMainScreenScale(c.scale);
  char program[] = "amberlantern";
  char first[] = "-x";
  char* argv[] = {program, first, nullptr};
  char* out[5] = {};
  KDint count = platformExtendArguments(2, argv, out);
  std::vector<std::string> appended;
  for (KDint i = 2; i < count; ++i) appended.emplace_back(out[i]);
  EXPECT_EQ(appended, c.appended);
  EXPECT_EQ(out[0], program);
  EXPECT_EQ(out[1], first);
  EXPECT_EQ(out[count], nullptr);
}

INSTANTIATE_TEST_SUITE_P(Devices, PlatformArguments,
                         ::testing::Values(ArgumentCase{standin::DeviceIdiom::kPhone, 1.0f, {}},
                                           ArgumentCase{standin::DeviceIdiom::kTablet, 1.0f, {"-hd"}},
                                           ArgumentCase{standin::DeviceIdiom::kPhone, 2.0f, {"-2x"}},
                                           ArgumentCase{
                                               standin::DeviceIdiom::kTablet, 2.0f, {"-hd", "-2x"}}));

}  // namespace
