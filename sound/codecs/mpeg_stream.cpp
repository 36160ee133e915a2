#include "sound/codecs/mpeg_stream.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace TUNE {

namespace {

// Room for a whole frame plus the padding a bank may add after it.
constexpr int kFrameReadBytes = kMpegFrameBufferBytes + 16;
constexpr int kTagBytes = 128;
constexpr uint32_t kTableGrowth = 1000;

bool sameLayerFollows(const uint8_t* next, int layer) {
  return next[0] == 0xFF && (next[1] & 0xE0) == 0xE0 && 4 - ((next[1] >> 1) & 3) == layer;
}

// A search moves on a byte at a time, and only a place that starts with the eleven sync bits can
// hold a header (or one that starts "TAG", a tag to step over): the places between are passed in
// chunks read at once. A file source pays for every read it is asked for, and a damaged stream
// cost a read, a seek and a tell for every byte of its damage.
constexpr uint32_t kScanChunk = 256;

bool worthChecking(const uint8_t* bytes) {
  return (bytes[0] == 0xFF && (bytes[1] & 0xE0) == 0xE0) || std::memcmp(bytes, "TAG", 3) == 0;
}

// The first place from `from` on that is worth a check; when no place with four bytes left is, the
// first place with fewer, where the search's next read ends it as reading byte by byte would. A
// source that cannot be read there gives `from` back, for the search to meet the error itself.
uint64_t nextPlaceToCheck(MpegByteSource& source, uint64_t from) {
  uint8_t chunk[kScanChunk];
  for (;;) {
    if (source.seek(from) != TUNE_OK) return from;
    uint32_t got = 0;
    const TUNE_RESULT result = source.read(chunk, kScanChunk, &got);
    if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return from;
    got = std::min(got, kScanChunk);
    for (uint32_t i = 0; i + kMpegHeaderBytes <= got; ++i) {
      if (worthChecking(chunk + i)) return from + i;
    }
    if (got < kScanChunk) return from + (got >= kMpegHeaderBytes ? got - (kMpegHeaderBytes - 1) : 0);
    from += kScanChunk - (kMpegHeaderBytes - 1);
  }
}

}  // namespace

TUNE_RESULT MpegMemorySource::read(void* buffer, uint32_t size, uint32_t* got) {
  const size_t available = mPosition < mSize ? mSize - mPosition : 0;
  const size_t count = size < available ? size : available;
  if (count) std::memcpy(buffer, mData + mPosition, count);
  mPosition += count;
  *got = uint32_t(count);
  return count == size ? TUNE_OK : TUNE_ERR_FILE_EOF;
}

TUNE_RESULT MpegMemorySource::seek(uint64_t position) {
  if (position > uint64_t(SIZE_MAX)) return TUNE_ERR_FILE_COULDNOTSEEK;
  mPosition = size_t(position);
  return TUNE_OK;
}

namespace {

// A tag after the frames (an ID3v1 or an APE tag), whose first 4 bytes were just read: the frame
// before it is the last of the data.
bool trailingTagAt(MpegByteSource& source, const uint8_t first[4]) {
  if (std::memcmp(first, "TAG", 3) == 0) return true;
  uint8_t rest[4];
  uint32_t got = 0;
  return std::memcmp(first, "APET", 4) == 0 && source.read(rest, 4, &got) == TUNE_OK &&
         std::memcmp(rest, "AGEX", 4) == 0;
}

// What follows a candidate frame confirms it: the header of a frame of the same rate and channel
// count, a trailing tag, or the end of the data right where the frame ends.
bool confirmedBy(MpegByteSource& source, uint64_t frameEnd, uint64_t dataEnd, MpegHeaderContext& context,
                 int rate, int channels, TUNE_RESULT* error) {
  *error = TUNE_OK;
  // A frame that runs past the data is no frame.
  if (dataEnd != kMpegUnknownLength && frameEnd > dataEnd) return false;
  TUNE_RESULT result = source.seek(frameEnd);
  if (result != TUNE_OK) {
    *error = result;
    return false;
  }
  uint8_t bytes[8];
  uint32_t got = 0;
  result = source.read(bytes, 4, &got);
  if (result == TUNE_ERR_FILE_EOF) return true;
  if (result != TUNE_OK) {
    *error = result;
    return false;
  }
  if (trailingTagAt(source, bytes)) return true;
  MpegFrameHeader next;
  int nextRate = 0;
  int nextChannels = 0;
  int nextStep = 0;
  return mpegCheckHeader(bytes, next, context, &nextRate, &nextChannels, &nextStep) == TUNE_OK &&
         nextRate == rate && nextChannels == channels;
}

}  // namespace

TUNE_RESULT mpegFindFirstFrame(MpegByteSource& source, uint64_t dataStart, uint64_t byteLength,
                               bool searchAll, MpegHeaderContext& context, MpegStreamInfo& info) {
  if (byteLength == 0) return TUNE_ERR_FORMAT;
  const uint64_t limit = (byteLength <= kMpegScanLimit || searchAll) ? byteLength : kMpegScanLimit;
  const uint64_t dataEnd = byteLength == kMpegUnknownLength ? kMpegUnknownLength : dataStart + byteLength;
  // Every place tried counts towards the limit, confirmed or not: data full of sync-like bytes
  // (PCM, for one) is searched no further than anything else.
  for (uint64_t start = dataStart; start < dataStart + limit; ++start) {
    TUNE_RESULT result = source.seek(start);
    if (result == TUNE_ERR_FILE_COULDNOTSEEK) continue;
    if (result != TUNE_OK) return result;
    uint8_t bytes[4];
    uint32_t got = 0;
    result = source.read(bytes, 4, &got);
    if (result != TUNE_OK) return result;
    // Free-format streams are not supported: one that starts with its header is refused whole
    // rather than searched for something inside its frames that looks like a header.
    if (start == dataStart && mpegIsFreeFormatHeader(bytes)) return TUNE_ERR_FORMAT;

    context.latchedLayer = 0;
    MpegFrameHeader header;
    int rate = 0;
    int channels = 0;
    int step = 0;
    if (mpegCheckHeader(bytes, header, context, &rate, &channels, &step) != TUNE_OK) {
      if (source.seekable()) {
        const uint64_t place = nextPlaceToCheck(source, start + 1);
        // Each place passed over would have been checked with no layer latched.
        if (place != start + 1) context.latchedLayer = 0;
        start = place - 1;
      }
      continue;
    }
    TUNE_RESULT error = TUNE_OK;
    const bool confirmed = confirmedBy(source, start + kMpegHeaderBytes + uint64_t(step), dataEnd, context, rate,
                                       channels, &error);
    if (error != TUNE_OK) return error;
    if (!confirmed) continue;
    info.dataStart = start;
    info.sampleRate = rate;
    info.channels = channels;
    info.layer = header.layer;
    info.firstFrameBytes = step + kMpegHeaderBytes;
    return TUNE_OK;
  }
  return TUNE_ERR_FORMAT;
}

TUNE_RESULT mpegReadFrame(MpegDecoder& decoder, MpegByteSource& source, int16_t* out, size_t outSamples,
                          uint32_t* bytesOut) {
  *bytesOut = 0;
  uint8_t frame[kFrameReadBytes];
  bool skipped = false;
  int step = 0;
  for (;;) {
    std::memset(frame, 0, kMpegHeaderBytes);
    uint32_t got = 0;
    TUNE_RESULT result = source.read(frame, kMpegHeaderBytes, &got);
    if (result != TUNE_OK) return result;
    if (skipped) decoder.context.latchedLayer = 0;
    int channels = 0;
    bool good =
        mpegCheckHeader(frame, decoder.header, decoder.context, nullptr, &channels, &step) == TUNE_OK &&
        step + kMpegHeaderBytes <= kFrameReadBytes;
    if (good && (skipped || (decoder.context.flags & kMpegFlagVerify))) {
      // After damage or a seek a header is only trusted when the next frame
      // starts where it says; the last frame of the data, at the end of the file or before a
      // trailing tag (as the open confirms a first frame), is accepted.
      const uint64_t here = source.tell();
      uint8_t next[4];
      if (source.seek(here + uint64_t(step)) == TUNE_OK) {
        const TUNE_RESULT nextResult = source.read(next, 4, &got);
        good = nextResult == TUNE_ERR_FILE_EOF ||
               (nextResult == TUNE_OK &&
                (sameLayerFollows(next, decoder.header.layer) || trailingTagAt(source, next)));
      }
      // Back to the frame's body, read next: a source that cannot seek still holds it (a stream's
      // file keeps what its reader may step back over).
      result = source.seek(here);
      if (result != TUNE_OK) return result;
    }
    if (good) break;
    const uint64_t here = source.tell();
    if (std::memcmp(frame, "TAG", 3) == 0) {
      result = source.seek(here + kTagBytes - kMpegHeaderBytes);
    } else {
      const uint64_t next = here - (kMpegHeaderBytes - 1);
      const uint64_t place = source.seekable() ? nextPlaceToCheck(source, next) : next;
      // Each place passed over would have been checked with no layer latched.
      if (place != next) decoder.context.latchedLayer = 0;
      result = source.seek(place);
    }
    if (result != TUNE_OK) return result;
    skipped = true;
  }
  uint32_t got = 0;
  const TUNE_RESULT result = source.read(frame + kMpegHeaderBytes, uint32_t(step), &got);
  if (result != TUNE_OK) return result;
  decoder.pendingFrameSize = decoder.header.frameSize;
  uint32_t produced = 0;
  // A frame that fails to decode still counts as read.
  const TUNE_RESULT decoded =
      mpegDecodeFrame(decoder, frame, size_t(step) + kMpegHeaderBytes, out, outSamples, &produced);
  *bytesOut += produced;
  return decoded == TUNE_ERR_INVALID_PARAM ? decoded : TUNE_OK;
}

uint32_t mpegConvertChannels(const int16_t* frame, uint32_t frameBytes, int fromChannels, int16_t* out,
                             int toChannels, size_t outSamples) {
  if (fromChannels < 1 || toChannels < 1) return 0;
  const size_t frames = std::min<size_t>(frameBytes / 2 / size_t(fromChannels), outSamples / size_t(toChannels));
  if (fromChannels == toChannels) {
    std::memcpy(out, frame, frames * size_t(toChannels) * 2);
  } else if (fromChannels == 1) {
    for (size_t i = 0; i < frames; ++i) out[2 * i] = out[2 * i + 1] = frame[i];
  } else {
    for (size_t i = 0; i < frames; ++i) out[i] = int16_t((int(frame[2 * i]) + int(frame[2 * i + 1])) >> 1);
  }
  return uint32_t(frames * size_t(toChannels) * 2);
}

TUNE_RESULT mpegBuildFrameTable(MpegByteSource& source, uint64_t dataStart, uint64_t byteLength,
                                MpegHeaderContext& context, uint32_t framePcmBytes,
                                std::vector<uint32_t>& offsets, uint64_t* pcmBytes) {
  offsets.clear();
  *pcmBytes = 0;
  const uint64_t begin = source.tell();
  uint64_t offset = 0;
  int streamRate = 0;
  while (offset < byteLength) {
    if (source.seek(dataStart + offset) != TUNE_OK) break;
    uint8_t bytes[4];
    uint32_t got = 0;
    if (source.read(bytes, 4, &got) != TUNE_OK) break;
    MpegFrameHeader header;
    int rate = 0;
    int step = 0;
    int channels = 0;
    if (mpegCheckHeader(bytes, header, context, &rate, &channels, &step) != TUNE_OK ||
        offset + uint64_t(step) >= byteLength) {
      ++offset;
      continue;
    }
    // The reader ends the stream at the first frame of another sample rate (played at the first
    // rate it would run at the wrong speed): so do the table and the length it gives.
    if (streamRate == 0) streamRate = rate;
    if (rate != streamRate) break;
    if (offsets.size() == offsets.capacity()) offsets.reserve(offsets.size() + kTableGrowth);
    offsets.push_back(uint32_t(offset));
    *pcmBytes += framePcmBytes;
    offset += uint64_t(step) + kMpegHeaderBytes;
  }
  source.seek(begin);
  return TUNE_OK;
}

namespace {

// Reads the whole frame at the source's position into frame (header first).
TUNE_RESULT readWholeFrame(MpegByteSource& source, MpegHeaderContext& context, uint8_t* frame,
                           int* frameBytes, MpegFrameHeader& header) {
  *frameBytes = 0;
  uint32_t got = 0;
  TUNE_RESULT result = source.read(frame, kMpegHeaderBytes, &got);
  if (result != TUNE_OK) return result;
  int step = 0;
  int channels = 0;
  result = mpegCheckHeader(frame, header, context, nullptr, &channels, &step);
  if (result != TUNE_OK) return result;
  if (step + kMpegHeaderBytes > kFrameReadBytes) return TUNE_ERR_FORMAT;
  result = source.read(frame + kMpegHeaderBytes, uint32_t(step), &got);
  *frameBytes = kMpegHeaderBytes + int(got);
  return result;
}

}  // namespace

TUNE_RESULT mpegMeasureStream(MpegByteSource& source, const MpegStreamInfo& info, uint64_t byteLength,
                              bool accurate, MpegDecoder& scratch, MpegMeasurement& out) {
  out = MpegMeasurement();
  out.dataStart = info.dataStart;
  out.byteLength = byteLength;
  TUNE_RESULT result = source.seek(info.dataStart);
  if (result != TUNE_OK) return result;

  mpegResetDecoder(scratch);
  scratch.context.waveChannels = info.channels;
  uint8_t frame[kFrameReadBytes];
  int frameBytes = 0;
  MpegFrameHeader header;
  result = readWholeFrame(source, scratch.context, frame, &frameBytes, header);
  if (result == TUNE_OK && mpegReadXing(frame, size_t(frameBytes), header, out.xing) == TUNE_OK) {
    out.hasXing = true;
    out.dataStart += uint64_t(info.firstFrameBytes);
    if (out.byteLength != kMpegUnknownLength) {
      out.byteLength =
          out.byteLength > uint64_t(info.firstFrameBytes) ? out.byteLength - info.firstFrameBytes : 0;
    }
    result = readWholeFrame(source, scratch.context, frame, &frameBytes, header);
    // A header frame with no audio frame after it is no stream to play.
    if (result == TUNE_ERR_FILE_EOF && frameBytes == 0) return TUNE_ERR_FORMAT;
  }

  // The first audio frame tells how much PCM a frame gives.
  uint32_t produced = 0;
  if (result == TUNE_OK) {
    int16_t pcm[kMpegMaxFramePcmBytes / 2];
    mpegDecodeFrame(scratch, frame, size_t(frameBytes), pcm, std::size(pcm), &produced);
  }
  out.framePcmBytes = produced ? produced : uint32_t(info.channels) * 2304u;
  mpegResetDecoder(scratch);

  const uint64_t sampleBytes = uint64_t(info.channels) * 2;
  if (accurate && source.seekable() && out.byteLength != kMpegUnknownLength) {
    uint64_t pcmBytes = 0;
    MpegHeaderContext context;
    context.waveChannels = info.channels;
    result = source.seek(out.dataStart);
    if (result != TUNE_OK) return result;
    result = mpegBuildFrameTable(source, out.dataStart, out.byteLength, context, out.framePcmBytes,
                                 out.frameTable, &pcmBytes);
    if (result != TUNE_OK) return result;
    out.pcmLength = pcmBytes / sampleBytes;
  } else if (out.byteLength != kMpegUnknownLength) {
    if (out.hasXing && out.xing.hasFrameCount) {
      out.pcmLength = uint64_t(out.xing.frameCount) * uint64_t(mpegSamplesPerFrame(header));
    } else {
      out.pcmLength =
          mpegEstimatePcmBytes(out.byteLength, info.firstFrameBytes, out.framePcmBytes) / sampleBytes;
      out.exact = false;
    }
  }
  return source.seek(out.dataStart);
}

uint64_t mpegEstimatePcmBytes(uint64_t byteLength, int firstFrameBytes, uint32_t framePcmBytes) {
  const uint64_t frameLength = uint64_t(firstFrameBytes + 1) & ~uint64_t(1);
  if (frameLength == 0 || byteLength == 0) return 0;
  return uint64_t(framePcmBytes) * (1 + (byteLength - 1 + frameLength) / frameLength);
}

}  // namespace TUNE
