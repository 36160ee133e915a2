#include "standin/key_codes.h"

#include <SDL.h>

namespace standin {
namespace {

struct PlaceCode {
  SDL_Scancode place;
  int code;
};

// The keys outside the runs below, by their place.
constexpr PlaceCode kPlaceCodes[] = {
    {SDL_SCANCODE_0, '0'},           {SDL_SCANCODE_BACKSPACE, kKeyCodeBackspace},
    {SDL_SCANCODE_TAB, 9},           {SDL_SCANCODE_RETURN, kKeyCodeReturn},
    {SDL_SCANCODE_KP_ENTER, kKeyCodeReturn},
    {SDL_SCANCODE_LSHIFT, 16},       {SDL_SCANCODE_RSHIFT, 16},
    {SDL_SCANCODE_LCTRL, 17},        {SDL_SCANCODE_RCTRL, 17},
    {SDL_SCANCODE_LALT, 18},         {SDL_SCANCODE_RALT, 18},
    {SDL_SCANCODE_PAUSE, 19},        {SDL_SCANCODE_CAPSLOCK, 20},
    {SDL_SCANCODE_ESCAPE, 27},       {SDL_SCANCODE_SPACE, 32},
    {SDL_SCANCODE_PAGEUP, 33},       {SDL_SCANCODE_PAGEDOWN, 34},
    {SDL_SCANCODE_END, 35},          {SDL_SCANCODE_HOME, 36},
    {SDL_SCANCODE_LEFT, 37},         {SDL_SCANCODE_UP, 38},
    {SDL_SCANCODE_RIGHT, 39},        {SDL_SCANCODE_DOWN, 40},
    {SDL_SCANCODE_SELECT, 41},       {SDL_SCANCODE_EXECUTE, 43},
    {SDL_SCANCODE_PRINTSCREEN, 44},  {SDL_SCANCODE_INSERT, 45},
    {SDL_SCANCODE_DELETE, 46},       {SDL_SCANCODE_HELP, 47},
    {SDL_SCANCODE_SEMICOLON, ';'},   {SDL_SCANCODE_EQUALS, '='},
    {SDL_SCANCODE_LGUI, 91},         {SDL_SCANCODE_RGUI, 92},
    {SDL_SCANCODE_APPLICATION, 93},  {SDL_SCANCODE_KP_0, 96},
    {SDL_SCANCODE_KP_MULTIPLY, 106}, {SDL_SCANCODE_KP_PLUS, 107},
    {SDL_SCANCODE_KP_MINUS, 109},    {SDL_SCANCODE_KP_PERIOD, 110},
    {SDL_SCANCODE_KP_DIVIDE, 111},   {SDL_SCANCODE_NUMLOCKCLEAR, 144},
    {SDL_SCANCODE_SCROLLLOCK, 145},  {SDL_SCANCODE_COMMA, 188},
    {SDL_SCANCODE_MINUS, 189},       {SDL_SCANCODE_PERIOD, 190},
    {SDL_SCANCODE_SLASH, 191},       {SDL_SCANCODE_GRAVE, 192},  // the "~" key
    {SDL_SCANCODE_LEFTBRACKET, '[' + 128},
    {SDL_SCANCODE_BACKSLASH, '\\' + 128},
    {SDL_SCANCODE_NONUSHASH, '\\' + 128},
    {SDL_SCANCODE_RIGHTBRACKET, ']' + 128},
    {SDL_SCANCODE_APOSTROPHE, 222},  {SDL_SCANCODE_NONUSBACKSLASH, 226},
};

// The keys that keep their code whatever the layout, by their place.
int codeOfPlace(int scancode) {
  const struct {
    SDL_Scancode first, last;
    int code;
  } runs[] = {{SDL_SCANCODE_A, SDL_SCANCODE_Z, 'A'},     {SDL_SCANCODE_1, SDL_SCANCODE_9, '1'},
              {SDL_SCANCODE_F1, SDL_SCANCODE_F12, 112},  {SDL_SCANCODE_F13, SDL_SCANCODE_F24, 124},
              {SDL_SCANCODE_KP_1, SDL_SCANCODE_KP_9, 97}};
  for (const auto& run : runs) {
    if (scancode >= run.first && scancode <= run.last) return run.code + (scancode - run.first);
  }
  for (const PlaceCode& key : kPlaceCodes) {
    if (key.place == scancode) return key.code;
  }
  return 0;
}

}  // namespace

int keyCodeOf(int sdlKeycode, int sdlScancode) {
  // A letter is the letter the layout gives; a layout without latin letters
  // gives the one of the key's place.
  if (sdlKeycode >= SDLK_a && sdlKeycode <= SDLK_z) return 'A' + (sdlKeycode - SDLK_a);
  return codeOfPlace(sdlScancode);
}

bool keyTypes(int sdlKeycode, unsigned modifiers) {
  if ((modifiers & (KMOD_CTRL | KMOD_ALT | KMOD_GUI)) != 0) return false;
  // The keypad's keys type their digit or sign.
  constexpr SDL_Keycode kKeypadTyping[] = {SDLK_KP_0,      SDLK_KP_1,      SDLK_KP_2,        SDLK_KP_3,
                                           SDLK_KP_4,      SDLK_KP_5,      SDLK_KP_6,        SDLK_KP_7,
                                           SDLK_KP_8,      SDLK_KP_9,      SDLK_KP_PERIOD,   SDLK_KP_DIVIDE,
                                           SDLK_KP_MULTIPLY, SDLK_KP_MINUS, SDLK_KP_PLUS};
  for (SDL_Keycode key : kKeypadTyping) {
    if (key == sdlKeycode) return true;
  }
  // Other keys without a character of their own carry their place's mark;
  // return, backspace, tab, escape and delete are control characters.
  if ((sdlKeycode & SDLK_SCANCODE_MASK) != 0) return false;
  return sdlKeycode >= ' ' && sdlKeycode != SDLK_DELETE;
}

}  // namespace standin
