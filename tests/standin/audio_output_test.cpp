// The device output over the host's audio session and output unit: the ring between the mixer and
// the device (stepped by hand), the session set-up, interruptions and route changes (manual device,
// pulled by the test), and the real device thread on SDL's "dummy" driver.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <cstring>
#include <thread>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_output_coreaudio.h"
#include "sound/core/tune_system.h"
#include "standin/audio_session.h"
#include "standin/audio_unit.h"
#include "standin/notifications.h"
#include "tests/sound/support/tune_test_clock.h"

namespace {

using TUNE::OutputCoreAudio;
using TUNE::System;
using TUNE::SystemI;

// --- the ring, stepped by hand -------------------------------------------------------------------

constexpr int kBlock = 8;
constexpr int kBlocks = 4;
constexpr int kRing = kBlock * kBlocks;

// Stands in for the system's mix: mono frames counting up from 1, so every frame tells which one
// it is and a skipped or repeated frame shows.
struct RampMixer {
  TUNE_OUTPUT_STATE state{};
  int16_t next = 1;
  int calls = 0;

  static TUNE_RESULT mix(TUNE_OUTPUT_STATE* state, void* buffer, unsigned frames) {
    auto* self = reinterpret_cast<RampMixer*>(state);
    auto* out = static_cast<int16_t*>(buffer);
    for (unsigned i = 0; i < frames; ++i) out[i] = self->next++;
    ++self->calls;
    return TUNE_OK;
  }
  RampMixer() { state.readfrommixer = mix; }
};

class MixRingTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(output.allocateRing(kBlock, kBlocks, 1), TUNE_OK); }

  std::vector<int16_t> pull(uint32_t frames) {
    std::vector<int16_t> out(frames, -1);
    output.render(frames, out.data(), frames * 2);
    return out;
  }
  static std::vector<int16_t> ramp(int16_t first, int count) {
    std::vector<int16_t> values(count);
    for (int i = 0; i < count; ++i) values[i] = static_cast<int16_t>(first + i);
    return values;
  }

  RampMixer mixer;
  OutputCoreAudio output{&mixer.state};
};

TEST_F(MixRingTest, TheFirstWakeFillsTheRingAndEachPulledBlockIsMixedAgain) {
  ASSERT_EQ(output.mixAhead(), TUNE_OK);
  EXPECT_EQ(mixer.calls, kBlocks);
  EXPECT_EQ(output.ringFilled(), static_cast<uint32_t>(kRing));
  EXPECT_EQ(pull(kBlock), ramp(1, kBlock));
  ASSERT_EQ(output.mixAhead(), TUNE_OK);
  EXPECT_EQ(mixer.calls, kBlocks + 1);
  EXPECT_EQ(output.ringFilled(), static_cast<uint32_t>(kRing));
}

// Read and write positions are equal both when the ring is empty and when it is full: a wake with a
// full ring must not mix over audio the device has not played.
TEST_F(MixRingTest, AFullRingIsNeverMixedOver) {
  ASSERT_EQ(output.mixAhead(), TUNE_OK);
  ASSERT_EQ(output.mixAhead(), TUNE_OK);
  ASSERT_EQ(output.mixAhead(), TUNE_OK);
  EXPECT_EQ(mixer.calls, kBlocks);
  EXPECT_EQ(pull(kRing), ramp(1, kRing));
}

// Device buffers that are not whole blocks wrap across the ring's end; the stream stays continuous.
TEST_F(MixRingTest, UnalignedPullsWrapAndStayContinuous) {
  int16_t expected = 1;
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(output.mixAhead(), TUNE_OK);
    const uint32_t frames = 5 + i % 7;
    ASSERT_EQ(pull(frames), ramp(expected, frames)) << "pull " << i;
    expected = static_cast<int16_t>(expected + frames);
    ASSERT_LE(output.ringFilled(), static_cast<uint32_t>(kRing));
  }
}

TEST_F(MixRingTest, AnUnderrunPlaysSilenceAndLosesNothing) {
  ASSERT_EQ(output.mixAhead(), TUNE_OK);
  ASSERT_EQ(pull(kRing - 3), ramp(1, kRing - 3));
  std::vector<int16_t> tail = ramp(kRing - 2, 3);
  tail.resize(kBlock, 0);
  EXPECT_EQ(pull(kBlock), tail);
  EXPECT_EQ(pull(kBlock), std::vector<int16_t>(kBlock, 0));
  EXPECT_EQ(output.ringFilled(), 0u);
  ASSERT_EQ(output.mixAhead(), TUNE_OK);
  EXPECT_EQ(pull(kBlock), ramp(kRing + 1, kBlock));
}

TEST_F(MixRingTest, ARequestLargerThanTheRingIsSilence) {
  ASSERT_EQ(output.mixAhead(), TUNE_OK);
  EXPECT_EQ(pull(kRing + 1), std::vector<int16_t>(kRing + 1, 0));
  EXPECT_EQ(output.ringFilled(), static_cast<uint32_t>(kRing));
  // A buffer smaller than the request is only filled as far as it goes.
  std::vector<int16_t> small(4, -1);
  small.resize(8, 77);
  output.render(8, small.data(), 4 * 2);
  EXPECT_EQ(small, (std::vector<int16_t>{1, 2, 3, 4, 77, 77, 77, 77}));
}

// --- the output in a system ----------------------------------------------------------------------

SystemI* internal(System* system) {
  SystemI* found = nullptr;
  return System::validate(system, &found) == TUNE_OK ? found : nullptr;
}

class DeviceOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    standin::audioSessionReset();
    standin::setAudioDeviceMode(standin::AudioDeviceMode::kManual);
  }
  void TearDown() override {
    for (System* system : systems) EXPECT_EQ(TUNE_System_Release(system), TUNE_OK);
    standin::setAudioDeviceMode(standin::AudioDeviceMode::kSdl);
    standin::audioSessionReset();
  }
  System* create() {
    System* system = nullptr;
    EXPECT_EQ(TUNE_System_Create(&system), TUNE_OK);
    systems.push_back(system);
    return system;
  }
  TUNE_RESULT init(System* system, const TUNE_COREAUDIO_EXTRADRIVERDATA* extra) {
    return TUNE_System_Init(system, 32, TUNE_INIT_STREAMS_IN_UPDATE,
                            const_cast<TUNE_COREAUDIO_EXTRADRIVERDATA*>(extra));
  }
  static uint32_t sessionValue(uint32_t property) {
    uint32_t value = 0;
    uint32_t size = sizeof(value);
    EXPECT_EQ(standin::audioSessionGetProperty(property, &size, &value), 0);
    return value;
  }

  std::vector<System*> systems;
};

TEST_F(DeviceOutputTest, IsTheDefaultOutputAndOnlyOneCanBeCurrent) {
  System* first = create();
  char name[8] = {};
  ASSERT_EQ(TUNE_System_GetDriverInfo(first, 0, name, sizeof(name), nullptr), TUNE_OK);
  EXPECT_STREQ(name, "iPhone ");  // cut to the buffer, terminated
  const TUNE_COREAUDIO_EXTRADRIVERDATA ambient{TUNE_AUDIOSESSION_CATEGORY_AMBIENT, 0, 0, {}};
  ASSERT_EQ(init(first, &ambient), TUNE_OK);
  EXPECT_EQ(internal(first)->mOutputType, TUNE_OUTPUTTYPE_COREAUDIO);
  ASSERT_NE(OutputCoreAudio::current(), nullptr);
  EXPECT_TRUE(standin::audioSessionIsActive());
  EXPECT_EQ(sessionValue(standin::kSessionCategory), standin::kCategoryAmbient);

  EXPECT_EQ(init(create(), &ambient), TUNE_ERR_OUTPUT_INIT);
  EXPECT_NE(OutputCoreAudio::current(), nullptr);
}

// The test pulls the device by hand: the first pull finds the ring empty and wakes the mixer
// thread, which fills the ring; later pulls play what it mixed.
TEST_F(DeviceOutputTest, PullsWakeTheMixerThread) {
  System* system = create();
  ASSERT_EQ(init(system, nullptr), TUNE_OK);
  OutputCoreAudio* output = OutputCoreAudio::current();
  ASSERT_NE(output, nullptr);
  const uint32_t ring = output->mRingLength;
  EXPECT_EQ(ring, 4096u);
  std::vector<int16_t> buffer(1024 * 2);
  ASSERT_EQ(standin::audioOutputUnitPull(output->outputUnit(), 1024, buffer.data(), buffer.size() * 2), 0);
  SystemI* s = internal(system);
  const auto waitForMixed = [&](uint64_t frames) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (s->mDSPClock.load() < frames && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return s->mDSPClock.load();
  };
  EXPECT_EQ(waitForMixed(ring), ring);
  EXPECT_EQ(output->ringFilled(), ring);
  // The next pull plays one block and the mixer mixes exactly that block again.
  ASSERT_EQ(standin::audioOutputUnitPull(output->outputUnit(), 1024, buffer.data(), buffer.size() * 2), 0);
  EXPECT_EQ(waitForMixed(ring + 1024), ring + 1024);
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_EQ(s->mDSPClock.load(), ring + 1024);
  EXPECT_EQ(output->ringFilled(), ring);
}

TEST_F(DeviceOutputTest, WithoutDriverDataTheSessionKeepsItsCategory) {
  ASSERT_EQ(standin::audioSessionInitialize(nullptr, nullptr), 0);
  const uint32_t media = standin::kCategoryMedia;
  ASSERT_EQ(standin::audioSessionSetProperty(standin::kSessionCategory, sizeof(media), &media), 0);
  ASSERT_EQ(init(create(), nullptr), TUNE_OK);
  OutputCoreAudio* output = OutputCoreAudio::current();
  EXPECT_EQ(output->mSessionCategory, standin::kCategoryMedia);
  EXPECT_EQ(output->mSpeakerOverride, 0u);
  EXPECT_EQ(output->mMixWithOthers, 0u);
}

TEST_F(DeviceOutputTest, MixingWithOthersIsWrittenOnlyForMediaAndPlayAndRecord) {
  const struct {
    uint32_t category;
    uint32_t written;
  } cases[] = {{TUNE_AUDIOSESSION_CATEGORY_AMBIENT, 0},
               {TUNE_AUDIOSESSION_CATEGORY_SOLOAMBIENT, 0},
               {TUNE_AUDIOSESSION_CATEGORY_MEDIA, 1},
               {TUNE_AUDIOSESSION_CATEGORY_PLAYANDRECORD, 1}};
  for (const auto& c : cases) {
    standin::audioSessionReset();
    System* system = create();
    const TUNE_COREAUDIO_EXTRADRIVERDATA extra{c.category, 0, 1, {}};
    ASSERT_EQ(init(system, &extra), TUNE_OK);
    EXPECT_EQ(sessionValue(standin::kSessionMixWithOthers), c.written) << "category code " << c.category;
    ASSERT_EQ(TUNE_System_Release(system), TUNE_OK);
    systems.pop_back();
  }
}

TEST_F(DeviceOutputTest, ActivationIsRetriedAfterRefusals) {
  const struct {
    std::vector<int32_t> answers;
    TUNE_RESULT result;
    uint64_t pauses;
  } cases[] = {
      {{standin::kSessionCannotActivate, standin::kSessionCannotActivate, 0}, TUNE_OK, 2},
      {{standin::kSessionCannotActivate, standin::kSessionCannotActivate, standin::kSessionCannotActivate},
       TUNE_ERR_OUTPUT_INIT,
       3},
      {{standin::kSessionNoHardware}, TUNE_ERR_NEEDSHARDWARE, 0},
  };
  for (const auto& c : cases) {
    System* system = create();
    standin::audioSessionQueueActivationAnswers(c.answers);
    tunetest::TestClock clock(tunetest::TestClock::Mode::kAutomatic);
    EXPECT_EQ(init(system, nullptr), c.result);
    EXPECT_EQ(clock.sleepsStarted(), c.pauses);
    EXPECT_EQ(clock.nowUs() - 1000000, c.pauses * 1000000);
    EXPECT_EQ(OutputCoreAudio::current() != nullptr, c.result == TUNE_OK);
    ASSERT_EQ(TUNE_System_Release(system), TUNE_OK);
    systems.pop_back();
  }
}

TEST_F(DeviceOutputTest, AnInterruptionTearsDownAndItsEndRebuilds) {
  System* system = create();
  ASSERT_EQ(init(system, nullptr), TUNE_OK);
  OutputCoreAudio* output = OutputCoreAudio::current();
  const auto post = [](const char* name) {
    standin::NotificationCenter::defaultCenter().postNotification({name, nullptr});
  };
  standin::AudioUnitInstance* unit = output->outputUnit();
  post("UIApplicationDidBecomeActiveNotification");
  EXPECT_EQ(output->outputUnit(), unit);  // not suspended: nothing changes

  standin::audioSessionInterrupt(standin::kInterruptionBegan);
  EXPECT_TRUE(output->suspended());
  EXPECT_EQ(output->outputUnit(), nullptr);
  EXPECT_FALSE(standin::audioSessionIsActive());
  EXPECT_FALSE(output->mMixerThread.mRunning.load());

  // The system's block length changes meanwhile; the rebuilt session uses the current one.
  internal(system)->mDSPBlockSize = 512;
  standin::audioSessionInterrupt(standin::kInterruptionEnded);
  EXPECT_FALSE(output->suspended());
  ASSERT_NE(output->outputUnit(), nullptr);
  EXPECT_TRUE(standin::audioSessionIsActive());
  EXPECT_TRUE(output->mMixerThread.mRunning.load());
  float duration = 0;
  uint32_t size = sizeof(duration);
  ASSERT_EQ(standin::audioSessionGetProperty(standin::kSessionBufferDuration, &size, &duration), 0);
  EXPECT_FLOAT_EQ(duration, 512.0f / internal(system)->mOutputRate);

  // Becoming active again after a suspension also brings the output back.
  standin::audioSessionInterrupt(standin::kInterruptionBegan);
  post("UIApplicationWillEnterForegroundNotification");
  EXPECT_FALSE(output->suspended());
  EXPECT_NE(output->outputUnit(), nullptr);
}

TEST_F(DeviceOutputTest, TheReceiverRouteIsOverriddenOnlyUnderPlayAndRecordWithSpeakerForced) {
  const struct {
    uint32_t category;
    uint8_t forceSpeaker;
    uint32_t override;
  } cases[] = {{TUNE_AUDIOSESSION_CATEGORY_PLAYANDRECORD, 1, standin::kRouteSpeaker},
               {TUNE_AUDIOSESSION_CATEGORY_PLAYANDRECORD, 0, 0},
               {TUNE_AUDIOSESSION_CATEGORY_AMBIENT, 1, 0}};
  for (const auto& c : cases) {
    standin::audioSessionReset();
    System* system = create();
    const TUNE_COREAUDIO_EXTRADRIVERDATA extra{c.category, c.forceSpeaker, 0, {}};
    ASSERT_EQ(init(system, &extra), TUNE_OK);
    standin::audioSessionChangeRoute("Headphone");
    EXPECT_EQ(sessionValue(standin::kSessionRouteOverride), 0u);
    standin::audioSessionChangeRoute("ReceiverAndMicrophone");
    EXPECT_EQ(sessionValue(standin::kSessionRouteOverride), c.override);
    ASSERT_EQ(TUNE_System_Release(system), TUNE_OK);
    systems.pop_back();
  }
}

// --- the real device thread ----------------------------------------------------------------------

// SDL's "dummy" driver paces its pulls like a sound card. Counts pulls over a bounded wait and checks
// the rate against the device buffer with generous bounds (a loaded machine runs late, never early
// by much).
TEST(DeviceThreadTest, TheDummyDeviceRunsTheRenderCallbackAtTheBufferRate) {
  setenv("SDL_AUDIODRIVER", "dummy", 0);
  standin::audioSessionReset();
  System* system = nullptr;
  ASSERT_EQ(TUNE_System_Create(&system), TUNE_OK);
  ASSERT_EQ(TUNE_System_Init(system, 32, TUNE_INIT_STREAMS_IN_UPDATE, nullptr), TUNE_OK);
  OutputCoreAudio* output = OutputCoreAudio::current();
  ASSERT_NE(output, nullptr);
  standin::AudioUnitInstance* unit = output->outputUnit();
  const uint32_t frames = standin::audioOutputUnitDeviceFrames(unit);
  const int rate = internal(system)->mOutputRate;
  ASSERT_GT(frames, 0u);

  constexpr uint64_t kPulls = 20;
  const uint64_t first = standin::audioOutputUnitPullCount(unit);
  const auto start = std::chrono::steady_clock::now();
  const auto deadline = start + std::chrono::seconds(30);
  while (standin::audioOutputUnitPullCount(unit) < first + kPulls &&
         std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const uint64_t pulls = standin::audioOutputUnitPullCount(unit) - first;
  ASSERT_GE(pulls, kPulls);
  const double expected = static_cast<double>(pulls) * frames / rate;
  EXPECT_GT(seconds, expected * 0.5);
  EXPECT_LT(seconds, expected * 10.0);
  // The mixer kept up with the device: at least everything played was mixed.
  EXPECT_GE(internal(system)->mDSPClock.load(), (pulls - 1) * frames);
  ASSERT_EQ(TUNE_System_Release(system), TUNE_OK);
  EXPECT_EQ(OutputCoreAudio::current(), nullptr);
}

}  // namespace
