/*
 * Fills instrument, region and wave tables from a RIFF file by recursive descent: walk() narrows
 * the readable range, walkBody() steps over the chunks of one list, and chunk() either descends
 * into a nested list or stores a leaf. Leaves carry no owner, so three running indices and the
 * `within` flags tell which record they belong to. The chunks that declare counts allocate the
 * tables, so a leaf that comes before its table or past its end is ignored. release() takes down
 * whatever was built, including the remains of a walk that failed halfway.
 */
#include "sound/codecs/tune_dls_collection.h"

#include <algorithm>
#include <cstring>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_byte_order.h"

namespace TUNE {

namespace {

constexpr uint32_t kSampleInfoBytes = 36;
constexpr uint32_t kConnectionBytes = 12;
// Also the size of the buffer that the leaf handlers in chunk() share, so none of them may read
// more than this into it.
constexpr uint32_t kFormatBytes = 40;

// Ids are four raw characters without a terminator, hence the fixed compare; short names such as
// "ins " need their trailing space.
bool is(const char* id, const char* name) {
  return std::memcmp(id, name, 4) == 0;
}

// Parts of the file a chunk may sit in, by the lists around it.
enum Within : uint32_t {
  // The flags add up through nested lists: a chunk in a region of an instrument sees 2 | 4 = 6,
  // and one in an INFO list inside that region sees 14.
  kInWave = 1,
  kInInstrument = 2,
  kInRegion = 4,
  kInInfo = 8,
};

// Needs 36 readable bytes. For a shorter chunk the caller passes a zero-filled buffer, so missing
// fields come out as 0, and a loopCount of 0 means no loop.
DlsSampleInfo sampleInfo(const unsigned char* b) {
  DlsSampleInfo info{};
  info.size = le32(b);
  info.unityNote = le16(b + 4);
  info.fineTune = static_cast<int16_t>(le16(b + 6));
  info.gain = static_cast<int32_t>(le32(b + 8));
  info.options = le32(b + 12);
  info.loopCount = le32(b + 16);
  info.loopSize = le32(b + 20);
  info.loopType = le32(b + 24);
  info.loopStart = le32(b + 28);
  info.loopLength = le32(b + 32);
  return info;
}

// The zero fill matters: counts and pointers inside new records start as 0 and null, which lets
// release() run after a walk that stopped at any point. Null on failure.
template <typename T>
T* callocArray(uint32_t count) {
  return static_cast<T*>(TUNE_MEMORY_CALLOC(static_cast<size_t>(count) * sizeof(T), Codec::kMemoryKind));
}

void freeBlock(void* block) {
  if (block) TUNE_MEMORY_FREE(block);
}

}  // namespace

struct DlsCollection::Context {
  const DlsSource& source;
  uint32_t within = 0;
  // Where the innermost list being walked ends, within every list around it.
  uint64_t listEnd = UINT64_MAX;

  TUNE_RESULT seek(uint32_t offset) const { return source.seek(source.handle, offset); }
  // Reads exactly `bytes`; a short read is the end of the file (22).
  TUNE_RESULT readAll(void* buffer, uint32_t bytes) const {
    uint32_t got = 0;
    TUNE_RESULT result = source.read(source.handle, buffer, bytes, &got);
    if (result == TUNE_OK && got != bytes) result = TUNE_ERR_FILE_EOF;
    return result;
  }
  // A count no larger than the limit and than the file could hold at `bytesEach` per entry.
  uint32_t bounded(uint32_t count, uint32_t limit, uint32_t bytesEach) const {
    count = std::min(count, limit);
    // With 800 file bytes and 8 per entry, a declared 5000 first drops to a limit of 4096 and then
    // to 100. A source size of 0 leaves just the fixed limit.
    if (bytesEach && source.size) count = std::min(count, source.size / bytesEach);
    return count;
  }
};

// Frees from the inside out, because the connection pointers live in the region and instrument
// arrays. Resetting the counts and indices lets read() start over on the same object.
void DlsCollection::release() {
  if (mInstruments) {
    for (uint32_t i = 0; i < mInstrumentCount; ++i) {
      DlsInstrument& instrument = mInstruments[i];
      if (instrument.regions) {
        for (uint32_t r = 0; r < instrument.regionCount; ++r) freeBlock(instrument.regions[r].connections);
      }
      freeBlock(instrument.regions);
      freeBlock(instrument.connections);
    }
  }
  freeBlock(mInstruments);
  freeBlock(mWaveFormats);
  freeBlock(mWaves);
  mInstruments = nullptr;
  mWaveFormats = nullptr;
  mWaves = nullptr;
  mInstrumentCount = mWaveCount = 0;
  mInstrumentIndex = mRegionIndex = mWaveIndex = 0;
}

// Null before the table exists, as the count is still 0, and after more "ins " lists than were
// declared.
DlsInstrument* DlsCollection::currentInstrument() {
  return mInstrumentIndex < mInstrumentCount ? &mInstruments[mInstrumentIndex] : nullptr;
}

DlsRegion* DlsCollection::currentRegion() {
  DlsInstrument* instrument = currentInstrument();
  if (!instrument || !instrument->regions || mRegionIndex >= instrument->regionCount) return nullptr;
  return &instrument->regions[mRegionIndex];
}

TUNE_RESULT DlsCollection::read(const DlsSource& source) {
  release();
  Context context{source};
  TUNE_RESULT result = context.seek(0);
  if (result != TUNE_OK) return result;
  unsigned char header[12];
  result = context.readAll(header, sizeof(header));
  // A file too short for the form header is simply not a DLS file; a short read inside a later
  // chunk keeps its end-of-file code.
  if (result == TUNE_ERR_FILE_EOF) return TUNE_ERR_FORMAT;
  if (result != TUNE_OK) return result;
  if (std::memcmp(header, "RIFF", 4) != 0 || std::memcmp(header + 8, "DLS ", 4) != 0) return TUNE_ERR_FORMAT;
  // The RIFF size counts from byte 8, where the form type sits, so the whole file is walked like a
  // LIST body that begins with its type.
  result = walk(context, 8, le32(header + 4), "DLS ", 0);
  if (result != TUNE_OK) return result;
  return mInstrumentCount ? TUNE_OK : TUNE_ERR_FORMAT;
}

TUNE_RESULT DlsCollection::walk(Context& context, uint32_t bodyOffset, uint32_t listSize, const char type[4],
                                int depth) {
  // The end can only shrink on the way in and is put back on the way out, so the next sibling gets
  // its parent's range again. A list at 100 claiming 500 bytes inside one that ends at 400 gets
  // 400, not 600.
  const uint64_t outerEnd = context.listEnd;
  context.listEnd = std::min<uint64_t>(outerEnd, static_cast<uint64_t>(bodyOffset) + listSize);
  const TUNE_RESULT result = walkBody(context, bodyOffset, listSize, type, depth);
  context.listEnd = outerEnd;
  return result;
}

TUNE_RESULT DlsCollection::walkBody(Context& context, uint32_t bodyOffset, uint32_t listSize, const char type[4],
                                    int depth) {
  uint64_t consumed = 4;  // the list type
  while (consumed + 8 <= listSize) {
    const uint64_t offset = static_cast<uint64_t>(bodyOffset) + consumed;
    // Seeks take 32-bit offsets; stopping here keeps a header position beyond 4 GB from wrapping
    // to the file's start.
    if (offset + 8 > UINT32_MAX) break;
    // Each chunk is reached by its own seek, so chunk() may return with the body unread or half
    // read.
    TUNE_RESULT result = context.seek(static_cast<uint32_t>(offset));
    if (result != TUNE_OK) return result;
    unsigned char head[8];
    result = context.readAll(head, sizeof(head));
    if (result == TUNE_ERR_FILE_EOF) return TUNE_OK;  // a list claiming more than the file holds
    if (result != TUNE_OK) return result;
    const uint32_t size = le32(head + 4);
    result = chunk(context, reinterpret_cast<const char*>(head), static_cast<uint32_t>(offset) + 8, size, type,
                   depth);
    if (result != TUNE_OK) return result;
    // Bodies are padded to an even length: size 5 advances 8 + 5 + 1 = 14. The 64-bit sum keeps a
    // size near 4 GB from wrapping and sending the loop backwards.
    consumed += 8 + static_cast<uint64_t>(size) + (size & 1);
  }
  return TUNE_OK;
}

TUNE_RESULT DlsCollection::chunk(Context& context, const char id[4], uint32_t offset, uint32_t size,
                                 const char type[4], int depth) {
  if (is(id, "LIST")) {
    // Lists too deep or too small for a type are stepped over whole and do not advance any index.
    if (size < 4 || depth >= kMaxListDepth) return TUNE_OK;
    char listType[4];
    TUNE_RESULT result = context.readAll(listType, 4);
    if (result != TUNE_OK) return result;
    const uint32_t saved = context.within;
    if (is(listType, "wave")) context.within |= kInWave;
    if (is(listType, "ins ")) context.within |= kInInstrument;
    if (is(listType, "rgn ")) context.within |= kInRegion;
    if (is(listType, "INFO")) context.within |= kInInfo;
    result = walk(context, offset, size, listType, depth + 1);
    context.within = saved;
    if (result != TUNE_OK) return result;
    // Indices move after the list has been walked, so its leaves still saw their own number. They
    // move even when the list held nothing usable, which keeps later records at their position in
    // the file.
    if (is(listType, "wave")) ++mWaveIndex;
    if (is(listType, "ins ")) ++mInstrumentIndex;
    if (is(listType, "rgn ")) ++mRegionIndex;
    return TUNE_OK;
  }

  // Zeroed because several handlers below accept a chunk shorter than their fields and read the
  // rest as 0.
  unsigned char b[kFormatBytes] = {};
  if (is(id, "colh")) {
    if (mInstruments || size < 4) return TUNE_OK;  // a second header would orphan the first tables
    TUNE_RESULT result = context.readAll(b, 4);
    if (result != TUNE_OK) return result;
    // Eight bytes is the least an entry can occupy, a bare chunk header, so a file cannot hold
    // more than size / 8 of them.
    const uint32_t count = context.bounded(le32(b), kMaxInstruments, 8);
    if (!count) return TUNE_OK;
    mInstruments = callocArray<DlsInstrument>(count);
    if (!mInstruments) return TUNE_ERR_MEMORY;
    mInstrumentCount = count;
    return TUNE_OK;
  }
  if (is(id, "ptbl")) {
    if (mWaves || size < 8) return TUNE_OK;
    TUNE_RESULT result = context.readAll(b, 8);
    if (result != TUNE_OK) return result;
    const uint32_t count = context.bounded(le32(b + 4), kMaxWaves, 8);
    if (!count) return TUNE_OK;
    // The two arrays run in parallel. The count is set only when both exist, so an index below
    // mWaveCount is valid in either; if one allocation fails, release() frees the other.
    mWaveFormats = callocArray<CodecWaveFormat>(count);
    mWaves = callocArray<DlsWave>(count);
    if (!mWaveFormats || !mWaves) return TUNE_ERR_MEMORY;
    mWaveCount = count;
    return TUNE_OK;
  }
  if (is(id, "insh")) {
    DlsInstrument* instrument = currentInstrument();
    if (!(context.within & kInInstrument) || !instrument || instrument->regions || size < 12) return TUNE_OK;
    TUNE_RESULT result = context.readAll(b, 12);
    if (result != TUNE_OK) return result;
    instrument->bank = le32(b + 4);
    instrument->program = le32(b + 8);
    // Regions are numbered per instrument. Without this restart the second instrument's regions
    // would continue from the first one's last number and miss their slots.
    mRegionIndex = 0;
    const uint32_t count = context.bounded(le32(b), kMaxRegions, 8);
    if (!count) return TUNE_OK;
    instrument->regions = callocArray<DlsRegion>(count);
    if (!instrument->regions) return TUNE_ERR_MEMORY;
    instrument->regionCount = count;
    return TUNE_OK;
  }
  if (is(id, "rgnh")) {
    DlsRegion* region = currentRegion();
    if (!(context.within & kInRegion) || !region) return TUNE_OK;
    const uint32_t bytes = std::min<uint32_t>(size, 14);
    TUNE_RESULT result = context.readAll(b, bytes);
    if (result != TUNE_OK) return result;
    region->keyLow = le16(b);
    region->keyHigh = le16(b + 2);
    region->velocityLow = le16(b + 4);
    region->velocityHigh = le16(b + 6);
    region->options = le16(b + 8);
    region->keyGroup = le16(b + 10);
    return TUNE_OK;
  }
  if (is(id, "wsmp")) {
    DlsSampleInfo* target = nullptr;
    bool wave = false;
    // The directly enclosing list decides the owner here, not the `within` flags.
    if (is(type, "wave") && mWaveIndex < mWaveCount) {
      target = &mWaves[mWaveIndex].sample;
      wave = true;
    } else if (is(type, "rgn ")) {
      if (DlsRegion* region = currentRegion()) target = &region->sample;
    }
    if (!target) return TUNE_OK;
    const uint32_t bytes = std::min(size, kSampleInfoBytes);
    TUNE_RESULT result = context.readAll(b, bytes);
    if (result != TUNE_OK) return result;
    *target = sampleInfo(b);
    // loopend is the last sample inside the loop: start 100 and length 50 give 149. A length of 0
    // would put the end before the start, so it sets no loop. A region's loop stays in the
    // region's own record.
    if (wave && target->loopCount && target->loopLength) {
      CodecWaveFormat& format = mWaveFormats[mWaveIndex];
      format.mode = TUNE_LOOP_NORMAL;
      format.loopstart = target->loopStart;
      format.loopend = target->loopStart + target->loopLength - 1;
    }
    return TUNE_OK;
  }
  if (is(id, "wlnk")) {
    DlsRegion* region = currentRegion();
    if (!(context.within & kInRegion) || !region) return TUNE_OK;
    TUNE_RESULT result = context.readAll(b, std::min<uint32_t>(size, 12));
    if (result != TUNE_OK) return result;
    region->link.options = le16(b);
    region->link.phaseGroup = le16(b + 2);
    region->link.channel = le32(b + 4);
    // The wave table may not have been declared yet, so the index is stored as read; compare it
    // with mWaveCount before using it.
    region->link.tableIndex = le32(b + 8);
    return TUNE_OK;
  }
  if (is(id, "art1")) {
    // readConnections() relies on this check: outside a region it uses the current instrument
    // without testing it for null.
    if (!(context.within & kInInstrument) || !currentInstrument()) return TUNE_OK;
    return readConnections(context, size, (context.within & kInRegion) != 0);
  }
  if (is(id, "fmt ")) {
    if (!(context.within & kInWave) || mWaveIndex >= mWaveCount) return TUNE_OK;
    TUNE_RESULT result = context.readAll(b, std::min(size, kFormatBytes));
    if (result != TUNE_OK) return result;
    CodecWaveFormat& format = mWaveFormats[mWaveIndex];
    const uint16_t tag = le16(b);
    const uint16_t bits = le16(b + 14);
    format.channels = le16(b + 2);
    format.frequency = static_cast<int>(std::min<uint32_t>(le32(b + 4), INT32_MAX));
    format.blockalign = le16(b + 12);
    // The sample width picks the format; the tag only matters where a width is ambiguous, at 32
    // and 4 bits.
    switch (bits) {
      case 8: format.format = TUNE_SOUND_FORMAT_PCM8; break;
      case 16: format.format = TUNE_SOUND_FORMAT_PCM16; break;
      case 24: format.format = TUNE_SOUND_FORMAT_PCM24; break;
      case 32: format.format = tag == 3 ? TUNE_SOUND_FORMAT_PCMFLOAT : TUNE_SOUND_FORMAT_PCM32; break;
      case 4:
        format.format = tag == 0x6666 ? TUNE_SOUND_FORMAT_VAG
                        : tag == 0x7777 ? TUNE_SOUND_FORMAT_GCADPCM
                                        : TUNE_SOUND_FORMAT_NONE;
        break;
      default: format.format = TUNE_SOUND_FORMAT_NONE; break;
    }
    return TUNE_OK;
  }
  if (is(id, "data")) {
    if (!(context.within & kInWave) || mWaveIndex >= mWaveCount) return TUNE_OK;
    CodecWaveFormat& format = mWaveFormats[mWaveIndex];
    // Zero channels means no "fmt " chunk has been seen for this wave. The length below divides by
    // the channels, so the format has to come first.
    if (format.channels < 1) return TUNE_OK;
    // Data claiming more than its wave list, or the file, holds delivers what is there: the next
    // wave's headers are no audio.
    uint32_t bytes = static_cast<uint32_t>(
        std::min<uint64_t>(size, context.listEnd > offset ? context.listEnd - offset : 0));
    // A chunk at 5000 claiming 1000 bytes in a list ending at 5600 gets 600, and in a file of 5400
    // bytes 400. An unknown file size of 0 must not clamp everything to nothing.
    if (context.source.size) bytes = std::min(bytes, context.source.size > offset ? context.source.size - offset : 0);
    uint64_t samples = 0;
    switch (format.format) {
      case TUNE_SOUND_FORMAT_PCM8: samples = bytes; break;
      case TUNE_SOUND_FORMAT_PCM16: samples = bytes / 2; break;
      case TUNE_SOUND_FORMAT_PCM24: samples = bytes / 3; break;
      case TUNE_SOUND_FORMAT_PCM32:
      case TUNE_SOUND_FORMAT_PCMFLOAT: samples = bytes / 4; break;
      // Block formats count whole blocks only: 35 bytes of VAG are 2 blocks, 56 samples. Expansion
      // can pass 32 bits, hence the 64-bit product.
      case TUNE_SOUND_FORMAT_GCADPCM: samples = static_cast<uint64_t>(bytes) / 8 * 14; break;
      case TUNE_SOUND_FORMAT_IMAADPCM: samples = static_cast<uint64_t>(bytes) / 36 * 64; break;
      case TUNE_SOUND_FORMAT_VAG: samples = static_cast<uint64_t>(bytes) / 16 * 28; break;
      default: samples = bytes; break;
    }
    format.lengthbytes = bytes;
    format.lengthpcm = static_cast<uint32_t>(std::min<uint64_t>(samples / static_cast<uint32_t>(format.channels),
                                                                UINT32_MAX));
    // Only the position is kept; the audio itself is not read during the walk.
    mWaves[mWaveIndex].dataOffset = offset;
    return TUNE_OK;
  }
  if (is(id, "INAM") && (context.within & kInInfo)) {
    char* names[2] = {nullptr, nullptr};
    if (DlsInstrument* instrument = currentInstrument()) {
      names[0] = instrument->name;
    } else if (mWaveIndex < mWaveCount) {
      names[0] = mWaves[mWaveIndex].name;
      names[1] = mWaveFormats[mWaveIndex].name;
    }
    if (!names[0]) return TUNE_OK;
    // Cut to the field, always terminated.
    char text[CodecWaveFormat::kNameSize] = {};
    const uint32_t bytes = std::min<uint32_t>(size, CodecWaveFormat::kNameSize - 1);
    TUNE_RESULT result = context.readAll(text, bytes);
    if (result != TUNE_OK) return result;
    for (char* name : names) {
      if (name) std::memcpy(name, text, sizeof(text));
    }
    return TUNE_OK;
  }
  return TUNE_OK;
}

TUNE_RESULT DlsCollection::readConnections(Context& context, uint32_t size, bool inRegion) {
  unsigned char head[8];
  if (size < sizeof(head)) return TUNE_OK;
  TUNE_RESULT result = context.readAll(head, sizeof(head));
  if (result != TUNE_OK) return result;
  // These 8 bytes are already consumed, so a smaller declared header counts as 8. One larger than
  // the chunk leaves the owner's connections as they were.
  const uint32_t headerSize = std::max<uint32_t>(le32(head), sizeof(head));
  if (headerSize > size) return TUNE_OK;
  if (headerSize > sizeof(head)) {
    // The rest of an oversized header is skipped.
    unsigned char skip[64];
    for (uint32_t left = headerSize - sizeof(head); left;) {
      const uint32_t step = std::min<uint32_t>(left, sizeof(skip));
      result = context.readAll(skip, step);
      if (result != TUNE_OK) return result;
      left -= step;
    }
  }
  // No more blocks than the chunk holds.
  const uint32_t count = std::min({le32(head + 4), kMaxConnections, (size - headerSize) / kConnectionBytes});

  DlsInstrument* instrument = currentInstrument();
  DlsRegion* region = inRegion ? currentRegion() : nullptr;
  if (inRegion && !region) return TUNE_OK;
  // References to the owner's own fields, so the code below serves regions and instruments alike.
  DlsConnection*& blocks = region ? region->connections : instrument->connections;
  uint32_t& blockCount = region ? region->connectionCount : instrument->connectionCount;
  // A later chunk for the same owner replaces the earlier one.
  freeBlock(blocks);
  blocks = nullptr;
  blockCount = 0;
  if (!count) return TUNE_OK;
  blocks = callocArray<DlsConnection>(count);
  if (!blocks) return TUNE_ERR_MEMORY;
  for (uint32_t i = 0; i < count; ++i) {
    unsigned char c[kConnectionBytes];
    result = context.readAll(c, sizeof(c));
    if (result != TUNE_OK) return result;
    blocks[i] = DlsConnection{le16(c), le16(c + 2), le16(c + 4), le16(c + 6), static_cast<int32_t>(le32(c + 8))};
    // The count grows with each block, so a failing read leaves only filled blocks visible.
    blockCount = i + 1;
  }
  return TUNE_OK;
}

// Block formats round up to the next block boundary: for mono GCADPCM, position 14 gives 8 bytes
// and position 15 gives (15 + 13) / 14 = 2 blocks, 16 bytes. On false, *offset is left untouched.
bool DlsCollection::byteOffset(const CodecWaveFormat& format, uint32_t position, uint64_t* offset) {
  const uint64_t channels = static_cast<uint32_t>(std::max(format.channels, 0));
  const uint64_t p = position;
  switch (format.format) {
    case TUNE_SOUND_FORMAT_PCM8: *offset = p * channels; return true;
    case TUNE_SOUND_FORMAT_PCM16: *offset = p * 2 * channels; return true;
    case TUNE_SOUND_FORMAT_PCM24: *offset = p * 3 * channels; return true;
    case TUNE_SOUND_FORMAT_PCM32:
    case TUNE_SOUND_FORMAT_PCMFLOAT: *offset = p * 4 * channels; return true;
    case TUNE_SOUND_FORMAT_GCADPCM: *offset = (p + 13) / 14 * 8 * channels; return true;
    case TUNE_SOUND_FORMAT_IMAADPCM: *offset = (p + 63) / 64 * 36 * channels; return true;
    case TUNE_SOUND_FORMAT_VAG: *offset = (p + 27) / 28 * 16 * channels; return true;
    // For these the position is handed back unchanged as the offset.
    case TUNE_SOUND_FORMAT_XMA:
    case TUNE_SOUND_FORMAT_MPEG:
    case TUNE_SOUND_FORMAT_CELT: *offset = p; return true;
    default: return false;
  }
}

}  // namespace TUNE
