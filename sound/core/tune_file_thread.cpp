/*
 * Refills streamed files in the background. getFileThread finds or makes the thread for a name,
 * addFile and removeFile keep that thread's list of files, and each pass walks the list and fills
 * the files flagged for it. Two kinds of lock are in play: one for the global list of threads, and
 * one per thread for its files. release must be the last call on a thread, as it frees the object.
 */
#include "sound/core/tune_file_thread.h"

#include <mutex>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_string.h"

namespace TUNE {

namespace {
// The global list of file threads and its lock.
std::mutex gFileThreadLock;
LinkedListNode gFileThreadHead;

class ThreadListLock {
 public:
  explicit ThreadListLock(TUNE_OS_CRITICALSECTION* lock) : mLock(lock) {
    TUNE_OS_CriticalSection_Enter(mLock);
  }
  ~ThreadListLock() { TUNE_OS_CriticalSection_Leave(mLock); }
  ThreadListLock(const ThreadListLock&) = delete;
  ThreadListLock& operator=(const ThreadListLock&) = delete;

 private:
  TUNE_OS_CRITICALSECTION* mLock;
};
}  // namespace

TUNE_RESULT FileThread::getFileThread(const char* name, FileThread** out) {
  if (!out) return TUNE_ERR_INVALID_PARAM;
  *out = nullptr;
  const bool network = name && TUNE_strnicmp(name, "http://", 7) == 0;
  // Held through both the search and the creation, so two first callers cannot make two shared
  // threads.
  std::lock_guard<std::mutex> lock(gFileThreadLock);
  if (!network) {
    for (LinkedListNode* node = gFileThreadHead.mNodeNext; node != &gFileThreadHead; node = node->mNodeNext) {
      auto* thread = static_cast<FileThread*>(node->mNodeData);
      if (thread->mDeviceType == File::kDeviceDisk) {
        *out = thread;
        return TUNE_OK;
      }
    }
  }
  void* memory = TUNE_MEMORY_CALLOC(sizeof(FileThread), 0x100);
  if (!memory) return TUNE_ERR_MEMORY;
  auto* thread = new (memory) FileThread();
  TUNE_RESULT result = thread->start(network ? File::kDeviceNetwork : File::kDeviceDisk, network);
  if (result != TUNE_OK) {
    thread->~FileThread();
    TUNE_MEMORY_FREE(memory);
    return result;
  }
  thread->mNode.addAfter(&gFileThreadHead);
  *out = thread;
  return TUNE_OK;
}

TUNE_RESULT FileThread::start(uint32_t deviceType, bool owned) {
  mDeviceType = deviceType;
  mOwned = owned;
  TUNE_RESULT result = TUNE_OS_CriticalSection_Create(&mCrit, false);
  if (result != TUNE_OK) return result;
  // Set before the thread starts, because pass does nothing while it is false.
  mRunning = true;
  result = mThread.initThread("TUNE file thread", pass, this, kPriority, nullptr, kStackSize, false,
                              kPeriodMs, nullptr);
  if (result != TUNE_OK) {
    mRunning = false;
    TUNE_OS_CriticalSection_Free(mCrit, false);
    mCrit = nullptr;
  }
  return result;
}

TUNE_RESULT FileThread::pass(void* self) {
  auto* thread = static_cast<FileThread*>(self);
  if (!thread->mRunning.load()) return TUNE_OK;
  ThreadListLock lock(thread->mCrit);
  for (thread->mCurrent = thread->mFileHead.mNodeNext; thread->mCurrent != &thread->mFileHead;
       thread->mCurrent = thread->mNext) {
    // Saved in a member, not a local, so that removeFile can correct it while the lock is open.
    // With files A, B, C and A being filled, removing B moves mNext to C.
    thread->mNext = thread->mCurrent->mNodeNext;
    auto* file = static_cast<File*>(thread->mCurrent->mNodeData);
    if (file->hasFlag(File::kFillQueued)) {
      // The fill reads without the list lock; a file closing meanwhile moves the cursor on.
      TUNE_OS_CriticalSection_Leave(thread->mCrit);
      file->fillBuffer(true);
      TUNE_OS_CriticalSection_Enter(thread->mCrit);
    }
  }
  thread->mCurrent = thread->mNext = nullptr;
  return TUNE_OK;
}

void FileThread::addFile(File* file) {
  ThreadListLock lock(mCrit);
  file->addAfter(&mFileHead);
}

void FileThread::removeFile(File* file) {
  ThreadListLock lock(mCrit);
  if (mNext == file) mNext = file->mNodeNext;
  file->removeNode();
  file->mNodeData = file;
}

TUNE_RESULT FileThread::release() {
  {
    std::lock_guard<std::mutex> lock(gFileThreadLock);
    // Taken out of the list first, so getFileThread cannot hand out a thread that is stopping.
    mNode.removeNode();
  }
  mRunning = false;
  TUNE_RESULT result = mThread.closeThread();
  // The lock is freed only after the thread has been closed, as pass enters it.
  if (mCrit) TUNE_OS_CriticalSection_Free(mCrit, false);
  mCrit = nullptr;
  this->~FileThread();
  TUNE_MEMORY_FREE(this);
  return result;
}

TUNE_RESULT FileThread::shutdown() {
  while (true) {
    FileThread* thread = nullptr;
    {
      std::lock_guard<std::mutex> lock(gFileThreadLock);
      if (gFileThreadHead.isEmpty()) break;
      thread = static_cast<FileThread*>(gFileThreadHead.mNodeNext->mNodeData);
    }
    // Called with the list lock dropped, since release takes that same non-recursive mutex.
    thread->release();
  }
  return TUNE_OK;
}

}  // namespace TUNE
