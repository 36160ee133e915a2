// Subsounds and sentences of a sound opened from a bank: a sentence's length and loop region, its
// refusals, a streamed sentence played through the mixer, and subsounds moved between sounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_memorytracker.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"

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

// A streamed sentence played through the WAV writer, one mix block per update and one output frame
// per stream frame, against the entries' samples laid end to end.
class SentenceOutputTest : public tunetest::WavWriterTest {
 protected:
  static constexpr int kBlock = 1024;
  static constexpr int kOutputRate = 24000;

  void start() {
    ASSERT_EQ(TUNE_System_Init(mHandle, 32, TUNE_INIT_STREAMS_IN_UPDATE, mOutputPath.data()), TUNE_OK);
  }
  // Opens a bank as a stream whose ring is one mix block, far shorter than the sentence.
  SoundI* openStream(const std::string& path, unsigned mode) {
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.decodebuffersize = kBlock;
    EXPECT_EQ(TUNE_System_CreateStream(mHandle, path.c_str(), mode, &info, &mSound), TUNE_OK);
    SoundI* stream = nullptr;
    if (mSound) EXPECT_EQ(SoundI::validate(mSound, &stream), TUNE_OK);
    return stream;
  }
  // Plays the stream until it stops, then a block more; every sample written.
  std::vector<int16_t> playOut() {
    TUNE::Channel* channel = nullptr;
    EXPECT_EQ(TUNE_System_PlaySound(mHandle, -1, mSound, 1, &channel), TUNE_OK);
    EXPECT_EQ(TUNE_Channel_SetFrequency(channel, kOutputRate), TUNE_OK);
    EXPECT_EQ(TUNE_Channel_SetPaused(channel, 0), TUNE_OK);
    int playing = 1;
    for (int i = 0; i < 64 && playing; ++i) {
      update();
      if (TUNE_Channel_IsPlaying(channel, &playing) != TUNE_OK) playing = 0;
    }
    EXPECT_FALSE(playing) << "the stream never ended";
    update();
    return output();
  }
  void update() {
    mClock.advanceUs(1000000ull * kBlock / kOutputRate);
    ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
  }
  // Stereo frames [from, to) of the sentence made of `order`'s entries.
  static std::vector<int16_t> sentence(const std::vector<int>& order, uint32_t from, uint32_t to) {
    std::vector<int16_t> whole;
    for (int index : order) {
      const std::vector<uint8_t> bytes =
          tunetest::readWholeFile(kBanks + "pcm16_" + std::to_string(index) + ".pcm");
      for (size_t i = 0; i + 1 < bytes.size(); i += 2)
        whole.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
    }
    to = std::min<uint32_t>(to, static_cast<uint32_t>(whole.size() / 2));
    return std::vector<int16_t>(whole.begin() + 2 * from, whole.begin() + 2 * to);
  }
  // The output starts with `want` and is silent after it.
  static void expectPlayed(const std::vector<int16_t>& out, const std::vector<int16_t>& want) {
    ASSERT_GT(out.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) ASSERT_EQ(out[i], want[i]) << "frame " << i / 2;
    for (size_t i = want.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "frame " << i / 2;
  }

  TUNE::Sound* mSound = nullptr;
  tunetest::TestClock mClock{tunetest::TestClock::Mode::kAutomatic};
};

struct SentenceLoop {
  const char* name;
  uint32_t start;
  uint32_t end;  // inclusive
  int count;
};

class SentenceLoopTest : public SentenceOutputTest, public ::testing::WithParamInterface<SentenceLoop> {};

// The loop region is in positions of the whole sentence: the refill turns back at its end, in
// whichever entry that falls, to its start, in whichever entry that falls, once per loop counted,
// and then plays on to the sentence's end.
TEST_P(SentenceLoopTest, TheLoopRegionPlaysItsCountThenTheRest) {
  const SentenceLoop& c = GetParam();
  start();
  SoundI* stream = openStream(kBanks + "pcm16.tsb", TUNE_LOOP_NORMAL);
  ASSERT_NE(stream, nullptr);
  const std::vector<int> order = {1, 0, 1};  // 777, 1500 and 777 frames
  ASSERT_EQ(stream->setSubSoundSentence(order.data(), 3), TUNE_OK);
  ASSERT_EQ(stream->setLoopPoints(c.start, TUNE_TIMEUNIT_PCM, c.end, TUNE_TIMEUNIT_PCM), TUNE_OK);
  ASSERT_EQ(stream->setLoopCount(c.count), TUNE_OK);
  std::vector<int16_t> want = sentence(order, 0, c.end + 1);
  for (int i = 1; i < c.count; ++i) {
    const std::vector<int16_t> loop = sentence(order, c.start, c.end + 1);
    want.insert(want.end(), loop.begin(), loop.end());
  }
  const std::vector<int16_t> rest = sentence(order, c.start, 3054);
  want.insert(want.end(), rest.begin(), rest.end());
  expectPlayed(playOut(), want);
}

INSTANTIATE_TEST_SUITE_P(Regions, SentenceLoopTest,
                         ::testing::Values(SentenceLoop{"WithinTheMiddleEntry", 1000, 1999, 1},
                                           SentenceLoop{"AcrossEntries", 500, 2499, 2}),
                         [](const ::testing::TestParamInfo<SentenceLoop>& info) { return info.param.name; });

struct BankSentence {
  const char* name;
  std::vector<int> order;
  bool subsound;  // the one entry played as the bank's subsound rather than as a sentence
};

class BankSentenceTest : public SentenceOutputTest, public ::testing::WithParamInterface<BankSentence> {};

// A bank opened as a stream with the default decode buffer, its entries tones of their own (640,
// 333 and 1024 mono frames): a sentence played to its end through a channel gives each entry once,
// in order, and then silence, though the bank's first subsound alone is shorter than a mix block; a
// subsound played alone ends with its own data, though the bank's buffer is longer.
TEST_P(BankSentenceTest, EachEntryPlaysOnceInOrder) {
  const BankSentence& c = GetParam();
  start();
  ASSERT_EQ(
      TUNE_System_CreateStream(mHandle, (kBanks + "basic.tsb").c_str(), TUNE_LOOP_OFF, nullptr, &mSound),
      TUNE_OK);
  SoundI* stream = nullptr;
  ASSERT_EQ(SoundI::validate(mSound, &stream), TUNE_OK);
  if (c.subsound) {
    ASSERT_EQ(TUNE_Sound_GetSubSound(mSound, c.order[0], &mSound), TUNE_OK);
  } else {
    ASSERT_EQ(stream->setSubSoundSentence(c.order.data(), static_cast<int>(c.order.size())), TUNE_OK);
  }
  std::vector<int16_t> want;
  for (int index : c.order) {
    const std::vector<uint8_t> bytes =
        tunetest::readWholeFile(kBanks + "basic_" + std::to_string(index) + ".pcm");
    for (size_t i = 0; i + 1 < bytes.size(); i += 2)
      want.push_back(static_cast<int16_t>(bytes[i] | bytes[i + 1] << 8));
  }
  const std::vector<int16_t> out = playOut();
  ASSERT_GT(out.size() / 2, want.size());
  // The mono entries reach the left output through the centre pan's gain.
  const size_t peak =
      static_cast<size_t>(std::max_element(want.begin(), want.begin() + 64,
                                           [](int16_t a, int16_t b) { return std::abs(a) < std::abs(b); }) -
                          want.begin());
  const double gain = static_cast<double>(out[2 * peak]) / want[peak];
  ASSERT_GT(gain, 0.5);
  for (size_t i = 0; i < want.size(); ++i) ASSERT_NEAR(out[2 * i], gain * want[i], 2.0) << "frame " << i;
  for (size_t i = 2 * want.size(); i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "frame " << i / 2;
  // The channel ends with the sentence, not with the stream buffer past it.
  EXPECT_LE(out.size() / 2, want.size() + 2 * kBlock);
}

INSTANTIATE_TEST_SUITE_P(Orders, BankSentenceTest,
                         ::testing::Values(BankSentence{"InBankOrder", {0, 1, 2}, false},
                                           BankSentence{"LongestFirst", {2, 0, 1}, false},
                                           BankSentence{"OneSubsoundAlone", {1}, true}),
                         [](const ::testing::TestParamInfo<BankSentence>& info) { return info.param.name; });

// A sentence with nothing in any entry has nothing to play: its first fill answers that the sound
// has no subsound to play, where a looping one would otherwise go round the empty entries for ever.
// A play then ends at once, in silence.
TEST_F(SentenceOutputTest, ASentenceOfEmptyEntriesIsRefused) {
  start();
  std::vector<uint8_t> bank = tunetest::readWholeFile(kBanks + "pcm16.tsb");
  // Both sample headers (80 bytes each after the 48-byte main header) hold no frames and no bytes.
  for (size_t header : {48u, 128u}) {
    for (size_t i = header + 32; i < header + 40; ++i) bank[i] = 0;
  }
  const std::string path = tunetest::temporaryPath("empty_entries.tsb");
  tunetest::writeWholeFile(path, bank);
  mFiles.push_back(path);
  SoundI* stream = openStream(path, TUNE_LOOP_NORMAL);
  ASSERT_NE(stream, nullptr);
  const int order[] = {0, 1};
  EXPECT_EQ(stream->setSubSoundSentence(order, 2), TUNE_ERR_SUBSOUNDS);
  TUNE::Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, mSound, 0, &channel), TUNE_OK);
  update();
  int playing = 1;
  EXPECT_FALSE(TUNE_Channel_IsPlaying(channel, &playing) == TUNE_OK && playing);
  const std::vector<int16_t> out = output();
  EXPECT_EQ(out, std::vector<int16_t>(out.size(), 0));
}

// A device that loses its medium once, on the read of the block holding one byte of the file.
struct LosingDevice {
  std::atomic<long> lostAt{-1};  // read on the file thread too
};
LosingDevice gLosing;

TUNE_RESULT losingOpen(const char* name, int, unsigned* size, void** handle, void**) {
  FILE* f = std::fopen(name, "rb");
  if (!f) return TUNE_ERR_FILE_NOTFOUND;
  std::fseek(f, 0, SEEK_END);
  *size = static_cast<unsigned>(std::ftell(f));
  std::fseek(f, 0, SEEK_SET);
  *handle = f;
  return TUNE_OK;
}
TUNE_RESULT losingClose(void* handle, void*) {
  std::fclose(static_cast<FILE*>(handle));
  return TUNE_OK;
}
TUNE_RESULT losingRead(void* handle, void* buffer, unsigned size, unsigned* got, void*) {
  FILE* f = static_cast<FILE*>(handle);
  const long at = std::ftell(f);
  const long lost = gLosing.lostAt.load();
  if (lost >= at && lost < at + static_cast<long>(size)) {
    gLosing.lostAt = -1;
    *got = 0;
    return TUNE_ERR_FILE_DISKEJECTED;
  }
  *got = static_cast<unsigned>(std::fread(buffer, 1, size, f));
  return *got < size ? TUNE_ERR_FILE_EOF : TUNE_OK;
}
TUNE_RESULT losingSeek(void* handle, unsigned position, void*) {
  return std::fseek(static_cast<FILE*>(handle), position, SEEK_SET) == 0 ? TUNE_OK
                                                                         : TUNE_ERR_FILE_COULDNOTSEEK;
}

// The medium goes as the last entry starts (its first read goes back to the file's first block):
// that entry ends there as at the end of its data, and the stream ends with the sentence, in
// silence.
TEST_F(SentenceOutputTest, ALostMediumEndsTheEntryItHappensIn) {
  gLosing.lostAt = -1;
  ASSERT_EQ(TUNE_System_SetFileSystem(mHandle, losingOpen, losingClose, losingRead, losingSeek, nullptr,
                                      nullptr, 2048),
            TUNE_OK);
  // File blocks as small as the device's: going back to the first entry reads the device again.
  mSystem->mStreamBufferSize = 2048;
  start();
  SoundI* stream = openStream(kBanks + "pcm16.tsb", TUNE_LOOP_OFF);
  ASSERT_NE(stream, nullptr);
  const std::vector<int> order = {0, 1, 0};
  ASSERT_EQ(stream->setSubSoundSentence(order.data(), 3), TUNE_OK);
  const std::vector<uint8_t> bank = tunetest::readWholeFile(kBanks + "pcm16.tsb");
  gLosing.lostAt = 48 + static_cast<long>(tunetest::le32(bank, 8));  // subsound 0's first byte
  expectPlayed(playOut(), sentence({0, 1}, 0, 2277));
  EXPECT_EQ(gLosing.lostAt, -1) << "the medium was never lost";
}

}  // namespace
