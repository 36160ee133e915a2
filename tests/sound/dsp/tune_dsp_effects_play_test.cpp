// End to end: a sound played through the TUNE_ interface with an effect unit on its channel, mixed
// by the non-real-time WAV writer one block per update; the written file is read back to its last
// frame and compared with the effect's formula applied to the sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_globals.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_fft.h"
#include "sound/dsp/tune_dsp_filter.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/dsp/effect_test_support.h"
#include "tests/sound/support/tune_test_clock.h"

namespace tunetest {
namespace {

using namespace TUNE;

constexpr int kBlock = 1024;
constexpr int kRate = 24000;

class EffectPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    mInputPath = temporaryPath("effect_in.wav");
    mOutputPath = temporaryPath("effect_out.wav");
    ASSERT_EQ(TUNE_System_Create(&mHandle), TUNE_OK);
    ASSERT_EQ(TUNE::System::validate(mHandle, &mSystem), TUNE_OK);
    ASSERT_EQ(TUNE_System_SetOutput(mHandle, TUNE_OUTPUTTYPE_WAVWRITER_NRT), TUNE_OK);
    ASSERT_EQ(TUNE_System_Init(mHandle, 8, TUNE_INIT_STREAMS_IN_UPDATE, mOutputPath.data()), TUNE_OK);
    ASSERT_EQ(mSystem->mOutputRate, kRate);
  }
  void TearDown() override {
    if (mHandle) {
      EXPECT_EQ(TUNE_System_Release(mHandle), TUNE_OK);
    }
    std::remove(mInputPath.c_str());
    std::remove(mOutputPath.c_str());
  }
  // Plays the stereo sound with the unit on its channel for `blocks` mix blocks; the frames written.
  std::vector<int16_t> play(const std::vector<int16_t>& samples, DSPI* unit, int blocks) {
    writeWholeFile(mInputPath, pcm16Wav(samples, 2, kRate));
    Sound* sound = nullptr;
    EXPECT_EQ(TUNE_System_CreateSound(mHandle, mInputPath.c_str(), 0, nullptr, &sound), TUNE_OK);
    Channel* channel = nullptr;
    EXPECT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 1, &channel), TUNE_OK);
    ChannelI* inner = nullptr;
    EXPECT_EQ(ChannelI::validate(Channel::handleOf(channel), &inner), TUNE_OK);
    EXPECT_EQ(inner->addDSP(unit), TUNE_OK);
    EXPECT_EQ(TUNE_Channel_SetPaused(channel, 0), TUNE_OK);
    for (int i = 0; i < blocks; ++i) {
      mClock.advanceUs(1000000ull * kBlock / kRate);
      EXPECT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    }
    EXPECT_EQ(unit->release(false), TUNE_OK);
    EXPECT_EQ(TUNE_System_Release(mHandle), TUNE_OK);
    mHandle = nullptr;
    const std::vector<uint8_t> bytes = readWholeFile(mOutputPath);
    EXPECT_GE(bytes.size(), 68u);
    EXPECT_EQ(le32(bytes, 64), bytes.size() - 68);
    std::vector<int16_t> frames;
    for (size_t p = 68; p + 1 < bytes.size(); p += 2) frames.push_back(static_cast<int16_t>(le16(bytes, p)));
    return frames;
  }

  TestClock mClock{TestClock::Mode::kAutomatic};
  TUNE::System* mHandle = nullptr;
  SystemI* mSystem = nullptr;
  std::string mInputPath;
  std::string mOutputPath;
};

TEST_F(EffectPlayTest, AnEchoOnAPlayingChannelIsHeardToTheLastFrame) {
  DSPI* echo = nullptr;
  ASSERT_EQ(mSystem->createDSPByType(kEcho, &echo), TUNE_OK);
  ASSERT_EQ(echo->setParameter(0, 100.0f), TUNE_OK);  // 2400 frames
  ASSERT_EQ(echo->setParameter(1, 0.5f), TUNE_OK);
  const int frames = 12000;
  const int delay = 2400;
  std::vector<int16_t> samples(2 * frames, 0);
  for (int f = 0; f < 100; ++f) {
    samples[2 * f] = static_cast<int16_t>(8000 - 40 * f);
    samples[2 * f + 1] = static_cast<int16_t>(-3000);
  }
  const int blocks = 12;
  const std::vector<int16_t> out = play(samples, echo, blocks);
  ASSERT_EQ(out.size(), static_cast<size_t>(2 * kBlock * blocks));
  for (int f = 0; f < kBlock * blocks; ++f) {
    for (int c = 0; c < 2; ++c) {
      double expected = 0.0;
      double gain = 1.0;
      for (int back = 0; back <= f; back += delay) {
        const int source = f - back;
        if (source < frames) expected += gain * samples[2 * source + c];
        gain = back == 0 ? 1.0 : gain * 0.5;
      }
      ASSERT_NEAR(out[2 * f + c], expected, 3.0) << "frame " << f << " channel " << c;
    }
  }
}

// A flange at full depth that does not sweep (rate 0) and passes only its tap is the sound a
// hundredth of a second late, 240 frames at this rate, in every block of the mix: the first
// frames of a block come from the block before, never from the block's own future.
TEST_F(EffectPlayTest, AFlangeOnAPlayingChannelIsTheSoundDelayedToTheLastFrame) {
  DSPI* flange = nullptr;
  ASSERT_EQ(mSystem->createDSPByType(kFlange, &flange), TUNE_OK);
  ASSERT_EQ(flange->setParameter(0, 0.0f), TUNE_OK);
  ASSERT_EQ(flange->setParameter(1, 1.0f), TUNE_OK);
  ASSERT_EQ(flange->setParameter(3, 0.0f), TUNE_OK);
  const int delay = kRate / 100;
  const int blocks = 8;
  const int frames = kBlock * blocks - delay;
  const std::vector<int16_t> samples = pattern(frames, 2);
  const std::vector<int16_t> out = play(samples, flange, blocks);
  ASSERT_EQ(out.size(), static_cast<size_t>(2 * kBlock * blocks));
  for (int f = 0; f < kBlock * blocks; ++f) {
    for (int c = 0; c < 2; ++c) {
      const int expected = f >= delay ? samples[2 * (f - delay) + c] : 0;
      ASSERT_NEAR(out[2 * f + c], expected, 2.0) << "frame " << f << " channel " << c;
    }
  }
}

// An oscillator mixed into the system's groups keeps its recent output in a history ring; the
// shared FFT of the ring's last 1024 frames peaks in the sine's bin.
TEST_F(EffectPlayTest, TheSpectrumOfAnOscillatorsHistoryPeaksAtItsBin) {
  constexpr int kSize = 1024;
  constexpr int kBin = 64;  // 1500 Hz at 24000 Hz
  DSPI* oscillator = nullptr;
  ASSERT_EQ(mSystem->createDSPByType(kOscillator, &oscillator), TUNE_OK);
  ASSERT_EQ(oscillator->setParameter(1, static_cast<float>(kBin) * kRate / kSize), TUNE_OK);
  oscillator->setFlags(kDSPFlagActive);
  ASSERT_EQ(mSystem->mDSPChannelGroupTarget->addInput(oscillator, nullptr), TUNE_OK);
  auto* unit = static_cast<DSPFilter*>(oscillator);
  ASSERT_EQ(unit->startBuffering(), TUNE_OK);
  for (int i = 0; i < 3; ++i) {
    mClock.advanceUs(1000000ull * kBlock / kRate);
    ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
  }
  float* ring = nullptr;
  unsigned position = 0, length = 0;
  ASSERT_EQ(unit->getHistoryBuffer(&ring, &position, &length), TUNE_OK);
  ASSERT_NE(ring, nullptr);
  EXPECT_EQ(position, 3u * kBlock);
  DSPFFT* fft = nullptr;
  ASSERT_EQ(gGlobal->getFFT(&fft), TUNE_OK);
  std::vector<float> spectrum(kSize / 2);
  const unsigned start = (position + length - kSize) % length;
  ASSERT_EQ(fft->getSpectrum(ring, start, length, spectrum.data(), kSize, 0, 1, kFFTWindowRectangle),
            TUNE_OK);
  EXPECT_EQ(spectrum[kBin], 1.0f);
  for (int k = 0; k < kSize / 2; ++k) {
    if (k != kBin) {
      EXPECT_LT(spectrum[k], 0.01f) << "bin " << k;
    }
  }
  EXPECT_EQ(oscillator->release(false), TUNE_OK);
}

}  // namespace
}  // namespace tunetest
