#include "game/app/game_entry.h"

#include <cstring>

#include "framework/atlas_checks.h"
#include "framework/widget_manager.h"
#include "game/app/game_app.h"
#include "game/app/screen_size.h"
#include "platform/kd_archive.h"
#include "platform/kd_file.h"
#include "platform/kd_string.h"

namespace {

// The 2x archive is searched right after the application folder, before the
// archives mounted at platform start. Null when there is none. Content may
// come without one (the demo's does): that is said as what it means, not as
// the mount error that an archive which is there and does not mount gets.
Mount* MountRetinaArchive(const char* name) {
  KDStat stat{};
  if (kdStat(name, &stat) != 0) {
    kdLogMessagefKHR("[screen] no %s in the content: the 480x320 screen is shown, scaled to the window\n",
                     name);
    return nullptr;
  }
  Mount* mount = mountAdd(barMountInit, name);
  if (!mount) return nullptr;
  Mount* first = mountFirst();
  if (!first || mount == first || first->next == mount) return mount;
  // Unlink from its place (mountAdd appends) and link in after the first mount.
  mount->prev->next = mount->next;
  if (mount->next) mount->next->prev = mount->prev;
  mount->prev = first;
  mount->next = first->next;
  if (first->next) first->next->prev = mount;
  first->next = mount;
  return mount;
}

// Whether the tiles atlas the application reads (the first of the mounts to
// hold it) is the mount's.
bool AtlasIn(const Mount* mount) {
  KDFile* file = kdFopen(Stage::kAtlasTableFile, "rb");
  const bool in = file && file->mount == mount;
  if (file) kdFclose(file);
  return in;
}

}  // namespace

bool IsRetinaSwitch(int argc, const char* const* argv) {
  return argc > 1 && argv && argv[1] && std::strcmp(argv[1], "-2x") == 0;
}

void SelectScreen(int argc, char** argv) {
  // Without the 2x archive the screen stays at 480x320: content made for
  // that screen alone, drawn on the 960x640 one, would fill a quarter of it.
  if (!IsRetinaSwitch(argc, argv)) return;
  char name[64];
  kdSnprintfKHR(name, sizeof name, "%s.2x", GameApp::kProductName);
  const Mount* archive = MountRetinaArchive(name);
  if (!archive) return;
  Stage::WidgetManager::SetTouchSlop(Stage::WidgetManager::GetTouchSlop() * 2);
  SetRetinaScreen();
  // An application folder that holds its own pictures is searched first:
  // those are shown, drawn for the 480-wide screen, and stretched to the
  // 960-wide one where they must line up with laid-out places.
  if (!AtlasIn(archive)) {
    ScreenSize::pictureScale = 1;
    kdLogMessagefKHR("[screen] the pictures of %s are not shown: the content folder's own %s comes first\n",
                     name, Stage::kAtlasTableFile);
  }
}
