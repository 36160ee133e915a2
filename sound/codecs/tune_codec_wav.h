// "TUNE Wav Codec": RIFF WAVE files of integer PCM, float PCM or IMA ADPCM, with "smpl" loop
// points and "cue " markers (named by "labl" entries of a "LIST" chunk) that become sync points.
// Its IMA ADPCM block decoders are shared with the sound bank reader and the ADPCM codec units.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"

namespace TUNE {

class CodecWav : public Codec {
 public:
  static constexpr int kPriority = 600;
  static constexpr uint16_t kTagPCM = 1;
  static constexpr uint16_t kTagFloat = 3;
  static constexpr uint16_t kTagIMAADPCM = 17;
  static constexpr uint16_t kTagIMAADPCMAlternative = 105;
  static constexpr uint16_t kTagExtensible = 0xFFFE;
  static constexpr uint32_t kFormatHeaderMinimum = 40;
  static constexpr uint32_t kSmplBytes = 60;
  static constexpr uint32_t kCueRecordBytes = 24;
  static constexpr uint32_t kLabelSize = 256;
  static constexpr uint32_t kMaxStepIndex = 88;

  struct Cue {
    char name[kLabelSize];
    uint32_t sampleOffset;
    uint16_t id;
  };

  static const CodecDescription* getDescription();

  // Decodes consecutive single-channel blocks; each sample goes to `destination` and the pointer
  // moves on by `stride` samples, so one channel of an interleaved buffer can be filled. 19 when a
  // block header's step index is above 88 or a block cannot hold its samples.
  static TUNE_RESULT decodeIMAADPCM(const unsigned char* source, int16_t* destination, int blocks,
                                    int bytesPerBlock, int samplesPerBlock, int stride);
  // Decodes stereo blocks into interleaved left/right samples.
  static TUNE_RESULT decodeIMAADPCMStereo(const unsigned char* source, int16_t* destination, int blocks,
                                          int bytesPerBlock, int samplesPerBlock);

  // The format chunk's fields as read, and what the reader delivers.
  uint16_t mFormatTag = 0;
  uint16_t mChannels = 0;
  uint32_t mRate = 0;
  uint16_t mBlockAlign = 0;
  uint16_t mBitsPerSample = 0;
  uint16_t mSamplesPerBlock = 0;
  uint32_t mChannelMask = 0;
  bool mHaveFormat = false;
  bool mSubFormatPCM = false;
  bool mSubFormatFloat = false;
  bool mHaveData = false;
  uint32_t mDataLength = 0;
  bool mHaveLoop = false;
  uint32_t mSmplLoopStart = 0;
  uint32_t mSmplLoopEnd = 0;
  Cue* mCues = nullptr;
  uint32_t mNumCues = 0;
  CodecWaveFormat mWave{};
  // One compressed block for the decode-on-read path, and scratch for more than two channels.
  unsigned char* mADPCMBlock = nullptr;
  unsigned char* mChannelBlock = nullptr;
  int mListDepth = 0;

  // Cue points as a sound's sync points, at their sample offsets and named by their labels
  // (the WAV reader's own and those of a RIFF wrapper around other data).
  static TUNE_RESULT addSyncPoints(const Cue* cues, uint32_t count, SoundI* sound);
  static void freeCues(Cue*& cues, uint32_t& count);
  // Gives the parsed cue points to another reader, which frees them.
  void handCuesTo(Cue*& cues, uint32_t& count) {
    cues = mCues;
    count = mNumCues;
    mCues = nullptr;
    mNumCues = 0;
  }

  // Chunk parsing (tune_codec_wav_riff.cpp).
  TUNE_RESULT parseChunks(uint32_t limit);
  bool isIMAADPCM() const { return mFormatTag == kTagIMAADPCM || mFormatTag == kTagIMAADPCMAlternative; }
  bool isPlainPCM() const;
  bool isFloat() const;

 private:
  static constexpr int kMaxListDepth = 4;
  TUNE_RESULT parseList(uint32_t size);
  TUNE_RESULT readFormatChunk(uint32_t size);
  TUNE_RESULT readCueChunk(uint32_t size);
  TUNE_RESULT readLabelChunk(uint32_t size);
  TUNE_RESULT readSmplChunk(uint32_t size);
};

}  // namespace TUNE
