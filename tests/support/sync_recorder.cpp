/*
 * Both wrappers note their call in a shared list before handing it to the C library, so calls that
 * fail are listed too. The list exists only while a recorder lives; otherwise record() drops the
 * entry. One mutex guards the pointer and the list.
 */
#include "tests/support/sync_recorder.h"

#include <dlfcn.h>
#include <limits.h>
#include <unistd.h>

#include <cstdio>
#include <mutex>

namespace {

std::mutex recordLock;
std::vector<testsupport::SyncCall>* recording = nullptr;

void record(testsupport::SyncCall call) {
  std::lock_guard<std::mutex> hold(recordLock);
  if (recording) recording->push_back(std::move(call));
}

std::string pathOfDescriptor(int fd) {
  char link[64];
  std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
  char target[PATH_MAX];
  ssize_t length = readlink(link, target, sizeof target);
  // readlink writes no terminating zero, so its returned length bounds the string.
  return length < 0 ? std::string() : std::string(target, static_cast<size_t>(length));
}

template <typename Function>
Function next(const char* name) {
  // RTLD_NEXT searches past this program's own definition; finding the wrapper again would recurse
  // without end.
  return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

}  // namespace

extern "C" int fsync(int fd) {
  static const auto real = next<int (*)(int)>("fsync");
  record({"fsync", pathOfDescriptor(fd), ""});
  return real(fd);
}

extern "C" int rename(const char* from, const char* to) {
  static const auto real = next<int (*)(const char*, const char*)>("rename");
  record({"rename", from, to});
  return real(from, to);
}

namespace testsupport {

SyncRecorder::SyncRecorder() {
  std::lock_guard<std::mutex> hold(recordLock);
  recording = new std::vector<SyncCall>;
}

SyncRecorder::~SyncRecorder() {
  std::lock_guard<std::mutex> hold(recordLock);
  delete recording;
  // Nulled under the lock, so a later record() never touches the freed list.
  recording = nullptr;
}

std::vector<SyncCall> SyncRecorder::calls() const {
  std::lock_guard<std::mutex> hold(recordLock);
  return recording ? *recording : std::vector<SyncCall>{};
}

}  // namespace testsupport
