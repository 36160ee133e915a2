/*
 * Opens a sample bank and answers the codec callbacks for the subsounds in it. tsbOpen checks the
 * main header, obtains the parsed sample headers from a shared cache or fills them itself, picks
 * the exposed samples, and then sets up the ADPCM or MPEG decoding that the bank needs. The order
 * matters: the open mode, the largest channel count and the flags stored along the way are what
 * describe, keepsCompressed and the buffer sizes rely on afterwards. The later callbacks look
 * samples up through CodecTsb::sample, so one index means the same subsound in each of them.
 * Embedded codecs borrow the bank's file, which is why tsbClose detaches it before releasing them.
 */
#include "sound/codecs/tune_codec_tsb.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sound/codecs/mpeg_decoder.h"
#include "sound/codecs/tune_codec_mpeg.h"
#include "sound/codecs/tune_codec_tsb_read.h"
#include "sound/codecs/tune_codec_wav.h"
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_byte_order.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_memorytracker.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"

namespace TUNE {

namespace {

constexpr uint32_t kCodecMemoryKind = 0x80;
constexpr uint32_t kMpegFrameBytesPerChannel = 2304;
constexpr uint32_t kMpegLoopGranule = 576;
// Doubles as the largest 32-bit offset in fillHeaders and as the ceiling for a reported size in
// tsbGetMemoryUsed.
constexpr uint32_t kUnknownSize = 0xFFFFFFFFu;

CodecTsb* tsbOf(CodecState* state) {
  return static_cast<CodecTsb*>(state->codec);
}

Codec* construct(void* memory) {
  return new (memory) CodecTsb();
}

// Mirrors the bit order by swapping nibbles, then pairs, then neighbouring bits: 0x01 becomes
// 0x10, 0x40 and finally 0x80. Applying it twice gives the byte back, which lets the descrambling
// below both undo and redo a reversal.
unsigned char reverseBits(unsigned char b) {
  b = static_cast<unsigned char>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<unsigned char>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<unsigned char>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

// The file descrambled the first bytes in its default mode; banks use the other mode. Turns what
// was read into bank-mode bytes and switches the file for every later read.
void switchToBankDescrambling(File* file, unsigned char* bytes, uint32_t count) {
  // An empty key leaves the bytes as they are, and it would also make the modulo below divide by
  // zero.
  if (!file->mKeyLength) return;
  for (uint32_t i = 0; i < count; ++i) {
    // The key position comes from the buffer index, so the bytes must have been read from the
    // start of the file, as tsbOpen does after its seek to 0.
    const unsigned char k = file->mKey[i % file->mKeyLength];
    // Undoes the default mode by removing the key and then reversing; the next line applies the
    // key first and reverses last. With key byte 0x01, a byte read as 0x00 goes to 0x01, 0x80,
    // 0x81 and ends as 0x81.
    const auto plain = reverseBits(static_cast<unsigned char>(bytes[i] ^ k));
    bytes[i] = reverseBits(static_cast<unsigned char>(plain ^ k));
  }
  file->setFlag(File::kDescrambleFirst);
}

TUNE_RESULT tsbOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO* info);
TUNE_RESULT tsbClose(CodecState* state);
TUNE_RESULT tsbGetPosition(CodecState* state, uint32_t* position, uint32_t unit);
TUNE_RESULT tsbSoundCreate(CodecState* state, int subsound, SoundI* sound);
TUNE_RESULT tsbGetWaveFormat(CodecState* state, int index, CodecWaveFormat* wave);
TUNE_RESULT tsbReset(CodecState* state);
TUNE_RESULT tsbCanPoint(CodecState* state);
TUNE_RESULT tsbGetMemoryUsed(CodecState* state, MemoryTracker* tracker);

}  // namespace

// The table is static and refilled on each call, so callers share one object. mSize and mConstruct
// belong together: construct builds a CodecTsb in place, so the memory handed to it must hold at
// least mSize bytes.
const CodecDescription* CodecTsb::getDescription() {
  static CodecDescription description;
  description = CodecDescription{};
  description.name = "TUNE TSB Codec";
  description.version = kVersion;
  description.timeunits = TUNE_TIMEUNIT_PCM | TUNE_TIMEUNIT_RAWBYTES;
  description.open = tsbOpen;
  description.close = tsbClose;
  description.read = tsbRead;
  description.setposition = tsbSetPosition;
  description.getposition = tsbGetPosition;
  description.soundcreate = tsbSoundCreate;
  description.getwaveformat = tsbGetWaveFormat;
  description.reset = tsbReset;
  description.canpoint = tsbCanPoint;
  description.getmemoryused = tsbGetMemoryUsed;
  description.priority = -1;
  description.mType = TUNE_SOUND_TYPE_TSB;
  description.mSize = sizeof(CodecTsb);
  description.mConstruct = construct;
  return &description;
}

// Null before the headers are attached and for an index outside the exposed range. With an
// inclusion list of {2, 5}, index 1 yields the bank's sample 5; without a list the index is the
// bank's own.
const TsbSample* CodecTsb::sample(int index) const {
  if (!mHeaders || index < 0 || index >= mNumExposed) return nullptr;
  const int bankIndex = mIncluded ? mIncluded[index] : index;
  return &mHeaders->mSamples[bankIndex];
}

// For ADPCM the answer is one setting for the whole bank, made by tsbOpen; for MPEG it is worked
// out per sample from the open mode and the placement flags. A streamed MPEG sample is decoded
// even when compressed samples were asked for.
bool CodecTsb::keepsCompressed(const TsbSample& sample) const {
  if (sample.flags & kTsbIMAADPCM) return mADPCMCompressed;
  if (sample.flags & kTsbMpeg) {
    if (!(mOpenMode & TUNE_CREATECOMPRESSEDSAMPLE) || (mOpenMode & TUNE_STREAMED)) return false;
    // Basic banks also need software mixing for MPEG kept compressed: asked for, or the sample's own
    // placement (software unless its flags name a hardware one).
    const bool softwarePlacement = !((sample.flags | mSpeakerFlags) & (kTsbHardware2D | kTsbHardware3D));
    return !sample.basic || (mOpenMode & TUNE_SOFTWARE_MIX) || softwarePlacement;
  }
  return false;
}

// Relies on mLargestChannels, which checkSamples has to fill first. In a bank with mono and stereo
// samples, a decoded mono subsound is therefore reported with 2 channels.
int CodecTsb::deliveredChannels(const TsbSample& sample) const {
  return keepsCompressed(sample) ? sample.channels : mLargestChannels;
}

// Reads mTwoD, mSpeakerFlags, mADPCMCompressed and mMpeg, so tsbOpen sets these before anything
// asks for a description. On a format error the structure is already partly filled, and callers
// must go by the result code.
TUNE_RESULT CodecTsb::describe(int index, CodecWaveFormat* wave) const {
  const TsbSample* s = sample(index);
  if (!s || !wave) return TUNE_ERR_INVALID_PARAM;
  std::memset(wave, 0, sizeof(*wave));
  std::memcpy(wave->name, s->name, sizeof(s->name));
  const uint32_t flags = s->flags | mSpeakerFlags;
  const int channels = deliveredChannels(*s);
  wave->channels = channels;
  wave->frequency = s->frequency;
  wave->lengthpcm = s->lengthSamples;
  wave->lengthbytes = s->readBytes;
  // A sample under a basic header keeps the zeroed loop points and gets no loop mode.
  if (!s->basic) {
    uint32_t loopStart = s->loopStart;
    // MPEG data played compressed loops back to the start of a 576-sample granule.
    if ((flags & kTsbMpeg) && (mOpenMode & TUNE_CREATECOMPRESSEDSAMPLE)) {
      // A loop start of 1000 becomes 576, since 1000 % 576 is 424; one of 500 becomes 0.
      loopStart -= loopStart % kMpegLoopGranule;
    }
    // The comparison uses the rounded start. When the end does not lie beyond it, the loop covers
    // the whole sample, whose last index is the length minus one; an empty sample gets 0 instead
    // of an index below zero.
    if (s->loopEnd > loopStart) {
      wave->loopstart = loopStart;
      wave->loopend = s->loopEnd;
    } else {
      wave->loopstart = 0;
      wave->loopend = s->lengthSamples ? s->lengthSamples - 1 : 0;
    }
    if (flags & kTsbLoopNormal) wave->mode |= TUNE_LOOP_NORMAL;
    if (flags & kTsbLoopBidi) wave->mode |= TUNE_LOOP_BIDI;
  }
  // 2-D asked for: the 3-D placements read as 2-D.
  const bool hardware3D = (flags & kTsbHardware3D) && !mTwoD;
  const bool hardware2D = (flags & kTsbHardware2D) || ((flags & kTsbHardware3D) && mTwoD);
  const bool software3D = (flags & kTsbSoftware3D) && !mTwoD;
  const bool software2D = (flags & kTsbSoftware2D) || ((flags & kTsbSoftware3D) && mTwoD);
  // Hardware wins when a sample carries flags for both placements. A sample with no placement flag
  // at all falls to software mixing with neither 2-D nor 3-D set.
  if (hardware2D || hardware3D) {
    wave->mode |= TUNE_HARDWARE;
    if (hardware2D) wave->mode |= TUNE_2D;
    if (hardware3D) wave->mode |= TUNE_3D;
  } else {
    wave->mode |= TUNE_SOFTWARE_MIX;
    if (software2D) wave->mode |= TUNE_2D;
    if (software3D) wave->mode |= TUNE_3D;
  }

  if (flags & kTsbPCM8) {
    wave->format = TUNE_SOUND_FORMAT_PCM8;
  } else if (flags & kTsbPCM16) {
    wave->format = TUNE_SOUND_FORMAT_PCM16;
  } else if (flags & kTsbFloat) {
    wave->format = TUNE_SOUND_FORMAT_PCMFLOAT;
  } else if (flags & kTsbIMAADPCM) {
    wave->format = mADPCMCompressed ? TUNE_SOUND_FORMAT_IMAADPCM : TUNE_SOUND_FORMAT_PCM16;
  } else if (flags & kTsbUnsupported) {
    return TUNE_ERR_FORMAT;
  } else if (flags & kTsbMpeg) {
    // Only a bank whose first sample is MPEG carries the MPEG decoder.
    if (!mMpeg) return TUNE_ERR_FORMAT;
    if (keepsCompressed(*s)) {
      wave->format = TUNE_SOUND_FORMAT_MPEG;
      wave->mode |= TUNE_CREATECOMPRESSEDSAMPLE;
    } else {
      wave->format = TUNE_SOUND_FORMAT_PCM16;
    }
  } else {
    wave->format = TUNE_SOUND_FORMAT_NONE;
  }
  // Compressed formats align to a whole block of each channel, so stereo MPEG gives 2 * 2304 =
  // 4608 bytes. PCM aligns to a single sample of each channel.
  switch (wave->format) {
    case TUNE_SOUND_FORMAT_MPEG:
      wave->blockalign = static_cast<uint32_t>(channels) * kMpegFrameBytesPerChannel;
      break;
    case TUNE_SOUND_FORMAT_IMAADPCM:
      wave->blockalign = static_cast<uint32_t>(channels) * kTsbIMABlockBytes;
      break;
    default:
      wave->blockalign = samplesToBytes(wave->format, 1, channels);
      break;
  }
  // The speaker map flags come from the sample and the caller combined, and the first match in
  // this order wins. Without one, only 4 and 6 channels get a mask; other counts keep the 0 from
  // the memset.
  if (flags & kTsbSpeakerMap1) {
    wave->channelmask = 0x10000000;
  } else if (flags & kTsbSpeakerMap2) {
    wave->channelmask = 0x20000000;
  } else if (flags & kTsbSpeakerMap3) {
    wave->channelmask = 0x40000000;
  } else if (channels == 4) {
    wave->channelmask = 0x33;
  } else if (channels == 6) {
    wave->channelmask = 0x3F;
  }
  return TUNE_OK;
}

namespace {

// Reads and parses the sample headers into a set this open must fill.
TUNE_RESULT fillHeaders(CodecTsb* tsb, TsbHeaderSet* set) {
  File* file = tsb->mFile;
  const TsbMainHeader& header = tsb->mHeader;
  const uint32_t start = header.headerStart();
  // An open-ended file has no usable size, so the value stays unknown and the comparison with the
  // file's end is skipped.
  uint32_t fileSize = kUnknownSize;
  if (!file->isOpenEnded()) file->getSize(&fileSize);
  // A header block larger than the file is never allocated.
  if (fileSize != kUnknownSize && static_cast<uint64_t>(start) + header.headerSize > fileSize) {
    return TUNE_ERR_FILE_BAD;
  }
  // Added in 64 bits because a large header size would wrap: 0x100 + 0xFFFFFFFF is 0x1000000FF,
  // but 0xFF in 32 bits. The limit on the next line makes the later narrowing to 32 bits lossless.
  const uint64_t dataStart = static_cast<uint64_t>(start) + header.headerSize;
  if (dataStart > kUnknownSize || header.headerSize == 0) return TUNE_ERR_FILE_BAD;
  // Stored in the set at once, so that on the error returns below the block is still reachable
  // from the set that acquireHeaders withdraws.
  set->mBlock = static_cast<unsigned char*>(TUNE_MEMORY_ALLOC(header.headerSize, kCodecMemoryKind));
  if (!set->mBlock) return TUNE_ERR_MEMORY;
  set->mBlockSize = header.headerSize;
  TUNE_RESULT result = file->seek(start, 0);
  if (result != TUNE_OK) return result;
  uint32_t got = 0;
  result = file->read(set->mBlock, 1, header.headerSize, &got);
  if (result != TUNE_OK || got != header.headerSize) return TUNE_ERR_FILE_BAD;
  return tsbParseHeaders(header, set, static_cast<uint32_t>(dataStart), fileSize);
}

// A set that this open must fill has to end in exactly one of two ways, withdrawn on failure or
// published on success. mHeaders is assigned last, so a failed open does not leave the codec
// holding a withdrawn set.
TUNE_RESULT acquireHeaders(CodecTsb* tsb) {
  bool mustFill = false;
  TsbHeaderSet* set = nullptr;
  TUNE_RESULT result = tsbAcquireHeaders(tsb->mHeader, &set, &mustFill);
  if (result != TUNE_OK) return result;
  if (mustFill) {
    result = fillHeaders(tsb, set);
    if (result != TUNE_OK) {
      tsbWithdrawHeaders(set);
      return result;
    }
    tsbPublishHeaders(set);
  }
  tsb->mHeaders = set;
  return TUNE_OK;
}

// Which samples are exposed: every sample, or those an inclusion list names (in the bank's order,
// whatever the list's) when the list is as long as the subsound count the caller gave. A list
// applied here is taken out of the caller's (copied) creation options, so the sound system does not
// apply it a second time; any other list is left to the sound system, which loads the subsounds it
// names.
TUNE_RESULT applyInclusionList(CodecTsb* tsb, TUNE_CREATESOUNDEXINFO* info) {
  const int count = tsb->mHeaders->mCount;
  tsb->mNumExposed = count;
  if (!info || !info->inclusionlist || info->inclusionlistnum <= 0) return TUNE_OK;
  if (info->inclusionlistnum != info->numsubsounds) return TUNE_OK;
  // Indices are checked before anything is allocated or changed, so a bad list leaves the codec
  // and the caller's options untouched.
  for (int i = 0; i < info->inclusionlistnum; ++i) {
    if (info->inclusionlist[i] < 0 || info->inclusionlist[i] >= count) return TUNE_ERR_INVALID_PARAM;
  }
  tsb->mIncluded = static_cast<int*>(
      TUNE_MEMORY_ALLOC(static_cast<uint32_t>(info->inclusionlistnum) * sizeof(int), kCodecMemoryKind));
  if (!tsb->mIncluded) return TUNE_ERR_MEMORY;
  std::memcpy(tsb->mIncluded, info->inclusionlist, static_cast<size_t>(info->inclusionlistnum) * sizeof(int));
  // A list of {7, 2, 5} becomes {2, 5, 7}, so subsound 0 is sample 2. Duplicates stay: a sample
  // named twice is exposed twice.
  std::sort(tsb->mIncluded, tsb->mIncluded + info->inclusionlistnum);
  tsb->mNumExposed = info->inclusionlistnum;
  info->inclusionlist = nullptr;
  info->inclusionlistnum = 0;
  return TUNE_OK;
}

// The checks every exposed sample must pass under this open's mode.
TUNE_RESULT checkSamples(CodecTsb* tsb, bool* anyADPCM) {
  const uint32_t mode = tsb->mMode;
  *anyADPCM = false;
  for (int i = 0; i < tsb->mNumExposed; ++i) {
    const TsbSample& s = *tsb->sample(i);
    tsb->mLargestChannels = std::max(tsb->mLargestChannels, s.channels);
    // Tests the running maximum, so the first sample that pushes it over the mixer's limit ends
    // the open. A limit of 0 or less counts as no limit.
    if ((mode & TUNE_SOFTWARE_MIX) && tsb->mSystem && tsb->mSystem->largestChannelCount() > 0 &&
        tsb->mLargestChannels > tsb->mSystem->largestChannelCount()) {
      return TUNE_ERR_TOOMANYCHANNELS;
    }
    if (s.flags & kTsbRefusedData) return TUNE_ERR_FORMAT;
    // Needs both a full header and hardware mode, which survives in the mode only if the caller
    // asked for it.
    if ((s.flags & kTsbHardwareOnlyData) && (s.basic || !(mode & TUNE_HARDWARE))) return TUNE_ERR_FORMAT;
    if (s.flags & kTsbIMAADPCM) *anyADPCM = true;
    // With three or more channels, these kinds of data are accepted only as a stream.
    if ((s.flags & (kTsbMpeg | kTsbTwoChannelData)) && s.channels >= 3 && !(mode & TUNE_STREAMED)) {
      return TUNE_ERR_TOOMANYCHANNELS;
    }
  }
  return TUNE_OK;
}

TUNE_RESULT embedMpeg(CodecTsb* tsb) {
  Codec* codec = nullptr;
  TUNE_RESULT result = Codec::create(CodecMpeg::getDescription(), tsb->mSystem, &codec);
  if (result != TUNE_OK) return result;
  auto* mpeg = static_cast<CodecMpeg*>(codec);
  // Stored before the steps that can fail, so the bank already holds the codec if one of them
  // returns an error.
  tsb->mMpeg = mpeg;
  mpegSetupTables();
  mpeg->mFile = tsb->mFile;
  mpeg->mState.filehandle = tsb->mFile;
  mpeg->mType = TUNE_SOUND_TYPE_MPEG;
  mpeg->mMode = tsb->mMode;
  mpeg->mFlags = tsb->mFlags & (CodecTsb::kFlagBank | kMpegFlagBankPad2 | kMpegFlagBankPad4);
  // 0 for one or two channels, otherwise the bank's largest count, so 6 for a six-channel bank.
  mpeg->mChannelSlots = tsb->mLargestChannels > 2 ? tsb->mLargestChannels : 0;
  mpeg->mWave = static_cast<CodecWaveFormat*>(TUNE_MEMORY_CALLOC(sizeof(CodecWaveFormat), kCodecMemoryKind));
  if (!mpeg->mWave) return TUNE_ERR_MEMORY;
  mpeg->mState.waveformat = mpeg->mWave;
  // Only MPEG decoded on read needs the decoders: every sample of a bank not opened compressed, and
  // of one opened compressed a sample under a basic header mixed in hardware.
  bool decoded = !(tsb->mMode & TUNE_CREATECOMPRESSEDSAMPLE);
  for (int i = 0; i < tsb->mNumExposed && !decoded; ++i) {
    const TsbSample& sample = *tsb->sample(i);
    decoded = (sample.flags & kTsbMpeg) && !tsb->keepsCompressed(sample);
  }
  if (!decoded) return TUNE_OK;
  // Sized for at least two channels: a mono bank still gets 2 * 2304 = 4608 bytes, a six-channel
  // one 13824.
  const auto channels = static_cast<uint32_t>(std::max(tsb->mLargestChannels, 2));
  result = mpeg->allocatePCMBuffer(channels * kMpegFrameBytesPerChannel);
  if (result != TUNE_OK) return result;
  mpeg->mPCMBufferSamples = CodecMpeg::kBlockSamples;
  // A network stream's reader begins a frame only once the file holds the longest one.
  tsb->mLongestRead = std::max(tsb->mLongestRead, mpeg->longestRead());
  return mpeg->allocateDecoders();
}

// Sets the codec's fields by hand from the bank instead of opening it on the file. The wave format
// comes from exposed subsound 0, and mADPCMCompressed must already be true or describe would
// report 16-bit PCM.
TUNE_RESULT embedWav(CodecTsb* tsb, uint32_t blockBytes) {
  Codec* codec = nullptr;
  TUNE_RESULT result = Codec::create(CodecWav::getDescription(), tsb->mSystem, &codec);
  if (result != TUNE_OK) return result;
  auto* wav = static_cast<CodecWav*>(codec);
  tsb->mWav = wav;
  wav->mFile = tsb->mFile;
  wav->mState.filehandle = tsb->mFile;
  wav->mType = TUNE_SOUND_TYPE_WAV;
  wav->mFormatTag = CodecWav::kTagIMAADPCM;
  wav->mBlockMemorySize = blockBytes;
  wav->mSamplesPerBlock = kTsbIMABlockSamples;
  wav->mState.waveformat = &wav->mWave;
  return tsb->describe(0, &wav->mWave);
}

TUNE_RESULT tsbOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  CodecTsb* tsb = tsbOf(state);
  File* file = tsb->mFile;
  if (!file) return TUNE_ERR_INVALID_PARAM;
  tsb->mType = TUNE_SOUND_TYPE_TSB;
  // Cleared first, so an open that fails later reports no subsounds.
  state->numsubsounds = 0;
  state->waveformat = nullptr;
  TUNE_RESULT result = file->seek(0, 0);
  if (result != TUNE_OK) return result;
  unsigned char bytes[kTsbMainHeaderSize] = {};
  uint32_t got = 0;
  result = file->read(bytes, 1, kTsbMainHeaderSize, &got);
  // Reaching the end of the file is not an error yet; the number of bytes read decides below.
  if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return result;
  // Too short for a magic: not a bank, let the next codec look.
  if (got < 4) return TUNE_ERR_FORMAT;
  // A header already readable as a bank is left alone even if a key was given, because
  // descrambling it again would destroy the magic.
  if (info && info->encryptionkey && std::memcmp(bytes, "TSB3", 4) != 0 &&
      std::memcmp(bytes, "TSB4", 4) != 0) {
    switchToBankDescrambling(file, bytes, got);
  }
  if (std::memcmp(bytes, "TSB4", 4) != 0) return TUNE_ERR_FORMAT;
  // The magic has matched by now, so a short header means a damaged bank, not another format.
  if (got < kTsbMainHeaderSize) return TUNE_ERR_FILE_BAD;
  tsbParseMainHeader(bytes, &tsb->mHeader);
  const TsbMainHeader& header = tsb->mHeader;
  // The minimum itself is refused too; a bank must be newer than it.
  if (header.version <= kTsbVersionMinimum) return TUNE_ERR_VERSION;

  tsb->mFlags |= CodecTsb::kFlagBank;
  if (header.flags & kTsbBankMpegPad2) {
    tsb->mFlags |= kMpegFlagBankPad2;
  } else if (header.flags & kTsbBankMpegPad4) {
    tsb->mFlags |= kMpegFlagBankPad4;
  }
  // Sample 0 decides the decoders further down, so an empty bank ends here.
  if (header.numSamples < 1) return TUNE_ERR_FILE_BAD;
  if (header.flags & kTsbBankRefused) return TUNE_ERR_FORMAT;
  tsb->mHardwareOnly = (header.flags & kTsbBankHardwareOnly) != 0;
  // Tests the mode as passed in, before the mixing flags are cleared below.
  if (tsb->mHardwareOnly && (mode & (TUNE_STREAMED | TUNE_SOFTWARE_MIX))) return TUNE_ERR_FORMAT;

  result = acquireHeaders(tsb);
  if (result != TUNE_OK) return result;

  // Hardware and software mixing stay only when the caller asked for one of them.
  if (!(tsb->mOriginalMode & (TUNE_HARDWARE | TUNE_SOFTWARE_MIX))) {
    mode &= ~(TUNE_HARDWARE | TUNE_SOFTWARE_MIX);
    tsb->mMode &= ~(TUNE_HARDWARE | TUNE_SOFTWARE_MIX);
  }
  // Must be set before keepsCompressed is first consulted, just as mMode must be set before
  // checkSamples.
  tsb->mOpenMode = mode;
  tsb->mMode = mode;
  result = applyInclusionList(tsb, info);
  if (result != TUNE_OK) return result;
  bool anyADPCM = false;
  result = checkSamples(tsb, &anyADPCM);
  if (result != TUNE_OK) return result;
  tsb->mTwoD = (mode & TUNE_2D) != 0;
  // Values outside 1 to 3 add no speaker flag; the range test also keeps the table index valid.
  if (info && info->speakermap >= 1 && info->speakermap <= 3) {
    constexpr uint32_t kMaps[] = {kTsbSpeakerMap1, kTsbSpeakerMap2, kTsbSpeakerMap3};
    tsb->mSpeakerFlags = kMaps[info->speakermap - 1];
  }

  // The bank's first sample decides which decoders it carries.
  const TsbSample& first = tsb->mHeaders->mSamples[0];
  // Looks at the bank's own sample 0, even when an inclusion list does not expose it.
  if (first.flags & (kTsbRefusedData | kTsbHardwareOnlyData | kTsbUnsupported | kTsbTwoChannelData)) {
    return TUNE_ERR_FORMAT;
  }
  const auto blockChannels = static_cast<uint32_t>(std::max(tsb->mLargestChannels, 2));
  const bool compressed = (mode & TUNE_CREATECOMPRESSEDSAMPLE) != 0;
  if ((first.flags & kTsbIMAADPCM) && compressed) {
    tsb->mADPCMCompressed = true;
    tsb->mBlockMemorySize = blockChannels * kTsbIMABlockBytes;
    result = embedWav(tsb, tsb->mBlockMemorySize);
    if (result != TUNE_OK) return result;
  }
  if (first.flags & kTsbMpeg) {
    result = embedMpeg(tsb);
    if (result != TUNE_OK) return result;
  }
  // Goes by the exposed samples, not the first one, so a bank that starts with PCM can still
  // decode ADPCM further in.
  if (anyADPCM && !compressed) {
    tsb->mBlockMemorySize = blockChannels * kTsbIMABlockBytes;
    tsb->mADPCMBlock =
        static_cast<unsigned char*>(TUNE_MEMORY_CALLOC(tsb->mBlockMemorySize, kCodecMemoryKind));
    if (!tsb->mADPCMBlock) return TUNE_ERR_MEMORY;
    // Two bytes for each 16-bit sample of one decoded block, for at least two channels.
    result = tsb->allocatePCMBuffer(blockChannels * kTsbIMABlockSamples * 2);
    if (result != TUNE_OK) return result;
    tsb->mPCMBufferSamples = kTsbIMABlockSamples;
  }
  if (compressed && tsb->mLargestChannels > 2) return TUNE_ERR_TOOMANYCHANNELS;

  state->numsubsounds = tsb->mNumExposed;
  tsb->mDataStart = header.headerStart() + header.headerSize;
  if (info && tsb->mIncluded) {
    info->inclusionlist = nullptr;
    info->inclusionlistnum = 0;
  }
  if (compressed) {
    result = tsbCreateCodecPools(tsb);
    if (result != TUNE_OK) return result;
  }
  // Leaves the codec at the start of subsound 0, ready to read; a failed seek fails the open.
  return tsbSeekSubsound(tsb, 0, 0, TUNE_TIMEUNIT_PCM);
}

// Copes with an open that stopped halfway, since the decoders, the ADPCM block and the list are
// each tested before release. Once the headers are cleared, sample() returns null for any index.
TUNE_RESULT tsbClose(CodecState* state) {
  CodecTsb* tsb = tsbOf(state);
  for (Codec* embedded : {static_cast<Codec*>(tsb->mWav), static_cast<Codec*>(tsb->mMpeg)}) {
    if (!embedded) continue;
    // The embedded codecs read the bank's own file: it is closed by the bank.
    embedded->mFile = nullptr;
    embedded->mState.filehandle = nullptr;
    embedded->release();
  }
  tsb->mWav = nullptr;
  tsb->mMpeg = nullptr;
  if (tsb->mADPCMBlock) TUNE_MEMORY_FREE(tsb->mADPCMBlock);
  tsb->mADPCMBlock = nullptr;
  if (tsb->mIncluded) TUNE_MEMORY_FREE(tsb->mIncluded);
  tsb->mIncluded = nullptr;
  tsbReleaseHeaders(tsb->mHeaders);
  tsb->mHeaders = nullptr;
  tsb->mNumExposed = 0;
  state->numsubsounds = 0;
  return TUNE_OK;
}

TUNE_RESULT tsbGetPosition(CodecState*, uint32_t*, uint32_t) {
  // Only format 6 data could be answered, and banks never hold it.
  return TUNE_ERR_INVALID_PARAM;
}

// Sound defaults from the header: volume 0..255, pan 0..255 with 0, 128 and 255 exact.
float bankPan(int32_t pan) {
  if (pan <= 0) return -1.0f;
  if (pan >= 255) return 1.0f;
  if (pan == 128) return 0.0f;
  // The formula alone would miss the centre, giving about 0.004 for 128, hence the exact case
  // above. A pan of 64 gives about -0.5.
  return 2.0f * static_cast<float>(pan) / 255.0f - 1.0f;
}

TUNE_RESULT tsbSoundCreate(CodecState* state, int subsound, SoundI* sound) {
  CodecTsb* tsb = tsbOf(state);
  const TsbSample* s = tsb->sample(subsound);
  if (!s || !sound) return TUNE_ERR_INVALID_PARAM;
  TUNE_RESULT result =
      sound->setDefaults(static_cast<float>(s->frequency), static_cast<float>(s->volume) / 255.0f,
                         bankPan(s->pan), static_cast<int>(s->priority));
  if (result != TUNE_OK) return result;
  sound->set3DMinMaxDistance(s->minDistance, s->maxDistance);  // a 2-D sound's refusal is fine
  // A sound that is not a stream must have the channel count that reads deliver, which can exceed
  // the sample's own.
  if (!sound->isStream()) sound->mChannels = tsb->deliveredChannels(*s);
  if (!s->syncCount) return TUNE_OK;
  // Sync points are packed records: a 4-byte little-endian offset, followed by a fixed-size name
  // unless the sample's flag says there are none. The step at the end of each record must match
  // that choice.
  const bool named = !(s->flags & kTsbSyncNoNames);
  const unsigned char* point = tsb->mHeaders->mBlock + s->syncOffset;
  for (uint32_t i = 0; i < s->syncCount; ++i) {
    const uint32_t offset = le32(point);
    // The extra zero byte ends a name that fills its whole field.
    char name[kTsbSyncNameSize + 1] = {};
    if (named) std::memcpy(name, point + 4, kTsbSyncNameSize);
    point += named ? 4 + kTsbSyncNameSize : 4;
    // The final argument is true for the last point alone. An error stops the loop with the
    // earlier points already added.
    result = sound->addSyncPointInternal(offset, TUNE_TIMEUNIT_PCM, named ? name : nullptr, nullptr, subsound,
                                         i + 1 == s->syncCount);
    if (result != TUNE_OK) return result;
  }
  return TUNE_OK;
}

TUNE_RESULT tsbGetWaveFormat(CodecState* state, int index, CodecWaveFormat* wave) {
  return tsbOf(state)->describe(index, wave);
}

// Drops what the embedded decoders had buffered, so samples from before the reset are not heard
// after it. For a bank without an embedded codec it does nothing.
TUNE_RESULT tsbReset(CodecState* state) {
  CodecTsb* tsb = tsbOf(state);
  for (Codec* embedded : {static_cast<Codec*>(tsb->mWav), static_cast<Codec*>(tsb->mMpeg)}) {
    if (!embedded) continue;
    embedded->resetPCMBuffer();
    if (embedded->mPCMBuffer) std::memset(embedded->mPCMBuffer, 0, embedded->mPCMBufferSize);
    if (embedded->mDescription.reset) embedded->mDescription.reset(&embedded->mState);
  }
  return TUNE_OK;
}

TUNE_RESULT tsbCanPoint(CodecState* state) {
  CodecTsb* tsb = tsbOf(state);
  if (tsb->mWav || tsb->mMpeg) return TUNE_ERR_MEMORY_CANTPOINT;
  // Played in place only when the bytes are what the mixer reads: little-endian 16-bit or float
  // PCM at the channel count a read delivers (8-bit bank data is unsigned, and a sample with
  // fewer channels than the bank's largest would be read past its end).
  for (int i = 0; i < tsb->mNumExposed; ++i) {
    const TsbSample& s = *tsb->sample(i);
    // One unsuitable sample refuses the whole bank. ADPCM decoded by the bank itself is turned
    // down here, as it carries neither PCM flag.
    if (!(s.flags & (kTsbPCM16 | kTsbFloat)) || (tsb->mHeader.flags & kTsbBankBigEndian) ||
        s.channels != tsb->mLargestChannels) {
      return TUNE_ERR_MEMORY_CANTPOINT;
    }
  }
  return TUNE_OK;
}

TUNE_RESULT tsbGetMemoryUsed(CodecState* state, MemoryTracker* tracker) {
  CodecTsb* tsb = tsbOf(state);
  auto add = [tracker](uint64_t bytes) {
    MemoryTracker::add(tracker, false, kCodecMemoryKind,
                       static_cast<uint32_t>(std::min<uint64_t>(bytes, kUnknownSize)));
  };
  add(sizeof(CodecTsb));
  // Cached header sets are left out here because tsbCachedHeaderBytes adds them at the end;
  // counting them in both places would double them.
  if (tsb->mHeaders && !tsb->mHeaders->mCached) {
    add(sizeof(TsbHeaderSet) + tsb->mHeaders->mBlockSize +
        static_cast<uint64_t>(tsb->mHeaders->mCount) * sizeof(TsbSample));
  }
  if (tsb->mIncluded) add(static_cast<uint64_t>(tsb->mNumExposed) * sizeof(int));
  if (tsb->mWav) add(sizeof(CodecWav));
  if (tsb->mMpeg) {
    // The MPEG codec's wave format is a separate allocation and is added by itself, while the
    // ADPCM codec's is a member already covered by its size.
    add(sizeof(CodecMpeg) + sizeof(CodecWaveFormat) + tsb->mMpeg->mPCMBufferSize);
    if (tsb->mMpeg->mDecoders) add(tsb->mMpeg->decoderMemoryBytes());
  }
  if (tsb->mADPCMBlock) add(tsb->mBlockMemorySize);
  if (tsb->mPCMBuffer) add(tsb->mPCMBufferSize + 16);
  add(tsbCachedHeaderBytes());
  return TUNE_OK;
}

}  // namespace

}  // namespace TUNE
