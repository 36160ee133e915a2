/*
 * Fills the global table of shared image pointers and sound ids from the resource manager, and
 * loads scene files for windows. Two constant tables tie each manifest id to the field it fills,
 * so one loop per kind does the lookups. Scene loading goes from a path to an open stream to a
 * parsed scene graph, with failures reported as content errors and shown to the caller as a null
 * scene.
 */
#include "game/app/shared_resources.h"

#include "engine/gui_proto.h"
#include "engine/resource_manager.h"
#include "engine/sgx/sgx_node_io.h"
#include "engine/vfs/file_stream.h"
#include "engine/vfs/loader_xml.h"
#include "game/app/content_errors.h"

SharedResourceIds SharedIds;

namespace {

// Pairs an id with a pointer to the member that receives it; a new shared image needs a field in
// the record and a row in the table below.
struct ImageId {
  const char* id;
  Stage::Image* SharedResourceIds::*field;
};

struct SoundId {
  const char* id;
  int SharedResourceIds::*field;
};

constexpr ImageId kImages[] = {
    {"IMAGE_PENALTY_MARK", &SharedResourceIds::penaltyMark},
    {"IMAGE_PROFILE_FRAME_BIG", &SharedResourceIds::profileFrameBig},
    {"IMAGE_PROFILE_FRAME_SMALL", &SharedResourceIds::profileFrameSmall},
    {"IMAGE_FREE", &SharedResourceIds::free},
};

constexpr SoundId kSounds[] = {
    {"SOUND_BAD_CLICK", &SharedResourceIds::badClick},
    {"SOUND_JUMP_LEVEL", &SharedResourceIds::jumpLevel},
    {"SOUND_BUTTON_MOUSE_OVER", &SharedResourceIds::buttonMouseOver},
    {"SOUND_BUTTON_MOUSE_PRESS", &SharedResourceIds::buttonMousePress},
    {"SOUND_GUI_HINT_OVER", &SharedResourceIds::hintOver},
    {"SOUND_GUI_HINT_PRESS", &SharedResourceIds::hintPress},
    {"SOUND_GUI_HINT_READY", &SharedResourceIds::hintReady},
    {"SOUND_GUI_LEVEL_BEGIN", &SharedResourceIds::levelBegin},
    {"SOUND_GUI_LEVEL_END", &SharedResourceIds::levelEnd},
    {"SOUND_GUI_POPUP_LEVEL_OPEN", &SharedResourceIds::popupLevelOpen},
    {"SOUND_GUI_POPUP_LEVEL_CLOSE", &SharedResourceIds::popupLevelClose},
    {"SOUND_GUI_PUZZLE_SOLVED", &SharedResourceIds::puzzleSolved},
};

}  // namespace

bool ResolveSharedResourceIds(ResourceManager& manager) {
  for (const ImageId& image : kImages) {
    // The manager's record keeps the image; the pointer outlives this reference.
    SharedIds.*image.field = manager.GetImage(image.id).get();
  }
  // Every field is written again on each call, so a repeated call replaces the earlier ids.
  for (const SoundId& sound : kSounds) SharedIds.*sound.field = manager.GetSoundId(sound.id);
  return true;
}

void RegisterGuiWidgetResource(ResourceManager& manager) {
  // Each call of the factory makes a fresh, separate prototype record.
  manager.RegisterHandler("Gui.Widget", [] { return new SharedRes<Orix::Gui::Proto>(); });
}

Orix::SGxNodePtr ReadSceneFile(VFS::IStream& stream, const std::string& file, ResourceManager* manager) {
  VFS::LoaderXml loader(&stream, file);
  Orix::SGxNodePtr scene;
  if (!Orix::SGxNodeIO::LoadSceneGraph(loader, scene, manager != nullptr ? manager->GetImpl() : nullptr)) {
    // The loader's own message is used when it failed; otherwise the document was readable but
    // gave no scene, and the fixed text says so.
    ReportContentError("%s: %s; its scene is left out", file.c_str(),
                       loader.HasFailed() ? loader.GetError().c_str() : "no scene in it");
    return nullptr;
  }
  return scene;
}

bool LoadSceneFileOnce(Orix::SGxNodePtr& node, const std::string& path, ResourceManager& manager) {
  // Only success is remembered: after a failed load node is still null, so the next call opens the
  // file again and reports again.
  if (node) return true;
  VFS::IStreamPtr stream = VFS::OpenFile(path);
  if (!stream) {
    ReportContentError("%s: cannot be opened; its scene is left out", path.c_str());
    return false;
  }
  // The stream is needed only during this call; it is released on return while node keeps the
  // scene.
  node = ReadSceneFile(*stream, path, &manager);
  return node != nullptr;
}
