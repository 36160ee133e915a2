/*
 * Ties the app's abstract screen interfaces to the concrete screen classes. InstallScreens hands
 * the app a factory, whose methods build a screen, the music or the window frames when called. The
 * Shown functions go the other way: they take the view the app holds and cast it back to its
 * concrete class.
 */
#include "game/screens/screens_setup.h"

#include <memory>

#include "game/app/game_app.h"
#include "game/screens/app_music.h"
#include "game/screens/loading_screen.h"
#include "game/screens/main_screen.h"
#include "game/screens/message_window.h"
#include "game/screens/parallax_board.h"
#include "game/screens/title_screen.h"
#include "game/screens/window_frames.h"

namespace {

// It has no state: each call builds a new object and keeps no pointer to it. Screens are returned
// as raw pointers, music and frames in smart pointers.
class Screens : public ScreenMaker {
 public:
  TitleView* MakeTitle(TitleScreenHost* host) override { return new TitleScreen(host); }
  CutSceneView* MakeCutScene(const std::string& name, bool autoContinue, float time) override {
    return new ParallaxBoard(name, autoContinue, time);
  }
  MainMenuView* MakeMainMenu() override { return new MainScreen; }
  LoadingView* MakeLoading(const std::shared_ptr<LocationLoadingThread>& loader) override {
    return new LocationLoadingScreen(loader);
  }
  std::unique_ptr<GameMusic> MakeMusic(Stage::MusicInterface* music) override {
    return std::make_unique<AppMusic>(music);
  }
  std::shared_ptr<WindowFrames> MakeWindowFrames(ResourceManager& resources) override {
    return std::make_shared<WindowFrames>(resources);
  }
  MessageView* MakeMessage(const std::string& textKey) override { return new MessageWindow(textKey); }
};

}  // namespace

void InstallScreens(GameApp& app) {
  // The app takes ownership of the factory; no screen is built yet.
  app.SetScreenMaker(std::make_unique<Screens>());
}

TitleScreen* ShownTitleScreen(const GameApp& app) {
  // Gives null when the app holds no such view or one of another class, so callers must check. The
  // lookups below work alike.
  return dynamic_cast<TitleScreen*>(app.GetTitleScreen());
}

ParallaxBoard* ShownCutScene(const GameApp& app) {
  return dynamic_cast<ParallaxBoard*>(app.GetParallaxBoard());
}

MainScreen* ShownMainScreen(const GameApp& app) {
  return dynamic_cast<MainScreen*>(app.GetMainScreen());
}

LocationLoadingScreen* ShownLoadingScreen(const GameApp& app) {
  return dynamic_cast<LocationLoadingScreen*>(app.GetLoadingScreen());
}
