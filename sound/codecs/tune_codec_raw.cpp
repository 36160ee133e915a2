/*
 * Plays a file without any header, taking format, channels and rate from the caller's info.
 * rawOpen fills the wave format from that info and the file size, and the later calls depend on
 * it: rawRead chooses its item size by the format, and rawSetPosition converts samples to bytes
 * with the two lengths. Reads continue from the file's current position, so a seek only has to
 * move that.
 */
#include "sound/codecs/tune_codec_raw.h"

#include <cstring>
#include <new>

#include "sound/core/tune_file.h"
#include "sound/dsp/tune_dsp_codecpool.h"
#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

namespace {

CodecRaw* rawOf(CodecState* state) {
  return static_cast<CodecRaw*>(state->codec);
}

Codec* construct(void* memory) {
  return new (memory) CodecRaw();
}

TUNE_RESULT rawOpen(CodecState* state, uint32_t mode, TUNE_CREATESOUNDEXINFO* info) {
  CodecRaw* raw = rawOf(state);
  raw->mType = TUNE_SOUND_TYPE_RAW;
  // The data does not describe itself, so the caller's info is required.
  if (!info || !raw->mFile) return TUNE_ERR_INVALID_PARAM;
  TUNE_RESULT result = raw->mFile->seek(0, 0);
  if (result != TUNE_OK) return result;
  state->waveformat = &raw->mWave;
  uint32_t size = 0;
  result = raw->mFile->getSize(&size);
  if (result != TUNE_OK) return result;

  const int format = info->format;
  // Software mixing limits the formats: a compressed sample must be IMA ADPCM, anything else must
  // lie between PCM8 and PCMFLOAT.
  if (mode & TUNE_SOFTWARE_MIX) {
    const bool allowed = (mode & TUNE_CREATECOMPRESSEDSAMPLE)
                             ? format == TUNE_SOUND_FORMAT_IMAADPCM
                             : format >= TUNE_SOUND_FORMAT_PCM8 && format <= TUNE_SOUND_FORMAT_PCMFLOAT;
    if (!allowed) return TUNE_ERR_FORMAT;
  }
  if (info->numchannels < 1) return TUNE_ERR_INVALID_PARAM;

  CodecWaveFormat& wave = raw->mWave;
  std::memset(&wave, 0, sizeof(wave));
  wave.format = format;
  wave.channels = info->numchannels;
  wave.frequency = info->defaultfrequency;
  wave.lengthbytes = size;
  wave.lengthpcm = bytesToSamples(format, size, info->numchannels);
  // Whole 16-bit frames, whatever the format: what a raw seek aligns to.
  wave.blockalign = static_cast<uint32_t>(info->numchannels) * 2;
  raw->mDataStart = 0;
  state->numsubsounds = 0;

  if (format == TUNE_SOUND_FORMAT_IMAADPCM) {
    if (info->numchannels > 2) return TUNE_ERR_TOOMANYCHANNELS;
    raw->mSamplesPerBlock = CodecRaw::kIMASamplesPerBlock;
    // A block grows with the channel count, while its samples per block stay the same.
    raw->mBlockMemorySize = CodecRaw::kIMABlockBytesPerChannel * static_cast<uint32_t>(info->numchannels);
    result = static_cast<TUNE_RESULT>(DSPCodecPool::ensure(raw->mSystem, kDSPCategoryCodecADPCM));
    if (result != TUNE_OK) return result;
  }
  return TUNE_OK;
}

TUNE_RESULT rawClose(CodecState*) {
  return TUNE_OK;
}

TUNE_RESULT rawRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  CodecRaw* raw = rawOf(state);
  uint32_t items = 0;
  TUNE_RESULT result;
  // Sixteen-bit data is read in whole samples, so a request for 7 bytes reads 3 items and reports
  // 6 bytes.
  if (raw->mWave.format == TUNE_SOUND_FORMAT_PCM16) {
    result = raw->mFile->read(buffer, 2, bytes / 2, &items);
    items *= 2;
  } else {
    result = raw->mFile->read(buffer, 1, bytes, &items);
  }
  // Set before the result is returned, so a read that ends short still tells how much arrived.
  if (bytesRead) *bytesRead = items;
  return result;
}

TUNE_RESULT rawSetPosition(CodecState* state, int, uint32_t position, uint32_t unit) {
  CodecRaw* raw = rawOf(state);
  const CodecWaveFormat& wave = raw->mWave;
  // Widened to 64 bits because position times length can exceed 32. Raw byte positions are used as
  // they are; other units count as samples.
  uint64_t offset = position;
  if (unit != TUNE_TIMEUNIT_RAWBYTES) {
    // Empty data has no ratio to scale by; the format's own rule then gives the bytes.
    offset = wave.lengthpcm ? static_cast<uint64_t>(position) * wave.lengthbytes / wave.lengthpcm
                            : samplesToBytes(wave.format, position, wave.channels);
    // Rounds down to a frame: with one channel blockalign is 2, so offset 5 becomes 4.
    if (wave.blockalign) offset -= offset % wave.blockalign;
  }
  return raw->mFile->seek(static_cast<int64_t>(raw->mDataStart + offset), 0);
}

// Raw data is plain PCM as it lies in the file: a sample may reference it in place.
TUNE_RESULT rawCanPoint(CodecState*) {
  return TUNE_OK;
}

}  // namespace

const CodecDescription* CodecRaw::getDescription() {
  // One object serves all callers; it is refilled at each call and its address stays the same.
  static CodecDescription description;
  description = CodecDescription{};
  description.name = "TUNE Raw Codec";
  description.version = kVersion;
  description.timeunits = TUNE_TIMEUNIT_PCM | TUNE_TIMEUNIT_RAWBYTES;
  description.open = rawOpen;
  description.close = rawClose;
  description.read = rawRead;
  description.setposition = rawSetPosition;
  description.canpoint = rawCanPoint;
  description.priority = -1;
  description.mType = TUNE_SOUND_TYPE_RAW;
  description.mSize = sizeof(CodecRaw);
  description.mConstruct = construct;
  return &description;
}

}  // namespace TUNE
