// Limits under which the files a test writes cannot be written, for the
// span of one scope, as a disk with no room left or a process with every
// descriptor it may have open would have it. Whatever stands at a name is
// no such cause: a program clears what stands at its own temporary's name.
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <csignal>

namespace al_test {

// Not a byte past `bytes` may be written to any file: the write fails (as on
// a full disk) rather than the signal ending the test.
class NoRoomLeft {
 public:
  explicit NoRoomLeft(rlim_t bytes = 0) : handler_(std::signal(SIGXFSZ, SIG_IGN)) {
    getrlimit(RLIMIT_FSIZE, &before_);
    rlimit limit = before_;
    limit.rlim_cur = bytes;
    setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~NoRoomLeft() {
    setrlimit(RLIMIT_FSIZE, &before_);
    std::signal(SIGXFSZ, handler_);
  }
  NoRoomLeft(const NoRoomLeft&) = delete;
  NoRoomLeft& operator=(const NoRoomLeft&) = delete;

 private:
  rlimit before_{};
  void (*handler_)(int);
};

// No file may be opened beyond `spare` more descriptors: an open fails with
// "too many open files" (whatever the user's rights, root's too).
class NoDescriptorLeft {
 public:
  explicit NoDescriptorLeft(rlim_t spare = 0) {
    getrlimit(RLIMIT_NOFILE, &before_);
    const int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
    if (lowestFree >= 0) close(lowestFree);
    rlimit limit = before_;
    limit.rlim_cur = static_cast<rlim_t>(lowestFree < 0 ? 0 : lowestFree) + spare;
    setrlimit(RLIMIT_NOFILE, &limit);
  }
  ~NoDescriptorLeft() { setrlimit(RLIMIT_NOFILE, &before_); }
  NoDescriptorLeft(const NoDescriptorLeft&) = delete;
  NoDescriptorLeft& operator=(const NoDescriptorLeft&) = delete;

 private:
  rlimit before_{};
};

}  // namespace al_test
