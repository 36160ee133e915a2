#include "sound/codecs/tune_codec_mpeg.h"

#include <algorithm>
#include <cstring>
#include <iterator>
#include <new>

#include "sound/codecs/mpeg_seek.h"
#include "sound/codecs/mpeg_stream.h"
#include "sound/codecs/tune_codec_mpeg_file.h"
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_soundi.h"
#include "sound/dsp/tune_dsp_codecpool.h"
#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

namespace {

constexpr uint32_t kCodecMemoryKind = 0x80;
// Decoded output is thrown away in pieces of at most this many bytes after a seek.
constexpr uint32_t kDiscardChunk = 4608;

CodecMpeg* mpegOf(CodecState* state) {
  return static_cast<CodecMpeg*>(state->codec);
}

Codec* construct(void* memory) {
  return new (memory) CodecMpeg();
}

uint32_t le32(const unsigned char* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

uint32_t clampTo32(uint64_t value) {
  return static_cast<uint32_t>(std::min<uint64_t>(value, 0xFFFFFFFFull));
}

TUNE_RESULT mpegOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO* info);
TUNE_RESULT mpegClose(CodecState* state);
TUNE_RESULT mpegRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* bytesRead);
TUNE_RESULT mpegSetPosition(CodecState* state, int subsound, uint32_t position, uint32_t unit);
TUNE_RESULT mpegSoundCreate(CodecState* state, int subsound, SoundI* sound);
TUNE_RESULT mpegReset(CodecState* state);

// Runs the WAV reader's chunk parser over a RIFF WAVE file. A file whose format tag is not MPEG is
// refused with 25 (it belongs to another codec); when the parser fails, or finds no format and data,
// the file is read as a bare stream. `riffData` tells whether a data chunk was taken.
TUNE_RESULT readRiff(CodecMpeg* mpeg, uint32_t riffSize, bool* riffData, uint64_t* byteLength) {
  *riffData = false;
  CodecWav parser;
  parser.mFile = mpeg->mFile;
  TUNE_RESULT result = parser.parseChunks(riffSize);
  if (result == TUNE_OK && parser.mHaveFormat && parser.mHaveData) {
    if (parser.mFormatTag != CodecMpeg::kTagMpegLayer3 && parser.mFormatTag != CodecMpeg::kTagMpeg) {
      CodecWav::freeCues(parser.mCues, parser.mNumCues);
      parser.mFile = nullptr;
      return TUNE_ERR_FORMAT;
    }
    mpeg->mDataStart = parser.mDataStart;
    *byteLength = parser.mDataLength;
    *riffData = true;
    parser.handCuesTo(mpeg->mCues, mpeg->mNumCues);
  }
  CodecWav::freeCues(parser.mCues, parser.mNumCues);
  parser.mFile = nullptr;
  return TUNE_OK;
}

}  // namespace

const CodecDescription* CodecMpeg::getDescription() {
  static CodecDescription description;
  description = CodecDescription{};
  description.name = "TUNE MPEG Codec";
  description.version = kVersion;
  description.timeunits = TUNE_TIMEUNIT_PCM | TUNE_TIMEUNIT_RAWBYTES;
  description.open = mpegOpen;
  description.close = mpegClose;
  description.read = mpegRead;
  description.setposition = mpegSetPosition;
  description.soundcreate = mpegSoundCreate;
  description.reset = mpegReset;
  description.priority = -1;
  description.mType = TUNE_SOUND_TYPE_MPEG;
  description.mSize = sizeof(CodecMpeg);
  description.mConstruct = construct;
  return &description;
}

uint32_t CodecMpeg::framePcmBytesAt(File* file, uint32_t offset, int channels, uint32_t flags) {
  const auto bytesPerSample = 2 * static_cast<uint32_t>(std::max(channels, 1));
  uint8_t head[kMpegHeaderBytes];
  uint32_t got = 0;
  if (file && file->seek(offset, 0) == TUNE_OK && file->read(head, 1, sizeof(head), &got) == TUNE_OK) {
    MpegFrameHeader header;
    MpegHeaderContext context;
    context.flags = flags;
    int rate = 0;
    int frameChannels = 0;
    if (mpegCheckHeader(head, header, context, &rate, &frameChannels, nullptr) == TUNE_OK) {
      return static_cast<uint32_t>(mpegSamplesPerFrame(header)) * bytesPerSample;
    }
  }
  return kFramePcmBytesPerChannel / 2 * bytesPerSample;
}

size_t CodecMpeg::decoderCount() const {
  return mChannelSlots > 0 ? static_cast<size_t>(mChannelSlots) : 1;
}

size_t CodecMpeg::decoderMemoryBytes() const {
  return decoderCount() * sizeof(MpegDecoder) + alignof(MpegDecoder);
}

TUNE_RESULT CodecMpeg::allocateDecoders() {
  freeDecoders();
  // The decoders start on a cache line (their alignment): the synthesis loads
  // whole lines of their histories.
  constexpr uintptr_t kAlign = alignof(MpegDecoder);
  mDecoderMemory = TUNE_MEMORY_CALLOC(static_cast<uint32_t>(decoderMemoryBytes()), kCodecMemoryKind);
  if (!mDecoderMemory) return TUNE_ERR_MEMORY;
  const auto address = reinterpret_cast<uintptr_t>(mDecoderMemory);
  auto* first = reinterpret_cast<MpegDecoder*>((address + kAlign - 1) & ~(kAlign - 1));
  for (size_t i = 0; i < decoderCount(); ++i) new (first + i) MpegDecoder();
  mDecoders = first;
  resetDecoders();
  return TUNE_OK;
}

void CodecMpeg::freeDecoders() {
  if (mDecoderMemory) TUNE_MEMORY_FREE(mDecoderMemory);
  mDecoderMemory = nullptr;
  mDecoders = nullptr;
}

void CodecMpeg::resetDecoders() {
  if (!mDecoders) return;
  for (size_t i = 0; i < decoderCount(); ++i) {
    MpegDecoder& state = mDecoders[i];
    state.context.flags = mFlags;
    state.context.waveChannels = mWave ? mWave->channels : 0;
    state.context.channelSlots = mChannelSlots;
    state.outputStride = mChannelSlots > 0 && mWave ? mWave->channels : 0;
    mpegResetDecoder(state);
  }
}

uint64_t CodecMpeg::dataEnd() const {
  if (mByteLength == kMpegUnknownLength) return kMpegUnknownLength;
  return static_cast<uint64_t>(mDataStart) + mByteLength;
}

namespace {

TUNE_RESULT mpegOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO*) {
  CodecMpeg* mpeg = mpegOf(state);
  File* file = mpeg->mFile;
  if (!file) return TUNE_ERR_INVALID_PARAM;
  mpeg->mType = TUNE_SOUND_TYPE_MPEG;
  state->numsubsounds = 0;
  state->waveformat = nullptr;
  mpeg->mDataStart = 0;
  TUNE_RESULT result = file->seek(0, 0);
  if (result != TUNE_OK) return result;

  unsigned char head[12];
  uint32_t got = 0;
  result = file->read(head, 1, 8, &got);
  if (result != TUNE_OK) return result;
  bool riffData = false;
  uint64_t byteLength = 0;
  if (std::memcmp(head, "RIFF", 4) == 0) {
    result = file->read(head + 8, 1, 4, &got);
    if (result != TUNE_OK) return result;
    if (std::memcmp(head + 8, "WAVE", 4) == 0) {
      result = readRiff(mpeg, le32(head + 4), &riffData, &byteLength);
      if (result != TUNE_OK) return result;
    }
  }
  if (!riffData) {
    uint32_t size = 0;
    file->getSize(&size);
    byteLength = file->isOpenEnded() ? kMpegUnknownLength : size;
  }

  result = mpeg->allocateDecoders();
  if (result != TUNE_OK) return result;
  MpegDecoder& decoder = *mpeg->decoder(0);
  mpegSetupTables();

  // The audio data ends with the RIFF data chunk; a bare stream runs to the end of the file.
  const uint64_t end = riffData ? mpeg->mDataStart + byteLength : kMpegUnknownLength;
  MpegFileSource source(file, end);
  decoder.context.flags = mpeg->mFlags;
  MpegStreamInfo info;
  result = mpegFindFirstFrame(source, mpeg->mDataStart, byteLength, (mode & CodecMpeg::kModeSearchAll) != 0,
                              decoder.context, info);
  if (result != TUNE_OK) return result;

  uint64_t audioBytes = kMpegUnknownLength;
  if (byteLength != kMpegUnknownLength) {
    const uint64_t dataEnd = static_cast<uint64_t>(mpeg->mDataStart) + byteLength;
    audioBytes = dataEnd > info.dataStart ? dataEnd - info.dataStart : 0;
  }
  MpegMeasurement measured;
  result = mpegMeasureStream(source, info, audioBytes, (mode & CodecMpeg::kModeAccurateTime) != 0, decoder,
                             measured);
  if (result != TUNE_OK) return result;
  if (measured.dataStart > 0xFFFFFFFFull) return TUNE_ERR_FORMAT;

  mpeg->mDataStart = static_cast<uint32_t>(measured.dataStart);
  mpeg->mByteLength = measured.byteLength;
  mpeg->mPcmLength = measured.pcmLength;
  mpeg->mXing = measured.xing;
  if (!measured.hasXing) mpeg->mXing = MpegXingInfo();
  mpeg->mFrameBytesNumerator = mpeg->mFrameBytesDenominator = 0;
  if (measured.hasXing && measured.xing.oneBitRate && measured.xing.hasFrameCount) {
    // A file of one bit rate, as its "Info" header frame says: its frames are found by their size,
    // the audio bytes over the frames it counts (the bytes it counts too, when it does, which leave
    // out a tag after the frames). Its table of contents, which counts the header frame in, would
    // land each place a frame late.
    uint64_t audioBytes = measured.byteLength;
    const uint64_t headerFrameBytes = measured.dataStart - info.dataStart;
    if (measured.xing.hasByteCount && measured.xing.byteCount > headerFrameBytes)
      audioBytes = std::min<uint64_t>(audioBytes, measured.xing.byteCount - headerFrameBytes);
    mpeg->mFrameBytesNumerator = audioBytes;
    mpeg->mFrameBytesDenominator = measured.xing.frameCount;
    mpeg->mXing.hasToc = false;
  }
  mpeg->mFrameTable = std::move(measured.frameTable);
  mpeg->mFramePcmBytes = measured.framePcmBytes;
  if (!measured.exact) mpeg->mFlags &= ~Codec::kFlagLengthExact;

  mpeg->mWave = static_cast<CodecWaveFormat*>(TUNE_MEMORY_CALLOC(sizeof(CodecWaveFormat), kCodecMemoryKind));
  if (!mpeg->mWave) return TUNE_ERR_MEMORY;
  CodecWaveFormat& wave = *mpeg->mWave;
  wave.frequency = info.sampleRate;
  wave.channels = info.channels;
  wave.lengthbytes = clampTo32(measured.byteLength);
  wave.lengthpcm = clampTo32(measured.pcmLength);
  wave.blockalign = static_cast<uint32_t>(info.channels) * CodecMpeg::kFramePcmBytesPerChannel;
  state->waveformat = mpeg->mWave;

  if (mode & TUNE_CREATECOMPRESSEDSAMPLE) {
    // This instance only describes the sample; the frames are decoded while it plays. A frame
    // table (accurate time) stays, for the units that play the sample to seek by.
    wave.format = TUNE_SOUND_FORMAT_MPEG;
    if (!(mode & (TUNE_HARDWARE | TUNE_SOFTWARE_MIX))) wave.mode |= TUNE_SOFTWARE_MIX;
    mpeg->freeDecoders();
    if (mpeg->mSystem) {
      result = static_cast<TUNE_RESULT>(DSPCodecPool::ensure(mpeg->mSystem, kDSPCategoryCodecMPEG));
      if (result != TUNE_OK) return result;
    }
  } else {
    wave.format = TUNE_SOUND_FORMAT_PCM16;
    result =
        mpeg->allocatePCMBuffer(static_cast<uint32_t>(info.channels) * CodecMpeg::kFramePcmBytesPerChannel);
    if (result != TUNE_OK) return result;
    mpeg->mPCMBufferSamples = CodecMpeg::kBlockSamples;
    // A network stream's reader begins a frame only once the file holds the longest one.
    mpeg->mLongestRead = mpeg->longestRead();
  }
  mpeg->resetDecoders();
  return file->seek(mpeg->mDataStart, 0);
}

TUNE_RESULT mpegClose(CodecState* state) {
  CodecMpeg* mpeg = mpegOf(state);
  if (mpeg->mPCMBufferMemory) TUNE_MEMORY_FREE(mpeg->mPCMBufferMemory);
  mpeg->mPCMBufferMemory = nullptr;
  mpeg->mPCMBuffer = nullptr;
  mpeg->mPCMBufferSize = 0;
  if (mpeg->mWave) TUNE_MEMORY_FREE(mpeg->mWave);
  mpeg->mWave = nullptr;
  state->waveformat = nullptr;
  std::vector<uint32_t>().swap(mpeg->mFrameTable);
  mpeg->freeDecoders();
  CodecWav::freeCues(mpeg->mCues, mpeg->mNumCues);
  return TUNE_OK;
}

// One frame of an ordinary stream, with the stream's channel count whatever the frame has. A frame of
// another sample rate ends the stream: played at the first rate it would run at the wrong speed.
TUNE_RESULT readOneFrame(CodecMpeg& mpeg, MpegFileSource& source, int16_t* out, size_t room, uint32_t* bytesRead) {
  MpegDecoder& decoder = *mpeg.decoder(0);
  decoder.context.flags = mpeg.mFlags;
  int16_t frame[kMpegMaxFramePcmBytes / 2];
  uint32_t produced = 0;
  TUNE_RESULT result = mpegReadFrame(decoder, source, frame, std::size(frame), &produced);
  if (result != TUNE_OK) return result;
  if (mpegSampleRate(decoder.header.sampleRateIndex) != static_cast<int>(mpeg.mWave->frequency)) {
    return TUNE_ERR_FILE_EOF;
  }
  *bytesRead = mpegConvertChannels(frame, produced, decoder.header.channels, out, mpeg.mWave->channels, room);
  return TUNE_OK;
}

TUNE_RESULT mpegRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  CodecMpeg* mpeg = mpegOf(state);
  *bytesRead = 0;
  if (!mpeg->mDecoders || !mpeg->mWave || !mpeg->mFile) return TUNE_ERR_INTERNAL;
  // A frame is decoded whole: the caller offers room for one frame of every channel.
  if (bytes < mpeg->mFramePcmBytes) return TUNE_ERR_INVALID_PARAM;
  // A network stream's own reader may not wait on the server: the frames of a read (one per
  // channel slot) are read only once the file holds all of them (and the header after each), so
  // that no frame is left half read.
  if (mpeg->mFile->hasFlag(File::kNoWait) && !mpeg->mFile->holdsAhead(mpeg->longestRead())) {
    return TUNE_ERR_NOTREADY;
  }
  const int channels = mpeg->mWave->channels;
  const bool slots = mpeg->mChannelSlots > 0;
  MpegFileSource source(mpeg->mFile, mpeg->dataEnd());
  auto* out = static_cast<int16_t*>(buffer);
  size_t room = bytes / 2;
  if (!slots) return readOneFrame(*mpeg, source, out, room, bytesRead);
  TUNE_RESULT result = TUNE_OK;
  int slot = 0;
  do {
    MpegDecoder& decoder = *mpeg->decoder(slot);
    decoder.context.flags = mpeg->mFlags;
    uint32_t produced = 0;
    result = mpegReadFrame(decoder, source, out, room, &produced);
    if (result != TUNE_OK) break;
    *bytesRead += produced;
    const int frameChannels = std::max(1, decoder.header.channels);
    slot += frameChannels;
    out += frameChannels;
    room -= std::min<size_t>(room, static_cast<size_t>(frameChannels));
  } while (slot < channels && slot < mpeg->mChannelSlots);
  return result;
}

TUNE_RESULT mpegSetPosition(CodecState* state, int, uint32_t position, uint32_t unit) {
  CodecMpeg* mpeg = mpegOf(state);
  File* file = mpeg->mFile;
  if (!file || !mpeg->mWave) return TUNE_ERR_INVALID_PARAM;
  if (unit == TUNE_TIMEUNIT_RAWBYTES) {
    return file->seek(static_cast<int64_t>(mpeg->mDataStart) + position, 0);
  }
  if (position == 0) return file->seek(mpeg->mDataStart, 0);
  // Without a known length there is nothing to find a frame by.
  if (mpeg->mByteLength == kMpegUnknownLength || mpeg->mPcmLength == kMpegUnknownLength) {
    return TUNE_ERR_FILE_COULDNOTSEEK;
  }

  MpegSeekRequest request;
  request.position = position;
  request.channels = mpeg->mWave->channels;
  request.framePcmBytes = mpeg->mFramePcmBytes;
  request.bank = (mpeg->mFlags & kMpegFlagBank) != 0;
  request.frameTable = mpeg->frameTable();
  request.xing = mpeg->mXing.hasToc ? &mpeg->mXing : nullptr;
  request.byteLength = mpeg->mByteLength;
  request.pcmLength = mpeg->mPcmLength;
  request.frameBytesNumerator = mpeg->mFrameBytesNumerator;
  request.frameBytesDenominator = mpeg->mFrameBytesDenominator;
  const MpegSeekPlan plan = mpegPlanSeek(request);
  TUNE_RESULT result = file->seek(static_cast<int64_t>(mpeg->mDataStart + plan.byteOffset), 0);
  if (result != TUNE_OK) return result;
  // A sample kept compressed has no decoder here: it stops at the frame's start.
  if (!mpeg->mDecoders) return TUNE_OK;

  // Each frame decoded during the discard is trusted only when its successor's header follows.
  if (!request.bank) mpeg->mFlags |= kMpegFlagVerify;
  unsigned char scratch[kDiscardChunk];
  uint64_t remaining = plan.discardBytes;
  const bool blockBuffer = mpeg->mPCMBuffer && mpeg->mPCMBufferSize;
  while (remaining > 0) {
    const auto chunk = static_cast<uint32_t>(std::min<uint64_t>(remaining, kDiscardChunk));
    uint32_t got = 0;
    result = mpeg->read(scratch, chunk, &got);
    if (result != TUNE_OK) break;
    remaining -= got ? std::min<uint64_t>(got, remaining) : std::min<uint64_t>(chunk, remaining);
    if (!blockBuffer && remaining < kDiscardChunk) break;
  }
  mpeg->mFlags &= ~kMpegFlagVerify;
  return result;
}

TUNE_RESULT mpegSoundCreate(CodecState* state, int, SoundI* sound) {
  CodecMpeg* mpeg = mpegOf(state);
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  const TUNE_RESULT result = CodecWav::addSyncPoints(mpeg->mCues, mpeg->mNumCues, sound);
  CodecWav::freeCues(mpeg->mCues, mpeg->mNumCues);
  return result;
}

TUNE_RESULT mpegReset(CodecState* state) {
  mpegOf(state)->resetDecoders();
  return TUNE_OK;
}

}  // namespace

}  // namespace TUNE
