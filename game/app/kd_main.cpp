// Entry of the game on the game fiber. Until the game application stands,
// this is a small platform demo: it opens nothing, reports the events it
// receives, and ends on quit (window close, terminate or an interrupt).
#include <chrono>
#include <cstdio>
#include <thread>

#include "platform/kd.h"

namespace {

constexpr auto kIdleSleep = std::chrono::milliseconds(10);

void describe(const KDEvent& event) {
  switch (event.type) {
    case KD_EVENT_INPUT_POINTER:
      std::printf("pointer %#x select %d at %d,%d\n", static_cast<unsigned>(event.data.inputpointer.index),
                  event.data.inputpointer.select, event.data.inputpointer.x, event.data.inputpointer.y);
      break;
    case KD_EVENT_INPUT:
      std::printf("input %#x value %d\n", static_cast<unsigned>(event.data.input.index),
                  event.data.input.value.i);
      break;
    case KD_EVENT_WINDOW_FOCUS:
      std::printf("focus %d\n", event.data.windowfocus.focusstate);
      break;
    default:
      std::printf("event %d\n", event.type);
      break;
  }
}

}  // namespace

KDint kdMain(KDint argc, char** argv) {
  std::printf("Amber Lantern platform demo: the game is not built yet.\n");
  for (KDint i = 1; i < argc; ++i) std::printf("argument %s\n", argv[i]);
  KDint32 width = 0, height = 0;
  kdQueryAttribi(KD_ATTRIB_SCREEN_LONG_SIDE, &width);
  kdQueryAttribi(KD_ATTRIB_SCREEN_SHORT_SIDE, &height);
  std::printf("screen %dx%d pixels; interrupt (Ctrl-C) to quit\n", width, height);
  std::fflush(stdout);
  for (;;) {
    const KDEvent* event = kdWaitEvent(0);
    if (event) {
      describe(*event);
      if (event->type == KD_EVENT_WINDOW_CLOSE) {
        if (KDEvent* quit = kdCreateEvent()) {
          quit->type = KD_EVENT_QUIT;
          kdPostEvent(quit);
        }
      }
      if (event->type == KD_EVENT_QUIT) break;
      std::fflush(stdout);
      continue;
    }
    if (platformQuitRequested) break;  // terminated without a window to close
    std::this_thread::sleep_for(kIdleSleep);
  }
  std::printf("quit\n");
  return 0;
}
