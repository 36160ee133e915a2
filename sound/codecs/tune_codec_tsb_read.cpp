/*
 * Turns a bank's stored sample data into interleaved frames of mLargestChannels channels.
 * tsbSeekSubsound picks the current subsound through mSubSoundIndex and places the file or the
 * embedded MPEG codec; tsbRead then chooses a reader by that subsound's flags. The PCM and ADPCM
 * readers keep no position of their own: they work out what is left from where mFile stands, so
 * moving the file between reads changes what they deliver.
 */
#include "sound/codecs/tune_codec_tsb_read.h"

#include <algorithm>
#include <cstring>

#include "sound/codecs/tune_codec_mpeg.h"
#include "sound/codecs/tune_codec_tsb.h"
#include "sound/codecs/tune_codec_wav.h"
#include "sound/core/tune_file.h"
#include "sound/dsp/tune_dsp_codecpool.h"
#include "sound/dsp/tune_dsp_description.h"

namespace TUNE {

namespace {

constexpr uint32_t kDiscardPiece = 1000;

CodecTsb* tsbOf(CodecState* state) {
  return static_cast<CodecTsb*>(state->codec);
}

uint32_t bytesPerSample(uint32_t flags) {
  if (flags & kTsbPCM8) return 1;
  if (flags & kTsbFloat) return 4;
  return 2;
}

// Spreads `frames` frames of `own` channels in place to `largest` channels, the new channels
// silent. Works from the end so that nothing is overwritten before it moved.
void widenFrames(unsigned char* data, uint32_t frames, int own, int largest, uint32_t sampleBytes) {
  if (own >= largest) return;
  const size_t from = static_cast<size_t>(own) * sampleBytes;
  const size_t to = static_cast<size_t>(largest) * sampleBytes;
  // Mono to stereo at 16 bits, three frames: frame 2 moves from byte 4 to 8, then frame 1 from 2
  // to 4. Source and target can overlap within a frame, hence memmove.
  for (uint32_t f = frames; f-- > 0;) {
    std::memmove(data + f * to, data + f * from, from);
    std::memset(data + f * to + from, 0, to - from);
  }
}

// Bytes left of the current subsound's data from the file's position; 0 past its end.
uint32_t bytesLeft(CodecTsb* tsb, const TsbSample& sample) {
  uint32_t position = 0;
  tsb->mFile->tell(&position);
  // The sum is 64-bit because offset plus length can pass 32 bits. It uses readBytes, not
  // lengthBytes, so surplus data behind the last frame counts as past the end.
  const uint64_t end = static_cast<uint64_t>(sample.dataOffset) + sample.readBytes;
  return position < end ? static_cast<uint32_t>(end - position) : 0;
}

TUNE_RESULT readADPCMBlock(CodecTsb* tsb, const TsbSample& sample, unsigned char* out, uint32_t bytes,
                           uint32_t* bytesRead) {
  const int own = sample.channels;
  const int largest = tsb->mLargestChannels;
  const uint32_t output = static_cast<uint32_t>(largest) * kTsbIMABlockSamples * 2;
  const uint32_t blockBytes = static_cast<uint32_t>(own) * kTsbIMABlockBytes;
  if (!tsb->mADPCMBlock || blockBytes > tsb->mBlockMemorySize) return TUNE_ERR_INTERNAL;
  // Even the short last block needs room for all 64 frames, since the decoder and widenFrames fill
  // the whole block: 256 bytes for stereo output.
  if (bytes < output) return TUNE_ERR_INVALID_PARAM;
  if (bytesLeft(tsb, sample) < blockBytes) return TUNE_ERR_FILE_EOF;
  // The last block holds fewer frames than it decodes to: the rest is the encoder's padding.
  uint32_t position = 0;
  tsb->mFile->tell(&position);
  // Whole blocks already passed, in frames. With 100 mono samples the second block starts 36 bytes
  // in, so before is 64 and only 36 of its 64 frames are reported.
  const uint64_t before = position > sample.dataOffset ? static_cast<uint64_t>(position - sample.dataOffset) /
                                                             blockBytes * kTsbIMABlockSamples
                                                       : 0;
  if (before >= sample.lengthSamples) return TUNE_ERR_FILE_EOF;
  const auto frames =
      static_cast<uint32_t>(std::min<uint64_t>(kTsbIMABlockSamples, sample.lengthSamples - before));
  // The block as one item: a read cut short (56) leaves it whole in the file for the next read.
  uint32_t blocks = 0;
  TUNE_RESULT result = tsb->mFile->read(tsb->mADPCMBlock, blockBytes, 1, &blocks);
  if (result != TUNE_OK) return result;
  auto* pcm = reinterpret_cast<int16_t*>(out);
  if (own == 1) {
    result = CodecWav::decodeIMAADPCM(tsb->mADPCMBlock, pcm, 1, kTsbIMABlockBytes, kTsbIMABlockSamples, 1);
  } else if (own == 2 && (sample.flags & kTsbIMAStereoLayout)) {
    result = CodecWav::decodeIMAADPCMStereo(tsb->mADPCMBlock, pcm, 1, 2 * kTsbIMABlockBytes, kTsbIMABlockSamples);
  } else {
    // Each channel's 16-bit words lie interleaved with the other channels' words.
    unsigned char mono[kTsbIMABlockBytes];
    for (int c = 0; c < own && result == TUNE_OK; ++c) {
      // Gathers the 18 words of channel c into a mono block. With two channels, word 3 of channel
      // 1 comes from byte (3 * 2 + 1) * 2 = 14.
      for (uint32_t w = 0; w < kTsbIMABlockBytes / 2; ++w) {
        std::memcpy(mono + 2 * w, tsb->mADPCMBlock + (w * own + c) * 2, 2);
      }
      result = CodecWav::decodeIMAADPCM(mono, pcm + c, 1, kTsbIMABlockBytes, kTsbIMABlockSamples, own);
    }
  }
  if (result != TUNE_OK) return result;
  widenFrames(out, kTsbIMABlockSamples, own, largest, 2);
  *bytesRead = frames * static_cast<uint32_t>(largest) * 2;
  return TUNE_OK;
}

TUNE_RESULT readPCM(CodecTsb* tsb, const TsbSample& sample, unsigned char* out, uint32_t bytes,
                    uint32_t* bytesRead) {
  const uint32_t sampleBytes = bytesPerSample(sample.flags);
  const int own = sample.channels;
  // Frames are counted at the output width, so the narrower file data fits the buffer before it is
  // widened: 1000 bytes of 16-bit stereo output are 250 frames, read as 500 bytes from a mono
  // subsound.
  const uint32_t frames = bytes / (static_cast<uint32_t>(tsb->mLargestChannels) * sampleBytes);
  const uint32_t left = bytesLeft(tsb, sample);
  if (left == 0) return TUNE_ERR_FILE_EOF;
  const uint32_t frameBytes = static_cast<uint32_t>(own) * sampleBytes;
  const uint32_t want = std::min(frames * frameBytes, left / frameBytes * frameBytes);
  // Whole frames: a read cut short (56) leaves a frame it began in the file for the next read.
  uint32_t readFrames = 0;
  TUNE_RESULT result = tsb->mFile->read(out, frameBytes, want / frameBytes, &readFrames);
  const uint32_t got = readFrames * frameBytes;
  // Flipping the top bit converts between unsigned and signed 8-bit, turning the midpoint 0x80
  // into 0. It must precede widenFrames, whose zero fill has to stay zero to be silent.
  if (sample.flags & kTsbPCM8) {
    for (uint32_t i = 0; i < got; ++i) out[i] ^= 0x80;
  } else if (tsb->mHeader.flags & kTsbBankBigEndian) {
    for (uint32_t i = 0; i + sampleBytes <= got; i += sampleBytes)
      std::reverse(out + i, out + i + sampleBytes);
  }
  widenFrames(out, got / frameBytes, own, tsb->mLargestChannels, sampleBytes);
  *bytesRead = got / frameBytes * static_cast<uint32_t>(tsb->mLargestChannels) * sampleBytes;
  // A request clipped by the end of the data returns its last frames together with
  // TUNE_ERR_FILE_EOF, so callers must look at bytesRead even then. One that stops exactly at the
  // end keeps the file's result, and the next read finds nothing left.
  if (result == TUNE_OK && want < frames * frameBytes) result = TUNE_ERR_FILE_EOF;
  return result;
}

TUNE_RESULT readMpeg(CodecTsb* tsb, const TsbSample& sample, unsigned char* out, uint32_t bytes,
                     uint32_t* bytesRead) {
  const int own = sample.channels;
  // Scales the request down to the subsound's own channels; the read then rounds to whole 16-bit
  // frames. 1000 bytes at six channels become 332 for a stereo subsound, 83 frames, which widen to
  // 996 bytes.
  const uint32_t want = bytes / static_cast<uint32_t>(tsb->mLargestChannels) * static_cast<uint32_t>(own);
  uint32_t got = 0;
  TUNE_RESULT result = tsb->mMpeg->read(out, want / (2 * own) * (2 * own), &got);
  const uint32_t frames = got / (2 * static_cast<uint32_t>(own));
  widenFrames(out, frames, own, tsb->mLargestChannels, 2);
  *bytesRead = frames * 2 * static_cast<uint32_t>(tsb->mLargestChannels);
  return result;
}

// Points the embedded MPEG codec at one subsound's frames.
void aimMpeg(CodecTsb* tsb, const TsbSample& sample) {
  CodecMpeg* mpeg = tsb->mMpeg;
  mpeg->mDataStart = sample.dataOffset;
  mpeg->mByteLength = sample.readBytes;
  mpeg->mPcmLength = sample.lengthSamples;
  CodecWaveFormat& wave = *mpeg->mWave;
  wave.channels = sample.channels;
  wave.frequency = sample.frequency;
  wave.format = TUNE_SOUND_FORMAT_PCM16;
  wave.lengthpcm = sample.lengthSamples;
  wave.lengthbytes = sample.readBytes;
  wave.blockalign = static_cast<uint32_t>(sample.channels) * CodecMpeg::kFramePcmBytesPerChannel;
  // One frame's PCM bytes follow from the first header (576 samples at the lower rates of layer III).
  mpeg->mFramePcmBytes =
      CodecMpeg::framePcmBytesAt(tsb->mFile, sample.dataOffset, sample.channels, mpeg->mFlags);
  // Buffered PCM and decoder state still belong to the previously aimed subsound, so both are
  // reset before the codec reads from the new data start.
  mpeg->resetPCMBuffer();
  mpeg->resetDecoders();
}

}  // namespace

TUNE_RESULT tsbRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  CodecTsb* tsb = tsbOf(state);
  *bytesRead = 0;
  const TsbSample* sample = tsb->sample(tsb->mSubSoundIndex);
  if (!sample || !tsb->mFile || !buffer) return TUNE_ERR_INVALID_PARAM;
  auto* out = static_cast<unsigned char*>(buffer);
  if (sample->flags & kTsbMpeg) {
    if (!tsb->mMpeg || !tsb->mMpeg->mDecoders) return TUNE_ERR_FORMAT;
    return readMpeg(tsb, *sample, out, bytes, bytesRead);
  }
  if (sample->flags & kTsbIMAADPCM) {
    if (tsb->mADPCMCompressed) return TUNE_ERR_FORMAT;
    return readADPCMBlock(tsb, *sample, out, bytes, bytesRead);
  }
  if (!(sample->flags & (kTsbPCM8 | kTsbPCM16 | kTsbFloat))) return TUNE_ERR_FORMAT;
  return readPCM(tsb, *sample, out, bytes, bytesRead);
}

TUNE_RESULT tsbSeekSubsound(CodecTsb* tsb, int subsound, uint32_t position, uint32_t unit) {
  const TsbSample* sample = tsb->sample(subsound);
  if (!sample) return TUNE_ERR_INVALID_POSITION;
  // The index changes before the seek, so a seek that fails still leaves the new subsound current.
  tsb->mSubSoundIndex = subsound;
  tsb->resetPCMBuffer();
  File* file = tsb->mFile;
  if (unit == TUNE_TIMEUNIT_RAWBYTES)
    return file->seek(static_cast<int64_t>(sample->dataOffset) + position, 0);
  const auto own = static_cast<uint32_t>(sample->channels);
  const bool compressed = tsb->keepsCompressed(*sample);
  if ((sample->flags & kTsbMpeg) && !compressed) {
    if (!tsb->mMpeg || !tsb->mMpeg->mDecoders) return TUNE_ERR_FORMAT;
    aimMpeg(tsb, *sample);
    return tsb->mMpeg->setPosition(0, position, TUNE_TIMEUNIT_PCM);
  }
  uint64_t offset = 0;
  if (sample->flags & kTsbIMAADPCM) {
    // Compressed data is entered at a block start, so the position rounds up: frame 65 goes to
    // block 2, 72 bytes per channel in.
    if (compressed) {
      offset =
          (static_cast<uint64_t>(position) + kTsbIMABlockSamples - 1) / kTsbIMABlockSamples * kTsbIMABlockBytes * own;
    } else {
      // Whole blocks by seeking, the rest decoded and dropped.
      offset = static_cast<uint64_t>(position / kTsbIMABlockSamples) * kTsbIMABlockBytes * own;
      TUNE_RESULT result = file->seek(static_cast<int64_t>(sample->dataOffset + offset), 0);
      if (result != TUNE_OK) return result;
      // Frame 100 seeks to block 1 and leaves 36 frames to drop, 144 bytes at two output channels.
      // readADPCMBlock refuses less than a whole decoded block, so the remainder is taken through
      // tsb->read.
      uint32_t discard = position % kTsbIMABlockSamples * 2 * static_cast<uint32_t>(tsb->mLargestChannels);
      unsigned char scratch[kDiscardPiece];
      while (discard > 0 && result == TUNE_OK) {
        uint32_t got = 0;
        result = tsb->read(scratch, std::min(discard, kDiscardPiece), &got);
        // A read without progress ends the loop instead of spinning, and its result becomes the
        // result of the seek.
        if (got == 0) break;
        discard -= std::min(got, discard);
      }
      return result;
    }
  } else if (sample->flags & kTsbMpeg) {
    offset = position;  // compressed MPEG: positions pass through
  } else {
    offset = static_cast<uint64_t>(position) * own * bytesPerSample(sample->flags);
  }
  // A frame position past the subsound's length is not refused here; the PCM reader then finds no
  // bytes left and reports end of file.
  return file->seek(static_cast<int64_t>(std::min<uint64_t>(sample->dataOffset + offset, 0x7FFFFFFFFFFFull)),
                    0);
}

TUNE_RESULT tsbSetPosition(CodecState* state, int subsound, uint32_t position, uint32_t unit) {
  CodecTsb* tsb = tsbOf(state);
  if (subsound < 0 || subsound >= tsb->mNumExposed) return TUNE_ERR_INVALID_POSITION;
  // A bank on a source that cannot seek stays where it is.
  if (!tsb->mFile || !tsb->mFile->hasFlag(File::kSeekable)) return TUNE_OK;
  // The early return above leaves mSubSoundIndex alone, so TUNE_OK does not prove that the
  // requested subsound is current.
  return tsbSeekSubsound(tsb, subsound, position, unit);
}

TUNE_RESULT tsbCreateCodecPools(CodecTsb* tsb) {
  if (!tsb->mSystem) return TUNE_OK;
  // A bank may need both pools, so success here goes on to the MPEG check.
  if (tsb->mADPCMCompressed) {
    TUNE_RESULT result = static_cast<TUNE_RESULT>(DSPCodecPool::ensure(tsb->mSystem, kDSPCategoryCodecADPCM));
    if (result != TUNE_OK) return result;
  }
  if (tsb->mMpeg) return static_cast<TUNE_RESULT>(DSPCodecPool::ensure(tsb->mSystem, kDSPCategoryCodecMPEG));
  return TUNE_OK;
}

}  // namespace TUNE
