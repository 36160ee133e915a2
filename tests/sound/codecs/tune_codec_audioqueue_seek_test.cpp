// Seeks through the platform decoder on every format it opens (MPEG layer III at three bit rates,
// AAC as a bare ADTS stream and in an MPEG-4 file, Apple Lossless), by every path a game has to
// one: the sound's own seek, a channel's set position in samples and in milliseconds, a stream
// created at a position, a looping stream going back to its start or to its loop start, and the
// decoder built again after an interruption. From the seek on, every sample is the one a decode
// from the start gives at the same frame; an AAC stream with noise substitution comes within
// kNoiseSubstitutedSnrDb of it (see there).
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_codec_audioqueue.h"
#include "sound/core/tune.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_soundi.h"
#include "standin/audio_session.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"

namespace {

using TUNE::Sound;

const std::string kFolder = AL_IN_BUILD("fixtures/sound_platform_decoder/");
constexpr uint32_t kBlock = 1024;  // frames the WAV writer mixes per update
constexpr uint64_t kOutputRate = 44100;
constexpr uint32_t kCompared = 8192;  // frames compared after a seek: well past any decoder's warm-up
// An AAC encoder may code a noisy band as "noise of this energy" (perceptual noise substitution):
// the decoder fills such bands from a random generator that runs on through the whole stream, so
// after a seek they hold other noise of the same energy, and no decoder can give the samples of a
// decode from the start there. What follows a seek then matches the straight decode within this
// signal-to-difference ratio: the noise bursts of aac_pns.m4a give about 37 dB, while a seek that
// landed one sample off gives 17 to 23 dB there, and one a frame off near 0 dB.
constexpr double kNoiseSubstitutedSnrDb = 30.0;

// A file the platform decoder opens, and whether it has noise-substituted bands.
struct DecoderFile {
  const char* name;
  bool noiseSubstituted;
};

// What a stream read from the decoder, in runs: each seek the stream reports starts a run.
struct Capture {
  struct Run {
    uint32_t position;
    std::vector<int16_t> samples;
  };
  std::vector<Run> runs;
};
Capture* gCapture = nullptr;

TUNE_RESULT captureRead(TUNE::SoundI*, void* data, unsigned int bytes) {
  if (gCapture->runs.empty()) gCapture->runs.push_back({0, {}});
  std::vector<int16_t>& samples = gCapture->runs.back().samples;
  const size_t at = samples.size();
  samples.resize(at + bytes / 2);
  std::memcpy(samples.data() + at, data, bytes / 2 * 2);
  return TUNE_OK;
}

TUNE_RESULT captureSeek(TUNE::SoundI*, int, unsigned int position, unsigned int) {
  gCapture->runs.push_back({position, {}});
  return TUNE_OK;
}

class PlatformDecoderSeekTest : public tunetest::WavWriterTest,
                                public ::testing::WithParamInterface<DecoderFile> {
 protected:
  void SetUp() override {
    tunetest::WavWriterTest::SetUp();
    gCapture = &mCapture;
    mPath = kFolder + GetParam().name;
    // The straight decode, from the first frame to the last.
    Sound* sound = open(TUNE_LOOP_OFF);
    ASSERT_NE(sound, nullptr);
    int channels = 0;
    ASSERT_EQ(sound->getFormat(nullptr, nullptr, &channels, nullptr), TUNE_OK);
    ASSERT_GT(channels, 0);
    mChannels = static_cast<uint32_t>(channels);
    float frequency = 0;
    ASSERT_EQ(TUNE_Sound_GetDefaults(sound, &frequency, nullptr, nullptr, nullptr), TUNE_OK);
    mRate = static_cast<uint32_t>(frequency);
    ASSERT_EQ(TUNE_Sound_GetLength(sound, &mLength, TUNE_TIMEUNIT_PCM), TUNE_OK);
    ASSERT_EQ(TUNE_Sound_SeekData(sound, 0), TUNE_OK);
    mStraight = readToEnd(sound);
    ASSERT_EQ(mStraight.size(), static_cast<size_t>(mLength) * mChannels);
    ASSERT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
  void TearDown() override {
    gCapture = nullptr;
    tunetest::WavWriterTest::TearDown();
  }

  // Starts the system mixing at the file's rate, streams refilled by each update.
  void start() {
    mSystem->mOutputRate = kOutputRate;
    ASSERT_EQ(TUNE_System_Init(mHandle, 32, TUNE_INIT_STREAMS_IN_UPDATE, mOutputPath.data()), TUNE_OK);
  }
  Sound* open(unsigned mode, TUNE_CREATESOUNDEXINFO* info = nullptr) {
    if (!mStarted) {
      start();
      mStarted = true;
    }
    Sound* sound = nullptr;
    EXPECT_EQ(TUNE_System_CreateStream(mHandle, mPath.c_str(), mode, info, &sound), TUNE_OK);
    if (!sound) return nullptr;
    int type = 0;
    EXPECT_EQ(sound->getFormat(&type, nullptr, nullptr, nullptr), TUNE_OK);
    EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_AUDIOQUEUE);
    return sound;
  }
  // A stream whose reads and seeks are captured.
  Sound* openCaptured(unsigned mode, uint32_t initialPosition = 0) {
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.pcmreadcallback = captureRead;
    info.pcmsetposcallback = captureSeek;
    info.initialseekposition = initialPosition;
    info.initialseekpostype = TUNE_TIMEUNIT_PCM;
    return open(mode, &info);
  }
  std::vector<int16_t> readToEnd(Sound* sound) {
    std::vector<int16_t> all;
    std::vector<int16_t> buffer(8192);
    for (int guard = 0; guard < 10000; ++guard) {
      unsigned got = 0;
      const TUNE_RESULT result = TUNE_Sound_ReadData(sound, buffer.data(), buffer.size() * 2, &got);
      all.insert(all.end(), buffer.begin(), buffer.begin() + got / 2);
      if (result == TUNE_ERR_FILE_EOF || got == 0) break;
      EXPECT_EQ(result, TUNE_OK);
      if (result != TUNE_OK) break;
    }
    return all;
  }
  // Mixes until the channel has played about `frames` frames of the file.
  void update(uint64_t frames) {
    const uint64_t blocks = frames * kOutputRate / mRate / kBlock + 1;
    for (uint64_t i = 0; i < blocks; ++i) {
      mClock.advanceUs(1000000ull * kBlock / kOutputRate);
      ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    }
  }
  // The samples from `position` on are the straight decode's there, for `frames` frames (at most to
  // the end); differences are told by count, first place and largest error.
  void expectStraight(const std::vector<int16_t>& samples, uint64_t position, size_t frames,
                      const char* path) {
    SCOPED_TRACE(std::string(path) + " from frame " + std::to_string(position));
    ASSERT_LE(position, mLength);
    frames = std::min<size_t>(frames, mLength - position);
    ASSERT_GE(samples.size(), frames * mChannels);
    size_t wrong = 0, first = 0;
    int largest = 0;
    double signal = 0.0, difference = 0.0;
    for (size_t i = 0; i < frames * mChannels; ++i) {
      const int straight = mStraight[position * mChannels + i];
      const int error = std::abs(samples[i] - straight);
      signal += static_cast<double>(straight) * straight;
      difference += static_cast<double>(error) * error;
      if (error == 0) continue;
      if (wrong++ == 0) first = i / mChannels;
      largest = std::max(largest, error);
    }
    if (!GetParam().noiseSubstituted) {
      EXPECT_EQ(wrong, 0u) << "first wrong frame " << first << ", largest error " << largest;
      return;
    }
    const double snr = difference > 0.0 ? 10.0 * std::log10(signal / difference) : 1000.0;
    EXPECT_GE(snr, kNoiseSubstitutedSnrDb) << "first wrong frame " << first << ", largest error " << largest;
  }
  uint32_t framesOf(uint32_t numerator, uint32_t denominator) const {
    return static_cast<uint32_t>(static_cast<uint64_t>(mLength) * numerator / denominator);
  }

  tunetest::TestClock mClock{tunetest::TestClock::Mode::kAutomatic};
  Capture mCapture;
  std::string mPath;
  bool mStarted = false;
  uint32_t mChannels = 0;
  uint32_t mRate = 0;
  uint32_t mLength = 0;
  std::vector<int16_t> mStraight;
};

// The sound's own seek: early in the file (fewer packets before it than a decoder warms up on),
// in the middle, near the end, at the end and past it (nothing more to read).
TEST_P(PlatformDecoderSeekTest, SeekDataDeliversWhatAStraightDecodeDoes) {
  Sound* sound = open(TUNE_LOOP_OFF);
  ASSERT_NE(sound, nullptr);
  const uint32_t positions[] = {
      300,         1700, 2500,    framesOf(1, 3) + 17, framesOf(1, 2), mLength - 700,
      mLength - 1, 1,    mLength, mLength + 5000};
  for (const uint32_t position : positions) {
    ASSERT_EQ(TUNE_Sound_SeekData(sound, position), TUNE_OK) << position;
    const std::vector<int16_t> rest = readToEnd(sound);
    if (position >= mLength) {
      EXPECT_TRUE(rest.empty()) << position;
      continue;
    }
    EXPECT_EQ(rest.size(), static_cast<size_t>(mLength - position) * mChannels) << position;
    expectStraight(rest, position, kCompared, "seek data");
  }
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

// An interruption the audio session tells of takes the decoder down and builds it again where it
// stood: the samples run on as a straight decode's. The device output beside this system is the
// one that listens to the session, as in a game.
TEST_P(PlatformDecoderSeekTest, AnInterruptionResumesWhereTheDecodeStood) {
  Sound* sound = open(TUNE_LOOP_OFF);
  ASSERT_NE(sound, nullptr);
  tunetest::DeviceOutputSystem device;
  ASSERT_TRUE(device.ok());
  const uint32_t position = framesOf(1, 4) + 99;
  ASSERT_EQ(TUNE_Sound_SeekData(sound, position), TUNE_OK);
  std::vector<int16_t> read(3001 * mChannels);
  unsigned got = 0;
  ASSERT_EQ(TUNE_Sound_ReadData(sound, read.data(), read.size() * 2, &got), TUNE_OK);
  ASSERT_EQ(got, read.size() * 2);
  TUNE::SoundI* internal = nullptr;
  ASSERT_EQ(TUNE::SoundI::validate(sound, &internal), TUNE_OK);
  auto* codec = static_cast<TUNE::CodecAudioQueue*>(internal->mCodec);
  standin::audioSessionInterrupt(standin::kInterruptionBegan);
  EXPECT_EQ(codec->mQueue, nullptr);
  standin::audioSessionInterrupt(standin::kInterruptionEnded);
  EXPECT_NE(codec->mQueue, nullptr);
  const std::vector<int16_t> rest = readToEnd(sound);
  read.insert(read.end(), rest.begin(), rest.end());
  EXPECT_EQ(read.size(), static_cast<size_t>(mLength - position) * mChannels);
  expectStraight(read, position, kCompared, "an interruption");
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

// A playing channel seeked in samples and in milliseconds, and a stream created at a position: what
// the stream reads from the decoder after each seek.
TEST_P(PlatformDecoderSeekTest, ChannelSeeksAndAnInitialPositionDeliverWhatAStraightDecodeDoes) {
  const uint32_t initial = framesOf(2, 5) + 123;
  Sound* sound = openCaptured(TUNE_LOOP_OFF, initial);
  ASSERT_NE(sound, nullptr);
  TUNE::Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
  update(3 * kBlock);
  const struct {
    uint32_t position;
    unsigned unit;
  } kSeeks[] = {{framesOf(3, 4) + 5, TUNE_TIMEUNIT_PCM},
                {50, TUNE_TIMEUNIT_MS},
                {2000, TUNE_TIMEUNIT_PCM},
                {framesOf(1, 2) * 1000 / mRate + 1, TUNE_TIMEUNIT_MS}};
  for (const auto& seek : kSeeks) {
    ASSERT_EQ(TUNE_Channel_SetPosition(channel, seek.position, seek.unit), TUNE_OK);
    update(6 * kBlock);
  }
  ASSERT_EQ(TUNE_Channel_Stop(channel), TUNE_OK);
  // The creation's seek, then one run per set position.
  ASSERT_EQ(mCapture.runs.size(), 1 + std::size(kSeeks));
  EXPECT_EQ(mCapture.runs[0].position, initial);
  for (const Capture::Run& run : mCapture.runs) {
    expectStraight(run.samples, run.position, std::min<size_t>(run.samples.size() / mChannels, kCompared),
                   "channel");
  }
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

// A looping stream read past its loop end twice: back to its start, and back to a loop start inside
// the file.
TEST_P(PlatformDecoderSeekTest, ALoopGoesBackToWhatAStraightDecodeGivesThere) {
  for (const uint32_t loopStart : {0u, framesOf(1, 3) + 1001}) {
    mCapture.runs.clear();
    Sound* sound = openCaptured(TUNE_LOOP_NORMAL);
    ASSERT_NE(sound, nullptr);
    TUNE::SoundI* looped = nullptr;
    ASSERT_EQ(TUNE::SoundI::validate(sound, &looped), TUNE_OK);
    ASSERT_EQ(looped->setLoopPoints(loopStart, TUNE_TIMEUNIT_PCM, mLength - 1, TUNE_TIMEUNIT_PCM), TUNE_OK);
    TUNE::Channel* channel = nullptr;
    ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
    const uint32_t loop = mLength - loopStart;
    update(mLength + 2 * loop + 4 * kBlock);
    ASSERT_EQ(TUNE_Channel_Stop(channel), TUNE_OK);
    // The stream reads on from its start; at the loop end it goes back to the loop start.
    ASSERT_FALSE(mCapture.runs.empty());
    std::vector<int16_t> read;
    for (const Capture::Run& run : mCapture.runs)
      read.insert(read.end(), run.samples.begin(), run.samples.end());
    ASSERT_GE(read.size(), static_cast<size_t>(mLength + 2 * loop) * mChannels) << "loop start " << loopStart;
    expectStraight(read, 0, mLength, "the first pass");
    for (int pass = 0; pass < 2; ++pass) {
      const std::vector<int16_t> again(read.begin() + (mLength + pass * loop) * mChannels, read.end());
      expectStraight(again, loopStart, loop, "a pass of the loop");
    }
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, PlatformDecoderSeekTest,
                         ::testing::Values(DecoderFile{"layer3_128k.mp3", false}, DecoderFile{"layer3_48k_32k.mp3", false},
                                           DecoderFile{"layer3_16k_mono.mp3", false}, DecoderFile{"aac_lc.aac", false},
                                           DecoderFile{"aac_lc.m4a", false}, DecoderFile{"aac_pns.m4a", true},
                                           DecoderFile{"alac.m4a", false}),
                         [](const auto& info) {
                           std::string name = info.param.name;
                           std::replace(name.begin(), name.end(), '.', '_');
                           return name;
                         });

}  // namespace
