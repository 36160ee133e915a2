// The framework demo as a whole process, headless: 120 frames of a scripted
// session (tap, a move inside the touch slop, a drag past it, a popup that
// closes, a modal dialog that blocks the widgets below it and reports its
// button ids), ended by closing the window.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/child_process.h"

namespace {

al_test::ChildRun RunDemo(const std::vector<std::string>& arguments) {
  al_test::TempFolder folder("al_demo_run");
  const std::string path = folder.path().string();
  std::vector<std::string> args{FRAMEWORK_DEMO_RUN};
  args.insert(args.end(), arguments.begin(), arguments.end());
  return al_test::RunChild(args,
                           {"AL_STANDIN_INPUT=script", "AL_STANDIN_DEVICE=phone", "AL_STANDIN_SCALE=1",
                            "SDL_VIDEODRIVER=offscreen", "SDL_AUDIODRIVER=dummy", "KD_DATA_PATH=" + path,
                            "KD_APP_PATH=" + path},
                           folder.path());
}

TEST(FrameworkDemo, ScriptedSessionRoutesInputAndEndsOnWindowClose) {
  al_test::ChildRun run = RunDemo({"--script"});
  EXPECT_TRUE(run.ExitedWith(0)) << run.status << "\n" << run.err;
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
