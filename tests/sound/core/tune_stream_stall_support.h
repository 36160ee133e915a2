// Shared by the tests of streams whose reads stall: frames that tell their place, a network reply
// that holds its connection after the start of a WAV, and a thread that runs one call so that the
// test can tell, within a bound, whether it ends while a read is held.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_http_server.h"

namespace tunetest {

// The rate of the streams these tests write.
constexpr int kStallRate = 24000;

// Stereo frames that tell their place: frame i holds 1 + i % 30000 and 1 + i / 30000, so that no
// two frames are alike and none is silent.
inline std::vector<int16_t> numberedFrames(int frames) {
  std::vector<int16_t> samples;
  for (int i = 0; i < frames; ++i) {
    samples.push_back(static_cast<int16_t>(1 + i % 30000));
    samples.push_back(static_cast<int16_t>(1 + i / 30000));
  }
  return samples;
}

// A server's reply that sends the start of a long WAV (a second and a quarter of it) and then holds
// the connection until the test releases it.
inline TestHttpServer::Reply heldWavReply() {
  const std::vector<uint8_t> wav = pcm16Wav(numberedFrames(10 * kStallRate), 2, kStallRate);
  constexpr size_t kSent = 44 + 120000;
  return {"HTTP/1.1 200 OK\r\n\r\n" + std::string(wav.begin(), wav.begin() + kSent), false, true};
}

// Runs `work` on a thread of its own, so that the test can tell (within a bound) whether it ends
// while a read is held, and let the read go when it does not.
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
