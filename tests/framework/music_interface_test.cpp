// The music interface over the sound system: songs as streams in the "music" group, played looping
// or once, faded by a fixed step per update.
#include <gtest/gtest.h>

#include <cstdint>
#include <memory>

#include "framework/tune_music_interface.h"
#include "sound/core/tune_channel_software.h"
#include "sound/core/tune_channel_stream.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "tests/framework/sound_test_support.h"

namespace {

using soundtest::Wav8;

constexpr char kSong[] = "res/music/theme.wav";

class MusicInterfaceTest : public soundtest::SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    WriteSound(kSong, Wav8(44 + 44100));  // two seconds
    WriteSound("res/music/jingle.wav", Wav8(44 + 2000));
    music = std::make_unique<Stage::TuneMusicInterface>();
  }
  void TearDown() override {
    music.reset();
    SoundSystemTest::TearDown();
  }
  static int LiveSounds() {
    TUNE::SystemI* system = nullptr;
    if (TUNE::System::validate(Stage::TuneSystem(), &system) != TUNE_OK) return -1;
    int count = 0;
    for (auto* node = system->mSoundHead.mNodeNext; node != &system->mSoundHead; node = node->mNodeNext)
      ++count;
    return count;
  }
  // The loop bits of the one live sound.
  static uint32_t LoopBits() {
    TUNE::SystemI* system = nullptr;
    if (TUNE::System::validate(Stage::TuneSystem(), &system) != TUNE_OK) return 0;
    auto* node = system->mSoundHead.mNodeNext;
    if (node == &system->mSoundHead || node->mNodeNext != &system->mSoundHead) return 0;
    uint32_t mode = 0;
    static_cast<TUNE::SoundI*>(node->mNodeData)->getMode(&mode);
    return mode & (TUNE_LOOP_OFF | TUNE_LOOP_NORMAL);
  }
  // The level at which the mixer takes the one playing song (its dry path's volume).
  static float PlayingLevel() {
    TUNE::SystemI* system = nullptr;
    if (TUNE::System::validate(Stage::TuneSystem(), &system) != TUNE_OK) return -1.0f;
    auto* node = system->mChannelUsedHead.mNodeNext;
    if (node == &system->mChannelUsedHead || node->mNodeNext != &system->mChannelUsedHead) return -1.0f;
    auto* stream = dynamic_cast<TUNE::ChannelStream*>(static_cast<TUNE::ChannelI*>(node->mNodeData)->mRealChannel[0]);
    auto* voice = stream ? dynamic_cast<TUNE::ChannelSoftware*>(stream->mInner[0]) : nullptr;
    return voice && voice->mDSPConnection ? voice->mDSPConnection->mVolume : -1.0f;
  }
  void Updates(int count) {
    for (int i = 0; i < count; ++i) music->Update();
  }

  std::unique_ptr<Stage::TuneMusicInterface> music;
};

TEST_F(MusicInterfaceTest, OnlyExistingFilesLoadAndUnknownIdsAreIgnored) {
  EXPECT_FALSE(music->LoadSong(1, "res/music/missing.wav"));
  EXPECT_TRUE(music->LoadSong(1, kSong));
  EXPECT_EQ(LiveSounds(), 0);  // nothing is opened before it plays
  music->PlaySong(2, 0, false);
  music->FadeOutSong(2, true, 0.1f);
  EXPECT_FALSE(music->IsSongPlaying(2));
  EXPECT_EQ(LiveSounds(), 0);
}

TEST_F(MusicInterfaceTest, PlaySongStartsLoopingAtTheTopVolume) {
  ASSERT_TRUE(music->LoadSong(1, kSong));
  music->PlaySong(1, 0, false);
  EXPECT_TRUE(music->IsSongPlaying(1));
  EXPECT_FLOAT_EQ(music->GetSongVolume(1), 1.0f);
  EXPECT_EQ(LiveSounds(), 1);
  EXPECT_EQ(LoopBits(), static_cast<uint32_t>(TUNE_LOOP_NORMAL));
  music->SetSongMaxVolume(1, 0.5f);
  EXPECT_FLOAT_EQ(music->GetSongVolume(1), 0.5f);
  music->StopSong(1);
  EXPECT_FALSE(music->IsSongPlaying(1));
  EXPECT_EQ(LiveSounds(), 0);
}

TEST_F(MusicInterfaceTest, AFadeInRisesOverAHundredUpdatesAndStays) {
  ASSERT_TRUE(music->LoadSong(1, kSong));
  music->PlaySongFaded(1, 0, 0.01f, false);
  EXPECT_FLOAT_EQ(music->GetSongVolume(1), 0.0f);
  Updates(99);
  EXPECT_LT(music->GetSongVolume(1), 1.0f);
  Updates(1);
  EXPECT_EQ(music->GetSongVolume(1), 1.0f);
  Updates(20);
  EXPECT_EQ(music->GetSongVolume(1), 1.0f);
  EXPECT_TRUE(music->IsSongPlaying(1));
}

// Either way the stream is released when the fade reaches silence; stopWhenDone also stops the
// channel explicitly.
TEST_F(MusicInterfaceTest, AFadeOutReachesSilenceAfterFiftyUpdatesAndReleasesTheStream) {
  for (bool stopWhenDone : {true, false}) {
    ASSERT_TRUE(music->LoadSong(1, kSong));
    music->PlaySong(1, 0, false);
    music->FadeOutSong(1, stopWhenDone, 0.02f);
    Updates(49);
    EXPECT_GT(music->GetSongVolume(1), 0.0f);
    EXPECT_TRUE(music->IsSongPlaying(1));
    EXPECT_EQ(LiveSounds(), 1);
    Updates(1);
    EXPECT_EQ(music->GetSongVolume(1), 0.0f);
    EXPECT_FALSE(music->IsSongPlaying(1)) << stopWhenDone;
    EXPECT_EQ(LiveSounds(), 0) << stopWhenDone;
    music->UnloadAllSongs();
  }
}

TEST_F(MusicInterfaceTest, ASongPlayedOnceEndsAndKeepsItsStreamForTheNextPlay) {
  ASSERT_TRUE(music->LoadSong(3, "res/music/jingle.wav"));
  music->PlaySong(3, 0, true);
  EXPECT_TRUE(music->IsSongPlaying(3));
  EXPECT_EQ(LoopBits(), static_cast<uint32_t>(TUNE_LOOP_OFF));
  ASSERT_TRUE(UpdateUntil([&] { return !music->IsSongPlaying(3); }));
  EXPECT_EQ(LiveSounds(), 1);
  music->PlaySong(3, 0, true);
  EXPECT_TRUE(music->IsSongPlaying(3));
  EXPECT_EQ(LiveSounds(), 1);
}

TEST_F(MusicInterfaceTest, PauseAndResumeReachEverySong) {
  ASSERT_TRUE(music->LoadSong(1, kSong));
  ASSERT_TRUE(music->LoadSong(2, kSong));
  music->PlaySong(1, 0, false);
  music->PlaySong(2, 500, false);
  EXPECT_EQ(LiveSounds(), 2);
  music->PauseAllSongs();
  EXPECT_TRUE(music->IsSongPlaying(1));  // paused channels still count as playing
  music->ResumeAllSongs();
  music->FadeOutAllSongs(true, 0.5f);
  Updates(2);
  EXPECT_FALSE(music->IsSongPlaying(1));
  EXPECT_FALSE(music->IsSongPlaying(2));
  music->UnloadAllSongs();
  EXPECT_EQ(LiveSounds(), 0);
}

// The options' music slider sets the music volume, which reaches the song while it plays; the
// sound-effects volume (the master group) leaves the music alone.
TEST_F(MusicInterfaceTest, TheMusicVolumeReachesThePlayingSongAtOnce) {
  ASSERT_TRUE(music->LoadSong(1, kSong));
  music->PlaySong(1, 0, false);
  EXPECT_FLOAT_EQ(PlayingLevel(), 1.0f);
  music->SetVolume(0.25f);
  EXPECT_FLOAT_EQ(PlayingLevel(), 0.25f);
  manager->SetVolume(0.5f);
  EXPECT_FLOAT_EQ(PlayingLevel(), 0.25f);
  music->SetVolume(0.0f);
  EXPECT_FLOAT_EQ(PlayingLevel(), 0.0f);
  music->SetVolume(1.0f);
  EXPECT_FLOAT_EQ(PlayingLevel(), 1.0f);
  music->StopSong(1);
}

}  // namespace
