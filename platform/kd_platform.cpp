// The process's run: the host's application on its fiber beside the game,
// and the platform's start and stop around kdMain.
#include "platform/kd_platform.h"

#include <unistd.h>

#include <string>
#include <vector>

#include "platform/kd_attrib.h"
#include "platform/kd_event.h"
#include "platform/kd_fiber.h"
#include "platform/kd_file.h"
#include "platform/kd_string.h"
#include "platform/kd_thread.h"
#include "platform/kd_uikit.h"
#include "standin/application.h"
#include "standin/device.h"
#include "standin/environment_settings.h"
#include "standin/frame_pacer.h"
#include "standin/log_text.h"
#include "standin/paths.h"

#if defined(__SANITIZE_ADDRESS__)
#define KD_PLATFORM_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KD_PLATFORM_ASAN 1
#endif
#endif
#if defined(KD_PLATFORM_ASAN)
#include <sanitizer/asan_interface.h>
#endif

KDint platformRunning = 0;
KDint platformQuitRequested = 0;
KDint uikitBusyCount = 0;

void lowerUikitBusyCount() {
  if (uikitBusyCount > 0) uikitBusyCount -= 1;
}
KDint yieldInterval = 0;
KDint yieldCountdown = 0;
KDint screenLongSide = 0;
KDint screenShortSide = 0;

namespace {

char tabletArgument[] = "-hd";
char retinaArgument[] = "-2x";

struct ApplicationArguments {
  KDint count;
  char** vector;
};

void uikitBody(void* argument) {
  auto* arguments = static_cast<ApplicationArguments*>(argument);
  standin::applicationMain(arguments->count, arguments->vector, kdUIKitCreateDelegate);
}

}  // namespace

KDint uikitPump() {
  // A turn a refresh of the display, whether or not a frame was shown: with
  // no window or in the background nothing else would hold the loop back.
  standin::FramePacer turns;
  turns.Configure(1, standin::FramePacer::kDefaultRefreshHz, false);
  for (;;) {
    threadYield();
    fiberYieldToUIKit();
    if (uikitBusyCount == 0) return platformQuitRequested;
    // The game draws nothing while the host is busy; the screen still shows.
    presentLastFrame();
    // In between the processor is the host's pages' and others', not this loop's.
    turns.AfterPresent();
  }
}

KDint platformExtendArguments(KDint argc, char** argv, char** out) {
  KDint count = 0;
  for (; count < argc; ++count) out[count] = argv[count];
  if (standin::deviceIdiom() == standin::DeviceIdiom::kTablet) out[count++] = tabletArgument;
  if (standin::mainScreenScale() == 2.0f) out[count++] = retinaArgument;
  out[count] = nullptr;
  return count;
}

std::string platformBundlePath() {
  return standin::bundlePath();
}

void platformInit() {
  platformRunning = 1;
  standin::ScreenBounds bounds = standin::mainScreenBounds();
  KDint longSide = static_cast<KDint>(bounds.width > bounds.height ? bounds.width : bounds.height);
  KDint shortSide = static_cast<KDint>(bounds.width > bounds.height ? bounds.height : bounds.width);
  float scale = standin::mainScreenScale();
  screenLongSide = static_cast<KDint>(static_cast<float>(longSide) * scale);
  screenShortSide = static_cast<KDint>(static_cast<float>(shortSide) * scale);
  threadRegisterMain();
  timebaseInit();
  mountDefaults();
  const std::string bundle = platformBundlePath();
  if (chdir(bundle.c_str()) != 0)
    kdLogMessagefKHR("[platform] cannot enter %s\n", standin::logSafe(bundle).c_str());
}

void platformShutdown() {
  eventShutdown();
  mountShutdown();
  threadDeleteKey();
  platformRunning = 0;
}

KDint platformMain(KDint argc, char** argv) {
  // A setting given a value it does not take ends the program before
  // anything else is done or printed (the game's and the framework's too).
  standin::checkSettings();
  // The host's fiber runs on a block of this stack frame.
  alignas(64) unsigned char uikitBlock[kUIKitFiberBlockSize];
  std::vector<char*> arguments(static_cast<size_t>(argc) + 3);
  ApplicationArguments applicationArguments{platformExtendArguments(argc, argv, arguments.data()),
                                            arguments.data()};
  uikitFiber = fiberCreate(uikitBody, &applicationArguments, uikitBlock, sizeof(uikitBlock));
  fiberYieldToUIKit();
  platformInit();
  KDint result = kdMain(applicationArguments.count, applicationArguments.vector);
  platformShutdown();
  fiberYieldToUIKit();
  fiberDelete(uikitFiber);
  uikitFiber = nullptr;
#if defined(KD_PLATFORM_ASAN)
  // The host's frames stay parked in the block; this frame is about to go.
  ASAN_UNPOISON_MEMORY_REGION(uikitBlock, sizeof(uikitBlock));
#endif
  return result;
}
