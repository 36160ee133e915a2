// Reading the chunks of a RIFF WAVE file. Every size is compared with the bytes the file really
// holds before it is used.
#include <algorithm>
#include <cstring>

#include "sound/codecs/tune_codec_wav.h"
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_byte_order.h"
#include "sound/core/tune_file.h"

namespace TUNE {

namespace {

constexpr unsigned char kSubFormatTail[14] = {0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x80,
                                              0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};

bool isId(const char id[4], const char* name) {
  return std::memcmp(id, name, 4) == 0;
}

// Bytes left in the file from its current position.
uint32_t bytesLeft(File* file) {
  uint32_t position = 0;
  file->tell(&position);
  return file->mLength > position ? file->mLength - position : 0;
}

}  // namespace

TUNE_RESULT CodecWav::parseList(uint32_t size) {
  ++mListDepth;
  TUNE_RESULT result = parseChunks(size);
  --mListDepth;
  return result;
}

bool CodecWav::isPlainPCM() const {
  return mFormatTag == kTagPCM || (mFormatTag == kTagExtensible && mSubFormatPCM);
}

bool CodecWav::isFloat() const {
  return mFormatTag == kTagFloat || (mFormatTag == kTagExtensible && mSubFormatFloat);
}

TUNE_RESULT CodecWav::readFormatChunk(uint32_t size) {
  // The fixed part is 16 bytes; anything longer than the file is not a format chunk.
  if (size < 16 || size > bytesLeft(mFile)) return TUNE_ERR_FORMAT;
  const uint32_t keep = std::max(size, kFormatHeaderMinimum);
  auto* header = static_cast<unsigned char*>(TUNE_MEMORY_CALLOC(keep, 0x80));
  if (!header) return TUNE_ERR_MEMORY;
  uint32_t got = 0;
  TUNE_RESULT result = mFile->read(header, 1, size, &got);
  if (result == TUNE_OK) {
    mFormatTag = le16(header);
    mChannels = le16(header + 2);
    mRate = le32(header + 4);
    mBlockAlign = le16(header + 12);
    mBitsPerSample = le16(header + 14);
    const uint16_t extra = size >= 18 ? le16(header + 16) : 0;
    mSamplesPerBlock = (size >= 20 && extra >= 2) ? le16(header + 18) : 0;
    mSubFormatPCM = mSubFormatFloat = false;
    mChannelMask = 0;
    if (mFormatTag == kTagExtensible && size >= 40) {
      mChannelMask = le32(header + 20);
      const unsigned char* guid = header + 24;
      const bool tail = std::memcmp(guid + 2, kSubFormatTail, sizeof(kSubFormatTail)) == 0;
      mSubFormatPCM = tail && le16(guid) == kTagPCM;
      mSubFormatFloat = tail && le16(guid) == kTagFloat;
    }
    mHaveFormat = true;
  }
  TUNE_MEMORY_FREE(header);
  return result;
}

TUNE_RESULT CodecWav::readCueChunk(uint32_t size) {
  uint32_t count = 0;
  TUNE_RESULT result = mFile->getDword(&count);
  if (result != TUNE_OK) return result;
  // A count the chunk cannot hold is cut to the records really there.
  const uint32_t room = size >= 4 ? (std::min(size, bytesLeft(mFile) + 4) - 4) / kCueRecordBytes : 0;
  count = std::min(count, room);
  if (mCues) {
    TUNE_MEMORY_FREE(mCues);
    mCues = nullptr;
    mNumCues = 0;
  }
  if (count == 0) return TUNE_OK;
  mCues = static_cast<Cue*>(TUNE_MEMORY_CALLOC(count * sizeof(Cue), 0x80));
  if (!mCues) return TUNE_ERR_MEMORY;
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char record[kCueRecordBytes];
    uint32_t got = 0;
    result = mFile->read(record, 1, kCueRecordBytes, &got);
    if (result != TUNE_OK) return result;
    mCues[i].id = static_cast<uint16_t>(le32(record));
    const auto offset = static_cast<int32_t>(le32(record + 20));
    mCues[i].sampleOffset = offset < 0 ? 0 : static_cast<uint32_t>(offset);
    ++mNumCues;
  }
  return TUNE_OK;
}

TUNE_RESULT CodecWav::readLabelChunk(uint32_t size) {
  if (size < 4) return TUNE_OK;
  uint32_t id = 0;
  TUNE_RESULT result = mFile->getDword(&id);
  if (result != TUNE_OK) return result;
  Cue* cue = nullptr;
  for (uint32_t i = 0; i < mNumCues; ++i) {
    if (mCues[i].id == static_cast<uint16_t>(id)) cue = &mCues[i];
  }
  if (!cue) return TUNE_OK;
  // A label longer than the name buffer is cut.
  const uint32_t length = std::min(size - 4, kLabelSize - 1);
  char text[kLabelSize] = {};
  uint32_t got = 0;
  result = mFile->read(text, 1, length, &got);
  if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return result;
  std::memcpy(cue->name, text, got);
  cue->name[std::min(got, kLabelSize - 1)] = 0;
  return TUNE_OK;
}

TUNE_RESULT CodecWav::readSmplChunk(uint32_t size) {
  unsigned char smpl[kSmplBytes] = {};
  uint32_t got = 0;
  TUNE_RESULT result = mFile->read(smpl, 1, std::min(size, kSmplBytes), &got);
  if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return result;
  if (got == kSmplBytes && le32(smpl + 28) != 0) {
    mSmplLoopStart = le32(smpl + 44);
    mSmplLoopEnd = le32(smpl + 48);
    mHaveLoop = true;
  }
  return TUNE_OK;
}

TUNE_RESULT CodecWav::parseChunks(uint32_t limit) {
  uint32_t start = 0;
  TUNE_RESULT result = mFile->tell(&start);
  if (result != TUNE_OK) return result;
  uint64_t position = start;
  uint64_t counted = 4;
  while (counted < limit) {
    if (position > 0xFFFFFFFFull) break;
    result = mFile->seek(static_cast<int64_t>(position), 0);
    if (result != TUNE_OK) break;
    char id[4];
    uint32_t size = 0;
    uint32_t got = 0;
    result = mFile->read(id, 1, 4, &got);
    if (result == TUNE_OK) result = mFile->getDword(&size);
    if (result != TUNE_OK) break;

    bool stop = false;
    if (isId(id, "fmt ")) {
      result = readFormatChunk(size);
    } else if (isId(id, "cue ")) {
      result = readCueChunk(size);
    } else if (isId(id, "LIST")) {
      char type[4];
      result = mFile->read(type, 1, 4, &got);
      // Lists nest only a few levels in real files; a deeper nesting is not a wave file.
      if (result == TUNE_OK) result = mListDepth >= kMaxListDepth ? TUNE_ERR_FORMAT : parseList(size);
    } else if (isId(id, "labl")) {
      result = readLabelChunk(size);
    } else if (isId(id, "smpl")) {
      result = readSmplChunk(size);
    } else if (isId(id, "data") && !mHaveData) {
      uint32_t dataStart = 0;
      mFile->tell(&dataStart);
      mDataStart = dataStart;
      // A data chunk that claims more than the file holds is cut to the bytes really there.
      mDataLength = std::min(size, bytesLeft(mFile));
      mHaveData = true;
      stop = !mFile->hasFlag(File::kSeekable);
    }
    if (result != TUNE_OK) break;
    const uint64_t step = 8ull + size + (size & 1u);
    position += step;
    counted += step;
    if (stop) break;
  }
  // Running into the end of the file ends the chunk list; other failures are the caller's.
  if (result == TUNE_ERR_FILE_EOF || result == TUNE_ERR_FILE_BAD || result == TUNE_ERR_FILE_COULDNOTSEEK) {
    return TUNE_OK;
  }
  return result;
}

}  // namespace TUNE
