// What the location's dialogs ask of it: its dialog texts, the state of an
// object a dialog depends on, its directory and the held belt-pack item.
#include "game/app/achievement_events.h"
#include "game/app/game_structure.h"
#include "game/play/game_board.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"

int LocationBoard::GetObjectState(const std::string& name) const {
  const Level_Board* level = CurrentLevel();
  if (!level || name.empty()) return 0;
  // Object names carry their level's name once the levels are linked; a
  // dialog may name an object of the current level without it.
  const std::string qualified = level->QualifiedName(name);
  for (const auto& object : level->GetNormalObjects()) {
    if (object->GetName() == qualified) return object->GetState();
  }
  return 0;
}

std::string LocationBoard::GetLocationDirectory() const {
  return std::string(GameStructure::kDirectory) + name_ + "/";
}

bool LocationBoard::IsAchievementNotifying() const {
  const AchievementEvents* achievements = GameAchievements();
  return achievements && achievements->IsNotifying();
}

std::string LocationBoard::GetHeldItemId() const {
  return HeldItemId();
}
