// The level board's small machines besides its timed actions: the visual
// mode that objects need on or off, and the tracks of counted objects with
// the highlight they fly to.
#include <algorithm>

#include "engine/resource_manager.h"
#include "game/app/game_app.h"
#include "game/play/level_board.h"

namespace {

constexpr char kHighlight[] = "PS_BUTTON_HIGHLIGHT";
constexpr char kTrack[] = "PS_PUZZLE_TRACK";
constexpr float kTrackDelay = 5.0f;
constexpr float kTrackSize = 10.0f;
constexpr float kTrackDepth = -200.0f;
// In front of the objects, behind the level's fades.
constexpr float kHighlightDepth = -900.0f;
const Vector2 kTrackTarget(18.0f, 740.0f);

const Orix::particle_system_definition* ParticleDefinition(const char* id) {
  GameApp* app = GameApp::Get();
  ResourceManager* resources = app ? app->GetResourceManager() : nullptr;
  return resources ? resources->GetParticleSystem(id) : nullptr;
}

bool Lists(const std::vector<PooledString>& names, const std::string& name) {
  return std::any_of(names.begin(), names.end(), [&](const PooledString& entry) { return entry.str() == name; });
}

}  // namespace

void Level_Board::CreateVisualMode() {
  if (!info_.visualModePresent || !scene_) return;
  // Its pictures and decoration lie in the level's folder.
  const auto inFolder = [this](const PooledString& name) {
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
  if (on && app && visualMode_->GetSound() >= 0) app->PlaySound(visualMode_->GetSound(), 0.0f, false, true);
}

void Level_Board::UpdateVisualMode() {
  if (!visualMode_ || !info_.visualModePresent) return;
  const auto found = [](GameObjectNormal* object) { return object->GetState() > GameObjectNormal::kActive; };
  std::erase_if(visualOnList_, found);
  std::erase_if(visualOffList_, found);
  if (visualOn_ && visualOnList_.empty()) {
    SetVisualMode(false);
  } else if (!visualOn_ && visualOffList_.empty() && !visualOnList_.empty()) {
    SetVisualMode(true);
  }
  // The window looks where the pointer is.
  visualMode_->x = scenePoint.x;
  visualMode_->y = scenePoint.y;
}

void Level_Board::Update() {
  SGxWidget::Update();
  delayedEffects_.Update(scene_.get(), ParticleDefinition(kHighlight), kHighlightDepth);
}

void Level_Board::CountHighlightObjects() {
  int finished = 0;
  for (const PooledString& name : info_.countedObjects) {
    finished += static_cast<int>(std::count_if(normals_.begin(), normals_.end(), [&](const auto& object) {
      return OwnName(object->GetName()) == name.str() && object->GetState() == GameObjectNormal::kFinished;
    }) > 0);
  }
  delayedEffects_.SetCounts(static_cast<int>(info_.countedObjects.size()), finished);
}

void Level_Board::StartCountedTrack(const std::string& name, float x, float y) {
  if (!Lists(info_.countedObjects, OwnName(name)) || !scene_) return;
  const Orix::particle_system_definition* definition = ParticleDefinition(kTrack);
  Orix::SGxParticleNode* track =
      definition ? Orix::SGxParticleNode::Create(*scene_, definition, Vector2(x, y), kTrackDepth, Vector2(0.0f, 0.0f))
                 : nullptr;
  if (track) track->SetEmitterSize(kTrackSize, kTrackSize);
  // Without its picture the track still counts when its time is up.
  delayedEffects_.Add(track, kTrackDelay, Vector2(x, y), kTrackTarget);
}
