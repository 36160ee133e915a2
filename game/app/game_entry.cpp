#include "game/app/game_entry.h"

#include <cstring>
#include <string>
#include <vector>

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

bool Holds(Mount* archive, const char* name, bool* directory = nullptr) {
  KDStat stat{};
  if (archive->ops.stat(archive, name, &stat) != 0) return false;
  if (directory) *directory = (stat.mode & kBarModeDirectory) != 0;
  return true;
}

// Why the game would not read the archive's pictures, or empty when it reads
// every file of the archive from it: its atlas missing, or a file of it that
// the application folder (searched before it) holds loose. The atlas is
// looked at first.
std::string WhyNotRead(Mount* archive) {
  if (!Holds(archive, Stage::kAtlasTableFile)) return std::string("it holds no ") + Stage::kAtlasTableFile;
  std::vector<const char*> files = {Stage::kAtlasTableFile};
  for (KDsize i = 0; i < barEntryCount(archive); ++i) {
    const char* name = barEntryName(archive, i);
    bool directory = false;
    if (name && Holds(archive, name, &directory) && !directory) files.push_back(name);
  }
  for (const char* name : files) {
    if (mountHolding(name) != archive)
      return std::string("the content folder's own ") + name + " comes first";
  }
  return std::string();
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
  Mount* archive = MountRetinaArchive(name);
  if (!archive) return;
  // The same when the application folder holds files of the archive loose
  // (the demo's own pictures beside it, searched first): the 960x640 screen
  // would show the 480x320 pictures at half the size of its places. The
  // archive goes, so that nothing of it mixes with the folder's own.
  const std::string why = WhyNotRead(archive);
  if (!why.empty()) {
    kdLogMessagefKHR(
        "[screen] the pictures of %s are not shown: %s; the 480x320 screen is shown, scaled to the window\n",
        name, why.c_str());
    mountRemove(archive);
    return;
  }
  Stage::WidgetManager::SetTouchSlop(Stage::WidgetManager::GetTouchSlop() * 2);
  SetRetinaScreen();
}
