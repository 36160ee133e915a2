// The game's entry, called by the platform layer on the game fiber: the
// screen switch, the application's initialisation, the wait that keeps the
// first picture up for three seconds, then loading and the main loop.
#include <time.h>

#include "framework/widget_manager.h"
#include "game/app/game_app.h"
#include "game/app/game_entry.h"
#include "game/app/launch_globals.h"
#include "game/app/screenshot.h"
#include "game/play/gameplay_setup.h"
#include "game/screens/screens_setup.h"
#include "platform/kd.h"
#include "platform/kd_archive.h"
#include "platform/kd_attrib.h"
#include "platform/kd_file.h"
#include "platform/kd_string.h"

namespace {

constexpr KDust kStartupWaitNs = 3000000000LL;
constexpr long kWaitSliceNs = 10000000L;

// The 2x archive is searched right after the application folder, before the
// archives mounted at platform start. False when there is none. Content may
// come without one (the demo's does): that is said as what it means, not as
// the mount error that an archive which is there and does not mount gets.
bool MountRetinaArchive() {
  char name[64];
  kdSnprintfKHR(name, sizeof name, "%s.2x", GameApp::kProductName);
  KDStat stat{};
  if (kdStat(name, &stat) != 0) {
    kdLogMessagefKHR("[screen] no %s in the content: the 480x320 screen is shown, scaled to the window\n",
                     name);
    return false;
  }
  Mount* mount = mountAdd(barMountInit, name);
  if (!mount) return false;
  Mount* first = mountFirst();
  if (!first || mount == first || first->next == mount) return true;
  // Unlink from its place (mountAdd appends) and link in after the first mount.
  mount->prev->next = mount->next;
  if (mount->next) mount->next->prev = mount->prev;
  mount->prev = first;
  mount->next = first->next;
  if (first->next) first->next->prev = mount;
  first->next = mount;
  return true;
}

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
  // Without the 2x pictures the screen stays at 480x320, which the display
  // scales up to the window: 1x pictures on the 960x640 screen would fill a
  // quarter of it.
  if (IsRetinaSwitch(argc, argv) && MountRetinaArchive()) {
    Stage::WidgetManager::SetTouchSlop(Stage::WidgetManager::GetTouchSlop() * 2);
    SetRetinaScreen();
  }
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
