/*
 * Turns a RIFF WAVE file into a wave format and a stream of samples. wavOpen checks the RIFF and
 * WAVE ids, parseChunks fills the CodecWav fields, and buildWaveFormat derives mWave from them;
 * mDataStart, mDataLength and mBlockAlign then steer reading and seeking. PCM bytes go from the
 * file to the caller nearly unchanged, while IMA ADPCM is either decoded one block per read or,
 * when compressed samples are asked for, kept as it is for a codec unit. Blocks start from their
 * own headers, so the decoders carry nothing from one block to the next. wavOpen has to succeed
 * before reads and seeks mean anything, and wavClose frees the cue list and block buffers.
 */
#include "sound/codecs/tune_codec_wav.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_soundi.h"
#include "sound/dsp/tune_dsp_codecpool.h"
#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

namespace {

// Quantizer steps that decode looks up by step index. The 89 entries match the index range 0 to
// 88, which readHeader checks and decode clamps to.
constexpr int16_t kStepTable[89] = {
    7,    8,     9,     10,    11,    12,    13,    14,    16,    17,    19,    21,    23,    25,   28,
    31,   34,    37,    41,    45,    50,    55,    60,    66,    73,    80,    88,    97,    107,  118,
    130,  143,   157,   173,   190,   209,   230,   253,   279,   307,   337,   371,   408,   449,  494,
    544,  598,   658,   724,   796,   876,   963,   1060,  1166,  1282,  1411,  1552,  1707,  1878, 2066,
    2272, 2499,  2749,  3024,  3327,  3660,  4026,  4428,  4871,  5358,  5894,  6484,  7132,  7845, 8630,
    9493, 10442, 11487, 12635, 13899, 15289, 16818, 18500, 20350, 22385, 24623, 27086, 29794, 32767};
// Change of step index by the low three bits of a code: small differences (0 to 3) shrink the step
// by one place, large ones (4 to 7) widen it by 2 to 8.
constexpr int kIndexTable[8] = {-1, -1, -1, -1, 2, 4, 6, 8};

// Size of one channel's block header: two bytes of predictor, one of step index and one that is
// not read here.
constexpr uint32_t kHeaderBytes = 4;

// Running state of one channel inside a block. Fill it through readHeader first and heed a false
// result, because decode indexes kStepTable without a check of its own.
struct ImaChannel {
  int predictor;
  int index;

  // Adds step/8 plus the fractions picked by bits 4, 2 and 1, with bit 8 as the sign. From
  // predictor 0 and index 0 (step 7), code 5 gives 0 + 7 + 1 = 8, so the sample is 8 and the index
  // moves to 4, where the next step is 11.
  int16_t decode(unsigned code) {
    const int step = kStepTable[index];
    int difference = step >> 3;
    if (code & 4) difference += step;
    if (code & 2) difference += step >> 1;
    if (code & 1) difference += step >> 2;
    if (code & 8) difference = -difference;
    // Clamping keeps a loud passage at the 16-bit limit; without it the cast below would wrap to
    // the opposite sign.
    predictor = std::clamp(predictor + difference, -32768, 32767);
    index = std::clamp(index + kIndexTable[code & 7], 0, 88);
    return static_cast<int16_t>(predictor);
  }
};

// Reads a channel header; false when its step index is out of range.
bool readHeader(const unsigned char* header, ImaChannel* channel) {
  // The cast to int16_t restores the sign of the little-endian pair: bytes FF FF become -1, not
  // 65535.
  channel->predictor = static_cast<int16_t>(header[0] | header[1] << 8);
  channel->index = header[2];
  return channel->index <= static_cast<int>(CodecWav::kMaxStepIndex);
}

// The downcast holds because the description's mConstruct builds a CodecWav in the codec's memory.
CodecWav* wavOf(CodecState* state) {
  return static_cast<CodecWav*>(state->codec);
}

Codec* construct(void* memory) {
  return new (memory) CodecWav();
}

TUNE_RESULT wavOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO* info);
TUNE_RESULT wavClose(CodecState* state);
TUNE_RESULT wavRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* bytesRead);
TUNE_RESULT wavSetPosition(CodecState* state, int subsound, uint32_t position, uint32_t unit);
TUNE_RESULT wavSoundCreate(CodecState* state, int subsound, SoundI* sound);
TUNE_RESULT wavCanPoint(CodecState* state);

}  // namespace

const CodecDescription* CodecWav::getDescription() {
  // One static object is refilled on each call and shared by callers, so the returned pointer
  // stays valid but a caller's changes to it are lost at the next call.
  static CodecDescription description;
  description = CodecDescription{};
  description.name = "TUNE Wav Codec";
  description.version = kVersion;
  description.timeunits = TUNE_TIMEUNIT_PCM | TUNE_TIMEUNIT_RAWBYTES;
  description.open = wavOpen;
  description.close = wavClose;
  description.read = wavRead;
  description.setposition = wavSetPosition;
  description.soundcreate = wavSoundCreate;
  description.canpoint = wavCanPoint;
  description.priority = -1;
  description.mType = TUNE_SOUND_TYPE_WAV;
  // mSize and mConstruct belong together: construct places a CodecWav into memory that must be at
  // least this large.
  description.mSize = sizeof(CodecWav);
  description.mConstruct = construct;
  return &description;
}

// A block yields its header's predictor as the first sample, then one sample per 4-bit code. A
// mono block of 256 bytes therefore holds up to (256 - 4) * 2 + 1 = 505 samples.
TUNE_RESULT CodecWav::decodeIMAADPCM(const unsigned char* source, int16_t* destination, int blocks,
                                     int bytesPerBlock, int samplesPerBlock, int stride) {
  if (blocks <= 0) return TUNE_OK;
  // The last test rounds the code count up to whole bytes: 505 samples need 252 bytes and fit a
  // 256-byte block, while 506 need 253 and are refused.
  if (!source || !destination || samplesPerBlock < 1 || stride < 1 ||
      bytesPerBlock < static_cast<int>(kHeaderBytes) ||
      (samplesPerBlock - 1 + 1) / 2 > bytesPerBlock - static_cast<int>(kHeaderBytes)) {
    return TUNE_ERR_FILE_BAD;
  }
  for (int b = 0; b < blocks; ++b) {
    const unsigned char* block = source + static_cast<size_t>(b) * static_cast<size_t>(bytesPerBlock);
    ImaChannel channel{};
    // A bad header stops the work here, but samples of the blocks before it have already been
    // written.
    if (!readHeader(block, &channel)) return TUNE_ERR_FILE_BAD;
    *destination = static_cast<int16_t>(channel.predictor);
    destination += stride;
    const unsigned char* codes = block + kHeaderBytes;
    for (int i = 0; i < samplesPerBlock - 1; ++i) {
      // The low half of a byte holds the earlier of its two codes.
      const unsigned code = (i & 1) ? codes[i >> 1] >> 4 : codes[i >> 1] & 0x0F;
      *destination = channel.decode(code);
      destination += stride;
    }
  }
  return TUNE_OK;
}

// After the left and right headers, the data alternates between four bytes of left codes and four
// of right, eight samples each. A 512-byte block has (512 - 8) / 8 = 63 such pairs, which gives
// 504 + 1 = 505 samples per channel.
TUNE_RESULT CodecWav::decodeIMAADPCMStereo(const unsigned char* source, int16_t* destination, int blocks,
                                           int bytesPerBlock, int samplesPerBlock) {
  if (blocks <= 0) return TUNE_OK;
  const int codes = samplesPerBlock - 1;
  // Rounds up, so a partly used last group must still be present in full for the size check below
  // to pass.
  const int groups = (codes + 7) / 8;
  if (!source || !destination || samplesPerBlock < 1 ||
      static_cast<int64_t>(2 * kHeaderBytes) + static_cast<int64_t>(groups) * 8 > bytesPerBlock) {
    return TUNE_ERR_FILE_BAD;
  }
  for (int b = 0; b < blocks; ++b) {
    const unsigned char* block = source + static_cast<size_t>(b) * static_cast<size_t>(bytesPerBlock);
    ImaChannel left{};
    ImaChannel right{};
    if (!readHeader(block, &left) || !readHeader(block + kHeaderBytes, &right)) return TUNE_ERR_FILE_BAD;
    int16_t* out = destination + static_cast<size_t>(b) * static_cast<size_t>(samplesPerBlock) * 2;
    out[0] = static_cast<int16_t>(left.predictor);
    out[1] = static_cast<int16_t>(right.predictor);
    const unsigned char* data = block + 2 * kHeaderBytes;
    for (int g = 0; g < groups; ++g) {
      for (int channel = 0; channel < 2; ++channel) {
        // Groups are four bytes long, with left at even and right at odd places: the right
        // channel's second group (g = 1) starts at byte (2 + 1) * 4 = 12.
        const unsigned char* group = data + (g * 2 + channel) * 4;
        ImaChannel& state = channel ? right : left;
        for (int k = 0; k < 8; ++k) {
          const int sample = g * 8 + k;
          // Codes that only pad the last group are skipped, which keeps writes inside this block's
          // part of the output.
          if (sample >= codes) break;
          const unsigned code = (k & 1) ? group[k >> 1] >> 4 : group[k >> 1] & 0x0F;
          // The + 1 leaves slot 0 to the sample taken from the header.
          out[(sample + 1) * 2 + channel] = state.decode(code);
        }
      }
    }
  }
  return TUNE_OK;
}

namespace {

// Checks the format chunk and builds the wave format; 25 for what this reader does not take.
TUNE_RESULT buildWaveFormat(CodecWav* wav, uint32_t mode) {
  CodecWaveFormat& wave = wav->mWave;
  std::memset(&wave, 0, sizeof(wave));
  // These fields are divisors further down, so zeros must be turned away before any length is
  // worked out.
  if (wav->mChannels < 1 || wav->mRate == 0 || wav->mBlockAlign == 0) return TUNE_ERR_FORMAT;
  const uint32_t channels = wav->mChannels;
  if (wav->isPlainPCM()) {
    switch (wav->mBitsPerSample) {
      case 8:
        wave.format = TUNE_SOUND_FORMAT_PCM8;
        break;
      case 16:
        wave.format = TUNE_SOUND_FORMAT_PCM16;
        break;
      case 24:
        wave.format = TUNE_SOUND_FORMAT_PCM24;
        break;
      case 32:
        wave.format = TUNE_SOUND_FORMAT_PCM32;
        break;
      default:
        return TUNE_ERR_FORMAT;
    }
  } else if (wav->isFloat()) {
    if (wav->mBitsPerSample != 32) return TUNE_ERR_FORMAT;
    wave.format = TUNE_SOUND_FORMAT_PCMFLOAT;
  } else if (wav->isIMAADPCM()) {
    // Every block must hold its channels' headers and the codes of its samples.
    const uint32_t perChannel = wav->mBlockAlign / channels;
    // Four-byte headers and groups only come out whole if the block is a multiple of 4 * channels.
    // A stereo block of 2048 bytes has 1024 per channel and may claim at most 1020 * 2 + 1 = 2041
    // samples. The decoders' own size checks then pass for blocks of this file.
    if (wav->mBlockAlign % (4 * channels) != 0 || perChannel <= kHeaderBytes || wav->mSamplesPerBlock < 1 ||
        wav->mSamplesPerBlock > (perChannel - kHeaderBytes) * 2 + 1) {
      return TUNE_ERR_FORMAT;
    }
    wave.format = (mode & TUNE_CREATECOMPRESSEDSAMPLE) ? TUNE_SOUND_FORMAT_IMAADPCM : TUNE_SOUND_FORMAT_PCM16;
  } else {
    return TUNE_ERR_FORMAT;
  }

  if (!wav->isIMAADPCM()) {
    // Requires tightly packed frames, since the length below and the seek arithmetic count in
    // them.
    if (wav->mBlockAlign != channels * wav->mBitsPerSample / 8) return TUNE_ERR_FORMAT;
    // Worked out in 64 bits because mDataLength * 8 overflows 32 bits from 512 MB on. 176400 bytes
    // of 16-bit stereo give 44100 frames; a trailing partial frame is dropped.
    wave.lengthpcm =
        static_cast<uint32_t>(static_cast<uint64_t>(wav->mDataLength) * 8 / wav->mBitsPerSample / channels);
  } else {
    // Counts whole blocks only, as readADPCMBlock does not decode a partial one. 10000 bytes in
    // blocks of 1024 with 2041 samples give 9 * 2041 = 18369.
    wave.lengthpcm = static_cast<uint32_t>(std::min<uint64_t>(
        static_cast<uint64_t>(wav->mDataLength / wav->mBlockAlign) * wav->mSamplesPerBlock, 0xFFFFFFFEull));
  }
  wave.channels = static_cast<int>(channels);
  wave.frequency = static_cast<int>(std::min<uint32_t>(wav->mRate, 0x7FFFFFFF));
  wave.lengthbytes = wav->mDataLength;
  wave.blockalign = wav->mBlockAlign;
  wave.channelmask = wav->mFormatTag == CodecWav::kTagExtensible ? wav->mChannelMask : 0;
  if (wav->mHaveLoop) {
    wave.loopstart = wav->mSmplLoopStart;
    wave.loopend = wav->mSmplLoopEnd;
    if (wave.loopend > wave.loopstart) wave.mode |= TUNE_LOOP_NORMAL;
  }
  wav->mLoopStart = wave.loopstart;
  wav->mLoopEnd = wave.loopend;
  return TUNE_OK;
}

TUNE_RESULT wavOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO*) {
  CodecWav* wav = wavOf(state);
  File* file = wav->mFile;
  if (!file) return TUNE_ERR_INVALID_PARAM;
  wav->mType = TUNE_SOUND_TYPE_WAV;
  TUNE_RESULT result = file->seek(0, 0);
  if (result != TUNE_OK) return result;
  char riff[4];
  uint32_t riffSize = 0;
  char wave[4];
  uint32_t got = 0;
  result = file->read(riff, 1, 4, &got);
  if (result == TUNE_OK) result = file->getDword(&riffSize);
  if (result == TUNE_OK) result = file->read(wave, 1, 4, &got);
  if (result != TUNE_OK) return result;
  if (std::memcmp(riff, "RIFF", 4) != 0 || std::memcmp(wave, "WAVE", 4) != 0) return TUNE_ERR_FORMAT;

  // Points into the codec itself, so it is good until wavClose clears it.
  state->waveformat = &wav->mWave;
  state->numsubsounds = 0;
  // Cleared before parsing because parseChunks takes a data chunk only while mHaveData is false,
  // and the flags are tested after it.
  wav->mHaveFormat = wav->mHaveData = wav->mHaveLoop = false;
  result = wav->parseChunks(riffSize);
  if (result != TUNE_OK) return result;
  // parseChunks reports success even when the file ends early, so the flags are what tells whether
  // both needed chunks were found.
  if (!wav->mHaveFormat || !wav->mHaveData) return TUNE_ERR_FORMAT;
  result = buildWaveFormat(wav, mode);
  if (result != TUNE_OK) return result;

  if (wav->isIMAADPCM()) {
    if (wav->mWave.format == TUNE_SOUND_FORMAT_IMAADPCM) {
      // Kept compressed: decoded while playing, one or two channels only.
      if (wav->mChannels > 2) return TUNE_ERR_TOOMANYCHANNELS;
      wav->mBlockMemorySize = wav->mBlockAlign;
      if (wav->mSystem) {
        result = static_cast<TUNE_RESULT>(DSPCodecPool::ensure(wav->mSystem, kDSPCategoryCodecADPCM));
        if (result != TUNE_OK) return result;
      }
    } else {
      // A non-null mADPCMBlock is also the sign wavRead goes by: without it, ADPCM data is taken
      // as kept compressed and cannot be read as PCM.
      wav->mADPCMBlock = static_cast<unsigned char*>(TUNE_MEMORY_CALLOC(wav->mBlockAlign, 0x80));
      if (!wav->mADPCMBlock) return TUNE_ERR_MEMORY;
      if (wav->mChannels > 2) {
        wav->mChannelBlock =
            static_cast<unsigned char*>(TUNE_MEMORY_CALLOC(wav->mBlockAlign / wav->mChannels, 0x80));
        if (!wav->mChannelBlock) return TUNE_ERR_MEMORY;
      }
      // Room for exactly one decoded block at two bytes per sample, the smallest buffer
      // readADPCMBlock accepts.
      result = wav->allocatePCMBuffer(static_cast<uint32_t>(wav->mChannels) * wav->mSamplesPerBlock * 2);
      if (result != TUNE_OK) return result;
      wav->mPCMBufferSamples = wav->mSamplesPerBlock;
      // Reads deliver 16-bit PCM: one frame of all channels is the unit.
      wav->mWave.blockalign = static_cast<uint32_t>(wav->mChannels) * 2;
    }
  }
  // Parsing can run on past the data chunk, so the file is put back where reading starts.
  return file->seek(wav->mDataStart, 0);
}

TUNE_RESULT wavClose(CodecState* state) {
  CodecWav* wav = wavOf(state);
  // Clears the list pointer and count as well; with the buffer pointers nulled below, a second
  // close finds nothing left to free.
  CodecWav::freeCues(wav->mCues, wav->mNumCues);
  if (wav->mADPCMBlock) TUNE_MEMORY_FREE(wav->mADPCMBlock);
  if (wav->mChannelBlock) TUNE_MEMORY_FREE(wav->mChannelBlock);
  wav->mADPCMBlock = wav->mChannelBlock = nullptr;
  state->waveformat = nullptr;
  return TUNE_OK;
}

// Decodes one block per call and needs room for all its samples, since no remainder is kept here
// for a later call.
TUNE_RESULT readADPCMBlock(CodecWav* wav, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  const uint32_t channels = wav->mChannels;
  const uint32_t output = channels * wav->mSamplesPerBlock * 2;
  if (bytes < output) return TUNE_ERR_INVALID_PARAM;
  uint32_t position = 0;
  wav->mFile->tell(&position);
  const uint64_t end = static_cast<uint64_t>(wav->mDataStart) + wav->mDataLength;
  // An incomplete block at the end of the data counts as the end, in line with the length from
  // buildWaveFormat.
  if (position + static_cast<uint64_t>(wav->mBlockAlign) > end) return TUNE_ERR_FILE_EOF;
  // The block as one item: a read cut short (56) leaves it whole in the file for the next read.
  uint32_t blocks = 0;
  TUNE_RESULT result = wav->mFile->read(wav->mADPCMBlock, wav->mBlockAlign, 1, &blocks);
  if (result != TUNE_OK) return result == TUNE_ERR_FILE_EOF && blocks == 0 ? TUNE_ERR_FILE_EOF : result;
  auto* out = static_cast<int16_t*>(buffer);
  if (channels == 1) {
    result = CodecWav::decodeIMAADPCM(wav->mADPCMBlock, out, 1, wav->mBlockAlign, wav->mSamplesPerBlock, 1);
  } else if (channels == 2) {
    result =
        CodecWav::decodeIMAADPCMStereo(wav->mADPCMBlock, out, 1, wav->mBlockAlign, wav->mSamplesPerBlock);
  } else {
    // Gather each channel's header and 4-byte code groups into one mono block.
    const uint32_t perChannel = wav->mBlockAlign / channels;
    const uint32_t groups = (perChannel - kHeaderBytes) / 4;
    for (uint32_t c = 0; c < channels && result == TUNE_OK; ++c) {
      std::memcpy(wav->mChannelBlock, wav->mADPCMBlock + c * kHeaderBytes, kHeaderBytes);
      for (uint32_t g = 0; g < groups; ++g) {
        // With four channels, channel 1's group 2 lies at 16 + (2 * 4 + 1) * 4 = 52 bytes into the
        // block.
        std::memcpy(wav->mChannelBlock + kHeaderBytes + g * 4,
                    wav->mADPCMBlock + channels * kHeaderBytes + (g * channels + c) * 4, 4);
      }
      // Starting at out + c with a stride of channels fills just this channel's places in the
      // interleaved frames.
      result = CodecWav::decodeIMAADPCM(wav->mChannelBlock, out + c, 1, static_cast<int>(perChannel),
                                        wav->mSamplesPerBlock, static_cast<int>(channels));
    }
  }
  if (result != TUNE_OK) return result;
  *bytesRead = output;
  return TUNE_OK;
}

TUNE_RESULT wavRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  CodecWav* wav = wavOf(state);
  *bytesRead = 0;
  if (!wav->mFile) return TUNE_ERR_INVALID_PARAM;
  if (wav->isIMAADPCM()) {
    if (!wav->mADPCMBlock) return TUNE_ERR_PLUGIN_MISSING;
    return readADPCMBlock(wav, buffer, bytes, bytesRead);
  }
  if (!wav->isPlainPCM() && !wav->isFloat()) return TUNE_ERR_PLUGIN_MISSING;

  uint32_t position = 0;
  wav->mFile->tell(&position);
  const uint64_t end = static_cast<uint64_t>(wav->mDataStart) + wav->mDataLength;
  if (position >= end) return TUNE_ERR_FILE_EOF;
  const auto left = static_cast<uint32_t>(end - position);
  // Held to the data chunk, so chunks that follow it are not delivered as sound.
  const uint32_t want = std::min(bytes, left);
  TUNE_RESULT result = TUNE_OK;
  if (wav->mBitsPerSample == 16) {
    uint32_t items = 0;
    // Reading in two-byte items delivers whole samples; an odd last byte is left out.
    result = wav->mFile->read(buffer, 2, want / 2, &items);
    *bytesRead = items * 2;
  } else {
    result = wav->mFile->read(buffer, 1, want, bytesRead);
  }
  if (wav->mBitsPerSample == 8) {
    auto* bytesOut = static_cast<unsigned char*>(buffer);
    // 8-bit WAVE samples are unsigned and the output is signed: silence 0x80 becomes 0 and 0x00
    // becomes -128.
    for (uint32_t i = 0; i < *bytesRead; ++i) bytesOut[i] ^= 0x80;
  }
  // The last bytes arrive together with the end-of-file result, so a caller has to use bytesRead
  // before acting on the result.
  if (result == TUNE_OK && bytes > left) result = TUNE_ERR_FILE_EOF;
  return result;
}

TUNE_RESULT wavSetPosition(CodecState* state, int, uint32_t position, uint32_t unit) {
  CodecWav* wav = wavOf(state);
  File* file = wav->mFile;
  if (!file) return TUNE_ERR_INVALID_PARAM;
  if (unit == TUNE_TIMEUNIT_RAWBYTES) return file->seek(static_cast<int64_t>(wav->mDataStart) + position, 0);
  if (position == 0) return file->seek(wav->mDataStart, 0);
  const CodecWaveFormat& wave = wav->mWave;
  if (wave.lengthpcm == 0 || wave.blockalign == 0) return file->seek(wav->mDataStart, 0);

  // Whole blocks of the file first, then the rest decoded and dropped.
  const uint32_t fileBlock = wav->isIMAADPCM() ? wav->mBlockAlign : wave.blockalign;
  // For ten mono blocks of 1024 bytes and 2041 samples, position 5000 gives byte 10240 * 5000 /
  // 20410 = 2508, rounded down to block start 2048. That is sample 4082, so 918 samples remain to
  // be decoded and dropped.
  const uint64_t byteGuess = static_cast<uint64_t>(wave.lengthbytes) * position / wave.lengthpcm;
  const uint64_t byteOffset = byteGuess / fileBlock * fileBlock;
  const uint64_t reached = wave.lengthbytes ? byteOffset * wave.lengthpcm / wave.lengthbytes : 0;
  TUNE_RESULT result = file->seek(static_cast<int64_t>(wav->mDataStart + byteOffset), 0);
  if (result != TUNE_OK) return result;
  // Data kept compressed cannot be decoded and dropped here, so only positions at a block start
  // can be reached.
  if (wave.format < TUNE_SOUND_FORMAT_PCM8 || wave.format > TUNE_SOUND_FORMAT_PCMFLOAT) {
    return reached == position ? TUNE_OK : TUNE_ERR_FORMAT;
  }
  const uint32_t frame = samplesToBytes(wave.format, 1, wave.channels);
  uint64_t discard = position > reached ? (position - reached) * frame : 0;
  unsigned char scratch[1000];
  // Largest whole number of frames that fits: for six 16-bit channels, 1000 / 12 * 12 = 996 bytes.
  const uint32_t piece = sizeof(scratch) / frame * frame;
  while (discard > 0) {
    const auto want = static_cast<uint32_t>(std::min<uint64_t>(discard, piece));
    uint32_t got = 0;
    result = wav->read(scratch, want, &got);
    // Stops when nothing arrives, as the loop would otherwise never end.
    if (got == 0 || (result != TUNE_OK && result != TUNE_ERR_FILE_EOF)) break;
    discard -= std::min<uint64_t>(got, discard);
    if (result == TUNE_ERR_FILE_EOF) break;
  }
  return result;
}

TUNE_RESULT wavSoundCreate(CodecState* state, int, SoundI* sound) {
  CodecWav* wav = wavOf(state);
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  return CodecWav::addSyncPoints(wav->mCues, wav->mNumCues, sound);
}

TUNE_RESULT wavCanPoint(CodecState* state) {
  CodecWav* wav = wavOf(state);
  if (!wav->mHaveFormat) return TUNE_ERR_MEMORY_CANTPOINT;
  // Memory can be used in place only if wavRead would hand it over unchanged: 8-bit data needs its
  // sign flipped and ADPCM needs decoding.
  if ((wav->isPlainPCM() || wav->isFloat()) && wav->mBitsPerSample != 8) return TUNE_OK;
  return TUNE_ERR_MEMORY_CANTPOINT;
}

}  // namespace

TUNE_RESULT CodecWav::addSyncPoints(const Cue* cues, uint32_t count, SoundI* sound) {
  for (uint32_t i = 0; i < count; ++i) {
    const Cue& cue = cues[i];
    // An unnamed cue is passed with a null name. A failure ends the loop, and points added before
    // it stay on the sound.
    TUNE_RESULT result =
        sound->addSyncPoint(cue.sampleOffset, TUNE_TIMEUNIT_PCM, cue.name[0] ? cue.name : nullptr, nullptr);
    if (result != TUNE_OK) return result;
  }
  return TUNE_OK;
}

// Takes references so that the owner's pointer and count are reset along with the memory, also for
// a list passed on by handCuesTo.
void CodecWav::freeCues(Cue*& cues, uint32_t& count) {
  if (cues) TUNE_MEMORY_FREE(cues);
  cues = nullptr;
  count = 0;
}

}  // namespace TUNE
