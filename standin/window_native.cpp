#include "standin/window_native.h"

#include <SDL.h>

#include <cstdio>
#include <cstdlib>

#include "standin/sdl_host.h"

namespace standin {

namespace {
// Without a display SDL would first try Wayland and complain; go straight to
// the off-screen driver. The hint's default priority leaves SDL_VIDEODRIVER in
// the environment in charge.
void ChooseVideoDriver() {
  if (std::getenv("DISPLAY") || std::getenv("WAYLAND_DISPLAY")) return;
  SDL_SetHintWithPriority(SDL_HINT_VIDEODRIVER, "offscreen", SDL_HINT_DEFAULT);
}

bool VideoDriverIs(const char* name) {
  const char* driver = SDL_GetCurrentVideoDriver();
  return driver && SDL_strcmp(driver, name) == 0;
}

constexpr char kTitle[] = "AmberLantern";
constexpr Uint32 kFlags = SDL_WINDOW_OPENGL | SDL_WINDOW_HIDDEN;

// The off-screen driver gives a window its GL surface as it is made, at
// that size, and keeps it whatever size the window is given later: frames
// of the new size would show cut to a corner of the old one.
bool SurfaceKeepsItsFirstSize() {
  return VideoDriverIs("offscreen");
}
}  // namespace

NativeWindow* windowCreate(int width, int height) {
  ChooseVideoDriver();
  if (!sdlHostStart()) {
    std::fprintf(stderr, "[window] SDL video: %s\n", SDL_GetError());
    return nullptr;
  }
  // OpenGL ES 1.1: SDL loads the system's EGL and GL ES libraries for it.
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_ES);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, 1);
  SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
  SDL_Window* sdl =
      SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, kFlags);
  if (!sdl) {
    std::fprintf(stderr, "[window] SDL_CreateWindow: %s\n", SDL_GetError());
    return nullptr;
  }
  NativeWindow* window = new NativeWindow;
  window->sdl = sdl;
  window->pixelWidth = width;
  window->pixelHeight = height;
  return window;
}

void windowShow(NativeWindow* window) {
  if (!window) return;
  SDL_ShowWindow(window->sdl);
  SDL_RaiseWindow(window->sdl);
}

void windowSetPixelSize(NativeWindow* window, int width, int height) {
  if (!window) return;
  int oldWidth = 0, oldHeight = 0;
  SDL_GetWindowSize(window->sdl, &oldWidth, &oldHeight);
  if (oldWidth == width && oldHeight == height) return;
  window->pixelWidth = width;
  window->pixelHeight = height;
  // Where the surface keeps its first size, a window that no GL context
  // draws into yet is made again at the new size, shown if it was.
  if (SurfaceKeepsItsFirstSize() && !window->glContextMade) {
    if (SDL_Window* remade =
            SDL_CreateWindow(kTitle, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED, width, height, kFlags)) {
      const bool shown = (SDL_GetWindowFlags(window->sdl) & SDL_WINDOW_HIDDEN) == 0;
      SDL_DestroyWindow(window->sdl);
      window->sdl = remade;
      if (shown) windowShow(window);
      return;
    }
  }
  SDL_SetWindowSize(window->sdl, width, height);
}

void windowDestroy(NativeWindow* window) {
  if (!window) return;
  SDL_DestroyWindow(window->sdl);
  delete window;
}

int windowRefreshRate(NativeWindow* window) {
  if (!window) return 0;
  SDL_DisplayMode mode{};
  const int display = SDL_GetWindowDisplayIndex(window->sdl);
  if (display < 0 || SDL_GetCurrentDisplayMode(display, &mode) != 0) return 0;
  return mode.refresh_rate;
}

bool windowSetSwapInterval(NativeWindow* window, int interval) {
  if (!window) return false;
  const bool accepted = SDL_GL_SetSwapInterval(interval) == 0;
  // The off-screen driver draws into a buffer that no display ever shows.
  const bool offscreen = VideoDriverIs("offscreen") || VideoDriverIs("dummy");
  return accepted && !offscreen && interval > 0;
}

bool windowKeepsPixelsAfterSwap(NativeWindow* window) {
  // The off-screen driver's surface is a single buffer; a display's back
  // buffer is undefined once swapped.
  return window && VideoDriverIs("offscreen");
}

}  // namespace standin
