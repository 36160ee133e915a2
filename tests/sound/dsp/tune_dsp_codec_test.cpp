// The DSP codec units and their pool: the pool's counts and hand-out rules, then compressed samples
// (IMA ADPCM and MPEG from banks, IMA ADPCM from a WAV file) decoded through a pool unit must equal
// the same sound decoded at load time, also across a loop, a seek, and out of the unit's ring at
// the mix rate.
#include "sound/dsp/tune_dsp_codec.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "sound/dsp/tune_dsp_codecpool.h"
#include "sound/dsp/tune_dsp_wavetable.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

using namespace TUNE;  // NOLINT: the unit and sound names

const std::string kBanks = AL_FIXTURE_DIR "/sound_banks/";
const std::string kWavs = AL_FIXTURE_DIR "/sound_wav/";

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

  SoundI* open(const std::string& path, uint32_t mode) {
    SoundI* sound = nullptr;
    EXPECT_EQ(mSystem->createSound(path.c_str(), mode, nullptr, &sound), TUNE_OK) << path;
    if (sound) mSounds.push_back(sound);
    return sound;
  }

  // Subsound `index` (or the sound) decoded at load time, as 16-bit samples.
  std::vector<int16_t> loadedPCM(const std::string& path, int index) {
    SoundI* sound = open(path, TUNE_DECODED_SAMPLE);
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
  EXPECT_EQ(extra->addInput(units[0], nullptr), 14);
  EXPECT_EQ(pool.close(), TUNE_OK);
}

struct DecodeCase {
  const char* file;
  int kind;
  int index;
  int channels;
};

class CodecUnitDecode : public CodecUnitTest, public ::testing::WithParamInterface<DecodeCase> {};

TEST_P(CodecUnitDecode, EqualsTheSoundDecodedAtLoad) {
  const DecodeCase& c = GetParam();
  const std::string path = c.file;
  std::vector<int16_t> want = loadedPCM(path, c.index);
  ASSERT_FALSE(want.empty());
  SoundI* sound = open(path, TUNE_CREATECOMPRESSEDSAMPLE);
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
  ASSERT_EQ(got.size(), frames * c.channels);
  // Loaded samples of a bank come at the bank's largest channel count: compare channel by channel.
  const size_t loadedChannels = want.size() / frames;
  ASSERT_GE(loadedChannels, static_cast<size_t>(c.channels));
  for (size_t f = 0; f < frames; ++f) {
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
                         ::testing::Values(DecodeCase{AL_FIXTURE_DIR "/sound_banks/ima_stereo.tsb", 2, 0, 2},
                                           DecodeCase{AL_FIXTURE_DIR "/sound_banks/ima.tsb", 2, 0, 1},
                                           DecodeCase{AL_FIXTURE_DIR "/sound_banks/mpeg.tsb", 1, 1, 2},
                                           DecodeCase{AL_FIXTURE_DIR "/sound_banks/mpeg_padded.tsb", 1, 0, 2},
                                           DecodeCase{AL_FIXTURE_DIR "/sound_wav/ima_stereo.wav", 2, 0, 2},
                                           DecodeCase{AL_FIXTURE_DIR "/sound_wav/ima_mono.wav", 2, 0, 1}));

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
  SoundI* sound = open(path, TUNE_CREATECOMPRESSEDSAMPLE | TUNE_SOFTWARE_MIX);
  const int order[] = {1, 0};
  ASSERT_EQ(sound->setSubSoundSentence(order, 2), TUNE_OK);
  DSPCodecPool* pool = DSPCodecPool::forKind(mSystem, kDSPCategoryCodecMPEG);
  DSPCodec* unit = nullptr;
  ASSERT_EQ(pool->alloc(&unit), TUNE_OK);
  ASSERT_EQ(unit->setSound(sound), TUNE_OK);
  unit->mChannel = &mRecord;
  int result = 0;
  const std::vector<int16_t> got = decodeAll(unit, want.size() / 2, 2, &result);
  // The sentence ends with the last frame asked for: either answer is right.
  EXPECT_TRUE(result == TUNE_OK || result == TUNE_ERR_FILE_EOF) << result;
  EXPECT_EQ(got, want);
  decodeAll(unit, 10, 2, &result);
  EXPECT_EQ(result, TUNE_ERR_FILE_EOF);
}

TEST_F(CodecUnitTest, TheRingPlaysTheDecodedFramesAtTheMixRate) {
  const std::string path = kBanks + "ima_stereo.tsb";
  const std::vector<int16_t> whole = loadedPCM(path, 0);
  SoundI* sound = open(path, TUNE_CREATECOMPRESSEDSAMPLE);
  DSPCodec* unit = unitFor(kDSPCategoryCodecADPCM, sound, 0);
  ASSERT_NE(unit, nullptr);
  unit->setFrequency(static_cast<float>(mSystem->getOutputRate()));
  ASSERT_EQ(unit->updateTreeLevel(0), TUNE_OK);
  unit->setFinished(false, false);
  unit->setFlags(kDSPFlagActive);
  std::vector<float> played;
  bool finished = false;
  for (unsigned tick = 1; tick < 40 && !finished; ++tick) {
    float* out = nullptr;
    int channels = 0;
    unsigned length = 256;
    ASSERT_EQ(unit->read(&out, &channels, &length, 2, 2, tick), TUNE_OK);
    if (!out) break;
    ASSERT_EQ(channels, 2);
    played.insert(played.end(), out, out + length * 2);
    finished = unit->hasFlags(kDSPFlagFinished);
  }
  EXPECT_TRUE(finished);
  ASSERT_GE(played.size(), whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    ASSERT_FLOAT_EQ(played[i], static_cast<float>(whole[i]) / 32768.0f) << "sample " << i;
  }
}

}  // namespace
