#include "sound/codecs/tune_codec_tsb_headers.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <mutex>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_byte_order.h"
#include "sound/core/tune_os_time.h"

namespace TUNE {

namespace {

constexpr uint32_t kCodecMemoryKind = 0x80;
constexpr unsigned kBusyPollMs = 5;
constexpr uint32_t kSyncTagBytes = 8;  // "SYNC" and the count
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;

// The cache list and its lock live for the whole process: a later system may open banks again.
std::mutex& cacheLock() {
  static std::mutex lock;
  return lock;
}
LinkedListNode& cacheHead() {
  static LinkedListNode head;
  return head;
}

float leFloat(const unsigned char* p) {
  const uint32_t bits = le32(p);
  float value = 0;
  std::memcpy(&value, &bits, sizeof(value));
  return value;
}
uint64_t alignData(uint64_t bytes) {
  return (bytes + kTsbDataAlign - 1) / kTsbDataAlign * kTsbDataAlign;
}

void freeSet(TsbHeaderSet* set) {
  if (set->mBlock) TUNE_MEMORY_FREE(set->mBlock);
  if (set->mSamples) TUNE_MEMORY_FREE(set->mSamples);
  set->~TsbHeaderSet();
  TUNE_MEMORY_FREE(set);
}

TsbHeaderSet* newSet(const TsbMainHeader& header) {
  void* memory = TUNE_MEMORY_CALLOC(sizeof(TsbHeaderSet), kCodecMemoryKind);
  if (!memory) return nullptr;
  auto* set = new (memory) TsbHeaderSet();
  set->mNode.mNodeData = set;
  std::memcpy(set->mKey, header.raw, sizeof(set->mKey));
  set->mReferences = 1;
  return set;
}

// The fields of a full header at `p` (80 bytes there).
void readFullHeader(const unsigned char* p, TsbSample* sample) {
  std::memcpy(sample->name, p + 2, kTsbNameSize);
  sample->name[kTsbNameSize] = 0;
  sample->lengthSamples = le32(p + 32);
  sample->lengthBytes = le32(p + 36);
  sample->loopStart = le32(p + 40);
  sample->loopEnd = le32(p + 44);
  sample->flags = le32(p + 48);
  sample->frequency = static_cast<int32_t>(le32(p + 52));
  sample->volume = le16(p + 56);
  sample->pan = static_cast<int16_t>(le16(p + 58));
  sample->priority = le16(p + 60);
  sample->channels = le16(p + 62);
  sample->minDistance = leFloat(p + 64);
  sample->maxDistance = leFloat(p + 68);
  sample->frequencyVariation = le32(p + 72);
  sample->volumeVariation = static_cast<uint32_t>(le16(p + 76)) * 4;
  sample->panVariation = static_cast<int32_t>(static_cast<int16_t>(le16(p + 78))) * 4;
  if (sample->minDistance == sample->maxDistance) {
    sample->minDistance = 1.0f;
    sample->maxDistance = 10000.0f;
  }
}

// The sync-point block after the 80 bytes of a header of `size` bytes at `offset` in the block.
TUNE_RESULT readSyncBlock(const TsbHeaderSet& set, uint32_t offset, uint32_t size, TsbSample* sample) {
  if (!(sample->flags & kTsbSync) || size < kTsbSampleHeaderSize + kSyncTagBytes) return TUNE_OK;
  const unsigned char* block = set.mBlock + offset + kTsbSampleHeaderSize;
  if (std::memcmp(block, "SYNC", 4) != 0) return TUNE_OK;
  const uint64_t count = le32(block + 4);
  const uint64_t pointBytes = (sample->flags & kTsbSyncNoNames) ? 4 : 4 + kTsbSyncNameSize;
  if (count * pointBytes > size - kTsbSampleHeaderSize - kSyncTagBytes) return TUNE_ERR_FILE_BAD;
  sample->syncOffset = offset + kTsbSampleHeaderSize + kSyncTagBytes;
  sample->syncCount = static_cast<uint32_t>(count);
  return TUNE_OK;
}

// The bytes `samples` frames take in a format whose size follows from the count: PCM and IMA
// ADPCM (whole blocks); none for MPEG and the formats this reader does not play.
bool dataBytesOf(uint32_t flags, uint64_t samples, uint64_t channels, uint64_t* bytes) {
  if (flags & kTsbPCM8) {
    *bytes = samples * channels;
  } else if (flags & kTsbPCM16) {
    *bytes = samples * channels * 2;
  } else if (flags & kTsbFloat) {
    *bytes = samples * channels * 4;
  } else if (flags & kTsbIMAADPCM) {
    *bytes = (samples + kTsbIMABlockSamples - 1) / kTsbIMABlockSamples * kTsbIMABlockBytes * channels;
  } else {
    return false;
  }
  return true;
}

// The bytes a sample reads from its data: what its length takes at its format and channel count,
// which must lie within the data the header gives it, or its reads would run into the next sample's
// bytes; a format whose size does not follow from the count (MPEG) reads all the data the header
// gives it. 19 for data short of the samples.
TUNE_RESULT bytesRead(const TsbSample& sample, uint64_t* bytes) {
  uint64_t needed = 0;
  if (!dataBytesOf(sample.flags, sample.lengthSamples, static_cast<uint64_t>(sample.channels), &needed)) {
    *bytes = sample.lengthBytes;
    return TUNE_OK;
  }
  if (needed > sample.lengthBytes) return TUNE_ERR_FILE_BAD;
  *bytes = needed;
  return TUNE_OK;
}

// 3-D distances must be distances, or the sound's attenuation would not be a number. The rest of a
// header takes the meaning the sound gives it: a loop end at or past the length loops to the last
// frame, a default frequency is played as the channel can, volume, pan and priority are clamped, a
// sync point past the end is never reached.
TUNE_RESULT checkSample(const TsbSample& sample) {
  if (sample.basic) return TUNE_OK;
  if (!(sample.minDistance >= 0.0f && sample.maxDistance >= sample.minDistance &&
        sample.maxDistance <= std::numeric_limits<float>::max())) {
    return TUNE_ERR_FILE_BAD;
  }
  return TUNE_OK;
}

}  // namespace

bool TsbMainHeader::hasIdentifier() const {
  for (unsigned char byte : identifier) {
    if (byte) return true;
  }
  return false;
}

void tsbParseMainHeader(const unsigned char* bytes, TsbMainHeader* header) {
  std::memcpy(header->raw, bytes, kTsbMainHeaderSize);
  std::memcpy(header->magic, bytes, 4);
  header->numSamples = static_cast<int32_t>(le32(bytes + 4));
  header->headerSize = le32(bytes + 8);
  header->dataSize = le32(bytes + 12);
  header->version = le32(bytes + 16);
  header->flags = le32(bytes + 20);
  if (header->version >= kTsbVersionShared) {
    std::memcpy(header->identifier, bytes + 32, sizeof(header->identifier));
  } else {
    std::memset(header->identifier, 0, sizeof(header->identifier));
  }
}

TUNE_RESULT tsbParseHeaders(const TsbMainHeader& header, TsbHeaderSet* set, uint32_t dataStart,
                            uint32_t fileSize) {
  if (header.numSamples < 1) return TUNE_ERR_FILE_BAD;
  // Every sample needs at least a basic header: a count the block cannot hold is a lie.
  const uint64_t count = static_cast<uint64_t>(header.numSamples);
  if ((count - 1) * kTsbBasicHeaderSize + kTsbSampleHeaderSize > set->mBlockSize) return TUNE_ERR_FILE_BAD;
  set->mSamples = static_cast<TsbSample*>(
      TUNE_MEMORY_CALLOC(static_cast<uint32_t>(count * sizeof(TsbSample)), kCodecMemoryKind));
  if (!set->mSamples) return TUNE_ERR_MEMORY;
  set->mCount = header.numSamples;

  const bool basic = (header.flags & kTsbBankBasic) != 0;
  uint64_t position = 0;
  uint64_t dataPosition = dataStart;
  for (int i = 0; i < set->mCount; ++i) {
    TsbSample& sample = set->mSamples[i];
    if (basic && i > 0) {
      if (position + kTsbBasicHeaderSize > set->mBlockSize) return TUNE_ERR_FILE_BAD;
      const unsigned char* p = set->mBlock + position;
      sample = set->mSamples[0];
      sample.name[0] = 0;
      sample.syncOffset = sample.syncCount = 0;
      sample.lengthSamples = le32(p);
      sample.lengthBytes = le32(p + 4);
      sample.loopStart = sample.loopEnd = 0;
      sample.basic = true;
      sample.dataOffset = static_cast<uint32_t>(std::min<uint64_t>(dataPosition, kUnknownSize));
      dataPosition += alignData(sample.lengthBytes);
      position += kTsbBasicHeaderSize;
    } else {
      if (position + kTsbSampleHeaderSize > set->mBlockSize) return TUNE_ERR_FILE_BAD;
      const unsigned char* p = set->mBlock + position;
      uint32_t size = le16(p);
      if (size == kTsbSizeEscape) {
        size = le32(p + 72);
        if (size < kTsbSizeEscape) return TUNE_ERR_UNSUPPORTED;
      }
      if (size < kTsbSampleHeaderSize || position + size > set->mBlockSize) return TUNE_ERR_FILE_BAD;
      readFullHeader(p, &sample);
      if (sample.channels == 0) return TUNE_ERR_FILE_BAD;
      TUNE_RESULT result = readSyncBlock(*set, static_cast<uint32_t>(position), size, &sample);
      if (result != TUNE_OK) return result;
      if (sample.name[0] == 0) {
        // An empty name plays the data of the sample before it.
        if (i == 0) return TUNE_ERR_FILE_BAD;
        sample.dataOffset = set->mSamples[i - 1].dataOffset;
      } else {
        sample.dataOffset = static_cast<uint32_t>(std::min<uint64_t>(dataPosition, kUnknownSize));
        dataPosition += alignData(sample.lengthBytes);
      }
      position += size;
    }
    // What each sample reads lies inside the file.
    uint64_t bytes = 0;
    TUNE_RESULT checked = bytesRead(sample, &bytes);
    if (checked != TUNE_OK) return checked;
    const uint64_t dataEnd = static_cast<uint64_t>(sample.dataOffset) + bytes;
    if (fileSize != kUnknownSize && dataEnd > static_cast<uint64_t>(fileSize)) return TUNE_ERR_FILE_BAD;
    sample.readBytes = static_cast<uint32_t>(bytes);
    checked = checkSample(sample);
    if (checked != TUNE_OK) return checked;
  }
  return TUNE_OK;
}

TUNE_RESULT tsbAcquireHeaders(const TsbMainHeader& header, TsbHeaderSet** set, bool* mustFill) {
  *set = nullptr;
  *mustFill = false;
  const bool shared = header.version >= kTsbVersionShared && header.hasIdentifier();
  if (!shared) {
    *set = newSet(header);
    *mustFill = true;
    return *set ? TUNE_OK : TUNE_ERR_MEMORY;
  }
  for (;;) {
    TsbHeaderSet* found = nullptr;
    {
      std::lock_guard<std::mutex> lock(cacheLock());
      LinkedListNode& head = cacheHead();
      for (LinkedListNode* node = head.mNodeNext; node != &head; node = node->mNodeNext) {
        auto* candidate = static_cast<TsbHeaderSet*>(node->mNodeData);
        if (std::memcmp(candidate->mKey, header.raw, kTsbMainHeaderSize) == 0) {
          found = candidate;
          ++found->mReferences;
          break;
        }
      }
      if (!found) {
        TsbHeaderSet* created = newSet(header);
        if (!created) return TUNE_ERR_MEMORY;
        created->mBusy = true;
        created->mCached = true;
        created->mNode.addBefore(&head);
        *set = created;
        *mustFill = true;
        return TUNE_OK;
      }
    }
    // Another open is still reading these headers: wait outside the lock.
    while (found->mBusy.load()) TUNE_OS_Time_Sleep(kBusyPollMs);
    bool withdrawn = false;
    {
      std::lock_guard<std::mutex> lock(cacheLock());
      withdrawn = found->mWithdrawn;
    }
    if (!withdrawn) {
      *set = found;
      return TUNE_OK;
    }
    // Its filler failed: read the bank ourselves.
    tsbReleaseHeaders(found);
  }
}

void tsbPublishHeaders(TsbHeaderSet* set) {
  if (set) set->mBusy = false;
}

void tsbWithdrawHeaders(TsbHeaderSet* set) {
  if (!set) return;
  {
    std::lock_guard<std::mutex> lock(cacheLock());
    if (set->mCached) {
      set->mNode.removeNode();
      set->mCached = false;
    }
    set->mWithdrawn = true;
    set->mBusy = false;
  }
  tsbReleaseHeaders(set);
}

void tsbReleaseHeaders(TsbHeaderSet* set) {
  if (!set) return;
  {
    std::lock_guard<std::mutex> lock(cacheLock());
    if (--set->mReferences > 0) return;
    if (set->mCached) set->mNode.removeNode();
  }
  freeSet(set);
}

uint32_t tsbCachedHeaderBytes() {
  std::lock_guard<std::mutex> lock(cacheLock());
  uint64_t bytes = 0;
  LinkedListNode& head = cacheHead();
  for (LinkedListNode* node = head.mNodeNext; node != &head; node = node->mNodeNext) {
    const auto* set = static_cast<const TsbHeaderSet*>(node->mNodeData);
    bytes += sizeof(TsbHeaderSet) + set->mBlockSize + static_cast<uint64_t>(set->mCount) * sizeof(TsbSample);
  }
  return static_cast<uint32_t>(std::min<uint64_t>(bytes, kUnknownSize));
}

int tsbCachedHeaderCount() {
  std::lock_guard<std::mutex> lock(cacheLock());
  int count = 0;
  LinkedListNode& head = cacheHead();
  for (LinkedListNode* node = head.mNodeNext; node != &head; node = node->mNodeNext) ++count;
  return count;
}

}  // namespace TUNE
