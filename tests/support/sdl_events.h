// SDL's own events of the desktop's mouse and of a touch screen, put on
// SDL's queue as the desktop gives them to a window: the mouse at a pixel
// of the window, a finger at a share of its width and height.
#pragma once

#include <SDL.h>

namespace test {

// The left button pressed or let go (the click of the series SDL counts it).
inline void PushMouseButton(Uint32 window, Uint32 type, int x, int y, Uint8 clicks = 1) {
  SDL_Event event{};
  event.type = type;
  event.button.windowID = window;
  event.button.button = SDL_BUTTON_LEFT;
  event.button.state = type == SDL_MOUSEBUTTONDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.button.clicks = clicks;
  event.button.x = x;
  event.button.y = y;
  SDL_PushEvent(&event);
}

// The pointer moved, with those buttons held.
inline void PushMouseMotion(Uint32 window, int x, int y, Uint32 buttons = SDL_BUTTON_LMASK) {
  SDL_Event event{};
  event.type = SDL_MOUSEMOTION;
  event.motion.windowID = window;
  event.motion.x = x;
  event.motion.y = y;
  event.motion.state = buttons;
  SDL_PushEvent(&event);
}

// A notch of the wheel, away from the user (1) or towards (-1), with the
// pointer at a pixel of the window.
inline void PushMouseWheel(Uint32 window, int x, int y, int notch) {
  SDL_Event event{};
  event.type = SDL_MOUSEWHEEL;
  event.wheel.windowID = window;
  event.wheel.y = notch;
  event.wheel.preciseY = static_cast<float>(notch);
  event.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
  event.wheel.mouseX = x;
  event.wheel.mouseY = y;
  SDL_PushEvent(&event);
}

// A touch screen's finger down, moved or up at a share of the window's
// width and height.
inline void PushFinger(Uint32 window, Uint32 type, SDL_FingerID finger, float x, float y) {
  SDL_Event event{};
  event.type = type;
  event.tfinger.windowID = window;
  event.tfinger.touchId = 1;
  event.tfinger.fingerId = finger;
  event.tfinger.x = x;
  event.tfinger.y = y;
  event.tfinger.pressure = type == SDL_FINGERUP ? 0.0f : 1.0f;
  SDL_PushEvent(&event);
}

}  // namespace test
