// The one reader through which every sound's bytes reach the codecs. A File hides where the bytes
// come from (disk, memory, the game's own callbacks, nothing) behind a block buffer with a start
// offset and a length, logical seek and tell, typed little-endian readers with optional byte
// swapping and descrambling, and, for streams, a double buffer that the file thread refills ahead
// of the reader. The kinds are in tune_file_kinds.h, the file thread in tune_file_thread.h.
//
// Use: construct a kind, then init, open, setStartOffset; streams later enableDoubleBuffer; close,
// then File::destroy.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_result.h"
#include "sound/core/tune_sound_types.h"

namespace TUNE {

class FileThread;
class SystemI;
class TagList;

class File : public LinkedListNode {
 public:
  static constexpr uint32_t kNameSize = 256;
  static constexpr uint32_t kKeySize = 32;
  static constexpr uint32_t kOpenEnded = 0xFFFFFFFFu;
  static constexpr uint32_t kMinimumDoubleBufferHalf = 2048;
  static constexpr unsigned kWaitMs = 10;
  // What a reader of a double-buffered file that cannot seek may step back and find still held
  // (a frame reader that looks at the next frame's header and comes back): the other half is
  // refilled only once the reader is this far into its block, at most half of it.
  static constexpr uint32_t kStepBackBytes = 2048;

  enum DeviceType : uint32_t { kDeviceUser = 0, kDeviceMemory = 1, kDeviceNetwork = 3, kDeviceDisk = 5 };

  enum Flags : uint32_t {
    kSeekable = 0x1,
    kKeepName = 0x2,
    kWideName = 0x4,
    kSwapBytes = 0x8,
    kFilling = 0x10,
    kStarving = 0x20,
    kCancel = 0x40,
    kFillQueued = 0x80,
    kFilledFirstHalf = 0x100,
    kFilledSecondHalf = 0x200,
    kDescrambleFirst = 0x400,
    kBufferNotOwned = 0x800,
    // The reader may not wait on the device: where it would wait for a block to come, a read
    // delivers what the buffer holds and answers 56 (the block is fetched in the background).
    kNoWait = 0x1000,
    // The reader waits for a block to come from the device, or reads the device itself.
    kReaderWaits = 0x2000,
    // Both halves of the double buffer hold blocks filled since its last start: the older half is
    // read from the buffer too (a file that cannot seek could not read it again).
    kBothHalvesFilled = 0x4000,
  };

  File();
  virtual ~File() = default;
  File(const File&) = delete;
  File& operator=(const File&) = delete;

  // Runs the destructor of a pool-allocated file and frees its memory. Null does nothing.
  static void destroy(File* file);

  TUNE_RESULT init(SystemI* system, uint32_t size, uint32_t blockSize);
  // `name` is a path, a memory address (memory files) or a 16-bit string with `wideName`. A length
  // of 0 means the whole file. `key` (zero-terminated, at most 32 bytes used) descrambles reads.
  TUNE_RESULT open(const void* name, uint32_t length, bool wideName, const char* key);
  TUNE_RESULT close();
  // Reads size x count bytes; 0 when all came, 22 when the end cut the request (what was there is
  // delivered and counted), 19 when the position already lay past the end. With kNoWait, 56 when a
  // block had not come yet: the whole items before it are delivered and counted.
  TUNE_RESULT read(void* buffer, uint32_t size, uint32_t count, uint32_t* itemsRead);
  // Origin 0 start offset, 1 current position, 2 end.
  TUNE_RESULT seek(int64_t offset, int origin);
  TUNE_RESULT tell(uint32_t* position) const;
  TUNE_RESULT cancel();
  TUNE_RESULT setStartOffset(uint32_t offset);
  TUNE_RESULT getStartOffset(uint32_t* offset) const;
  TUNE_RESULT getName(const char** name) const;
  TUNE_RESULT setName(const char* name);
  // Switches a buffered file to two halves of at least `minimumSize` bytes (and at least 2048) that
  // the file thread refills. `oldBuffer`, when given, is caller memory the file read through so far.
  TUNE_RESULT enableDoubleBuffer(uint32_t minimumSize, void* oldBuffer);
  // Serialises disk reads made off the system's own thread.
  static TUNE_RESULT setDiskBusy(bool busy);
  // Bytes from the position on that a read with kNoWait gives before it answers 56: to the end of
  // the blocks the double buffer holds, or kAllReady once it holds the file's end. A single buffer
  // has no thread to fill it: its reader reads the device and never answers 56 (kAllReady).
  uint32_t bytesReady() const;
  static constexpr uint32_t kAllReady = 0xFFFFFFFFu;
  // For a reader that reads nothing until a whole unit of its data is ready (a frame it cannot
  // leave part read): whether a read of `bytes` from the position on (at most a block: a unit
  // longer than the file's blocks is begun once a block is there) gives them without 56. When it
  // would not, the file thread fetches the next block now, where a read would ask for it only once
  // the reader moved on into the block it holds; the reader steps back no further than where it
  // stands.
  bool holdsAhead(uint64_t bytes);
  // The error of the last block fill, which every read answers until a seek; 0 when there is none
  // or a seek already asked for the file to be read again.
  TUNE_RESULT failedFill() const;

  TUNE_RESULT getByte(unsigned char* value);
  TUNE_RESULT getByte(char* value);
  TUNE_RESULT getByte(int* value);
  TUNE_RESULT getByte(unsigned int* value);
  TUNE_RESULT getByte(unsigned short* value);
  TUNE_RESULT getWord(unsigned short* value);
  TUNE_RESULT getWord(int* value);
  TUNE_RESULT getWord(unsigned int* value);
  TUNE_RESULT getDword(int* value);
  TUNE_RESULT getDword(unsigned int* value);

  // Kind operations.
  virtual TUNE_RESULT getMetadata(TagList** tags);
  virtual TUNE_RESULT getSize(uint32_t* size);
  virtual TUNE_RESULT reallyOpen(const void* name, uint32_t* fileSize) = 0;
  virtual TUNE_RESULT reallyClose() = 0;
  virtual TUNE_RESULT reallyRead(void* buffer, uint32_t size, uint32_t* bytesRead) = 0;
  virtual TUNE_RESULT reallySeek(uint32_t position) = 0;
  virtual TUNE_RESULT reallyCancel() { return TUNE_OK; }
  // Base: a synchronous reallyRead whose result also goes into the request.
  virtual TUNE_RESULT reallyAsyncRead(TUNE_ASYNCREADINFO* request);

  // One block fill; `background` when the file thread runs it.
  TUNE_RESULT fillBuffer(bool background);
  bool hasFlag(uint32_t flag) const { return (mFlags.load() & flag) != 0; }
  void setFlag(uint32_t flag) { mFlags.fetch_or(flag); }
  void clearFlag(uint32_t flag) { mFlags.fetch_and(~flag); }
  bool isOpenEnded() const { return mLength == kOpenEnded; }

  uint32_t mLength = 0;
  uint32_t mLengthOriginal = 0;
  uint32_t mFileSize = 0;
  uint32_t mDeviceType = kDeviceUser;
  char mName[kNameSize] = {};
  unsigned char mKey[kKeySize] = {};
  uint32_t mKeyLength = 0;
  uint32_t mKeyIndex = 0;
  uint32_t mBufferPos = 0;
  uint32_t mBufferSize = 0;
  uint32_t mCarryBytes = 0;
  uint32_t mBlockSize = 0;
  uint32_t mFillOffset = 0;
  uint32_t mPosition = 0;
  uint32_t mNextFillPosition = 0;
  std::atomic<uint32_t> mLastFillPosition{0};
  uint32_t mStartOffset = 0;
  std::atomic<uint32_t> mPercentBuffered{0};
  std::atomic<int> mFillResult{TUNE_OK};
  FileThread* mFileThread = nullptr;
  std::atomic<uint32_t> mPendingFills{0};
  std::atomic<uint32_t> mFlags{kSeekable | kKeepName};
  SystemI* mSystem = nullptr;
  TUNE_ASYNCREADINFO mRequest{};
  uint32_t mPartialBytes = 0;
  // The device position that offset 0 of the buffer stands for; the offset of a position follows
  // from it modulo the buffer's size. A buffer started over at a position begins at a multiple of
  // its size; the double buffer of a file that cannot seek begins with the block it kept.
  uint32_t mBufferOrigin = 0;
  unsigned char* mBuffer = nullptr;
  unsigned char* mBufferMemory = nullptr;

 private:
  // A seek came after a failed or cancelled fill: the next read starts the buffer over at its
  // position, with the device moved there, rather than trust what the buffer holds.
  std::atomic<bool> mResetDue{false};

  uint64_t endPosition() const { return static_cast<uint64_t>(mStartOffset) + mLength; }
  // The buffer's offset of a position it holds.
  uint32_t offsetOf(uint32_t position) const;
  // A file that cannot seek reaches from the first position its buffer still holds to the end of
  // the block the device gives next.
  bool reaches(uint64_t target) const;
  // The position at which the reader of a double-buffered file that cannot seek has the other
  // half refilled (it keeps the block before its own until then), or kNoRefillDue.
  uint32_t refillDue() const;
  static constexpr uint32_t kNoRefillDue = 0xFFFFFFFFu;
  TUNE_RESULT checkBuffer();
  TUNE_RESULT resetAt(uint32_t position);
  TUNE_RESULT waitForFills();
  // Hands the block at the fill position to the file thread to fetch.
  TUNE_RESULT queueFill();
  // The next block queued now, from the last block the buffer holds (or its end), when none is
  // coming and the buffer does not hold the rest already.
  void fetchAhead();
  // One request through reallyAsyncRead, waiting (bounded by cancel) while it is pending.
  TUNE_RESULT requestRead(uint32_t offset, void* buffer, uint32_t size, uint32_t* bytesRead);
  void updatePercentBuffered();
  void descramble(unsigned char* bytes, uint32_t count);
};

}  // namespace TUNE
