// Work run on a thread of its own, so that a sound test can tell (within a bound) whether a call
// ends while a read is held, and let the read go when it does not.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

namespace tunetest {

class Helper {
 public:
  // Bound of every real-time wait for the work: only a fault makes a wait last that long.
  static constexpr std::chrono::milliseconds kBound{20000};

  explicit Helper(std::function<void()> work)
      : mStarted(std::chrono::steady_clock::now()), mThread([this, work = std::move(work)] {
          work();
          std::lock_guard<std::mutex> lock(mMutex);
          mDone = true;
          mTook = std::chrono::steady_clock::now() - mStarted;
          mChanged.notify_all();
        }) {}
  ~Helper() { mThread.join(); }
  Helper(const Helper&) = delete;
  Helper& operator=(const Helper&) = delete;

  // Only a fault makes the work last as long as the default bound.
  bool finishes(std::chrono::milliseconds bound = kBound) {
    std::unique_lock<std::mutex> lock(mMutex);
    return mChanged.wait_for(lock, bound, [this] { return mDone; });
  }
  // How long the work took, once it has finished.
  std::chrono::steady_clock::duration took() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mTook;
  }
  std::chrono::steady_clock::time_point started() const { return mStarted; }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  bool mDone = false;
  const std::chrono::steady_clock::time_point mStarted;
  std::chrono::steady_clock::duration mTook{};
  std::thread mThread;
};

}  // namespace tunetest
