// The background thread that refills the double buffers of streamed files. One shared thread serves
// every local stream; a network stream gets a thread of its own that dies with it.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_result.h"
#include "sound/core/tune_thread.h"

struct TUNE_OS_CRITICALSECTION;

namespace TUNE {

class File;

class FileThread {
 public:
  static constexpr int kPriority = 1;
  static constexpr unsigned kStackSize = 8192;
  static constexpr int kPeriodMs = 10;

  FileThread() { mNode.mNodeData = this; }
  FileThread(const FileThread&) = delete;
  FileThread& operator=(const FileThread&) = delete;

  // The thread that serves the file with that name: an own thread for "http://" names, else the
  // shared local one (made on first use).
  static TUNE_RESULT getFileThread(const char* name, FileThread** out);
  // Releases every file thread (the library's global release).
  static TUNE_RESULT shutdown();

  TUNE_RESULT start(uint32_t deviceType, bool owned);
  // Leaves the global list, stops the thread and frees the object.
  TUNE_RESULT release();
  // Puts the file at the head of the list of files to refill.
  void addFile(File* file);
  // Takes the file out of the list, moving the walk's cursor on when it pointed at it.
  void removeFile(File* file);

  LinkedListNode mNode;  // in the global list of file threads
  Thread mThread;
  std::atomic<bool> mRunning{false};
  LinkedListNode mFileHead;
  LinkedListNode* mCurrent = nullptr;
  LinkedListNode* mNext = nullptr;
  TUNE_OS_CRITICALSECTION* mCrit = nullptr;
  uint32_t mDeviceType = 5;
  bool mOwned = false;

 private:
  static TUNE_RESULT pass(void* self);
};

}  // namespace TUNE
