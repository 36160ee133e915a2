/*
 * Plays uncompressed PCM from big-endian chunked "FORM" files of the AIFF and AIFC kinds. aiffOpen
 * walks the chunks and leaves behind what the other callbacks depend on: the wave format, mBits,
 * mLittleEndian and mDataStart. aiffRead then delivers bytes from the sound data alone, reversing
 * each sample unless the file is little-endian, and aiffSetPosition turns a sample number into a
 * file offset. No block buffer is set up, so Codec::read passes the caller's buffer straight to
 * aiffRead.
 */
#include "sound/codecs/tune_codec_aiff.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <utility>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_byte_order.h"
#include "sound/core/tune_file.h"

namespace TUNE {

namespace {

// The result is signed: 0xFFFF reads as -1, so a channel count with the top bit set fails the
// check for at least one channel in aiffOpen.
int16_t be16(const unsigned char* b) {
  return static_cast<int16_t>(b[0] << 8 | b[1]);
}

CodecAiff* aiffOf(CodecState* state) {
  return static_cast<CodecAiff*>(state->codec);
}

Codec* construct(void* memory) {
  return new (memory) CodecAiff();
}

// Turns a short read that reports OK into TUNE_ERR_FILE_EOF, so callers need to test only the
// result.
TUNE_RESULT readExact(File* file, void* buffer, uint32_t bytes) {
  uint32_t got = 0;
  TUNE_RESULT result = file->read(buffer, 1, bytes, &got);
  if (result == TUNE_OK && got != bytes) result = TUNE_ERR_FILE_EOF;
  return result;
}

// Takes channels at byte 0, bits at 6, the 10-byte rate at 8 and, for AIFC, the compression type
// at 18. A longer chunk is fine, as the walk in aiffOpen seeks past the rest by the chunk's size.
// The sample count is not taken from here but worked out from the sound data.
TUNE_RESULT readComm(CodecAiff* aiff, CodecWaveFormat* wave, uint32_t size) {
  const uint32_t needed = aiff->mCompressed ? CodecAiff::kCommCompressedBytes : CodecAiff::kCommBytes;
  if (size < needed) return TUNE_ERR_FILE_BAD;
  unsigned char comm[CodecAiff::kCommCompressedBytes];
  TUNE_RESULT result = readExact(aiff->mFile, comm, needed);
  if (result != TUNE_OK) return result;
  if (aiff->mCompressed) {
    // Both accepted types are plain PCM: "sowt" is stored little-endian, "NONE" big-endian. Others
    // would need a decoder.
    if (std::memcmp(comm + 18, "sowt", 4) == 0) {
      aiff->mLittleEndian = true;
    } else if (std::memcmp(comm + 18, "NONE", 4) != 0) {
      return TUNE_ERR_FORMAT;
    }
  }
  wave->channels = be16(comm);
  aiff->mBits = be16(comm + 6);
  wave->frequency = CodecAiff::extendedToRate(comm + 8);
  switch (aiff->mBits) {
    case 8:
      wave->format = TUNE_SOUND_FORMAT_PCM8;
      break;
    case 16:
      wave->format = TUNE_SOUND_FORMAT_PCM16;
      break;
    case 24:
      wave->format = TUNE_SOUND_FORMAT_PCM24;
      break;
    case 32:
      wave->format = TUNE_SOUND_FORMAT_PCM32;
      break;
    default:
      return TUNE_ERR_FORMAT;
  }
  return TUNE_OK;
}

// The sound data of an "SSND" chunk at `offset` of `size` bytes: it starts `offset` bytes (its
// header's first field) after the chunk's 8-byte header and ends with the chunk, or with the file.
TUNE_RESULT readSoundData(CodecAiff* aiff, CodecWaveFormat* wave, uint64_t offset, uint32_t size) {
  uint32_t skip = 0;
  if (size >= CodecAiff::kSsndHeaderBytes) {
    unsigned char header[CodecAiff::kSsndHeaderBytes];
    const TUNE_RESULT result = readExact(aiff->mFile, header, sizeof(header));
    if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return result;
    if (result == TUNE_OK) skip = be32(header);
  }
  // The skip comes from the file and may be close to 4 GB, so the sum is made in 64 bits. With an
  // 8-byte header, skip 0, and a 1008-byte chunk at 38, data starts at 38 + 8 + 8 = 54 and is 1000
  // bytes long. A skip beyond the chunk puts the start at the chunk's end with length 0.
  const uint64_t headers = uint64_t{CodecAiff::kSsndHeaderBytes} + skip;
  const uint64_t start = offset + 8 + std::min<uint64_t>(headers, size);
  if (start > UINT32_MAX) return TUNE_ERR_FILE_BAD;
  aiff->mDataStart = static_cast<uint32_t>(start);
  wave->lengthbytes = size > headers ? static_cast<uint32_t>(size - headers) : 0;
  // A chunk claiming more than the file holds delivers what is there.
  if (aiff->mFileSize) {
    const uint32_t there = aiff->mFileSize > aiff->mDataStart ? aiff->mFileSize - aiff->mDataStart : 0;
    wave->lengthbytes = std::min(wave->lengthbytes, there);
  }
  return TUNE_OK;
}

TUNE_RESULT aiffOpen(CodecState* state, uint32_t, TUNE_CREATESOUNDEXINFO*) {
  CodecAiff* aiff = aiffOf(state);
  aiff->mType = TUNE_SOUND_TYPE_AIFF;
  File* file = aiff->mFile;
  if (!file) return TUNE_ERR_INVALID_PARAM;
  TUNE_RESULT result = file->seek(0, 0);
  if (result != TUNE_OK) return result;
  unsigned char header[12];
  result = readExact(file, header, sizeof(header));
  // A file too short for the 12-byte header is reported as another format, not as a read failure.
  if (result != TUNE_OK) return result == TUNE_ERR_FILE_EOF ? TUNE_ERR_FORMAT : result;
  if (std::memcmp(header, "FORM", 4) != 0) return TUNE_ERR_FORMAT;
  if (std::memcmp(header + 8, "AIFC", 4) == 0) {
    aiff->mCompressed = true;
  } else if (std::memcmp(header + 8, "AIFF", 4) != 0) {
    return TUNE_ERR_FORMAT;
  }
  const uint32_t formSize = be32(header + 4);
  // Size 0 stands for unknown, and readSoundData then trusts the chunk's own length.
  if (file->getSize(&aiff->mFileSize) != TUNE_OK) aiff->mFileSize = 0;

  auto* wave = static_cast<CodecWaveFormat*>(TUNE_MEMORY_CALLOC(sizeof(CodecWaveFormat), Codec::kMemoryKind));
  if (!wave) return TUNE_ERR_MEMORY;
  // Stored on the instance at once, so that aiffClose can free it whichever return below is taken.
  aiff->mWaveFormatMemory = wave;
  state->waveformat = wave;

  bool haveSound = false;
  // Kept in 64 bits, so adding chunk sizes from the file cannot wrap round and send the walk
  // backwards.
  uint64_t offset = 12;
  while (offset < formSize) {
    result = file->seek(static_cast<int64_t>(offset), 0);
    if (result != TUNE_OK) return result;
    unsigned char chunk[8];
    result = readExact(file, chunk, sizeof(chunk));
    // The file ending at a chunk header just ends the walk; the checks after the loop decide
    // whether enough was found.
    if (result == TUNE_ERR_FILE_EOF) break;
    if (result != TUNE_OK) return result;
    const uint32_t size = be32(chunk + 4);
    // A size with the top bit set ends the walk too, keeping what was read so far.
    if (static_cast<int32_t>(size) < 0) break;
    if (std::memcmp(chunk, "COMM", 4) == 0) {
      result = readComm(aiff, wave, size);
      if (result != TUNE_OK) return result;
    } else if (std::memcmp(chunk, "SSND", 4) == 0 && !haveSound) {
      // Only the first "SSND" chunk is used; later ones are stepped over.
      haveSound = true;
      result = readSoundData(aiff, wave, offset, size);
      if (result != TUNE_OK) return result;
      // Without seeking there is no way back to the data once it is passed, so the walk stops
      // here. "COMM" must then have come first: otherwise channels is still 0 from the zeroed
      // memory and the open fails below.
      if (!file->hasFlag(File::kSeekable)) break;
    }
    // Chunks are padded to an even length: one of 5 bytes moves the offset by 8 + 5 + 1 = 14.
    offset += 8 + static_cast<uint64_t>(size) + (size & 1);
  }

  if (!haveSound) return TUNE_ERR_FILE_BAD;
  if (wave->channels < 1) return TUNE_ERR_INVALID_PARAM;
  // No rate means no time to play the data in.
  if (wave->frequency < 1) return TUNE_ERR_FORMAT;
  // Getting here with at least one channel means readComm succeeded, so mBits is 8, 16, 24 or 32
  // and neither divisor is 0. For example, 1000 bytes of 16-bit stereo are 1000 * 8 / 16 / 2 = 250
  // samples, with a blockalign of 4.
  wave->lengthpcm = static_cast<uint32_t>(static_cast<uint64_t>(wave->lengthbytes) * 8 /
                                          static_cast<uint32_t>(aiff->mBits) /
                                          static_cast<uint32_t>(wave->channels));
  wave->blockalign = static_cast<uint32_t>(wave->channels * aiff->mBits / 8);
  state->numsubsounds = 0;
  // Reading starts at the first sample frame, whichever chunk the walk ended in.
  return file->seek(aiff->mDataStart, 0);
}

// Both pointers refer to the same memory, so both are cleared; a second call then frees nothing.
TUNE_RESULT aiffClose(CodecState* state) {
  CodecAiff* aiff = aiffOf(state);
  if (aiff->mWaveFormatMemory) TUNE_MEMORY_FREE(aiff->mWaveFormatMemory);
  aiff->mWaveFormatMemory = nullptr;
  state->waveformat = nullptr;
  return TUNE_OK;
}

TUNE_RESULT aiffRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  CodecAiff* aiff = aiffOf(state);
  if (bytesRead) *bytesRead = 0;
  const CodecWaveFormat* wave = state->waveformat;
  if (!wave || !aiff->mFile) return TUNE_ERR_INVALID_PARAM;
  // Only the sound data: the chunks after it are no audio.
  uint32_t position = 0;
  aiff->mFile->tell(&position);
  // Added in 64 bits, as start plus length may pass the 32-bit range.
  const uint64_t end = static_cast<uint64_t>(aiff->mDataStart) + wave->lengthbytes;
  if (position >= end) return TUNE_ERR_FILE_EOF;
  const auto left = static_cast<uint32_t>(end - position);
  const int bytesPerSample = aiff->mBits / 8;
  // Whole samples only, so that the byte order stays in step from one read to the next: a read
  // cut short (56, a block of a network stream still to come) gives the whole samples before the
  // cut, each turned to the machine's order like every other.
  const auto sampleBytes = static_cast<uint32_t>(std::max(bytesPerSample, 1));
  uint32_t samples = 0;
  // Asks for whole items of one sample each: 1000 bytes wanted at 24 bits become 333 items, or 999
  // bytes.
  const TUNE_RESULT result =
      aiff->mFile->read(buffer, sampleBytes, std::min(bytes, left) / sampleBytes, &samples);
  const uint32_t got = samples * sampleBytes;
  if (!aiff->mLittleEndian) CodecAiff::swapSamples(static_cast<unsigned char*>(buffer), got, bytesPerSample);
  if (bytesRead) *bytesRead = got;
  // A request reaching past the data gets what is left and the end-of-file result in the same
  // call: with 400 bytes left, asking for 1000 gives 400 and TUNE_ERR_FILE_EOF.
  if (result == TUNE_OK && bytes > left) return TUNE_ERR_FILE_EOF;
  return result;
}

// The unit can be ignored because the description lists PCM alone and Codec::setPosition has
// converted to it. Sample 250 of 16-bit stereo lies 250 * 2 * 2 = 1000 bytes after mDataStart. The
// end is not checked here; aiffRead answers end of file from there on.
TUNE_RESULT aiffSetPosition(CodecState* state, int, uint32_t position, uint32_t) {
  CodecAiff* aiff = aiffOf(state);
  const CodecWaveFormat* wave = state->waveformat;
  if (!wave) return TUNE_ERR_INTERNAL;
  const uint64_t offset = static_cast<uint64_t>(position) * static_cast<uint32_t>(wave->channels) *
                          static_cast<uint32_t>(aiff->mBits / 8);
  return aiff->mFile->seek(static_cast<int64_t>(aiff->mDataStart + offset), 0);
}

}  // namespace

// Converts an 80-bit extended float, whose 64-bit mantissa is taken as two halves. The exponent
// bias is 16383, and the halves are scaled down by a further 31 and 63 bits, giving 16414 and
// 16446. For 44100 Hz the exponent is 16398 and the high half 0xAC440000, so the shift is -16 and
// leaves 0xAC44 = 44100. Infinity and NaN give 0, which aiffOpen refuses as a rate.
int CodecAiff::extendedToRate(const unsigned char bytes[10]) {
  const bool negative = (bytes[0] & 0x80) != 0;
  const int exponent = (bytes[0] & 0x7F) << 8 | bytes[1];
  const uint32_t high = be32(bytes + 2);
  const uint32_t low = be32(bytes + 6);
  if (exponent == 0x7FFF || (exponent == 0 && high == 0 && low == 0)) return 0;
  double value = std::ldexp(static_cast<double>(high), exponent - 16414) +
                 std::ldexp(static_cast<double>(low), exponent - 16446);
  if (negative) value = -value;
  // The largest single-precision values inside the 32-bit range.
  constexpr double kLimit = 2147483520.0;
  // Converting a value outside the int range is undefined in C++, so the clamp must come before
  // the cast. Fractions are then cut off, so a rate below 1 becomes 0.
  value = std::clamp(value, -kLimit, kLimit);
  return static_cast<int>(static_cast<float>(value));
}

// Reverses each sample in place, so 12 34 56 becomes 56 34 12 at 24 bits. Single bytes have no
// order, and an incomplete sample at the end is left as it is.
void CodecAiff::swapSamples(unsigned char* data, uint32_t bytes, int bytesPerSample) {
  if (bytesPerSample < 2) return;
  const uint32_t step = static_cast<uint32_t>(bytesPerSample);
  for (uint32_t i = 0; i + step <= bytes; i += step) std::reverse(data + i, data + i + step);
}

// Refills and returns the same static record on each call, so callers share it; Codec::create
// copies it. The getwaveformat left null is replaced by the default there, while the null
// getlength and getposition make those queries unsupported except in raw bytes.
const CodecDescription* CodecAiff::getDescription() {
  static CodecDescription description;
  description = CodecDescription{};
  description.name = "TUNE AIFF Codec";
  description.version = kVersion;
  description.timeunits = TUNE_TIMEUNIT_PCM;
  description.open = aiffOpen;
  description.close = aiffClose;
  description.read = aiffRead;
  description.setposition = aiffSetPosition;
  description.priority = -1;
  description.mType = TUNE_SOUND_TYPE_AIFF;
  // Must be the size of the class that construct builds, since Codec::create allocates this many
  // bytes for it.
  description.mSize = sizeof(CodecAiff);
  description.mConstruct = construct;
  return &description;
}

}  // namespace TUNE
