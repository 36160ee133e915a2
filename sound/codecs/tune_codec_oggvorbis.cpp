#include "sound/codecs/tune_codec_oggvorbis.h"

#include <vorbis/vorbisfile.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_byte_order.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_memorytracker.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_soundi.h"

namespace TUNE {

namespace {

// The system's library allocates with the C heap and has no hooks, so what it holds is estimated
// from the stream: the Ogg sync buffer it reads through and, per channel, the decode, overlap and
// output buffers of the long block.
constexpr uint32_t kSyncBufferBytes = 65536;
constexpr uint32_t kFloatBuffersPerChannel = 4;

CodecOggVorbis* oggOf(CodecState* state) {
  return static_cast<CodecOggVorbis*>(state->codec);
}

OggVorbis_File* decoderOf(CodecOggVorbis* ogg) {
  return static_cast<OggVorbis_File*>(ogg->mDecoder);
}

Codec* construct(void* memory) {
  return new (memory) CodecOggVorbis();
}

// The library reads the Ogg data as a C file of mStreamLength bytes: a read stops at its end (a
// wrapper's chunks after the data are not the stream's), a seek before its start fails, and one
// past its end leaves nothing to read.
size_t streamRead(void* buffer, size_t size, size_t count, void* source) {
  auto* ogg = static_cast<CodecOggVorbis*>(source);
  if (size == 0 || count == 0) return 0;
  uint32_t position = 0;
  if (ogg->mFile->tell(&position) != TUNE_OK) {
    errno = EIO;
    return 0;
  }
  if (position >= ogg->mStreamLength) return 0;
  count = std::min<size_t>(count, (ogg->mStreamLength - position) / size);
  uint32_t items = 0;
  const TUNE_RESULT result =
      ogg->mFile->read(buffer, static_cast<uint32_t>(size), static_cast<uint32_t>(count), &items);
  // The library keeps what came; a read that brings nothing more yet fails, and the decode that
  // asked for it answers 56 and is made again once the bytes are there.
  if (result == TUNE_ERR_NOTREADY) {
    ogg->mNotReady = items == 0;
    if (!items) errno = EAGAIN;
    return items;
  }
  if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) {
    errno = EIO;
    return 0;
  }
  return items;
}

int streamSeek(void* source, ogg_int64_t offset, int origin) {
  auto* ogg = static_cast<CodecOggVorbis*>(source);
  File* file = ogg->mFile;
  if (!file->hasFlag(File::kSeekable)) return -1;
  // A stream of no known length has no end to count from.
  if (ogg->mStreamLength == File::kOpenEnded) return file->seek(offset, origin) == TUNE_OK ? 0 : -1;
  int64_t base = 0;
  if (origin == SEEK_CUR) {
    uint32_t position = 0;
    if (file->tell(&position) != TUNE_OK) return -1;
    base = position;
  } else if (origin == SEEK_END) {
    base = ogg->mStreamLength;
  }
  int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target) || target < 0) return -1;
  return file->seek(std::min<int64_t>(target, ogg->mStreamLength), SEEK_SET) == TUNE_OK ? 0 : -1;
}

long streamTell(void* source) {
  uint32_t position = 0;
  if (static_cast<CodecOggVorbis*>(source)->mFile->tell(&position) != TUNE_OK) return -1;
  return static_cast<long>(position);
}

const ov_callbacks kCallbacks = {streamRead, streamSeek, nullptr, streamTell};

// Reads the stream's pages in order from a byte offset.
class PageReader {
 public:
  PageReader(CodecOggVorbis* ogg, uint32_t from) : mOgg(ogg) {
    ogg_sync_init(&mSync);
    mEnded = ogg->mFile->seek(from, SEEK_SET) != TUNE_OK;
  }
  ~PageReader() { ogg_sync_clear(&mSync); }
  PageReader(const PageReader&) = delete;
  PageReader& operator=(const PageReader&) = delete;

  // 1 for a page; -1 for bytes that are not one (skipped, or left over at the end); 0 at the end.
  int next(ogg_page* page) {
    constexpr long kChunk = 16384;
    while (!mEnded) {
      const long step = ogg_sync_pageseek(&mSync, page);
      if (step > 0) return 1;
      if (step < 0) return -1;
      char* buffer = ogg_sync_buffer(&mSync, kChunk);
      const size_t got = buffer ? streamRead(buffer, 1, kChunk, mOgg) : 0;
      if (got == 0) {
        mEnded = true;
        return buffer && mSync.fill == mSync.returned ? 0 : -1;
      }
      ogg_sync_wrote(&mSync, static_cast<long>(got));
    }
    return 0;
  }

 private:
  CodecOggVorbis* mOgg;
  ogg_sync_state mSync;
  bool mEnded = false;
};

bool holds(const std::vector<long>& serials, long serial) {
  return std::find(serials.begin(), serials.end(), serial) != serials.end();
}

// Whether the library's open of this seekable stream looks for links by bisection: it does when
// the last pages belong to none of the streams that the first pages begin. Read as the library
// reads them (the first pages past any bytes before them, the last in its final 64 KB), erring
// towards yes.
bool looksChained(CodecOggVorbis* ogg) {
  constexpr uint32_t kTail = 65536;
  std::vector<long> first;
  {
    PageReader pages(ogg, 0);
    ogg_page page;
    for (int got; (got = pages.next(&page)) != 0;) {
      if (got < 0) continue;
      if (!ogg_page_bos(&page)) break;
      first.push_back(ogg_page_serialno(&page));
    }
  }
  // No first page: the library refuses the stream before it looks for links.
  if (first.empty()) return false;
  PageReader pages(ogg, ogg->mStreamLength > kTail ? ogg->mStreamLength - kTail : 0);
  ogg_page page;
  bool found = false;
  for (int got; (got = pages.next(&page)) != 0;) {
    if (got < 0) continue;
    found = true;
    if (!holds(first, ogg_page_serialno(&page))) return true;
  }
  return !found;
}

// The three headers of a link's Vorbis stream, decoded as the library decodes them.
class LinkHeaders {
 public:
  LinkHeaders() {
    vorbis_info_init(&mInfo);
    vorbis_comment_init(&mComment);
  }
  ~LinkHeaders() { release(); }
  LinkHeaders(const LinkHeaders&) = delete;
  LinkHeaders& operator=(const LinkHeaders&) = delete;

  bool found() const { return mFound; }
  bool complete() const { return mHeaders == 3; }
  long serial() const { return mSerial; }

  // A first page: taken if its stream is the link's first Vorbis one.
  bool begin(ogg_page* page) {
    if (mFound) return true;
    ogg_stream_init(&mStream, ogg_page_serialno(page));
    mStreamOpen = true;
    ogg_packet packet;
    if (ogg_stream_pagein(&mStream, page) != 0 || ogg_stream_packetout(&mStream, &packet) != 1 ||
        vorbis_synthesis_idheader(&packet) != 1) {
      ogg_stream_clear(&mStream);
      mStreamOpen = false;
      return true;
    }
    mFound = true;
    mSerial = ogg_page_serialno(page);
    return take(packet);
  }

  // A later page of the Vorbis stream: its packets, up to the third header.
  bool add(ogg_page* page) {
    if (complete()) return true;
    if (ogg_stream_pagein(&mStream, page) != 0) return false;
    ogg_packet packet;
    for (int got; !complete() && (got = ogg_stream_packetout(&mStream, &packet)) != 0;)
      if (got < 0 || !take(packet)) return false;
    return true;
  }

  // Ready for the next link.
  void clear() {
    release();
    vorbis_info_init(&mInfo);
    vorbis_comment_init(&mComment);
    mFound = false;
    mHeaders = 0;
    mSerial = -1;
  }

 private:
  void release() {
    if (mStreamOpen) ogg_stream_clear(&mStream);
    mStreamOpen = false;
    vorbis_comment_clear(&mComment);
    vorbis_info_clear(&mInfo);
  }

  bool take(ogg_packet& packet) {
    if (vorbis_synthesis_headerin(&mInfo, &mComment, &packet) != 0) return false;
    ++mHeaders;
    return true;
  }

  vorbis_info mInfo;
  vorbis_comment mComment;
  ogg_stream_state mStream{};
  bool mStreamOpen = false;
  bool mFound = false;
  int mHeaders = 0;
  long mSerial = -1;
};

// Whether a stream of links is whole: Ogg pages end to end; each link its first pages, then pages
// of those streams only; no serial number used by two streams; in each link a Vorbis stream whose
// three headers decode. The library's open of a seekable chain, failing on any later link, loses
// the headers of the links it had found, so a chain is refused unless it is whole.
bool chainIsWhole(CodecOggVorbis* ogg) {
  PageReader pages(ogg, 0);
  LinkHeaders headers;
  std::vector<long> used;
  std::vector<long> link;
  bool firstPages = false;
  ogg_page page;
  int got = 0;
  while ((got = pages.next(&page)) > 0) {
    const long serial = ogg_page_serialno(&page);
    if (ogg_page_bos(&page)) {
      if (!firstPages) {
        if (!link.empty() && !headers.complete()) return false;
        link.clear();
        headers.clear();
        firstPages = true;
      }
      if (holds(used, serial)) return false;
      used.push_back(serial);
      link.push_back(serial);
      if (!headers.begin(&page)) return false;
      continue;
    }
    firstPages = false;
    if (!holds(link, serial)) return false;
    if (headers.found() && serial == headers.serial() && !headers.add(&page)) return false;
  }
  return got == 0 && headers.complete();
}

// Adds every "name=value" comment of the current link; others are reported under "NONAME" when
// `unnamed` is set, skipped otherwise.
void reportComments(CodecOggVorbis* ogg, vorbis_comment* comments, bool unique, bool unnamed) {
  if (!comments) return;
  for (int i = 0; i < comments->comments; ++i) {
    const char* text = comments->user_comments[i];
    if (!text) continue;
    const int length = comments->comment_lengths[i];
    const char* equals = static_cast<const char*>(std::memchr(text, '=', static_cast<size_t>(length)));
    if (!equals) {
      if (unnamed)
        ogg->metaData(TUNE_TAGTYPE_VORBISCOMMENT, "NONAME", text, static_cast<uint32_t>(length) + 1,
                      TUNE_TAGDATATYPE_STRING, unique);
      continue;
    }
    std::string name(text, static_cast<size_t>(equals - text));
    const char* value = equals + 1;
    const auto valueLength = static_cast<uint32_t>(text + length - value);
    std::string valueText(value, valueLength);
    ogg->metaData(TUNE_TAGTYPE_VORBISCOMMENT, name.c_str(), valueText.c_str(), valueLength + 1,
                  TUNE_TAGDATATYPE_STRING, unique);
  }
}

void closeDecoder(CodecOggVorbis* ogg) {
  if (ogg->mDecoderOpen) ov_clear(decoderOf(ogg));
  ogg->mDecoderOpen = false;
  if (ogg->mDecoder) TUNE_MEMORY_FREE(ogg->mDecoder);
  ogg->mDecoder = nullptr;
}

// Whether a link has the rate and channels of the stream's first.
bool sameLayout(OggVorbis_File* vf, int link, const vorbis_info& first) {
  const vorbis_info* info = ov_info(vf, link);
  return info && info->channels == first.channels && info->rate == first.rate;
}

// Reports the comments and fills the wave format from the opened decoder.
TUNE_RESULT describeStream(CodecOggVorbis* ogg, uint32_t fileSize, bool bare) {
  OggVorbis_File* vf = decoderOf(ogg);
  reportComments(ogg, ov_comment(vf, -1), false, false);

  const vorbis_info* info = ov_info(vf, -1);
  if (!info || info->channels < 1 || info->rate < 1) return TUNE_ERR_FORMAT;
  CodecWaveFormat* wave = &ogg->mWave;
  wave->format = TUNE_SOUND_FORMAT_PCM16;
  wave->channels = info->channels;
  wave->frequency = static_cast<int>(info->rate);
  wave->blockalign = static_cast<uint32_t>(info->channels) * 2;
  wave->lengthbytes = fileSize;
  if (ov_seekable(vf)) {
    // The links of the first one's rate and channels: the stream ends where a link changes them.
    int64_t total = 0;
    for (long link = 0; link < ov_streams(vf) && sameLayout(vf, static_cast<int>(link), *info); ++link) {
      const ogg_int64_t samples = ov_pcm_total(vf, static_cast<int>(link));
      if (samples > 0) total += samples;
    }
    if (total == 0) return TUNE_ERR_FORMAT;
    wave->lengthpcm = total > 0xFFFFFFFFLL ? 0xFFFFFFFFu : static_cast<uint32_t>(total);
  } else {
    wave->lengthpcm = CodecOggVorbis::kUnknownLength;
  }
  const long longBlock = vorbis_info_blocksize(const_cast<vorbis_info*>(info), 1);
  ogg->mDecoderBytes = kSyncBufferBytes + static_cast<uint32_t>(info->channels) * kFloatBuffersPerChannel *
                                              static_cast<uint32_t>(longBlock > 0 ? longBlock : 0) *
                                              static_cast<uint32_t>(sizeof(float));
  if (bare) {
    // Where the headers end: the library notes it for a stream it can seek in; one it cannot has
    // read only the headers so far.
    const ogg_int64_t raw = vf->seekable && vf->dataoffsets ? vf->dataoffsets[0] : ov_raw_tell(vf);
    ogg->mDataStart = raw > 0 ? static_cast<uint32_t>(std::min<ogg_int64_t>(raw, fileSize)) : 0;
    // The data is what follows the headers.
    if (fileSize != File::kOpenEnded) wave->lengthbytes = fileSize - ogg->mDataStart;
  }
  ogg->mState.waveformat = wave;
  ogg->mState.numsubsounds = 0;
  return TUNE_OK;
}

// Reads a RIFF WAVE wrapper's chunks with the WAV reader's parser: the Ogg data is the payload of
// its "data" chunk, and its "smpl" loop and cue points are taken over. 25 for any format tag but
// Ogg's (the WAV reader's files) or a wrapper without both a format and a data chunk.
TUNE_RESULT readWrapper(CodecOggVorbis* ogg, uint32_t riffSize, uint32_t* start, uint32_t* length) {
  constexpr uint16_t kOggTag = 0x6750;
  CodecWav parser;
  parser.mFile = ogg->mFile;
  TUNE_RESULT result = ogg->mFile->seek(12, 0);
  if (result == TUNE_OK) result = parser.parseChunks(riffSize);
  if (result == TUNE_OK && !(parser.mHaveFormat && parser.mHaveData && parser.mFormatTag == kOggTag))
    result = TUNE_ERR_FORMAT;
  if (result == TUNE_OK) {
    *start = parser.mDataStart;
    *length = parser.mDataLength;
    if (parser.mHaveLoop) {
      ogg->mWave.loopstart = ogg->mLoopStart = parser.mSmplLoopStart;
      ogg->mWave.loopend = ogg->mLoopEnd = parser.mSmplLoopEnd;
    }
    parser.handCuesTo(ogg->mCues, ogg->mNumCues);
  }
  CodecWav::freeCues(parser.mCues, parser.mNumCues);
  parser.mFile = nullptr;
  return result;
}

TUNE_RESULT openStream(CodecOggVorbis* ogg, File* file, uint32_t base, bool* moved) {
  TUNE_RESULT result = file->seek(0, 0);
  if (result != TUNE_OK) return result;
  unsigned char magic[12];
  uint32_t got = 0;
  result = file->read(magic, 1, sizeof(magic), &got);
  if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return result;
  if (got < 4) return TUNE_ERR_FORMAT;
  uint32_t fileSize = 0;
  if (file->getSize(&fileSize) != TUNE_OK) fileSize = 0;
  if (got == sizeof(magic) && std::memcmp(magic, "RIFF", 4) == 0 && std::memcmp(magic + 8, "WAVE", 4) == 0) {
    uint32_t start = 0;
    result = readWrapper(ogg, le32(magic + 4), &start, &fileSize);
    if (result != TUNE_OK) return result;
    // The decoder sees the data chunk's payload as the whole file.
    file->setStartOffset(base + start);
    *moved = true;
    ogg->mDataStart = start;
    result = file->seek(0, 0);
    if (result != TUNE_OK) return result;
    result = file->read(magic, 1, 4, &got);
    if (result != TUNE_OK || got != 4) return TUNE_ERR_FORMAT;
  }
  if (std::memcmp(magic, "OggS", 4) != 0) return TUNE_ERR_FORMAT;

  CodecOggVorbis::window(CodecOggVorbis::kSmallestWindow);

  ogg->mStreamLength = fileSize;
  if (file->hasFlag(File::kSeekable) && fileSize != File::kOpenEnded && looksChained(ogg)) {
    if (!chainIsWhole(ogg)) return TUNE_ERR_FORMAT;
    ogg->mPages = CodecOggVorbis::Pages::kWhole;
  }
  result = file->seek(0, 0);
  if (result != TUNE_OK) return result;
  ogg->mDecoder = TUNE_MEMORY_CALLOC(sizeof(OggVorbis_File), Codec::kMemoryKind);
  if (!ogg->mDecoder) return TUNE_ERR_MEMORY;
  OggVorbis_File* vf = decoderOf(ogg);
  if (ov_open_callbacks(ogg, vf, nullptr, 0, kCallbacks) != 0) {
    // The library frees what it made on failure.
    TUNE_MEMORY_FREE(ogg->mDecoder);
    ogg->mDecoder = nullptr;
    return TUNE_ERR_FORMAT;
  }
  ogg->mDecoderOpen = true;
  // A stream refused from here on gives its decoder back at once.
  const TUNE_RESULT described = describeStream(ogg, fileSize, !*moved);
  if (described != TUNE_OK) closeDecoder(ogg);
  return described;
}

TUNE_RESULT oggOpen(CodecState* state, uint32_t, TUNE_CREATESOUNDEXINFO*) {
  CodecOggVorbis* ogg = oggOf(state);
  ogg->mType = TUNE_SOUND_TYPE_OGGVORBIS;
  File* file = ogg->mFile;
  if (!file) return TUNE_ERR_INVALID_PARAM;
  uint32_t base = 0;
  file->getStartOffset(&base);
  bool moved = false;
  const TUNE_RESULT result = openStream(ogg, file, base, &moved);
  // A refused file goes on to the next codec as it came.
  if (result != TUNE_OK && moved) file->setStartOffset(base);
  return result;
}

TUNE_RESULT oggClose(CodecState* state) {
  closeDecoder(oggOf(state));
  CodecWav::freeCues(oggOf(state)->mCues, oggOf(state)->mNumCues);
  state->waveformat = nullptr;
  return TUNE_OK;
}

TUNE_RESULT oggRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  CodecOggVorbis* ogg = oggOf(state);
  *bytesRead = 0;
  if (!ogg->mDecoderOpen) return TUNE_ERR_INVALID_PARAM;
  OggVorbis_File* vf = decoderOf(ogg);
  int link = 0;
  ogg->mNotReady = false;
  const long got = ov_read(vf, static_cast<char*>(buffer), static_cast<int>(std::min<uint32_t>(bytes, 0x7FFFFFFF)),
                           0, 2, 1, &link);
  if (got <= 0 && ogg->mNotReady) return TUNE_ERR_NOTREADY;
  if (got == OV_HOLE) return TUNE_OK;
  if (got == OV_EINVAL) return TUNE_ERR_INVALID_PARAM;
  if (got <= 0) return TUNE_ERR_FILE_EOF;
  // A link of another rate or channel count would play at the wrong speed or with its samples
  // taken for other channels: the stream ends where it begins, as its stated length does.
  const vorbis_info* info = ov_info(vf, link);
  if (!info || info->channels != ogg->mWave.channels || info->rate != ogg->mWave.frequency)
    return TUNE_ERR_FILE_EOF;
  *bytesRead = static_cast<uint32_t>(got);
  // A new link of a chained stream brings its own comments: reported once, then dropped.
  vorbis_comment* comments = ov_comment(vf, -1);
  if (comments && comments->comments > 0) {
    reportComments(ogg, comments, true, true);
    vorbis_comment_clear(comments);
    vorbis_comment_init(comments);
  }
  return TUNE_OK;
}

TUNE_RESULT oggSoundCreate(CodecState* state, int, SoundI* sound) {
  CodecOggVorbis* ogg = oggOf(state);
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  const TUNE_RESULT result = CodecWav::addSyncPoints(ogg->mCues, ogg->mNumCues, sound);
  CodecWav::freeCues(ogg->mCues, ogg->mNumCues);
  return result;
}

// Whether the stream is whole Ogg pages from its first byte to its last, nothing skipped between
// them and nothing left over after them. The file is left where it was.
bool pagesAreWhole(CodecOggVorbis* ogg) {
  uint32_t resume = 0;
  if (ogg->mFile->tell(&resume) != TUNE_OK) return false;
  int got = -1;
  {
    PageReader pages(ogg, 0);
    ogg_page page;
    while ((got = pages.next(&page)) > 0) {
    }
  }
  return ogg->mFile->seek(resume, SEEK_SET) == TUNE_OK && got == 0;
}

// The library's seek, when it meets bytes that are not a page (a damaged page, a page cut short)
// while looking for the first page of a link, can hand its stream state a page whose bytes it has
// already let go of, and copy a negative length. A rewind reads forward from the start without
// that search, on any stream; other seeks go to the search only in a stream of whole pages, and
// fail in others.
TUNE_RESULT oggSetPosition(CodecState* state, int, uint32_t position, uint32_t) {
  CodecOggVorbis* ogg = oggOf(state);
  if (!ogg->mDecoderOpen) return TUNE_ERR_INVALID_PARAM;
  OggVorbis_File* vf = decoderOf(ogg);
  if (position == 0) return ov_raw_seek(vf, 0) < 0 ? TUNE_ERR_FILE_COULDNOTSEEK : TUNE_OK;
  if (!ov_seekable(vf)) return TUNE_ERR_FILE_COULDNOTSEEK;
  if (ogg->mPages == CodecOggVorbis::Pages::kUnchecked)
    ogg->mPages = pagesAreWhole(ogg) ? CodecOggVorbis::Pages::kWhole : CodecOggVorbis::Pages::kDamaged;
  if (ogg->mPages == CodecOggVorbis::Pages::kDamaged) return TUNE_ERR_FILE_COULDNOTSEEK;
  return ov_pcm_seek(vf, position) < 0 ? TUNE_ERR_FILE_COULDNOTSEEK : TUNE_OK;
}

TUNE_RESULT oggGetMemoryUsed(CodecState* state, MemoryTracker* tracker) {
  CodecOggVorbis* ogg = oggOf(state);
  if (ogg->mDecoder) MemoryTracker::add(tracker, false, Codec::kMemoryKind, sizeof(OggVorbis_File));
  if (ogg->mDecoderOpen) MemoryTracker::add(tracker, false, Codec::kMemoryKind, ogg->mDecoderBytes);
  return TUNE_OK;
}

struct Windows {
  float data[2 * CodecOggVorbis::kLargestWindow];
  int offset[13];
};

Windows gWindows;
std::once_flag gWindowsBuilt;

void buildWindows() {
  int offset = 0;
  for (int length = CodecOggVorbis::kSmallestWindow; length <= CodecOggVorbis::kLargestWindow; length *= 2) {
    gWindows.offset[std::ilogb(length)] = offset;
    for (int i = 0; i < length; ++i) {
      const float s = std::sin((static_cast<float>(i) + 0.5f) / static_cast<float>(length) *
                               static_cast<float>(M_PI_2));
      gWindows.data[offset + i] = std::sin(static_cast<float>(M_PI_2) * s * s);
    }
    offset += length;
  }
}

}  // namespace

const float* CodecOggVorbis::window(int length) {
  if (length < kSmallestWindow || length > kLargestWindow || (length & (length - 1)) != 0) return nullptr;
  std::call_once(gWindowsBuilt, buildWindows);
  return gWindows.data + gWindows.offset[std::ilogb(length)];
}

const CodecDescription* CodecOggVorbis::getDescription() {
  static CodecDescription description;
  description = CodecDescription{};
  description.name = "TUNE Ogg Vorbis Codec";
  description.version = kVersion;
  description.timeunits = TUNE_TIMEUNIT_PCM;
  description.open = oggOpen;
  description.close = oggClose;
  description.read = oggRead;
  description.setposition = oggSetPosition;
  description.soundcreate = oggSoundCreate;
  description.getmemoryused = oggGetMemoryUsed;
  description.priority = -1;
  description.mType = TUNE_SOUND_TYPE_OGGVORBIS;
  description.mSize = sizeof(CodecOggVorbis);
  description.mConstruct = construct;
  return &description;
}

}  // namespace TUNE
