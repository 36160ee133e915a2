// The framework demo as a whole process, headless: 120 frames of a scripted
// session (tap, a move inside the touch slop, a drag past it, a popup that
// closes, a modal dialog that blocks the widgets below it and reports its
// button ids), ended by closing the window.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

struct ProcessRun {
  int status = -1;
  std::string out;
  std::string err;
};

std::string ReadFile(const std::string& path) {
  std::ifstream file(path);
  std::stringstream text;
  text << file.rdbuf();
  return text.str();
}

ProcessRun RunDemo(const std::vector<std::string>& arguments) {
  char pattern[] = "/tmp/al_demo_run_XXXXXX";
  const std::filesystem::path folder = mkdtemp(pattern);
  const std::string out = folder / "out", err = folder / "err";
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  for (const char* setting : {"AL_STANDIN_INPUT=script", "AL_STANDIN_DEVICE=phone", "AL_STANDIN_SCALE=1",
                              "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy"}) {
    env.emplace_back(setting);
  }
  env.push_back("KD_DATA_PATH=" + folder.string());
  env.push_back("KD_APP_PATH=" + folder.string());
  std::vector<char*> envp;
  for (auto& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> args{FRAMEWORK_DEMO_RUN};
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
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) == 0)
    waitpid(pid, &run.status, 0);
  posix_spawn_file_actions_destroy(&actions);
  run.out = ReadFile(out);
  run.err = ReadFile(err);
  std::filesystem::remove_all(folder);
  return run;
}

TEST(FrameworkDemo, ScriptedSessionRoutesInputAndEndsOnWindowClose) {
  ProcessRun run = RunDemo({"--script"});
  EXPECT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == 0) << run.status << "\n" << run.err;
  EXPECT_EQ(run.out,
            // the tap
            "tap box: down 40,40\n"
            "tap box: up 40,40\n"
            // 12 pixels: still a move of the pressed widget
            "tap box: down 40,40\n"
            "tap box: move 52,40\n"
            "tap box: up 52,40\n"
            // 13 pixels: drags from then on; the box follows
            "drag box: drag 33,30\n"
            "drag box: drag 37,40\n"
            "drag box: drag 20,30\n"  // the release's own pointer event, still a drag
            "drag box: at 210,30\n"
            // a press outside the popup closes it before it is routed
            "popup opened\n"
            "popup closed\n"
            "background: down 100,250\n"
            // the modal dialog: the tap box below it gets nothing
            "dialog 5 opened (modal)\n"
            "button press 2005\n"
            "button depress 2005\n"
            "dialog 5 closed\n"
            "tap box: down 40,40\n"
            "tap box: up 40,40\n"
            "frames 120, draws 120\n");
}

}  // namespace
