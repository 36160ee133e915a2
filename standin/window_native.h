// The native window behind the platform's one window: an SDL window with GL
// ES support. SDL's "offscreen" video driver is used when no display exists.
#pragma once

struct SDL_Window;

namespace standin {

struct NativeWindow {
  SDL_Window* sdl = nullptr;
  // Its size in pixels, what the views it shows are drawn onto.
  int pixelWidth = 0;
  int pixelHeight = 0;
  // A GL context has been made on it: from then on it keeps its SDL window.
  bool glContextMade = false;
};

// Creates a hidden window of the given size in pixels; null on failure (the
// reason is logged).
NativeWindow* windowCreate(int width, int height);
// Shows the window and gives it the input focus.
void windowShow(NativeWindow* window);
// Sets the window's size in pixels (its GL drawable size). Before a GL
// context is made on it, its GL surface takes the size too, whatever the
// video driver.
void windowSetPixelSize(NativeWindow* window, int width, int height);
void windowDestroy(NativeWindow* window);
// The refresh rate of the window's display in Hz, 0 when unknown.
int windowRefreshRate(NativeWindow* window);
// Sets the current GL context's swap interval; true when the display then
// waits for its refresh on each swap (never on the off-screen driver).
bool windowSetSwapInterval(NativeWindow* window, int interval);
// True when the window's own framebuffer still holds the presented frame
// after a swap, so that it can be read back as the last frame shown.
bool windowKeepsPixelsAfterSwap(NativeWindow* window);

}  // namespace standin
