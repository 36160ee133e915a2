// The kinds of File that supply bytes from a device: a disk path, a block of memory, the game's
// own file callbacks, or nothing at all (user-created sounds).
#pragma once

#include <cstdint>

#include "sound/core/tune.h"
#include "sound/core/tune_file.h"

namespace TUNE {

class DiskFile : public File {
 public:
  DiskFile() { mDeviceType = kDeviceDisk; }
  TUNE_RESULT reallyOpen(const void* name, uint32_t* fileSize) override;
  TUNE_RESULT reallyClose() override;
  TUNE_RESULT reallyRead(void* buffer, uint32_t size, uint32_t* bytesRead) override;
  TUNE_RESULT reallySeek(uint32_t position) override;

  void* mHandle = nullptr;
};

// Reads a caller's memory block; made with block size 0, so reads go straight to the caller. With
// mOwnCopy set before the open it reads a copy of the block taken at the open instead, so that a
// sound that reads while it plays (a stream) does not depend on the caller's memory afterwards.
class MemoryFile : public File {
 public:
  MemoryFile() { mDeviceType = kDeviceMemory; }
  TUNE_RESULT reallyOpen(const void* name, uint32_t* fileSize) override;
  TUNE_RESULT reallyClose() override;
  TUNE_RESULT reallyRead(void* buffer, uint32_t size, uint32_t* bytesRead) override;
  TUNE_RESULT reallySeek(uint32_t position) override;

  bool mOwnCopy = false;
  uint32_t mMemoryPosition = 0;
  const unsigned char* mMemory = nullptr;
  unsigned char* mCopy = nullptr;  // owned when mOwnCopy
};

// Reads through file callbacks: its own slots when given, else the system's.
class UserFile : public File {
 public:
  UserFile() { mDeviceType = kDeviceUser; }
  TUNE_RESULT reallyOpen(const void* name, uint32_t* fileSize) override;
  TUNE_RESULT reallyClose() override;
  TUNE_RESULT reallyRead(void* buffer, uint32_t size, uint32_t* bytesRead) override;
  TUNE_RESULT reallySeek(uint32_t position) override;
  TUNE_RESULT reallyCancel() override;
  TUNE_RESULT reallyAsyncRead(TUNE_ASYNCREADINFO* request) override;

  TUNE_FILE_OPENCALLBACK mOpen = nullptr;
  TUNE_FILE_CLOSECALLBACK mClose = nullptr;
  TUNE_FILE_READCALLBACK mRead = nullptr;
  TUNE_FILE_SEEKCALLBACK mSeek = nullptr;
  TUNE_FILE_ASYNCREADCALLBACK mAsyncRead = nullptr;
  TUNE_FILE_ASYNCCANCELCALLBACK mAsyncCancel = nullptr;
  void* mHandle = nullptr;
  void* mUserData = nullptr;

 private:
  TUNE_FILE_ASYNCREADCALLBACK asyncReadCallback() const;
};

// A file of nothing: reads count bytes without copying any.
class NullFile : public File {
 public:
  NullFile() { mDeviceType = kDeviceUser; }
  TUNE_RESULT reallyOpen(const void* name, uint32_t* fileSize) override;
  TUNE_RESULT reallyClose() override { return TUNE_OK; }
  TUNE_RESULT reallyRead(void* buffer, uint32_t size, uint32_t* bytesRead) override;
  TUNE_RESULT reallySeek(uint32_t position) override;

  uint32_t mNullPosition = 0;
};

}  // namespace TUNE
