// The music interface over the sound system: songs as streams in the "music" group, played looping
// or once, faded by a fixed step per update.
#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "framework/tune_music_interface.h"
#include "sound/core/tune_channel_software.h"
#include "sound/core/tune_channel_stream.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_output_coreaudio.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "standin/audio_unit.h"
#include "tests/framework/sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"
#include "tests/sound/support/tune_test_lockstep.h"
#include "tests/sound/support/tune_test_read_gate.h"

namespace {

using soundtest::Wav16;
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

// A song that falls behind: another stream's read held while the song plays, for nearly three of
// the song's rings of mixing (18.75 blocks each), with nothing refilled meanwhile (the stream thread
// and the file thread serve every stream). Once the read comes, the song goes on with its own
// data: looping, it plays to its last step and round to its first again; played once, it ends
// (its end callback lets the song go) after its last step, and silence follows.
//
// The device is pulled by hand, and the threads that refill run in lock-step with it: the sound
// system's clock stands still while the mixer mixes a block, then moves on in steps of their
// period, each step waiting until every one of them sleeps again or waits at the gate.
class MusicFallingBehindTest : public MusicInterfaceTest, public ::testing::WithParamInterface<bool> {
 protected:
  static constexpr int kSongRate = 24000;  // the system's own rate: the steps reach the output as they are
  static constexpr int kSteps = 20;
  static constexpr int kStepFrames = 3000;
  static constexpr int kStepLevel = 1500;
  static constexpr uint32_t kPull = 1024;  // frames: one mix block
  static constexpr int kHeldBlocks = 56;
  static constexpr auto kBound = std::chrono::seconds(20);

  void SetUp() override {
    standin::setAudioDeviceMode(standin::AudioDeviceMode::kManual);
    MusicInterfaceTest::SetUp();
    std::vector<int16_t> steps;
    for (int k = 0; k < kSteps; ++k)
      steps.insert(steps.end(), kStepFrames, static_cast<int16_t>((k + 1) * kStepLevel));
    WriteSound(kStepsSong, Wav16(steps, kSongRate));
    WriteSound(kQuiet, Wav16(std::vector<int16_t>(10 * kSongRate, 0), kSongRate));
    output = TUNE::OutputCoreAudio::current();
    ASSERT_NE(output, nullptr);
  }
  void TearDown() override {
    tunetest::ReadGate::instance().open();
    clock.setMode(tunetest::TestClock::Mode::kAutomatic);
    MusicInterfaceTest::TearDown();
    standin::setAudioDeviceMode(standin::AudioDeviceMode::kSdl);
  }
  // A stream played beside the song whose reads the test can hold: made and played through the
  // system's own calls, with file callbacks of its own.
  void playQuietStream() {
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.useropen = tunetest::gatedOpen;
    info.userclose = tunetest::gatedClose;
    info.userread = tunetest::gatedRead;
    info.userseek = tunetest::gatedSeek;
    TUNE::Sound* quiet = nullptr;
    ASSERT_EQ(
        TUNE_System_CreateStream(Stage::TuneSystem(), quietPath().c_str(), TUNE_LOOP_OFF, &info, &quiet),
        TUNE_OK);
    TUNE::Channel* channel = nullptr;
    ASSERT_EQ(TUNE_System_PlaySound(Stage::TuneSystem(), -1, quiet, 0, &channel), TUNE_OK);
  }
  std::string quietPath() const { return (app / kQuiet).string(); }
  // The device plays one block (its left side is kept): the mixer mixes one more into its ring.
  void pull() {
    std::vector<int16_t> buffer(kPull * 2);
    ASSERT_EQ(standin::audioOutputUnitPull(output->outputUnit(), kPull, buffer.data(),
                                           static_cast<uint32_t>(buffer.size() * 2)),
              0);
    for (uint32_t i = 0; i < kPull; ++i) heard.push_back(buffer[2 * i]);
    const auto deadline = std::chrono::steady_clock::now() + kBound;
    while (output->ringFilled() < output->mRingLength && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
    ASSERT_EQ(output->ringFilled(), output->mRingLength) << "the mixer did not mix";
  }
  void passes() { ASSERT_TRUE(tunetest::runRefillPasses(clock)) << "the refilling threads did not settle"; }
  // A block played, the threads' passes, and the music's update.
  void step() {
    pull();
    passes();
    music->Update();
  }
  // The step a heard sample belongs to (1 to kSteps), or 0 for silence, with `unit` the level of
  // the first step as heard.
  static int stepOf(int16_t sample, double unit) {
    return static_cast<int>(std::lround(std::abs(sample) / unit));
  }

  static constexpr char kStepsSong[] = "res/music/steps.wav";
  static constexpr char kQuiet[] = "quiet.wav";
  tunetest::TestClock clock{tunetest::TestClock::Mode::kAutomatic};
  TUNE::OutputCoreAudio* output = nullptr;
  std::vector<int16_t> heard;
};

TEST_P(MusicFallingBehindTest, TheSongGoesOnWithItsOwnData) {
  const bool once = GetParam();
  ASSERT_TRUE(music->LoadSong(1, kStepsSong));
  playQuietStream();
  music->PlaySong(1, 0, once);
  clock.setMode(tunetest::TestClock::Mode::kManual);
  passes();
  // Its first step: the level every other is a multiple of.
  for (int i = 0; i < 20 && (heard.empty() || heard.back() == 0); ++i) step();
  ASSERT_FALSE(heard.empty() || heard.back() == 0) << "the song is not heard";
  const double unit = std::abs(heard.back());

  tunetest::ReadGate& gate = tunetest::ReadGate::instance();
  gate.shut(quietPath());
  for (int i = 0; i < 40 && gate.readers() == 0; ++i) step();
  ASSERT_EQ(gate.readers(), 1) << "no read of the held stream came";
  for (int i = 0; i < kHeldBlocks; ++i) pull();
  gate.open();
  passes();

  // Heard from here on: the song's last step, then (looping) its first again.
  const size_t from = heard.size();
  const auto loopedRound = [&] {
    bool top = false;
    for (size_t at = from; at < heard.size(); ++at) {
      top = top || stepOf(heard[at], unit) == kSteps;
      if (top && stepOf(heard[at], unit) == 1) return true;
    }
    return false;
  };
  const int most = 4 * kSteps * kStepFrames / static_cast<int>(kPull);
  for (int i = 0; i < most && (once ? music->IsSongPlaying(1) : !loopedRound()); ++i) step();
  // What the mixer had mixed ahead of the device is heard too.
  for (uint32_t mixedAhead = 0; mixedAhead <= output->mRingLength; mixedAhead += kPull) step();
  size_t last = heard.size();
  while (last > from && heard[last - 1] == 0) --last;
  if (!once) {
    EXPECT_TRUE(loopedRound()) << "it did not play on to its last step and round to its first";
  } else {
    EXPECT_FALSE(music->IsSongPlaying(1)) << "it did not end";
    // Its last step is what was heard last, silence after it.
    ASSERT_GT(last, from);
    EXPECT_EQ(stepOf(heard[last - 1], unit), kSteps);
  }
  clock.setMode(tunetest::TestClock::Mode::kAutomatic);
}

INSTANTIATE_TEST_SUITE_P(Modes, MusicFallingBehindTest, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return std::string(info.param ? "Once" : "Looping");
                         });

}  // namespace
