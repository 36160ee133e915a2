/*
 * Plays a cut-scene by turning its described steps into effect objects and running them in
 * batches. Load fills queue_; Update starts the steps up to the next Wait, moves them all to
 * running_, and goes on only when every running step is done. Whatever is on show hangs under
 * sceneGroup_, which Attach puts in place of the parent's own children and Detach takes out again.
 * Update does nothing until Attach has been called, and returns true once the last batch has
 * finished.
 */
#include "game/screens/cutscene_player.h"

#include "engine/resource_manager.h"
#include "engine/sgx/sgx_psys.h"
#include "engine/vfs/string_table.h"
#include "framework/more_games.h"
#include "game/app/anima_info.h"
#include "game/app/string_files.h"
#include "game/screens/menus_widgets.h"
#include "game/screens/sprite_anima.h"
#include "platform/kd_string.h"
#include "standin/log_text.h"

namespace {

class AppCutSceneHost : public CutSceneHost {
 public:
  // Gives null without loaded resources, as for an unknown id; FillScene then logs the part and
  // leaves it out.
  const Orix::particle_system_definition* ParticleSystem(const std::string& id) override {
    ResourceManager* resources = AppResources();
    return resources != nullptr ? resources->GetParticleSystem(id) : nullptr;
  }
  Orix::SGxNode* AnimaNode(const AnimaInfo& anima, int* pauseCounter) override {
    return new SpriteAnima(anima, pauseCounter);
  }
};

// The cut-scene texts; an empty table when the file cannot be read.
StringTable LoadCutSceneStrings() {
  StringTable table;
  LoadStringFile(ME::kStringTableFile, table);
  return table;
}

void Translate(const StringTable& table, std::vector<std::string>& keys) {
  // The keys are overwritten in place, so Load changes the description it is given; a second pass
  // would look up the translated texts as if they were keys.
  for (std::string& key : keys) key = table.Get(table.Find(key.c_str()));
}

}  // namespace

CutSceneHost& DefaultCutSceneHost() {
  static AppCutSceneHost host;
  return host;
}

ME::ME(const std::string& path, CutSceneHost& host) : host_(host), sceneGroup_(new Orix::SGxVecGroup) {
  // A failed Read leaves the queue empty even if some steps were read, so an attached player
  // reports its end at the first unpaused Update.
  described_ = description_.Read(path);
  if (described_) Load(description_);
}

ME::~ME() {
  Detach();
  queue_.clear();
  running_.clear();
  movingParts_.clear();
}

void ME::Clear() {
  Detach();
  queue_.clear();
}

void ME::Load(MoveInfo& description) {
  // A copy is needed because Clear detaches and resets parent_; the new steps are attached to the
  // same parent at the end.
  boost::intrusive_ptr<Orix::SGxVecGroup> parent = parent_;
  if (parent) Clear();
  const StringTable strings = LoadCutSceneStrings();
  for (const PartInfoPtr& part : description.steps) {
    Translate(strings, part->movingTexts);
    Translate(strings, part->staticTexts);
    FXPtr step = BuildStep(*part, description);
    if (!step) {
      kdLogMessagefKHR("[cutscene] step %d of kind %d skipped\n", part->id, part->kind);
      continue;
    }
    if (auto* scene = dynamic_cast<SceneFX*>(step.get())) FillScene(*scene, *part);
    queue_.push_back({step, part->kind});
  }
  if (parent) Attach(parent.get(), true);
  musicFile_ = "music/" + description.music + ".tsb";
}

FXPtr ME::BuildStep(const PartInfo& part, const MoveInfo& description) {
  const float time = description.effectTime;
  const std::string& colour = description.boardsColor;
  switch (part.kind) {
    case PartInfo::kBorderIn:
      return new StartFX(time, colour, nullptr);
    case PartInfo::kBorderOut:
      return new EndFX(time, colour, nullptr);
    case PartInfo::kTransitionIn:
      return new TransitionInFX(time, colour, nullptr);
    case PartInfo::kTransitionOut:
      return new TransitionOutFX(time, colour, nullptr);
    case PartInfo::kScene:
      return new SceneFX(nullptr);
    // Update acts on the kind of a Wait or Clear and never starts its object, but Load drops a
    // step without one, so both need an object to reach the queue.
    case PartInfo::kWait:
      return new WaitFX(nullptr);
    case PartInfo::kClear:
      return new ClearFX(nullptr);
    default:
      return nullptr;
  }
}

void ME::FillScene(SceneFX& scene, const PartInfo& part) {
  for (const boost::intrusive_ptr<AnimaInfo>& anima : part.GetAnimas()) {
    if (Orix::SGxNode* node = host_.AnimaNode(*anima, &pauseCounter_)) scene.GetAnimas()->Add(node);
  }
  for (const BoardPart& boardPart : part.GetParts()) {
    // An id the resources do not know leaves the part out.
    Orix::SGxPSys* node =
        PlaceBoardPart(*scene.GetParticleSystems(), host_.ParticleSystem(boardPart.id), boardPart);
    if (node == nullptr) {
      kdLogMessagefKHR("[cutscene] step %d: no particle system %s\n", part.id,
                       standin::logSafe(boardPart.id).c_str());
      continue;
    }
    node->emissionDone = 0;
    // The speed is kept beside the node because Pause overwrites the node's velocity with zero and
    // needs the value to restore it.
    movingParts_.push_back({boardPart.speed[0], boardPart.speed[1], node});
  }
  scene.GetMoveText().SetTexts(part.movingTexts, part.letterCoeff);
  scene.GetStaticText().SetTexts(part.staticTexts);
}

void ME::ReleaseRunning() {
  running_.clear();
  sceneGroup_->RemoveAll();
}

void ME::StartStep(const FXPtr& step) {
  step->SetParent(sceneGroup_.get());
  running_.push_back(step);
  step->Attach();
}

bool ME::Update(float dt) {
  panelWatch_.Update();
  if (!IsAttached() || pauseCounter_ > 0) return false;

  // The rest of the story is replaced by one closing fade. As nothing is running any more, the
  // fade starts in this same call, and Update returns true when it is done.
  if (state_ == kSkipRequested) {
    queue_.clear();
    ReleaseRunning();
    queue_.push_back({new TransitionInFX(kSkipFadeTime, nullptr), PartInfo::kTransitionIn});
    queue_.push_back({new WaitFX(nullptr), PartInfo::kWait});
    state_ = kClosing;
  }

  bool allDone = true;
  // The step is updated before allDone is tested; the other way round, one unfinished step would
  // stop those after it from moving.
  for (const FXPtr& step : running_) allDone = step->Update(dt) && allDone;
  if (!allDone) return false;
  if (queue_.empty()) return true;

  // The next batch: up to the first Wait, which is passed as well.
  while (!queue_.empty()) {
    // Copied, not referenced, because pop_front destroys the entry. With Scene, Border, Wait,
    // Scene queued, the first pass starts two steps and the second scene waits until both are
    // done.
    const QueuedStep entry = queue_.front();
    queue_.pop_front();
    if (entry.kind == PartInfo::kWait) break;
    if (entry.kind == PartInfo::kClear) {
      // Without a Clear, finished steps stay in running_ and on show, and are still updated with
      // later batches.
      ReleaseRunning();
    } else {
      StartStep(entry.step);
    }
  }
  return false;
}

void ME::Attach(Orix::SGxVecGroup* parent, bool hideOthers) {
  parent_ = parent;
  savedChildren_.clear();
  if (!parent) return;
  // Saved before RemoveAll empties the parent, so that Detach can put the same children back in
  // their order.
  if (hideOthers) savedChildren_ = parent->children;
  parent->RemoveAll();
  parent->Add(sceneGroup_.get());
}

void ME::Detach() {
  if (!parent_) return;
  parent_->Remove(sceneGroup_.get());
  for (const Orix::SGxNodePtr& child : savedChildren_) parent_->Add(child.get());
  savedChildren_.clear();
  parent_.reset();
  state_ = kPlaying;
}

bool ME::Skip(bool toEnd) {
  if (state_ != kPlaying) return false;
  if (toEnd) {
    // Only a request: the next Update that is not paused carries it out. Further calls return
    // false, as the state is no longer kPlaying.
    state_ = kSkipRequested;
    return true;
  }
  for (const FXPtr& step : running_) step->Skip();
  return false;
}

bool ME::IsLastScene() {
  if (lastScene_) return true;
  for (const QueuedStep& entry : queue_) {
    if (entry.kind == PartInfo::kScene) return false;
  }
  // Remembered once no scene is left in the queue, which is already so while the last scene is
  // running.
  lastScene_ = true;
  return true;
}

bool ME::IsLastText() {
  if (!IsLastScene()) return false;
  for (const FXPtr& step : running_) {
    if (step->HasNoMoreText()) return true;
  }
  return false;
}

void ME::Pause(bool paused) {
  // Pauses nest: after two calls with true, one with false leaves the count at 1 and the particles
  // still. A surplus false stops at 0, so the next pause still works.
  const int count = pauseCounter_ + (paused ? 1 : -1);
  pauseCounter_ = count > 0 ? count : 0;
  for (const MovingPart& part : movingParts_) {
    part.node->velocity = pauseCounter_ > 0 ? Vector2(0.0f, 0.0f) : Vector2(part.speedX, part.speedY);
  }
}
