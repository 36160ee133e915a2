// The DSP codec units and their pool: the pool's counts and hand-out rules, then compressed samples
// (IMA ADPCM and MPEG from banks, IMA ADPCM from a WAV file) decoded through a pool unit must equal
// the same sound decoded at load time, also across a loop, a seek, and out of the unit's ring at
// the mix rate.
#include "sound/dsp/tune_dsp_codec.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "sound/dsp/tune_dsp_codecpool.h"
#include "sound/dsp/tune_dsp_wavetable.h"
#include "sound/dsp/tune_resample_kernels.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

using namespace TUNE;  // NOLINT: the unit and sound names

const std::string kBanks = AL_IN_BUILD("fixtures/sound_banks/");
const std::string kWavs = AL_IN_BUILD("fixtures/sound_wav/");

class CodecUnitTest : public tunetest::SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    start();
  }
  void TearDown() override {
    for (SoundI* sound : mSounds) sound->release();
    SoundSystemTest::TearDown();
  }

  // A sound type other than 0 leaves the file to that type's codecs.
  SoundI* open(const std::string& path, uint32_t mode, int soundType = 0) {
    SoundI* sound = nullptr;
    TUNE_CREATESOUNDEXINFO only = tunetest::onlyCodec(soundType);
    EXPECT_EQ(mSystem->createSound(path.c_str(), mode, soundType ? &only : nullptr, &sound), TUNE_OK) << path;
    if (sound) mSounds.push_back(sound);
    return sound;
  }

  // Subsound `index` (or the sound) decoded at load time, as 16-bit samples.
  std::vector<int16_t> loadedPCM(const std::string& path, int index, int soundType = 0) {
    SoundI* sound = open(path, TUNE_DECODED_SAMPLE, soundType);
    if (!sound) return {};
    SoundI* sub = sound;
    if (sound->mNumSubSounds > 0) sound->getSubSound(index, &sub);
    auto* sample = static_cast<SampleSoftware*>(sub);
    std::vector<int16_t> pcm(sample->mLengthBytes / 2);
    std::memcpy(pcm.data(), sample->mData, pcm.size() * 2);
    return pcm;
  }

  DSPCodec* unitFor(int kind, SoundI* sound, int index) {
    DSPCodecPool* pool = DSPCodecPool::forKind(mSystem, kind);
    EXPECT_NE(pool, nullptr);
    DSPCodec* unit = nullptr;
    EXPECT_EQ(pool->alloc(&unit), TUNE_OK);
    if (!unit) return nullptr;
    EXPECT_EQ(unit->setSubsound(sound, index), TUNE_OK);
    unit->mChannel = &mRecord;
    return unit;
  }

  // Starts a unit at the output rate, as a channel would.
  void startAtMixRate(DSPCodec* unit) {
    unit->setFrequency(static_cast<float>(mSystem->getOutputRate()));
    EXPECT_EQ(unit->updateTreeLevel(0), TUNE_OK);
    unit->setFinished(false, false);
    unit->setFlags(kDSPFlagActive);
  }

  // Reads one stereo block of 256 frames at `tick` into `played`; false when no block came.
  bool readBlock(DSPCodec* unit, unsigned tick, std::vector<float>* played) {
    float* out = nullptr;
    int channels = 0;
    unsigned length = 256;
    EXPECT_EQ(unit->read(&out, &channels, &length, 2, 2, tick), TUNE_OK);
    if (!out) return false;
    EXPECT_EQ(channels, 2);
    EXPECT_EQ(length, 256u);
    played->insert(played->end(), out, out + length * 2);
    return true;
  }

  // A pool unit playing the sound at `path` (compressed) as the sentence `order`.
  DSPCodec* sentenceUnit(const std::string& path, int kind, std::vector<int> order) {
    SoundI* sound = open(path, TUNE_CREATECOMPRESSEDSAMPLE | TUNE_SOFTWARE_MIX);
    if (!sound) return nullptr;
    EXPECT_EQ(sound->setSubSoundSentence(order.data(), static_cast<int>(order.size())), TUNE_OK);
    DSPCodec* unit = nullptr;
    EXPECT_EQ(DSPCodecPool::forKind(mSystem, kind)->alloc(&unit), TUNE_OK);
    if (!unit) return nullptr;
    EXPECT_EQ(unit->setSound(sound), TUNE_OK);
    unit->mChannel = &mRecord;
    return unit;
  }

  std::vector<int16_t> decodeAll(DSPCodec* unit, size_t frames, int channels, int* result = nullptr) {
    std::vector<int16_t> out(frames * channels);
    const int got = unit->decode(out.data(), static_cast<unsigned>(frames));
    if (result) *result = got;
    return out;
  }

  ChannelPlaybackRecord mRecord;
  std::vector<SoundI*> mSounds;
};

TEST_F(CodecUnitTest, PoolCountsAndHandOut) {
  DSPCodecPool pool;
  EXPECT_EQ(pool.init(mSystem, kDSPCategoryCodecMPEG, 1152, 256), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(pool.init(mSystem, 3, 1152, 4), TUNE_ERR_FORMAT);
  ASSERT_EQ(pool.init(mSystem, kDSPCategoryCodecMPEG, 1152, 3), TUNE_OK);
  EXPECT_EQ(pool.init(mSystem, kDSPCategoryCodecMPEG, 1152, 3), TUNE_OK);
  EXPECT_EQ(pool.mNumUnits, 3);
  EXPECT_EQ(pool.init(mSystem, kDSPCategoryCodecMPEG, 1152, 4), TUNE_ERR_INTERNAL);
  DSPCodec* units[3] = {};
  for (DSPCodec*& unit : units) ASSERT_EQ(pool.alloc(&unit), TUNE_OK);
  DSPCodec* extra = nullptr;
  EXPECT_EQ(pool.alloc(&extra), 10);
  EXPECT_EQ(pool.areAnyFree(), 10);
  pool.free(units[1]);
  EXPECT_EQ(pool.areAnyFree(), TUNE_OK);
  ASSERT_EQ(pool.alloc(&extra), TUNE_OK);
  EXPECT_EQ(extra, units[1]);
  // A unit that plays is not handed out even when free.
  pool.free(extra);
  extra->setFinished(false, false);
  extra->clearFlags(kDSPFlagFinished);
  EXPECT_EQ(pool.areAnyFree(), 10);
  DSPCodec* playing = nullptr;
  EXPECT_EQ(pool.alloc(&playing), 10);
  EXPECT_EQ(playing, nullptr);
  EXPECT_EQ(extra->addInput(units[0], nullptr), 14);
  EXPECT_EQ(pool.close(), TUNE_OK);
}

struct DecodeCase {
  const char* file;
  int kind;
  int index;
  int channels;
  bool lengthEstimated = false;  // an MPEG file without a frame count: its length is an upper bound
  int soundType = 0;             // the codecs the file is left to (0: the probe decides)
};

class CodecUnitDecode : public CodecUnitTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(CodecUnitDecode, EqualsTheSoundDecodedAtLoad) {
  const DecodeCase& c = GetParam();
  const std::string path = c.file;
  std::vector<int16_t> want = loadedPCM(path, c.index, c.soundType);
  ASSERT_FALSE(want.empty());
  SoundI* sound = open(path, TUNE_CREATECOMPRESSEDSAMPLE, c.soundType);
  ASSERT_NE(sound, nullptr);
  DSPCodec* unit = unitFor(c.kind, sound, c.index);
  ASSERT_NE(unit, nullptr);
  ASSERT_EQ(unit->mWave.channels, c.channels);
  const size_t frames = unit->mDecodeLength;
  int result = 0;
  // Decoded in uneven pieces, as mix blocks would ask.
  std::vector<int16_t> got;
  for (size_t done = 0; done < frames;) {
    const size_t piece = std::min<size_t>(frames - done, 333);
    std::vector<int16_t> part = decodeAll(unit, piece, c.channels, &result);
    got.insert(got.end(), part.begin(), part.end());
    done += piece;
    if (result != TUNE_OK) break;
  }
  const size_t gotFrames = got.size() / c.channels;
  if (!c.lengthEstimated) {
    ASSERT_EQ(gotFrames, frames);
  }
  // Loaded samples of a bank come at the bank's largest channel count: compare channel by channel.
  const size_t loadedChannels = want.size() / frames;
  ASSERT_GE(loadedChannels, static_cast<size_t>(c.channels));
  // Every frame that carries sound comes out of the unit, equal to the loaded one.
  size_t soundFrames = frames;
  while (soundFrames > 0 && want[soundFrames * loadedChannels - 1] == 0 &&
         want[(soundFrames - 1) * loadedChannels] == 0) {
    --soundFrames;
  }
  ASSERT_GE(gotFrames, soundFrames);
  for (size_t f = 0; f < std::min(gotFrames, frames); ++f) {
    for (int ch = 0; ch < c.channels; ++ch) {
      ASSERT_EQ(got[f * c.channels + ch], want[f * loadedChannels + ch])
          << "frame " << f << " channel " << ch;
    }
  }
  // Past the end: silence and the end of data.
  std::vector<int16_t> after = decodeAll(unit, 100, c.channels, &result);
  EXPECT_EQ(result, TUNE_ERR_FILE_EOF);
  EXPECT_EQ(after, std::vector<int16_t>(100 * c.channels, 0));
}

INSTANTIATE_TEST_SUITE_P(Sources, CodecUnitDecode,
                         ::testing::Values(DecodeCase{AL_IN_BUILD("fixtures/sound_banks/ima_stereo.tsb"), 2, 0, 2},
                                           DecodeCase{AL_IN_BUILD("fixtures/sound_banks/ima.tsb"), 2, 0, 1},
                                           DecodeCase{AL_IN_BUILD("fixtures/sound_banks/mpeg.tsb"), 1, 1, 2},
                                           DecodeCase{AL_IN_BUILD("fixtures/sound_banks/mpeg_padded.tsb"), 1, 0, 2},
                                           DecodeCase{AL_IN_BUILD("fixtures/sound_wav/ima_stereo.wav"), 2, 0, 2},
                                           DecodeCase{AL_IN_BUILD("fixtures/sound_wav/ima_mono.wav"), 2, 0, 1},
                                           // More bytes of MPEG data than samples.
                                           DecodeCase{AL_IN_BUILD("fixtures/mpeg_audio/l3_16000_cbr_160.mp3"), 1, 0,
                                                      2, true, TUNE_SOUND_TYPE_MPEG}));

TEST_F(CodecUnitTest, LoopsAndSeeksFollowTheChannel) {
  const std::string path = kBanks + "ima_stereo.tsb";
  const std::vector<int16_t> whole = loadedPCM(path, 0);
  SoundI* sound = open(path, TUNE_CREATECOMPRESSEDSAMPLE);
  DSPCodec* unit = unitFor(kDSPCategoryCodecADPCM, sound, 0);
  ASSERT_NE(unit, nullptr);
  const size_t frames = unit->mDecodeLength;

  // Loop 100..299 once more, then on to the end.
  mRecord.mLoopMode = ChannelPlaybackRecord::kLoopNormal;
  mRecord.mLoopStart = 100;
  mRecord.mLoopLength = 200;
  mRecord.mPostedLoopCount = 1;
  mRecord.mLoopCountChange = 1;
  int result = 0;
  std::vector<int16_t> got = decodeAll(unit, 300 + frames - 100, 2, &result);
  std::vector<int16_t> want(whole.begin(), whole.begin() + 600);
  want.insert(want.end(), whole.begin() + 200, whole.end());
  EXPECT_EQ(got, want);
  EXPECT_EQ(mRecord.mPostedLoopCount, -2);

  // A seek the channel asks for lands at the next decode.
  mRecord.mLoopMode = 0x1;
  mRecord.mPendingPosition = 500;
  ++mRecord.mSeekCount;
  got = decodeAll(unit, 100, 2);
  EXPECT_EQ(got, std::vector<int16_t>(whole.begin() + 1000, whole.begin() + 1200));
  EXPECT_EQ(mRecord.mPendingPosition, -1);
}

TEST_F(CodecUnitTest, ASentencePlaysItsEntriesBackToBack) {
  const std::string path = kBanks + "mpeg.tsb";
  std::vector<int16_t> want = loadedPCM(path, 1);
  const std::vector<int16_t> first = loadedPCM(path, 0);
  want.insert(want.end(), first.begin(), first.end());
  DSPCodec* unit = sentenceUnit(path, kDSPCategoryCodecMPEG, {1, 0});
  ASSERT_NE(unit, nullptr);
  int result = 0;
  const std::vector<int16_t> got = decodeAll(unit, want.size() / 2, 2, &result);
  // The sentence ends with the last frame asked for: either answer is right.
  EXPECT_TRUE(result == TUNE_OK || result == TUNE_ERR_FILE_EOF) << result;
  EXPECT_EQ(got, want);
  decodeAll(unit, 10, 2, &result);
  EXPECT_EQ(result, TUNE_ERR_FILE_EOF);
}

// The channel's loop region is in frames of the whole sentence: 600..799 runs from the end of the
// first entry into the second.
TEST_F(CodecUnitTest, ALoopRegionSpansSentenceEntries) {
  const std::string path = kBanks + "ima_stereo.tsb";
  const std::vector<int16_t> once = loadedPCM(path, 0);
  ASSERT_EQ(once.size(), 1400u);  // 700 stereo frames
  DSPCodec* unit = sentenceUnit(path, kDSPCategoryCodecADPCM, {0, 0});
  ASSERT_NE(unit, nullptr);
  mRecord.mLoopMode = ChannelPlaybackRecord::kLoopNormal;
  mRecord.mLoopStart = 600;
  mRecord.mLoopLength = 200;
  mRecord.mPostedLoopCount = 1;
  mRecord.mLoopCountChange = 1;
  std::vector<int16_t> want;
  auto addFrames = [&](int from, int to) {
    for (int f = from; f < to; ++f) {
      want.push_back(once[(f % 700) * 2]);
      want.push_back(once[(f % 700) * 2 + 1]);
    }
  };
  addFrames(0, 800);
  addFrames(600, 1400);  // once more round the loop, then to the end
  int result = 0;
  EXPECT_EQ(decodeAll(unit, want.size() / 2, 2, &result), want);
  decodeAll(unit, 10, 2, &result);
  EXPECT_EQ(result, TUNE_ERR_FILE_EOF);
}

TEST_F(CodecUnitTest, TheRingPlaysTheDecodedFramesAtTheMixRate) {
  const std::string path = kBanks + "ima_stereo.tsb";
  const std::vector<int16_t> whole = loadedPCM(path, 0);
  SoundI* sound = open(path, TUNE_CREATECOMPRESSEDSAMPLE);
  DSPCodec* unit = unitFor(kDSPCategoryCodecADPCM, sound, 0);
  ASSERT_NE(unit, nullptr);
  startAtMixRate(unit);
  std::vector<float> played;
  bool finished = false;
  for (unsigned tick = 1; tick < 40 && !finished; ++tick) {
    if (!readBlock(unit, tick, &played)) break;
    finished = unit->hasFlags(kDSPFlagFinished);
  }
  EXPECT_TRUE(finished);
  ASSERT_GE(played.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    ASSERT_FLOAT_EQ(played[i], static_cast<float>(whole[i]) / 32768.0f) << "sample " << i;
  }
}

// A pool unit's ring holds the decoded 16-bit PCM as it is, half the bytes of float samples; the
// kernels read it as they read a sample's data, so what the unit plays is what float samples gave.
TEST_F(CodecUnitTest, TheRingHoldsTheDecoded16BitPCM) {
  const std::string path = kBanks + "ima_stereo.tsb";
  const std::vector<int16_t> whole = loadedPCM(path, 0);
  SoundI* sound = open(path, TUNE_CREATECOMPRESSEDSAMPLE);
  DSPCodec* unit = unitFor(kDSPCategoryCodecADPCM, sound, 0);
  ASSERT_NE(unit, nullptr);
  EXPECT_EQ(unit->mDescription.mFormat, kResampleFormatPCM16);
  startAtMixRate(unit);
  std::vector<float> played;
  ASSERT_TRUE(readBlock(unit, 1, &played));
  // Each block of the ring is one decoded block of the sound, sample for sample.
  const auto* ring = static_cast<const int16_t*>(static_cast<const void*>(unit->mRing));
  const size_t block = static_cast<size_t>(unit->mBlockLength) * 2;
  for (size_t slot = 0; slot < static_cast<size_t>(unit->mRingLength / unit->mBlockLength); ++slot) {
    bool found = false;
    for (size_t at = 0; !found && at + block <= whole.size(); at += block) {
      found = std::equal(ring + slot * block, ring + (slot + 1) * block, whole.data() + at);
    }
    EXPECT_TRUE(found) << "ring block " << slot;
  }
  for (size_t i = 0; i < played.size(); ++i) {
    ASSERT_EQ(played[i], static_cast<float>(whole[i]) / 32768.0f) << "sample " << i;
  }
}

// A scheduled end or pause on the sample clock cuts the block there. After a pause the unit goes on
// from the frame it stopped at; after an end it is finished.
TEST_F(CodecUnitTest, ScheduledEndAndPauseCutTheBlock) {
  const std::string path = kBanks + "ima_stereo.tsb";
  const std::vector<int16_t> whole = loadedPCM(path, 0);
  SoundI* sound = open(path, TUNE_CREATECOMPRESSEDSAMPLE);
  for (const bool pause : {false, true}) {
    SCOPED_TRACE(pause ? "pause" : "end");
    DSPCodec* unit = unitFor(kDSPCategoryCodecADPCM, sound, 0);
    ASSERT_NE(unit, nullptr);
    startAtMixRate(unit);
    // Nothing mixes here, so the clock stands still across the reads.
    const uint64_t cut = mSystem->getSampleClock() + 100;
    (pause ? mRecord.mPauseTime : mRecord.mEndTime) = cut;
    std::vector<float> played;
    for (unsigned tick = 1; tick <= 2; ++tick) {
      if (!readBlock(unit, tick, &played)) break;
      if (tick == 1) {
        EXPECT_EQ(unit->hasFlags(kDSPFlagFinished), !pause);
        EXPECT_EQ(unit->hasFlags(kDSPFlagActive), !pause);
        EXPECT_EQ(mRecord.mPauseTime, 0u);
      }
    }
    ASSERT_GE(played.size(), 512u);
    for (size_t i = 0; i < 512; ++i) {
      const float want = i < 200 ? static_cast<float>(whole[i]) / 32768.0f : 0.0f;
      ASSERT_FLOAT_EQ(played[i], want) << "sample " << i;
    }
    if (pause) {
      // The second block starts at the frame the pause held back.
      ASSERT_EQ(played.size(), 1024u);
      for (size_t i = 0; i < 512; ++i) {
        ASSERT_FLOAT_EQ(played[512 + i], static_cast<float>(whole[200 + i]) / 32768.0f) << "sample " << i;
      }
    } else {
      EXPECT_EQ(played.size(), 512u);  // finished: the next read hands back no block
    }
    mRecord.mEndTime = 0;
    unit->setFinished(true, false);
  }
}

}  // namespace
