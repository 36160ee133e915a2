// The sound bank reader against banks written by tools/tsb_pack.py: every subsound of every bank,
// loaded as a sample and read from an open-only sound, must equal the PCM the packer put in (IMA
// ADPCM as the packer's own decoder gets it back; MPEG as the MPEG codec decodes the source file).
// Then loop points, defaults, sync points, the shared header cache, and banks that lie.
#include "sound/codecs/tune_codec_tsb.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_memory.h"
#include "sound/core/tune_os_memory.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

using namespace TUNE;  // NOLINT: the sound formats
using TUNE::SampleSoftware;
using TUNE::SoundI;

const std::string kFolder = AL_IN_BUILD("fixtures/sound_banks/");

struct Expected {
  int index = 0;
  int channels = 0;
  int rate = 0;
  uint32_t length = 0;
  int format = 0;
  std::string source;  // a .pcm file, or "mpeg:<file>"
};

std::vector<Expected> expectations(const std::string& bank) {
  std::vector<Expected> out;
  std::ifstream list(kFolder + bank + ".expect");
  Expected e;
  while (list >> e.index >> e.channels >> e.rate >> e.length >> e.format >> e.source) out.push_back(e);
  return out;
}

class BankTest : public tunetest::SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    start();
  }

  TUNE_RESULT open(const std::string& bank, uint32_t mode, SoundI** sound) {
    return mSystem->createSound((kFolder + bank).c_str(), mode, nullptr, sound);
  }

  // The PCM a sound file decodes to through the system (the MPEG codec for .mp2/.mp3).
  std::vector<uint8_t> decodeFile(const std::string& name) {
    SoundI* sound = nullptr;
    TUNE_CREATESOUNDEXINFO mpeg = tunetest::onlyCodec(TUNE::TUNE_SOUND_TYPE_MPEG);
    EXPECT_EQ(mSystem->createSound((kFolder + name).c_str(), TUNE_DECODED_SAMPLE, &mpeg, &sound), TUNE_OK);
    if (!sound) return {};
    auto* sample = static_cast<SampleSoftware*>(sound);
    std::vector<uint8_t> pcm(sample->mData, sample->mData + sample->mLengthBytes);
    sound->release();
    return pcm;
  }

  std::vector<uint8_t> expectedPCM(const Expected& e) {
    if (e.source.rfind("mpeg:", 0) == 0) return decodeFile(e.source.substr(5));
    return tunetest::readWholeFile(kFolder + e.source);
  }
};

class EveryBank : public BankTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(EveryBank, SubsoundsEqualTheirSource) {
  const std::string bank = GetParam();
  const std::vector<Expected> expected = expectations(bank);
  ASSERT_FALSE(expected.empty()) << bank;

  SoundI* loaded = nullptr;
  ASSERT_EQ(open(bank + ".tsb", TUNE_DECODED_SAMPLE, &loaded), TUNE_OK);
  SoundI* openOnly = nullptr;
  ASSERT_EQ(open(bank + ".tsb", TUNE_DECODED_SAMPLE | TUNE_OPENONLY, &openOnly), TUNE_OK);
  int count = 0;
  ASSERT_EQ(loaded->getNumSubSounds(&count), TUNE_OK);
  ASSERT_EQ(count, static_cast<int>(expected.size()));

  for (const Expected& e : expected) {
    SCOPED_TRACE(bank + " subsound " + std::to_string(e.index));
    const std::vector<uint8_t> want = expectedPCM(e);
    SoundI* sub = nullptr;
    ASSERT_EQ(loaded->getSubSound(e.index, &sub), TUNE_OK);
    ASSERT_NE(sub, nullptr);
    int format = 0;
    int channels = 0;
    ASSERT_EQ(sub->getFormat(nullptr, &format, &channels, nullptr), TUNE_OK);
    const int wantFormat = e.format == TUNE_SOUND_FORMAT_MPEG ? TUNE_SOUND_FORMAT_PCM16 : e.format;
    EXPECT_EQ(format, wantFormat);
    EXPECT_EQ(channels, e.channels);
    EXPECT_EQ(sub->mDefaultFrequency, static_cast<float>(e.rate));
    EXPECT_EQ(sub->mLength, e.length);
    auto* sample = static_cast<SampleSoftware*>(sub);
    const size_t bytes = std::min<size_t>(want.size(), sample->mLengthBytes);
    ASSERT_GT(bytes, 0u);
    // A looping sample carries guard frames after its loop end: compare what lies before them.
    size_t compared = bytes;
    if (sub->mMode & (TUNE_LOOP_NORMAL | TUNE_LOOP_BIDI)) {
      compared =
          std::min<size_t>(bytes, TUNE::samplesToBytes(format, sub->mLoopStart + sub->mLoopLength, channels));
    }
    EXPECT_EQ(std::memcmp(sample->mData, want.data(), compared), 0);
    if (e.format != TUNE_SOUND_FORMAT_MPEG) {
      EXPECT_EQ(sample->mLengthBytes, want.size());
    }

    // The same data read on demand from the sound that kept its file.
    SoundI* onDemand = nullptr;
    ASSERT_EQ(openOnly->getSubSound(e.index, &onDemand), TUNE_OK);
    ASSERT_EQ(onDemand->seekData(0), TUNE_OK);
    std::vector<uint8_t> read(bytes);
    uint32_t got = 0;
    const TUNE_RESULT result = onDemand->readData(read.data(), static_cast<uint32_t>(bytes), &got);
    EXPECT_TRUE(result == TUNE_OK || result == TUNE_ERR_FILE_EOF) << result;
    ASSERT_EQ(got, bytes);
    EXPECT_EQ(read, std::vector<uint8_t>(want.begin(), want.begin() + static_cast<ptrdiff_t>(bytes)));
  }
  EXPECT_EQ(loaded->release(), TUNE_OK);
  EXPECT_EQ(openOnly->release(), TUNE_OK);

  // And as a stream (not looping), one subsound after the other; a subsound whose format does not
  // fit the stream's buffer is refused.
  SoundI* stream = nullptr;
  ASSERT_EQ(open(bank + ".tsb", TUNE_STREAMED | TUNE_LOOP_OFF, &stream), TUNE_OK);
  for (const Expected& e : expected) {
    SCOPED_TRACE(bank + " streamed subsound " + std::to_string(e.index));
    SoundI* sub = nullptr;
    if (e.format != expected[0].format) {
      EXPECT_EQ(stream->getSubSound(e.index, &sub), TUNE_ERR_FORMAT);
      continue;
    }
    ASSERT_EQ(stream->getSubSound(e.index, &sub), TUNE_OK);
    const std::vector<uint8_t> want = expectedPCM(e);
    const std::vector<uint8_t> played = tunetest::playStream(static_cast<TUNE::Stream*>(sub));
    const size_t bytes =
        std::min<size_t>(want.size(), TUNE::samplesToBytes(sub->mFormat, sub->mLength, sub->mChannels));
    ASSERT_GE(played.size(), bytes);
    EXPECT_EQ(std::memcmp(played.data(), want.data(), bytes), 0);
  }
  EXPECT_EQ(stream->release(), TUNE_OK);
}

INSTANTIATE_TEST_SUITE_P(Banks, EveryBank,
                         ::testing::Values("pcm16", "loops", "pcm8", "basic", "reuse", "escape", "mixed",
                                           "ima", "ima_stereo", "sync", "shared", "bigendian", "oldversion",
                                           "mpeg", "mpeg2", "mpeg_padded"));

TEST_F(BankTest, AStreamPlaysEachSubsoundItIsAskedFor) {
  SoundI* bank = nullptr;
  ASSERT_EQ(open("pcm16.tsb", TUNE_STREAMED, &bank), TUNE_OK);
  ASSERT_TRUE(bank->isStream());
  for (const Expected& e : {expectations("pcm16")[1], expectations("pcm16")[0], expectations("pcm16")[1]}) {
    SCOPED_TRACE(e.index);
    SoundI* sub = nullptr;
    ASSERT_EQ(bank->getSubSound(e.index, &sub), TUNE_OK);
    ASSERT_NE(sub, nullptr);
    EXPECT_EQ(sub->mLength, e.length);
    EXPECT_EQ(sub->mDefaultFrequency, static_cast<float>(e.rate));
    char name[32] = {};
    sub->getName(name, sizeof(name));
    EXPECT_STREQ(name, e.index == 0 ? "stereo" : "mono");
    const std::vector<uint8_t> want = tunetest::readWholeFile(kFolder + e.source);
    const std::vector<uint8_t> played = tunetest::playStream(static_cast<TUNE::Stream*>(sub));
    ASSERT_GE(played.size(), want.size());
    EXPECT_EQ(std::vector<uint8_t>(played.begin(), played.begin() + static_cast<ptrdiff_t>(want.size())),
              want);
    // Every subsound is a sound of its own for the public calls.
    SoundI* found = nullptr;
    EXPECT_EQ(SoundI::validate(sub->handle(), &found), TUNE_OK);
  }
  EXPECT_EQ(bank->release(), TUNE_OK);
}

TEST_F(BankTest, ANonBlockingStreamSwitchesSubsoundsOnItsThread) {
  SoundI* bank = nullptr;
  ASSERT_EQ(open("pcm16.tsb", TUNE_STREAMED | TUNE_NONBLOCKING | TUNE_LOOP_OFF, &bank), TUNE_OK);
  auto waitReady = [](SoundI* sound) {
    for (int i = 0; i < 500 && sound->mOpenState.load() != TUNE_OPENSTATE_READY; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return sound->mOpenState.load();
  };
  ASSERT_EQ(waitReady(bank), TUNE_OPENSTATE_READY);
  const Expected e = expectations("pcm16")[1];
  SoundI* sub = nullptr;
  ASSERT_EQ(bank->getSubSound(e.index, &sub), TUNE_OK);
  ASSERT_NE(sub, nullptr);
  ASSERT_EQ(waitReady(sub), TUNE_OPENSTATE_READY);
  EXPECT_EQ(bank->mOpenState.load(), TUNE_OPENSTATE_READY);
  EXPECT_EQ(sub->mLength, e.length);
  const std::vector<uint8_t> want = tunetest::readWholeFile(kFolder + e.source);
  const std::vector<uint8_t> played = tunetest::playStream(static_cast<TUNE::Stream*>(sub));
  ASSERT_GE(played.size(), want.size());
  EXPECT_EQ(std::vector<uint8_t>(played.begin(), played.begin() + static_cast<ptrdiff_t>(want.size())), want);
  EXPECT_EQ(bank->release(), TUNE_OK);
}

TEST_F(BankTest, LoopPointsAndDefaultsComeFromTheHeaders) {
  SoundI* bank = nullptr;
  ASSERT_EQ(open("loops.tsb", 0, &bank), TUNE_OK);
  SoundI* looped = nullptr;
  SoundI* whole = nullptr;
  ASSERT_EQ(bank->getSubSound(0, &looped), TUNE_OK);
  ASSERT_EQ(bank->getSubSound(1, &whole), TUNE_OK);
  uint32_t start = 0;
  uint32_t end = 0;
  ASSERT_EQ(looped->getLoopPoints(&start, TUNE_TIMEUNIT_PCM, &end, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(start, 100u);
  EXPECT_EQ(end, 499u);
  EXPECT_TRUE(looped->mMode & TUNE_LOOP_NORMAL);
  // Loop end 0 with loop start 0: the whole sample.
  ASSERT_EQ(whole->getLoopPoints(&start, TUNE_TIMEUNIT_PCM, &end, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(start, 0u);
  EXPECT_EQ(end, 599u);
  char name[32] = {};
  ASSERT_EQ(whole->getName(name, sizeof(name)), TUNE_OK);
  EXPECT_STREQ(name, "whole");
  float frequency = 0;
  float volume = 0;
  float pan = 0;
  int priority = 0;
  ASSERT_EQ(whole->getDefaults(&frequency, &volume, &pan, &priority), TUNE_OK);
  EXPECT_EQ(frequency, 22050.0f);
  EXPECT_EQ(volume, 0.0f);
  EXPECT_EQ(pan, -1.0f);
  EXPECT_EQ(priority, 200);
  ASSERT_EQ(looped->getDefaults(nullptr, &volume, &pan, nullptr), TUNE_OK);
  EXPECT_EQ(volume, 1.0f);
  EXPECT_EQ(pan, 0.0f);
  EXPECT_EQ(bank->release(), TUNE_OK);
}

// An MPEG sample kept compressed (as the game opens its banks) loops back to the start of a
// 576-sample granule; decoded, it loops where its header says.
TEST_F(BankTest, ACompressedMpegSampleLoopsFromAGranuleStart) {
  constexpr unsigned kGameBankMode = 0x0A000200;  // tags ignored, no name kept, compressed sample
  const std::string bank = kFolder + "mpeg_loop.tsb";
  struct Case {
    unsigned mode;
    unsigned start;
  };
  for (const Case& c : {Case{kGameBankMode, 576}, Case{TUNE_CREATECOMPRESSEDSAMPLE, 576}, Case{0, 1000}}) {
    SCOPED_TRACE(c.mode);
    TUNE::Sound* sound = nullptr;
    ASSERT_EQ(TUNE_System_CreateSound(mHandle, bank.c_str(), c.mode, nullptr, &sound), TUNE_OK);
    TUNE::Sound* looping = nullptr;
    ASSERT_EQ(TUNE_Sound_GetSubSound(sound, 0, &looping), TUNE_OK);
    SoundI* sub = nullptr;
    ASSERT_EQ(SoundI::validate(looping, &sub), TUNE_OK);
    uint32_t start = 0;
    uint32_t end = 0;
    ASSERT_EQ(sub->getLoopPoints(&start, TUNE_TIMEUNIT_PCM, &end, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, 5000u);
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

// An MPEG sample under a basic header stays compressed only with software mixing: asked for by the
// caller, or the placement its bank's first sample gives it. A caller that asks for neither mixing
// leaves it to that placement, whatever the system would choose; one that is not kept compressed is
// decoded whole.
TEST_F(BankTest, ABasicMpegSampleStaysCompressedWithSoftwareMixingAskedOrPlaced) {
  struct Case {
    const char* bank;
    unsigned mode;
    bool compressed;
  };
  for (const Case& c : {Case{"mpeg_basic", TUNE_CREATECOMPRESSEDSAMPLE, true},
                        Case{"mpeg_basic_hardware", TUNE_CREATECOMPRESSEDSAMPLE, false},
                        Case{"mpeg_basic_hardware", TUNE_CREATECOMPRESSEDSAMPLE | TUNE_SOFTWARE_MIX, true}}) {
    SCOPED_TRACE(testing::Message() << c.bank << ", mode " << std::hex << c.mode);
    TUNE::Sound* sound = nullptr;
    ASSERT_EQ(TUNE_System_CreateSound(mHandle, (kFolder + c.bank + ".tsb").c_str(), c.mode, nullptr, &sound),
              TUNE_OK);
    TUNE::Sound* basic = nullptr;
    ASSERT_EQ(TUNE_Sound_GetSubSound(sound, 1, &basic), TUNE_OK);
    unsigned mode = 0;
    ASSERT_EQ(TUNE_Sound_GetMode(basic, &mode), TUNE_OK);
    EXPECT_EQ((mode & TUNE_CREATECOMPRESSEDSAMPLE) != 0, c.compressed);
    if (!c.compressed) {
      const auto* sample = reinterpret_cast<const SampleSoftware*>(basic);
      const std::vector<uint8_t> want = decodeFile("layer3.mp3");
      ASSERT_EQ(sample->mLengthBytes, want.size());
      EXPECT_EQ(std::memcmp(sample->mData, want.data(), want.size()), 0);
    }
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

// An inclusion list as long as the subsound count exposes the samples it names, in the bank's
// order whatever the list's.
TEST_F(BankTest, AnInclusionListExposesItsSamplesInTheBanksOrder) {
  const std::vector<Expected> samples = expectations("escape");
  ASSERT_EQ(samples.size(), 3u);
  const char* const kNames[] = {"before", "escaped", "after"};
  struct Case {
    std::vector<int> list;
    std::vector<int> exposed;  // the bank's sample behind each subsound
  };
  const Case cases[] = {
      {{2, 0}, {0, 2}},
      {{0, 2}, {0, 2}},
      {{1, 2, 0}, {0, 1, 2}},
  };
  for (const Case& c : cases) {
    std::vector<int> list = c.list;
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.numsubsounds = static_cast<int>(list.size());
    info.inclusionlist = list.data();
    info.inclusionlistnum = static_cast<int>(list.size());
    TUNE::Sound* sound = nullptr;
    ASSERT_EQ(TUNE_System_CreateSound(mHandle, (kFolder + "escape.tsb").c_str(), 0, &info, &sound), TUNE_OK);
    for (size_t i = 0; i < c.exposed.size(); ++i) {
      SCOPED_TRACE(std::to_string(c.list.front()) + "... listed, subsound " + std::to_string(i));
      const Expected& e = samples[static_cast<size_t>(c.exposed[i])];
      TUNE::Sound* handle = nullptr;
      ASSERT_EQ(TUNE_Sound_GetSubSound(sound, static_cast<int>(i), &handle), TUNE_OK);
      SoundI* sub = nullptr;
      ASSERT_EQ(SoundI::validate(handle, &sub), TUNE_OK);
      char name[32] = {};
      ASSERT_EQ(sub->getName(name, sizeof(name)), TUNE_OK);
      EXPECT_STREQ(name, kNames[e.index]);
      // The data is that sample's own.
      const std::vector<uint8_t> want = tunetest::readWholeFile(kFolder + e.source);
      unsigned bytes = 0;
      ASSERT_EQ(TUNE_Sound_GetLength(handle, &bytes, TUNE_TIMEUNIT_PCMBYTES), TUNE_OK);
      ASSERT_EQ(bytes, want.size());
      EXPECT_EQ(std::memcmp(static_cast<SampleSoftware*>(sub)->mData, want.data(), want.size()), 0);
    }
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

TEST_F(BankTest, SyncPointsAreSortedWithTheirNames) {
  SoundI* bank = nullptr;
  ASSERT_EQ(open("sync.tsb", 0, &bank), TUNE_OK);
  SoundI* named = nullptr;
  SoundI* bare = nullptr;
  ASSERT_EQ(bank->getSubSound(0, &named), TUNE_OK);
  ASSERT_EQ(bank->getSubSound(1, &bare), TUNE_OK);
  const struct {
    uint32_t offset;
    const char* name;
  } want[] = {{100, "early"}, {1500, "late"}, {1500, "late two"}};
  int count = 0;
  ASSERT_EQ(named->getNumSyncPoints(&count), TUNE_OK);
  ASSERT_EQ(count, 3);
  for (int i = 0; i < count; ++i) {
    TUNE::SyncPoint* point = nullptr;
    ASSERT_EQ(named->getSyncPoint(i, &point), TUNE_OK);
    char name[64] = {};
    uint32_t offset = 0;
    ASSERT_EQ(named->getSyncPointInfo(point, name, sizeof(name), &offset, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_EQ(offset, want[i].offset);
    EXPECT_STREQ(name, want[i].name);
  }
  ASSERT_EQ(bare->getNumSyncPoints(&count), TUNE_OK);
  EXPECT_EQ(count, 2);
  EXPECT_EQ(bank->release(), TUNE_OK);
}

TEST_F(BankTest, RefusedBanksLetTheProbeAnswer) {
  SoundI* sound = nullptr;
  // An older bank generation is not this reader's: no codec takes it.
  EXPECT_EQ(open("tsb3.tsb", 0, &sound), TUNE_ERR_FORMAT);
  EXPECT_EQ(sound, nullptr);
  // A size escape whose 32-bit size is below 65535.
  EXPECT_EQ(open("badescape.tsb", 0, &sound), TUNE_ERR_UNSUPPORTED);
  EXPECT_EQ(sound, nullptr);
}

// Writes a bank with changes and opens it.
class CraftedBank : public BankTest {
 protected:
  // Opens the bytes as a bank; `check`, when given, sees the bank opened.
  TUNE_RESULT openPatched(const std::vector<uint8_t>& bytes, uint32_t mode = 0,
                          const std::function<void(SoundI*)>& check = {}) {
    const std::string path = tunetest::temporaryPath("crafted.tsb");
    tunetest::writeWholeFile(path, bytes);
    SoundI* sound = nullptr;
    const TUNE_RESULT result = mSystem->createSound(path.c_str(), mode, nullptr, &sound);
    if (sound) {
      if (check) check(sound);
      sound->release();
    }
    std::remove(path.c_str());
    return result;
  }
  static void put32(std::vector<uint8_t>& bytes, size_t at, uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes[at + i] = static_cast<uint8_t>(value >> (8 * i));
  }
  static void put16(std::vector<uint8_t>& bytes, size_t at, uint16_t value) {
    bytes[at] = static_cast<uint8_t>(value);
    bytes[at + 1] = static_cast<uint8_t>(value >> 8);
  }
  static uint32_t get32(const std::vector<uint8_t>& bytes, size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  }
};

// sync.tsb holds two 16-bit mono samples at 22050 Hz, not looped: 2000 frames with sync points at
// 1500, 100 and 1500, then 1000 frames.
constexpr size_t kFirst = 48;  // the first sample header
size_t secondHeader(const std::vector<uint8_t>& b) {
  return kFirst + (b[kFirst] | b[kFirst + 1] << 8);
}
size_t dataStart(const std::vector<uint8_t>& b) {
  return kFirst + (b[8] | b[9] << 8 | b[10] << 16 | static_cast<size_t>(b[11]) << 24);
}

void insertAt(std::vector<uint8_t>& bytes, size_t at, size_t count) {
  bytes.insert(bytes.begin() + static_cast<std::ptrdiff_t>(at), count, 0x5A);
}

SoundI* subsound(SoundI* bank, int index) {
  SoundI* sub = nullptr;
  EXPECT_EQ(bank->getSubSound(index, &sub), TUNE_OK);
  return sub;
}

// Each subsound plays the bytes the bank was made from.
void expectSourceData(SoundI* bank) {
  for (const Expected& e : expectations("sync")) {
    SoundI* sub = subsound(bank, e.index);
    ASSERT_NE(sub, nullptr);
    const std::vector<uint8_t> want = tunetest::readWholeFile(kFolder + e.source);
    auto* sample = static_cast<SampleSoftware*>(sub);
    ASSERT_EQ(sample->mLengthBytes, want.size()) << e.index;
    EXPECT_EQ(std::memcmp(sample->mData, want.data(), want.size()), 0) << e.index;
  }
}

void expectLoop(SoundI* bank, uint32_t start, uint32_t end) {
  SoundI* sub = subsound(bank, 0);
  uint32_t got[2] = {};
  ASSERT_EQ(sub->getLoopPoints(&got[0], TUNE_TIMEUNIT_PCM, &got[1], TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(got[0], start);
  EXPECT_EQ(got[1], end);
}

void expectDefaults(SoundI* bank, float frequency, float volume, float pan, int priority) {
  float got[3] = {};
  int gotPriority = 0;
  ASSERT_EQ(subsound(bank, 0)->getDefaults(&got[0], &got[1], &got[2], &gotPriority), TUNE_OK);
  EXPECT_EQ(got[0], frequency);
  EXPECT_EQ(got[1], volume);
  EXPECT_EQ(got[2], pan);
  EXPECT_EQ(gotPriority, priority);
}

// A header field read as the format gives it: a loop end at or past the length loops to the last
// frame, a default frequency is kept as it is, volume, pan and priority are clamped, a header
// block or a sample's data longer than what it holds moves the data after it, the bank's data size
// is not read. What would make a read leave a sample's own bytes or the file is refused (19): a
// header past its block, data short of what its samples take (their format and channel count) or
// past the file's end; and 3-D distances that are no distances.
TEST_F(CraftedBank, HeadersReadAsTheFormatSaysWhileReadsStayInsideTheirData) {
  const std::vector<uint8_t> original = tunetest::readWholeFile(kFolder + "sync.tsb");
  ASSERT_GT(original.size(), 48u + 80u);
  using Bytes = std::vector<uint8_t>;
  struct Case {
    const char* what;
    void (*patch)(Bytes&);
    TUNE_RESULT result;
    void (*check)(SoundI* bank);  // of a bank opened whole, when the result is 0
  } cases[] = {
      {"loop end at the length", [](Bytes& b) { put32(b, kFirst + 44, 2000); }, TUNE_OK,
       [](SoundI* bank) { expectLoop(bank, 0, 1999); }},
      {"loop end past the length", [](Bytes& b) { put32(b, kFirst + 40, 1500), put32(b, kFirst + 44, 5000); },
       TUNE_OK, [](SoundI* bank) { expectLoop(bank, 1500, 1999); }},
      {"loop start past the length",
       [](Bytes& b) { put32(b, kFirst + 40, 3000), put32(b, kFirst + 44, 4000); }, TUNE_OK,
       [](SoundI* bank) { expectLoop(bank, 0, 1999); }},
      {"loop end on the last frame", [](Bytes& b) { put32(b, kFirst + 44, 1999); }, TUNE_OK,
       [](SoundI* bank) { expectLoop(bank, 0, 1999); }},
      {"frequency 500 Hz", [](Bytes& b) { put32(b, kFirst + 52, 500); }, TUNE_OK,
       [](SoundI* bank) { expectDefaults(bank, 500.0f, 1.0f, 0.0f, 128); }},
      {"frequency 500 kHz", [](Bytes& b) { put32(b, kFirst + 52, 500000); }, TUNE_OK,
       [](SoundI* bank) { expectDefaults(bank, 500000.0f, 1.0f, 0.0f, 128); }},
      {"frequency 0", [](Bytes& b) { put32(b, kFirst + 52, 0); }, TUNE_OK,
       [](SoundI* bank) {
         expectDefaults(bank, 0.0f, 1.0f, 0.0f, 128);
         uint32_t ms = 0;  // no rate: no length in time
         ASSERT_EQ(subsound(bank, 0)->getLength(&ms, TUNE_TIMEUNIT_MS), TUNE_OK);
         EXPECT_EQ(ms, 0xFFFFFFFFu);
       }},
      {"frequency negative", [](Bytes& b) { put32(b, kFirst + 52, 0xFFFFAC44u); }, TUNE_OK,
       [](SoundI* bank) {
         expectDefaults(bank, -21436.0f, 1.0f, 0.0f, 128);
         uint32_t ms = 0;
         ASSERT_EQ(subsound(bank, 0)->getLength(&ms, TUNE_TIMEUNIT_MS), TUNE_OK);
         EXPECT_EQ(ms, 0xFFFFFFFFu);
       }},
      {"volume 300, pan 1000, priority 300",
       [](Bytes& b) { put16(b, kFirst + 56, 300), put16(b, kFirst + 58, 1000), put16(b, kFirst + 60, 300); },
       TUNE_OK, [](SoundI* bank) { expectDefaults(bank, 22050.0f, 1.0f, 1.0f, 256); }},
      {"pan -1", [](Bytes& b) { put16(b, kFirst + 58, 0xFFFF); }, TUNE_OK,
       [](SoundI* bank) { expectDefaults(bank, 22050.0f, 1.0f, -1.0f, 128); }},
      {"volume 0 and pan 0", [](Bytes& b) { put32(b, kFirst + 56, 0); }, TUNE_OK,
       [](SoundI* bank) { expectDefaults(bank, 22050.0f, 0.0f, -1.0f, 128); }},
      {"sync point past the sample", [](Bytes& b) { put32(b, kFirst + 88, 2001); }, TUNE_OK,
       [](SoundI* bank) {
         TUNE::SyncPoint* point = nullptr;
         ASSERT_EQ(subsound(bank, 0)->getSyncPoint(2, &point), TUNE_OK);
         uint32_t offset = 0;
         ASSERT_EQ(subsound(bank, 0)->getSyncPointInfo(point, nullptr, 0, &offset, TUNE_TIMEUNIT_PCM),
                   TUNE_OK);
         EXPECT_EQ(offset, 2001u);
       }},
      {"header block 64 bytes past its headers, the data after it",
       [](Bytes& b) {
         const size_t data = dataStart(b);
         put32(b, 8, get32(b, 8) + 64);
         insertAt(b, data, 64);
       },
       TUNE_OK, expectSourceData},
      {"data length 64 bytes more than its samples take, the next data after it",
       [](Bytes& b) {
         put32(b, kFirst + 36, 4000 + 64);
         insertAt(b, dataStart(b) + 4000, 64);
       },
       TUNE_OK, expectSourceData},
      {"last data length 64 bytes more, past the file's end",
       [](Bytes& b) { put32(b, secondHeader(b) + 36, 2000 + 64); }, TUNE_OK, expectSourceData},
      {"bank data size short of the samples' data", [](Bytes& b) { put32(b, 12, 4000); }, TUNE_OK,
       expectSourceData},
      {"bank data size past the file", [](Bytes& b) { put32(b, 12, 0x7FFFFFF0u); }, TUNE_OK,
       expectSourceData},
      {"8-bit data said of 16-bit: its first 2000 bytes", [](Bytes& b) { b[kFirst + 48] = 0x08; }, TUNE_OK,
       [](SoundI* bank) {
         int format = 0;
         ASSERT_EQ(subsound(bank, 0)->getFormat(nullptr, &format, nullptr, nullptr), TUNE_OK);
         EXPECT_EQ(format, TUNE_SOUND_FORMAT_PCM8);
         EXPECT_EQ(static_cast<SampleSoftware*>(subsound(bank, 0))->mLengthBytes, 2000u);
       }},

      {"no samples", [](Bytes& b) { put32(b, 4, 0); }, TUNE_ERR_FILE_BAD, nullptr},
      {"more samples than headers", [](Bytes& b) { put32(b, 4, 0x10000000); }, TUNE_ERR_FILE_BAD, nullptr},
      {"one sample more than the headers", [](Bytes& b) { put32(b, 4, 3); }, TUNE_ERR_FILE_BAD, nullptr},
      {"header block past the file", [](Bytes& b) { put32(b, 8, 0xFFFFFF00u); }, TUNE_ERR_FILE_BAD, nullptr},
      {"header block short of its headers", [](Bytes& b) { put32(b, 8, get32(b, 8) - 4); }, TUNE_ERR_FILE_BAD,
       nullptr},
      {"header below 80 bytes", [](Bytes& b) { put16(b, kFirst, 79); }, TUNE_ERR_FILE_BAD, nullptr},
      {"header past the block", [](Bytes& b) { put16(b, kFirst, static_cast<uint16_t>(get32(b, 8) + 1)); },
       TUNE_ERR_FILE_BAD, nullptr},
      {"sync count past the header", [](Bytes& b) { put32(b, kFirst + 84, 1000000); }, TUNE_ERR_FILE_BAD,
       nullptr},
      {"data length past the file, the next data after it",
       [](Bytes& b) { put32(b, kFirst + 36, 0x7FFFFFFF); }, TUNE_ERR_FILE_BAD, nullptr},
      {"last samples past the file's end",
       [](Bytes& b) { put32(b, secondHeader(b) + 32, 100000), put32(b, secondHeader(b) + 36, 200000); },
       TUNE_ERR_FILE_BAD, nullptr},
      {"empty name on sample 0", [](Bytes& b) { b[kFirst + 2] = 0; }, TUNE_ERR_FILE_BAD, nullptr},
      {"no channels", [](Bytes& b) { put16(b, kFirst + 62, 0); }, TUNE_ERR_FILE_BAD, nullptr},
      // Data short of what the samples take: they would read the next sample's bytes.
      {"length in samples times 100", [](Bytes& b) { put32(b, kFirst + 32, 200000); }, TUNE_ERR_FILE_BAD,
       nullptr},
      {"data length halved", [](Bytes& b) { put32(b, kFirst + 36, 2000); }, TUNE_ERR_FILE_BAD, nullptr},
      {"2 channels for a mono sample", [](Bytes& b) { put16(b, kFirst + 62, 2); }, TUNE_ERR_FILE_BAD,
       nullptr},
      {"float data said of 16-bit", [](Bytes& b) { put32(b, kFirst + 48, 0x200000); }, TUNE_ERR_FILE_BAD,
       nullptr},
      {"3-D minimum distance negative", [](Bytes& b) { put32(b, kFirst + 64, 0xBF800000u); },
       TUNE_ERR_FILE_BAD, nullptr},
      {"3-D maximum below the minimum", [](Bytes& b) { put32(b, kFirst + 68, 0x3F000000u); },
       TUNE_ERR_FILE_BAD, nullptr},
      {"3-D maximum not a number", [](Bytes& b) { put32(b, kFirst + 68, 0x7FC00000u); }, TUNE_ERR_FILE_BAD,
       nullptr},
      {"3-D maximum infinite", [](Bytes& b) { put32(b, kFirst + 68, 0x7F800000u); }, TUNE_ERR_FILE_BAD,
       nullptr},
  };
  // Loaded whole and streamed alike: a stream reads its bank's header on opening as a sample does.
  for (const uint32_t mode : {0u, static_cast<uint32_t>(TUNE_STREAMED)}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(c.what) + (mode ? ", streamed" : ", whole"));
      Bytes bytes = original;
      c.patch(bytes);
      const auto check = [&c](SoundI* bank) { c.check(bank); };
      EXPECT_EQ(openPatched(bytes, mode, mode || !c.check ? std::function<void(SoundI*)>() : check),
                c.result);
    }
  }
  // A file cut inside the main header.
  EXPECT_EQ(openPatched(Bytes(original.begin(), original.begin() + 20)), TUNE_ERR_FILE_BAD);
}

// A bank whose samples' defaults lie outside their ranges plays: a frequency of none or a negative
// one, through the mixer to the sound's end and back in time units.
TEST_F(CraftedBank, ASampleOfAnyDefaultFrequencyPlays) {
  const std::vector<uint8_t> original = tunetest::readWholeFile(kFolder + "sync.tsb");
  for (const uint32_t frequency : {0u, 500u, 0xFFFFAC44u}) {
    SCOPED_TRACE(static_cast<int32_t>(frequency));
    std::vector<uint8_t> bytes = original;
    put32(bytes, kFirst + 52, frequency);
    EXPECT_EQ(openPatched(bytes, 0,
                          [this](SoundI* bank) {
                            uint32_t handle = 0;
                            ASSERT_EQ(mSystem->playSound(-1, subsound(bank, 0), false, &handle), TUNE_OK);
                            ASSERT_EQ(TUNE::Channel::setPosition(handle, 10, TUNE_TIMEUNIT_MS), TUNE_OK);
                            TUNE::ChannelI* channel = nullptr;
                            ASSERT_EQ(TUNE::ChannelI::validate(handle, &channel), TUNE_OK);
                            uint32_t at = 0;
                            ASSERT_EQ(channel->getPosition(&at, TUNE_TIMEUNIT_MS), TUNE_OK);
                            for (int i = 0; i < 4; ++i) ASSERT_EQ(mSystem->update(), TUNE_OK);
                          }),
              TUNE_OK);
  }
}

TEST_F(CraftedBank, ASubsoundThatFailsToLoadTakesTheBankWithIt) {
  // A broken IMA ADPCM block in the second subsound: the first one loaded already, and neither may
  // release the codec they share twice.
  std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + "ima.tsb");
  auto get32 = [&](size_t at) {
    return static_cast<uint32_t>(bytes[at] | bytes[at + 1] << 8 | bytes[at + 2] << 16 | bytes[at + 3] << 24);
  };
  const uint32_t firstBytes = get32(48 + 36);
  const uint32_t offset = 48 + get32(8) + (firstBytes + 31) / 32 * 32;
  // Channels interleave by 16-bit words: the left channel's step index is byte 4 of the block.
  ASSERT_LT(offset + 4, bytes.size());
  bytes[offset + 4] = 200;  // a step index past the table
  EXPECT_EQ(openPatched(bytes), TUNE_ERR_FILE_BAD);
}

TEST_F(CraftedBank, ASampleTooLargeToHoldFailsWithoutLeaking) {
  // Six float channels (a guard area of its own allocation, and every sample of the bank delivered
  // at six): 50 frames in the 2400 bytes the stereo sample had. Its headers agree with its data, so
  // the memory must be what fails: no block for sample data is given beyond the guards'.
  std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + "bigendian.tsb");
  const uint16_t firstSize = static_cast<uint16_t>(bytes[48] | bytes[49] << 8);
  const size_t second = 48 + firstSize;
  put16(bytes, second + 62, 6);
  put32(bytes, second + 32, 50);
  put32(bytes, second + 36, 50 * 6 * 4);
  TUNE::MemPool* pool = TUNE::gGlobal->mMemPool;
  const TUNE::MemoryAllocCallback saved = pool->mAlloc;
  pool->mAlloc = [](unsigned int size, unsigned int kind) -> void* {
    return kind == 0x200 && size > 1000 ? nullptr : TUNE_OS_Memory_Alloc(size, kind);
  };
  const TUNE_RESULT result = openPatched(bytes);
  pool->mAlloc = saved;
  EXPECT_EQ(result, TUNE_ERR_MEMORY);
}

TEST_F(CraftedBank, ABankScrambledWithAKeyReadsAsThePlainOne) {
  auto reverse = [](uint8_t b) {
    uint8_t r = 0;
    for (int i = 0; i < 8; ++i) r = static_cast<uint8_t>(r | ((b >> i) & 1) << (7 - i));
    return r;
  };
  const char key[] = "lantern";
  std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + "pcm16.tsb");
  // Banks descramble each byte as reverse-bits(byte XOR key).
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = reverse(bytes[i]) ^ static_cast<uint8_t>(key[i % 7]);
  const std::string path = tunetest::temporaryPath("scrambled.tsb");
  tunetest::writeWholeFile(path, bytes);
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.encryptionkey = key;
  SoundI* bank = nullptr;
  ASSERT_EQ(mSystem->createSound(path.c_str(), 0, &info, &bank), TUNE_OK);
  std::remove(path.c_str());
  for (const Expected& e : expectations("pcm16")) {
    SoundI* sub = nullptr;
    ASSERT_EQ(bank->getSubSound(e.index, &sub), TUNE_OK);
    const std::vector<uint8_t> want = tunetest::readWholeFile(kFolder + e.source);
    auto* sample = static_cast<SampleSoftware*>(sub);
    ASSERT_EQ(sample->mLengthBytes, want.size());
    EXPECT_EQ(std::memcmp(sample->mData, want.data(), want.size()), 0) << e.index;
  }
  EXPECT_EQ(bank->release(), TUNE_OK);
}

TEST_F(CraftedBank, BanksWithAnIdentifierShareTheirHeaders) {
  const int before = TUNE::tsbCachedHeaderCount();
  SoundI* first = nullptr;
  SoundI* second = nullptr;
  ASSERT_EQ(open("shared.tsb", TUNE_OPENONLY, &first), TUNE_OK);
  ASSERT_EQ(open("shared.tsb", TUNE_OPENONLY, &second), TUNE_OK);
  EXPECT_EQ(TUNE::tsbCachedHeaderCount(), before + 1);
  auto* a = static_cast<TUNE::CodecTsb*>(first->mCodec);
  auto* b = static_cast<TUNE::CodecTsb*>(second->mCodec);
  EXPECT_EQ(a->mHeaders, b->mHeaders);
  EXPECT_EQ(first->release(), TUNE_OK);
  EXPECT_EQ(TUNE::tsbCachedHeaderCount(), before + 1);
  EXPECT_EQ(second->release(), TUNE_OK);
  EXPECT_EQ(TUNE::tsbCachedHeaderCount(), before);

  // A failed open withdraws its entry: the next open reads the bank again instead of waiting.
  std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + "shared.tsb");
  put32(bytes, 48 + 36, 0x7FFFFFFF);
  EXPECT_EQ(openPatched(bytes), TUNE_ERR_FILE_BAD);
  EXPECT_EQ(openPatched(bytes), TUNE_ERR_FILE_BAD);
  EXPECT_EQ(TUNE::tsbCachedHeaderCount(), before);
}

}  // namespace
