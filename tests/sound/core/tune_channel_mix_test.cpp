// Playing through the mixer end to end: sounds made in the test are played on a system whose
// output is the non-real-time WAV writer, one mix block per update, and the written file is read
// back. The test clock drives the update's elapsed time.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <string>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channel_software.h"
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_graph.h"
#include "sound/dsp/tune_resample_kernels.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"
#include "tests/support/vector_levels.h"

namespace tunetest {
namespace {

using namespace TUNE;

constexpr double kPi = 3.14159265358979323846;
constexpr int kBlock = 1024;
constexpr int kOutputRate = 24000;

class ChannelMixTest : public WavWriterTest {
 protected:
  void start(int channels = 32, int resampleMethod = 1) {
    ASSERT_EQ(TUNE_System_Init(mHandle, channels, TUNE_INIT_STREAMS_IN_UPDATE, mOutputPath.data()), TUNE_OK);
    mSystem->mResampleMethod = resampleMethod;
  }
  Sound* makeSound(const std::vector<int16_t>& samples, int channels, int rate, unsigned mode = 0,
                   bool stream = false, unsigned decodeBuffer = 0) {
    const std::string path = temporaryPath("mix_in_" + std::to_string(mFiles.size()) + ".wav");
    writeWholeFile(path, pcm16Wav(samples, channels, rate));
    mFiles.push_back(path);
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.decodebuffersize = decodeBuffer;
    Sound* sound = nullptr;
    auto create = stream ? TUNE_System_CreateStream : TUNE_System_CreateSound;
    EXPECT_EQ(create(mHandle, path.c_str(), mode, decodeBuffer ? &info : nullptr, &sound), TUNE_OK);
    return sound;
  }
  Channel* play(Sound* sound, bool paused = false) {
    Channel* channel = nullptr;
    EXPECT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, paused, &channel), TUNE_OK);
    return channel;
  }
  void update(int times = 1) {
    for (int i = 0; i < times; ++i) {
      mClock.advanceUs(1000000ull * kBlock / kOutputRate);
      ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    }
  }
  TestClock mClock{TestClock::Mode::kAutomatic};
};

TEST_F(ChannelMixTest, StereoAtTheOutputRatePlayedOnceIsBitExact) {
  start();
  const int frames = 3000;
  const std::vector<int16_t> input = pattern(frames, 2);
  Sound* sound = makeSound(input, 2, kOutputRate);
  play(sound);
  update(5);
  const std::vector<int16_t> out = output();
  ASSERT_GE(out.size(), 5u * kBlock * 2);
  for (int i = 0; i < frames * 2; ++i) ASSERT_EQ(out[i], input[i]) << "sample " << i;
  for (size_t i = frames * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "sample " << i;
}

class ChannelMixKernelTest : public ChannelMixTest, public ::testing::WithParamInterface<int> {};

// Only point sampling (0) and linear interpolation (1) exist.
TEST_P(ChannelMixKernelTest, Sine44100ResampledTo24000MatchesDoubleReference) {
  start(32, GetParam());
  const int frames = 44100;
  std::vector<int16_t> input(frames * 2);
  for (int n = 0; n < frames; ++n) {
    input[2 * n] = input[2 * n + 1] =
        static_cast<int16_t>(std::lround(16000.0 * std::sin(2.0 * kPi * 1000.0 * n / 44100.0)));
  }
  play(makeSound(input, 2, 44100));
  update(10);
  const std::vector<int16_t> out = output();
  ASSERT_GE(out.size(), 10u * kBlock * 2);
  const uint64_t step = (static_cast<uint64_t>(44100) << 32) / kOutputRate;
  double worst = 0.0;
  for (int n = 0; n < 10 * kBlock; ++n) {
    const uint64_t position = step * n;
    const uint64_t i = position >> 32;
    double expected = input[2 * i] / 32768.0;
    if (GetParam() == 1) {
      const double f = static_cast<double>(static_cast<uint32_t>(position)) / 4294967296.0;
      expected = expected * (1.0 - f) + input[2 * (i + 1)] / 32768.0 * f;
    }
    worst = std::fmax(worst, std::fabs(out[2 * n] / 32768.0 - expected));
  }
  EXPECT_LT(worst, 1e-4);
}

INSTANTIATE_TEST_SUITE_P(Kernels, ChannelMixKernelTest, ::testing::Values(0, 1),
                         [](const ::testing::TestParamInfo<int>& info) {
                           return std::string(info.param == 0 ? "none" : "linear");
                         });

// Played up in rate with linear interpolation, a play that wraps interpolates from the last frame
// before the wrap towards the frame the wrap goes to: a sample's loop inside it, one up to its end
// (whose copy of the loop's first frames lies in the room after the data) and one shorter than that
// copy, and a stream, whose ring wraps at its end again and again while it is refilled. A loop set
// on the channel alone, from another start than the sample's own loop, is not the loop the
// sample's copy continues: across that wrap the kernel reads the sample's own frame after the loop
// end, as it would with the sample not looped at all. Each row against the fixed-point positions
// and the interpolation in double precision.
TEST_F(ChannelMixTest, ResampledPlaysInterpolateAcrossEachWrap) {
  start(32, 1);
  struct Row {
    const char* name;
    int frames;
    bool stream;
    uint32_t soundLoopStart, soundLoopEnd;  // the sample's own loop; 0, 0: none
    uint32_t playLoopStart;                 // the play's loop runs from here to the sample's loop end
    uint32_t wrapReads;                     // the frame the wrap interpolates towards
  };
  const Row rows[] = {
      {"a loop inside the sample", 6000, false, 1500, 4000, 1500, 1500},
      {"a loop up to the sample's end", 6000, false, 1500, 6000, 1500, 1500},
      {"a loop of the channel from another start", 6000, false, 1500, 4000, 2500, 4000},
      {"a loop of two frames", 6000, false, 3000, 3002, 3000, 3000},
      {"a stream through its ring", 44100, true, 0, 0, 0, 0},
  };
  constexpr int kBlocks = 10;
  std::vector<std::vector<int16_t>> inputs;
  for (const Row& row : rows) {
    std::vector<int16_t> input(2 * static_cast<size_t>(row.frames));
    for (int n = 0; n < row.frames; ++n) {
      input[2 * n] = input[2 * n + 1] = static_cast<int16_t>(std::lround(
          12000.0 * std::sin(2.0 * kPi * 1000.0 * n / 44100.0) + 8000.0 * std::sin(2.0 * kPi * 270.0 * n / 44100.0)));
    }
    inputs.push_back(input);
    // A ring of 4096 frames wraps every two blocks or so.
    Sound* sound = makeSound(input, 2, 44100, row.soundLoopEnd ? TUNE_LOOP_NORMAL : 0u, row.stream,
                             row.stream ? 4096 : 0);
    ASSERT_NE(sound, nullptr);
    if (row.soundLoopEnd) {
      SoundI* internal = nullptr;
      ASSERT_EQ(SoundI::validate(sound, &internal), TUNE_OK);
      ASSERT_EQ(internal->setLoopPoints(row.soundLoopStart, TUNE_TIMEUNIT_PCM, row.soundLoopEnd - 1,
                                        TUNE_TIMEUNIT_PCM),
                TUNE_OK);
    }
    Channel* channel = play(sound, true);
    if (row.playLoopStart != row.soundLoopStart) {
      ChannelI* inner = nullptr;
      ASSERT_EQ(ChannelI::validate(Channel::handleOf(channel), &inner), TUNE_OK);
      ASSERT_EQ(inner->setLoopPoints(row.playLoopStart, TUNE_TIMEUNIT_PCM, row.soundLoopEnd - 1, TUNE_TIMEUNIT_PCM),
                TUNE_OK);
    }
    ASSERT_EQ(TUNE_Channel_SetPaused(channel, false), TUNE_OK);
    update(kBlocks);
    ASSERT_EQ(TUNE_Channel_Stop(channel), TUNE_OK);
    update(1);
  }
  const std::vector<int16_t> out = output();
  const uint64_t step = resampleStep(44100.0f, kOutputRate);  // the mixer's own step, from a float ratio
  for (size_t r = 0; r < std::size(rows); ++r) {
    const Row& row = rows[r];
    const std::vector<int16_t>& input = inputs[r];
    const size_t first = r * (kBlocks + 1) * kBlock;
    ASSERT_GE(out.size(), 2 * (first + kBlocks * kBlock));
    auto frame = [&](uint64_t i) { return i < static_cast<uint64_t>(row.frames) ? input[2 * i] / 32768.0 : 0.0; };
    uint64_t position = 0;
    double worst = 0.0;
    int worstAt = 0;
    for (int n = 0; n < kBlocks * kBlock; ++n) {
      const uint64_t i = position >> 32;
      const double f = static_cast<double>(static_cast<uint32_t>(position)) / 4294967296.0;
      const uint64_t next = row.soundLoopEnd && i + 1 == row.soundLoopEnd ? row.wrapReads : i + 1;
      const double expected = frame(i) * (1.0 - f) + frame(next) * f;
      const double error = std::fabs(out[2 * (first + n)] / 32768.0 - expected);
      if (error > worst) {
        worst = error;
        worstAt = n;
      }
      position += step;
      while (row.soundLoopEnd && position >= static_cast<uint64_t>(row.soundLoopEnd) << 32)
        position -= static_cast<uint64_t>(row.soundLoopEnd - row.playLoopStart) << 32;
    }
    EXPECT_LT(worst, 2.0 / 32768) << row.name << ", at output frame " << worstAt;  // within the 16-bit rounding
  }
}

// The whole mix at every vector level the processor runs writes the same file as the baseline
// build, sample for sample: mono voices played up and down in rate, panned and at volumes (the
// windowed and the four-frame resampling, the mono-into-stereo mix), a stereo voice, a volume
// change that ramps, a voice played backward from a bidirectional loop, and a sum loud enough
// that the 16-bit output clips.
TEST_F(ChannelMixTest, EveryVectorLevelWritesTheSameFile) {
  const int frames = 30000;
  std::vector<int16_t> mono(frames), stereo(2 * frames);
  for (int n = 0; n < frames; ++n) {
    mono[n] = static_cast<int16_t>(std::lround(30000.0 * std::sin(2.0 * kPi * 330.0 * n / 44100.0)));
    stereo[2 * n] = static_cast<int16_t>(std::lround(25000.0 * std::sin(2.0 * kPi * 220.0 * n / 32000.0)));
    stereo[2 * n + 1] = static_cast<int16_t>(n * 37 % 50000 - 25000);
  }
  std::vector<int16_t> baseline;
  al_test::forEachVectorLevel([&](standin::VectorLevel level) {
    if (level != standin::VectorLevel::kBaseline) SetUp();  // a new system on the same output file
    start();
    struct Voice {
      const std::vector<int16_t>& samples;
      int channels, rate;
      unsigned mode;
      float frequency, volume, pan;
    };
    const Voice voices[] = {
        {mono, 1, 44100, 0, 44100.0f, 1.0f, -0.4f},           // 1.84 frames a frame
        {mono, 1, 44100, 0, 22050.0f, 0.9f, 0.7f},            // 0.92
        {mono, 1, 44100, 0, 100000.0f, 0.6f, 0.0f},           // 4.2: no window
        {stereo, 2, 32000, 0, 32000.0f, 1.0f, 0.0f},          // stereo pairs
        {mono, 1, 44100, TUNE_LOOP_BIDI, 60000.0f, 0.8f, 0.3f},  // turns and plays backward
    };
    std::vector<Channel*> channels;
    for (const Voice& v : voices) {
      Channel* channel = play(makeSound(v.samples, v.channels, v.rate, v.mode), true);
      ASSERT_EQ(TUNE_Channel_SetFrequency(channel, v.frequency), TUNE_OK);
      ASSERT_EQ(TUNE_Channel_SetVolume(channel, v.volume), TUNE_OK);
      if (v.channels == 1) ASSERT_EQ(TUNE_Channel_SetPan(channel, v.pan), TUNE_OK);
      ASSERT_EQ(TUNE_Channel_SetPaused(channel, 0), TUNE_OK);
      channels.push_back(channel);
    }
    update(6);
    ASSERT_EQ(TUNE_Channel_SetVolume(channels[1], 0.2f), TUNE_OK);  // ramps down in the next block
    update(14);
    const std::vector<int16_t> out = output();
    ASSERT_GE(out.size(), 20u * kBlock * 2);
    if (level == standin::VectorLevel::kBaseline) {
      baseline = out;
      EXPECT_GT(std::count(out.begin(), out.end(), int16_t{32767}), 0) << "nothing clipped";
      return;
    }
    ASSERT_EQ(out.size(), baseline.size());
    for (size_t i = 0; i < out.size(); ++i) ASSERT_EQ(out[i], baseline[i]) << "sample " << i;
  });
}

// A constant signal makes each block's level visible in the output.
TEST_F(ChannelMixTest, VolumePanAndFrequencyChangesAreHeardFromTheNextBlock) {
  start();
  const std::vector<int16_t> input(2 * 24000, 16000);
  Channel* channel = play(makeSound(input, 2, kOutputRate));
  update(1);
  ASSERT_EQ(TUNE_Channel_SetVolume(channel, 0.5f), TUNE_OK);
  update(1);
  ASSERT_EQ(TUNE_Channel_SetPan(channel, -1.0f), TUNE_OK);
  update(1);
  ASSERT_EQ(TUNE_Channel_SetFrequency(channel, 48000.0f), TUNE_OK);
  uint32_t before = 0, after = 0;
  ChannelI* inner = nullptr;
  ASSERT_EQ(ChannelI::validate(Channel::handleOf(channel), &inner), TUNE_OK);
  inner->getPosition(&before, TUNE_TIMEUNIT_PCM);
  update(1);
  inner->getPosition(&after, TUNE_TIMEUNIT_PCM);
  EXPECT_EQ(after - before, 2u * kBlock);
  update(1);
  const std::vector<int16_t> out = output();
  auto at = [&](int block, int frame, int side) { return out[2 * (block * kBlock + frame) + side]; };
  EXPECT_EQ(at(0, 500, 0), 16000);
  EXPECT_EQ(at(0, kBlock - 1, 1), 16000);
  EXPECT_EQ(at(1, 100, 0), 8000);  // after the 64-frame ramp
  EXPECT_EQ(at(1, 100, 1), 8000);
  EXPECT_EQ(at(2, 100, 0), 8000);
  EXPECT_EQ(at(2, 100, 1), 0);
  EXPECT_EQ(at(3, 100, 0), 8000);
  // Twice the rate: the channel's position moved two frames per output frame in the last blocks.
  (void)at;
}

// A NaN cannot be held to a range: every public call that takes a float refuses it with 35, and the
// sound plays on as it was, bit for bit, and ends where it ends.
TEST_F(ChannelMixTest, FloatsThatAreNoNumbersAreRefusedAndChangeNothing) {
  start();
  const int frames = 3000;
  const std::vector<int16_t> input = pattern(frames, 2);
  Sound* sound = makeSound(input, 2, kOutputRate);
  SoundGroup* group = nullptr;
  ASSERT_EQ(TUNE_System_CreateSoundGroup(mHandle, "effects", &group), TUNE_OK);
  ASSERT_EQ(TUNE_Sound_SetSoundGroup(sound, group), TUNE_OK);
  Geometry* geometry = nullptr;
  ASSERT_EQ(TUNE_System_CreateGeometry(mHandle, 2, 8, &geometry), TUNE_OK);
  const TUNE_VECTOR wall[4] = {{0, 0, 1}, {1, 0, 1}, {1, 1, 1}, {0, 1, 1}};
  int polygon = -1;
  ASSERT_EQ(TUNE_Geometry_AddPolygon(geometry, 0.5f, 0.5f, 1, 4, wall, &polygon), TUNE_OK);
  Channel* channel = play(sound);
  update(1);
  const float nan = std::numeric_limits<float>::quiet_NaN();
  const struct {
    const char* call;
    TUNE_RESULT result;
  } kCalls[] = {
      {"TUNE_Channel_SetVolume", TUNE_Channel_SetVolume(channel, nan)},
      {"TUNE_Channel_SetFrequency", TUNE_Channel_SetFrequency(channel, nan)},
      {"TUNE_Channel_SetPan", TUNE_Channel_SetPan(channel, nan)},
      {"TUNE_SoundGroup_SetVolume", TUNE_SoundGroup_SetVolume(group, nan)},
      {"TUNE_Geometry_AddPolygon", TUNE_Geometry_AddPolygon(geometry, nan, 0.0f, 1, 4, wall, nullptr)},
      {"TUNE_Geometry_SetPolygonAttributes",
       TUNE_Geometry_SetPolygonAttributes(geometry, polygon, 0.0f, nan, 1)},
  };
  for (const auto& c : kCalls) EXPECT_EQ(c.result, TUNE_ERR_INVALID_FLOAT) << c.call;
  update(4);
  int playing = 0;
  EXPECT_EQ(TUNE_Channel_IsPlaying(channel, &playing), TUNE_ERR_INVALID_HANDLE) << "the sound never ended";
  const std::vector<int16_t> out = output();
  ASSERT_GE(out.size(), 5u * kBlock * 2);
  for (int i = 0; i < frames * 2; ++i) ASSERT_EQ(out[i], input[i]) << "sample " << i;
  for (size_t i = frames * 2; i < out.size(); ++i) ASSERT_EQ(out[i], 0) << "sample " << i;
}

TEST_F(ChannelMixTest, PausedThenUnpausedPlaysAndEndsAndTheHandleGoesStale) {
  start();
  const std::vector<int16_t> input(2 * 2048, 1000);
  Channel* channel = play(makeSound(input, 2, kOutputRate), true);
  int playing = 0;
  update(2);
  ASSERT_EQ(TUNE_Channel_IsPlaying(channel, &playing), TUNE_OK);
  EXPECT_EQ(playing, 1);
  ASSERT_EQ(TUNE_Channel_SetPaused(channel, 0), TUNE_OK);
  update(1);
  ASSERT_EQ(TUNE_Channel_IsPlaying(channel, &playing), TUNE_OK);
  EXPECT_EQ(playing, 1);
  update(2);
  EXPECT_EQ(TUNE_Channel_IsPlaying(channel, &playing), TUNE_ERR_INVALID_HANDLE);
  EXPECT_EQ(TUNE_Channel_SetVolume(channel, 1.0f), TUNE_ERR_INVALID_HANDLE);
  const std::vector<int16_t> out = output();
  EXPECT_EQ(out[2 * (0 * kBlock + 10)], 0);  // paused: silent
  EXPECT_EQ(out[2 * (2 * kBlock + 10)], 1000);
}

int gStaleCallbacks = 0;

TUNE_RESULT countStaleCallback(Channel*, int, void*, void*) {
  ++gStaleCallbacks;
  return TUNE_OK;
}

// Every public channel call on a handle that no longer names its sound: one whose sound ended and
// the update let go (36), one whose channel was taken for another sound (11), one of a free channel
// that checks no reuse count (36: it has no voice; its user data alone answers) and a null channel
// (37). The getters clear what they were given. None of the calls reaches the sound that took the
// channel: it plays on as it was started, and its callback and user data stay its own.
TEST_F(ChannelMixTest, EveryChannelCallOnASpentOrStolenHandleIsRefusedAndTouchesNothing) {
  start(4);
  Channel* spent = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, 0, makeSound(std::vector<int16_t>(2 * 500, 700), 2, kOutputRate), 0,
                                  &spent),
            TUNE_OK);
  update(2);
  int playing = 1;
  ASSERT_EQ(TUNE_Channel_IsPlaying(spent, &playing), TUNE_ERR_INVALID_HANDLE);
  Channel* stolen = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, 1, makeSound(std::vector<int16_t>(2 * 500, 300), 2, kOutputRate,
                                                        TUNE_LOOP_NORMAL),
                                  0, &stolen),
            TUNE_OK);
  const int frames = 3000;
  const std::vector<int16_t> looped = numberedFrames(frames);
  Channel* taker = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, 1, makeSound(looped, 2, kOutputRate, TUNE_LOOP_NORMAL), 0, &taker),
            TUNE_OK);
  int marker = 0;
  ASSERT_EQ(TUNE_Channel_SetUserData(taker, &marker), TUNE_OK);
  ASSERT_EQ(TUNE_Channel_SetCallback(taker, countStaleCallback), TUNE_OK);
  gStaleCallbacks = 0;
  Channel* unchecked = Channel::fromHandle(Channel::handleOf(spent) & 0xFFFF0000u);

  int other = 0;
  const struct {
    const char* call;
    TUNE_RESULT (*run)(Channel*, int* other);
    TUNE_RESULT onFree;  // a free channel named without a reuse count
  } kCalls[] = {
      {"Stop", [](Channel* c, int*) { return TUNE_Channel_Stop(c); }, TUNE_ERR_INVALID_HANDLE},
      {"SetPaused", [](Channel* c, int*) { return TUNE_Channel_SetPaused(c, 1); }, TUNE_ERR_INVALID_HANDLE},
      {"SetVolume", [](Channel* c, int*) { return TUNE_Channel_SetVolume(c, 0.0f); }, TUNE_ERR_INVALID_HANDLE},
      {"SetFrequency", [](Channel* c, int*) { return TUNE_Channel_SetFrequency(c, 12000.0f); },
       TUNE_ERR_INVALID_HANDLE},
      {"SetPan", [](Channel* c, int*) { return TUNE_Channel_SetPan(c, -1.0f); }, TUNE_ERR_INVALID_HANDLE},
      {"SetPosition", [](Channel* c, int*) { return TUNE_Channel_SetPosition(c, 100, TUNE_TIMEUNIT_PCM); },
       TUNE_ERR_INVALID_HANDLE},
      {"SetCallback", [](Channel* c, int*) { return TUNE_Channel_SetCallback(c, nullptr); },
       TUNE_ERR_INVALID_HANDLE},
      {"SetMode", [](Channel* c, int*) { return TUNE_Channel_SetMode(c, TUNE_LOOP_OFF); }, TUNE_ERR_INVALID_HANDLE},
      {"IsPlaying",
       [](Channel* c, int*) {
         int answer = 1;
         const TUNE_RESULT result = TUNE_Channel_IsPlaying(c, &answer);
         if (c && result != TUNE_OK) EXPECT_EQ(answer, 0) << "IsPlaying";
         return result;
       },
       TUNE_ERR_INVALID_HANDLE},
      {"GetMode",
       [](Channel* c, int*) {
         unsigned mode = 0xDEAD;
         const TUNE_RESULT result = TUNE_Channel_GetMode(c, &mode);
         if (c && result != TUNE_OK) EXPECT_EQ(mode, 0u) << "GetMode";
         return result;
       },
       TUNE_ERR_INVALID_HANDLE},
      {"SetUserData", [](Channel* c, int* o) { return TUNE_Channel_SetUserData(c, o); }, TUNE_OK},
      {"GetUserData",
       [](Channel* c, int* o) {
         void* data = o;
         const TUNE_RESULT result = TUNE_Channel_GetUserData(c, &data);
         if (c && result != TUNE_OK) EXPECT_EQ(data, nullptr) << "GetUserData";
         if (result == TUNE_OK) EXPECT_EQ(data, o) << "GetUserData of a free channel";
         return result;
       },
       TUNE_OK},
      {"Set3DAttributes",
       [](Channel* c, int*) {
         const TUNE_VECTOR at{0, 0, 2};
         return TUNE_Channel_Set3DAttributes(c, &at, &at);
       },
       TUNE_ERR_INVALID_HANDLE},
      // The handle is judged before the floats.
      {"Set3DAttributes with a NaN",
       [](Channel* c, int*) {
         const TUNE_VECTOR at{std::numeric_limits<float>::quiet_NaN(), 0, 0};
         return TUNE_Channel_Set3DAttributes(c, &at, nullptr);
       },
       TUNE_ERR_INVALID_FLOAT},
  };
  const struct {
    const char* name;
    Channel* handle;
  } kHandles[] = {{"spent", spent}, {"stolen", stolen}, {"free", unchecked}, {"null", nullptr}};
  for (const auto& h : kHandles) {
    for (const auto& c : kCalls) {
      TUNE_RESULT expected = TUNE_ERR_INVALID_PARAM;
      if (h.handle == spent) expected = TUNE_ERR_INVALID_HANDLE;
      if (h.handle == stolen) expected = TUNE_ERR_CHANNEL_STOLEN;
      if (h.handle == unchecked) expected = c.onFree;
      EXPECT_EQ(c.run(h.handle, &other), expected) << c.call << " on the " << h.name << " handle";
    }
  }

  update(4);
  ASSERT_EQ(TUNE_Channel_IsPlaying(taker, &playing), TUNE_OK);
  EXPECT_EQ(playing, 1);
  void* data = nullptr;
  ASSERT_EQ(TUNE_Channel_GetUserData(taker, &data), TUNE_OK);
  EXPECT_EQ(data, &marker);
  unsigned mode = 0;
  ASSERT_EQ(TUNE_Channel_GetMode(taker, &mode), TUNE_OK);
  EXPECT_EQ(mode & (TUNE_LOOP_OFF | TUNE_LOOP_NORMAL), static_cast<unsigned>(TUNE_LOOP_NORMAL));
  EXPECT_EQ(gStaleCallbacks, 0);
  const std::vector<int16_t> out = output();
  const size_t from = 2u * 2 * kBlock;  // the two blocks of the spent sound
  ASSERT_GE(out.size(), from + 2u * 4 * kBlock);
  for (size_t i = 0; i < 2u * 4 * kBlock; ++i) {
    ASSERT_EQ(out[from + i], looped[i % looped.size()]) << "sample " << i << " of the sound that took the channel";
  }
}

TEST_F(ChannelMixTest, ScheduledStartAndEndOnTheSampleClockReachTheMixer) {
  start();
  const std::vector<int16_t> input(2 * 4 * kBlock, 1000);
  Channel* channel = play(makeSound(input, 2, kOutputRate), true);
  ChannelI* inner = nullptr;
  ASSERT_EQ(ChannelI::validate(Channel::handleOf(channel), &inner), TUNE_OK);
  const uint64_t now = mSystem->getSampleClock();
  const uint64_t begin = now + 100, end = now + 300;
  ASSERT_EQ(inner->setDelay(1, static_cast<uint32_t>(begin >> 32), static_cast<uint32_t>(begin)), TUNE_OK);
  ASSERT_EQ(inner->setDelay(2, static_cast<uint32_t>(end >> 32), static_cast<uint32_t>(end)), TUNE_OK);
  EXPECT_EQ(inner->setDelay(4, 0, 0), TUNE_ERR_INVALID_PARAM);
  ASSERT_EQ(TUNE_Channel_SetPaused(channel, 0), TUNE_OK);
  update(2);
  const std::vector<int16_t> out = output();
  ASSERT_GE(out.size(), 2u * 2 * kBlock);
  EXPECT_EQ(out[2 * 99], 0);  // before the start
  EXPECT_EQ(out[2 * 100], 1000);
  EXPECT_EQ(out[2 * 299], 1000);
  EXPECT_EQ(out[2 * 300], 0);  // the end
  EXPECT_EQ(out[2 * (kBlock + 10)], 0);
}

TEST_F(ChannelMixTest, AStereoSoundOnTheCentredSpeakerMapSendsBothInputsToBothSpeakers) {
  start();
  std::vector<int16_t> input(2 * 2 * kBlock, 0);
  for (size_t i = 0; i < input.size(); i += 2) input[i] = 1000;  // left input only
  const std::string path = temporaryPath("mix_in_map.wav");
  writeWholeFile(path, pcm16Wav(input, 2, kOutputRate));
  mFiles.push_back(path);
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.speakermap = 1;
  Sound* mapped = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), 0, &info, &mapped), TUNE_OK);
  play(mapped);
  update(1);
  const std::vector<int16_t> out = output();
  ASSERT_GE(out.size(), 2u * kBlock);
  EXPECT_NEAR(out[2 * 10], 707, 2);  // half power of the left input on each side
  EXPECT_NEAR(out[2 * 10 + 1], 707, 2);
}

// With every channel playing, a 33rd play takes the least important channel in use: of a priority
// further from 0 (the most important), else the quietest; of equals, the one sorted last. Exactly one
// handle goes stale, and the new play's is good.
TEST_F(ChannelMixTest, ThirtyThreePlaysOnThirtyTwoChannelsStealTheLeastImportant) {
  start();
  Sound* common = makeSound(std::vector<int16_t>(2 * 48000, 100), 2, kOutputRate);
  Sound* special = makeSound(std::vector<int16_t>(2 * 48000, 100), 2, kOutputRate);
  const struct {
    const char* what;
    int priority;  // of the play marked special
    float volume;
    int stolen;  // the play whose channel is taken
  } cases[] = {
      {"all alike: the last sorted", 128, 1.0f, 31},
      {"one less important", 200, 1.0f, 7},
      {"one quieter", 128, 0.25f, 7},
      {"one most important, the rest less so", 0, 1.0f, 31},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SoundI* defaults = nullptr;
    ASSERT_EQ(SoundI::validate(special, &defaults), TUNE_OK);
    ASSERT_EQ(defaults->setDefaults(defaults->mDefaultFrequency, 1.0f, 0.0f, c.priority), TUNE_OK);
    std::vector<Channel*> channels;
    for (int i = 0; i < 32; ++i) {
      channels.push_back(play(i == 7 ? special : common));
      if (i == 7) ASSERT_EQ(TUNE_Channel_SetVolume(channels.back(), c.volume), TUNE_OK);
    }
    channels.push_back(play(common));
    for (int i = 0; i < 32; ++i) {
      int playing = 0;
      EXPECT_EQ(TUNE_Channel_IsPlaying(channels[static_cast<size_t>(i)], &playing),
                i == c.stolen ? TUNE_ERR_CHANNEL_STOLEN : TUNE_OK)
          << "play " << i;
    }
    int playing = 0;
    EXPECT_EQ(TUNE_Channel_IsPlaying(channels[32], &playing), TUNE_OK);
    EXPECT_EQ(playing, 1);
    for (Channel* channel : channels) TUNE_Channel_Stop(channel);
  }
}

TEST_F(ChannelMixTest, StereoSampleWithoutAFreeRealChannelPlaysEmulatedAndAdvances) {
  mSystem->mMaxSoftwareChannels = 1;
  start();
  Sound* sound = makeSound(std::vector<int16_t>(2 * 88200, 100), 2, 44100);
  Channel* first = play(sound);
  Channel* second = play(sound);
  ChannelI* channel = nullptr;
  ASSERT_EQ(ChannelI::validate(Channel::handleOf(second), &channel), TUNE_OK);
  ASSERT_NE(channel->mRealChannel[0], nullptr);
  EXPECT_TRUE(channel->mRealChannel[0]->isVirtual());
  ASSERT_EQ(channel->update(1000, false), TUNE_OK);
  uint32_t position = 0;
  ASSERT_EQ(channel->getPosition(&position, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(position, 44100u);
  int playing = 0;
  EXPECT_EQ(TUNE_Channel_IsPlaying(first, &playing), TUNE_OK);
}

TEST_F(ChannelMixTest, AnImportantVirtualChannelTakesTheVoiceOfTheLeastImportant) {
  mSystem->mMaxSoftwareChannels = 2;
  start();
  Sound* common = makeSound(std::vector<int16_t>(2 * 48000, 100), 2, kOutputRate);
  Sound* important = makeSound(std::vector<int16_t>(2 * 48000, 200), 2, kOutputRate);
  SoundI* found = nullptr;
  ASSERT_EQ(SoundI::validate(important, &found), TUNE_OK);
  ASSERT_EQ(found->setDefaults(static_cast<float>(kOutputRate), 1.0f, 0.0f, 0), TUNE_OK);
  Channel* loud = play(common);
  Channel* quiet = play(common);
  ASSERT_EQ(TUNE_Channel_SetVolume(quiet, 0.5f), TUNE_OK);
  Channel* first = play(important);
  ChannelI* waiting = nullptr;
  ChannelI* demoted = nullptr;
  ASSERT_EQ(ChannelI::validate(Channel::handleOf(first), &waiting), TUNE_OK);
  ASSERT_EQ(ChannelI::validate(Channel::handleOf(quiet), &demoted), TUNE_OK);
  EXPECT_TRUE(waiting->mRealChannel[0]->isVirtual());
  update(1);
  EXPECT_FALSE(waiting->mRealChannel[0]->isVirtual());
  EXPECT_TRUE(demoted->mRealChannel[0]->isVirtual());
  uint32_t before = 0, after = 0;
  demoted->getPosition(&before, TUNE_TIMEUNIT_PCM);
  update(1);
  demoted->getPosition(&after, TUNE_TIMEUNIT_PCM);
  EXPECT_GT(after, before);
  int playing = 0;
  EXPECT_EQ(TUNE_Channel_IsPlaying(loud, &playing), TUNE_OK);
  EXPECT_EQ(playing, 1);
}

TEST_F(ChannelMixTest, ChannelGroupVolumeAndPauseApplyToMembers) {
  start();
  const std::vector<int16_t> input(2 * 24000, 16000);
  play(makeSound(input, 2, kOutputRate));
  ChannelGroup* master = nullptr;
  ASSERT_EQ(TUNE_System_GetMasterChannelGroup(mHandle, &master), TUNE_OK);
  update(1);
  ASSERT_EQ(reinterpret_cast<ChannelGroupI*>(master)->setVolume(0.25f), TUNE_OK);
  update(1);
  ASSERT_EQ(TUNE_ChannelGroup_SetPaused(master, 1), TUNE_OK);
  update(1);
  ASSERT_EQ(TUNE_ChannelGroup_SetPaused(master, 0), TUNE_OK);
  update(1);
  const std::vector<int16_t> out = output();
  EXPECT_EQ(out[2 * (0 * kBlock + 100)], 16000);
  EXPECT_EQ(out[2 * (1 * kBlock + 100)], 4000);
  EXPECT_EQ(out[2 * (2 * kBlock + 100)], 0);
  EXPECT_EQ(out[2 * (3 * kBlock + 100)], 4000);
}

TEST_F(ChannelMixTest, LoopingStreamPlaysSeamlesslyAcrossItsLoopPoint) {
  start();
  const int frames = 3000;
  const std::vector<int16_t> input = pattern(frames, 2);
  Sound* sound = makeSound(input, 2, kOutputRate, TUNE_LOOP_NORMAL, true, 1024);
  SoundI* stream = nullptr;
  ASSERT_EQ(SoundI::validate(sound, &stream), TUNE_OK);
  ASSERT_LT(static_cast<Stream*>(stream)->mSample->mLength, static_cast<uint32_t>(frames));
  play(sound);
  update(8);
  const std::vector<int16_t> out = output();
  ASSERT_GE(out.size(), 8u * kBlock * 2);
  for (int i = 0; i < 8 * kBlock * 2; ++i) ASSERT_EQ(out[i], input[i % (frames * 2)]) << "sample " << i;
}

TEST_F(ChannelMixTest, AStreamSeekPlaysOnFromTheNewPosition) {
  start();
  const int frames = 6000;
  const std::vector<int16_t> input = pattern(frames, 2);
  Sound* sound = makeSound(input, 2, kOutputRate, 0, true, 1024);
  Channel* channel = play(sound, true);
  ASSERT_EQ(TUNE_Channel_SetPosition(channel, 2500, TUNE_TIMEUNIT_PCM), TUNE_OK);
  ASSERT_EQ(TUNE_Channel_SetPaused(channel, 0), TUNE_OK);
  update(3);
  const std::vector<int16_t> out = output();
  ASSERT_GE(out.size(), 3u * kBlock * 2);
  for (int i = 0; i < 3 * kBlock * 2; ++i) ASSERT_EQ(out[i], input[2500 * 2 + i]) << "sample " << i;
}

// A compressed sample plays through a codec unit of the system's pool and sounds like the same file
// decoded at load time; with every unit busy it plays emulated.
TEST_F(ChannelMixTest, CompressedSampleSoundsLikeTheDecodedOne) {
  start();
  const std::string path = AL_IN_BUILD("fixtures/sound_wav/ima_stereo.wav");
  Sound* decoded = nullptr;
  Sound* compressed = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), 0, nullptr, &decoded), TUNE_OK);
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), TUNE_CREATECOMPRESSEDSAMPLE, nullptr, &compressed),
            TUNE_OK);
  Channel* first = play(decoded);
  update(12);
  ASSERT_EQ(TUNE_Channel_Stop(first), TUNE_OK);
  update(1);
  Channel* second = play(compressed);
  ChannelI* channel = nullptr;
  ASSERT_EQ(ChannelI::validate(Channel::handleOf(second), &channel), TUNE_OK);
  ASSERT_NE(channel->mRealChannel[0], nullptr);
  EXPECT_FALSE(channel->mRealChannel[0]->isVirtual());
  update(12);
  const std::vector<int16_t> out = output();
  const size_t block = 13u * kBlock * 2;
  ASSERT_GE(out.size(), block + 12u * kBlock * 2);
  int worst = 0;
  int64_t energy = 0;
  for (size_t i = 0; i < 12u * kBlock * 2; ++i) {
    worst = std::max(worst, std::abs(out[i] - out[block + i]));
    energy += std::abs(out[block + i]);
  }
  EXPECT_LE(worst, 2);
  EXPECT_GT(energy, 1000000);
}

TEST_F(ChannelMixTest, CompressedSampleWaitsEmulatedForABusyCodecUnit) {
  mSystem->mADPCMCodecUnits = 1;
  start();
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, AL_IN_BUILD("fixtures/sound_wav/ima_stereo.wav"),
                                    TUNE_CREATECOMPRESSEDSAMPLE, nullptr, &sound),
            TUNE_OK);
  Channel* first = play(sound);
  Channel* second = play(sound);
  ChannelI* waiting = nullptr;
  ASSERT_EQ(ChannelI::validate(Channel::handleOf(second), &waiting), TUNE_OK);
  EXPECT_TRUE(waiting->mRealChannel[0]->isVirtual());
  update(1);
  ASSERT_EQ(TUNE_Channel_Stop(first), TUNE_OK);
  update(2);  // the unit finishes in the next mix, the update after it hands it on
  int playing = 0;
  ASSERT_EQ(TUNE_Channel_IsPlaying(second, &playing), TUNE_OK);
  EXPECT_EQ(playing, 1);
  EXPECT_FALSE(waiting->mRealChannel[0]->isVirtual());
}

// A voice turned down to silence moves on without being resampled once its fade has run out:
// turned up again, it plays on where a voice resampled all along would, and a sound that ends
// while silent ends as it would. The reference run is measured (a profile reads every block, so
// every voice is resampled); both runs' output must be the same, sample for sample.
TEST_F(ChannelMixTest, AVoiceNobodyHearsPlaysOnAsAHeardOneWould) {
  const struct {
    const char* name;
    unsigned mode;
    float frequency;
    unsigned start;
  } cases[] = {
      {"looping", TUNE_LOOP_NORMAL, 31000.0f, 0},
      {"bidirectional loop", TUNE_LOOP_BIDI, 31000.0f, 0},
      {"backward", TUNE_LOOP_NORMAL, -17000.0f, 4990},
      {"once, ending while silent", TUNE_LOOP_OFF, 31000.0f, 0},
  };
  const std::vector<int16_t> samples = pattern(5000, 1);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<int16_t> outputs[2];
    for (bool measured : {true, false}) {
      if (!mHandle) SetUp();  // a fresh system for each run
      start();
      if (measured) mSystem->mFlags.fetch_or(DSPGraph::kFlagProfiling);
      Channel* channel = play(makeSound(samples, 1, 22050, c.mode), true);
      ASSERT_NE(channel, nullptr);
      ASSERT_EQ(TUNE_Channel_SetFrequency(channel, c.frequency), TUNE_OK);
      ASSERT_EQ(TUNE_Channel_SetPosition(channel, c.start, TUNE_TIMEUNIT_PCM), TUNE_OK);
      ASSERT_EQ(TUNE_Channel_SetPaused(channel, false), TUNE_OK);
      update(2);
      ASSERT_EQ(TUNE_Channel_SetVolume(channel, 0.0f), TUNE_OK);
      update(4);
      TUNE_Channel_SetVolume(channel, 1.0f);  // a sound that ended has no channel to turn up
      update(3);
      outputs[measured] = output();
    }
    ASSERT_GE(outputs[0].size(), 9u * kBlock * 2) << c.name;
    EXPECT_EQ(outputs[0], outputs[1]) << c.name;
  }
}

// While a profile runs, a voice turned down to silence is still resampled: the viewer's meter of
// its wavetable unit shows the samples it plays on, here a loud start and then silence.
TEST_F(ChannelMixTest, AProfiledVoiceNobodyHearsIsStillMetered) {
  start();
  mSystem->mFlags.fetch_or(DSPGraph::kFlagProfiling);
  std::vector<int16_t> samples(20000, 0);
  for (int n = 0; n < 3000; ++n) samples[n] = static_cast<int16_t>(n % 2 ? 30000 : -30000);
  Channel* channel = play(makeSound(samples, 1, 22050));
  ASSERT_NE(channel, nullptr);
  ChannelI* played = nullptr;
  ASSERT_EQ(ChannelI::validate(Channel::handleOf(channel), &played), TUNE_OK);
  auto* software = dynamic_cast<ChannelSoftware*>(played->mRealChannel[0]);
  ASSERT_NE(software, nullptr);
  update(1);
  EXPECT_GT(software->mDSPWaveTable->getPeak(0), 0) << "the loud start";
  ASSERT_EQ(TUNE_Channel_SetVolume(channel, 0.0f), TUNE_OK);
  update(6);  // past the 3000 loud frames
  EXPECT_EQ(software->mDSPWaveTable->getPeak(0), 0) << "the silence after it, resampled";
}

}  // namespace
}  // namespace tunetest
