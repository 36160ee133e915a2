// The developer's object outlines over the active level.
#include "game/app/game_app.h"
#include "game/play/level_board.h"
#include "game/play/location_board.h"
#include "game/play/object_outlines.h"

// Draws the developer's outlines while the app's flag is on and this is the owner's active board:
// hidden objects, with the mode's hovered normal object passed as target, or puzzle objects; other
// level kinds get nothing.
void Level_Board::DrawOutlinesIfWanted(Stage::Graphics& g) {
  const GameApp* app = GameApp::Get();
  if (app == nullptr || !app->showObjectOutlines || owner_ == nullptr || owner_->ActiveBoard() != this) return;
  if (info_.kind == LevelInfo::kHiddenObject) {
    const auto* target = mode_ ? dynamic_cast<const GameObjectNormal*>(mode_->hovered) : nullptr;
    DrawObjectOutlines(g, HiddenObjectOutlines(HiddenObjects(), target));
  } else if (info_.kind == LevelInfo::kPuzzle) {
    DrawObjectOutlines(g, PuzzleObjectOutlines(PuzzleObjects()));
  }
}
