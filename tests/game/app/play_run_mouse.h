// A desktop mouse for the scripted player: SDL button, motion and wheel
// events put on SDL's queue one a frame, as a person's hand gives them (or
// a few at once, as a quick hand does: no frame between them), which the
// stand-in turns into touches (a press with Ctrl held adds the
// mirrored second finger; the wheel spreads or pinches two fingers around
// the pointer). Points are the game's screen's; the events give them in the
// window's pixels. The program must take its input from SDL.
#pragma once

#include <SDL.h>

#include <cstdlib>
#include <deque>

#include "game/app/screen_size.h"
#include "tests/support/sdl_events.h"

namespace playrun {

// The program's one window.
inline Uint32 ProgramWindowId() {
  for (Uint32 id = 1; id < 64; ++id) {
    if (SDL_GetWindowFromID(id) != nullptr) return id;
  }
  return 0;
}

class DesktopMouse {
 public:
  // A left click at a point of the screen.
  void Click(int x, int y) {
    steps_.push_back({SDL_MOUSEBUTTONDOWN, x, y, false});
    steps_.push_back({SDL_MOUSEBUTTONUP, x, y, false});
  }

  // Left button down at from, moved to `to` in steps, let go there; with ctrl
  // the press is made with Ctrl held.
  void Drag(int fromX, int fromY, int toX, int toY, int steps, bool ctrl) {
    steps_.push_back({SDL_MOUSEBUTTONDOWN, fromX, fromY, ctrl});
    for (int i = 1; i <= steps; ++i)
      steps_.push_back(
          {SDL_MOUSEMOTION, fromX + (toX - fromX) * i / steps, fromY + (toY - fromY) * i / steps, false});
    steps_.push_back({SDL_MOUSEBUTTONUP, toX, toY, false});
  }

  // Left button down at from, moved to `to` in steps one a frame, and let go
  // there while still moving: the last move and the release come together,
  // with no frame between them.
  void Stroke(int fromX, int fromY, int toX, int toY, int steps) {
    Drag(fromX, fromY, toX, toY, steps, false);
    steps_[steps_.size() - 2].withNext = true;
  }

  // The held button moved to a point of the screen (a frame of its own).
  void Move(int x, int y) { steps_.push_back({SDL_MOUSEMOTION, x, y, false}); }

  // The held button moved to a point of the screen and let go there, with no frame
  // between the move and the release.
  void MoveAndRelease(int x, int y) {
    steps_.push_back({SDL_MOUSEMOTION, x, y, false, 0, true});
    Release(x, y);
  }

  // A double click at a point of the screen, a step a frame: a press, its release,
  // the second press (SDL counts it the second click) and its release.
  void DoubleClick(int x, int y) {
    Click(x, y);
    SecondClick(x, y);
  }

  // The second click of a double click alone (its first came before).
  void SecondClick(int x, int y) {
    Click(x, y);
    steps_[steps_.size() - 2].clicks = 2;
    steps_.back().clicks = 2;
  }

  // A series of clicks at a point of the screen, a step a frame: SDL counts each
  // press and its release the click of the series it is (a double click's
  // second 2, a triple click's third 3).
  void Clicks(int x, int y, int count) {
    for (Uint8 click = 1; click <= count; ++click) {
      Click(x, y);
      steps_[steps_.size() - 2].clicks = click;
      steps_.back().clicks = click;
    }
  }

  // A quick click at a point of the screen: the press and the release together,
  // with no frame between them.
  void QuickClick(int x, int y) {
    Click(x, y);
    steps_[steps_.size() - 2].withNext = true;
  }

  // The button pressed, or let go, at a point of the screen (a press held meanwhile).
  void Press(int x, int y) { steps_.push_back({SDL_MOUSEBUTTONDOWN, x, y, false}); }
  void Release(int x, int y) { steps_.push_back({SDL_MOUSEBUTTONUP, x, y, false}); }

  // The wheel turned by notches with the pointer at a point of the screen: away
  // from the user (positive) or towards.
  void Wheel(int x, int y, int notches) {
    for (int i = 0; i < std::abs(notches); ++i)
      steps_.push_back({SDL_MOUSEWHEEL, x, y, false, notches > 0 ? 1 : -1});
  }

  // The same with every notch in one frame, as a quick roll gives them.
  void WheelAtOnce(int x, int y, int notches) {
    Wheel(x, y, notches);
    for (size_t i = steps_.size() - static_cast<size_t>(std::abs(notches)); i + 1 < steps_.size(); ++i)
      steps_[i].withNext = true;
  }

  // Two fingers of a touch screen (SDL's finger events) down at two window
  // points, the second a frame after the first; each moved away from the
  // other in three frames by `spread` pixels a frame; then both up.
  void TwoFingers(int x0, int y0, int x1, int y1, int spread) {
    steps_.push_back({SDL_FINGERDOWN, x0, y0, false, 0, false, 1, 0});
    steps_.push_back({SDL_FINGERDOWN, x1, y1, false, 0, false, 1, 1});
    for (int i = 1; i <= 3; ++i) {
      steps_.push_back({SDL_FINGERMOTION, x1 + spread * i, y1, false, 0, true, 1, 1});
      steps_.push_back({SDL_FINGERMOTION, x0 - spread * i, y0, false, 0, false, 1, 0});
    }
    steps_.push_back({SDL_FINGERUP, x1 + spread * 3, y1, false, 0, true, 1, 1});
    steps_.push_back({SDL_FINGERUP, x0 - spread * 3, y0, false, 0, false, 1, 0});
  }

  bool Busy() const { return !steps_.empty(); }

  // Whether the last PushNext put a button press on the queue: the program's
  // next event pump takes it.
  bool PressPushed() const { return pressPushed_; }

  // Puts the next event on SDL's queue (and those that come with it); the
  // program's next event pump takes them.
  void PushNext() {
    bool more = true;
    pressPushed_ = false;
    while (more && !steps_.empty()) {
      more = steps_.front().withNext;
      pressPushed_ = pressPushed_ || steps_.front().type == SDL_MOUSEBUTTONDOWN;
      PushStep(steps_.front());
      steps_.pop_front();
    }
  }

 private:
  struct Step {
    Uint32 type;
    int x, y;
    bool ctrl;
    int notch = 0;          // a wheel step: +1 away from the user, -1 towards
    bool withNext = false;  // the next step comes in the same frame
    Uint8 clicks = 1;       // a press or release: the click of the series SDL counts it
    int finger = 0;         // a touch screen's finger: which
  };

  // A point of the game's screen in the window's pixels: the game's screen
  // fills the window.
  static int WindowX(int x) { return x * WindowWidth() / ScreenSize::width; }
  static int WindowY(int y) { return y * WindowWidth() / ScreenSize::width; }
  static int WindowWidth() {
    int width = ScreenSize::width, height = ScreenSize::height;
    if (SDL_Window* window = SDL_GetWindowFromID(ProgramWindowId())) SDL_GetWindowSize(window, &width, &height);
    return width;
  }

  static void PushStep(const Step& step) {
    SDL_SetModState(step.ctrl ? KMOD_LCTRL : KMOD_NONE);
    const Uint32 window = ProgramWindowId();
    if (step.type == SDL_FINGERDOWN || step.type == SDL_FINGERMOTION || step.type == SDL_FINGERUP) {
      test::PushFinger(window, step.type, 100 + step.finger,
                       static_cast<float>(step.x) / static_cast<float>(ScreenSize::width),
                       static_cast<float>(step.y) / static_cast<float>(ScreenSize::height));
    } else if (step.type == SDL_MOUSEWHEEL) {
      test::PushMouseWheel(window, WindowX(step.x), WindowY(step.y), step.notch);
    } else if (step.type == SDL_MOUSEMOTION) {
      test::PushMouseMotion(window, WindowX(step.x), WindowY(step.y));
    } else {
      test::PushMouseButton(window, step.type, WindowX(step.x), WindowY(step.y), step.clicks);
    }
  }

  std::deque<Step> steps_;
  bool pressPushed_ = false;
};

}  // namespace playrun
