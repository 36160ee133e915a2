// The headers of a ".tsb" sound bank: the 48-byte main header, the parsed sample headers, and the
// library-wide cache through which every open instance of a bank with an identifier shares one
// parsed copy of them.
#pragma once

#include <atomic>
#include <cstdint>

#include "sound/core/tune_linkedlist.h"
#include "sound/core/tune_result.h"

namespace TUNE {

constexpr uint32_t kTsbMainHeaderSize = 48;
constexpr uint32_t kTsbOldMainHeaderSize = 24;  // versions below 0x40000
constexpr uint32_t kTsbVersionShared = 0x40000;
constexpr uint32_t kTsbVersionMinimum = 0x30000;  // this version and older are refused
constexpr uint32_t kTsbSampleHeaderSize = 80;
constexpr uint32_t kTsbBasicHeaderSize = 8;
constexpr uint32_t kTsbSizeEscape = 0xFFFF;
constexpr uint32_t kTsbNameSize = 30;
constexpr uint32_t kTsbDataAlign = 32;
constexpr uint32_t kTsbSyncNameSize = 256;
constexpr uint32_t kTsbIMABlockBytes = 36;  // a channel's block
constexpr uint32_t kTsbIMABlockSamples = 64;

// Bank flags.
constexpr uint32_t kTsbBankRefused = 0x1;
constexpr uint32_t kTsbBankBasic = 0x2;
constexpr uint32_t kTsbBankBigEndian = 0x8;
constexpr uint32_t kTsbBankHardwareOnly = 0x10;
constexpr uint32_t kTsbBankMpegPad2 = 0x20;
constexpr uint32_t kTsbBankMpegPad4 = 0x40;

// Sample flags.
constexpr uint32_t kTsbLoopNormal = 0x2;
constexpr uint32_t kTsbLoopBidi = 0x4;
constexpr uint32_t kTsbPCM8 = 0x8;
constexpr uint32_t kTsbPCM16 = 0x10;
constexpr uint32_t kTsbMpeg = 0x200;
constexpr uint32_t kTsbSpeakerMap1 = 0x400;
constexpr uint32_t kTsbSpeakerMap2 = 0x800;
constexpr uint32_t kTsbHardware3D = 0x1000;
constexpr uint32_t kTsbSoftware2D = 0x2000;
constexpr uint32_t kTsbSyncNoNames = 0x4000;
constexpr uint32_t kTsbSpeakerMap3 = 0x10000;
constexpr uint32_t kTsbHardware2D = 0x80000;
constexpr uint32_t kTsbSoftware3D = 0x100000;
constexpr uint32_t kTsbFloat = 0x200000;
constexpr uint32_t kTsbIMAADPCM = 0x400000;
constexpr uint32_t kTsbUnsupported = 0x800000;
constexpr uint32_t kTsbHardwareOnlyData = 0x1000000;
constexpr uint32_t kTsbRefusedData = 0x2000000;
constexpr uint32_t kTsbTwoChannelData = 0x8000000;
constexpr uint32_t kTsbIMAStereoLayout = 0x20000000;
constexpr uint32_t kTsbSync = 0x80000000;

struct TsbMainHeader {
  char magic[4] = {};
  int32_t numSamples = 0;
  uint32_t headerSize = 0;
  uint32_t dataSize = 0;
  uint32_t version = 0;
  uint32_t flags = 0;
  unsigned char identifier[16] = {};
  unsigned char raw[kTsbMainHeaderSize] = {};  // as read: the cache key

  uint32_t headerStart() const {
    return version < kTsbVersionShared ? kTsbOldMainHeaderSize : kTsbMainHeaderSize;
  }
  bool hasIdentifier() const;
};

void tsbParseMainHeader(const unsigned char* bytes, TsbMainHeader* header);

// One sample as its header describes it (basic headers take sample 0's format).
struct TsbSample {
  char name[kTsbNameSize + 1] = {};
  uint32_t lengthSamples = 0;
  uint32_t lengthBytes = 0;
  // The bytes of its data a read takes: what its samples take at its format and channel count (the
  // data may be longer), or all of it for MPEG.
  uint32_t readBytes = 0;
  uint32_t loopStart = 0;
  uint32_t loopEnd = 0;
  uint32_t flags = 0;
  int32_t frequency = 0;
  uint32_t volume = 0;  // 0..255 in range, clamped by the sound
  int32_t pan = 0;      // 0..255 in range, clamped by the sound
  uint32_t priority = 0;
  int channels = 0;
  float minDistance = 1.0f;
  float maxDistance = 10000.0f;
  uint32_t frequencyVariation = 0;
  uint32_t volumeVariation = 0;  // times 4, as loaded
  int32_t panVariation = 0;      // times 4, as loaded
  uint32_t dataOffset = 0;       // from the file's start offset
  uint32_t syncOffset = 0;       // of the points in the header block (after "SYNC" and the count)
  uint32_t syncCount = 0;
  bool basic = false;
};

// The parsed headers of one bank: owned by one instance, or shared through the cache.
struct TsbHeaderSet {
  LinkedListNode mNode;  // in the cache list while shared
  unsigned char mKey[kTsbMainHeaderSize] = {};
  unsigned char* mBlock = nullptr;  // the sample headers as read
  uint32_t mBlockSize = 0;
  TsbSample* mSamples = nullptr;
  int mCount = 0;
  int mReferences = 0;
  std::atomic<bool> mBusy{false};
  bool mWithdrawn = false;
  bool mCached = false;
};

// Parses the header block of `set` (mBlock, mBlockSize) into mSamples. What the reads take from
// a header is checked: every header and sync point inside the block, each sample's data as long as
// its samples need and what it reads inside `fileSize` (0xFFFFFFFF: unknown), 3-D distances that
// are distances: 19 when they are not, 82 for a size escape below 65535, 44 without memory. A block
// larger than its headers is the bank's: its data starts after the whole block.
TUNE_RESULT tsbParseHeaders(const TsbMainHeader& header, TsbHeaderSet* set, uint32_t dataStart,
                            uint32_t fileSize);

// The set for a bank: a new one (`mustFill` true: the caller reads and parses it, then calls
// tsbPublishHeaders or, when that failed, tsbWithdrawHeaders), or the cached set of an equal bank
// once its filler is done. Banks without identifier always get a set of their own.
TUNE_RESULT tsbAcquireHeaders(const TsbMainHeader& header, TsbHeaderSet** set, bool* mustFill);
void tsbPublishHeaders(TsbHeaderSet* set);
// A fill that failed: the set leaves the cache at once, so that waiting opens read the bank
// themselves, and the caller's reference is dropped.
void tsbWithdrawHeaders(TsbHeaderSet* set);
void tsbReleaseHeaders(TsbHeaderSet* set);
// Bytes of every set in the cache (for memory reports).
uint32_t tsbCachedHeaderBytes();
// Sets in the cache (tests).
int tsbCachedHeaderCount();

}  // namespace TUNE
