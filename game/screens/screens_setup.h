// Installs the screens into the application (before it starts), and gives
// the screens the application shows by their own types.
#pragma once

class GameApp;
class LocationLoadingScreen;
class MainScreen;
class ParallaxBoard;
class TitleScreen;

void InstallScreens(GameApp& app);

// The screen of each kind the application shows now, or null.
TitleScreen* ShownTitleScreen(const GameApp& app);
ParallaxBoard* ShownCutScene(const GameApp& app);
MainScreen* ShownMainScreen(const GameApp& app);
LocationLoadingScreen* ShownLoadingScreen(const GameApp& app);
