#include "game/play/game_board.h"

#include "engine/loading_progress.h"
#include "game/app/belt_pack_items.h"
#include "game/app/game_app.h"
#include "game/app/profile_access.h"
#include "game/app/seams/seam_caption.h"

namespace {
constexpr int kBuildSteps = 4;
}

Game_Board::Game_Board(const std::string& locationName, Orix::LoadingProgress& progress) : name_(locationName) {
  for (int step = 0; step < kBuildSteps; ++step) {
    if (!progress.Advance(1)) return;  // stopped: no belt pack
  }
  if (BeltPackItemTable* items = GameBeltPackItems()) {
    LoadBeltPackItems(*items, kBeltPackItemsFile, locationName);
    DropDontSaveItems(*items);
  }
}

Game_Board::~Game_Board() {
  // The belt pack goes with the board and takes every picture node along.
  ReleaseBeltPackNodes("");
  SaveProfilesIfDirty();
}

PlayedLocation* Game_Board::Create(const std::string& locationName, Orix::LoadingProgress& progress) {
  return new Game_Board(locationName, progress);
}

void Game_Board::SaveProgress() {
  SaveProfilesIfDirty();
}

void Game_Board::Draw(Stage::Graphics* g) {
  DrawSeamCaption(*this, g, Color(40, 30, 20, 255), Color(255, 255, 255, 255), name_);
}
