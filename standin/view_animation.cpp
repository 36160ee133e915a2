#include "standin/view_animation.h"

#include "standin/application.h"
#include "standin/run_loop.h"

namespace standin {
namespace {

// Slow at both ends, as the phone's default curve.
float easeInOut(float t) {
  return t * t * (3.0f - 2.0f * t);
}

}  // namespace

ViewAnimation::~ViewAnimation() {
  stop();
}

void ViewAnimation::start(std::vector<Step> steps, std::function<void()> done) {
  stop();
  steps_ = std::move(steps);
  done_ = std::move(done);
  current_ = 0;
  // The clock starts at the first turn of the run loop, as the phone's
  // animations start when their frame is first drawn: work done before that
  // turn (a web view starting its page) does not eat the animation.
  stepStarted_ = -1;
  running_ = true;
  if (!steps_.empty()) steps_.front().apply(0.0f);
  addRunLoopSource(this, [this] { return turn(); });
}

void ViewAnimation::stop() {
  if (!running_) return;
  running_ = false;
  removeRunLoopSource(this);
}

bool ViewAnimation::turn() {
  if (!running_) return false;
  const double now = uptimeSeconds();
  if (stepStarted_ < 0) stepStarted_ = now;
  while (current_ < steps_.size()) {
    const Step& step = steps_[current_];
    const double elapsed = now - stepStarted_;
    if (elapsed < step.seconds) {
      step.apply(easeInOut(static_cast<float>(elapsed / step.seconds)));
      return true;
    }
    step.apply(1.0f);
    stepStarted_ += step.seconds;
    current_ += 1;
  }
  stop();
  // The last call may let the animation's owner go: nothing of it is used after.
  std::function<void()> done = std::move(done_);
  if (done) done();
  return true;
}

}  // namespace standin
