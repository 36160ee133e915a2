/*
 * Connects the shared File logic to four sources of bytes: the disk, a block of memory, the game's
 * callbacks, and a source that produces no data. Opening a kind prepares its handle or position
 * and may report a size. Reads then continue from wherever the last read or seek left the source,
 * and each reports how many bytes it counted. The game's callbacks may instead serve requests
 * asynchronously, in which case seeks do nothing.
 */
#include "sound/core/tune_file_kinds.h"

#include <algorithm>
#include <cstring>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_os_file.h"
#include "sound/core/tune_os_thread.h"
#include "sound/core/tune_system.h"

namespace TUNE {

// Disk.

TUNE_RESULT DiskFile::reallyOpen(const void* name, uint32_t* fileSize) {
  if (!name) return TUNE_ERR_FILE_NOTFOUND;
  const bool wide = hasFlag(kWideName);
  // A wide name is tested as a 16-bit unit, because the first byte alone can be zero in a valid
  // character.
  if (wide ? *static_cast<const uint16_t*>(name) == 0 : *static_cast<const char*>(name) == 0) {
    return TUNE_ERR_FILE_NOTFOUND;
  }
  if (!wide) setName(static_cast<const char*>(name));
  unsigned int size = 0;
  TUNE_RESULT result = TUNE_OS_File_Open(name, "rb", wide, &size, &mHandle);
  // Any open failure is reported as not found. The null handle makes later reads and seeks answer
  // TUNE_ERR_FILE_BAD.
  if (result != TUNE_OK) {
    mHandle = nullptr;
    return TUNE_ERR_FILE_NOTFOUND;
  }
  *fileSize = size;
  return TUNE_OK;
}

TUNE_RESULT DiskFile::reallyClose() {
  if (!mHandle) return TUNE_OK;
  TUNE_RESULT result = TUNE_OS_File_Close(mHandle);
  mHandle = nullptr;
  return result;
}

TUNE_RESULT DiskFile::reallyRead(void* buffer, uint32_t size, uint32_t* bytesRead) {
  *bytesRead = 0;
  if (!mHandle) return TUNE_ERR_FILE_BAD;
  TUNE_OS_THREAD current = 0;
  TUNE_OS_Thread_GetCurrentID(&current);
  const bool offThread = !mSystem || current != mSystem->mCreatingThread;
  // No return may come between the two setDiskBusy calls, or the disk would stay marked busy.
  if (offThread) setDiskBusy(true);
  unsigned int count = 0;
  TUNE_RESULT result = TUNE_OS_File_Read(mHandle, buffer, size, &count);
  if (offThread) setDiskBusy(false);
  *bytesRead = count;
  // Asking for 4096 bytes with 1000 left gives a count of 1000 and the end-of-file result; a real
  // read error is kept.
  if (result == TUNE_OK && count < size) result = TUNE_ERR_FILE_EOF;
  return result;
}

TUNE_RESULT DiskFile::reallySeek(uint32_t position) {
  if (!mHandle) return TUNE_ERR_FILE_BAD;
  return TUNE_OS_File_Seek(mHandle, position);
}

// Memory.

TUNE_RESULT MemoryFile::reallyOpen(const void* name, uint32_t* fileSize) {
  if (!name) return TUNE_ERR_INVALID_PARAM;
  mMemory = static_cast<const unsigned char*>(name);
  mMemoryPosition = 0;
  clearFlag(kKeepName);
  // The size is an input here: it says how much to copy. Without a copy, reads use the caller's
  // memory directly, so it must outlive them.
  if (mOwnCopy && *fileSize > 0) {
    reallyClose();
    mCopy = static_cast<unsigned char*>(TUNE_MEMORY_ALLOC(*fileSize, 0x100));
    if (!mCopy) return TUNE_ERR_MEMORY;
    std::memcpy(mCopy, mMemory, *fileSize);
    mMemory = mCopy;
  }
  return TUNE_OK;
}

TUNE_RESULT MemoryFile::reallyClose() {
  if (!mCopy) return TUNE_OK;
  // During reallyOpen the pointer already names the caller's new block, which must survive freeing
  // the old copy.
  if (mMemory == mCopy) mMemory = nullptr;
  TUNE_MEMORY_FREE(mCopy);
  mCopy = nullptr;
  return TUNE_OK;
}

TUNE_RESULT MemoryFile::reallyRead(void* buffer, uint32_t size, uint32_t* bytesRead) {
  // With 100 bytes and position 90, a read of 20 delivers 10 and answers end of file. The
  // comparison keeps the unsigned subtraction from wrapping.
  const uint32_t left = mMemoryPosition < mFileSize ? mFileSize - mMemoryPosition : 0;
  const uint32_t count = std::min(size, left);
  if (count) std::memcpy(buffer, mMemory + mMemoryPosition, count);
  mMemoryPosition += count;
  *bytesRead = count;
  return count < size ? TUNE_ERR_FILE_EOF : TUNE_OK;
}

TUNE_RESULT MemoryFile::reallySeek(uint32_t position) {
  mMemoryPosition = std::min(position, mFileSize);
  return TUNE_OK;
}

// User callbacks.

TUNE_FILE_ASYNCREADCALLBACK UserFile::asyncReadCallback() const {
  // The file's own callback takes precedence over the system-wide one.
  if (mAsyncRead) return mAsyncRead;
  return mSystem ? mSystem->mUserFileCallbacks.asyncRead : nullptr;
}

TUNE_RESULT UserFile::reallyOpen(const void* name, uint32_t* fileSize) {
  TUNE_FILE_OPENCALLBACK open = mOpen ? mOpen : (mSystem ? mSystem->mUserFileCallbacks.open : nullptr);
  if (open) {
    unsigned int size = *fileSize;
    TUNE_RESULT result =
        open(static_cast<const char*>(name), hasFlag(kWideName) ? 1 : 0, &size, &mHandle, &mUserData);
    if (result != TUNE_OK) return result;
    *fileSize = size;
  }
  // This seek also probes the source: a refusal marks the file as not seekable, but the open still
  // succeeds.
  TUNE_RESULT result = reallySeek(0);
  if (result == TUNE_ERR_FILE_COULDNOTSEEK) {
    clearFlag(kSeekable);
    result = TUNE_OK;
  }
  // A failed open is never closed by its caller: the handle the game opened goes back here.
  if (result != TUNE_OK) reallyClose();
  return result;
}

TUNE_RESULT UserFile::reallyClose() {
  TUNE_FILE_CLOSECALLBACK close = mClose ? mClose : (mSystem ? mSystem->mUserFileCallbacks.close : nullptr);
  if (close) close(mHandle, mUserData);
  mHandle = nullptr;
  return TUNE_OK;
}

TUNE_RESULT UserFile::reallyRead(void* buffer, uint32_t size, uint32_t* bytesRead) {
  *bytesRead = 0;
  TUNE_FILE_READCALLBACK read = mRead ? mRead : (mSystem ? mSystem->mUserFileCallbacks.read : nullptr);
  if (!read) return TUNE_OK;
  unsigned int count = 0;
  // The reported count is capped at the requested size. A short count does not become end of file;
  // the callback's own result stands.
  TUNE_RESULT result = read(mHandle, buffer, size, &count, mUserData);
  *bytesRead = std::min(count, size);
  mRequest.result = result;
  return result;
}

TUNE_RESULT UserFile::reallySeek(uint32_t position) {
  if (asyncReadCallback()) return TUNE_OK;
  TUNE_FILE_SEEKCALLBACK seek = mSeek ? mSeek : (mSystem ? mSystem->mUserFileCallbacks.seek : nullptr);
  if (!seek) return TUNE_OK;
  return seek(mHandle, position, mUserData);
}

TUNE_RESULT UserFile::reallyCancel() {
  TUNE_FILE_ASYNCCANCELCALLBACK cancel = nullptr;
  // Cancel comes from the same place as the read callback, so the system's cancel never receives a
  // request started by a file's own callback.
  if (mAsyncRead) {
    cancel = mAsyncCancel;
  } else if (mSystem && mSystem->mUserFileCallbacks.asyncRead) {
    cancel = mSystem->mUserFileCallbacks.asyncCancel;
  }
  return cancel ? cancel(mHandle, mUserData) : TUNE_OK;
}

TUNE_RESULT UserFile::reallyAsyncRead(TUNE_ASYNCREADINFO* request) {
  request->handle = mHandle;
  if (TUNE_FILE_ASYNCREADCALLBACK asyncRead = asyncReadCallback()) {
    request->userdata = mUserData;
    // Set before the call, since the callback may finish the request before returning and its
    // result must not be overwritten.
    request->result = TUNE_ERR_NOTREADY;
    return asyncRead(request, mUserData);
  }
  TUNE_RESULT result = reallyRead(request->buffer, request->sizebytes, &request->bytesread);
  request->result = result;
  return result;
}

// Nothing.

TUNE_RESULT NullFile::reallyOpen(const void*, uint32_t* fileSize) {
  mNullPosition = 0;
  *fileSize = 0;
  return TUNE_OK;
}

TUNE_RESULT NullFile::reallyRead(void*, uint32_t size, uint32_t* bytesRead) {
  // The limit is mLength, as the open reports a size of 0. Bytes are counted but the buffer is
  // left untouched.
  const uint32_t left = mNullPosition < mLength ? mLength - mNullPosition : 0;
  const uint32_t count = std::min(size, left);
  *bytesRead = count;
  mNullPosition += count;
  return count < size ? TUNE_ERR_INVALID_PARAM : TUNE_OK;
}

TUNE_RESULT NullFile::reallySeek(uint32_t position) {
  mNullPosition = std::min(position, mLength);
  return TUNE_OK;
}

}  // namespace TUNE
