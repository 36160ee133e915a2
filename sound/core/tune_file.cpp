#include "sound/core/tune_file.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_file_thread.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_os_time.h"

namespace TUNE {

namespace {

// Serialises disk reads of background threads; the busy word says that one runs.
std::recursive_mutex gDiskLock;
std::atomic<int> gDiskBusy{0};

unsigned char reverseBits(unsigned char b) {
  b = static_cast<unsigned char>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<unsigned char>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<unsigned char>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

constexpr uint32_t kFar = 0xFFFFFFFFu;

}  // namespace

File::File() {
  mNodeData = this;
}

void File::destroy(File* file) {
  if (!file) return;
  file->~File();
  TUNE_MEMORY_FREE(file);
}

TUNE_RESULT File::init(SystemI* system, uint32_t size, uint32_t blockSize) {
  std::memset(mName, 0, sizeof(mName));
  std::memset(mKey, 0, sizeof(mKey));
  mKeyLength = mKeyIndex = 0;
  mBufferPos = mBufferSize = mCarryBytes = mFillOffset = mPosition = mNextFillPosition = 0;
  mLastFillPosition = 0;
  mStartOffset = 0;
  mPercentBuffered = 0;
  mFillResult = TUNE_OK;
  mPendingFills = 0;
  mPartialBytes = 0;
  mRequest.handle = nullptr;
  mRequest.offset = mRequest.sizebytes = mRequest.bytesread = 0;
  mRequest.priority = 0;
  mRequest.buffer = nullptr;
  mRequest.result = TUNE_OK;
  mRequest.userdata = nullptr;
  mSystem = system;
  mLength = mLengthOriginal = mFileSize = size;
  mBlockSize = blockSize;
  return TUNE_OK;
}

TUNE_RESULT File::open(const void* name, uint32_t length, bool wideName, const char* key) {
  clearFlag(kSwapBytes | kCancel | kStarving);
  if (wideName) {
    setFlag(kWideName);
  } else {
    clearFlag(kWideName);
  }
  mStartOffset = mPosition = mNextFillPosition = 0;
  mLastFillPosition = 0;
  mFillOffset = mBufferPos = mCarryBytes = mPartialBytes = mBufferOrigin = 0;
  mFillResult = TUNE_OK;
  mKeyLength = mKeyIndex = 0;
  mLength = mFileSize = length;

  if (key) {
    std::memset(mKey, 0, sizeof(mKey));
    while (mKeyLength < kKeySize && key[mKeyLength]) {
      mKey[mKeyLength] = static_cast<unsigned char>(key[mKeyLength]);
      ++mKeyLength;
    }
  }

  mBufferSize = mBlockSize;
  if (mBufferSize && !mBuffer) {
    mBufferMemory = static_cast<unsigned char*>(TUNE_MEMORY_CALLOC(mBufferSize, 0x100));
    if (!mBufferMemory) return TUNE_ERR_MEMORY;
    mBuffer = mBufferMemory;
  }

  uint32_t fileSize = mFileSize;
  TUNE_RESULT result = reallyOpen(name, &fileSize);
  if (result != TUNE_OK) {
    if (mBufferMemory) {
      if (mBuffer == mBufferMemory) mBuffer = nullptr;
      TUNE_MEMORY_FREE(mBufferMemory);
      mBufferMemory = nullptr;
    }
    return result;
  }
  mFileSize = fileSize;

  if (name && hasFlag(kKeepName)) {
    if (wideName) {
      // A 16-bit name is narrowed to its low bytes, at most 128 characters.
      const auto* wide = static_cast<const uint16_t*>(name);
      uint32_t i = 0;
      for (; i < kNameSize / 2 - 1 && wide[i]; ++i) mName[i] = static_cast<char>(wide[i] & 0xFF);
      mName[i] = 0;
    } else {
      std::strncpy(mName, static_cast<const char*>(name), kNameSize - 1);
    }
    mName[kNameSize - 1] = 0;
  }
  if (mLength == 0) mLength = mFileSize;
  mLengthOriginal = mLength;
  return TUNE_OK;
}

TUNE_RESULT File::close() {
  cancel();
  waitForFills();
  if (mFileThread) {
    FileThread* thread = mFileThread;
    thread->removeFile(this);
    mFileThread = nullptr;
    if (thread->mOwned) thread->release();
  }
  TUNE_RESULT result = reallyClose();
  if (mBufferMemory) {
    if (mBuffer == mBufferMemory) mBuffer = nullptr;
    TUNE_MEMORY_FREE(mBufferMemory);
    mBufferMemory = nullptr;
  }
  return result;
}

TUNE_RESULT File::waitForFills() {
  // A queued fill only runs while its thread does; without one nothing will ever finish it.
  while ((hasFlag(kFilling) || mPendingFills.load() > 0) && mFileThread && mFileThread->mRunning.load()) {
    TUNE_OS_Time_Sleep(kWaitMs);
  }
  return TUNE_OK;
}

TUNE_RESULT File::cancel() {
  setFlag(kCancel);
  return reallyCancel();
}

TUNE_RESULT File::setStartOffset(uint32_t offset) {
  mStartOffset = offset;
  mLength = mLengthOriginal;
  if (mLength != kOpenEnded && static_cast<uint64_t>(offset) + mLength > mFileSize) {
    mLength = offset < mFileSize ? mFileSize - offset : 0;
  }
  return TUNE_OK;
}

TUNE_RESULT File::getStartOffset(uint32_t* offset) const {
  if (!offset) return TUNE_ERR_INVALID_PARAM;
  *offset = mStartOffset;
  return TUNE_OK;
}

TUNE_RESULT File::getName(const char** name) const {
  if (name) *name = mName;
  return TUNE_OK;
}

TUNE_RESULT File::setName(const char* name) {
  if (!name) return TUNE_ERR_INVALID_PARAM;
  std::strncpy(mName, name, kNameSize - 1);
  mName[kNameSize - 1] = 0;
  return TUNE_OK;
}

TUNE_RESULT File::tell(uint32_t* position) const {
  if (!position) return TUNE_ERR_INVALID_PARAM;
  *position = mPosition - mStartOffset;
  return TUNE_OK;
}

TUNE_RESULT File::getSize(uint32_t* size) {
  if (!size) return TUNE_ERR_INVALID_PARAM;
  *size = mLength;
  return TUNE_OK;
}

TUNE_RESULT File::getMetadata(TagList** tags) {
  if (tags) *tags = nullptr;
  return TUNE_ERR_TAGNOTFOUND;
}

TUNE_RESULT File::reallyAsyncRead(TUNE_ASYNCREADINFO* request) {
  TUNE_RESULT result = reallyRead(request->buffer, request->sizebytes, &request->bytesread);
  request->result = result;
  return result;
}

TUNE_RESULT File::setDiskBusy(bool busy) {
  if (busy) {
    gDiskLock.lock();
    gDiskBusy = 1;
  } else {
    gDiskBusy = 0;
    gDiskLock.unlock();
  }
  return TUNE_OK;
}

TUNE_RESULT File::failedFill() const {
  const int stored = mFillResult.load();
  if (stored == TUNE_OK || stored == TUNE_ERR_FILE_EOF || stored == TUNE_ERR_FILE_DISKEJECTED) return TUNE_OK;
  return mResetDue.load() ? TUNE_OK : static_cast<TUNE_RESULT>(stored);
}

uint32_t File::bytesReady() const {
  // No thread fills a single buffer: its reader reads the device itself and never meets a block
  // that has not come, so it has nothing to wait for.
  if (mBufferSize == mBlockSize) return kAllReady;
  const uint32_t filled = mPendingFills.load() > 0 ? mNextFillPosition - mBlockSize : mNextFillPosition;
  if (!isOpenEnded() && filled >= endPosition()) return kAllReady;
  return filled > mPosition ? filled - mPosition : 0;
}

bool File::holdsAhead(uint64_t bytes) {
  const uint32_t ready = bytesReady();
  if (ready == kAllReady || ready >= std::min<uint64_t>(bytes, mBlockSize)) return true;
  // Nothing the reader reads moves the file on meanwhile: the rest is asked for now.
  fetchAhead();
  return false;
}

void File::fetchAhead() {
  if (mBufferSize == mBlockSize || !mFileThread || mCarryBytes || mPendingFills.load() > 0) return;
  if (failedFill() != TUNE_OK || hasFlag(kCancel)) return;
  if (!isOpenEnded() && mNextFillPosition >= endPosition()) return;
  // Only from the last block the buffer holds (or its end): the block the fill replaces lies
  // wholly behind the reader. From the block before it, the newer one is still ahead unread.
  if (mPosition > mNextFillPosition || mNextFillPosition - mPosition > mBlockSize) return;
  queueFill();
}

TUNE_RESULT File::seek(int64_t offset, int origin) {
  if (origin < 0 || origin > 2) return TUNE_ERR_INVALID_PARAM;
  // A fill that failed, or a read that was cancelled (its fill may still be ending with nothing),
  // leaves the buffer untrusted: a file that can seek reads it again from the new position.
  if (hasFlag(kSeekable) && mBufferSize && (failedFill() != TUNE_OK || hasFlag(kCancel))) mResetDue = true;
  clearFlag(kCancel);
  int64_t target = offset;
  if (origin == 0) target += mStartOffset;
  if (origin == 1) target += mPosition;
  if (origin == 2) target += static_cast<int64_t>(endPosition());
  const auto end = static_cast<int64_t>(std::min<uint64_t>(endPosition(), 0xFFFFFFFFull));
  if (target < 0 || target > end) target = offset >= 0 ? end : 0;

  const bool seekable = hasFlag(kSeekable);
  if (mNextFillPosition == 0 && !seekable && target >= mBlockSize) return TUNE_ERR_FILE_COULDNOTSEEK;
  if (mBufferSize && !seekable && mNextFillPosition > 0 && !reaches(static_cast<uint64_t>(target))) {
    return TUNE_ERR_FILE_COULDNOTSEEK;
  }
  mPosition = static_cast<uint32_t>(target);
  if (mKeyLength) mKeyIndex = mPosition % mKeyLength;
  if (mBufferSize) {
    mBufferPos = offsetOf(mPosition);
    return TUNE_OK;
  }
  // Unbuffered: the device moves now, and the next request starts there.
  mNextFillPosition = mPosition;
  return reallySeek(mPosition);
}

uint32_t File::offsetOf(uint32_t position) const {
  return (position % mBufferSize + mBufferSize - mBufferOrigin % mBufferSize) % mBufferSize;
}

bool File::reaches(uint64_t target) const {
  const uint64_t next = mNextFillPosition;
  const uint64_t held = std::max<uint64_t>(mBufferOrigin, next >= mBufferSize ? next - mBufferSize : 0);
  return target >= held && target < next + mBlockSize;
}

uint32_t File::refillDue() const {
  if (mBufferSize == mBlockSize || hasFlag(kSeekable) || mPendingFills.load() > 0) return kNoRefillDue;
  if (mNextFillPosition < mBlockSize) return kNoRefillDue;
  const uint32_t blockStart = mNextFillPosition - mBlockSize;
  if (mPosition < blockStart || mPosition >= mNextFillPosition) return kNoRefillDue;
  return blockStart + std::min(kStepBackBytes, mBlockSize / 2);
}

TUNE_RESULT File::queueFill() {
  mLastFillPosition = mNextFillPosition;
  mNextFillPosition += mBlockSize;
  mPendingFills.fetch_add(1);
  setFlag(kFilling | kFillQueued);
  return TUNE_OK;
}

TUNE_RESULT File::resetAt(uint32_t position) {
  waitForFills();
  const uint32_t aligned = mBufferSize ? mBufferSize * (position / mBufferSize) : position;
  mBufferOrigin = aligned;
  mBufferPos = position - aligned;
  mNextFillPosition = aligned;
  mLastFillPosition = aligned;
  mFillOffset = mCarryBytes = mPartialBytes = 0;
  clearFlag(kFilledFirstHalf | kFilledSecondHalf | kBothHalvesFilled);
  return reallySeek(aligned);
}

void File::updatePercentBuffered() {
  if (!mBufferSize) return;
  const uint32_t last = mLastFillPosition.load();
  mPercentBuffered = last > mPosition ? static_cast<uint32_t>(std::min<uint64_t>(
                                            100, static_cast<uint64_t>(last - mPosition) * 100 / mBufferSize))
                                      : 0;
}

TUNE_RESULT File::requestRead(uint32_t offset, void* buffer, uint32_t size, uint32_t* bytesRead) {
  mRequest.handle = this;
  mRequest.offset = offset;
  mRequest.sizebytes = size;
  mRequest.buffer = buffer;
  mRequest.bytesread = 0;
  mRequest.result = TUNE_OK;
  TUNE_RESULT result = reallyAsyncRead(&mRequest);
  if (result == TUNE_OK) {
    // An asynchronous callback answers later; the request's result stays 56 until then.
    while (mRequest.result.load() == TUNE_ERR_NOTREADY && !hasFlag(kCancel)) TUNE_OS_Time_Sleep(kWaitMs);
    result = static_cast<TUNE_RESULT>(mRequest.result.load());
  }
  // A callback's count is never trusted beyond what was asked.
  *bytesRead = std::min(mRequest.bytesread, size);
  return result;
}

TUNE_RESULT File::fillBuffer(bool background) {
  if (background && mPendingFills.load() == 0) return TUNE_ERR_NOTREADY;
  if (!mBuffer || mCarryBytes + mPartialBytes > mBlockSize || mFillOffset + mBlockSize > mBufferSize) {
    return TUNE_ERR_INTERNAL;
  }
  const uint32_t wanted = mBlockSize - mCarryBytes - mPartialBytes;
  unsigned char* destination = mBuffer + mFillOffset + mCarryBytes + mPartialBytes;
  setFlag(kFilling);

  TUNE_RESULT result = TUNE_OK;
  uint32_t got = 0;
  while (got < wanted) {
    const uint32_t offset = background ? mLastFillPosition.load() : mNextFillPosition + got;
    if (!isOpenEnded() && offset >= endPosition()) {
      result = TUNE_ERR_FILE_EOF;
      break;
    }
    uint32_t count = 0;
    result = requestRead(offset, destination + got, wanted - got, &count);
    got += count;
    mLastFillPosition += count;
    updatePercentBuffered();
    if (hasFlag(kCancel) || count == 0 || result != TUNE_OK) break;
  }
  // Whatever the device did not deliver reads as silence, never as an older block.
  if (got < wanted) std::memset(destination + got, 0, wanted - got);

  if (result == TUNE_ERR_FILE_EOF && isOpenEnded() && mLastFillPosition.load()) {
    mLength = mLengthOriginal = mFileSize = mLastFillPosition.load();
  }
  if (mFillOffset == 0) {
    clearFlag(kFilledSecondHalf);
    setFlag(kFilledFirstHalf);
  } else {
    clearFlag(kFilledFirstHalf);
    setFlag(kFilledSecondHalf | kBothHalvesFilled);
  }
  mFillOffset += mBlockSize;
  if (mFillOffset >= mBufferSize) mFillOffset = 0;
  mCarryBytes = mPartialBytes = 0;
  // A failure stands until a seek resets the buffer: a later fill that reads does not hide it.
  if (failedFill() == TUNE_OK) mFillResult = result;
  clearFlag(kFillQueued | kFilling);
  if (background) mPendingFills.fetch_sub(1);
  return result;
}

TUNE_RESULT File::checkBuffer() {
  if (mResetDue.exchange(false)) {
    // Waits for a fill still ending, so that what it stores is forgotten with the rest.
    TUNE_RESULT result = resetAt(mPosition);
    mFillResult = TUNE_OK;
    if (result != TUNE_OK) return result;
  }
  if (TUNE_RESULT failed = failedFill(); failed != TUNE_OK) return failed;
  const bool single = mBufferSize == mBlockSize;
  uint32_t ahead = kFar;
  if (mNextFillPosition >= mPosition &&
      (single || hasFlag(kFillQueued | kFilledSecondHalf | kBothHalvesFilled) ||
       static_cast<uint64_t>(mPosition) + mBlockSize >= mNextFillPosition)) {
    updatePercentBuffered();
    ahead = (mNextFillPosition - mPosition + mBlockSize - 1) / mBlockSize;
    // Data more blocks behind than the buffer holds is gone: read it again.
    if (ahead > (single ? 1u : 2u)) ahead = kFar;
  }
  if (mCarryBytes) {
    if (ahead == kFar || ahead < 3) {
      ahead = kFar;
      mLastFillPosition = mCarryBytes;
      mNextFillPosition = mPosition - mBufferPos;
      mBufferOrigin = mNextFillPosition;
    } else {
      mCarryBytes = 0;
    }
  }

  const bool noWait = hasFlag(kNoWait);
  if (!single && ahead == 2) return TUNE_OK;
  if (ahead == 1) {
    if (single) return TUNE_OK;
    if (mPendingFills.load() > 0) {
      // The block under the position is still coming.
      if (noWait) return TUNE_ERR_NOTREADY;
      setFlag(kStarving | kReaderWaits);
      waitForFills();
      clearFlag(kStarving | kReaderWaits);
    }
    // A file that cannot seek keeps the block before this one until the reader is a little way
    // into this one: a step back finds its bytes.
    if (const uint32_t due = refillDue(); due != kNoRefillDue && mPosition < due) return TUNE_OK;
    queueFill();
    return TUNE_OK;
  }
  if (noWait && !hasFlag(kSeekable) && !single) {
    if (mPendingFills.load() > 0) return TUNE_ERR_NOTREADY;
    // The block under the position is the next the device gives: the file thread fetches it.
    if (ahead == 0) {
      queueFill();
      return TUNE_ERR_NOTREADY;
    }
  }

  // From here the reader waits on the device: for a fill, or reading it itself.
  setFlag(kReaderWaits);
  struct Waited {
    File* file;
    ~Waited() { file->clearFlag(kReaderWaits); }
  } waited{this};
  if (ahead == kFar && hasFlag(kSeekable)) {
    TUNE_RESULT result = resetAt(mPosition);
    if (result != TUNE_OK) return result;
  } else if (mPendingFills.load() > 0) {
    waitForFills();
  }
  TUNE_RESULT result = fillBuffer(false);
  if (result == TUNE_OK || result == TUNE_ERR_FILE_EOF) {
    mLastFillPosition = mNextFillPosition;
    mNextFillPosition += mBlockSize;
    if (!single && mBufferPos >= mBlockSize) {
      result = fillBuffer(false);
      if (result == TUNE_OK || result == TUNE_ERR_FILE_EOF) {
        mLastFillPosition = mNextFillPosition;
        mNextFillPosition += mBlockSize;
      }
    }
  }
  if (result == TUNE_ERR_FILE_DISKEJECTED) setFlag(kStarving);
  return result;
}

void File::descramble(unsigned char* bytes, uint32_t count) {
  const bool first = hasFlag(kDescrambleFirst);
  for (uint32_t i = 0; i < count; ++i) {
    const unsigned char k = mKey[mKeyIndex];
    bytes[i] = first ? reverseBits(static_cast<unsigned char>(bytes[i] ^ k))
                     : static_cast<unsigned char>(reverseBits(bytes[i]) ^ k);
    if (++mKeyIndex >= mKeyLength) mKeyIndex = 0;
  }
}

TUNE_RESULT File::read(void* buffer, uint32_t size, uint32_t count, uint32_t* itemsRead) {
  if (itemsRead) *itemsRead = 0;
  if (!buffer) return TUNE_ERR_INVALID_PARAM;
  clearFlag(kCancel);
  const uint64_t total64 = static_cast<uint64_t>(size) * count;
  if (total64 > 0x7FFFFFFFull) return TUNE_ERR_INVALID_PARAM;
  uint32_t total = static_cast<uint32_t>(total64);
  bool cut = false;
  if (!isOpenEnded() && mPosition + total64 > endPosition()) {
    if (mPosition > endPosition()) return TUNE_ERR_FILE_BAD;
    total = static_cast<uint32_t>(endPosition() - mPosition);
    cut = true;
  }

  auto* out = static_cast<unsigned char*>(buffer);
  uint32_t done = 0;
  TUNE_RESULT result = TUNE_OK;
  while (done < total) {
    const uint32_t remaining = total - done;
    if (mBufferSize == mBlockSize && remaining > mBlockSize && mBufferPos == 0 && hasFlag(kSeekable)) {
      if (mBufferSize && mPosition != mNextFillPosition) {
        result = resetAt(mPosition);
        if (result != TUNE_OK) break;
      }
      const uint32_t chunk = mBlockSize ? remaining / mBlockSize * mBlockSize : remaining;
      uint32_t got = 0;
      TUNE_RESULT r = requestRead(mNextFillPosition, out + done, chunk, &got);
      if (r != TUNE_OK && r != TUNE_ERR_FILE_EOF) {
        result = r;
        break;
      }
      mLastFillPosition = mNextFillPosition;
      mNextFillPosition += got;
      mPosition += got;
      done += got;
      if (got == 0 || r == TUNE_ERR_FILE_EOF) {
        result = TUNE_ERR_FILE_EOF;
        break;
      }
      continue;
    }
    if (!mBufferSize || !mBuffer) {
      result = TUNE_ERR_INTERNAL;
      break;
    }
    TUNE_RESULT r = checkBuffer();
    if (r != TUNE_OK && r != TUNE_ERR_FILE_EOF) {
      result = r;
      break;
    }
    if (r == TUNE_ERR_FILE_EOF && mBufferSize == mBlockSize && isOpenEnded()) {
      result = TUNE_ERR_FILE_EOF;
      break;
    }
    const uint32_t inBlock = mBlockSize - mBufferPos % mBlockSize;
    uint32_t copy = std::min(remaining, inBlock);
    // Up to where the other half's refill is due, so that the next round asks for it in time.
    if (const uint32_t due = refillDue(); due != kNoRefillDue && mPosition < due) {
      copy = std::min(copy, due - mPosition);
    }
    std::memcpy(out + done, mBuffer + mBufferPos, copy);
    mBufferPos += copy;
    if (mBufferPos >= mBufferSize) mBufferPos = 0;
    mPosition += copy;
    done += copy;
  }

  // A block that has not come cuts the request after the last whole item: the bytes of an item
  // begun are read again with the rest of it.
  if (result == TUNE_ERR_NOTREADY && size > 1 && done % size) {
    const uint32_t part = done % size;
    done -= part;
    mPosition -= part;
    mBufferPos = (mBufferPos + mBufferSize - part) % mBufferSize;
  }
  if (hasFlag(kSwapBytes)) {
    if (size == 2) {
      for (uint32_t i = 0; i + 1 < done; i += 2) std::swap(out[i], out[i + 1]);
    } else if (size == 4 && done >= 4) {
      for (uint32_t i = 0; i + 3 < done; i += 4) {
        std::swap(out[i], out[i + 3]);
        std::swap(out[i + 1], out[i + 2]);
      }
    }
  }
  if (mKeyLength) descramble(out, done);
  if (itemsRead && size) *itemsRead = done / size;
  if (result != TUNE_OK) return result;
  return cut ? TUNE_ERR_FILE_EOF : TUNE_OK;
}

TUNE_RESULT File::enableDoubleBuffer(uint32_t minimumSize, void* oldBuffer) {
  if (!mBlockSize) return TUNE_OK;
  waitForFills();
  const uint32_t oldBlock = mBlockSize;
  const uint32_t oldBufferSize = mBufferSize;
  const uint32_t oldNext = mNextFillPosition;
  const uint32_t n = std::max(std::max(minimumSize, kMinimumDoubleBufferHalf), oldBlock) / oldBlock;
  const uint64_t newBlock64 = static_cast<uint64_t>(n) * oldBlock;
  if (newBlock64 * 2 > 0x7FFFFFFFull) return TUNE_ERR_INVALID_PARAM;
  const auto newBlock = static_cast<uint32_t>(newBlock64);

  unsigned char* memory = nullptr;
  if (oldBuffer || !mBufferMemory) {
    memory = static_cast<unsigned char*>(TUNE_MEMORY_CALLOC(newBlock * 2, 0x100));
    if (!memory) return TUNE_ERR_MEMORY;
    const unsigned char* old = oldBuffer ? static_cast<const unsigned char*>(oldBuffer) : mBuffer;
    if (old) std::memcpy(memory, old, std::min(oldBufferSize, newBlock * 2));
    if (mBufferMemory) TUNE_MEMORY_FREE(mBufferMemory);
  } else {
    memory = static_cast<unsigned char*>(TUNE_MEMORY_REALLOC(mBufferMemory, newBlock * 2));
    if (!memory) return TUNE_ERR_MEMORY;
  }
  mBufferMemory = mBuffer = memory;
  clearFlag(kBufferNotOwned | kBothHalvesFilled);
  mCarryBytes = oldBlock;
  mFillOffset = 0;
  mBlockSize = newBlock;
  mBufferSize = newBlock * 2;
  mNextFillPosition = mBlockSize;
  mLastFillPosition = mBlockSize;
  if (!hasFlag(kSeekable)) {
    // The block the single buffer holds begins the first half (a file that cannot seek is never
    // read again from a place of its own), wherever the position stands in or after it: positions
    // count their offsets from it. When nothing was read, nothing is kept, and the first half comes
    // from where the device stands.
    const bool kept = oldNext >= oldBlock;
    mBufferOrigin = kept ? oldNext - oldBlock : 0;
    mBufferPos = offsetOf(mPosition);
    if (!kept) {
      mCarryBytes = 0;
      mNextFillPosition = mLastFillPosition = 0;
    }
  }

  FileThread* thread = nullptr;
  TUNE_RESULT result = FileThread::getFileThread(mName, &thread);
  if (result != TUNE_OK) return result;
  mFileThread = thread;
  thread->addFile(this);

  result = checkBuffer();
  return (result == TUNE_OK || result == TUNE_ERR_FILE_EOF) ? TUNE_OK : result;
}

// Typed readers.
namespace {
template <typename T, typename Raw, typename File>
TUNE_RESULT readItem(File* file, T* value) {
  Raw raw{};
  TUNE_RESULT result = file->read(&raw, sizeof(Raw), 1, nullptr);
  if (value) *value = static_cast<T>(raw);
  return result;
}
}  // namespace

TUNE_RESULT File::getByte(unsigned char* value) {
  return readItem<unsigned char, uint8_t>(this, value);
}
TUNE_RESULT File::getByte(char* value) {
  return readItem<char, uint8_t>(this, value);
}
TUNE_RESULT File::getByte(int* value) {
  return readItem<int, int8_t>(this, value);
}
TUNE_RESULT File::getByte(unsigned int* value) {
  return readItem<unsigned int, uint8_t>(this, value);
}
TUNE_RESULT File::getByte(unsigned short* value) {
  return readItem<unsigned short, uint8_t>(this, value);
}
TUNE_RESULT File::getWord(unsigned short* value) {
  return readItem<unsigned short, uint16_t>(this, value);
}
TUNE_RESULT File::getWord(int* value) {
  return readItem<int, int16_t>(this, value);
}
TUNE_RESULT File::getWord(unsigned int* value) {
  return readItem<unsigned int, uint16_t>(this, value);
}
TUNE_RESULT File::getDword(int* value) {
  return readItem<int, int32_t>(this, value);
}
TUNE_RESULT File::getDword(unsigned int* value) {
  return readItem<unsigned int, uint32_t>(this, value);
}

}  // namespace TUNE
