/*
 * Hangs a step's own group under its parent while the step runs and takes it away again, and
 * drives a scene's two captions, of which the moving one decides when the scene is done.
 */
#include "game/screens/cutscene_steps.h"

// --- FX ---------------------------------------------------------------------

FX::FX(Orix::SGxNode* parent) : group_(new Orix::SGxVecGroup) {
  SetParent(parent);
}

// In a destructor this calls FX's own Detach, whatever a subclass overrides.
FX::~FX() {
  Detach();
}

Orix::SGxVecGroup* FX::ParentGroup() const {
  return dynamic_cast<Orix::SGxVecGroup*>(parent_.get());
}

void FX::Attach() {
  if (Orix::SGxVecGroup* parent = ParentGroup()) parent->Add(group_.get());
}

void FX::Detach() {
  if (Orix::SGxVecGroup* parent = ParentGroup()) parent->Remove(group_.get());
}

void FX::SetParent(Orix::SGxNode* parent) {
  // Detach reads parent_, so it must run before the new parent is stored.
  if (parent_) Detach();
  parent_ = parent;
}

// --- SceneFX ----------------------------------------------------------------

SceneFX::SceneFX(Orix::SGxNode* parent)
    : FX(parent),
      particleSystems_(new Orix::SGxVecGroup),
      animas_(new Orix::SGxVecGroup),
      moveText_(std::make_unique<MoveText>(GetGroup())),
      staticText_(std::make_unique<StaticText>(GetGroup())) {
  GetGroup()->Add(particleSystems_.get());
  GetGroup()->Add(animas_.get());
}

SceneFX::~SceneFX() {
  staticText_.reset();
  moveText_.reset();
}

bool SceneFX::Update(float dt) {
  staticText_->Update(dt);
  return moveText_->Update(dt);
}
