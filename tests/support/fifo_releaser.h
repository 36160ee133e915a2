// A guard for tests of code that must never wait on a named pipe: were an
// open of the pipe to wait for a writer (or a reader), one comes after a
// while and lets it go on, so that the test fails on what it then finds (and
// on the time taken) rather than hanging until its time limit.
#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <string>
#include <thread>

namespace al_test {

class FifoReleaser {
 public:
  explicit FifoReleaser(std::string path, std::chrono::seconds after = std::chrono::seconds(2))
      : thread_([path = std::move(path), after, finished = done_.get_future()]() mutable {
          // Every `after`, until the test is done: a reader for an open waiting
          // to write, a writer for one waiting to read (opened without waiting).
          while (finished.wait_for(after) != std::future_status::ready) {
            const int reader = open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
            const int writer = open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (writer >= 0) close(writer);
            if (reader >= 0) close(reader);
          }
        }) {}
  ~FifoReleaser() {
    done_.set_value();
    thread_.join();
  }
  FifoReleaser(const FifoReleaser&) = delete;
  FifoReleaser& operator=(const FifoReleaser&) = delete;

 private:
  std::promise<void> done_;
  std::thread thread_;
};

}  // namespace al_test
