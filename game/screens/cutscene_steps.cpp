#include "game/screens/cutscene_steps.h"

// --- FX ---------------------------------------------------------------------

FX::FX(Orix::SGxNode* parent) : group_(new Orix::SGxVecGroup) {
  SetParent(parent);
}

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

// --- fades and bars ---------------------------------------------------------

TransitionFX::TransitionFX(float fadeTime, const std::string& colourName, Orix::SGxNode* parent)
    : FX(parent), transition_(std::make_unique<Transition>(GetGroup(), colourName, fadeTime)) {}

TransitionFX::~TransitionFX() = default;

TransitionInFX::TransitionInFX(float fadeTime, const std::string& colourName, Orix::SGxNode* parent)
    : TransitionFX(fadeTime, colourName, parent) {
  transition_->StartForward();
}

TransitionOutFX::TransitionOutFX(float fadeTime, const std::string& colourName, Orix::SGxNode* parent)
    : TransitionFX(fadeTime, colourName, parent) {
  transition_->StartBackward();
}

BorderFX::BorderFX(float fadeTime, const std::string& colourName, Orix::SGxNode* parent)
    : FX(parent), borders_(std::make_unique<Borders>(GetGroup(), colourName, fadeTime)) {}

BorderFX::~BorderFX() = default;

StartFX::StartFX(float fadeTime, const std::string& colourName, Orix::SGxNode* parent)
    : BorderFX(fadeTime, colourName, parent) {
  borders_->StartForward();
}

EndFX::EndFX(float fadeTime, const std::string& colourName, Orix::SGxNode* parent)
    : BorderFX(fadeTime, colourName, parent) {
  borders_->StartBackward();
}
