// Subsounds and sentences of a sound opened from a bank: a sentence's length and loop region, its
// refusals, and subsounds moved between sounds.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_memorytracker.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

using TUNE::SoundI;

const std::string kBanks = AL_IN_BUILD("fixtures/sound_banks/");

class SubsoundTest : public tunetest::SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    start();
  }
  SoundI* open(const std::string& name, uint32_t mode) {
    SoundI* sound = nullptr;
    EXPECT_EQ(mSystem->createSound((kBanks + name).c_str(), mode, nullptr, &sound), TUNE_OK) << name;
    return sound;
  }
};

TEST_F(SubsoundTest, ASentenceIsItsEntriesBackToBack) {
  SoundI* bank = open("basic.tsb", TUNE_SOFTWARE_MIX);
  ASSERT_NE(bank, nullptr);
  const int order[] = {2, 0, 2};
  ASSERT_EQ(bank->setSubSoundSentence(order, 3), TUNE_OK);
  uint32_t length = 0;
  ASSERT_EQ(bank->getLength(&length, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(length, 1024u + 640u + 1024u);
  ASSERT_EQ(bank->getLength(&length, TUNE_TIMEUNIT_SENTENCE), TUNE_OK);
  EXPECT_EQ(length, 3u);
  uint32_t start = 1;
  uint32_t end = 0;
  ASSERT_EQ(bank->getLoopPoints(&start, TUNE_TIMEUNIT_PCM, &end, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 1024u + 640u + 1024u - 1);
  // Without a list: every subsound in order.
  ASSERT_EQ(bank->setSubSoundSentence(nullptr, 0), TUNE_OK);
  ASSERT_EQ(bank->getLength(&length, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(length, 640u + 333u + 1024u);
  EXPECT_EQ(bank->release(), TUNE_OK);
}

TEST_F(SubsoundTest, AStreamedSentencePlaysItsEntriesInOrder) {
  SoundI* bank = open("pcm16.tsb", TUNE_STREAMED | TUNE_LOOP_OFF);
  ASSERT_NE(bank, nullptr);
  const int order[] = {1, 0, 1};
  ASSERT_EQ(bank->setSubSoundSentence(order, 3), TUNE_OK);
  std::vector<uint8_t> want;
  for (int index : order) {
    const std::vector<uint8_t> part =
        tunetest::readWholeFile(kBanks + "pcm16_" + std::to_string(index) + ".pcm");
    want.insert(want.end(), part.begin(), part.end());
  }
  const std::vector<uint8_t> played = tunetest::playStream(static_cast<TUNE::Stream*>(bank));
  ASSERT_GE(played.size(), want.size());
  EXPECT_EQ(std::vector<uint8_t>(played.begin(), played.begin() + static_cast<ptrdiff_t>(want.size())), want);
  // The rest is silence: the sentence has ended.
  EXPECT_EQ(std::vector<uint8_t>(played.begin() + static_cast<ptrdiff_t>(want.size()), played.end()),
            std::vector<uint8_t>(played.size() - want.size(), 0));
  EXPECT_EQ(bank->release(), TUNE_OK);
}

// A streamed sentence takes and tells its place by entry: an entry's start, a place within the
// entry now playing, and the entry and subsound it stands in.
TEST_F(SubsoundTest, AStreamedSentenceSeeksAndTellsByEntry) {
  SoundI* bank = open("pcm16.tsb", TUNE_STREAMED | TUNE_LOOP_OFF);
  ASSERT_NE(bank, nullptr);
  const int order[] = {1, 0, 1};  // 777, 1500 and 777 stereo frames
  ASSERT_EQ(bank->setSubSoundSentence(order, 3), TUNE_OK);
  uint32_t handle = 0;
  ASSERT_EQ(mSystem->playSound(-1, bank, true, &handle), TUNE_OK);
  TUNE::ChannelI* channel = nullptr;
  ASSERT_EQ(TUNE::ChannelI::validate(handle, &channel), TUNE_OK);
  auto at = [channel](uint32_t unit) {
    uint32_t position = 12345;
    EXPECT_EQ(channel->getPosition(&position, unit), TUNE_OK) << "unit " << unit;
    return position;
  };
  ASSERT_EQ(channel->setPosition(1, TUNE_TIMEUNIT_SENTENCE), TUNE_OK);
  EXPECT_EQ(at(TUNE_TIMEUNIT_PCM), 777u);
  EXPECT_EQ(at(TUNE_TIMEUNIT_SENTENCE), 1u);
  EXPECT_EQ(at(TUNE_TIMEUNIT_SENTENCE_SUBSOUND), 0u);
  EXPECT_EQ(at(TUNE_TIMEUNIT_SENTENCE_PCM), 0u);
  ASSERT_EQ(channel->setPosition(100, TUNE_TIMEUNIT_SENTENCE_PCM), TUNE_OK);
  EXPECT_EQ(at(TUNE_TIMEUNIT_PCM), 877u);
  EXPECT_EQ(at(TUNE_TIMEUNIT_SENTENCE_PCM), 100u);
  EXPECT_EQ(at(TUNE_TIMEUNIT_SENTENCE_PCMBYTES), 400u);
  EXPECT_EQ(channel->setPosition(1500, TUNE_TIMEUNIT_SENTENCE_PCM), TUNE_ERR_INVALID_POSITION);
  EXPECT_EQ(channel->setPosition(3, TUNE_TIMEUNIT_SENTENCE), TUNE_ERR_INVALID_POSITION);
  ASSERT_EQ(channel->setPosition(2, TUNE_TIMEUNIT_SENTENCE), TUNE_OK);
  EXPECT_EQ(at(TUNE_TIMEUNIT_PCM), 2277u);
  EXPECT_EQ(at(TUNE_TIMEUNIT_SENTENCE_SUBSOUND), 1u);
  ASSERT_EQ(channel->stop(), TUNE_OK);
  EXPECT_EQ(bank->release(), TUNE_OK);
}

TEST_F(SubsoundTest, SentencesRefuseWhatCannotPlayTogether) {
  SoundI* bank = open("basic.tsb", TUNE_SOFTWARE_MIX);
  const int outside[] = {0, 3};
  EXPECT_EQ(bank->setSubSoundSentence(outside, 2), TUNE_ERR_INVALID_PARAM);
  const int empty[] = {0};
  EXPECT_EQ(bank->setSubSoundSentence(empty, 0), TUNE_ERR_INVALID_PARAM);
  SoundI* sub = nullptr;
  ASSERT_EQ(bank->getSubSound(0, &sub), TUNE_OK);
  EXPECT_EQ(sub->setSubSoundSentence(nullptr, 0), TUNE_ERR_SUBSOUNDS);
  EXPECT_EQ(bank->release(), TUNE_OK);

  // 16-bit and float samples in one sentence.
  SoundI* mixed = open("bigendian.tsb", TUNE_SOFTWARE_MIX);
  EXPECT_EQ(mixed->setSubSoundSentence(nullptr, 0), TUNE_ERR_FORMAT);
  EXPECT_EQ(mixed->release(), TUNE_OK);
}

// A bank's subsound stream plays through the bank stream's decoder and buffer: the two never play
// at once, so that no two refills share one decoder. Playing either (the bank as a sentence) stops
// the other.
TEST_F(SubsoundTest, ABankStreamAndItsSubsoundStreamPlayOneAtATime) {
  TUNE::Sound* bank = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, (kBanks + "pcm16.tsb").c_str(), TUNE_LOOP_NORMAL, nullptr, &bank),
            TUNE_OK);
  ASSERT_EQ(reinterpret_cast<SoundI*>(bank)->setSubSoundSentence(nullptr, 0), TUNE_OK);
  TUNE::Sound* sub = nullptr;
  ASSERT_EQ(TUNE_Sound_GetSubSound(bank, 1, &sub), TUNE_OK);
  ASSERT_NE(sub, nullptr);
  const auto playing = [](TUNE::Channel* channel) {
    int on = 0;
    return TUNE_Channel_IsPlaying(channel, &on) == TUNE_OK && on;
  };
  TUNE::Channel* first = nullptr;
  TUNE::Channel* second = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, bank, 0, &first), TUNE_OK);
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sub, 0, &second), TUNE_OK);
  EXPECT_FALSE(playing(first)) << "the bank stream plays on beside its subsound stream";
  EXPECT_TRUE(playing(second));
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, bank, 0, &first), TUNE_OK);
  EXPECT_FALSE(playing(second)) << "the subsound stream plays on beside its bank stream";
  EXPECT_TRUE(playing(first));
  EXPECT_EQ(TUNE_Sound_Release(bank), TUNE_OK);
}

TEST_F(SubsoundTest, SubsoundsMoveBetweenSounds) {
  SoundI* first = open("basic.tsb", TUNE_SOFTWARE_MIX);
  SoundI* second = open("loops.tsb", TUNE_SOFTWARE_MIX);
  SoundI* moving = nullptr;
  ASSERT_EQ(second->getSubSound(0, &moving), TUNE_OK);
  // Still the child of its bank.
  EXPECT_EQ(first->setSubSound(1, moving), TUNE_ERR_SUBSOUND_ALLOCATED);
  ASSERT_EQ(second->setSubSound(0, nullptr), TUNE_OK);
  SoundI* left = nullptr;
  ASSERT_EQ(first->getSubSound(1, &left), TUNE_OK);
  ASSERT_EQ(first->setSubSound(1, nullptr), TUNE_OK);
  ASSERT_EQ(first->setSubSound(1, moving), TUNE_OK);
  SoundI* now = nullptr;
  ASSERT_EQ(first->getSubSound(1, &now), TUNE_OK);
  EXPECT_EQ(now, moving);
  EXPECT_EQ(moving->mParent, first);
  // The one taken out is a sound of its own now.
  EXPECT_EQ(left->mParent, nullptr);
  EXPECT_EQ(left->release(), TUNE_OK);
  EXPECT_EQ(first->release(), TUNE_OK);
  EXPECT_EQ(second->release(), TUNE_OK);
}

TEST_F(SubsoundTest, MemoryReportsCountTheSoundItsSubsoundsAndTheCodecOnce) {
  SoundI* bank = open("sync.tsb", TUNE_SOFTWARE_MIX);
  uint32_t used = 0;
  uint32_t details[TUNE::MemoryTracker::kCounterCount] = {};
  ASSERT_EQ(bank->getMemoryInfo(0xFFFFFFFF, 0, &used, details), TUNE_OK);
  EXPECT_GT(used, 0u);
  // Three sound objects (the bank and two subsounds), three named and two plain sync points.
  const uint32_t soundKind = details[9];  // 0x200
  EXPECT_GE(soundKind, 3 * sizeof(SoundI));
  EXPECT_GT(details[21], 0u);  // 0x200000: sync points
  EXPECT_GT(details[7], 0u);   // 0x80: the codec
  // A second report gives the same figure: the codec is not counted twice.
  uint32_t again = 0;
  ASSERT_EQ(bank->getMemoryInfo(0xFFFFFFFF, 0, &again, nullptr), TUNE_OK);
  EXPECT_EQ(again, used);
  EXPECT_EQ(bank->release(), TUNE_OK);
}

TEST_F(SubsoundTest, MusicCallsNeedAMusicCodec) {
  SoundI* bank = open("pcm16.tsb", TUNE_SOFTWARE_MIX);
  int channels = 0;
  float speed = 1.0f;
  EXPECT_EQ(bank->getMusicNumChannels(&channels), TUNE_ERR_FORMAT);
  EXPECT_EQ(bank->setMusicSpeed(2.0f), TUNE_ERR_FORMAT);
  EXPECT_EQ(bank->getMusicSpeed(&speed), TUNE_ERR_FORMAT);
  EXPECT_EQ(speed, 0.0f);
  EXPECT_EQ(bank->getMusicSpeed(nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(bank->release(), TUNE_OK);
}

}  // namespace
