// The desktop's keyboard for the scripted player: SDL key and text events
// put on SDL's queue, as SDL gives them; the program must take its input
// from SDL.
#pragma once

#include <SDL.h>

#include <string>

#include "tests/game/app/play_run_mouse.h"

namespace playrun {

// A key of the desktop's keyboard pressed or let go, as SDL gives it.
inline void PushKey(Uint32 type, SDL_Keycode key, Uint16 modifiers) {
  SDL_Event event{};
  event.type = type;
  event.key.windowID = ProgramWindowId();
  event.key.state = type == SDL_KEYDOWN ? SDL_PRESSED : SDL_RELEASED;
  event.key.keysym.sym = key;
  event.key.keysym.scancode = SDL_GetScancodeFromKey(key);
  event.key.keysym.mod = modifiers;
  SDL_PushEvent(&event);
}

// A word typed: each letter's key pressed, its text, its key let go.
inline void PushTyped(const std::string& word) {
  for (char letter : word) {
    PushKey(SDL_KEYDOWN, static_cast<SDL_Keycode>(letter), KMOD_NONE);
    SDL_Event text{};
    text.type = SDL_TEXTINPUT;
    text.text.windowID = ProgramWindowId();
    text.text.text[0] = letter;
    SDL_PushEvent(&text);
    PushKey(SDL_KEYUP, static_cast<SDL_Keycode>(letter), KMOD_NONE);
  }
}

}  // namespace playrun
