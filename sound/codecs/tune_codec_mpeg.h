// "TUNE MPEG Codec": MPEG-1, MPEG-2 and MPEG-2.5 audio of layers II and III, as bare frame
// sequences or inside a RIFF WAVE file whose format tag says MPEG. Decoded frames come out as
// interleaved signed 16-bit PCM; seeks go by frame table, Xing table of contents or average frame
// size and decode a few frames ahead of the target.
#pragma once

#include <cstdint>
#include <vector>

#include "sound/codecs/mpeg_decoder.h"
#include "sound/codecs/mpeg_header.h"
#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_codec_wav.h"

namespace TUNE {

class CodecMpeg : public Codec {
 public:
  static constexpr int kPriority = 2400;
  static constexpr uint16_t kTagMpegLayer3 = 0x55;
  static constexpr uint16_t kTagMpeg = 0x50;
  // PCM bytes one frame yields per channel at most (1152 samples of 16 bits).
  static constexpr uint32_t kFramePcmBytesPerChannel = 2304;
  static constexpr uint32_t kBlockSamples = 1152;
  // The most bytes the read of one frame takes: the frame, its header included, and the header
  // after it that may confirm it.
  static constexpr uint32_t kLongestFrameRead = kMpegFrameBufferBytes + 16 + kMpegHeaderBytes;
  // Mode bits read by open.
  static constexpr uint32_t kModeAccurateTime = 0x4000;  // build a frame table
  static constexpr uint32_t kModeSearchAll = 0x8000;     // search the whole file for the first frame

  static const CodecDescription* getDescription();
  // PCM bytes one frame of the stream at `offset` decodes to (1152 or 576 samples of `channels`
  // 16-bit channels), read from its first header; channels x 2304 when there is none. Leaves the
  // file after that header.
  static uint32_t framePcmBytesAt(File* file, uint32_t offset, int channels, uint32_t flags);

  // The most bytes one read takes: a frame's read for every decoder (one frame per channel slot).
  uint32_t longestRead() const { return static_cast<uint32_t>(decoderCount()) * kLongestFrameRead; }
  // Decoder state of one channel slot (slot 0 without channel slots); null without decoders.
  MpegDecoder* decoder(int slot) const { return mDecoders ? mDecoders + slot : nullptr; }
  // Allocates one decoder state per channel slot (one without slots) and resets them. 44 without
  // memory.
  TUNE_RESULT allocateDecoders();
  // Decoder states: one per channel slot, one without slots.
  size_t decoderCount() const;
  // Bytes allocateDecoders takes: the decoders and the slack that puts the first on its alignment.
  size_t decoderMemoryBytes() const;
  void freeDecoders();
  void resetDecoders();
  // Logical file position where the audio data ends (unknown: kMpegUnknownLength).
  uint64_t dataEnd() const;
  // The frame table seeks go by: the codec's own, or the one lent to it; null when neither has one.
  const std::vector<uint32_t>* frameTable() const {
    if (mLentFrameTable) return mLentFrameTable;
    return mFrameTable.empty() ? nullptr : &mFrameTable;
  }

  uint32_t mFramePcmBytes = 0;     // PCM bytes of one decoded frame, all channels
  CodecWav::Cue* mCues = nullptr;  // cue points of a RIFF file, handed to the sound
  uint32_t mNumCues = 0;
  int mChannelSlots = 0;  // several frame streams interleaved frame by frame (banks)
  void* mDecoderMemory = nullptr;
  MpegDecoder* mDecoders = nullptr;
  CodecWaveFormat* mWave = nullptr;
  uint64_t mByteLength = 0;  // audio bytes from the data start on, or kMpegUnknownLength
  uint64_t mPcmLength = 0;   // sample frames, or kMpegUnknownLength
  MpegXingInfo mXing;
  // A file of one bit rate: the bytes a frame lasts, as the fraction numerator / denominator, by
  // which its frames are found; 0 and 0 for other files.
  uint64_t mFrameBytesNumerator = 0;
  uint64_t mFrameBytesDenominator = 0;
  std::vector<uint32_t> mFrameTable;  // frame offsets from the data start (accurate time)
  // The table of the codec that opened a compressed sample, for the unit that decodes the sample
  // from memory (whose data start is that codec's): it finds a place as exactly.
  const std::vector<uint32_t>* mLentFrameTable = nullptr;
};

}  // namespace TUNE
