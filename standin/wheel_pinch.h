// The desktop's wheel as two fingers: a notch away from the user spreads two
// fingers around the pointer (as a touch screen zooms in), a notch towards
// the user pinches them together. The platform keeps the fingers' places
// as it receives them and the game reads both when it takes each move, so
// the gesture is given out a step at a time: the host asks for the next one
// once the game has presented a frame.
#pragma once

#include "standin/host_input.h"

namespace standin {

class WheelPinch {
 public:
  // A touch of finger 0 or 1 at a window pixel.
  using Sink = void (*)(HostInput::Kind kind, int finger, float pixelX, float pixelY);

  // notches > 0 spread, < 0 pinch, around (x, y) in a window of the given
  // width; they add to what is still to do.
  void Wheel(int notches, float x, float y, int windowWidth);
  // Gives the next step of the gesture, if any: fingers down, moved or up.
  void Step(Sink sink);
  // Lifts the fingers now and forgets what was still to do (the mouse or a
  // real finger takes over).
  void Lift(Sink sink);

  bool FingersDown() const { return down_; }
  bool Idle() const { return !down_ && travel_ == 0.0f; }

 private:
  void Place(HostInput::Kind kind, Sink sink) const;

  bool down_ = false;
  float pointerX_ = 0.0f, pointerY_ = 0.0f;
  float centreX_ = 0.0f, centreY_ = 0.0f;
  float width_ = 0.0f;
  float apart_ = 0.0f;   // the fingers' distance now
  float target_ = 0.0f;  // ... at the end of this stroke
  float travel_ = 0.0f;  // spreading (+) or pinching (-) still to do
};

}  // namespace standin
