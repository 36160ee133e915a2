// A hand for the scripted player while the game is held (a social dialog
// stands, and the game takes no frame until it has gone): its steps are
// taken from the host's run loop, which turns meanwhile, one a turn of a
// short timer, each once what it waits for is there. A step puts SDL's own
// events on SDL's queue, as the desktop gives them.
#pragma once

#include <SDL.h>

#include <deque>
#include <functional>
#include <utility>

#include "standin/run_loop.h"
#include "tests/game/app/play_run_mouse.h"
#include "tests/support/sdl_events.h"

namespace playrun {

class HostHand {
 public:
  using Ready = std::function<bool()>;
  using Act = std::function<void()>;

  HostHand() = default;
  HostHand(const HostHand&) = delete;
  HostHand& operator=(const HostHand&) = delete;
  ~HostHand() { Stop(); }

  // A step taken as soon as `ready` answers true (null: at once).
  void Then(Ready ready, Act act) { steps_.push_back({std::move(ready), std::move(act)}); }
  // Takes the steps given; `watch` is called every turn until Stop.
  void Start(Act watch) {
    if (timer_ != 0) standin::cancelTimer(timer_);
    watch_ = std::move(watch);
    timer_ = standin::scheduleTimer(kTurnSeconds, [this] { Turn(); });
  }
  // Forgets the steps not taken yet.
  void Stop() {
    if (timer_ != 0) standin::cancelTimer(timer_);
    timer_ = 0;
    steps_.clear();
    watch_ = nullptr;
  }
  bool Done() const { return steps_.empty(); }

  // The mouse's left button at a window point, as a press (the click of the
  // series SDL counts it), a move of it held, or its release.
  static void Button(Uint32 type, int x, int y, Uint8 clicks = 1) {
    test::PushMouseButton(ProgramWindowId(), type, x, y, clicks);
  }
  static void Motion(int x, int y) { test::PushMouseMotion(ProgramWindowId(), x, y); }
  // A notch of the wheel with the pointer at a window point.
  static void WheelNotch(int x, int y) { test::PushMouseWheel(ProgramWindowId(), x, y, 1); }
  // A touch screen's finger (not the mouse's) down or up at a window point.
  static void Finger(Uint32 type, int x, int y) {
    int width = 1, height = 1;
    if (SDL_Window* window = SDL_GetWindowFromID(ProgramWindowId()))
      SDL_GetWindowSize(window, &width, &height);
    test::PushFinger(ProgramWindowId(), type, 101, static_cast<float>(x) / static_cast<float>(width),
                     static_cast<float>(y) / static_cast<float>(height));
  }

 private:
  // Longer than a turn of the host's run loop: each step's events are
  // taken in a turn of their own.
  static constexpr double kTurnSeconds = 0.02;

  struct Step {
    Ready ready;
    Act act;
  };

  void Turn() {
    timer_ = standin::scheduleTimer(kTurnSeconds, [this] { Turn(); });
    if (watch_) watch_();
    if (steps_.empty() || (steps_.front().ready && !steps_.front().ready())) return;
    const Act act = std::move(steps_.front().act);
    steps_.pop_front();
    if (act) act();
  }

  std::deque<Step> steps_;
  Act watch_;
  standin::TimerId timer_ = 0;
};

}  // namespace playrun
