// The game's entry, called by the platform layer on the game fiber: the
// screen switch, the application's initialisation, the wait that keeps the
// first picture up for three seconds, then loading and the main loop.
#include <time.h>

#include "game/app/game_app.h"
#include "game/app/game_entry.h"
#include "game/app/launch_globals.h"
#include "game/app/screenshot.h"
#include "game/play/gameplay_setup.h"
#include "game/screens/screens_setup.h"
#include "platform/kd.h"
#include "platform/kd_attrib.h"

namespace {

constexpr KDust kStartupWaitNs = 3000000000LL;
constexpr long kWaitSliceNs = 10000000L;

// Sleeps in short slices until the deadline of the platform clock.
void WaitUntil(KDust deadline) {
  for (KDust now = kdGetTimeUST(); now < deadline; now = kdGetTimeUST()) {
    const KDust left = deadline - now;
    timespec slice{0, left < kWaitSliceNs ? static_cast<long>(left) : kWaitSliceNs};
    nanosleep(&slice, nullptr);
  }
}

}  // namespace

KDint kdMain(KDint argc, char** argv) {
  const KDust start = kdGetTimeUST();
  SeedRandomDrawsFromSetting();
  SelectScreen(argc, argv);
  UpdateDialogTopOffset(ScreenSize::height);
  auto* app = new GameApp;
  InstallScreens(*app);
  InstallGameplay(*app);
  app->Init();
  WaitUntil(start + kStartupWaitNs);
  app->Start();
  delete app;
  return 0;
}
