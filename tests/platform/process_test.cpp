/*
 * Starts the scripted program as a child process under chosen device and scale settings and
 * compares what it prints, then checks in this process how the same two settings become extra
 * program arguments. The child runs go through one helper that gives each run its own folder as
 * data path. The argument cases change settings shared by the whole process, so their fixture puts
 * them back after each case.
 */
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "platform/kd_platform.h"
#include "standin/device.h"
#include "tests/support/child_process.h"

namespace {

using al_test::ChildRun;

// Runs the scripted process with extra environment settings.
ChildRun runScript(const std::vector<std::string>& settings, const std::vector<std::string>& arguments = {}) {
  // Lives until the child has finished, since the run uses it both as its data path and as the
  // folder handed to RunChild.
  al_test::TempFolder folder("kd_script_run");
  std::vector<std::string> env{"AL_STANDIN_INPUT=script", "KD_DATA_PATH=" + folder.path().string()};
  env.insert(env.end(), settings.begin(), settings.end());
  // The program's path comes first, so the caller's arguments start at index 1, where the child's
  // kdMain begins to print them.
  std::vector<std::string> args{PLATFORM_SCRIPT_RUN};
  args.insert(args.end(), arguments.begin(), arguments.end());
  return al_test::RunChild(args, env, folder.path());
}

TEST(Process, ScriptedSessionGivesTheEventSequenceAndExitsCleanly) {
  ChildRun run = runScript({"AL_STANDIN_DEVICE=phone", "AL_STANDIN_SCALE=1"});
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.err;
  // The platform's log: the application folder mounted and unmounted, nothing else.
  EXPECT_TRUE(std::regex_match(run.err, std::regex("mount: file\\([^)\n]*/\\)\nunmount: file\\([^)\n]*/\\)\n")))
      << run.err;
  // Index 0x4000016b is 0x40000100 plus 0x6b, the letter k. The state line follows the release, so
  // it holds the tap's position with select 0. A zero index prints without 0x because %#x leaves
  // the prefix off for zero.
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
  ChildRun run = runScript({"AL_STANDIN_DEVICE=tablet", "AL_STANDIN_SCALE=2"}, {"own"});
  EXPECT_TRUE(run.ExitedWith(0)) << run.err;
  // Only the text before the first state line is compared, which leaves out the event sequence.
  // The 480 by 320 screen doubles to 960 by 640 at scale 2.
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
  // Back to a phone at scale 1, or the last case's tablet at scale 2 would carry over into tests
  // that run later in this process.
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
  // Five slots hold the largest result: two arguments passed in, two appended and the closing
  // null.
  char* out[5] = {};
  KDint count = platformExtendArguments(2, argv, out);
  std::vector<std::string> appended;
  for (KDint i = 2; i < count; ++i) appended.emplace_back(out[i]);
  EXPECT_EQ(appended, c.appended);
  // These compare pointers, not text: the original arguments must be passed on as they are, in
  // their old places.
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
