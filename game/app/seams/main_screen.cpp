/*
 * Fills the logical screen with a captioned placeholder; a release anywhere on it closes the
 * screen through the application and then asks for the next scene.
 */
#include "game/app/seams/main_screen.h"

#include "game/app/game_app.h"
#include "game/app/screen_size.h"
#include "game/app/seams/seam_caption.h"

namespace {
constexpr char kCaption[] = "Main menu - tap to play";
}

MainScreen::MainScreen() {
  Resize(0, 0, ScreenSize::width, ScreenSize::height);
}

void MainScreen::Draw(Stage::Graphics* g) {
  DrawSeamCaption(*this, g, Color(30, 22, 12, 255), Color(255, 220, 160, 255), kCaption);
}

void MainScreen::MouseUp(int, int) {
  GameApp* app = GameApp::Get();
  app->CloseMainScreen();
  app->GoToNextScene();
}
