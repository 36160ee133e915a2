/*
 * Draws a ring of spokes into a pixel picture and turns it by repainting from a run loop source.
 * Starting registers advance() as that source; once a step's time has passed it moves step_ on,
 * and paint() redraws the whole ring from step_ and the style. The source is registered under the
 * view's address, so both stopping and destruction remove it.
 */
#include "standin/activity_indicator.h"

#include <cmath>

#include "standin/application.h"
#include "standin/canvas.h"
#include "standin/device.h"
#include "standin/run_loop.h"

namespace standin {
namespace {

constexpr float kLargeSize = 37.0f;
constexpr float kSmallSize = 20.0f;
// Spokes run from this share of the radius to the rim, this share of the size thick.
constexpr float kSpokeStart = 0.45f;
constexpr float kSpokeWidth = 0.09f;
// The spokes behind the brightest fade to this opacity.
constexpr float kDimmest = 0.25f;
constexpr float kPi = 3.14159265f;

}  // namespace

ActivityIndicatorView::ActivityIndicatorView(Style style, Point origin)
    : PixelView(Rect{origin.x, origin.y, sizeOf(style), sizeOf(style)}), style_(style) {
  setTranslucent(true);
  setHidden(true);
  paint();
}

ActivityIndicatorView::~ActivityIndicatorView() {
  // The source holds a bare pointer to this view, so it must not outlive it.
  removeRunLoopSource(this);
}

float ActivityIndicatorView::sizeOf(Style style) {
  return style == Style::kWhiteLarge ? kLargeSize : kSmallSize;
}

void ActivityIndicatorView::startAnimating() {
  // Starting again while animating keeps the one source and its timing.
  if (!animating_) {
    animating_ = true;
    stepStarted_ = uptimeSeconds();
    addRunLoopSource(this, [this] { return advance(); });
  }
  setHidden(false);
}

void ActivityIndicatorView::stopAnimating() {
  if (animating_) {
    animating_ = false;
    removeRunLoopSource(this);
  }
  if (hidesWhenStopped_) setHidden(true);
}

void ActivityIndicatorView::setHidesWhenStopped(bool hides) {
  hidesWhenStopped_ = hides;
  // While animating, the choice is only remembered; stopAnimating applies it.
  if (!animating_) setHidden(hides);
}

bool ActivityIndicatorView::advance() {
  const double now = uptimeSeconds();
  if (now - stepStarted_ < kStepSeconds) return false;
  const auto steps = static_cast<int>((now - stepStarted_) / kStepSeconds);
  // Advancing by whole steps keeps the remainder: a call 0.2 s late moves 2 steps (0.167 s) and
  // leaves 0.033 s towards the next.
  stepStarted_ += steps * kStepSeconds;
  step_ = (step_ + steps) % kSpokes;
  paint();
  return true;
}

void ActivityIndicatorView::paint() {
  const float size = frame().width;
  Canvas canvas(size, size, mainScreenScale());
  const Colour base = style_ == Style::kGray ? Colour{0.5f, 0.5f, 0.5f, 1.0f} : Colour{1.0f, 1.0f, 1.0f, 1.0f};
  const float centre = size / 2;
  const float rim = centre - kSpokeWidth * size / 2;
  for (int spoke = 0; spoke < kSpokes; ++spoke) {
    const float angle = 2 * kPi * static_cast<float>(spoke) / kSpokes;
    const float dx = std::sin(angle), dy = -std::cos(angle);
    // Spokes just passed by the brightest one fade out behind it.
    const int behind = (step_ - spoke + kSpokes) % kSpokes;
    Colour colour = base;
    // With step_ at 2, spoke 2 gets 1.0, spoke 1 about 0.93, and spoke 3, 11 behind, 0.25.
    colour.alpha = 1.0f - (1.0f - kDimmest) * static_cast<float>(behind) / (kSpokes - 1);
    canvas.fillSpoke({centre + dx * rim * kSpokeStart, centre + dy * rim * kSpokeStart}, {centre + dx * rim, centre + dy * rim},
                     kSpokeWidth * size, colour);
  }
  const int width = canvas.pixelWidth(), height = canvas.pixelHeight();
  setPixels(canvas.take(), width, height);
}

}  // namespace standin
