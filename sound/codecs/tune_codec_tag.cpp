/*
 * Collects ID3 tags from both ends of a file as metadata and moves the file's start past those in
 * front. Opening scans backwards from the end first, then forwards from the start; both walks hand
 * the tags they find to the same two readers. The open never reports success: once the tags are
 * stored it returns the format error, declining the file as sound. What remains of its work is the
 * metadata and the new start offset.
 */
#include "sound/codecs/tune_codec_tag.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_file.h"

namespace TUNE {

namespace {

CodecTag* tagOf(CodecState* state) {
  return static_cast<CodecTag*>(state->codec);
}

Codec* construct(void* memory) {
  return new (memory) CodecTag();
}

// Turns a short read into an end-of-file error, so callers need to check only the result.
TUNE_RESULT readExact(File* file, void* buffer, uint32_t bytes) {
  uint32_t got = 0;
  TUNE_RESULT result = file->read(buffer, 1, bytes, &got);
  if (result == TUNE_OK && got != bytes) result = TUNE_ERR_FILE_EOF;
  return result;
}

// 28 bits, 7 in each byte, most significant first.
uint32_t syncSafe(const unsigned char* b) {
  // The top bit of each byte is ignored: 00 00 02 01 gives 2 * 128 + 1 = 257.
  return static_cast<uint32_t>(b[0] & 0x7F) << 21 | static_cast<uint32_t>(b[1] & 0x7F) << 14 |
         static_cast<uint32_t>(b[2] & 0x7F) << 7 | (b[3] & 0x7F);
}

// Zero is let through, so a short id padded with zeros still counts as valid.
bool oddIdCharacter(unsigned char c) {
  return (c >= 1 && c <= 31) || c > 127;
}

// Ends in TUNE_ERR_FORMAT even when tags were read, the same answer a codec gives for a file that
// is not its own.
TUNE_RESULT tagOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO*) {
  CodecTag* tag = tagOf(state);
  tag->mType = TUNE_SOUND_TYPE_TAGREADER;
  if (mode & TUNE_IGNORETAGS) return TUNE_ERR_FORMAT;
  File* file = tag->mFile;
  if (!file) return TUNE_ERR_INVALID_PARAM;
  TUNE_RESULT result = file->seek(0, 0);
  if (result != TUNE_OK) return result;
  uint32_t position = 0;
  result = tag->scan(&position);
  if (result != TUNE_OK) return result;
  if (position) {
    uint32_t start = 0;
    file->getStartOffset(&start);
    // Added to the offset already in force, not put in its place. The seek to 0 that follows then
    // lands on the first byte after the tags.
    file->setStartOffset(start + position);
  }
  result = file->seek(0, 0);
  return result != TUNE_OK ? result : TUNE_ERR_FORMAT;
}

// This and the two callbacks below only fill the description, as tagOpen() never returns TUNE_OK.
TUNE_RESULT tagNothing(CodecState*) {
  return TUNE_OK;
}

TUNE_RESULT tagRead(CodecState*, void*, uint32_t, uint32_t* bytesRead) {
  if (bytesRead) *bytesRead = 0;
  return TUNE_OK;
}

TUNE_RESULT tagSetPosition(CodecState*, int, uint32_t, uint32_t) {
  return TUNE_OK;
}

}  // namespace

TUNE_RESULT CodecTag::scan(uint32_t* position) {
  *position = 0;
  uint32_t size = 0;
  TUNE_RESULT result = mFile->getSize(&size);
  if (result != TUNE_OK) return result;
  result = scanEnd(size);
  if (result != TUNE_OK) return result;
  return scanStart(size, position);
}

// Walks backwards from the end over ID3v1 tags and appended ID3v2 tags (found by their footer).
// Every step moves the end down, so the walk ends.
TUNE_RESULT CodecTag::scanEnd(uint32_t size) {
  uint32_t end = size;
  while (end >= kID3v2HeaderBytes) {
    unsigned char magic[3];
    if (end >= kID3v1Bytes) {
      TUNE_RESULT result = mFile->seek(end - kID3v1Bytes, 0);
      // A file that can't be positioned near its end is treated as having no tags there, and the
      // open goes on.
      if (result == TUNE_ERR_FILE_COULDNOTSEEK) return TUNE_OK;
      if (result != TUNE_OK) return result;
      if (readExact(mFile, magic, 3) == TUNE_OK && std::memcmp(magic, "TAG", 3) == 0) {
        // The file now stands just behind the three magic bytes, where readID3v1() expects it.
        result = readID3v1();
        if (result != TUNE_OK) return result;
        end -= kID3v1Bytes;
        continue;
      }
    }
    TUNE_RESULT result = mFile->seek(end - kID3v2HeaderBytes, 0);
    if (result == TUNE_ERR_FILE_COULDNOTSEEK) return TUNE_OK;
    if (result != TUNE_OK) return result;
    unsigned char footer[kID3v2HeaderBytes];
    if (readExact(mFile, footer, kID3v2HeaderBytes) != TUNE_OK || std::memcmp(footer, "3DI", 3) != 0) {
      return TUNE_OK;
    }
    // Header, body and footer.
    const uint64_t length = 2 * kID3v2HeaderBytes + static_cast<uint64_t>(syncSafe(footer + 6));
    // Such a tag would begin before the file does, so the footer is taken for ordinary data.
    if (length > end) return TUNE_OK;
    const auto start = static_cast<uint32_t>(end - length);
    uint32_t tagEnd = 0;
    result = readID3v2(start, &tagEnd);
    if (result == TUNE_ERR_FORMAT) return TUNE_OK;  // the footer closes no tag
    if (result != TUNE_OK) return result;
    end = start;
  }
  return TUNE_OK;
}

// Walks forwards over the tags in front; `position` receives the first byte after them.
TUNE_RESULT CodecTag::scanStart(uint32_t size, uint32_t* position) {
  uint32_t at = 0;
  for (;;) {
    TUNE_RESULT result = mFile->seek(at, 0);
    if (result != TUNE_OK) break;
    unsigned char head[16];
    // Fewer than 16 bytes left also ends the walk, without an error.
    if (readExact(mFile, head, sizeof(head)) != TUNE_OK) break;
    if (std::memcmp(head, "TAG", 3) == 0) {
      result = mFile->seek(at + 3, 0);
      if (result == TUNE_OK) result = readID3v1();
      if (result != TUNE_OK) return result;
      at += kID3v1Bytes;
    } else if (std::memcmp(head, "ID3", 3) == 0) {
      uint32_t end = 0;
      result = readID3v2(at, &end);
      if (result != TUNE_OK) return result;
      // The end lies at least one header past the start, so the walk moves forward each time.
      at = end;
    } else {
      break;
    }
    if (at >= size) break;
  }
  // Tags claiming more than the file holds leave nothing behind them.
  *position = at < size ? at : size;
  return TUNE_OK;
}

TUNE_RESULT CodecTag::addText(int kind, const char* name, const char* text, uint32_t length) {
  return metaData(kind, name, text, length, kText, false);
}

// Reads the 125 bytes after the "TAG" mark, so the caller must have placed the file there. Empty
// text fields are left out, but the genre is added whatever its value.
TUNE_RESULT CodecTag::readID3v1() {
  // Title, artist, album (30 each), year (4), comment (30), genre (1).
  unsigned char body[kID3v1Bytes - 3];
  if (readExact(mFile, body, sizeof(body)) != TUNE_OK) return TUNE_ERR_FILE_BAD;
  struct Field {
    const char* name;
    uint32_t offset;
    uint32_t bytes;
  };
  static constexpr Field kFields[] = {
      {"TITLE", 0, 30}, {"ARTIST", 30, 30}, {"ALBUM", 60, 30}, {"YEAR", 90, 4}, {"COMMENT", 94, 30}};
  for (const Field& field : kFields) {
    // One byte more than the longest field and zeroed, so a field that fills its 30 bytes is still
    // terminated.
    char text[31] = {};
    std::memcpy(text, body + field.offset, field.bytes);
    const auto length = static_cast<uint32_t>(std::strlen(text));
    if (!length) continue;
    TUNE_RESULT result = addText(kTagKindID3v1, field.name, text, length + 1);
    if (result != TUNE_OK) return result;
  }
  const unsigned char* comment = body + 94;
  char number[8];
  // A zero followed by a nonzero byte at the end of the comment marks a track number: 0, 7 gives
  // TRACK "7".
  if (comment[28] == 0 && comment[29] != 0) {
    std::snprintf(number, sizeof(number), "%d", comment[29]);
    TUNE_RESULT result = addText(kTagKindID3v1, "TRACK", number, static_cast<uint32_t>(std::strlen(number)) + 1);
    if (result != TUNE_OK) return result;
  }
  std::snprintf(number, sizeof(number), "%d", body[124]);
  return addText(kTagKindID3v1, "GENRE", number, static_cast<uint32_t>(std::strlen(number)) + 1);
}

// Reads the tag at start and passes its frames on as metadata. *end is set once the header is
// accepted, before the frames are read, and is capped at the 32-bit maximum. TUNE_ERR_FORMAT means
// there is no tag here; scanEnd() depends on that.
TUNE_RESULT CodecTag::readID3v2(uint32_t start, uint32_t* end) {
  TUNE_RESULT result = mFile->seek(start, 0);
  if (result != TUNE_OK) return result;
  unsigned char header[kID3v2HeaderBytes];
  if (readExact(mFile, header, sizeof(header)) != TUNE_OK) return TUNE_ERR_FILE_BAD;
  if (std::memcmp(header, "ID3", 3) != 0) return TUNE_ERR_FORMAT;
  const int major = header[3];
  const uint32_t bodyBytes = syncSafe(header + 6);
  const uint64_t tagBytes = kID3v2HeaderBytes + static_cast<uint64_t>(bodyBytes);
  const uint64_t tagEnd = start + tagBytes + ((header[5] & kID3v2FooterFlag) ? kID3v2HeaderBytes : 0);
  *end = tagEnd > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<uint32_t>(tagEnd);

  // Versions before 3: 3-byte ids and sizes; later: 4-byte ids and sizes, 2 bytes of flags.
  const uint32_t idBytes = major < 3 ? 3 : 4;
  const uint32_t frameHeaderBytes = major < 3 ? 6 : 10;
  // Frames are read only within the tag and within the file.
  uint32_t fileSize = 0;
  // With an unknown size the walk limit becomes zero: no frames are read, but *end stays usable.
  if (mFile->getSize(&fileSize) != TUNE_OK) fileSize = 0;
  // Like offset, this is measured from the start of the tag, not of the file.
  const uint64_t walkEnd = std::min<uint64_t>(tagBytes, fileSize > start ? fileSize - start : 0);
  uint64_t offset = kID3v2HeaderBytes;
  while (offset + frameHeaderBytes <= walkEnd) {
    result = mFile->seek(static_cast<int64_t>(start + offset), 0);
    if (result != TUNE_OK) return result;
    unsigned char frame[10];
    if (readExact(mFile, frame, frameHeaderBytes) != TUNE_OK) return TUNE_ERR_FILE_BAD;
    const uint32_t size = major < 3 ? static_cast<uint32_t>(frame[3]) << 16 | frame[4] << 8 | frame[5]
                                    : static_cast<uint32_t>(frame[4]) << 24 | frame[5] << 16 |
                                          frame[6] << 8 | frame[7];
    // A frame reaching past its tag ends the walk: what follows is not the tag's.
    if (offset + frameHeaderBytes + size > walkEnd) break;
    // Empty, very large or oddly named frames are passed over without ending the walk. Zero
    // padding counts as empty frames and is crossed one header at a time.
    bool skip = size == 0 || size >= kLargestFrame;
    for (uint32_t i = 0; i < idBytes; ++i) skip = skip || oddIdCharacter(frame[i]);
    // Moved on before the skip test, so that a skipped frame can't be read again for ever.
    offset += frameHeaderBytes + size;
    if (skip) continue;

    auto* body = static_cast<unsigned char*>(TUNE_MEMORY_ALLOC(size, Codec::kMemoryKind));
    if (!body) {
      // Leaves the file behind the tag, as the successful path does.
      mFile->seek(static_cast<int64_t>(*end), 0);
      return TUNE_ERR_MEMORY;
    }
    uint32_t got = 0;
    result = mFile->read(body, 1, size, &got);
    if ((result != TUNE_OK && result != TUNE_ERR_FILE_EOF) || got != size) {
      TUNE_MEMORY_FREE(body);
      break;  // the file ends inside the frame
    }
    char name[5] = {};
    std::memcpy(name, frame, idBytes);
    if (name[0] == 'T') {
      static constexpr int kKinds[] = {kText, kTextUTF16, kTextUTF16BE, kTextUTF8};
      const int kind = body[0] < 4 ? kKinds[body[0]] : kOpaque;
      // The first byte of a text frame selects the encoding. It is shifted out and the freed last
      // byte becomes a terminator: 03 'a' 'b' 'c' turns into "abc" and 0, passed on with length 3.
      std::memmove(body, body + 1, size - 1);
      body[size - 1] = 0;
      result = metaData(kTagKindID3v2, name, body, size - 1, kind, false);
    } else {
      result = metaData(kTagKindID3v2, name, body, size, kOpaque, false);
    }
    TUNE_MEMORY_FREE(body);
    if (result != TUNE_OK) return result;
  }
  // Past the end of a tag that claims more than the file holds the seek stops at the end.
  (void)mFile->seek(static_cast<int64_t>(*end), 0);
  return TUNE_OK;
}

// Refills and returns one static object, so an earlier pointer sees the same contents.
const CodecDescription* CodecTag::getDescription() {
  static CodecDescription description;
  description = CodecDescription{};
  description.name = "TUNE Tag Reader Codec";
  description.version = kVersion;
  description.timeunits = TUNE_TIMEUNIT_PCM;
  description.open = tagOpen;
  description.close = tagNothing;
  description.read = tagRead;
  description.setposition = tagSetPosition;
  description.priority = -1;
  description.mType = TUNE_SOUND_TYPE_TAGREADER;
  description.mSize = sizeof(CodecTag);
  description.mConstruct = construct;
  return &description;
}

}  // namespace TUNE
