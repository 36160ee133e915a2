// A debugging switch: with AL_SCREENSHOT=<path.png> in the environment the
// game keeps one picture of the main menu, taken once the menu has been up
// for a while and its fade-in has ended, as a PNG of the logical screen
// size, and traces "screenshot: <path>". The README's picture is made so.
#pragma once

class MainScreen;

namespace Stage {
class DDInterface;
}

// Called as each frame's drawing begins, while the display's framebuffer
// still holds the frame presented last; `mainScreen` is null while the main
// menu is not up.
void ScreenshotBeforeDraw(const MainScreen* mainScreen, const Stage::DDInterface* display);
