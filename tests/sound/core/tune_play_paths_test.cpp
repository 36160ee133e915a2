// Sounds played the way a game plays them, to their end: files read through the game's file
// callbacks, sounds made and played with the public entry points only, mixed by the non-real-time
// WAV writer, and the written audio compared with the PCM the sound holds. The mixer runs at the
// sound's own rate, so every frame it plays is written unchanged; mono sounds are panned fully left.
#include <gtest/gtest.h>

#include <cstdint>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cctype>
#include <cstddef>
#include <iterator>
#include <memory>
#include <cstdio>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include "sound/codecs/mpeg_header.h"
#include "sound/codecs/tune_codec.h"
#include "sound/core/tune.h"
#include "sound/core/tune_async.h"
#include "sound/core/tune_os_misc.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "tests/sound/codecs/mpeg_test_support.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"
#include "tests/sound/support/tune_test_http_server.h"

namespace tunetest {
namespace {

using TUNE::Channel;
using TUNE::Sound;

const std::string kFixtures = AL_IN_BUILD("fixtures/sound_play_paths/");
const std::string kConformance = AL_IN_SOURCE("tests/sound/mpeg-conformance/");
constexpr int kBlock = 1024;  // frames the WAV writer mixes per update
constexpr int kRate = 24000;
// How the framework's sound manager opens its banks.
constexpr unsigned kFrameworkMode = TUNE_NOSOUNDNAME | TUNE_IGNORETAGS;

class PlayPathTest : public WavWriterTest {
 protected:
  // Starts the system mixing at `rate` with the game's file callbacks; streams are refilled by the
  // update, once per mix block, unless the flags say otherwise.
  void start(int rate = kRate, unsigned flags = TUNE_INIT_STREAMS_IN_UPDATE, bool gameFiles = true) {
    // No entry point sets the mixing rate: the test sets it before the output opens.
    mSystem->mOutputRate = rate;
    mRate = rate;
    if (gameFiles) {
      ASSERT_EQ(TUNE_System_SetFileSystem(mHandle, gameOpen, gameClose, gameRead, gameSeek, nullptr, nullptr, 2048),
                TUNE_OK);
    }
    ASSERT_EQ(TUNE_System_Init(mHandle, 32, flags, mOutputPath.data()), TUNE_OK);
  }
  std::string writeWav(const std::vector<int16_t>& samples, int channels) {
    const std::string path = temporaryPath("play_path_in_" + std::to_string(mFiles.size()) + ".wav");
    writeWholeFile(path, pcm16Wav(samples, channels, kRate));
    mFiles.push_back(path);
    return path;
  }
  void update() {
    mClock.advanceUs(1000000ull * kBlock / static_cast<uint64_t>(mRate));
    ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
  }
  // Plays a sound from its start until its channel ended (at most `maxBlocks` mix blocks), then two
  // blocks more; the blocks it played, or -1 when it did not end.
  int playToEnd(Sound* sound, int maxBlocks, float pan = 0.0f) {
    Channel* channel = nullptr;
    EXPECT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 1, &channel), TUNE_OK);
    EXPECT_EQ(TUNE_Channel_SetPan(channel, pan), TUNE_OK);
    EXPECT_EQ(TUNE_Channel_SetPaused(channel, 0), TUNE_OK);
    int blocks = 0;
    bool ended = false;
    while (blocks < maxBlocks && !ended) {
      update();
      ++blocks;
      int playing = 0;
      ended = TUNE_Channel_IsPlaying(channel, &playing) != TUNE_OK || !playing;
    }
    update();
    update();
    return ended ? blocks : -1;
  }
  TestClock mClock{TestClock::Mode::kAutomatic};
  int mRate = kRate;
};

// The written output holds `expected` (frames of `channels`; mono on the left) from its first frame
// on, every frame once, then silence to the end.
void expectPlayedOnce(const std::vector<int16_t>& out, const std::vector<int16_t>& expected, int channels) {
  const size_t frames = expected.size() / static_cast<size_t>(channels);
  ASSERT_GE(out.size(), 2 * frames);
  for (size_t i = 0; i < frames; ++i) {
    const int16_t left = expected[i * channels];
    const int16_t right = channels == 2 ? expected[i * 2 + 1] : 0;
    if (out[2 * i] != left || out[2 * i + 1] != right) {
      FAIL() << "frame " << i << " of " << frames << ": " << out[2 * i] << "," << out[2 * i + 1] << " instead of "
             << left << "," << right;
    }
  }
  for (size_t i = 2 * frames; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "after the end, frame " << i / 2;
}

int blocksFor(size_t frames) {
  return static_cast<int>((frames + kBlock - 1) / kBlock);
}

TEST_F(PlayPathTest, AOneShotWavStreamPlaysEveryFrameOnceAndEnds) {
  start();
  const int frames = 30001;
  const std::vector<int16_t> input = pattern(frames, 2);
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, writeWav(input, 2).c_str(), TUNE_LOOP_OFF, nullptr, &sound), TUNE_OK);
  const int blocks = playToEnd(sound, 200);
  EXPECT_GE(blocks, blocksFor(frames));
  EXPECT_LE(blocks, blocksFor(frames) + 1);
  expectPlayedOnce(output(), input, 2);
}

TEST_F(PlayPathTest, AStreamPlayedAgainStartsOverFromItsFirstFrame) {
  start();
  const int frames = 30001;
  const std::vector<int16_t> input = pattern(frames, 2);
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, writeWav(input, 2).c_str(), TUNE_LOOP_OFF, nullptr, &sound), TUNE_OK);
  const int first = playToEnd(sound, 200);
  ASSERT_GT(first, 0);
  EXPECT_EQ(playToEnd(sound, 200), first);
  const std::vector<int16_t> out = output();
  // The second play starts with the first block after the first play and its two blocks more.
  const auto second = static_cast<std::ptrdiff_t>(first + 2) * kBlock * 2;
  ASSERT_GT(static_cast<std::ptrdiff_t>(out.size()), second);
  expectPlayedOnce(std::vector<int16_t>(out.begin() + second, out.end()), input, 2);
}

// The sound's loop mode, changed while its stream plays, reaches the playing channel: a stream held
// whole in its buffer (3000 frames) as well as one refilled through its ring (60000 frames).
TEST_F(PlayPathTest, AStreamsLoopModeChangedWhilePlayingReachesItsChannel) {
  start();
  struct Case {
    int frames;
    unsigned from;
    unsigned to;
  };
  for (const Case& row : {Case{3000, TUNE_LOOP_NORMAL, TUNE_LOOP_OFF}, Case{60000, TUNE_LOOP_NORMAL, TUNE_LOOP_OFF},
                          Case{3000, TUNE_LOOP_OFF, TUNE_LOOP_NORMAL}, Case{60000, TUNE_LOOP_OFF, TUNE_LOOP_NORMAL}}) {
    SCOPED_TRACE(testing::Message() << row.frames << " frames, mode " << row.from << " then " << row.to);
    Sound* sound = nullptr;
    ASSERT_EQ(TUNE_System_CreateStream(mHandle, writeWav(pattern(row.frames, 2), 2).c_str(), row.from, nullptr, &sound),
              TUNE_OK);
    Channel* channel = nullptr;
    ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
    update();
    ASSERT_EQ(TUNE_Sound_SetMode(sound, row.to), TUNE_OK);
    // Past the stream's end, with a pass of looping to spare.
    const int blocks = 2 * blocksFor(static_cast<size_t>(row.frames)) + 2;
    for (int i = 0; i < blocks; ++i) update();
    int playing = 0;
    const bool live = TUNE_Channel_IsPlaying(channel, &playing) == TUNE_OK && playing;
    EXPECT_EQ(live, row.to == TUNE_LOOP_NORMAL);
    TUNE_Channel_Stop(channel);
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

TEST_F(PlayPathTest, ABankSoundStreamedAsTheFrameworkDoesPlaysEveryFrameOnceAndEnds) {
  start();
  const std::vector<int16_t> expected = mpegtest::loadPcm(kFixtures + "pattern.raw");
  Sound* bank = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, (kFixtures + "bank_stream.tsb").c_str(), kFrameworkMode | TUNE_STREAMED,
                                    nullptr, &bank),
            TUNE_OK);
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_Sound_GetSubSound(bank, 0, &sound), TUNE_OK);
  ASSERT_NE(sound, nullptr);
  const int blocks = playToEnd(sound, 200);
  EXPECT_GE(blocks, blocksFor(expected.size() / 2));
  EXPECT_LE(blocks, blocksFor(expected.size() / 2) + 1);
  expectPlayedOnce(output(), expected, 2);
}

// A bank's subsound carries the settings of its header however the bank is opened: its default
// volume, pan, priority and frequency, its 3-D distances and its sync points (none of another
// subsound's, after a stream moved from one to the other), and it plays as the same subsound of the
// bank opened as a sample does.
struct BankSubsoundSettings {
  float volume;
  float pan;
  int priority;
  float minDistance, maxDistance;
  std::vector<std::pair<uint32_t, std::string>> syncPoints;
};

const BankSubsoundSettings kBankSettings[] = {
    {64 / 255.0f, -1.0f, 0, 0.0f, 50.0f, {{100, "early"}, {1500, "late"}, {1500, "late two"}}},
    {200 / 255.0f, 1.0f, 200, 2.0f, 30.0f, {{10, ""}, {20, ""}}},
};

class BankSettingsTest : public PlayPathTest, public ::testing::WithParamInterface<unsigned> {
 protected:
  // Waits while a non-blocking open or subsound switch runs; the state it ended in.
  static int whenOpen(Sound* sound) {
    int state = TUNE_OPENSTATE_LOADING;
    const auto bound = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (std::chrono::steady_clock::now() < bound) {
      TUNE_Sound_GetOpenState(sound, &state, nullptr, nullptr, nullptr);
      if (state == TUNE_OPENSTATE_READY || state == TUNE_OPENSTATE_ERROR) break;
      std::this_thread::yield();
    }
    return state;
  }
  static void expectSettings(Sound* sound, const BankSubsoundSettings& want) {
    float frequency = 0, volume = 0, pan = 0;
    int priority = 0;
    ASSERT_EQ(TUNE_Sound_GetDefaults(sound, &frequency, &volume, &pan, &priority), TUNE_OK);
    EXPECT_EQ(frequency, 24000.0f);
    EXPECT_EQ(volume, want.volume);
    EXPECT_EQ(pan, want.pan);
    EXPECT_EQ(priority, want.priority);
    TUNE::SoundI* internal = nullptr;
    ASSERT_EQ(TUNE::SoundI::validate(sound, &internal), TUNE_OK);
    float minDistance = -1, maxDistance = -1;
    ASSERT_EQ(internal->get3DMinMaxDistance(&minDistance, &maxDistance), TUNE_OK);
    EXPECT_EQ(minDistance, want.minDistance);
    EXPECT_EQ(maxDistance, want.maxDistance);
    int count = 0;
    ASSERT_EQ(internal->getNumSyncPoints(&count), TUNE_OK);
    ASSERT_EQ(count, static_cast<int>(want.syncPoints.size()));
    for (int i = 0; i < count; ++i) {
      TUNE::SyncPoint* point = nullptr;
      ASSERT_EQ(internal->getSyncPoint(i, &point), TUNE_OK);
      char name[64] = {};
      uint32_t offset = 0;
      ASSERT_EQ(internal->getSyncPointInfo(point, name, sizeof(name), &offset, TUNE_TIMEUNIT_PCM), TUNE_OK);
      EXPECT_EQ(offset, want.syncPoints[static_cast<size_t>(i)].first) << "sync point " << i;
      EXPECT_EQ(name, want.syncPoints[static_cast<size_t>(i)].second) << "sync point " << i;
    }
  }
};

TEST_P(BankSettingsTest, ASubsoundCarriesItsHeadersSettingsHoweverTheBankIsOpened) {
  start();
  const std::string path = AL_IN_BUILD("fixtures/sound_bank_settings/settings.tsb");
  Sound* sample = nullptr;
  Sound* bank = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), kFrameworkMode, nullptr, &sample), TUNE_OK);
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), kFrameworkMode | GetParam(), nullptr, &bank),
            TUNE_OK);
  ASSERT_EQ(whenOpen(bank), TUNE_OPENSTATE_READY);
  // Each subsound as the bank opened as a sample plays it, then as the bank of the row does.
  struct Played {
    size_t reference, played;  // where in the output each play began
  };
  std::vector<Played> plays;
  size_t at = 0;
  for (const int index : {0, 1, 0}) {
    SCOPED_TRACE(testing::Message() << "subsound " << index);
    Sound* reference = nullptr;
    Sound* sound = nullptr;
    ASSERT_EQ(TUNE_Sound_GetSubSound(sample, index, &reference), TUNE_OK);
    ASSERT_EQ(TUNE_Sound_GetSubSound(bank, index, &sound), TUNE_OK);
    ASSERT_EQ(whenOpen(sound), TUNE_OPENSTATE_READY);
    expectSettings(reference, kBankSettings[index]);
    expectSettings(sound, kBankSettings[index]);
    Played play{at, 0};
    const int blocks = playToEnd(reference, 20);
    ASSERT_GT(blocks, 0);
    at += static_cast<size_t>(blocks + 2) * kBlock;
    play.played = at;
    const int again = playToEnd(sound, 20);
    ASSERT_GT(again, 0);
    at += static_cast<size_t>(again + 2) * kBlock;
    plays.push_back(play);
  }
  const std::vector<int16_t> out = output();
  ASSERT_GE(out.size(), 2 * at);
  constexpr size_t kFrames = 6000;
  for (const Played& play : plays) {
    const auto from = [&](size_t frame) { return out.begin() + static_cast<long>(2 * frame); };
    EXPECT_TRUE(std::equal(from(play.reference), from(play.reference + kFrames), from(play.played)))
        << "the play from frame " << play.played;
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, BankSettingsTest,
                         ::testing::Values(0u, unsigned{TUNE_STREAMED},
                                           unsigned{TUNE_STREAMED | TUNE_NONBLOCKING}),
                         [](const ::testing::TestParamInfo<unsigned>& info) {
                           return std::string(info.param == 0                 ? "Sample"
                                              : info.param & TUNE_NONBLOCKING ? "NonBlockingStream"
                                                                              : "Stream");
                         });

// A bank's parent sound plays only as a sentence of its subsounds, sample or stream alike: without
// one it is refused. A sample's sentence plays its entries back to back, each frame once.
TEST_F(PlayPathTest, ABankParentPlaysOnlyAsASentence) {
  const std::string banks = AL_IN_BUILD("fixtures/sound_banks/");
  start(16000);  // the bank's rate: every frame written as it is
  const int order[] = {2, 0, 1};
  struct Case {
    const char* what;
    unsigned mode;
    bool withSentence;
    TUNE_RESULT played;
  };
  for (const Case& c : {Case{"a sample", 0, false, TUNE_ERR_SUBSOUNDS},
                        Case{"a stream", TUNE_STREAMED, false, TUNE_ERR_SUBSOUNDS},
                        Case{"a stream", TUNE_STREAMED, true, TUNE_OK}}) {
    SCOPED_TRACE(testing::Message() << c.what << (c.withSentence ? " with" : " without") << " a sentence");
    Sound* bank = nullptr;
    ASSERT_EQ(TUNE_System_CreateSound(mHandle, (banks + "basic.tsb").c_str(), kFrameworkMode | TUNE_LOOP_OFF | c.mode,
                                      nullptr, &bank),
              TUNE_OK);
    if (c.withSentence) ASSERT_EQ(reinterpret_cast<TUNE::SoundI*>(bank)->setSubSoundSentence(order, 3), TUNE_OK);
    Channel* channel = nullptr;
    EXPECT_EQ(TUNE_System_PlaySound(mHandle, -1, bank, 1, &channel), c.played);
    EXPECT_EQ(channel != nullptr, c.played == TUNE_OK);
    if (channel) EXPECT_EQ(TUNE_Channel_Stop(channel), TUNE_OK);
    EXPECT_EQ(TUNE_Sound_Release(bank), TUNE_OK);
  }

  std::vector<int16_t> sentence;
  for (int index : order) {
    const std::vector<int16_t> part = mpegtest::loadPcm(banks + "basic_" + std::to_string(index) + ".pcm");
    sentence.insert(sentence.end(), part.begin(), part.end());
  }
  Sound* bank = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, (banks + "basic.tsb").c_str(), kFrameworkMode | TUNE_LOOP_OFF, nullptr,
                                    &bank),
            TUNE_OK);
  ASSERT_EQ(reinterpret_cast<TUNE::SoundI*>(bank)->setSubSoundSentence(order, 3), TUNE_OK);
  const int blocks = playToEnd(bank, 20, -1.0f);
  EXPECT_GE(blocks, blocksFor(sentence.size()));
  EXPECT_LE(blocks, blocksFor(sentence.size()) + 1);
  EXPECT_EQ(TUNE_Sound_Release(bank), TUNE_OK);
  expectPlayedOnce(output(), sentence, 1);
}

// A stream that went virtual while it could not be heard (voices made virtual by their volume) stays
// on its emulated voice once it is heard again, as its ring would start over on a software voice:
// it goes on silently, a stream still. It loops, so that it is still playing however far the clock
// ran meanwhile (the file thread's sleeps move it too, and an emulated voice ends with its sound).
TEST_F(PlayPathTest, AStreamMadeVirtualByItsVolumeStaysVirtual) {
  constexpr unsigned kVirtualByVolume = 0x80;
  start(kRate, TUNE_INIT_STREAMS_IN_UPDATE | kVirtualByVolume);
  const std::string path = writeWav(std::vector<int16_t>(2 * kRate, 1000), 2);
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, path.c_str(), TUNE_LOOP_NORMAL, nullptr, &sound), TUNE_OK);
  Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
  update();
  ASSERT_EQ(TUNE_Channel_SetVolume(channel, 0.0f), TUNE_OK);
  update();
  ASSERT_EQ(TUNE_Channel_SetVolume(channel, 1.0f), TUNE_OK);
  constexpr int kHeardAgain = 2;  // blocks mixed before the volume came back
  for (int i = 0; i < 6; ++i) update();
  int playing = 0;
  EXPECT_EQ(TUNE_Channel_IsPlaying(channel, &playing), TUNE_OK);
  EXPECT_TRUE(playing);
  const std::vector<int16_t> out = output();
  ASSERT_GE(out.size(), static_cast<size_t>(2 * kBlock * (kHeardAgain + 6)));
  for (size_t i = 2 * kBlock * kHeardAgain; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "sample " << i;
}

// A channel that plays its sound to the end on an emulated voice, never heard again (its volume
// keeps it virtual): it ends as a heard one does, once, by the time its sound's length (and its
// loops) have passed, and its handle is spent.
struct VirtualEnd {
  const char* name;
  bool stream;
  int loopCount;  // -1: no loop
};

void PrintTo(const VirtualEnd& c, std::ostream* os) {
  *os << c.name;
}

int gVirtualEnds = 0;

TUNE_RESULT countVirtualEnd(Channel*, int type, void*, void*) {
  if (type == 0) ++gVirtualEnds;
  return TUNE_OK;
}

class VirtualEndTest : public PlayPathTest, public ::testing::WithParamInterface<VirtualEnd> {};

TEST_P(VirtualEndTest, AChannelPlayedToItsEndOnAnEmulatedVoiceEnds) {
  const VirtualEnd& c = GetParam();
  constexpr unsigned kVirtualByVolume = 0x80;
  start(kRate, TUNE_INIT_STREAMS_IN_UPDATE | kVirtualByVolume);
  constexpr int kFrames = kRate / 2;
  const std::string path = writeWav(std::vector<int16_t>(2 * kFrames, 1000), 2);
  const unsigned mode = c.loopCount < 0 ? TUNE_LOOP_OFF : TUNE_LOOP_NORMAL;
  Sound* sound = nullptr;
  ASSERT_EQ(c.stream ? TUNE_System_CreateStream(mHandle, path.c_str(), mode, nullptr, &sound)
                     : TUNE_System_CreateSound(mHandle, path.c_str(), mode, nullptr, &sound),
            TUNE_OK);
  if (c.loopCount >= 0) {
    TUNE::SoundI* internal = nullptr;
    ASSERT_EQ(TUNE::SoundI::validate(sound, &internal), TUNE_OK);
    ASSERT_EQ(internal->setLoopCount(c.loopCount), TUNE_OK);
  }
  Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 1, &channel), TUNE_OK);
  gVirtualEnds = 0;
  ASSERT_EQ(TUNE_Channel_SetCallback(channel, countVirtualEnd), TUNE_OK);
  ASSERT_EQ(TUNE_Channel_SetVolume(channel, 0.0f), TUNE_OK);
  ASSERT_EQ(TUNE_Channel_SetPaused(channel, 0), TUNE_OK);
  const int due = blocksFor(static_cast<size_t>(kFrames) * (1 + std::max(c.loopCount, 0)));
  int blocks = 0;
  for (int playing = 1; playing && blocks < 4 * due; ++blocks) {
    update();
    if (TUNE_Channel_IsPlaying(channel, &playing) != TUNE_OK) playing = 0;
  }
  // The emulated voice moves with the system's clock, which the file thread's sleeps move on too:
  // it may end early, never late.
  EXPECT_LE(blocks, due + 2) << "still playing after " << blocks << " blocks; its sound lasts " << due;
  update();
  EXPECT_EQ(gVirtualEnds, 1);
  int playing = 0;
  EXPECT_EQ(TUNE_Channel_IsPlaying(channel, &playing), TUNE_ERR_INVALID_HANDLE);
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

INSTANTIATE_TEST_SUITE_P(Ways, VirtualEndTest,
                         ::testing::Values(VirtualEnd{"Sample", false, -1}, VirtualEnd{"Stream", true, -1},
                                           VirtualEnd{"SampleLoopedTwice", false, 2},
                                           VirtualEnd{"StreamLoopedTwice", true, 2}),
                         [](const ::testing::TestParamInfo<VirtualEnd>& info) { return std::string(info.param.name); });

TEST_F(PlayPathTest, AnMp3StreamPlaysEveryFrameOnceAndEnds) {
  start();
  const mpegtest::Decoded decoded = mpegtest::decodeStream(readWholeFile(kFixtures + "cbr_info.mp3"), 2);
  ASSERT_EQ(decoded.openResult, TUNE_OK);
  Sound* sound = nullptr;
  TUNE_CREATESOUNDEXINFO mpeg = onlyCodec(TUNE::TUNE_SOUND_TYPE_MPEG);
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, (kFixtures + "cbr_info.mp3").c_str(), 0, &mpeg, &sound), TUNE_OK);
  const int blocks = playToEnd(sound, 200);
  EXPECT_GE(blocks, blocksFor(decoded.pcm.size() / 2));
  EXPECT_LE(blocks, blocksFor(decoded.pcm.size() / 2) + 1);
  expectPlayedOnce(output(), decoded.pcm, 2);
}

// Files whose reference samples were made beside them at build time: AIFF with chunks after its
// sound data (sox reads the same samples), and AAC in an MPEG-4 file and as a bare stream, which the
// platform decoder decodes with the library ffmpeg decoded the reference with. Read through the
// sound and played as a stream, each gives exactly its reference.
struct ReferencedFile {
  const char* name;
  int bits;
  int type;  // the sound type that takes the file
};

class ReferencedFileTest : public PlayPathTest, public ::testing::WithParamInterface<ReferencedFile> {};

TEST_P(ReferencedFileTest, ReadAndStreamedItGivesItsReference) {
  const ReferencedFile& file = GetParam();
  const std::string path = std::string(AL_IN_BUILD("fixtures/sound_formats/")) + file.name;
  const std::vector<uint8_t> reference = readWholeFile(path + ".ref");
  ASSERT_FALSE(reference.empty());
  start(44100);
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), TUNE_OPENONLY, nullptr, &sound), TUNE_OK);
  TUNE::SoundI* made = nullptr;
  ASSERT_EQ(TUNE::SoundI::validate(sound, &made), TUNE_OK);
  int type = 0;
  ASSERT_EQ(made->getFormat(&type, nullptr, nullptr, nullptr), TUNE_OK);
  EXPECT_EQ(type, file.type);
  unsigned length = 0;
  ASSERT_EQ(TUNE_Sound_GetLength(sound, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(length, reference.size() / (file.bits / 8 * 2));
  std::vector<uint8_t> read(reference.size() + 4096);
  unsigned got = 0;
  TUNE_Sound_ReadData(sound, read.data(), static_cast<unsigned>(read.size()), &got);
  read.resize(got);
  EXPECT_TRUE(read == reference) << "read " << got << " bytes of " << reference.size();
  ASSERT_EQ(TUNE_Sound_Release(sound), TUNE_OK);

  std::vector<int16_t> expected(reference.size() * 8 / static_cast<size_t>(file.bits));
  for (size_t i = 0; i < expected.size(); ++i) {
    expected[i] = file.bits == 8 ? static_cast<int16_t>(static_cast<int8_t>(reference[i]) * 256)
                                 : static_cast<int16_t>(le16(reference, 2 * i));
  }
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, path.c_str(), TUNE_LOOP_OFF, nullptr, &sound), TUNE_OK);
  const int blocks = playToEnd(sound, blocksFor(expected.size() / 2) + 50);
  EXPECT_GE(blocks, blocksFor(expected.size() / 2));
  expectPlayedOnce(output(), expected, 2);
}

INSTANTIATE_TEST_SUITE_P(Files, ReferencedFileTest,
                         ::testing::Values(ReferencedFile{"aiff16_chunks.aiff", 16, TUNE::TUNE_SOUND_TYPE_AIFF},
                                           ReferencedFile{"aiff8_chunks.aiff", 8, TUNE::TUNE_SOUND_TYPE_AIFF},
                                           ReferencedFile{"tone.m4a", 16, TUNE::TUNE_SOUND_TYPE_AUDIOQUEUE},
                                           ReferencedFile{"tone.aac", 16, TUNE::TUNE_SOUND_TYPE_AUDIOQUEUE}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           for (char& c : name) c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
                           return name;
                         });

// A radio stream: a WAV served without a length, with a title block every 4096 audio bytes, sent
// as it is or in chunks of 1000 bytes that cut through the title blocks.
class RadioStreamTest : public PlayPathTest, public ::testing::WithParamInterface<bool> {};

TEST_P(RadioStreamTest, PlaysEveryFrameOnceAndNamesItsSong) {
  start(kRate, TUNE_INIT_STREAMS_IN_UPDATE, false);
  const int frames = 12000;
  const std::vector<int16_t> input = pattern(frames, 2);
  const std::vector<uint8_t> wav = pcm16Wav(input, 2, kRate);
  constexpr size_t kInterval = 4096;
  std::string body;
  for (size_t at = 0; at < wav.size(); at += kInterval) {
    body.append(reinterpret_cast<const char*>(wav.data()) + at, std::min(kInterval, wav.size() - at));
    if (at + kInterval < wav.size()) body += metadataBlock(at == 0 ? "StreamTitle='Night Owls - Slow River';" : "");
  }
  const bool isChunked = GetParam();
  // The station's headers come first, so the server counts as a stream server whatever the address.
  const std::string head = isChunked ? "HTTP/1.1 200 OK\r\nicy-name: Test FM\r\nTransfer-Encoding: chunked\r\n"
                                     : "ICY 200 OK\r\nicy-name: Test FM\r\n";
  TestHttpServer server({head + "icy-metaint: 4096\r\n\r\n" + (isChunked ? chunked(body, 1000) : body)});
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, server.url("/live").c_str(), TUNE_LOOP_OFF, nullptr, &sound), TUNE_OK);
  const int blocks = playToEnd(sound, 200);
  EXPECT_GE(blocks, blocksFor(frames));
  for (const auto& [name, value] : {std::pair<const char*, const char*>{"ARTIST", "Night Owls"},
                                    {"TITLE", "Slow River"}, {"icy-name", "Test FM"}}) {
    TUNE_TAG tag{};
    ASSERT_EQ(TUNE_Sound_GetTag(sound, name, 0, &tag), TUNE_OK) << name;
    EXPECT_STREQ(static_cast<const char*>(tag.data), value);
  }
  expectPlayedOnce(output(), input, 2);
}

INSTANTIATE_TEST_SUITE_P(Framings, RadioStreamTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return info.param ? std::string("Chunked") : std::string("Plain");
});

// A network stream opened without blocking the game: it ends ready (with its station's name) or,
// for a stream the server does not have, in the error state.
TEST_F(PlayPathTest, ANonBlockingNetworkOpenEndsReadyOrInError) {
  start(kRate, TUNE_INIT_STREAMS_IN_UPDATE, false);
  const std::vector<uint8_t> wav = pcm16Wav(pattern(3000, 2), 2, kRate);
  const std::string found = "HTTP/1.1 200 OK\r\nicy-name: Test FM\r\n\r\n" + std::string(wav.begin(), wav.end());
  for (const auto& [reply, expected] : {std::pair<std::string, int>{found, TUNE_OPENSTATE_READY},
                                        {"HTTP/1.1 404 Not Found\r\n\r\n", TUNE_OPENSTATE_ERROR}}) {
    TestHttpServer server({reply});
    Sound* sound = nullptr;
    ASSERT_EQ(TUNE_System_CreateStream(mHandle, server.url("/live").c_str(), TUNE_NONBLOCKING, nullptr, &sound),
              TUNE_OK);
    int state = TUNE_OPENSTATE_LOADING;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (state != TUNE_OPENSTATE_READY && state != TUNE_OPENSTATE_ERROR &&
           std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
      TUNE_Sound_GetOpenState(sound, &state, nullptr, nullptr, nullptr);
    }
    EXPECT_EQ(state, expected);
    if (expected == TUNE_OPENSTATE_READY) {
      TUNE_TAG tag{};
      ASSERT_EQ(TUNE_Sound_GetTag(sound, "icy-name", 0, &tag), TUNE_OK);
      EXPECT_STREQ(static_cast<const char*>(tag.data), "Test FM");
    }
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

// A sound played in place from the caller's memory, looping over its whole length (made so, or set
// so later): the loop plays seamlessly and the caller's bytes, of which the sound's data is the
// last, are never written (nor read past their end).
class PointLoopTest : public PlayPathTest, public ::testing::WithParamInterface<bool> {};

TEST_P(PointLoopTest, LeavesTheCallersMemoryAsItWas) {
  start();
  const bool loopSetLater = GetParam();
  const int frames = 3000;
  const std::vector<int16_t> input = pattern(frames, 2);
  const std::vector<uint8_t> wav = pcm16Wav(input, 2, kRate);
  const std::vector<uint8_t> memory(wav);
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(memory.size());
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, reinterpret_cast<const char*>(memory.data()),
                                    TUNE_OPENMEMORY_POINT | (loopSetLater ? TUNE_LOOP_OFF : TUNE_LOOP_NORMAL), &info,
                                    &sound),
            TUNE_OK);
  if (loopSetLater) {
    ASSERT_EQ(TUNE_Sound_SetMode(sound, TUNE_LOOP_NORMAL), TUNE_OK);
  }
  Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
  for (int i = 0; i < 8; ++i) update();
  EXPECT_EQ(TUNE_Channel_Stop(channel), TUNE_OK);
  EXPECT_EQ(TUNE_Sound_SetMode(sound, TUNE_LOOP_OFF), TUNE_OK);
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  EXPECT_TRUE(memory == wav) << "the caller's memory changed";
  const std::vector<int16_t> out = output();
  ASSERT_GE(out.size(), 8u * kBlock * 2);
  for (int i = 0; i < 8 * kBlock * 2; ++i) ASSERT_EQ(out[i], input[i % (frames * 2)]) << "sample " << i;
}

INSTANTIATE_TEST_SUITE_P(Loops, PointLoopTest, ::testing::Bool(), [](const ::testing::TestParamInfo<bool>& info) {
  return std::string(info.param ? "SetLater" : "FromTheStart");
});

// A stream opened from the caller's memory (not to play in place) reads a copy of its own: the
// caller's buffer freed after the open, it still plays every frame to its end.
TEST_F(PlayPathTest, AStreamFromMemoryPlaysToItsEndAfterTheCallersBufferIsFreed) {
  start();
  const int frames = 30001;
  const std::vector<int16_t> input = pattern(frames, 2);
  auto memory = std::make_unique<std::vector<uint8_t>>(pcm16Wav(input, 2, kRate));
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(memory->size());
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, reinterpret_cast<const char*>(memory->data()),
                                     TUNE_OPENFROMMEMORY | TUNE_LOOP_OFF, &info, &sound),
            TUNE_OK);
  memory.reset();
  const int blocks = playToEnd(sound, 200);
  EXPECT_GE(blocks, blocksFor(frames));
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  expectPlayedOnce(output(), input, 2);
}

// The sound entry points the framework uses: they check their handle like every entry (37 for
// none, 36 for a released sound) and act on the sound.
TEST_F(PlayPathTest, TheSoundEntryPointsOfTheFrameworkCheckTheirHandleAndAct) {
  start();
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, writeWav(pattern(100, 2), 2).c_str(), 0, nullptr, &sound), TUNE_OK);
  float frequency = 0.0f;
  float volume = 0.0f;
  unsigned mode = 0;
  Sound* sub = nullptr;
  TUNE::SoundGroup* group = nullptr;
  ASSERT_EQ(TUNE_System_CreateSoundGroup(mHandle, "effects", &group), TUNE_OK);
  EXPECT_EQ(TUNE_Sound_GetDefaults(sound, &frequency, &volume, nullptr, nullptr), TUNE_OK);
  EXPECT_EQ(frequency, static_cast<float>(kRate));
  EXPECT_EQ(volume, 1.0f);
  EXPECT_EQ(TUNE_Sound_SetMode(sound, TUNE_LOOP_NORMAL), TUNE_OK);
  EXPECT_EQ(TUNE_Sound_GetMode(sound, &mode), TUNE_OK);
  EXPECT_EQ(mode & (TUNE_LOOP_OFF | TUNE_LOOP_NORMAL), unsigned{TUNE_LOOP_NORMAL});
  EXPECT_EQ(TUNE_Sound_GetMode(sound, nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(TUNE_Sound_SetSoundGroup(sound, group), TUNE_OK);
  EXPECT_EQ(TUNE_Sound_SetSoundGroup(sound, nullptr), TUNE_OK);
  EXPECT_EQ(TUNE_Sound_GetSubSound(sound, 0, &sub), TUNE_ERR_INVALID_PARAM) << "a sound without subsounds";
  EXPECT_EQ(TUNE_Sound_GetSubSound(sound, 0, nullptr), TUNE_ERR_INVALID_PARAM);
  for (Sound* handle : {static_cast<Sound*>(nullptr), sound}) {
    const TUNE_RESULT expected = handle ? TUNE_ERR_INVALID_HANDLE : TUNE_ERR_INVALID_PARAM;
    if (handle) {
      ASSERT_EQ(TUNE_Sound_Release(handle), TUNE_OK);
    }
    EXPECT_EQ(TUNE_Sound_GetDefaults(handle, &frequency, nullptr, nullptr, nullptr), expected);
    EXPECT_EQ(TUNE_Sound_GetSubSound(handle, 0, &sub), expected);
    EXPECT_EQ(TUNE_Sound_SetSoundGroup(handle, group), expected);
    EXPECT_EQ(TUNE_Sound_SetMode(handle, TUNE_LOOP_OFF), expected);
    EXPECT_EQ(TUNE_Sound_GetMode(handle, &mode), expected);
  }
}

// The creation options that pick subsounds of a bank: the initial subsound of a stream, and an
// inclusion list for a sample.
TEST_F(PlayPathTest, AStreamStartsAtItsInitialSubsound) {
  start();
  const std::string bank = kFixtures + "bank_stream.tsb";
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.initialsubsound = 2;
  Sound* sound = nullptr;
  EXPECT_EQ(TUNE_System_CreateStream(mHandle, bank.c_str(), kFrameworkMode, &info, &sound), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(sound, nullptr);
  info.initialsubsound = 1;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, bank.c_str(), kFrameworkMode, &info, &sound), TUNE_OK);
  const std::vector<int16_t> chirp = mpegtest::loadPcm(kFixtures + "chirp.raw");
  unsigned length = 0;
  ASSERT_EQ(TUNE_Sound_GetLength(sound, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(length, chirp.size() / 2);
  // The bank plays through its subsound, already there.
  Sound* subSound = nullptr;
  ASSERT_EQ(TUNE_Sound_GetSubSound(sound, 1, &subSound), TUNE_OK);
  ASSERT_NE(subSound, nullptr);
  EXPECT_GE(playToEnd(subSound, 50), 0);
  expectPlayedOnce(output(), chirp, 2);
}

// A stream's initial seek position in each unit the creation options take: it starts playing there.
// The unit 0 counts samples, as the sample unit does; the other units are refused, whatever the
// position.
struct InitialSeek {
  const char* name;
  unsigned unit;
  unsigned position;
  int startFrame;  // -1: refused with 37
};

class InitialSeekTest : public PlayPathTest, public ::testing::WithParamInterface<InitialSeek> {
 protected:
  // A stream of the input frames, made with `mode` and the row's initial seek position; null where
  // the row's unit is refused (as it must be).
  Sound* create(unsigned mode) {
    const InitialSeek& c = GetParam();
    start();
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.initialseekposition = c.position;
    info.initialseekpostype = c.unit;
    Sound* sound = nullptr;
    const TUNE_RESULT result =
        TUNE_System_CreateStream(mHandle, writeWav(mInput, 2).c_str(), mode, &info, &sound);
    if (c.startFrame < 0) {
      EXPECT_EQ(result, TUNE_ERR_INVALID_PARAM);
      EXPECT_EQ(sound, nullptr);
      return nullptr;
    }
    EXPECT_EQ(result, TUNE_OK);
    return sound;
  }
  // The input from the row's start frame on.
  std::vector<int16_t> fromStart() const {
    return std::vector<int16_t>(mInput.begin() + 2 * GetParam().startFrame, mInput.end());
  }
  const std::vector<int16_t> mInput = numberedFrames(12000);
};

TEST_P(InitialSeekTest, AStreamStartsAtItsInitialSeekPosition) {
  Sound* sound = create(TUNE_LOOP_OFF);
  if (!sound) return;
  EXPECT_GE(playToEnd(sound, 50), 0);
  expectPlayedOnce(output(), fromStart(), 2);
}

// A stream only opened (no first fill) is placed at its initial seek position all the same: its
// reads begin there.
TEST_P(InitialSeekTest, AnOpenOnlyStreamReadsFromItsInitialSeekPosition) {
  Sound* sound = create(TUNE_LOOP_OFF | TUNE_OPENONLY);
  if (!sound) return;
  std::vector<int16_t> read(fromStart().size());
  unsigned got = 0;
  const auto bytes = static_cast<unsigned>(read.size() * sizeof(int16_t));
  EXPECT_EQ(TUNE_Sound_ReadData(sound, read.data(), bytes, &got), TUNE_OK);
  EXPECT_EQ(got, bytes);
  EXPECT_TRUE(read == fromStart());
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

INSTANTIATE_TEST_SUITE_P(
    Units, InitialSeekTest,
    ::testing::Values(InitialSeek{"NoUnit", 0, 3000, 3000}, InitialSeek{"Samples", TUNE_TIMEUNIT_PCM, 3000, 3000},
                      InitialSeek{"Milliseconds", TUNE_TIMEUNIT_MS, 125, 3000},
                      InitialSeek{"DecodedBytes", TUNE_TIMEUNIT_PCMBYTES, 12000, 3000},
                      InitialSeek{"NoPosition", 0, 0, 0}, InitialSeek{"UnitThree", 3, 0, -1},
                      InitialSeek{"FileBytes", TUNE_TIMEUNIT_RAWBYTES, 100, -1},
                      InitialSeek{"OrderOfASong", TUNE_TIMEUNIT_MODORDER, 1, -1}),
    [](const ::testing::TestParamInfo<InitialSeek>& info) { return std::string(info.param.name); });

TEST_F(PlayPathTest, ASampleLoadsTheSubsoundsOfItsInclusionListAndNoneIsAnError) {
  start();
  const std::string bank = kFixtures + "bank_stream.tsb";
  int listed[1] = {1};
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.inclusionlist = listed;
  info.inclusionlistnum = 1;
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, bank.c_str(), kFrameworkMode, &info, &sound), TUNE_OK);
  Sound* first = nullptr;
  Sound* second = nullptr;
  EXPECT_EQ(TUNE_Sound_GetSubSound(sound, 0, &first), TUNE_OK);
  EXPECT_EQ(first, nullptr) << "left out";
  ASSERT_EQ(TUNE_Sound_GetSubSound(sound, 1, &second), TUNE_OK);
  ASSERT_NE(second, nullptr);
  const std::vector<int16_t> chirp = mpegtest::loadPcm(kFixtures + "chirp.raw");
  EXPECT_GE(playToEnd(second, 50), 0);
  listed[0] = 5;
  Sound* none = nullptr;
  EXPECT_EQ(TUNE_System_CreateSound(mHandle, bank.c_str(), kFrameworkMode, &info, &none), TUNE_ERR_MEMORY_CANTPOINT);
  EXPECT_EQ(none, nullptr);
  expectPlayedOnce(output(), chirp, 2);
}

// The threads of a game's session: a finished non-blocking open lets its thread go at the next
// update, and the stream thread decodes without holding the list of playing streams.
TEST_F(PlayPathTest, AnIdleNonBlockingThreadIsReleasedByTheUpdate) {
  start();
  const std::vector<int16_t> input = pattern(2000, 2);
  Sound* sound = nullptr;
  const unsigned mode = TUNE_NONBLOCKING | TUNE_SOFTWARE_MIX;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, writeWav(input, 2).c_str(), mode, nullptr, &sound), TUNE_OK);
  EXPECT_EQ(TUNE::AsyncThread::liveThreads(), 1);
  int state = TUNE_OPENSTATE_LOADING;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (state != TUNE_OPENSTATE_READY && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TUNE_Sound_GetOpenState(sound, &state, nullptr, nullptr, nullptr);
  }
  ASSERT_EQ(state, TUNE_OPENSTATE_READY);
  while (TUNE::AsyncThread::liveThreads() > 0 && std::chrono::steady_clock::now() < deadline) update();
  EXPECT_EQ(TUNE::AsyncThread::liveThreads(), 0);
  // The next request starts a thread again.
  Sound* again = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, writeWav(input, 2).c_str(), mode, nullptr, &again), TUNE_OK);
  EXPECT_EQ(TUNE::AsyncThread::liveThreads(), 1);
  EXPECT_EQ(playToEnd(sound, 10), 2);
  // The second sound is let go only once its thread has made it.
  state = TUNE_OPENSTATE_LOADING;
  while (state != TUNE_OPENSTATE_READY && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
    TUNE_Sound_GetOpenState(again, &state, nullptr, nullptr, nullptr);
  }
  EXPECT_EQ(TUNE_Sound_Release(again), TUNE_OK);
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

// Filled in by the read callback when it runs on the stream thread: whether another thread could
// take the list of playing streams meanwhile.
struct ListLockProbe {
  std::thread::id gameThread;
  TUNE_OS_CRITICALSECTION* listLock = nullptr;
  std::atomic<bool> probed{false};
  std::atomic<bool> taken{false};
  std::atomic<bool> takenWhileDecoding{false};
  std::atomic<bool> finished{false};  // set last, once the taker thread exists
  std::thread taker;
};
ListLockProbe gProbe;

TUNE_RESULT probeListLock(TUNE::SoundI*, void*, unsigned) {
  if (std::this_thread::get_id() == gProbe.gameThread || gProbe.probed.exchange(true)) return TUNE_OK;
  gProbe.taker = std::thread([] {
    TUNE_OS_CriticalSection_Enter(gProbe.listLock);
    gProbe.taken = true;
    TUNE_OS_CriticalSection_Leave(gProbe.listLock);
  });
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  while (!gProbe.taken && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  gProbe.takenWhileDecoding = gProbe.taken.load();
  gProbe.finished = true;
  return TUNE_OK;
}

TEST_F(PlayPathTest, TheStreamThreadDecodesWithoutHoldingTheStreamList) {
  start(kRate, TUNE_INIT_NORMAL);
  gProbe.gameThread = std::this_thread::get_id();
  gProbe.listLock = mSystem->mStreamListCrit;
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.decodebuffersize = 1024;
  info.pcmreadcallback = probeListLock;
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, writeWav(pattern(30000, 2), 2).c_str(), 0, &info, &sound), TUNE_OK);
  Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (!gProbe.finished && std::chrono::steady_clock::now() < deadline) {
    update();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(gProbe.finished) << "the stream thread never refilled";
  gProbe.taker.join();
  EXPECT_TRUE(gProbe.takenWhileDecoding) << "the list lock was held across the decode";
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

// The MPEG files: what CreateSound makes of them, played to the end, against the core decoder's own
// output of the same frames (each frame with the sound's channel count).
enum class Kind { kSample, kCompressedSample, kStream };

class MpegPlayTest : public PlayPathTest {
 protected:
  // Opens and plays an MPEG file as `kind` at its own rate; the written frames of one channel count
  // with the core decoder's output, or an empty result when the file did not open.
  struct Played {
    std::vector<int16_t> written;   // the sound's channels (mono: the left side)
    std::vector<int16_t> expected;  // the core decoder's output
    int channels = 0;
    size_t frameSamples = 0;  // samples of one MPEG frame, all channels
    unsigned length = 0;      // what the sound reports after playing
    int blocks = -1;
  };
  Played playMpeg(const std::string& path, Kind kind) {
    Played played;
    const mpegtest::Decoded decoded = mpegtest::decodeStream(readWholeFile(path));
    if (decoded.openResult != TUNE_OK) return played;
    played.channels = decoded.info.channels;
    const bool lowRateLayer3 = decoded.info.layer == 3 && decoded.info.sampleRate < 32000;
    played.frameSamples = (lowRateLayer3 ? 576u : 1152u) * static_cast<size_t>(played.channels);
    played.expected = mpegtest::decodeStream(readWholeFile(path), played.channels).pcm;
    start(decoded.info.sampleRate);
    const unsigned mode = kind == Kind::kCompressedSample ? unsigned{TUNE_CREATECOMPRESSEDSAMPLE} : 0u;
    Sound* sound = nullptr;
    auto create = kind == Kind::kStream ? TUNE_System_CreateStream : TUNE_System_CreateSound;
    TUNE_CREATESOUNDEXINFO mpeg = onlyCodec(TUNE::TUNE_SOUND_TYPE_MPEG);
    EXPECT_EQ(create(mHandle, path.c_str(), mode, &mpeg, &sound), TUNE_OK);
    if (!sound) return played;
    const size_t frames = played.expected.size() / static_cast<size_t>(played.channels);
    played.blocks = playToEnd(sound, blocksFor(frames) * 2 + 8, played.channels == 1 ? -1.0f : 0.0f);
    EXPECT_EQ(TUNE_Sound_GetLength(sound, &played.length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    const std::vector<int16_t> out = output();
    for (size_t i = 0; i < out.size(); i += 2) {
      played.written.push_back(out[i]);
      if (played.channels == 2) played.written.push_back(out[i + 1]);
    }
    return played;
  }
};

// The written audio: the expected frames within the core decoder's accuracy, no more than one MPEG
// frame more or less of them, and silence after.
void expectDecodedOnce(const std::vector<int16_t>& written, const std::vector<int16_t>& expected, int channels,
                       size_t frameSamples, const std::string& name) {
  size_t end = written.size();
  while (end > 0 && written[end - 1] == 0) --end;
  size_t audible = expected.size();
  while (audible > 0 && expected[audible - 1] == 0) --audible;
  const double quality = mpegtest::psnr(written, expected);
  std::printf("%-22s PSNR %6.1f dB, %zu samples written, %zu decoded\n", name.c_str(), quality, end / channels,
              expected.size() / channels);
  EXPECT_GT(quality, 96.0) << name;
  EXPECT_LE(end, expected.size() + frameSamples) << name;
  EXPECT_GE(end + frameSamples, audible) << name;
}

class MpegConformancePlayTest : public MpegPlayTest,
                                public ::testing::WithParamInterface<std::tuple<const char*, Kind>> {};

TEST_P(MpegConformancePlayTest, PlaysCloseToTheCoreDecoder) {
  const std::string name = std::get<0>(GetParam());
  const std::string path = kConformance + name + ".bit";
  ASSERT_FALSE(readWholeFile(path).empty()) << "missing " << path;
  const Played played = playMpeg(path, std::get<1>(GetParam()));
  ASSERT_GT(played.channels, 0);
  ASSERT_FALSE(played.expected.empty());
  EXPECT_GE(played.blocks, 0) << "the sound never ended";
  expectDecodedOnce(played.written, played.expected, played.channels, played.frameSamples, name);
  // The files have no length header: a decoded sample holds what the decoder gave, a stream knows
  // its length once it played to its end; a compressed sample keeps the estimate.
  if (std::get<1>(GetParam()) != Kind::kCompressedSample) {
    const size_t frames = played.expected.size() / played.channels;
    const size_t frame = played.frameSamples / played.channels;
    EXPECT_LE(played.length, frames + frame);
    EXPECT_GE(played.length + frame, frames);
  }
}

INSTANTIATE_TEST_SUITE_P(
    Streams, MpegConformancePlayTest,
    ::testing::Combine(::testing::Values("l2-fl10", "l2-fl13", "l2-fl14", "l2-fl16", "l2-test32", "l3-compl",
                                         "l3-he_32khz", "l3-he_44khz", "l3-he_48khz", "l3-he_mode", "l3-hecommon",
                                         "l3-si", "l3-si_block", "l3-si_huff", "l3-sin1k0db", "l3-test45",
                                         "l3-test46", "M2L3_bitrate_16_all", "M2L3_bitrate_22_all",
                                         "M2L3_bitrate_24_all", "M2L3_compl24", "M2L3_noise"),
                       ::testing::Values(Kind::kSample, Kind::kCompressedSample, Kind::kStream)),
    [](const ::testing::TestParamInfo<std::tuple<const char*, Kind>>& info) {
      std::string name = std::get<0>(info.param);
      for (char& c : name) {
        if (!isalnum(static_cast<unsigned char>(c))) c = '_';
      }
      const Kind kind = std::get<1>(info.param);
      return name + (kind == Kind::kSample ? "_sample" : kind == Kind::kCompressedSample ? "_compressed" : "_stream");
    });

// Files of our own: an "Info" header is no frame of audio, a file without a length header plays to
// its real length, and a change of sample rate ends the sound.
class MpegFilePlayTest : public MpegPlayTest, public ::testing::WithParamInterface<std::tuple<const char*, Kind>> {};

TEST_P(MpegFilePlayTest, PlaysEveryFrameOnceAndEnds) {
  const std::string name = std::get<0>(GetParam());
  const Played played = playMpeg(kFixtures + name, std::get<1>(GetParam()));
  ASSERT_EQ(played.channels, 2);
  ASSERT_FALSE(played.expected.empty());
  const size_t frames = played.expected.size() / 2;
  EXPECT_GE(played.blocks, blocksFor(frames)) << name;
  EXPECT_LE(played.blocks, blocksFor(frames) + 1) << name;
  // Without a length header a compressed sample keeps the estimate; it still ends with the data.
  const bool lengthHeader = name == "cbr_info.mp3";
  if (lengthHeader || std::get<1>(GetParam()) != Kind::kCompressedSample) {
    EXPECT_EQ(played.length, frames) << name;
  }
  expectPlayedOnce(played.written, played.expected, 2);
}

INSTANTIATE_TEST_SUITE_P(Files, MpegFilePlayTest,
                         ::testing::Combine(::testing::Values("cbr_info.mp3", "vbr_bare.mp3", "rate_change.mp3"),
                                            ::testing::Values(Kind::kSample, Kind::kCompressedSample,
                                                              Kind::kStream)),
                         [](const ::testing::TestParamInfo<std::tuple<const char*, Kind>>& info) {
                           std::string name = std::get<0>(info.param);
                           name = name.substr(0, name.find('.'));
                           const Kind kind = std::get<1>(info.param);
                           return name + (kind == Kind::kSample             ? "_sample"
                                          : kind == Kind::kCompressedSample ? "_compressed"
                                                                            : "_stream");
                         });

TEST(MpegFiles, TheInfoHeaderCarriesTheFrameCountAndNoAudio) {
  const mpegtest::Decoded withInfo = mpegtest::decodeStream(readWholeFile(kFixtures + "cbr_info.mp3"));
  const mpegtest::Decoded bare = mpegtest::decodeStream(readWholeFile(kFixtures + "cbr_bare.mp3"));
  ASSERT_TRUE(withInfo.hasXing);
  ASSERT_TRUE(withInfo.xing.hasFrameCount);
  EXPECT_EQ(withInfo.xing.frameCount * 576u * 2, withInfo.pcm.size());
  EXPECT_EQ(withInfo.pcm, bare.pcm) << "the first frame decoded is the first audio frame";
}

// What is, and what is not, taken for MPEG audio.
class MpegDetectTest : public MpegPlayTest {
 protected:
  TUNE_RESULT openFromMemory(const std::vector<uint8_t>& data) {
    TUNE_CREATESOUNDEXINFO info = onlyCodec(TUNE::TUNE_SOUND_TYPE_MPEG);
    info.length = static_cast<unsigned>(data.size());
    Sound* sound = nullptr;
    return TUNE_System_CreateSound(mHandle, reinterpret_cast<const char*>(data.data()), TUNE_OPENFROMMEMORY, &info,
                                   &sound);
  }
};

// A layer III header (MPEG-1, 128 kbit/s, 44.1 kHz): its frame is 417 bytes long.
const uint8_t kSyncLike[4] = {0xFF, 0xFB, 0x90, 0x64};
constexpr size_t kSyncLikeFrame = 417;

void putSyncLike(std::vector<uint8_t>& data, size_t at) {
  std::copy(std::begin(kSyncLike), std::end(kSyncLike), data.begin() + static_cast<std::ptrdiff_t>(at));
}

TEST_F(MpegDetectTest, PcmFullOfSyncLikeBytesInAnAiffFileIsNoMpegStream) {
  start();
  // An AIFF file of 16-bit PCM whose samples all look like MPEG
  // headers; far past the search limit two of them even stand a frame apart.
  std::vector<uint8_t> file = {'F', 'O', 'R', 'M', 0, 0, 0x2F, 0x2E, 'A', 'I', 'F', 'F', 'C', 'O', 'M', 'M', 0, 0, 0,
                               18,  0,   2,   0,    0,    0x0B, 0xB8, 0,  16,  0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0,
                               0,   0,   'S', 'S',  'N',  'D',  0,    0,  0x2F, 0x08, 0,    0,    0,    0, 0, 0, 0, 0};
  const size_t data = file.size();
  file.resize(data + 12032);
  for (size_t at = data; at + 4 <= file.size(); at += 4) putSyncLike(file, at);
  putSyncLike(file, data + 8000 + kSyncLikeFrame);
  auto putBigEndian = [&file](size_t at, size_t value) {
    for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>(value >> (24 - 8 * i));
  };
  putBigEndian(4, file.size() - 8);
  putBigEndian(42, file.size() - 46);
  // The AIFF reader takes it as what it is; the MPEG search never claims it.
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(file.size());
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, reinterpret_cast<const char*>(file.data()), TUNE_OPENFROMMEMORY, &info,
                                    &sound),
            TUNE_OK);
  TUNE::SoundI* made = nullptr;
  ASSERT_EQ(TUNE::SoundI::validate(sound, &made), TUNE_OK);
  int type = 0;
  ASSERT_EQ(made->getFormat(&type, nullptr, nullptr, nullptr), TUNE_OK);
  EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_AIFF);
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

TEST_F(MpegDetectTest, AHeaderWhoseFrameRunsPastTheEndIsNoMpegStream) {
  start();
  std::vector<uint8_t> data(2000, 0);
  putSyncLike(data, 1800);
  EXPECT_EQ(openFromMemory(data), TUNE_ERR_FORMAT);
}

// The encoder's "Info" header frame alone, its frame count and all, holds no audio: no codec takes it.
TEST_F(MpegDetectTest, AHeaderFrameWithoutAudioIsNoSound) {
  start();
  std::vector<uint8_t> bytes = readWholeFile(kFixtures + "cbr_info.mp3");
  ASSERT_GE(bytes.size(), 4u);
  TUNE::MpegFrameHeader header;
  TUNE::MpegHeaderContext context;
  int step = 0;
  ASSERT_EQ(TUNE::mpegCheckHeader(bytes.data(), header, context, nullptr, nullptr, &step), TUNE_OK);
  bytes.resize(static_cast<size_t>(step) + 4);
  ASSERT_NE(std::search(bytes.begin(), bytes.end(), std::begin("Info"), std::end("Info") - 1), bytes.end());
  EXPECT_EQ(openFromMemory(bytes), TUNE_ERR_FORMAT);
  const std::string path = temporaryPath("info_only.mp3");
  writeWholeFile(path, bytes);
  mFiles.push_back(path);
  for (auto create : {TUNE_System_CreateSound, TUNE_System_CreateStream}) {
    Sound* sound = nullptr;
    EXPECT_EQ(create(mHandle, path.c_str(), 0, nullptr, &sound), TUNE_ERR_FORMAT);
    EXPECT_EQ(sound, nullptr);
  }
}

TEST_F(MpegDetectTest, AFreeFormatStreamIsRefused) {
  start();
  EXPECT_EQ(openFromMemory(readWholeFile(kFixtures + "free_format.mp3")), TUNE_ERR_FORMAT);
  Sound* stream = nullptr;
  TUNE_CREATESOUNDEXINFO mpeg = onlyCodec(TUNE::TUNE_SOUND_TYPE_MPEG);
  EXPECT_EQ(TUNE_System_CreateStream(mHandle, (kFixtures + "free_format.mp3").c_str(), 0, &mpeg, &stream),
            TUNE_ERR_FORMAT);
}

// One real frame followed by a trailing tag decodes: the tag neither confirms nor refuses it.
class MpegTrailingTagTest : public MpegPlayTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MpegTrailingTagTest, ASingleFrameDecodes) {
  std::vector<uint8_t> bytes = readWholeFile(kFixtures + "cbr_bare.mp3");
  ASSERT_GE(bytes.size(), 4u);
  TUNE::MpegFrameHeader header;
  TUNE::MpegHeaderContext context;
  int step = 0;
  int channels = 0;
  ASSERT_EQ(TUNE::mpegCheckHeader(bytes.data(), header, context, nullptr, &channels, &step), TUNE_OK);
  bytes.resize(static_cast<size_t>(step) + 4);
  const std::string tag = GetParam();
  std::vector<uint8_t> trailer(tag == "TAG" ? 128 : 32, ' ');
  std::copy(tag.begin(), tag.end(), trailer.begin());
  bytes.insert(bytes.end(), trailer.begin(), trailer.end());
  const std::string path = temporaryPath("single_frame.mp3");
  writeWholeFile(path, bytes);
  mFiles.push_back(path);
  const Played played = playMpeg(path, Kind::kSample);
  ASSERT_EQ(played.channels, 2);
  EXPECT_EQ(played.expected.size(), 576u * 2);
  EXPECT_EQ(played.length, 576u);
  expectPlayedOnce(played.written, played.expected, 2);
}

INSTANTIATE_TEST_SUITE_P(Tags, MpegTrailingTagTest, ::testing::Values("TAG", "APETAGEX"),
                         [](const ::testing::TestParamInfo<const char*>& info) { return std::string(info.param); });

}  // namespace
}  // namespace tunetest
