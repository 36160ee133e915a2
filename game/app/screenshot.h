// A debugging switch: with AL_SCREENSHOT=<path.png> in the environment the
// game keeps one picture of the main menu, taken once the menu has been up
// for a while and its fade-in has ended, as a PNG of the logical screen
// size, and traces "screenshot: <path>". With AL_SCREENSHOT_CUTSCENE=<seconds>
// as well, the picture is of the first cut-scene instead, once it has played
// that long. The README's pictures are made so.
#pragma once

class CutSceneView;
class MainMenuView;

namespace Stage {
class DDInterface;
}

// With AL_RANDOM_SEED=<number> in the environment, the random draws of the
// engine and the game that otherwise start from the time (particles' births
// and frames, the tutorial picked) start from that number instead, as the
// framework's do (framework/random.h); without it they stay as they are.
// Called at start-up, before anything is drawn, and again as each scene
// shows: what a scene draws then depends on the frames since it showed, not
// on how many frames the scenes before it took on the machine.
void SeedRandomDrawsFromSetting();

// Called as each frame's drawing begins, while the display's framebuffer
// still holds the frame presented last; `mainScreen` and `cutScene` are null
// while the main menu or a cut-scene is not up.
void ScreenshotBeforeDraw(const MainMenuView* mainScreen, const CutSceneView* cutScene,
                          const Stage::DDInterface* display);
