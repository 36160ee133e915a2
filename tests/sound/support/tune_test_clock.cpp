#include "tests/sound/support/tune_test_clock.h"

#include <chrono>
#include <thread>

namespace tunetest {

namespace {

// Bound of every real-time wait of the test side.
constexpr std::chrono::seconds kWaitBound{10};

constexpr std::chrono::microseconds kAutomaticPause{50};

}  // namespace

TestClock::TestClock(Mode mode, uint64_t startUs) : mMode(mode), mNowUs(startUs) {
  mClock.userData = this;
  mClock.nowUs = &TestClock::now;
  mClock.sleepUs = &TestClock::sleep;
  TUNE_OS_Time_SetClock(&mClock);
}

TestClock::~TestClock() {
  TUNE_OS_Time_SetClock(nullptr);
  std::unique_lock<std::mutex> lock(mMutex);
  mReleased = true;
  mChanged.notify_all();
  // Sleepers still read this object while they leave.
  mChanged.wait_for(lock, kWaitBound, [this] { return mSleepersWaiting == 0; });
}

uint64_t TestClock::now(void* self) {
  auto* clock = static_cast<TestClock*>(self);
  std::lock_guard<std::mutex> lock(clock->mMutex);
  if (clock->mTickUs && std::this_thread::get_id() == clock->mTickThread) {
    clock->mNowUs += clock->mTickUs;
    clock->mChanged.notify_all();
  }
  return clock->mNowUs;
}

void TestClock::sleep(void* self, uint64_t microseconds) {
  static_cast<TestClock*>(self)->sleepFor(microseconds);
}

uint64_t TestClock::nowUs() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mNowUs;
}

void TestClock::advanceUs(uint64_t microseconds) {
  std::lock_guard<std::mutex> lock(mMutex);
  mNowUs += microseconds;
  mChanged.notify_all();
}

void TestClock::setTickUs(uint64_t microseconds) {
  std::lock_guard<std::mutex> lock(mMutex);
  mTickUs = microseconds;
  mTickThread = std::this_thread::get_id();
}

void TestClock::setMode(Mode mode) {
  std::lock_guard<std::mutex> lock(mMutex);
  mMode = mode;
  mChanged.notify_all();
}

void TestClock::sleepFor(uint64_t microseconds) {
  std::unique_lock<std::mutex> lock(mMutex);
  ++mSleepsStarted;
  if (mMode == Mode::kAutomatic) {
    if (!mTickUs || std::this_thread::get_id() == mTickThread) mNowUs += microseconds;
    mChanged.notify_all();
    lock.unlock();
    // A thread that sleeps in a loop would otherwise spin: on a machine with
    // few cores it starves the test's own thread, which then waits on its
    // locks for minutes. A real pause, far shorter than any sleep asked for,
    // lets the other threads run; nothing of this object is touched after.
    std::this_thread::sleep_for(kAutomaticPause);
    return;
  }
  const uint64_t end = mNowUs + microseconds;
  ++mSleepersWaiting;
  mChanged.notify_all();
  mChanged.wait(lock, [&] { return mReleased || mMode == Mode::kAutomatic || mNowUs >= end; });
  --mSleepersWaiting;
  mChanged.notify_all();
}

uint64_t TestClock::sleepsStarted() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mSleepsStarted;
}

int TestClock::sleepersWaiting() const {
  std::lock_guard<std::mutex> lock(mMutex);
  return mSleepersWaiting;
}

bool TestClock::waitForSleeps(uint64_t count) const {
  std::unique_lock<std::mutex> lock(mMutex);
  return mChanged.wait_for(lock, kWaitBound, [&] { return mSleepsStarted >= count; });
}

bool TestClock::waitUntilNoSleepers() const {
  std::unique_lock<std::mutex> lock(mMutex);
  return mChanged.wait_for(lock, kWaitBound, [&] { return mSleepersWaiting == 0; });
}

}  // namespace tunetest
