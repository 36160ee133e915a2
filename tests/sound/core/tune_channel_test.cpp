// The virtual channel's rules without mixing: 3-D attenuation, cone and doppler tables, the sound
// group's steal behaviour and the handle edge cases, on a system whose output renders nothing.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_channel_emulated.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channel_software.h"
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_reverbi.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "sound/dsp/tune_dsp_resampler.h"
#include "sound/dsp/tune_dspi.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/dsp/dsp_test_units.h"
#include "tests/sound/support/tune_test_clock.h"

namespace tunetest {
namespace {

using namespace TUNE;

class ChannelRulesTest : public SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    ASSERT_EQ(TUNE_System_SetOutput(mHandle, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
    start();
  }
  SoundI* makeSound(unsigned mode) {
    const std::string path = temporaryPath("rules_" + std::to_string(mFiles++) + ".wav");
    const std::vector<uint8_t> wav = pcm16Wav(std::vector<int16_t>(5000, 257), 1, 44100);
    writeWholeFile(path, wav);
    Sound* sound = nullptr;
    EXPECT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), mode, nullptr, &sound), TUNE_OK);
    std::remove(path.c_str());
    SoundI* found = nullptr;
    EXPECT_EQ(SoundI::validate(sound, &found), TUNE_OK);
    return found;
  }
  ChannelI* play(SoundI* sound, uint32_t* handle = nullptr) {
    uint32_t h = 0;
    EXPECT_EQ(mSystem->playSound(-1, sound, false, &h), TUNE_OK);
    if (handle) *handle = h;
    ChannelI* channel = nullptr;
    EXPECT_EQ(ChannelI::validate(h, &channel), TUNE_OK);
    return channel;
  }
  // The attenuation at a distance straight ahead.
  float attenuationAt(ChannelI* channel, float distance) {
    const float position[3] = {0.0f, 0.0f, distance};
    EXPECT_EQ(channel->set3DAttributes(position, nullptr), TUNE_OK);
    EXPECT_EQ(channel->update3DState(), TUNE_OK);
    return channel->mDistanceAttenuation;
  }
  int mFiles = 0;
};

struct RolloffCase {
  uint32_t mode;
  float distance;
  float expected;
};

TEST_F(ChannelRulesTest, RolloffTables) {
  const RolloffCase cases[] = {
      {TUNE_3D_LOGROLLOFF, 0.5f, 1.0f},
      {TUNE_3D_LOGROLLOFF, 4.0f, 0.25f},
      {TUNE_3D_LOGROLLOFF, 50.0f, 0.1f},
      {TUNE_3D_LINEARROLLOFF, 6.0f, 0.5f},
      {TUNE_3D_LINEARROLLOFF, 11.0f, 0.0f},
      {TUNE_3D_LINEARROLLOFF, 20.0f, 0.0f},
      {TUNE_3D_LINEARSQUAREROLLOFF, 6.0f, 0.25f},
      // The sound's own points (distance, gain): interpolated between them, the last one's past it.
      {TUNE_3D_CUSTOMROLLOFF, 3.0f, 0.8f},
      {TUNE_3D_CUSTOMROLLOFF, 6.0f, 0.5f},
      {TUNE_3D_CUSTOMROLLOFF, 30.0f, 0.2f},
  };
  static const float kPoints[] = {1.0f, 1.0f, 0.0f, 11.0f, 0.0f, 0.0f, 20.0f, 0.2f, 0.0f};
  for (const RolloffCase& c : cases) {
    SoundI* sound = makeSound(TUNE_3D | c.mode);
    const bool linear = c.mode != TUNE_3D_LOGROLLOFF;
    ASSERT_EQ(sound->set3DMinMaxDistance(1.0f, linear ? 11.0f : 10.0f), TUNE_OK);
    ASSERT_EQ(sound->set3DCustomRolloff(kPoints, 3), TUNE_OK);
    ChannelI* channel = play(sound);
    EXPECT_NEAR(attenuationAt(channel, c.distance), c.expected, 1e-6) << c.mode << " at " << c.distance;
    channel->stop();
  }
}

TEST_F(ChannelRulesTest, ConeTable) {
  SoundI* sound = makeSound(TUNE_3D);
  ASSERT_EQ(sound->set3DConeSettings(90.0f, 180.0f, 0.0f), TUNE_OK);
  ChannelI* channel = play(sound);
  // The source faces +z from the origin: a listener behind it sits on its axis, a = 360.
  const float behind[3] = {0.0f, 0.0f, 5.0f};
  channel->set3DAttributes(behind, nullptr);
  channel->update3DState();
  EXPECT_NEAR(channel->mConeGain, 0.0f, 1e-6);
  // 67.5 degrees off the axis towards the listener: a = 135, half way between 90 and 180.
  const double off = 67.5 * 3.14159265358979323846 / 180.0;
  const float side[3] = {static_cast<float>(-std::sin(off) * 5.0), 0.0f,
                         static_cast<float>(-std::cos(off) * 5.0)};
  channel->set3DAttributes(side, nullptr);
  channel->update3DState();
  EXPECT_NEAR(channel->mConeGain, 0.5f, 1e-4);
}

TEST_F(ChannelRulesTest, DopplerOfASourceMovingAway) {
  ChannelI* channel = play(makeSound(TUNE_3D));
  const float position[3] = {0.0f, 0.0f, 10.0f};
  const float velocity[3] = {0.0f, 0.0f, 34.0f};
  channel->set3DAttributes(position, velocity);
  channel->update3DState();
  EXPECT_NEAR(channel->mDopplerFactor, 0.9f, 1e-6);
}

TEST_F(ChannelRulesTest, ThreeDPanningBetweenTheStereoPair) {
  ChannelI* channel = play(makeSound(TUNE_3D));
  auto* software = static_cast<ChannelSoftware*>(channel->mRealChannel[0]);
  struct Case {
    float x, z, left, right;
  } cases[] = {{1, 0, 0, 1},
               {-1, 0, 1, 0},
               {0, 1, 0.70710677f, 0.70710677f},
               {0, -1, 0.70710677f, 0.70710677f},
               {0, 0, 0.70710677f, 0.70710677f}};
  for (const Case& c : cases) {
    float levels[8];
    software->speakerLevels3D(c.x, c.z, levels);
    EXPECT_NEAR(levels[TUNE_SPEAKER_FRONT_LEFT], c.left, 1e-6) << c.x << "," << c.z;
    EXPECT_NEAR(levels[TUNE_SPEAKER_FRONT_RIGHT], c.right, 1e-6) << c.x << "," << c.z;
  }
  const float right[3] = {3.0f, 0.0f, 0.0f};
  ASSERT_EQ(channel->set3DAttributes(right, nullptr), TUNE_OK);
  EXPECT_EQ(channel->update(0, true), TUNE_OK);
}

TEST_F(ChannelRulesTest, StealGroupTakesTheQuieterMember) {
  SoundGroupI* group = nullptr;
  ASSERT_EQ(mSystem->createSoundGroup("limited", &group), TUNE_OK);
  group->mMaxAudible = 2;
  group->mMaxAudibleBehavior = 2;
  SoundI* sound = makeSound(0);
  ASSERT_EQ(sound->setSoundGroup(group), TUNE_OK);
  uint32_t loud = 0, quiet = 0, third = 0;
  play(sound, &loud)->setVolume(1.0f, false);
  play(sound, &quiet)->setVolume(0.2f, false);
  play(sound, &third);
  EXPECT_EQ((third >> 16) & 0xFFF, (quiet >> 16) & 0xFFF);
  bool playing = false;
  EXPECT_EQ(Channel::isPlaying(quiet, &playing), TUNE_ERR_CHANNEL_STOLEN);
  EXPECT_EQ(Channel::isPlaying(loud, &playing), TUNE_OK);
}

// A sound group counts the channels playing its sounds: playing, paused or virtual ones, not those
// stopped nor those whose sound has ended (before the update that frees them).
TEST_F(ChannelRulesTest, ASoundGroupCountsTheChannelsPlayingItsSounds) {
  const struct {
    const char* what;
    unsigned mode;
    void (*act)(SystemI* system, ChannelI* channel);
    int playing;
  } cases[] = {
      {"playing", TUNE_LOOP_NORMAL, [](SystemI*, ChannelI*) {}, 1},
      {"paused", TUNE_LOOP_NORMAL, [](SystemI*, ChannelI* c) { ASSERT_EQ(c->setPaused(true), TUNE_OK); }, 1},
      {"virtual", TUNE_LOOP_NORMAL, [](SystemI*, ChannelI* c) { ASSERT_EQ(c->setVirtual(true), TUNE_OK); },
       1},
      {"stopped", TUNE_LOOP_NORMAL, [](SystemI*, ChannelI* c) { ASSERT_EQ(c->stop(), TUNE_OK); }, 0},
      {"ended", TUNE_LOOP_OFF,
       [](SystemI* system, ChannelI* c) {
         // Mixed to its end; the channel is freed by the update after that.
         bool voicePlays = true;
         for (int i = 0; i < 20 && voicePlays; ++i) {
           ASSERT_EQ(system->update(), TUNE_OK);
           ASSERT_EQ(c->mRealChannel[0]->isPlaying(&voicePlays), TUNE_OK);
         }
         ASSERT_FALSE(voicePlays);
         ASSERT_TRUE(c->mInUse);
       },
       0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SoundGroupI* group = nullptr;
    ASSERT_EQ(mSystem->createSoundGroup("counted", &group), TUNE_OK);
    SoundI* sound = makeSound(c.mode);
    ASSERT_EQ(sound->setSoundGroup(group), TUNE_OK);
    SoundI* other = makeSound(TUNE_LOOP_NORMAL);  // in the master group
    play(other);
    ChannelI* channel = play(sound);
    c.act(mSystem, channel);
    int playing = -1;
    ASSERT_EQ(group->getNumPlaying(&playing), TUNE_OK);
    EXPECT_EQ(playing, c.playing);
    ASSERT_EQ(group->release(), TUNE_OK);
    ASSERT_EQ(sound->release(true), TUNE_OK);
    ASSERT_EQ(other->release(true), TUNE_OK);
  }
}

// A channel its group held silent (past the group's audible limit) is heard again once the group
// is released.
TEST_F(ChannelRulesTest, ReleasingAGroupLiftsItsMuting) {
  SoundGroupI* group = nullptr;
  ASSERT_EQ(mSystem->createSoundGroup("limited", &group), TUNE_OK);
  group->mMaxAudible = 1;
  group->mMaxAudibleBehavior = 1;  // mute
  SoundI* sound = makeSound(0);
  ASSERT_EQ(sound->setSoundGroup(group), TUNE_OK);
  play(sound);
  ChannelI* muted = play(sound);
  EXPECT_EQ(muted->mFadeVolume, 0.0f);
  ASSERT_EQ(group->release(), TUNE_OK);
  EXPECT_EQ(muted->mFadeVolume, 1.0f);
  EXPECT_EQ(muted->mFadeTarget, 1.0f);
}

// A sound group that keeps one member audible and mutes the rest fades its members at its fade
// speed, the seconds a whole fade takes: the second member, silent while the first plays, fades in
// once the first stops, a tenth of the way every 100 ms of updates at speed 1.0, a fifth at 0.5,
// two sevenths at 0.35 (stopping at whole, not past it), and whole at once at 0; its audibility and
// the volume its voice is mixed at follow.
TEST_F(ChannelRulesTest, AGroupFadesItsMembersAtItsFadeSpeed) {
  const struct {
    float speed;
    float perUpdate;
  } cases[] = {{1.0f, 0.1f}, {0.5f, 0.2f}, {0.35f, 0.1f / 0.35f}, {0.0f, 1.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.speed);
    TestClock clock(TestClock::Mode::kManual);
    SoundGroupI* group = nullptr;
    ASSERT_EQ(mSystem->createSoundGroup("one at a time", &group), TUNE_OK);
    group->mMaxAudible = 1;
    group->mMaxAudibleBehavior = 1;  // mute
    group->mFadeSpeed = c.speed;
    SoundI* sound = makeSound(TUNE_LOOP_NORMAL);
    ASSERT_EQ(sound->setSoundGroup(group), TUNE_OK);
    ChannelI* first = play(sound);
    ChannelI* second = play(sound);
    ASSERT_EQ(second->mFadeVolume, 0.0f);
    // The first update on this clock sees no time pass from a known point.
    ASSERT_EQ(mSystem->update(), TUNE_OK);
    ASSERT_EQ(first->stop(), TUNE_OK);
    for (int step = 1; step <= 10; ++step) {
      clock.advanceMs(100);
      ASSERT_EQ(mSystem->update(), TUNE_OK);
      const float expected = std::min(1.0f, step * c.perUpdate);
      EXPECT_NEAR(second->mFadeVolume, expected, 1e-4f) << "after " << step * 100 << " ms";
      float audibility = 0.0f;
      ASSERT_EQ(second->getAudibility(&audibility, true), TUNE_OK);
      EXPECT_NEAR(audibility, expected, 1e-4f) << "after " << step * 100 << " ms";
      const auto* voice = dynamic_cast<const ChannelSoftware*>(second->mRealChannel[0]);
      ASSERT_TRUE(voice && voice->mDSPConnection);
      EXPECT_NEAR(voice->mDSPConnection->mVolume, expected, 1e-4f) << "mixed after " << step * 100 << " ms";
    }
    ASSERT_EQ(second->stop(), TUNE_OK);
    ASSERT_EQ(group->release(), TUNE_OK);
    ASSERT_EQ(sound->release(true), TUNE_OK);
  }
}

TEST_F(ChannelRulesTest, HandleEdgeCases) {
  SoundI* sound = makeSound(0);
  uint32_t first = 0, second = 0;
  ASSERT_EQ(mSystem->playSound(5, sound, false, &first), TUNE_OK);
  ASSERT_EQ(mSystem->playSound(5, sound, false, &second), TUNE_OK);
  EXPECT_EQ((first >> 16) & 0xFFF, 5u);
  bool playing = false;
  EXPECT_EQ(Channel::isPlaying(first, &playing), TUNE_ERR_CHANNEL_STOLEN);
  EXPECT_EQ(Channel::isPlaying(second & 0xFFFF0000u, &playing), TUNE_OK);  // count 0: no check
  uint32_t reused = second;
  ASSERT_EQ(mSystem->playSound(-2, sound, false, &reused), TUNE_OK);
  EXPECT_EQ(reused, second);
  const uint32_t pastEnd = ChannelI::makeHandle(mSystem->mIndex, 32, 1);
  EXPECT_EQ(Channel::isPlaying(pastEnd, &playing), TUNE_ERR_INVALID_HANDLE);
  EXPECT_EQ(Channel::isPlaying(ChannelI::makeHandle(15, 0, 1), &playing), TUNE_ERR_INVALID_HANDLE);
  TUNE::System* idle = nullptr;
  ASSERT_EQ(TUNE_System_Create(&idle), TUNE_OK);
  SystemI* idleSystem = nullptr;
  ASSERT_EQ(TUNE::System::validate(idle, &idleSystem), TUNE_OK);
  EXPECT_EQ(Channel::isPlaying(ChannelI::makeHandle(idleSystem->mIndex, 0, 1), &playing),
            TUNE_ERR_UNINITIALIZED);
  ASSERT_EQ(TUNE_System_Release(idle), TUNE_OK);
  ChannelI* channel = nullptr;
  ASSERT_EQ(ChannelI::validate(second, &channel), TUNE_OK);
  channel->mHandleCurrent = (channel->mHandleCurrent & 0xFFFF0000u) | 0xFFFF;
  channel->updateHandle(true);
  EXPECT_EQ(channel->mHandleCurrent & 0xFFFF, 1u);
}

// A play that fails leaves the caller no handle: one that named a live channel would let the
// caller stop that channel's sound later.
TEST_F(ChannelRulesTest, AFailedPlayClearsTheCallersHandle) {
  SoundI* sound = makeSound(TUNE_LOOP_NORMAL);
  uint32_t live = 0;
  play(sound, &live);
  Sound* playlist = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, AL_IN_BUILD("fixtures/sound_formats/list.pls"), 0, nullptr, &playlist),
            TUNE_OK);
  TUNE::System* idle = nullptr;
  ASSERT_EQ(TUNE_System_Create(&idle), TUNE_OK);
  const struct {
    const char* name;
    TUNE::System* system;
    Sound* sound;
    TUNE_RESULT result;
  } kCases[] = {{"a playlist", mHandle, playlist, TUNE_ERR_FORMAT},
                {"a system not initialised", idle, sound->handle(), TUNE_ERR_UNINITIALIZED}};
  for (const auto& c : kCases) {
    Channel* handle = Channel::fromHandle(live);
    EXPECT_EQ(TUNE_System_PlaySound(c.system, -1, c.sound, 0, &handle), c.result) << c.name;
    EXPECT_EQ(handle, nullptr) << c.name;
  }
  ASSERT_EQ(TUNE_System_Release(idle), TUNE_OK);
  bool playing = false;
  EXPECT_EQ(Channel::isPlaying(live, &playing), TUNE_OK);
  EXPECT_TRUE(playing);
  EXPECT_EQ(TUNE_Sound_Release(playlist), TUNE_OK);
}

// A handle naming a channel whose voice was stopped while the channel stayed in use (what a reuse
// whose allocation failed leaves) gets that channel the way a channel index does: taken to the end
// of the used list, with the handle of its last play.
TEST_F(ChannelRulesTest, AStoppedChannelNamedForReuseIsTakenByItsIndex) {
  SoundI* sound = makeSound(TUNE_LOOP_NORMAL);
  uint32_t first = 0;
  ChannelI* named = play(sound, &first);
  play(sound);
  ASSERT_EQ(mSystem->mChannelUsedHead.mNodeNext->mNodeData, named);
  ASSERT_EQ(named->stopEx(ChannelI::kStopReused), TUNE_OK);
  uint32_t handle = first;
  ASSERT_EQ(mSystem->playSound(-2, sound, false, &handle), TUNE_OK);
  EXPECT_EQ(handle, first);
  EXPECT_EQ(mSystem->mChannelUsedHead.mNodePrev->mNodeData, named);
  bool playing = false;
  EXPECT_EQ(Channel::isPlaying(first, &playing), TUNE_OK);
  EXPECT_TRUE(playing);
}

// A started system of four channels in the speaker mode, mixing into no device.
void startSilentSystem(int speakerMode, TUNE::System** handle, SystemI** system) {
  ASSERT_EQ(TUNE_System_Create(handle), TUNE_OK);
  ASSERT_EQ(TUNE::System::validate(*handle, system), TUNE_OK);
  ASSERT_EQ(TUNE_System_SetOutput(*handle, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
  ASSERT_EQ((*system)->setSpeakerMode(speakerMode), TUNE_OK);
  ASSERT_EQ(TUNE_System_Init(*handle, 4, 0, nullptr), TUNE_OK);
}

// Speaker levels for a speaker that the speaker mode, as the channel took it at its play, lacks
// are refused with 39, or 37 when its number is past the output's channels; every speaker the mode
// has takes them, the back pair of quad and five-speaker output too.
TEST(ChannelSpeakerLevelsTest, ASpeakerTheModeLacksIsRefused) {
  const struct {
    int mode;
    std::vector<std::pair<int, TUNE_RESULT>> speakers;
  } kModes[] = {
      {TUNE_SPEAKERMODE_QUAD,
       {{TUNE_SPEAKER_FRONT_RIGHT, TUNE_OK},
        {TUNE_SPEAKER_FRONT_CENTER, TUNE_ERR_INVALID_SPEAKER},
        {TUNE_SPEAKER_LOW_FREQUENCY, TUNE_ERR_INVALID_SPEAKER},
        {TUNE_SPEAKER_BACK_LEFT, TUNE_OK},
        {TUNE_SPEAKER_SIDE_LEFT, TUNE_ERR_INVALID_PARAM}}},
      {TUNE_SPEAKERMODE_SURROUND,
       {{TUNE_SPEAKER_FRONT_CENTER, TUNE_OK},
        {TUNE_SPEAKER_LOW_FREQUENCY, TUNE_ERR_INVALID_SPEAKER},
        {TUNE_SPEAKER_BACK_LEFT, TUNE_OK},
        {TUNE_SPEAKER_BACK_RIGHT, TUNE_OK}}},
      {TUNE_SPEAKERMODE_5POINT1, {{TUNE_SPEAKER_LOW_FREQUENCY, TUNE_OK}}},
  };
  const std::vector<uint8_t> wav = pcm16Wav(std::vector<int16_t>(5000, 257), 1, 44100);
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(wav.size());
  const float levels[1] = {0.5f};
  for (const auto& m : kModes) {
    TUNE::System* handle = nullptr;
    SystemI* system = nullptr;
    startSilentSystem(m.mode, &handle, &system);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    Sound* sound = nullptr;
    ASSERT_EQ(TUNE_System_CreateSound(handle, reinterpret_cast<const char*>(wav.data()), TUNE_OPENFROMMEMORY, &info,
                                      &sound),
              TUNE_OK);
    Channel* played = nullptr;
    ASSERT_EQ(TUNE_System_PlaySound(handle, -1, sound, 0, &played), TUNE_OK);
    ChannelI* channel = nullptr;
    ASSERT_EQ(ChannelI::validate(Channel::handleOf(played), &channel), TUNE_OK);
    for (const auto& [speaker, result] : m.speakers) {
      EXPECT_EQ(channel->setSpeakerLevels(speaker, levels, 1, true), result) << "mode " << m.mode << " speaker "
                                                                             << speaker;
    }
    EXPECT_EQ(TUNE_System_Release(handle), TUNE_OK);
  }
}

TEST_F(ChannelRulesTest, GroupsCombineVolumeAndPauseDownTheTree) {
  ChannelGroupI* master = mSystem->mMasterChannelGroup;
  ChannelGroupI* child = nullptr;
  ASSERT_EQ(mSystem->createChannelGroup("child", &child), TUNE_OK);
  ASSERT_EQ(master->addGroup(child), TUNE_OK);
  ChannelI* inChild = play(makeSound(0));
  ChannelI* inMaster = play(makeSound(0));
  ChannelI* pausedByCaller = play(makeSound(0));
  ASSERT_EQ(pausedByCaller->setPaused(true), TUNE_OK);
  ASSERT_EQ(child->addChannel(inChild), TUNE_OK);
  EXPECT_EQ(child->mNumChannels, 1);
  ASSERT_EQ(master->setVolume(0.5f), TUNE_OK);
  ASSERT_EQ(child->setVolume(0.5f), TUNE_OK);
  EXPECT_FLOAT_EQ(inChild->groupVolume(), 0.25f);
  auto realPaused = [](ChannelI* channel) {
    bool paused = false;
    channel->mRealChannel[0]->getPaused(&paused);
    return paused;
  };
  ASSERT_EQ(master->setPaused(true, true), TUNE_OK);
  EXPECT_TRUE(realPaused(inChild));
  EXPECT_TRUE(realPaused(inMaster));
  ASSERT_EQ(child->setPaused(true, true), TUNE_OK);
  ASSERT_EQ(master->setPaused(false, true), TUNE_OK);
  EXPECT_TRUE(realPaused(inChild));  // its own group is still paused
  EXPECT_FALSE(realPaused(inMaster));
  EXPECT_TRUE(realPaused(pausedByCaller));
  ASSERT_EQ(child->release(false), TUNE_OK);
  EXPECT_EQ(inChild->mChannelGroup, master);
  EXPECT_FLOAT_EQ(inChild->groupVolume(), 0.5f);
  EXPECT_FALSE(realPaused(inChild));
  EXPECT_EQ(master->handle()->release(), TUNE_ERR_INVALID_HANDLE);
}

Channel* gStopFromCallback = nullptr;
int gEndCallbacks = 0;

TUNE_RESULT stopAnotherAtEnd(Channel*, int type, void*, void*) {
  if (type != ChannelI::kCallbackEnd) return TUNE_OK;
  ++gEndCallbacks;
  TUNE_Channel_Stop(gStopFromCallback);
  return TUNE_OK;
}

// The update walks the channels while an end callback stops another one.
TEST_F(ChannelRulesTest, AnEndCallbackMayStopOtherChannels) {
  SoundI* shortSound = makeSound(0);
  SoundI* longSound = makeSound(TUNE_LOOP_NORMAL);
  uint32_t ending = 0, other = 0;
  play(shortSound, &ending);
  play(longSound, &other);
  gStopFromCallback = Channel::fromHandle(other);
  gEndCallbacks = 0;
  ASSERT_EQ(TUNE_Channel_SetCallback(Channel::fromHandle(ending), stopAnotherAtEnd), TUNE_OK);
  for (int i = 0; i < 6; ++i) ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
  EXPECT_EQ(gEndCallbacks, 1);
  bool playing = true;
  EXPECT_EQ(Channel::isPlaying(other, &playing), TUNE_ERR_INVALID_HANDLE);
  EXPECT_EQ(mSystem->mChannelUsedHead.isEmpty(), true);
}

// An emulated voice advances by its frequency and the time passed, either way, and ends as a heard
// one does: a one-shot at the sound's end (at 0 going backwards), a loop whose count is spent plays
// on as a one-shot, and one whose count runs out while passing its end stops at the loop's end in
// the play direction. The sound has 5000 samples; the loop runs from 1000 to 3999 where there is one.
TEST_F(ChannelRulesTest, EmulatedChannelAdvancesLoopsThenStopsAtTheLoopEnd) {
  struct Step {
    uint64_t ms;
    uint32_t position;
    bool playing;
  };
  const struct {
    const char* what;
    unsigned mode;
    float frequency;
    int loopCount;
    uint32_t start;
    std::vector<Step> steps;
  } cases[] = {
      {"one-shot", TUNE_LOOP_OFF, 44100.0f, 0, 0, {{100, 4410, true}, {100, 5000, false}}},
      {"one-shot backwards", TUNE_LOOP_OFF, -44100.0f, 0, 3000, {{50, 795, true}, {50, 0, false}}},
      {"looped twice, then on to the end",
       TUNE_LOOP_NORMAL,
       35000.0f,
       2,
       1000,
       {{100, 1500, true}, {100, 2000, true}, {100, 5000, false}}},
      {"looped twice within one update", TUNE_LOOP_NORMAL, 40000.0f, 2, 1000, {{250, 4000, false}}},
      {"looped twice backwards",
       TUNE_LOOP_NORMAL,
       -35000.0f,
       2,
       3500,
       {{100, 3000, true}, {50, 1250, true}, {100, 3000, true}, {100, 0, false}}},
      {"back and forth once", TUNE_LOOP_BIDI, 35000.0f, 1, 1000, {{100, 3500, true}, {100, 0, false}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    SoundI* sound = makeSound(c.mode);
    ASSERT_EQ(sound->mLength, 5000u);
    ChannelI* channel = play(sound);
    ASSERT_EQ(channel->setVirtual(true), TUNE_OK);
    ChannelReal* real = channel->mRealChannel[0];
    ASSERT_TRUE(real->isVirtual());
    ASSERT_EQ(real->setFrequency(c.frequency), TUNE_OK);
    real->mPlayback.mLoopStart = 1000;
    real->mPlayback.mLoopLength = 3000;
    real->mPlayback.mLoopCount = c.loopCount;
    ASSERT_EQ(real->setPosition(c.start, TUNE_TIMEUNIT_PCM), TUNE_OK);
    for (const Step& step : c.steps) {
      real->update(step.ms);
      uint32_t position = 0;
      ASSERT_EQ(real->getPosition(&position, TUNE_TIMEUNIT_PCM), TUNE_OK);
      EXPECT_EQ(position, step.position);
      EXPECT_EQ((real->mFlags & ChannelReal::kPlaying) != 0, step.playing) << "at " << step.position;
    }
    ASSERT_EQ(channel->stop(), TUNE_OK);
    ASSERT_EQ(sound->release(true), TUNE_OK);
  }
}

// A voice that stops, heard or emulated, lets the channel's reverb records start over; a channel
// moved onto another voice keeps the caller's records.
TEST_F(ChannelRulesTest, AStoppedVoiceResetsTheChannelsReverbRecords) {
  for (const bool emulated : {false, true}) {
    SCOPED_TRACE(emulated ? "emulated" : "heard");
    ChannelI* channel = play(makeSound(TUNE_LOOP_NORMAL));
    TUNE_REVERB_CHANNELPROPERTIES set{};
    set.Direct = -1000;
    set.Room = -500;
    ASSERT_EQ(channel->setReverbProperties(&set), TUNE_OK);
    if (emulated) {
      ASSERT_EQ(channel->setVirtual(true), TUNE_OK);
      ASSERT_TRUE(channel->mRealChannel[0]->isVirtual());
    }
    const int index = channel->mIndex;
    TUNE_REVERB_CHANNELPROPERTIES record{};
    ASSERT_EQ(mSystem->mReverbGlobal.getChannelProperties(0, index, &record, nullptr), TUNE_OK);
    EXPECT_EQ(record.Direct, -1000);
    EXPECT_EQ(record.Room, -500);
    ASSERT_EQ(channel->stop(), TUNE_OK);
    ASSERT_EQ(mSystem->mReverbGlobal.getChannelProperties(0, index, &record, nullptr), TUNE_OK);
    EXPECT_EQ(record.Direct, 0);
    EXPECT_EQ(record.Room, 0);
  }
}

std::vector<intptr_t> gSyncPoints;

TUNE_RESULT recordSyncPoints(Channel*, int type, void* index, void*) {
  if (type == ChannelI::kCallbackSyncPoint) gSyncPoints.push_back(reinterpret_cast<intptr_t>(index));
  return TUNE_OK;
}

// Sync points are met in the play direction: backwards they come in falling order, and a change of
// direction turns the cursor round at the present position.
TEST_F(ChannelRulesTest, SyncPointsFollowThePlayDirection) {
  SoundI* sound = makeSound(0);
  for (uint32_t offset : {1000u, 2000u, 3000u}) {
    ASSERT_EQ(sound->addSyncPoint(offset, TUNE_TIMEUNIT_PCM, "point", nullptr), TUNE_OK);
  }
  ChannelI* channel = play(sound);
  ASSERT_EQ(channel->setVirtual(true), TUNE_OK);  // an emulated voice: its position moves with update()
  ChannelReal* real = channel->mRealChannel[0];
  ASSERT_EQ(channel->setCallback(recordSyncPoints), TUNE_OK);
  gSyncPoints.clear();
  ASSERT_EQ(channel->setPosition(4000, TUNE_TIMEUNIT_PCM), TUNE_OK);
  ASSERT_EQ(channel->setFrequency(-44100.0f), TUNE_OK);
  real->update(50);  // 2,205 samples back to 1,795
  ASSERT_EQ(channel->runSyncPoints(), TUNE_OK);
  EXPECT_EQ(gSyncPoints, (std::vector<intptr_t>{2, 1}));
  gSyncPoints.clear();
  ASSERT_EQ(channel->setFrequency(44100.0f), TUNE_OK);
  real->update(50);  // forward again to 4,000
  ASSERT_EQ(channel->runSyncPoints(), TUNE_OK);
  EXPECT_EQ(gSyncPoints, (std::vector<intptr_t>{1, 2}));
  channel->setCallback(nullptr);
}

// A group's new target takes the heads of its members and of its children's members with it.
TEST_F(ChannelRulesTest, GroupTargetMovesMemberHeads) {
  ChannelGroupI* master = mSystem->mMasterChannelGroup;
  ChannelGroupI* child = nullptr;
  ChannelGroupI* grandchild = nullptr;
  // Groups without a unit of their own: their members mix into the target handed down to them.
  ASSERT_EQ(mSystem->createChannelGroupInternal("child", &child, false, true), TUNE_OK);
  ASSERT_EQ(mSystem->createChannelGroupInternal("grandchild", &grandchild, false, true), TUNE_OK);
  ASSERT_EQ(master->addGroup(child), TUNE_OK);
  ASSERT_EQ(child->addGroup(grandchild), TUNE_OK);
  EXPECT_EQ(grandchild->mDSPMixTarget, master->mDSPMixTarget);
  ChannelI* inChild = play(makeSound(0));
  ChannelI* inGrandchild = play(makeSound(0));
  ASSERT_EQ(child->addChannel(inChild), TUNE_OK);
  ASSERT_EQ(grandchild->addChannel(inGrandchild), TUNE_OK);
  auto targetOf = [](ChannelI* channel) {
    return static_cast<ChannelSoftware*>(channel->mRealChannel[0])->mTarget;
  };
  DSPI* original = targetOf(inChild);
  ASSERT_NE(original, nullptr);
  TUNE_DSP_DESCRIPTION_EX description = SystemI::unitDescription("test target", 0);
  DSPI* unit = nullptr;
  ASSERT_EQ(mSystem->createDSPInternal(&description, &unit), TUNE_OK);
  ASSERT_EQ(child->setTarget(unit), TUNE_OK);
  EXPECT_EQ(grandchild->mDSPMixTarget, unit);
  EXPECT_EQ(targetOf(inChild), unit);
  EXPECT_EQ(targetOf(inGrandchild), unit);
  ASSERT_EQ(mSystem->flushDSPConnectionRequests(true), TUNE_OK);
  int inputs = 0;
  ASSERT_EQ(unit->getNumInputs(&inputs, true), TUNE_OK);
  EXPECT_EQ(inputs, 2);
  ASSERT_EQ(child->setTarget(original), TUNE_OK);
  EXPECT_EQ(targetOf(inGrandchild), original);
  ASSERT_EQ(mSystem->flushDSPConnectionRequests(true), TUNE_OK);
  ASSERT_EQ(unit->getNumInputs(&inputs, true), TUNE_OK);
  EXPECT_EQ(inputs, 0);
  ASSERT_EQ(unit->release(false), TUNE_OK);
  ASSERT_EQ(child->release(true), TUNE_OK);
}

// A unit added to a channel sits below its head, and follows the channel onto an emulated voice,
// whose own head stays wired into the group's target.
TEST_F(ChannelRulesTest, AddedUnitFollowsTheChannelOntoItsEmulatedVoice) {
  ChannelI* channel = play(makeSound(TUNE_LOOP_NORMAL));
  EXPECT_EQ(channel->addDSP(nullptr), TUNE_ERR_INVALID_PARAM);
  TUNE_DSP_DESCRIPTION_EX description = SystemI::unitDescription("test effect", 0);
  DSPI* effect = nullptr;
  ASSERT_EQ(mSystem->createDSPInternal(&description, &effect), TUNE_OK);
  ASSERT_EQ(channel->addDSP(effect), TUNE_OK);
  ASSERT_EQ(mSystem->flushDSPConnectionRequests(true), TUNE_OK);
  auto inputOfHead = [](ChannelI* c) {
    DSPI* head = nullptr;
    DSPI* input = nullptr;
    c->mRealChannel[0]->getDSPHead(&head);
    if (head) head->getInput(0, &input, nullptr, true);
    return input;
  };
  EXPECT_EQ(inputOfHead(channel), effect);
  ASSERT_EQ(channel->setVirtual(true), TUNE_OK);
  ASSERT_TRUE(channel->mRealChannel[0]->isVirtual());
  ASSERT_EQ(mSystem->flushDSPConnectionRequests(true), TUNE_OK);
  EXPECT_EQ(inputOfHead(channel), effect);
  DSPI* head = nullptr;
  ASSERT_EQ(channel->mRealChannel[0]->getDSPHead(&head), TUNE_OK);
  ASSERT_NE(head, nullptr);
  DSPI* target = nullptr;
  ASSERT_EQ(head->getOutput(0, &target, nullptr, true), TUNE_OK);
  EXPECT_EQ(target, mSystem->mMasterChannelGroup->mDSPMixTarget);
  ASSERT_EQ(channel->stop(), TUNE_OK);
  ASSERT_EQ(mSystem->flushDSPConnectionRequests(true), TUNE_OK);
  int outputs = -1;
  ASSERT_EQ(head->getNumOutputs(&outputs, true), TUNE_OK);
  EXPECT_EQ(outputs, 0);
  ASSERT_EQ(effect->release(false), TUNE_OK);
}

// On an emulated voice a roll-off named by setMode takes effect at once through the 3-D state.
TEST_F(ChannelRulesTest, ModeOnAnEmulatedVoiceRecomputesTheRolloff) {
  SoundI* sound = makeSound(TUNE_3D);
  ASSERT_EQ(sound->set3DMinMaxDistance(1.0f, 11.0f), TUNE_OK);
  ChannelI* channel = play(sound);
  ASSERT_EQ(channel->setVirtual(true), TUNE_OK);
  EXPECT_NEAR(attenuationAt(channel, 6.0f), 1.0f / 6.0f, 1e-6);
  ASSERT_EQ(channel->setMode(TUNE_3D_LINEARROLLOFF), TUNE_OK);
  EXPECT_NEAR(channel->mDistanceAttenuation, 0.5f, 1e-6);
}

// A DSP unit played on a channel is pulled through the channel's resampler each mix, stops being
// read while the channel is paused, and is let go (with the resampler) when the channel stops.
TEST_F(ChannelRulesTest, PlaysADSPUnitThroughAResampler) {
  TUNE::test::GeneratorState generator;
  generator.base[0] = 0.25f;
  TUNE_DSP_DESCRIPTION_EX description = TUNE::test::generatorDescription(1);
  DSPI* unit = nullptr;
  ASSERT_EQ(mSystem->createDSPInternal(&description, &unit), TUNE_OK);
  unit->mState.plugindata = &generator;
  ChannelI* channel = nullptr;
  ASSERT_EQ(mSystem->findChannel(-1, nullptr, nullptr, &channel), TUNE_OK);
  EXPECT_EQ(channel->playDSP(nullptr, false, true), TUNE_ERR_INVALID_PARAM);
  ASSERT_EQ(channel->playDSP(unit, false, true), TUNE_OK);
  auto* voice = static_cast<ChannelSoftware*>(channel->mRealChannel[0]);
  ASSERT_FALSE(voice->isVirtual());
  ASSERT_NE(voice->mDSPResampler, nullptr);
  for (int i = 0; i < 3; ++i) ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
  EXPECT_GT(generator.reads, 0);
  bool playing = false;
  ASSERT_EQ(channel->isPlaying(&playing), TUNE_OK);
  EXPECT_TRUE(playing);
  ASSERT_EQ(channel->setPaused(true), TUNE_OK);
  ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
  const int readsWhenPaused = generator.reads;
  for (int i = 0; i < 3; ++i) ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
  EXPECT_EQ(generator.reads, readsWhenPaused);
  ASSERT_EQ(channel->setPaused(false), TUNE_OK);
  ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
  EXPECT_GT(generator.reads, readsWhenPaused);
  ASSERT_EQ(channel->stop(), TUNE_OK);
  EXPECT_EQ(voice->mDSPResampler, nullptr);
  ASSERT_EQ(mSystem->flushDSPConnectionRequests(true), TUNE_OK);
  int outputs = -1;
  ASSERT_EQ(unit->getNumOutputs(&outputs, true), TUNE_OK);
  EXPECT_EQ(outputs, 0);
  unit->mState.plugindata = nullptr;
  ASSERT_EQ(unit->release(false), TUNE_OK);
}

TEST_F(ChannelRulesTest, SettingsAreClampedAndKeysFollowPriorityAndAudibility) {
  ChannelI* channel = play(makeSound(0));
  EXPECT_EQ(channel->setVolume(1.5f, false), TUNE_OK);
  EXPECT_EQ(channel->mVolume, 1.0f);
  EXPECT_EQ(channel->setVolume(-1.0f, false), TUNE_OK);
  EXPECT_EQ(channel->mVolume, 0.0f);
  EXPECT_EQ(channel->setPan(2.0f, true), TUNE_OK);
  EXPECT_EQ(channel->mPan, 1.0f);
  const float mix[8] = {7.0f, -1.0f, 1, 1, 1, 1, 1, 1};
  EXPECT_EQ(channel->setSpeakerMix(mix, true), TUNE_OK);
  EXPECT_EQ(channel->mSpeakerMix[0], 5.0f);
  EXPECT_EQ(channel->mSpeakerMix[1], 0.0f);
  EXPECT_EQ(channel->setDelay(4, 0, 0), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(channel->setLoopCount(-2), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(channel->setLoopCount(-1), TUNE_OK);
  channel->mPriority = 0;
  ASSERT_EQ(channel->setVolume(1.0f, true), TUNE_OK);
  EXPECT_EQ(channel->mSortedNode.mKey, 0u);
  channel->mPriority = 256;
  ASSERT_EQ(channel->setVolume(0.0f, true), TUNE_OK);
  EXPECT_EQ(channel->mSortedNode.mKey, 256u * 1001 + 1000);
  // A start muted play has no audibility until its fade rises.
  uint32_t handle = 0;
  ASSERT_EQ(mSystem->playSound(-1, makeSound(0), true, &handle), TUNE_OK);
  ChannelI* muted = nullptr;
  ASSERT_EQ(ChannelI::validate(handle, &muted), TUNE_OK);
  ASSERT_EQ(muted->play(muted->currentSound(), true, true, true), TUNE_OK);
  float audibility = 1.0f;
  muted->getAudibility(&audibility, true);
  EXPECT_EQ(audibility, 0.0f);
}

// The mixer thread of a polled output runs beside the game thread's plays, stops and updates; the
// channels are changed only under the DSP lock, so nothing is read half changed or after its end.
TEST(ChannelThreadsTest, PlaysAndStopsBesideTheMixerThread) {
  TestClock clock(TestClock::Mode::kAutomatic);
  TUNE::System* handle = nullptr;
  ASSERT_EQ(TUNE_System_Create(&handle), TUNE_OK);
  ASSERT_EQ(TUNE_System_SetOutput(handle, TUNE_OUTPUTTYPE_NOSOUND), TUNE_OK);
  ASSERT_EQ(TUNE_System_Init(handle, 8, TUNE_INIT_NORMAL, nullptr), TUNE_OK);
  const std::string path = temporaryPath("threads.wav");
  const std::vector<uint8_t> wav = pcm16Wav(std::vector<int16_t>(0x800, 771), 1, 44100);
  writeWholeFile(path, wav);
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(handle, path.c_str(), TUNE_LOOP_NORMAL, nullptr, &sound), TUNE_OK);
  // A stream with a small ring, refilled by the stream thread.
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.decodebuffersize = 512;
  Sound* stream = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(handle, path.c_str(), TUNE_LOOP_NORMAL, &info, &stream), TUNE_OK);
  std::remove(path.c_str());
  std::vector<Channel*> channels;
  for (int round = 0; round < 200; ++round) {
    Channel* channel = nullptr;
    ASSERT_EQ(TUNE_System_PlaySound(handle, -1, sound, round % 2, &channel), TUNE_OK);
    TUNE_Channel_SetVolume(channel, 0.5f);
    TUNE_Channel_SetPaused(channel, 0);
    channels.push_back(channel);
    if (round % 3 == 0) TUNE_Channel_Stop(channels[round / 2]);
    if (round % 10 == 0) {
      Channel* streaming = nullptr;
      ASSERT_EQ(TUNE_System_PlaySound(handle, -1, stream, 0, &streaming), TUNE_OK);
    }
    ASSERT_EQ(TUNE_System_Update(handle), TUNE_OK);
  }
  ASSERT_EQ(TUNE_Sound_Release(stream), TUNE_OK);
  ASSERT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  int playing = 1;
  EXPECT_EQ(TUNE_Channel_IsPlaying(channels.back(), &playing), TUNE_ERR_INVALID_HANDLE);
  EXPECT_EQ(TUNE_System_Release(handle), TUNE_OK);
}

// A real channel that keeps the volume and pan it was given.
class RecordingChannel : public ChannelReal {
 public:
  TUNE_RESULT setVolume(float volume) override {
    mSentVolume = volume;
    return TUNE_OK;
  }
  TUNE_RESULT setPan(float pan, float balance) override {
    mSentPan = pan;
    mSentBalance = balance;
    return TUNE_OK;
  }
  float mSentVolume = -1.0f, mSentPan = -9.0f, mSentBalance = -9.0f;
};

struct SpeakerMixCase {
  int soundChannels;
  int index;
  float levels[8];
  float volume, pan, balance;
};

TEST(ChannelRealTest, BaseSpeakerMixBecomesOneVolumeAndOnePan) {
  const SpeakerMixCase cases[] = {
      {1, 0, {1, 0, 0, 0, 0, 0, 0, 0}, 0.5f, -1.0f, 1.0f},
      {1, 0, {1, 1, 0, 0, 0, 0, 0, 0}, 0.5f, 0.0f, 1.0f},
      {4, 3, {1, 1, 1, 0.4f, 1, 1, 1, 1}, 0.2f, 0.0f, 0.0f},
  };
  for (const SpeakerMixCase& c : cases) {
    ChannelI parent;
    parent.mVolume = 0.5f;
    SoundI sound;
    sound.mChannels = c.soundChannels;
    RecordingChannel real;
    real.mParent = &parent;
    real.mSound = &sound;
    real.mIndex = c.index;
    EXPECT_EQ(real.setSpeakerMix(c.levels), TUNE_OK);
    EXPECT_FLOAT_EQ(real.mSentVolume, c.volume);
    EXPECT_FLOAT_EQ(real.mSentPan, c.pan);
    EXPECT_FLOAT_EQ(real.mSentBalance, c.balance);
  }
}

// A real channel with only a volume and a pan turns each speaker's levels, wherever its output
// stands in the mode, into the pan towards that speaker: in quad the back left speaker (output 2)
// pans left and back, the back right one (output 3) right and back; in five-speaker output the
// back left (output 3) left and back.
TEST(ChannelRealTest, BaseSpeakerLevelsPanTowardsTheSpeaker) {
  const struct {
    int mode;
    int speaker;
    float pan, balance;
  } cases[] = {
      {TUNE_SPEAKERMODE_QUAD, TUNE_SPEAKER_FRONT_RIGHT, 1.0f, 1.0f},
      {TUNE_SPEAKERMODE_QUAD, TUNE_SPEAKER_BACK_LEFT, -1.0f, -1.0f},
      {TUNE_SPEAKERMODE_QUAD, TUNE_SPEAKER_BACK_RIGHT, 1.0f, -1.0f},
      {TUNE_SPEAKERMODE_SURROUND, TUNE_SPEAKER_BACK_LEFT, -1.0f, -1.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE("mode " + std::to_string(c.mode) + " speaker " + std::to_string(c.speaker));
    TUNE::System* handle = nullptr;
    SystemI* system = nullptr;
    startSilentSystem(c.mode, &handle, &system);
    ASSERT_FALSE(::testing::Test::HasFatalFailure());
    ChannelI parent;
    parent.mSystem = system;
    parent.mSpeakerMode = c.mode;
    parent.mVolume = 0.5f;
    RecordingChannel real;
    real.mParent = &parent;
    real.mSystem = system;
    real.mIndex = 0;
    parent.mRealChannel[0] = &real;
    parent.mNumRealChannels = 1;
    const float level = 1.0f;
    EXPECT_EQ(parent.setSpeakerLevels(c.speaker, &level, 1, true), TUNE_OK);
    EXPECT_FLOAT_EQ(real.mSentVolume, 0.5f);
    EXPECT_FLOAT_EQ(real.mSentPan, c.pan);
    EXPECT_FLOAT_EQ(real.mSentBalance, c.balance);
    system->mSpeakerLevelsPool.freeLevels(parent.mLevels);
    parent.mLevels = nullptr;
    parent.mRealChannel[0] = nullptr;
    EXPECT_EQ(TUNE_System_Release(handle), TUNE_OK);
  }
}

TEST(ChannelRealTest, PoolHandsOutFreeChannelsAllOrNothing) {
  auto* pool = new (TUNE_MEMORY_CALLOC(sizeof(ChannelPool), kMemoryKindNormal)) ChannelPool();
  ASSERT_EQ(pool->init(nullptr, nullptr, 4), TUNE_OK);
  for (int i = 0; i < 4; ++i) {
    ASSERT_EQ(pool->setChannel(
                  i, new (TUNE_MEMORY_CALLOC(sizeof(ChannelEmulated), kMemoryKindNormal)) ChannelEmulated()),
              TUNE_OK);
  }
  ChannelReal* got[5] = {};
  int found = -1;
  EXPECT_EQ(pool->allocateChannel(got, -1, 5, &found, false), TUNE_ERR_CHANNEL_ALLOC);
  EXPECT_EQ(found, 4);
  for (int i = 0; i < 4; ++i) EXPECT_FALSE(pool->mChannel[i]->mFlags & ChannelReal::kAllocated);
  pool->mChannel[0]->mFlags |= ChannelReal::kReserved;
  ASSERT_EQ(pool->allocateChannel(got, -1, 1, &found, false), TUNE_OK);
  EXPECT_EQ(got[0], pool->mChannel[1]);
  ASSERT_EQ(pool->allocateChannel(got, -1, 1, &found, true), TUNE_OK);
  EXPECT_EQ(got[0], pool->mChannel[0]);
  // A given index is taken whatever it is doing.
  ASSERT_EQ(pool->allocateChannel(got, 1, 1, &found, false), TUNE_OK);
  EXPECT_EQ(got[0], pool->mChannel[1]);
  EXPECT_EQ(pool->allocateChannel(got, 1, 2, &found, false), TUNE_ERR_CHANNEL_ALLOC);
  EXPECT_EQ(pool->allocateChannel(got, 4, 1, &found, false), TUNE_ERR_CHANNEL_ALLOC);
  EXPECT_EQ(pool->allocateChannel(nullptr, -1, 1, &found, false), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(pool->init(nullptr, nullptr, -1), TUNE_ERR_INVALID_PARAM);
  pool->release();
}

}  // namespace
}  // namespace tunetest
