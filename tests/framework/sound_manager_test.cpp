// The sound manager over the sound system: slots loaded by name (in memory or streamed by size),
// instances playing with volume, pan and pitch until their end, and the silent fall-back when the
// sound system cannot start.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <typeinfo>

#include "framework/app_base.h"
#include "framework/music_interface.h"
#include "framework/null_sound.h"
#include "framework/tune_music_interface.h"
#include "framework/tune_sound_manager.h"
#include "platform/kd.h"
#include "platform/kd_file.h"
#include "platform/kd_platform.h"
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "tests/framework/sound_test_support.h"

namespace {

using soundtest::Wav8;

std::filesystem::path BankFixtures() {
  const char* dir = std::getenv("AL_FIXTURE_DIR");
  return std::filesystem::path(dir ? dir : AL_FIXTURE_DIR) / "sound_manager_banks";
}

TUNE::SoundI* Internal(TUNE::Sound* sound) {
  TUNE::SoundI* found = nullptr;
  return TUNE::SoundI::validate(sound, &found) == TUNE_OK ? found : nullptr;
}

TUNE::ChannelI* Internal(TUNE::Channel* channel) {
  TUNE::ChannelI* found = nullptr;
  const auto handle = static_cast<uint32_t>(reinterpret_cast<uintptr_t>(channel));
  return TUNE::ChannelI::validate(handle, &found) == TUNE_OK ? found : nullptr;
}

class SoundManagerTest : public soundtest::SoundSystemTest {};

// Banks by name without ".tsb": one of 65,536 bytes is kept in memory, one byte more streams.
TEST_F(SoundManagerTest, BanksUpTo64KStayInMemoryAndLargerOnesStream) {
  const struct {
    const char* bank;
    bool stream;
  } cases[] = {{"bank_65536", false}, {"bank_65537", true}};
  int id = 0;
  for (const auto& c : cases) {
    const std::string file = std::string(c.bank) + ".tsb";
    WriteSound("res/sfx/" + file, testsupport::readHostFile(BankFixtures() / file));
    const std::string name = std::string("res/sfx/") + c.bank;
    ASSERT_TRUE(manager->LoadSoundAt(id, name)) << name;
    TUNE::SoundI* sound = Internal(manager->GetSound(id));
    ASSERT_NE(sound, nullptr);
    EXPECT_EQ(sound->isStream(), c.stream) << name;
    EXPECT_EQ(manager->LoadSoundByName(name), id);
    // An instance plays the bank's first subsound.
    Stage::SoundInstance* instance = manager->AcquireInstance(id);
    ASSERT_NE(instance, nullptr);
    EXPECT_TRUE(instance->Play(true, false)) << name;
    EXPECT_TRUE(instance->IsPlaying()) << name;
    instance->Detach();
    ++id;
  }
}

TEST_F(SoundManagerTest, NamesWithoutADotAreBanksAndSlotsAreFoundByName) {
  // A bank name: ".tsb" is added to open it, the slot keeps the name as given.
  WriteSound("res/sfx/beep.tsb", Wav8(2000));
  WriteSound("res/sfx.v2/tone", Wav8(2000));
  EXPECT_TRUE(manager->LoadSoundAt(4, "res/sfx/beep"));
  EXPECT_EQ(manager->LoadSoundByName("res/sfx/beep"), 4);
  // A dot anywhere, even in a folder name, keeps the name unchanged.
  EXPECT_EQ(manager->LoadSoundByName("res/sfx.v2/tone"), 0);
  EXPECT_FALSE(manager->LoadSoundAt(1, "res/sfx/missing.wav"));
  EXPECT_EQ(manager->LoadSoundByName("res/sfx/missing.wav"), -1);
  for (int id : {-1, 256}) {
    EXPECT_FALSE(manager->LoadSoundAt(id, "res/sfx/beep")) << id;
    EXPECT_FALSE(manager->SetSoundBaseVolume(id, 0.5f)) << id;
    EXPECT_FALSE(manager->SetSoundBasePan(id, 100)) << id;
    EXPECT_EQ(manager->AcquireInstance(id), nullptr) << id;
  }
  manager->ReleaseSoundByName("res/sfx/beep");
  EXPECT_EQ(manager->GetSound(4), nullptr);
  EXPECT_EQ(manager->LoadSoundByName("res/sfx/beep"), 1);
}

TEST_F(SoundManagerTest, ASoundOnlyInTheLocaleFolderIsFoundAsFileOpensFindIt) {
  setenv("KD_LOCALE", "fr", 1);
  localeCacheReset();
  WriteSound("res_fr/sfx/voice.wav", Wav8(3000));
  EXPECT_TRUE(manager->LoadSoundAt(2, "res/sfx/voice.wav"));
}

TEST_F(SoundManagerTest, WithEverySlotTakenANewNameGetsNoSlot) {
  WriteSound("res/sfx/one.wav", Wav8(200));
  for (int id = 0; id < Stage::TuneSoundManager::kSlotCount; ++id) {
    ASSERT_TRUE(manager->LoadSoundAt(id, "res/sfx/one.wav")) << id;
  }
  WriteSound("res/sfx/two.wav", Wav8(200));
  EXPECT_EQ(manager->LoadSoundByName("res/sfx/two.wav"), -1);
  EXPECT_EQ(manager->LoadSoundByName("res/sfx/one.wav"), 0);
}

TEST_F(SoundManagerTest, InstancesTakeTheSlotsBaseValuesAndRunOut) {
  WriteSound("res/sfx/a.wav", Wav8(4000));
  ASSERT_TRUE(manager->LoadSoundAt(7, "res/sfx/a.wav"));
  ASSERT_TRUE(manager->SetSoundBaseVolume(7, 0.5f));
  ASSERT_TRUE(manager->SetSoundBasePan(7, 2000));
  Stage::SoundInstance* first = manager->AcquireInstance(7);
  ASSERT_NE(first, nullptr);
  EXPECT_FLOAT_EQ(first->GetBaseVolume(), 0.5f);
  for (int i = 1; i < Stage::TuneSoundManager::kInstanceCount; ++i)
    ASSERT_NE(manager->AcquireInstance(7), nullptr);
  EXPECT_EQ(manager->AcquireInstance(7), nullptr);
  first->Detach();
  EXPECT_EQ(manager->AcquireInstance(7), first);
  // An empty slot gives a free instance that cannot play.
  manager->ReleaseAllInstances();
  Stage::SoundInstance* empty = manager->AcquireInstance(9);
  ASSERT_NE(empty, nullptr);
  EXPECT_TRUE(empty->IsFree());
  EXPECT_FALSE(empty->Play(false, true));
}

TEST_F(SoundManagerTest, AnInstancePlaysWithVolumePanAndPitchUntilItsEnd) {
  // 22050 frames, a second: long enough that a busy machine cannot take the
  // test's thread away until it ended between Play and the first look.
  WriteSound("res/sfx/click.wav", Wav8(22094));
  ASSERT_TRUE(manager->LoadSoundAt(3, "res/sfx/click.wav"));
  manager->SetSoundBaseVolume(3, 0.5f);
  manager->SetSoundBasePan(3, 2000);
  auto* instance = static_cast<Stage::TuneSoundInstance*>(manager->AcquireInstance(3));
  ASSERT_NE(instance, nullptr);
  instance->SetVolume(0.8f);
  instance->SetPanInt(-10000);
  ASSERT_TRUE(instance->Play(false, false));
  EXPECT_TRUE(instance->IsPlaying());
  TUNE::ChannelI* channel = Internal(instance->GetChannel());
  ASSERT_NE(channel, nullptr);
  EXPECT_FLOAT_EQ(channel->mVolume, 0.4f);
  EXPECT_FLOAT_EQ(channel->mPan, -0.8f);
  // Twelve steps of the rounded semitone ratio double the frequency to within 0.1 Hz.
  instance->ShiftSemitones(12);
  EXPECT_NEAR(channel->mFrequency, 44100.0f, 0.1f);
  instance->ShiftFrequency(-50.0f);
  EXPECT_FLOAT_EQ(channel->mFrequency, 22000.0f);
  uint32_t mode = 0;
  ASSERT_EQ(channel->getMode(&mode), TUNE_OK);
  EXPECT_EQ(mode & (TUNE_LOOP_OFF | TUNE_LOOP_NORMAL), static_cast<uint32_t>(TUNE_LOOP_OFF));

  // The end callback forgets the channel; without auto-release the instance stays taken.
  ASSERT_TRUE(UpdateUntil([&] { return instance->GetChannel() == nullptr; }));
  EXPECT_FALSE(instance->IsPlaying());
  EXPECT_FALSE(instance->IsFree());
  instance->Detach();
  EXPECT_TRUE(instance->IsFree());
}

TEST_F(SoundManagerTest, AnAutoReleasedInstanceIsFreeOnceItEnded) {
  WriteSound("res/sfx/click.wav", Wav8(22094));  // a second, as above
  ASSERT_TRUE(manager->LoadSoundAt(0, "res/sfx/click.wav"));
  Stage::SoundInstance* instance = manager->AcquireInstance(0);
  ASSERT_NE(instance, nullptr);
  ASSERT_TRUE(instance->Play(false, true));
  EXPECT_FALSE(instance->IsFree());
  ASSERT_TRUE(UpdateUntil([&] { return instance->IsFree(); }));
}

TEST_F(SoundManagerTest, PauseAllPausesTheMasterChannelGroup) {
  TUNE::ChannelGroup* group = nullptr;
  ASSERT_EQ(TUNE_System_GetMasterChannelGroup(Stage::TuneSystem(), &group), TUNE_OK);
  bool paused = false;
  manager->PauseAll();
  ASSERT_EQ(group->getPaused(&paused), TUNE_OK);
  EXPECT_TRUE(paused);
  manager->ResumeAll();
  ASSERT_EQ(group->getPaused(&paused), TUNE_OK);
  EXPECT_FALSE(paused);
  manager->SetMasterVolume(0.25f);
  EXPECT_FLOAT_EQ(manager->GetMasterVolume(), 0.25f);
  TUNE::SoundGroup* sounds = nullptr;
  ASSERT_EQ(TUNE_System_GetMasterSoundGroup(Stage::TuneSystem(), &sounds), TUNE_OK);
  float volume = 0.0f;
  ASSERT_EQ(TUNE_SoundGroup_GetVolume(sounds, &volume), TUNE_OK);
  EXPECT_FLOAT_EQ(volume, 0.25f);
}

// --- the application's choice ----------------------------------------------

class QuietApp : public Stage::AppBase {
 public:
  QuietApp() { SetLogicalSize(480, 320); }
};

// When the sound system cannot start (here: no audio driver of that name), the application runs
// with the null manager and the silent music interface.
TEST(SoundFallBack, TheApplicationUsesTheSilentObjectsWhenTheSoundSystemCannotStart) {
  screenLongSide = 480;
  screenShortSide = 320;
  standin::audioSessionReset();
  const char* saved = getenv("SDL_AUDIODRIVER");
  const std::string restore = saved ? saved : "dummy";
  const struct {
    const char* driver;
    bool sound;
  } cases[] = {{"no-such-driver", false}, {"dummy", true}};
  for (const auto& c : cases) {
    setenv("SDL_AUDIODRIVER", c.driver, 1);
    auto app = std::make_unique<QuietApp>();
    app->Init();
    Stage::SoundManager* sound = app->GetSoundManager();
    Stage::MusicInterface* music = app->GetMusicInterface();
    ASSERT_NE(sound, nullptr);
    ASSERT_NE(music, nullptr);
    EXPECT_EQ(app->GetNoSound(), !c.sound) << c.driver;
    EXPECT_EQ(dynamic_cast<Stage::NullSoundManager*>(sound) != nullptr, !c.sound) << c.driver;
    EXPECT_EQ(dynamic_cast<Stage::TuneSoundManager*>(sound) != nullptr, c.sound) << c.driver;
    EXPECT_EQ(typeid(*music) == typeid(Stage::MusicInterface), !c.sound) << c.driver;
    EXPECT_EQ(Stage::TuneSystem() != nullptr, c.sound) << c.driver;
    app.reset();
    EXPECT_EQ(Stage::TuneSystem(), nullptr);
    while (kdWaitEvent(0)) {
    }
  }
  setenv("SDL_AUDIODRIVER", restore.c_str(), 1);
}

}  // namespace
