// What the hint track and the hover ask of a level board: the location's
// popups, the hint track's flight, the hint button, the layer of the hint effects, the belt pack's
// slots and the placed animation an object plays when hovered.
#include <algorithm>

#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"

bool Level_Board::IsLocationPopup(const std::string& level) const {
  if (owner_ == nullptr || level.empty()) return false;
  const std::vector<Level_Board*>& popups = owner_->GetPopups();
  return std::any_of(popups.begin(), popups.end(),
                     [&](const Level_Board* popup) { return popup != nullptr && popup->BoardName() == level; });
}

bool Level_Board::PlayLevelAnima(const std::string& name) {
  for (const auto& anima : gameAnimas_) {
    if (anima->GetId() != name && anima->GetId() != OwnName(name)) continue;
    anima->Play();
    return true;
  }
  return false;
}

void Level_Board::ResetHintTrack() {
  if (mode_) mode_->track.StopFlight();
}

bool Level_Board::IsLocationsCurrentLevel() const {
  return owner_ != nullptr && owner_->CurrentLevel() == this;
}

void Level_Board::RefillHintButtonLater() {
  if (owner_ != nullptr) owner_->hintRefillPending = true;
}

void Level_Board::FillHintButton() {
  if (Game_Board* game = owner_ != nullptr ? owner_->GetOwner() : nullptr) game->FillHintButton();
}

Orix::SGxVecGroup* Level_Board::HintEffectLayer(bool) const {
  // Both layers are the level's scene: the effects sort by their depth.
  return scene_.get();
}

bool Level_Board::BeltPackItemPosition(const std::string& id, float* x, float* y) const {
  Game_Board* game = owner_ != nullptr ? owner_->GetOwner() : nullptr;
  Orix::BeltPackWidget* beltPack = game != nullptr ? game->GetBeltPack() : nullptr;
  Vector2 position;
  if (beltPack == nullptr || !beltPack->FindItemPosition(id, &position)) return false;
  *x = position.x;
  *y = position.y;
  return true;
}
