#include "sound/dsp/tune_dsp_codec.h"

#include <algorithm>
#include <cstring>

#include "sound/codecs/mpeg_decoder.h"
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_graph.h"
#include "sound/dsp/tune_dsp_wavetable.h"
#include "sound/dsp/tune_resample_kernels.h"

namespace TUNE {

namespace {

constexpr int kFrameBytes16 = 2;
constexpr uint32_t kIMABlockBytes = 36;
constexpr uint32_t kIMABlockSamples = 64;
constexpr int kErrTreeTooDeep = 14;
constexpr unsigned kMemoryKindCodecUnits = 32768;

DSPCodec* unitOf(TUNE_DSP_STATE* state) {
  return static_cast<DSPCodec*>(state->instance);
}

int codecCreate(TUNE_DSP_STATE* state) {
  DSPCodec* unit = unitOf(state);
  if (unit->mChannel) {
    unit->mChannel->mPendingPosition = -1;
    unit->mChannel->mSeekCount = 0;
  }
  unit->mPendingPosition = -1;
  unit->mSeekCount = 0;
  unit->mLoopCountSeen = 0;
  return TUNE_OK;
}

int codecNothing(TUNE_DSP_STATE*) {
  return TUNE_OK;
}

int codecSetPosition(TUNE_DSP_STATE* state, unsigned position) {
  DSPCodec* unit = unitOf(state);
  if (unit->mChannel) {
    unit->mChannel->mPendingPosition = static_cast<int>(std::min<unsigned>(position, 0x7FFFFFFF));
    ++unit->mChannel->mSeekCount;
  } else {
    unit->mPendingPosition = static_cast<int>(std::min<unsigned>(position, 0x7FFFFFFF));
  }
  return TUNE_OK;
}

int codecSetParameter(TUNE_DSP_STATE*, int, float) {
  return TUNE_OK;
}

int codecGetParameter(TUNE_DSP_STATE*, int, float*, char*) {
  return TUNE_OK;
}

// Frees what a codec's own close leaves: its block buffer.
void freeBlockBuffer(Codec* codec) {
  if (codec->mPCMBufferMemory) TUNE_MEMORY_FREE(codec->mPCMBufferMemory);
  codec->mPCMBufferMemory = nullptr;
  codec->mPCMBuffer = nullptr;
  codec->mPCMBufferSize = 0;
  codec->resetPCMBuffer();
}

// The raw codec reads PCM as it lies in memory.
TUNE_RESULT rawRead(CodecState* state, void* buffer, uint32_t bytes, uint32_t* bytesRead) {
  *bytesRead = 0;
  File* file = state->codec->mFile;
  if (!file) return TUNE_ERR_INVALID_PARAM;
  return file->read(buffer, 1, bytes, bytesRead);
}

TUNE_RESULT rawSetPosition(CodecState* state, int, uint32_t position, uint32_t unit) {
  Codec* codec = state->codec;
  if (!codec->mFile || !state->waveformat) return TUNE_ERR_INVALID_PARAM;
  const CodecWaveFormat& wave = *state->waveformat;
  const uint64_t offset = unit == TUNE_TIMEUNIT_RAWBYTES
                              ? position
                              : static_cast<uint64_t>(samplesToBytes(wave.format, position, wave.channels));
  return codec->mFile->seek(static_cast<int64_t>(codec->mDataStart + offset), 0);
}

const CodecDescription* rawCodecDescription() {
  static const CodecDescription description = [] {
    CodecDescription d{};
    d.name = "TUNE Raw Codec";
    d.version = Codec::kVersion;
    d.timeunits = TUNE_TIMEUNIT_PCM | TUNE_TIMEUNIT_RAWBYTES;
    d.read = rawRead;
    d.setposition = rawSetPosition;
    d.getwaveformat = Codec::defaultGetWaveFormat;
    d.priority = -1;
    d.mType = TUNE_SOUND_TYPE_RAW;
    d.mSize = sizeof(Codec);
    return d;
  }();
  return &description;
}

}  // namespace

const CodecDescription* DSPCodec::getRawCodecDescription() {
  return rawCodecDescription();
}

DSPCodec::~DSPCodec() {
  freeScratch();
}

const TUNE_DSP_DESCRIPTION_EX* DSPCodec::getDescription() {
  static TUNE_DSP_DESCRIPTION_EX description;
  description = TUNE_DSP_DESCRIPTION_EX{};
  std::strncpy(description.name, "TUNE DSP Codec", sizeof(description.name) - 1);
  description.version = kVersion;
  description.create = codecCreate;
  description.release = codecNothing;
  description.reset = codecNothing;
  description.setposition = codecSetPosition;
  description.setparameter = codecSetParameter;
  description.getparameter = codecGetParameter;
  description.mKind = kKind;
  return &description;
}

int DSPCodec::setDescription(const TUNE_DSP_DESCRIPTION_EX* description) {
  int result = DSPResampler::setDescription(description);
  if (result != TUNE_OK) return result;
  freeScratch();
  // One block of 16-bit PCM of up to two channels.
  mScratchMemory =
      TUNE_DSP_CALLOC(static_cast<size_t>(mBlockLength) * 2 * sizeof(int16_t) + 16, kMemoryKindUnits);
  if (!mScratchMemory) return TUNE_ERR_MEMORY;
  mScratch = reinterpret_cast<int16_t*>(DSPGraph::alignBuffer(mScratchMemory));
  return TUNE_OK;
}

void DSPCodec::freeScratch() {
  if (mScratchMemory) TUNE_DSP_FREE(mScratchMemory);
  mScratchMemory = nullptr;
  mScratch = nullptr;
}

int DSPCodec::addInput(DSPI*, DSPConnectionI**) {
  return kErrTreeTooDeep;
}

int DSPCodec::release(bool) {
  if (mCodec) {
    detachCodec();
    if (mCodec->mDescription.close) mCodec->mDescription.close(&mCodec->mState);
    freeBlockBuffer(mCodec);
    mCodec->mFile = nullptr;
    mCodec->mState.filehandle = nullptr;
    mCodec->mState.waveformat = nullptr;
  }
  mMemoryFile.close();
  freeScratch();
  return DSPResampler::release(false);
}

int DSPCodec::getMemoryUsedImpl(MemoryTracker* tracker) {
  int result = DSPResampler::getMemoryUsedImpl(tracker);
  if (result != TUNE_OK) return result;
  if (mScratchMemory)
    dspTrackMemory(tracker, kMemoryKindCodecUnits, static_cast<size_t>(mBlockLength) * 4 + 16);
  if (mCodec && mCodec->mPCMBufferMemory)
    dspTrackMemory(tracker, kMemoryKindCodecUnits, mCodec->mPCMBufferSize + 16);
  return TUNE_OK;
}

int DSPCodec::setPosition(unsigned position, bool) {
  // Sought at once: the caller holds the mixer's lock (every channel call does), so the decoder is
  // the caller's meanwhile. A place the codec refuses (a damaged stretch) leaves the unit where it
  // stood, its ring playing on, and is the caller's answer; a place taken starts the ring over.
  const int result = seekSound(position);
  if (result != TUNE_OK) return result;
  restartRing(position);
  mEnded = false;
  mDecodedFrames = 0;
  mConsumed = 0;
  return TUNE_OK;
}

int DSPCodec::setSubsound(SoundI* sound, int index) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  SoundI* sub = sound;
  if (sound->mNumSubSounds > 0) {
    if (index < 0 || index >= sound->mNumSubSounds || !sound->mSubSounds) return TUNE_ERR_INVALID_PARAM;
    sub = sound->mSubSounds[index];
  }
  mSentenceSound = nullptr;
  mSentenceCount = 0;
  int result = aimAtSubsound(sub);
  if (result != TUNE_OK) return result;
  restart();
  return TUNE_OK;
}

int DSPCodec::setSound(SoundI* sound) {
  if (!sound) return TUNE_ERR_INVALID_PARAM;
  if (!sound->mSentence || sound->mSentenceLength <= 0)
    return setSubsound(sound, sound->mNumSubSounds > 0 ? 0 : -1);
  mSentenceSound = sound;
  mSentenceCount = sound->mSentenceLength;
  // The first entry that has data.
  for (int entry = 0; entry < mSentenceCount; ++entry) {
    if (aimAtSentenceEntry(entry) != TUNE_OK) continue;
    restart();
    return TUNE_OK;
  }
  return TUNE_ERR_FILE_EOF;
}

void DSPCodec::restart() {
  // Whatever the ring held of the unit's last sound goes.
  restartRing(0);
  mEnded = false;
  mDecodedFrames = 0;
  mConsumed = 0;
  mPendingPosition = -1;
  mLoopCount = (mSentenceSound ? mSentenceSound : mSound)->mLoopCount;
}

int DSPCodec::aimAtSentenceEntry(int entry) {
  const SoundI::SentenceEntry& e = mSentenceSound->mSentence[entry];
  if (e.index < 0 || e.index >= mSentenceSound->mNumSubSounds || !mSentenceSound->mSubSounds) {
    return TUNE_ERR_INVALID_PARAM;
  }
  SoundI* sub = mSentenceSound->mSubSounds[e.index];
  if (!sub || e.length == 0) return TUNE_ERR_FILE_EOF;
  int result = aimAtSubsound(sub);
  if (result == TUNE_OK) mSentenceIndex = entry;
  return result;
}

int DSPCodec::aimAtSubsound(SoundI* sub) {
  if (!sub) return TUNE_ERR_INTERNAL;
  Codec* source = sub->mCodec ? sub->mCodec : (sub->mParent ? sub->mParent->mCodec : nullptr);
  if (!source || !mCodec) return TUNE_ERR_INTERNAL;
  if (!(sub->mMode & TUNE_CREATECOMPRESSEDSAMPLE)) return TUNE_ERR_FORMAT;
  const int sourceIndex = sub->mParent ? sub->mSubSoundIndex : 0;
  int result = source->getWaveFormat(sourceIndex, &mWave);
  if (result != TUNE_OK) return result;
  if (mWave.channels < 1 || mWave.channels > 2) return TUNE_ERR_TOOMANYCHANNELS;
  auto* sample = static_cast<SampleSoftware*>(sub);
  if (!sample->mData) return TUNE_ERR_INTERNAL;
  // The compressed bytes really held by the sample.
  const uint32_t bytes = std::min(mWave.lengthbytes, sample->mLengthBytes);
  mMemoryFile.close();
  mMemoryFile.init(nullptr, 0, 0);
  result = mMemoryFile.open(sample->mData, bytes, false, nullptr);
  if (result != TUNE_OK) return result;
  mCodec->mFile = &mMemoryFile;
  mCodec->mState.filehandle = &mMemoryFile;
  mCodec->mState.filesize = bytes;
  mCodec->mDataStart = 0;
  mCodec->mState.numsubsounds = 0;
  mWave.lengthbytes = bytes;
  // MPEG frames of a bank are padded as the bank says.
  mSourceIsBank = source->mType == TUNE_SOUND_TYPE_TSB;
  mSourceFlags = mSourceIsBank ? source->mFlags & (kMpegFlagBank | kMpegFlagBankPad2 | kMpegFlagBankPad4) : 0;
  mSource = source;
  result = aimCodec();
  if (result != TUNE_OK) return result;
  mSound = sub;
  mDecodePosition = 0;
  mDecodeLength = static_cast<int>(std::min<uint32_t>(mWave.lengthpcm, 0x7FFFFFFF));
  // A length the codec only estimated is no end: the sound ends where the decoder does.
  if (!(source->mFlags & Codec::kFlagLengthExact)) mDecodeLength = 0x7FFFFFFF;
  return seekCodec(0);
}

int DSPCodecMPEG::aimCodec() {
  CodecMpeg& mpeg = mMpeg;
  mpeg.mWave = &mWave;
  mpeg.mState.waveformat = &mWave;
  mpeg.mByteLength = mWave.lengthbytes;
  mpeg.mPcmLength = mWave.lengthpcm;
  mpeg.mFlags = mSourceFlags;
  mpeg.mChannelSlots = 0;
  // A sample opened with accurate time seeks by the frame table its codec built: to the frame, as
  // the decoded sample does.
  const auto* source = mSource->mType == TUNE_SOUND_TYPE_MPEG ? static_cast<const CodecMpeg*>(mSource) : nullptr;
  mpeg.mLentFrameTable = source ? source->frameTable() : nullptr;
  // Frames of one bit rate are found by their size, as the codec that opened the sample finds them.
  mpeg.mFrameBytesNumerator = source ? source->mFrameBytesNumerator : 0;
  mpeg.mFrameBytesDenominator = source ? source->mFrameBytesDenominator : 0;
  // A frame's PCM bytes follow from the first header (576 samples at the lower rates of layer III).
  mpeg.mFramePcmBytes = CodecMpeg::framePcmBytesAt(&mMemoryFile, 0, mWave.channels, mSourceFlags);
  if (!mpeg.mDecoders) {
    mpegSetupTables();
    int result = mpeg.allocateDecoders();
    if (result != TUNE_OK) return result;
  }
  if (!mpeg.mPCMBuffer) {
    int result = mpeg.allocatePCMBuffer(2 * CodecMpeg::kFramePcmBytesPerChannel);
    if (result != TUNE_OK) return result;
    mpeg.mPCMBufferSamples = CodecMpeg::kBlockSamples;
  }
  mpeg.mPCMBufferSize = static_cast<uint32_t>(mWave.channels) * CodecMpeg::kFramePcmBytesPerChannel;
  mpeg.resetDecoders();
  return TUNE_OK;
}

int DSPCodecWav::aimCodec() {
  CodecWav& wav = mWav;
  if (mWave.format != TUNE_SOUND_FORMAT_IMAADPCM) return TUNE_ERR_FORMAT;
  const auto channels = static_cast<uint32_t>(mWave.channels);
  wav.mFormatTag = CodecWav::kTagIMAADPCM;
  wav.mChannels = static_cast<uint16_t>(channels);
  wav.mRate = static_cast<uint32_t>(std::max(mWave.frequency, 0));
  // Bank blocks hold 64 samples in 36 bytes per channel; WAV blocks hold the header's sample and
  // two per code byte.
  const uint32_t blockAlign = mSourceIsBank ? channels * kIMABlockBytes : mWave.blockalign;
  if (blockAlign < channels * 5 || blockAlign % (4 * channels) != 0 || blockAlign > 0xFFFF)
    return TUNE_ERR_FORMAT;
  wav.mBlockAlign = static_cast<uint16_t>(blockAlign);
  wav.mSamplesPerBlock =
      static_cast<uint16_t>(mSourceIsBank ? kIMABlockSamples : (blockAlign / channels - 4) * 2 + 1);
  wav.mBitsPerSample = 4;
  wav.mDataLength = mWave.lengthbytes;
  wav.mWave = mWave;
  wav.mWave.format = TUNE_SOUND_FORMAT_PCM16;
  wav.mWave.blockalign = channels * 2;
  // Seeks go by the ratio of bytes to samples: whole blocks of both, so that it is exact.
  wav.mWave.lengthpcm = mWave.lengthbytes / blockAlign * wav.mSamplesPerBlock;
  wav.mWave.lengthbytes = mWave.lengthbytes / blockAlign * blockAlign;
  wav.mState.waveformat = &wav.mWave;
  // Block memory sized for this sample's blocks (WAV files may use larger ones than banks).
  if (wav.mADPCMBlock) TUNE_MEMORY_FREE(wav.mADPCMBlock);
  wav.mADPCMBlock = static_cast<unsigned char*>(TUNE_MEMORY_CALLOC(blockAlign, 0x80));
  if (!wav.mADPCMBlock) return TUNE_ERR_MEMORY;
  int result = wav.allocatePCMBuffer(channels * wav.mSamplesPerBlock * 2);
  if (result != TUNE_OK) return result;
  wav.mPCMBufferSamples = wav.mSamplesPerBlock;
  return TUNE_OK;
}

int DSPCodecRaw::aimCodec() {
  if (mWave.format < TUNE_SOUND_FORMAT_PCM8 || mWave.format > TUNE_SOUND_FORMAT_PCMFLOAT)
    return TUNE_ERR_FORMAT;
  mRaw.mState.waveformat = &mWave;
  return TUNE_OK;
}

int DSPCodec::seekCodec(uint32_t position) {
  mCodec->resetPCMBuffer();
  if (mCodec->mDescription.reset) mCodec->mDescription.reset(&mCodec->mState);
  int result = mCodec->setPosition(0, position, TUNE_TIMEUNIT_PCM);
  mDecodePosition = static_cast<int>(std::min<uint32_t>(position, static_cast<uint32_t>(mDecodeLength)));
  return result;
}

int DSPCodec::decode(int16_t* out, unsigned frames) {
  const int channels = mWave.channels > 0 ? mWave.channels : 1;
  const uint32_t frameBytes = static_cast<uint32_t>(channels) * kFrameBytes16;
  auto silence = [&](unsigned from) {
    std::memset(out + static_cast<size_t>(from) * channels, 0,
                static_cast<size_t>(frames - from) * frameBytes);
  };
  if (hasFlags(kDSPFlagPending) || !mCodec || !mCodec->mFile) {
    silence(0);
    return TUNE_OK;
  }
  // A seek the channel asked for, or one made on the unit.
  const bool channelSeek = mChannel && mChannel->mSeekCount != mSeekCount && mChannel->mPendingPosition >= 0;
  if (channelSeek || mPendingPosition >= 0) {
    // A place the codec refuses leaves the decoding where it stood.
    seekSound(static_cast<uint32_t>(channelSeek ? mChannel->mPendingPosition : mPendingPosition));
    if (mChannel) {
      mSeekCount = mChannel->mSeekCount;
      mChannel->mPendingPosition = -1;
    }
    mPendingPosition = -1;
  }
  // A loop count the channel posted.
  if (mChannel && mChannel->mPostedLoopCount >= -1 && mChannel->mLoopCountChange != mLoopCountSeen) {
    mLoopCount = mChannel->mPostedLoopCount;
    mLoopCountSeen = mChannel->mLoopCountChange;
    mChannel->mPostedLoopCount = -2;
  }

  unsigned produced = 0;
  bool emptyLoop = false;
  mLastDecoded = 0;
  while (produced < frames) {
    // The channel's loop region is in frames of the whole sound (of the whole sentence for a
    // sentence): this run ends at its end when that lies in the current entry, or has been passed.
    bool looping = mChannel && (mChannel->mLoopMode & ChannelPlaybackRecord::kLoopNormal) &&
                   mLoopCount != 0 && mChannel->mLoopLength > 0;
    int64_t end = mDecodeLength;
    if (looping) {
      const int64_t loopEnd =
          static_cast<int64_t>(mChannel->mLoopStart) + mChannel->mLoopLength - sentenceEntryOffset();
      if (!mSentenceSound || loopEnd <= mDecodeLength) {
        end = std::clamp<int64_t>(loopEnd, 0, mDecodeLength);
      } else {
        looping = false;  // the loop ends in a later entry
      }
    }
    const int64_t left = end - mDecodePosition;
    unsigned gotFrames = 0;
    int result = TUNE_OK;
    if (left > 0) {
      const auto want = static_cast<unsigned>(std::min<int64_t>(frames - produced, left));
      uint32_t got = 0;
      result = mCodec->read(out + static_cast<size_t>(produced) * channels, want * frameBytes, &got);
      if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) {
        silence(produced);
        return result;
      }
      gotFrames = std::min(got / frameBytes, want);
      produced += gotFrames;
      mLastDecoded = produced;
      mDecodePosition += static_cast<int>(gotFrames);
    }
    const bool atEnd = mDecodePosition >= end || gotFrames == 0;
    if (!atEnd) continue;
    if (looping && !emptyLoop) {
      // A loop start the codec refuses (a damaged stretch) ends the sound at the loop's end, as a
      // read the codec fails ends it; the decoder stays there.
      const int turned = seekSound(mChannel->mLoopStart);
      if (turned != TUNE_OK) {
        silence(produced);
        return turned;
      }
      if (mLoopCount > 0) --mLoopCount;
      // A loop that yields nothing at all ends the sound instead of turning forever.
      emptyLoop = gotFrames == 0;
      continue;
    }
    if (mSentenceSound && nextSentenceEntry()) continue;
    silence(produced);
    return TUNE_ERR_FILE_EOF;
  }
  return TUNE_OK;
}

int64_t DSPCodec::sentenceEntryOffset() const {
  int64_t offset = 0;
  if (!mSentenceSound) return 0;
  for (int entry = 0; entry < mSentenceIndex && entry < mSentenceCount; ++entry)
    offset += mSentenceSound->mSentence[entry].length;
  return offset;
}

int DSPCodec::seekSound(uint32_t position) {
  const int stoodEntry = mSentenceIndex;
  SoundI* const stoodSound = mSound;
  const auto stood = static_cast<uint32_t>(mDecodePosition);
  int result = TUNE_OK;
  if (mSentenceSound) {
    // The entry that holds the position, and the position inside it.
    int entry = 0;
    while (entry + 1 < mSentenceCount && position >= mSentenceSound->mSentence[entry].length) {
      position -= mSentenceSound->mSentence[entry].length;
      ++entry;
    }
    if (entry != mSentenceIndex) result = aimAtSentenceEntry(entry);
  }
  if (result == TUNE_OK) result = seekCodec(position);
  if (result == TUNE_OK) return TUNE_OK;
  // Refused (a damaged stretch, or an entry without data): the decoder goes back to where it stood,
  // in the entry it stood in, and decodes on from there.
  if (mSentenceSound && (mSound != stoodSound || mSentenceIndex != stoodEntry)) {
    aimAtSentenceEntry(stoodEntry);
  }
  seekCodec(stood);
  return result;
}

bool DSPCodec::nextSentenceEntry() {
  const bool loops =
      mChannel && (mChannel->mLoopMode & ChannelPlaybackRecord::kLoopNormal) && mLoopCount != 0;
  int entry = mSentenceIndex;
  // Entries without data are skipped; a whole round without any ends the sound.
  for (int tries = 0; tries < mSentenceCount; ++tries) {
    if (++entry >= mSentenceCount) {
      if (!loops) return false;
      entry = 0;
      if (mLoopCount > 0) --mLoopCount;
    }
    if (aimAtSentenceEntry(entry) == TUNE_OK) return true;
  }
  return false;
}

bool DSPCodec::takesRingFormat(int format) const {
  return format == kResampleFormatPCM16 || DSPResampler::takesRingFormat(format);
}

int DSPCodec::fillBlock(void* slot, int* channelsOut, int, int, unsigned) {
  const int channels = mWave.channels > 0 ? mWave.channels : 1;
  *channelsOut = channels;
  const size_t samples = static_cast<size_t>(mBlockLength) * channels;
  const bool pcm16 = mDescription.mFormat == kResampleFormatPCM16;
  if (mEnded || !mScratch) {
    std::memset(slot, 0, samples * (pcm16 ? sizeof(int16_t) : sizeof(float)));
    return TUNE_OK;
  }
  // Decoding is the unit's own work (it has no inputs).
  const uint64_t start = profileNow();
  const int result = decode(mScratch, static_cast<unsigned>(mBlockLength));
  if (pcm16) {
    std::memcpy(slot, mScratch, samples * sizeof(int16_t));
  } else {
    auto* out = static_cast<float*>(slot);
    for (size_t i = 0; i < samples; ++i) out[i] = static_cast<float>(mScratch[i]) * (1.0f / 32768.0f);
  }
  profileCount(start);
  if (result == TUNE_OK) {
    mDecodedFrames += static_cast<uint64_t>(mBlockLength);
    return TUNE_OK;
  }
  // The sound ended (or failed) inside this block: the kernels may read up to its last real frame.
  mEnded = true;
  if (mRingEnd == -1) mRingEnd = mRingWrite ? mRingWrite : mRingLength;
  mDecodedFrames += mLastDecoded;
  return TUNE_OK;
}

int DSPCodec::read(float** out, int* outChannels, unsigned* length, int speakerMode, int numChannels,
                   unsigned tick) {
  if (mFinishTick <= tick) {
    setFlags(kDSPFlagFinished);
    if (out) *out = nullptr;
    if (outChannels) *outChannels = 0;
    return TUNE_OK;
  }
  clearFlags(kDSPFlagFinished | kDSPFlagIdle);
  if (mTick == tick || !length || !mSystem)
    return DSPResampler::read(out, outChannels, length, speakerMode, numChannels, tick);
  // A scheduled end or pause cuts the block: only the frames before it are decoded and read.
  const unsigned frames = std::min(*length, static_cast<unsigned>(mSystem->mDSPBlockSize));
  const BlockSchedule schedule =
      scheduleBlock(mSystem->getSampleClock(), frames, 0, mChannel ? mChannel->mEndTime : 0,
                    mChannel ? &mChannel->mPauseTime : nullptr);
  unsigned produced = schedule.frames;
  int result = DSPResampler::read(out, outChannels, &produced, speakerMode, numChannels, tick);
  *length = frames;
  if (result != TUNE_OK || !*out) return result;
  if (*outChannels <= 0) *outChannels = mWave.channels > 0 ? mWave.channels : 1;
  applyBlockSchedule(schedule, this, &mFinishTick, *out, frames, *outChannels, tick);
  const uint64_t largestStep = static_cast<uint64_t>(mBlockLength) << 32;
  mConsumed += (mStep > largestStep ? largestStep : mStep) * produced;
  // Once the kernels have read past the last decoded frame the sound is over.
  if (mEnded && (mConsumed >> 32) >= mDecodedFrames) {
    setFlags(kDSPFlagFinished);
    mFinishTick = tick;
  }
  return result;
}

}  // namespace TUNE
