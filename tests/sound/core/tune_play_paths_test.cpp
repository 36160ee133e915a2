// Sounds played the way a game plays them, to their end: files read through the game's file
// callbacks, sounds made and played with the public entry points only, mixed by the non-real-time
// WAV writer, and the written audio compared with the PCM the sound holds. The mixer runs at the
// sound's own rate, so every frame it plays is written unchanged; mono sounds are panned fully left.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_system.h"
#include "tests/sound/codecs/mpeg_test_support.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"

namespace tunetest {
namespace {

using TUNE::Channel;
using TUNE::Sound;

const std::string kFixtures = AL_FIXTURE_DIR "/sound_play_paths/";
constexpr int kBlock = 1024;  // frames the WAV writer mixes per update
constexpr int kRate = 24000;
// How the framework's sound manager opens its banks.
constexpr unsigned kFrameworkMode = TUNE_NOSOUNDNAME | TUNE_IGNORETAGS;

std::vector<int16_t> pattern(int frames, int channels) {
  std::vector<int16_t> s(static_cast<size_t>(frames) * channels);
  uint32_t seed = 777;
  for (auto& v : s) {
    seed = seed * 1103515245u + 12345u;
    v = static_cast<int16_t>((seed >> 8) & 0xFFFF);
  }
  return s;
}

std::vector<int16_t> rawPcm(const std::string& path) {
  const std::vector<uint8_t> bytes = readWholeFile(path);
  std::vector<int16_t> pcm(bytes.size() / 2);
  for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<int16_t>(le16(bytes, 2 * i));
  return pcm;
}

class PlayPathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mOutputPath = temporaryPath("play_path_out.wav");
    ASSERT_EQ(TUNE_System_Create(&mHandle), TUNE_OK);
    ASSERT_EQ(TUNE_System_SetOutput(mHandle, TUNE_OUTPUTTYPE_WAVWRITER_NRT), TUNE_OK);
  }
  void TearDown() override {
    if (mHandle) {
      EXPECT_EQ(TUNE_System_Release(mHandle), TUNE_OK);
    }
    for (const std::string& path : mFiles) std::remove(path.c_str());
    std::remove(mOutputPath.c_str());
  }
  // Starts the system mixing at `rate` with the game's file callbacks; streams are refilled by the
  // update, once per mix block.
  void start(int rate = kRate) {
    // No entry point sets the mixing rate: the test sets it before the output opens.
    TUNE::SystemI* system = nullptr;
    ASSERT_EQ(TUNE::System::validate(mHandle, &system), TUNE_OK);
    system->mOutputRate = rate;
    mRate = rate;
    ASSERT_EQ(TUNE_System_SetFileSystem(mHandle, gameOpen, gameClose, gameRead, gameSeek, nullptr, nullptr, 2048),
              TUNE_OK);
    ASSERT_EQ(TUNE_System_Init(mHandle, 32, TUNE_INIT_STREAMS_IN_UPDATE, mOutputPath.data()), TUNE_OK);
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
  // The written stereo frames; ends the system.
  std::vector<int16_t> output() {
    EXPECT_EQ(TUNE_System_Release(mHandle), TUNE_OK);
    mHandle = nullptr;
    return wavSamples(mOutputPath);
  }

  TestClock mClock{TestClock::Mode::kAutomatic};
  TUNE::System* mHandle = nullptr;
  int mRate = kRate;
  std::string mOutputPath;
  std::vector<std::string> mFiles;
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

TEST_F(PlayPathTest, ABankSoundStreamedAsTheFrameworkDoesPlaysEveryFrameOnceAndEnds) {
  start();
  const std::vector<int16_t> expected = rawPcm(kFixtures + "pattern.raw");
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

TEST_F(PlayPathTest, AnMp3StreamPlaysEveryFrameOnceAndEnds) {
  start();
  const mpegtest::Decoded decoded = mpegtest::decodeStream(readWholeFile(kFixtures + "cbr_info.mp3"), 2);
  ASSERT_EQ(decoded.openResult, TUNE_OK);
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, (kFixtures + "cbr_info.mp3").c_str(), 0, nullptr, &sound), TUNE_OK);
  const int blocks = playToEnd(sound, 200);
  EXPECT_GE(blocks, blocksFor(decoded.pcm.size() / 2));
  EXPECT_LE(blocks, blocksFor(decoded.pcm.size() / 2) + 1);
  expectPlayedOnce(output(), decoded.pcm, 2);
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

}  // namespace
}  // namespace tunetest
