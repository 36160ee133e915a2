#include "game/play/location_hint.h"

#include "game/play/level_board.h"
#include "game/play/location_board.h"

bool ShowLocationHint(LocationBoard& location, Vector2* target) {
  Level_Board* board = location.ActiveBoard();
  const BoardFXPtr effects = board != nullptr ? board->GetEffects() : nullptr;
  return effects != nullptr && effects->track.ShowHint(*board, target);
}
