#include "standin/wheel_pinch.h"

#include <algorithm>
#include <cmath>

namespace standin {
namespace {

// Sizes as parts of the window's width: a notch moves the fingers an eighth
// of it apart, a frame a sixteenth; the fingers stay between a twelfth and
// three quarters apart, a longer roll being given as several strokes.
constexpr float kNotch = 1.0f / 8.0f;
constexpr float kPerFrame = 1.0f / 16.0f;
constexpr float kClosest = 1.0f / 12.0f;
constexpr float kWidest = 3.0f / 4.0f;

}  // namespace

void WheelPinch::Wheel(int notches, float x, float y, int windowWidth) {
  if (notches == 0 || windowWidth <= 0) return;
  if (travel_ == 0.0f || std::signbit(travel_) != (notches < 0)) travel_ = 0.0f;
  width_ = static_cast<float>(windowWidth);
  travel_ += static_cast<float>(notches) * kNotch * width_;
  pointerX_ = x;
  pointerY_ = y;
}

void WheelPinch::Step(Sink sink) {
  if (!down_) {
    if (travel_ == 0.0f) return;
    const float closest = kClosest * width_, widest = kWidest * width_;
    const float stroke = std::clamp(travel_, closest - widest, widest - closest);
    travel_ -= stroke;
    apart_ = stroke > 0.0f ? closest : closest - stroke;
    target_ = stroke > 0.0f ? closest + stroke : closest;
    // Around the pointer, both fingers on the window.
    const float half = std::max(apart_, target_) / 2.0f + 1.0f;
    centreX_ = half < width_ - half ? std::clamp(pointerX_, half, width_ - half) : width_ / 2.0f;
    centreY_ = pointerY_;
    down_ = true;
    Place(HostInput::Kind::kTouchBegan, sink);
    return;
  }
  if (apart_ != target_) {
    const float step = kPerFrame * width_;
    apart_ = apart_ < target_ ? std::min(apart_ + step, target_) : std::max(apart_ - step, target_);
    Place(HostInput::Kind::kTouchMoved, sink);
    return;
  }
  down_ = false;
  Place(HostInput::Kind::kTouchEnded, sink);
}

void WheelPinch::Lift(Sink sink) {
  travel_ = 0.0f;
  if (!down_) return;
  down_ = false;
  Place(HostInput::Kind::kTouchEnded, sink);
}

void WheelPinch::Place(HostInput::Kind kind, Sink sink) const {
  const float left = centreX_ - apart_ / 2.0f, right = centreX_ + apart_ / 2.0f;
  // Finger 0 is the mouse's: it goes down first and up last, so that its
  // press and release frame the gesture (and the game sees the pinch end
  // before the press does); of a move the other finger goes first, so that
  // finger 0's move finds both in their new places.
  if (kind == HostInput::Kind::kTouchBegan) {
    sink(kind, 0, left, centreY_);
    sink(kind, 1, right, centreY_);
  } else {
    sink(kind, 1, right, centreY_);
    sink(kind, 0, left, centreY_);
  }
}

}  // namespace standin
