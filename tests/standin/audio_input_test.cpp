// Recording from the input unit: a sound recorded from fed PCM through the device output (manual
// device, fed and pulled by the test), and the record operations' edge cases.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_output_coreaudio.h"
#include "sound/core/tune_output_record.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "standin/audio_input_unit.h"
#include "standin/audio_session.h"
#include "standin/audio_unit.h"

namespace {

using TUNE::OutputCoreAudio;
using TUNE::SystemI;

constexpr int kChannels = 2;
constexpr uint32_t kSlice = 512;

// Stereo 16-bit frames that differ from frame to frame and channel to channel.
std::vector<int16_t> pcm(uint32_t frames) {
  std::vector<int16_t> samples(frames * kChannels);
  for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 37 - 9000);
  return samples;
}

class RecordingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::audioSessionReset();
    standin::setAudioDeviceMode(standin::AudioDeviceMode::kManual);
    ASSERT_EQ(TUNE_System_Create(&mHandle), TUNE_OK);
    ASSERT_EQ(TUNE::System::validate(mHandle, &mSystem), TUNE_OK);
  }
  void TearDown() override {
    if (mSound) mSound->release(true);
    EXPECT_EQ(TUNE_System_Release(mHandle), TUNE_OK);
    standin::setAudioDeviceMode(standin::AudioDeviceMode::kSdl);
    standin::audioSessionReset();
  }
  void init(bool inputAvailable) {
    standin::audioSessionSetInputAvailable(inputAvailable ? 1 : 0);
    ASSERT_EQ(TUNE_System_Init(mHandle, 8, TUNE_INIT_STREAMS_IN_UPDATE, nullptr), TUNE_OK);
    mOutput = OutputCoreAudio::current();
    ASSERT_NE(mOutput, nullptr);
  }
  // A silent 16-bit sample of `frames` frames, at the output's rate unless another is given.
  void makeSound(uint32_t frames, int rate = 0, int channels = kChannels) {
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = frames * channels * 2;
    info.numchannels = channels;
    info.defaultfrequency = rate ? rate : mSystem->mOutputRate;
    info.format = TUNE::TUNE_SOUND_FORMAT_PCM16;
    ASSERT_EQ(mSystem->createSound(nullptr, TUNE_OPENUSERDATA | TUNE_SOFTWARE_MIX, &info, &mSound), TUNE_OK);
  }
  TUNE::RecordingInfo* recording() {
    TUNE::LinkedListNode& head = mSystem->mOutput->mRecordHead;
    return head.getNext() == &head ? nullptr : static_cast<TUNE::RecordingInfo*>(head.getNext()->mNodeData);
  }
  // Pulls the device (each pull lets the mixer mix, and so record) until `done` holds (real time,
  // bounded).
  template <typename Done>
  bool pullUntil(Done done) {
    std::vector<int16_t> played(1024 * kChannels);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (std::chrono::steady_clock::now() < deadline) {
      if (done()) return true;
      standin::audioOutputUnitPull(mOutput->outputUnit(), 1024, played.data(), played.size() * 2);
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // Until the recording has taken everything fed so far that it takes: a resampled one leaves up to
  // three of its resampler's blocks for later.
  bool waitForRecorded() {
    return pullUntil([this] {
      TUNE::RecordingInfo* r = recording();
      if (!r || r->finished) return true;
      const uint32_t waiting =
          (mOutput->mInputWritePosition.load() + r->bufferLength - r->lastCursor) % r->bufferLength;
      return waiting < (r->resampler ? 3 * static_cast<uint32_t>(r->resampler->blockLength()) : 1u);
    });
  }
  // Until the mixer has begun a mix after this call (so the recording update saw what was fed).
  bool waitForAMix() {
    const unsigned from = mSystem->mOutput->mMixTick;
    return pullUntil([this, from] { return mSystem->mOutput->mMixTick - from >= 2; });
  }
  // Feeds frames in slices the device could deliver.
  void feed(const int16_t* frames, uint32_t count, int channels = kChannels) {
    for (uint32_t at = 0; at < count; at += kSlice) {
      ASSERT_EQ(standin::audioInputUnitFeed(mOutput->mInputUnit, frames + static_cast<size_t>(at) * channels,
                                            std::min(kSlice, count - at)),
                0);
    }
  }

  TUNE::System* mHandle = nullptr;
  SystemI* mSystem = nullptr;
  OutputCoreAudio* mOutput = nullptr;
  TUNE::SoundI* mSound = nullptr;
};

TEST_F(RecordingTest, AFedInputRecordsIntoASoundEqualToTheFedPcm) {
  init(true);
  constexpr uint32_t kFrames = 5000;
  makeSound(kFrames);
  ASSERT_EQ(mSystem->mOutput->recordStart(mSound, false), TUNE_OK);
  ASSERT_NE(mOutput->mInputUnit, nullptr);
  uint32_t size = sizeof(uint32_t);
  uint32_t category = 0;
  ASSERT_EQ(standin::audioSessionGetProperty(standin::kSessionCategory, &size, &category), 0);
  EXPECT_EQ(category, standin::kCategoryPlayAndRecord) << "recording asks for play and record";

  const std::vector<int16_t> fed = pcm(kFrames);
  for (uint32_t at = 0; at < kFrames; at += kSlice) {
    const uint32_t count = std::min(kSlice, kFrames - at);
    ASSERT_EQ(standin::audioInputUnitFeed(mOutput->mInputUnit, fed.data() + at * kChannels, count), 0);
    ASSERT_TRUE(waitForRecorded()) << "recorded " << recording()->offset << " of " << at + count;
  }
  ASSERT_NE(recording(), nullptr);
  EXPECT_TRUE(recording()->finished);
  EXPECT_FALSE(mSystem->mOutput->isRecording(mSound));

  void* data[2] = {};
  uint32_t bytes[2] = {};
  ASSERT_EQ(mSound->lock(0, kFrames * kChannels * 2, &data[0], &data[1], &bytes[0], &bytes[1]), TUNE_OK);
  ASSERT_EQ(bytes[0], kFrames * kChannels * 2);
  EXPECT_EQ(std::memcmp(data[0], fed.data(), bytes[0]), 0);
  mSound->unlock(data[0], data[1], bytes[0], bytes[1]);

  // The update stops a finished recording: the input unit goes and the session plays again.
  ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
  EXPECT_EQ(mSystem->mOutput->mRecordNumActive, 0);
  EXPECT_EQ(mOutput->mInputUnit, nullptr);
}

// The device records at the output's rate; a sound at another rate gets the same ramp sampled at its
// own rate (linear interpolation keeps a ramp exact but for rounding).
TEST_F(RecordingTest, AFedInputRecordsIntoASoundAtTheSoundsOwnRate) {
  init(true);
  const int deviceRate = mSystem->mOutputRate;
  const struct {
    int rate;
    int channels;
  } kCases[] = {{25000, 2}, {deviceRate / 2, 1}, {deviceRate * 3 / 2, 2}, {11025, 1}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.rate);
    constexpr uint32_t kRamp = 5000;
    // Rising on the first channel, falling on the second; fed on past the ramp's span until the
    // resampler has taken all of it.
    auto ramp = [](double frame, int channel) { return channel == 0 ? 4.0 * frame - 10000 : 10000 - 3.0 * frame; };
    constexpr uint32_t kFed = kRamp + 8 * kSlice;
    std::vector<int16_t> fed(kFed * c.channels);
    for (uint32_t i = 0; i < kFed; ++i) {
      for (int ch = 0; ch < c.channels; ++ch) fed[i * c.channels + ch] = static_cast<int16_t>(ramp(i, ch));
    }
    // As many sound frames as lie between the first and the last frame of the span.
    const auto frames = static_cast<uint32_t>(static_cast<uint64_t>(kRamp - 2) * c.rate / deviceRate);
    makeSound(frames, c.rate, c.channels);
    ASSERT_EQ(mSystem->mOutput->recordStart(mSound, false), TUNE_OK);
    for (uint32_t at = 0; !recording()->finished; at += kSlice) {
      ASSERT_LT(at, kFed) << "recorded " << recording()->offset << " of " << frames;
      feed(fed.data() + at * c.channels, kSlice, c.channels);
      ASSERT_TRUE(waitForRecorded());
    }

    void* data[2] = {};
    uint32_t bytes[2] = {};
    ASSERT_EQ(mSound->lock(0, frames * c.channels * 2, &data[0], &data[1], &bytes[0], &bytes[1]), TUNE_OK);
    ASSERT_EQ(bytes[0], frames * c.channels * 2);
    const auto* recorded = static_cast<const int16_t*>(data[0]);
    int worst = 0;
    for (uint32_t j = 0; j < frames; ++j) {
      const double at = static_cast<double>(j) * deviceRate / c.rate;
      for (int ch = 0; ch < c.channels; ++ch) {
        worst = std::max(worst, static_cast<int>(std::lround(std::fabs(recorded[j * c.channels + ch] - ramp(at, ch)))));
      }
    }
    EXPECT_LE(worst, 2);
    mSound->unlock(data[0], data[1], bytes[0], bytes[1]);
    ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    EXPECT_EQ(mOutput->mInputUnit, nullptr);
    mSound->release(true);
    mSound = nullptr;
  }
}

// At another rate the recording goes through a resampler unit, which reads up to two blocks ahead
// of what it gives: the update takes nothing until three blocks are recorded, then all but one.
TEST_F(RecordingTest, AResampledRecordingWaitsForThreeBlocksAndLeavesOne) {
  init(true);
  const int deviceRate = mSystem->mOutputRate;
  const int soundRate = deviceRate / 2;
  makeSound(20000, soundRate);
  ASSERT_EQ(mSystem->mOutput->recordStart(mSound, false), TUNE_OK);
  ASSERT_NE(recording()->resampler, nullptr);
  const uint32_t block = static_cast<uint32_t>(recording()->resampler->blockLength());
  ASSERT_GT(block, 0u);
  const std::vector<int16_t> fed = pcm(3 * block);
  feed(fed.data(), 3 * block - 1);
  ASSERT_TRUE(waitForAMix());
  EXPECT_EQ(recording()->offset, 0u);
  feed(fed.data() + (3 * block - 1) * kChannels, 1);
  ASSERT_TRUE(pullUntil([this] { return recording()->offset > 0; }));
  EXPECT_EQ(recording()->offset, 2 * block * soundRate / deviceRate);
}

TEST_F(RecordingTest, WithoutInputOrWithAnEmptySoundNothingStarts) {
  init(false);
  makeSound(100);
  EXPECT_EQ(mSystem->mOutput->recordStart(mSound, false), TUNE_ERR_NEEDSHARDWARE);
  EXPECT_EQ(mSystem->mOutput->recordStart(nullptr, false), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mSystem->mOutput->mRecordNumActive, 0);
  TUNE::RecordingInfo info;
  EXPECT_EQ(mOutput->recordStart(&info, nullptr, false), TUNE_ERR_INVALID_PARAM);
  // Stopping with no input unit does nothing.
  EXPECT_EQ(mOutput->recordStop(&info), TUNE_OK);
  EXPECT_EQ(mOutput->mInputUnit, nullptr);
}

TEST_F(RecordingTest, TheInputRingLocksInOneOrTwoPiecesAndRefusesOffsetsPastIt) {
  init(true);
  makeSound(100);
  ASSERT_EQ(mSystem->mOutput->recordStart(mSound, true), TUNE_OK);
  const unsigned ringBytes = mOutput->mInputRingLength * mOutput->mInputBytesPerFrame;
  ASSERT_EQ(mOutput->mInputRingLength, 4 * standin::kDefaultMaximumFramesPerSlice);
  void* p1 = nullptr;
  void* p2 = nullptr;
  unsigned l1 = 1, l2 = 1;
  EXPECT_EQ(mOutput->recordLock(ringBytes, 4, &p1, &p2, &l1, &l2), TUNE_ERR_INVALID_PARAM);
  EXPECT_TRUE(!p1 && !p2 && l1 == 0 && l2 == 0);
  ASSERT_EQ(mOutput->recordLock(ringBytes - 8, 20, &p1, &p2, &l1, &l2), TUNE_OK);
  EXPECT_EQ(l1, 8u);
  EXPECT_EQ(l2, 12u);
  EXPECT_EQ(p2, mOutput->mInputRing);
  ASSERT_EQ(mOutput->recordLock(0, ringBytes * 3, &p1, &p2, &l1, &l2), TUNE_OK);
  EXPECT_EQ(l1 + l2, ringBytes) << "clipped to the ring";
  ASSERT_EQ(mOutput->recordLock(16, 16, &p1, &p2, &l1, &l2), TUNE_OK);
  EXPECT_EQ(l1, 16u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(l2, 0u);
}

TEST_F(RecordingTest, TheInputCallbackTakesNothingWithoutARecording) {
  init(true);
  uint32_t flags = 0;
  const standin::AudioRenderTime time{};
  EXPECT_EQ(mOutput->takeInput(&flags, &time, standin::kInputElement, 64), 0);
  EXPECT_EQ(mOutput->mInputWritePosition.load(), 0u);
  // A recording that wraps keeps going past the sound's end.
  makeSound(600);
  ASSERT_EQ(mSystem->mOutput->recordStart(mSound, true), TUNE_OK);
  const std::vector<int16_t> fed = pcm(kSlice);
  ASSERT_EQ(standin::audioInputUnitFeed(mOutput->mInputUnit, fed.data(), kSlice), 0);
  ASSERT_TRUE(waitForRecorded());
  ASSERT_EQ(standin::audioInputUnitFeed(mOutput->mInputUnit, fed.data(), kSlice), 0);
  ASSERT_TRUE(waitForRecorded());
  ASSERT_NE(recording(), nullptr);
  EXPECT_EQ(recording()->offset, 2 * kSlice - 600);
  EXPECT_FALSE(recording()->finished);
  EXPECT_TRUE(mSystem->mOutput->isRecording(mSound));
  EXPECT_EQ(mOutput->mInputWritePosition.load(), 2 * kSlice);
}

}  // namespace
