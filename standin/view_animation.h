// Animations of the host's views: steps of given lengths run one after the
// other on the run loop, each told how far it has come (0 to 1, eased in and
// out) on every turn, and a last call once the final step is through.
#pragma once

#include <functional>
#include <vector>

namespace standin {

class ViewAnimation {
 public:
  struct Step {
    double seconds;
    std::function<void(float progress)> apply;
  };

  ViewAnimation() = default;
  ~ViewAnimation();
  ViewAnimation(const ViewAnimation&) = delete;
  ViewAnimation& operator=(const ViewAnimation&) = delete;

  // Replaces a running animation (which ends where it is, without its last call).
  void start(std::vector<Step> steps, std::function<void()> done = {});
  // Ends the animation where it is; its last call is not made.
  void stop();
  bool running() const { return running_; }

 private:
  bool turn();

  std::vector<Step> steps_;
  std::function<void()> done_;
  size_t current_ = 0;
  double stepStarted_ = 0;
  bool running_ = false;
};

}  // namespace standin
