// File callbacks for the sound system whose reads of one file the test can hold: while the gate is
// shut, a read of that file waits until it opens again, as a read from a slow device or a server
// that sends nothing would. Installed as the system's callbacks or as one sound's own.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <string>

#include "sound/core/tune.h"

namespace tunetest {

class ReadGate {
 public:
  // The one gate the callbacks below ask.
  static ReadGate& instance() {
    static ReadGate gate;
    return gate;
  }

  // Reads of the file at `path` wait from now on.
  void shut(const std::string& path) {
    std::lock_guard<std::mutex> lock(mMutex);
    mPath = path;
    mShut = true;
  }
  void open() {
    std::lock_guard<std::mutex> lock(mMutex);
    mShut = false;
    mChanged.notify_all();
  }
  // A read of the file at `path`: waits while the gate is shut for it (bounded, so that a test at
  // fault ends).
  void pass(const std::string& path) {
    std::unique_lock<std::mutex> lock(mMutex);
    if (!mShut || path != mPath) return;
    ++mWaiting;
    mChanged.notify_all();
    mChanged.wait_for(lock, std::chrono::minutes(1), [this] { return !mShut; });
    --mWaiting;
  }
  // Reads waiting at the gate now.
  int readers() {
    std::lock_guard<std::mutex> lock(mMutex);
    return mWaiting;
  }

 private:
  std::mutex mMutex;
  std::condition_variable mChanged;
  std::string mPath;
  bool mShut = false;
  int mWaiting = 0;
};

struct GatedFile {
  std::FILE* file = nullptr;
  std::string path;
};

// Opens a host path; its reads pass the gate.
inline TUNE_RESULT gatedOpen(const char* name, int, unsigned* fileSize, void** handle, void**) {
  std::FILE* file = name ? std::fopen(name, "rb") : nullptr;
  if (!file) return TUNE_ERR_FILE_NOTFOUND;
  std::fseek(file, 0, SEEK_END);
  *fileSize = static_cast<unsigned>(std::ftell(file));
  std::fseek(file, 0, SEEK_SET);
  *handle = new GatedFile{file, name};
  return TUNE_OK;
}

inline TUNE_RESULT gatedClose(void* handle, void*) {
  auto* gated = static_cast<GatedFile*>(handle);
  std::fclose(gated->file);
  delete gated;
  return TUNE_OK;
}

inline TUNE_RESULT gatedRead(void* handle, void* buffer, unsigned size, unsigned* bytesRead, void*) {
  auto* gated = static_cast<GatedFile*>(handle);
  ReadGate::instance().pass(gated->path);
  *bytesRead = static_cast<unsigned>(std::fread(buffer, 1, size, gated->file));
  return *bytesRead < size ? TUNE_ERR_FILE_EOF : TUNE_OK;
}

inline TUNE_RESULT gatedSeek(void* handle, unsigned position, void*) {
  return std::fseek(static_cast<GatedFile*>(handle)->file, position, SEEK_SET) == 0
             ? TUNE_OK
             : TUNE_ERR_FILE_COULDNOTSEEK;
}

}  // namespace tunetest
