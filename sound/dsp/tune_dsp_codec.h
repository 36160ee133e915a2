// DSP codec units: play a sample kept compressed in memory (MPEG, IMA ADPCM, or PCM in its file
// layout). A unit carries its own codec instance, points it at the sample's bytes through a memory
// file inside the unit, and decodes block by block into the resampler's ring, which it reads out
// through the resampling kernels like any resampler unit. Units come from the system's pools
// (tune_dsp_codecpool.h).
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_codec_mpeg.h"
#include "sound/codecs/tune_codec_wav.h"
#include "sound/core/tune_file_kinds.h"
#include "sound/dsp/tune_dsp_resampler.h"

namespace TUNE {

class DSPCodecPool;
class SoundI;
struct ChannelPlaybackRecord;

class DSPCodec : public DSPResampler {
 public:
  static constexpr uint32_t kVersion = 0x00010100;
  static constexpr int kKind = 1000;

  // The "TUNE DSP Codec" description every pool unit starts from.
  static const TUNE_DSP_DESCRIPTION_EX* getDescription();
  // The codec raw units embed: PCM read as it lies in memory.
  static const CodecDescription* getRawCodecDescription();

  ~DSPCodec() override;

  int setDescription(const TUNE_DSP_DESCRIPTION_EX* description) override;
  int read(float** out, int* outChannels, unsigned* length, int speakerMode, int numChannels,
           unsigned tick) override;
  // Seeks the decoder at once (the caller holds the mixer's lock). A place the codec refuses is
  // answered with its refusal and leaves the unit where it stood; a place taken starts the ring over.
  int setPosition(unsigned position, bool recursive) override;
  int release(bool deferred) override;
  // A codec unit takes no inputs: 14.
  int addInput(DSPI* input, DSPConnectionI** connection) override;
  int getMemoryUsedImpl(MemoryTracker* tracker) override;

  // Points the unit at subsound `index` of `sound` (the sound itself when it has no subsounds).
  // 33 without a compressed source or wave format record, 25 unless the subsound was loaded as a
  // compressed sample.
  int setSubsound(SoundI* sound, int index);
  // Points the unit at a sound to play: its sentence entry by entry when it has one (the sound's
  // loop then repeats the whole sentence), else the sound itself. 22 when no entry has data.
  int setSound(SoundI* sound);
  // The decode callback: `frames` frames of 16-bit PCM at the subsound's channel count, following
  // the channel's loop; 22 (and silence for the rest) when the sound ends.
  int decode(int16_t* out, unsigned frames);

  // The codec instance embedded in the unit (set by the concrete classes).
  Codec* mCodec = nullptr;
  MemoryFile mMemoryFile;
  DSPCodecPool* mPool = nullptr;
  int mPoolIndex = -1;
  int mTypeNumber = 0;
  CodecWaveFormat mWave{};
  SoundI* mSound = nullptr;
  ChannelPlaybackRecord* mChannel = nullptr;
  int mDecodePosition = 0;
  int mDecodeLength = 0;
  int mSentenceIndex = 0;
  int mSentenceCount = 0;
  SoundI* mSentenceSound = nullptr;  // the sound whose sentence plays, or none
  int mPendingPosition = -1;
  int mSeekCount = 0;
  int mLoopCountSeen = 0;
  int mLoopCount = -1;
  uint32_t mSourceFlags = 0;  // MPEG bank framing of the sample's source
  bool mSourceIsBank = false;
  Codec* mSource = nullptr;  // the codec that opened the sample being played

 protected:
  int fillBlock(void* slot, int* channels, int speakerMode, int numChannels, unsigned tick) override;
  // The ring holds the decoded 16-bit PCM as it is (the pool's units), or float.
  bool takesRingFormat(int format) const override;
  // Prepares the embedded codec for a subsound whose wave format is in mWave.
  virtual int aimCodec() = 0;
  // Takes back from the embedded codec what belongs to the unit before the codec's close runs.
  virtual void detachCodec() {}

 private:
  int seekCodec(uint32_t position);
  // Seeks to a position of the whole sound: for a sentence, in the entry that holds it. A place the
  // codec refuses leaves the decoder where it stood (entry and place); the codec's answer.
  int seekSound(uint32_t position);
  // Frames of the sentence before the current entry (0 without a sentence).
  int64_t sentenceEntryOffset() const;
  int aimAtSubsound(SoundI* sub);
  int aimAtSentenceEntry(int entry);
  // Moves on to the next sentence entry with data; false when the sentence has ended.
  bool nextSentenceEntry();
  void restart();
  void freeScratch();

  int16_t* mScratch = nullptr;  // one block of decoded PCM
  void* mScratchMemory = nullptr;
  bool mEnded = false;
  unsigned mLastDecoded = 0;    // frames the last decode produced before it stopped
  uint64_t mDecodedFrames = 0;  // valid frames put into the ring since the sound started
  uint64_t mConsumed = 0;       // 32.32 source frames the kernels have read since then
};

class DSPCodecMPEG : public DSPCodec {
 public:
  DSPCodecMPEG() { mCodec = &mMpeg; }
  CodecMpeg mMpeg;

 protected:
  int aimCodec() override;
  void detachCodec() override {
    mMpeg.mWave = nullptr;
    mMpeg.mLentFrameTable = nullptr;
  }
};

class DSPCodecWav : public DSPCodec {
 public:
  DSPCodecWav() { mCodec = &mWav; }
  CodecWav mWav;

 protected:
  int aimCodec() override;
};

class DSPCodecRaw : public DSPCodec {
 public:
  DSPCodecRaw() { mCodec = &mRaw; }
  Codec mRaw;

 protected:
  int aimCodec() override;
};

}  // namespace TUNE
