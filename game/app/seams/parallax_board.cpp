/*
 * Runs a timed placeholder scene: updates advance the player, and once it has ended a ready,
 * auto-continuing board marks the scene completed and moves on.
 */
#include "game/app/seams/parallax_board.h"

#include "game/app/game_app.h"
#include "game/app/seams/seam_caption.h"

ParallaxBoard::ParallaxBoard(const std::string& name, bool autoContinue, float timeToSkip)
    : name_(name), autoContinue_(autoContinue), timeToSkip_(timeToSkip) {}

void ParallaxBoard::UpdateF(float elapsed) {
  // The player gets a hundredth of elapsed, so a total of 200 reaches its length of 2.0.
  if (running_ && player_.Update(elapsed * 0.01f)) {
    MarkDirty();
    return;
  }
  running_ = false;
  if (ready_ && autoContinue_ && !continued_) {
    // Set first, so later updates cannot ask for another scene.
    continued_ = true;
    GameApp* app = GameApp::Get();
    app->MarkCurrentSceneCompleted();
    app->GoToNextScene();
  }
  MarkDirty();
}

void ParallaxBoard::Draw(Stage::Graphics* g) {
  DrawSeamCaption(*this, g, Color(10, 12, 24, 255), Color(255, 255, 255, 255), name_);
}
