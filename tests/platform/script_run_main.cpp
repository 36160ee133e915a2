// A whole process run by script: the program's own entry, a kdMain that
// plays a short session against the host and prints what it receives, then
// quits the way the game does (window close -> quit). process_test.cpp runs
// it and compares the output.
#include <cstdio>

#include "platform/kd.h"
#include "tests/platform/host_window.h"

namespace {

using Kind = standin::HostInput::Kind;

void printState(const char* when) {
  KDint32 state[4] = {};
  kdStateGeti(KD_IOGROUP_POINTER, 4, state);
  std::printf("state %s %d %d %d %d\n", when, state[0], state[1], state[2], state[3]);
}

void printLifeCycle(const KDEvent* event) {
  std::printf("%s\n", event->type == KD_EVENT_PAUSE ? "pause" : "resume");
}

void printEvent(const KDEvent& event) {
  test::SeenEvent seen = test::describe(event);
  std::printf("event %d index %#x value %d at %d,%d\n", seen.type, static_cast<unsigned>(seen.index),
              seen.value, seen.x, seen.y);
}

}  // namespace

KDint kdMain(KDint argc, char** argv) {
  for (KDint i = 1; i < argc; ++i) std::printf("argument %s\n", argv[i]);
  KDint32 longSide = 0, shortSide = 0;
  kdQueryAttribi(KD_ATTRIB_SCREEN_LONG_SIDE, &longSide);
  kdQueryAttribi(KD_ATTRIB_SCREEN_SHORT_SIDE, &shortSide);
  std::printf("screen %d %d\n", longSide, shortSide);
  printState("before");

  test::HostWindow window;
  kdInstallCallback(printLifeCycle, KD_EVENT_PAUSE, nullptr);
  kdInstallCallback(printLifeCycle, KD_EVENT_RESUME, nullptr);
  windowShowKeyboard(window.record(), 1);
  test::queue(Kind::kTouchBegan, 0, 120, 80);
  test::queue(Kind::kTouchEnded, 0, 120, 80);
  test::queue(Kind::kText, 0, 0, 0, "k");
  test::queue(Kind::kFocusLost);
  test::queue(Kind::kEnterBackground);
  test::queue(Kind::kEnterForeground);
  test::queue(Kind::kTerminate);

  bool tapSeen = false;
  for (;;) {
    const KDEvent* event = kdWaitEvent(~KDust{0});
    if (!event) continue;
    printEvent(*event);
    if (!tapSeen && event->type == KD_EVENT_INPUT_POINTER && event->data.inputpointer.select == 0) {
      tapSeen = true;
      printState("after");
    }
    if (event->type == KD_EVENT_WINDOW_CLOSE) {
      KDEvent* quit = kdCreateEvent();
      quit->type = KD_EVENT_QUIT;
      kdPostEvent(quit);
    }
    if (event->type == KD_EVENT_QUIT) break;
  }
  std::printf("quit requested %d\n", platformQuitRequested);
  std::fflush(stdout);
  return 0;
}
