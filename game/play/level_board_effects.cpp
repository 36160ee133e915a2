// The level board's visual mode: the lens that objects need on or off.
#include <algorithm>

#include "engine/resource_manager.h"
#include "game/app/game_app.h"
#include "game/play/level_board.h"

namespace {

bool Lists(const std::vector<PooledString>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(), [&](const PooledString& entry) { return entry.str() == name; });
}

}  // namespace

// Sorts the objects not yet found into two lists that UpdateVisualMode drains: those that keep the
// mode on and those that hold it off. The lists hold plain pointers to objects in normals_, so a
// listed object must not be destroyed.
void Level_Board::CreateVisualMode() {
  if (!info_.visualModePresent || !scene_) return;
  // Its pictures and decoration lie in the level's folder.
  const auto inFolder = [this](const PooledString& name) {
    // An empty name stays empty instead of turning into the bare folder path.
    return name.str().empty() ? std::string() : info_.directory + name.str();
  };
  const std::string window = inFolder(info_.maskImage);
  const std::string decoration = inFolder(info_.visualPath);
  if (info_.visualColorMode) {
    const Color& c = info_.visualColor;
    visualMode_ = new VisualMode(c.r, c.g, c.b, c.a, window, info_.frontZ, decoration, info_.visualSound);
  } else {
    visualMode_ = new VisualMode(inFolder(info_.frontImage), window, info_.frontZ, decoration, info_.visualSound);
  }
  for (const auto& object : normals_) {
    if (object->GetState() >= GameObjectNormal::kFound) continue;
    const std::string& name = object->description->path.str();
    if (Lists(info_.childObjNames, name)) visualOnList_.push_back(object.get());
    if (Lists(info_.parentObjNames, name)) visualOffList_.push_back(object.get());
  }
}

// Asking for the current state returns early, so the mode is not added to the scene twice and its
// sound does not restart.
void Level_Board::SetVisualMode(bool on) {
  if (!visualMode_ || !info_.visualModePresent || on == visualOn_) return;
  visualOn_ = on;
  if (on) {
    scene_->Add(visualMode_.get());
  } else {
    scene_->Remove(visualMode_.get());
  }
  visualMode_->windowShown = on;
  GameApp* app = GameApp::Get();
  // A negative sound number plays nothing, and switching off is silent.
  if (on && app && visualMode_->GetSound() >= 0) app->PlaySound(visualMode_->GetSound(), 0.0f, false, true);
}

void Level_Board::UpdateVisualMode() {
  if (!visualMode_ || !info_.visualModePresent) return;
  const auto found = [](GameObjectNormal* object) { return object->GetState() > GameObjectNormal::kActive; };
  std::erase_if(visualOnList_, found);
  std::erase_if(visualOffList_, found);
  // With one off object and two on objects left, the mode comes on once the first is found and
  // goes off after both others. Without the check for a non-empty on list, it would flip at every
  // update once both lists were empty.
  if (visualOn_ && visualOnList_.empty()) {
    SetVisualMode(false);
  } else if (!visualOn_ && visualOffList_.empty() && !visualOnList_.empty()) {
    SetVisualMode(true);
  }
  // The window looks where the pointer is.
  visualMode_->x = scenePoint.x;
  visualMode_->y = scenePoint.y;
}
