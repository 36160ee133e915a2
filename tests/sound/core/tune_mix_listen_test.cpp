// What a listener of the mix hears and what can be read back from it: a click played through the
// public entry points and mixed by the non-real-time WAV writer rings on in the reverb once the
// reverb is on (and not at all while it is off), a 3-D reverb's share follows the listener's
// distance from it, and the spectrum and wave-data queries of a channel and of the whole mix
// report what was just mixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_channel_software.h"
#include "sound/core/tune_channel_stream.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_reverbi.h"
#include "sound/core/tune_soundgroupi.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "sound/dsp/tune_dsp_fft.h"
#include "sound/dsp/tune_dsp_filter.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"

namespace tunetest {
namespace {

using TUNE::Channel;
using TUNE::ChannelI;
using TUNE::ReverbI;
using TUNE::Sound;

constexpr int kRate = 24000;
constexpr int kBlock = 1024;  // frames the WAV writer mixes per update
constexpr double kPi = 3.14159265358979323846;

class MixListenTest : public WavWriterTest {
 protected:
  // A test that mixes more than once makes its system again after output() ended the last one.
  void start(unsigned flags = TUNE_INIT_STREAMS_IN_UPDATE) {
    if (!mHandle) WavWriterTest::SetUp();
    ASSERT_EQ(TUNE_System_Init(mHandle, 32, flags, mOutputPath.data()), TUNE_OK);
  }
  Sound* makeSound(const std::vector<int16_t>& samples, unsigned mode = 0, int channels = 1, bool stream = false) {
    const std::string path = temporaryPath("listen_in_" + std::to_string(mFiles.size()) + ".wav");
    writeWholeFile(path, pcm16Wav(samples, channels, kRate));
    mFiles.push_back(path);
    Sound* sound = nullptr;
    if (stream) {
      EXPECT_EQ(TUNE_System_CreateStream(mHandle, path.c_str(), mode, nullptr, &sound), TUNE_OK);
    } else {
      EXPECT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), mode, nullptr, &sound), TUNE_OK);
    }
    return sound;
  }
  Channel* play(Sound* sound) {
    Channel* channel = nullptr;
    EXPECT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
    return channel;
  }
  ChannelI* inner(Channel* channel) {
    ChannelI* found = nullptr;
    EXPECT_EQ(ChannelI::validate(Channel::handleOf(channel), &found), TUNE_OK);
    return found;
  }
  void update(int blocks = 1) {
    for (int i = 0; i < blocks; ++i) {
      mClock.advanceUs(1000000ull * kBlock / kRate);
      ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    }
  }
  TestClock mClock{TestClock::Mode::kAutomatic};
};

// A short burst at half the rate, fading out over 64 frames, then silence.
std::vector<int16_t> click(int frames) {
  std::vector<int16_t> samples(frames, 0);
  for (int f = 0; f < 64; ++f) samples[f] = static_cast<int16_t>((f % 2 ? -16000 : 16000) * (1.0 - f / 64.0));
  return samples;
}

std::vector<int16_t> tone(double frequency, int frames) {
  std::vector<int16_t> samples(frames);
  for (int f = 0; f < frames; ++f) {
    samples[f] = static_cast<int16_t>(std::lround(16000.0 * std::sin(2.0 * kPi * frequency * f / kRate)));
  }
  return samples;
}

// A room that only rings: no early reflections, the late reverb at full level, no damping.
TUNE::TUNE_REVERB_PROPERTIES ringingRoom(float decaySeconds) {
  TUNE::TUNE_REVERB_PROPERTIES room = TUNE::reverbPresetOff();
  room.Environment = 0;
  room.Room = 0;
  room.RoomHF = 0;
  room.DecayTime = decaySeconds;
  room.DecayHFRatio = 1.0f;
  room.Reflections = -10000;
  room.Reverb = 0;
  room.Diffusion = 100.0f;
  room.Density = 100.0f;
  return room;
}

// Energy of the left channel from `from` on.
double energyFrom(const std::vector<int16_t>& stereo, size_t from) {
  double sum = 0.0;
  for (size_t f = from; 2 * f < stereo.size(); ++f) sum += static_cast<double>(stereo[2 * f]) * stereo[2 * f];
  return sum;
}

// T60 of the left channel from `from` on: the slope of the backward-integrated energy between
// -5 and -35 dB, extended to 60 dB.
double decaySeconds(const std::vector<int16_t>& stereo, size_t from) {
  const size_t frames = stereo.size() / 2;
  std::vector<double> edc(frames + 1, 0.0);
  for (size_t f = frames; f-- > from;)
    edc[f] = edc[f + 1] + static_cast<double>(stereo[2 * f]) * stereo[2 * f];
  auto level = [&](size_t f) { return 10.0 * std::log10(edc[f] / edc[from]); };
  size_t start = from;
  while (start < frames && level(start) > -5.0) ++start;
  size_t end = start;
  while (end < frames && level(end) > -35.0) ++end;
  return static_cast<double>(end - start) / kRate * 2.0;
}

// Energy of one speaker (0 left, 1 right) over whole blocks [from, to).
double blockEnergy(const std::vector<int16_t>& stereo, int speaker, size_t fromBlock, size_t toBlock) {
  double sum = 0.0;
  for (size_t f = fromBlock * kBlock; f < toBlock * kBlock && 2 * f + 1 < stereo.size(); ++f) {
    sum += static_cast<double>(stereo[2 * f + speaker]) * stereo[2 * f + speaker];
  }
  return sum;
}

// The tail begins where the click has passed; the reverb's own delay starts later still.
constexpr size_t kTailStart = 128;

TEST_F(MixListenTest, AClickRingsOnInTheReverbOnlyWhileTheReverbIsOn) {
  for (float decay : {0.0f, 1.0f, 2.5f}) {
    SCOPED_TRACE(decay);
    start();
    // Switched on before the sound plays: the channel's send is made with the channel.
    if (decay > 0.0f) {
      const TUNE::TUNE_REVERB_PROPERTIES room = ringingRoom(decay);
      ASSERT_EQ(mSystem->setReverbProperties(&room, false), TUNE_OK);
    }
    play(makeSound(click(kRate / 10)));
    update(static_cast<int>(decay * 2.0f + 1.0f) * kRate / kBlock);
    const std::vector<int16_t> out = output();
    ASSERT_GT(out.size(), 2 * kTailStart);
    if (decay == 0.0f) {
      EXPECT_EQ(energyFrom(out, kTailStart), 0.0);
      EXPECT_GT(energyFrom(out, 0), 0.0);
      continue;
    }
    EXPECT_GT(energyFrom(out, kTailStart), 0.01 * energyFrom(out, 0));
    EXPECT_NEAR(decaySeconds(out, kTailStart), decay, 0.1 * decay);
  }
}

TEST_F(MixListenTest, AReverbSwitchedOnWhileASoundPlaysTakesItsSendAtTheRoomLevel) {
  start();
  std::vector<int16_t> samples = click(kRate / 2);
  // A second click later on: the reverb is on by then.
  std::copy(samples.begin(), samples.begin() + 64, samples.begin() + kRate / 4);
  Channel* channel = play(makeSound(samples));
  update(2);
  TUNE::TUNE_REVERB_PROPERTIES room = ringingRoom(1.0f);
  room.Instance = 2;
  ASSERT_EQ(mSystem->setReverbProperties(&room, false), TUNE_OK);
  // The channel sends to instance 2 at -6 dB; its other records stay as they were.
  TUNE::TUNE_REVERB_CHANNELPROPERTIES send{};
  send.Flags = 0x10u << 2;
  ASSERT_EQ(inner(channel)->getReverbProperties(&send), TUNE_OK);
  ASSERT_NE(send.Connection, nullptr);
  send.Room = -600;
  ASSERT_EQ(inner(channel)->setReverbProperties(&send), TUNE_OK);
  EXPECT_NEAR(send.Connection->mVolume, std::pow(10.0f, -0.3f), 1e-6f);
  update(3 * kRate / kBlock);
  const std::vector<int16_t> out = output();
  const size_t second = kRate / 4;
  EXPECT_GT(energyFrom(out, second + kTailStart), 0.001 * energyFrom(out, second));
  EXPECT_NEAR(decaySeconds(out, second + kTailStart), 1.0, 0.1);
}

// A module's player runs voices of its own: they are no channels of the system and send to no
// reverb, nor touch the send records of the system's channels.
TEST_F(MixListenTest, AModulesVoicesSendToNoReverb) {
  start();
  const TUNE::TUNE_REVERB_PROPERTIES room = ringingRoom(1.0f);
  ASSERT_EQ(mSystem->setReverbProperties(&room, false), TUNE_OK);
  // Channel 0: the index every voice of a player has.
  Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, 0, makeSound(click(2 * kRate)), 0, &channel), TUNE_OK);
  ASSERT_EQ(TUNE_Channel_SetVolume(channel, 0.3f), TUNE_OK);
  TUNE::TUNE_REVERB_CHANNELPROPERTIES before{};
  ASSERT_EQ(inner(channel)->getReverbProperties(&before), TUNE_OK);
  ASSERT_NE(before.Connection, nullptr);
  Sound* song = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, AL_IN_BUILD("fixtures/sound_modules/busy.mod"), 0, nullptr, &song),
            TUNE_OK);
  play(song);
  update(20);
  TUNE::TUNE_REVERB_CHANNELPROPERTIES after{};
  ASSERT_EQ(inner(channel)->getReverbProperties(&after), TUNE_OK);
  EXPECT_EQ(after.Connection, before.Connection);
  EXPECT_EQ(after.Connection->mVolume, 0.3f);
  // The click's channel and the song's stream channel: two sends.
  int sends = 0;
  ASSERT_EQ(mSystem->mReverbGlobal.mInstance[0].mDSP->getNumInputs(&sends, true), TUNE_OK);
  EXPECT_EQ(sends, 2);
}

TEST_F(MixListenTest, AThreeDReverbIsHeardByTheListenersPlaceInItsZone) {
  // Blend mode: the zone's weight mixes its decay time into the ambient reverb's.
  start();
  ReverbI* zone = nullptr;
  ASSERT_EQ(mSystem->createReverb(&zone), TUNE_OK);
  int instances = -1, blends = -1;
  ASSERT_EQ(mSystem->count3DReverbs(&instances, &blends), TUNE_OK);
  EXPECT_EQ(instances, 0);
  EXPECT_EQ(blends, 1);
  TUNE::TUNE_REVERB_PROPERTIES room = ringingRoom(4.0f);
  ASSERT_EQ(zone->setProperties(&room), TUNE_OK);
  const struct {
    float distance;
    float decay;
  } table[] = {{1.0f, 4.0f}, {2.0f, 4.0f}, {4.0f, 2.5f}, {5.0f, 1.75f}, {6.0f, 1.0f}, {9.0f, 1.0f}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.distance);
    // The listener never moves: the zone does.
    const float position[3] = {row.distance, 0.0f, 0.0f};
    ASSERT_EQ(zone->set3DAttributes(position, 2.0f, 6.0f), TUNE_OK);
    update();
    TUNE::TUNE_REVERB_PROPERTIES ambient{};
    ASSERT_EQ(mSystem->mReverbAmbient.getProperties(&ambient), TUNE_OK);
    EXPECT_NEAR(ambient.DecayTime, row.decay, 1e-4f);
  }
  ASSERT_EQ(zone->release(true), TUNE_OK);
  EXPECT_FALSE(mSystem->mAmbientReverbActive);
}

// Instance mode: the zone has its own unit, heard at 10^(-3t) across the zone, t the listener's
// share of the way from its inner to its outer distance; a 3-D click's reverb tail follows.
TEST_F(MixListenTest, AThreeDReverbInInstanceModeFadesAcrossItsZone) {
  double tails[2] = {};
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    start();
    ReverbI* zone = nullptr;
    ASSERT_EQ(mSystem->createReverb(&zone), TUNE_OK);
    ASSERT_EQ(zone->set3DMode(true), TUNE_OK);
    ASSERT_NE(zone->mInstance[0].mDSP, nullptr);
    const TUNE::TUNE_REVERB_PROPERTIES room = ringingRoom(1.0f);
    ASSERT_EQ(zone->setProperties(&room), TUNE_OK);
    // Inside the inner distance, then a quarter of the way out.
    const float position[3] = {i == 0 ? 1.0f : 3.0f, 0.0f, 0.0f};
    ASSERT_EQ(zone->set3DAttributes(position, 2.0f, 6.0f), TUNE_OK);
    update();
    const float gain = i == 0 ? 1.0f : std::pow(10.0f, -0.75f);
    EXPECT_NEAR(zone->mInstance[0].mOutput->mVolume, gain, 1e-6f);
    play(makeSound(click(kRate / 10), TUNE_3D));
    update(2 * kRate / kBlock);
    // The click was played one block in.
    tails[i] = energyFrom(output(), kBlock + kTailStart);
  }
  ASSERT_GT(tails[0], 0.0);
  EXPECT_NEAR(10.0 * std::log10(tails[1] / tails[0]), -15.0, 0.5);
}

TEST_F(MixListenTest, AToneShowsItsPeakInItsBinUnderEveryWindow) {
  start();
  Channel* channel = play(makeSound(tone(1000.0, 2 * kRate)));
  constexpr int kCount = 1024;  // values, of 2048 frames
  std::vector<float> values(kCount);
  // The first query starts the history; the next ones see what was mixed since.
  ASSERT_EQ(inner(channel)->getSpectrum(values.data(), kCount, 0, TUNE::kFFTWindowRectangle), TUNE_OK);
  ASSERT_EQ(mSystem->getSpectrum(values.data(), kCount, 0, TUNE::kFFTWindowRectangle), TUNE_OK);
  update(3);
  const int expected = static_cast<int>(std::lround(1000.0 * 2 * kCount / kRate));
  for (int window = TUNE::kFFTWindowRectangle; window <= TUNE::kFFTWindowBlackmanHarris; ++window) {
    SCOPED_TRACE(window);
    ASSERT_EQ(inner(channel)->getSpectrum(values.data(), kCount, 0, window), TUNE_OK);
    EXPECT_EQ(std::max_element(values.begin(), values.end()) - values.begin(), expected);
    ASSERT_EQ(mSystem->getSpectrum(values.data(), kCount, 1, window), TUNE_OK);
    EXPECT_EQ(std::max_element(values.begin(), values.end()) - values.begin(), expected);
  }
}

TEST_F(MixListenTest, WaveDataIsTheLastSamplesMixed) {
  start();
  const std::vector<int16_t> samples = tone(700.0, 2 * kRate);
  Channel* channel = play(makeSound(samples));
  update(2);
  constexpr int kCount = 3000;
  std::vector<float> played(kCount, -1.0f), mixed(kCount, -1.0f);
  ASSERT_EQ(inner(channel)->getWaveData(played.data(), kCount, 0), TUNE_OK);
  ASSERT_EQ(mSystem->getWaveData(mixed.data(), kCount, 0), TUNE_OK);
  // Nothing mixed since the history began: silence.
  EXPECT_EQ(*std::max_element(played.begin(), played.end()), 0.0f);
  update(4);
  ASSERT_EQ(inner(channel)->getWaveData(played.data(), kCount, 0), TUNE_OK);
  ASSERT_EQ(mSystem->getWaveData(mixed.data(), kCount, 0), TUNE_OK);
  const std::vector<int16_t> out = output();
  const size_t end = 6 * kBlock;
  ASSERT_GE(out.size(), 2 * end);
  for (int i = 0; i < kCount; ++i) {
    const size_t frame = end - kCount + i;
    ASSERT_EQ(played[i], samples[frame] / 32768.0f) << i;
    ASSERT_NEAR(mixed[i] * 32768.0f, out[2 * frame], 1.0f) << i;
  }
}

TEST_F(MixListenTest, QueriesCheckTheirArguments) {
  start();
  Channel* channel = play(makeSound(tone(1000.0, kRate)));
  ChannelI* playing = inner(channel);
  std::vector<float> values(TUNE::DSPFilter::kHistoryFrames);
  const struct {
    int count;
    int channel;
    TUNE_RESULT spectrum;
    TUNE_RESULT wave;
  } table[] = {
      {64, 0, TUNE_OK, TUNE_OK},
      {8192, 0, TUNE_OK, TUNE_OK},
      {32, 0, TUNE_ERR_INVALID_PARAM, TUNE_OK},     // a window of 64 frames is too short
      {100, 0, TUNE_ERR_INVALID_PARAM, TUNE_OK},    // 200 is no power of two
      {16384, 0, TUNE_ERR_INVALID_PARAM, TUNE_OK},  // 32768 frames are more than the history
      {16385, 0, TUNE_ERR_INVALID_PARAM, TUNE_ERR_INVALID_PARAM},
      {0, 0, TUNE_ERR_INVALID_PARAM, TUNE_ERR_INVALID_PARAM},
      {64, 1, TUNE_ERR_INVALID_PARAM, TUNE_ERR_INVALID_PARAM},  // the sound is mono
      {64, -1, TUNE_ERR_INVALID_PARAM, TUNE_ERR_INVALID_PARAM},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << row.count << " values of channel " << row.channel);
    EXPECT_EQ(playing->getSpectrum(values.data(), row.count, row.channel, 0), row.spectrum);
    EXPECT_EQ(playing->getWaveData(values.data(), row.count, row.channel), row.wave);
  }
  EXPECT_EQ(playing->getSpectrum(nullptr, 64, 0, 0), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(playing->getWaveData(nullptr, 64, 0), TUNE_ERR_INVALID_PARAM);
  // Any other window number is the rectangle.
  EXPECT_EQ(playing->getSpectrum(values.data(), 64, 0, 99), TUNE_OK);
  // The mix has as many channels as the output: stereo.
  EXPECT_EQ(mSystem->getWaveData(values.data(), 64, 1), TUNE_OK);
  EXPECT_EQ(mSystem->getWaveData(values.data(), 64, 2), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mSystem->getSpectrum(values.data(), 64, 2, 0), TUNE_ERR_INVALID_PARAM);
}

TEST_F(MixListenTest, WithoutTheSoftwareMixerThereIsNothingToQuery) {
  start(TUNE_INIT_STREAMS_IN_UPDATE | TUNE_INIT_NO_SOFTWARE);
  std::vector<float> values(64);
  EXPECT_EQ(mSystem->getSpectrum(values.data(), 64, 0, 0), TUNE_ERR_INITIALIZATION);
  EXPECT_EQ(mSystem->getWaveData(values.data(), 64, 0), TUNE_ERR_INITIALIZATION);
}

// The mix volume of every software channel that plays a channel's sound: what its connection into
// the group's mix carries (a stream plays through the inner channels of its stream channel).
std::vector<float> connectionMixes(ChannelI* channel) {
  std::vector<TUNE::ChannelReal*> reals;
  if (auto* stream = dynamic_cast<TUNE::ChannelStream*>(channel->mRealChannel[0])) {
    reals.assign(stream->mInner, stream->mInner + stream->mNumInner);
  } else {
    reals.push_back(channel->mRealChannel[0]);
  }
  std::vector<float> mixes;
  for (TUNE::ChannelReal* real : reals) {
    auto* software = dynamic_cast<TUNE::ChannelSoftware*>(real);
    if (software && software->mDSPConnection) mixes.push_back(software->mDSPConnection->mVolume);
  }
  return mixes;
}

// A sound group's volume reaches its sounds while they play, at once (before any update): the
// block mixed after the change ramps down (64 frames) and every block after it is silent. A stream
// is mixed through its buffer sample, which follows the stream into the group.
TEST_F(MixListenTest, ASoundGroupsVolumeSilencesItsPlayingSoundsWithinOneBlock) {
  for (bool stream : {false, true}) {
    for (bool ownGroup : {false, true}) {
      SCOPED_TRACE(testing::Message() << (stream ? "stream" : "sample") << (ownGroup ? " in a group" : ""));
      start();
      Sound* sound = makeSound(tone(440.0, 2 * kRate), 0, 1, stream);
      TUNE::SoundGroup* group = nullptr;
      if (ownGroup) {
        ASSERT_EQ(TUNE_System_CreateSoundGroup(mHandle, "music", &group), TUNE_OK);
        ASSERT_EQ(TUNE_Sound_SetSoundGroup(sound, group), TUNE_OK);
      } else {
        ASSERT_EQ(TUNE_System_GetMasterSoundGroup(mHandle, &group), TUNE_OK);
      }
      Channel* channel = play(sound);
      update(2);
      int playing = 0;
      EXPECT_EQ(group->getNumPlaying(&playing), TUNE_OK);
      EXPECT_EQ(playing, 1);
      ASSERT_EQ(TUNE_SoundGroup_SetVolume(group, 0.0f), TUNE_OK);
      const std::vector<float> mixes = connectionMixes(inner(channel));
      EXPECT_FALSE(mixes.empty());
      for (const float mix : mixes) EXPECT_EQ(mix, 0.0f) << "the group's volume waits for an update";
      update(2);
      const std::vector<int16_t> out = output();
      EXPECT_GT(blockEnergy(out, 0, 1, 2), 0.0);
      ASSERT_GE(out.size(), 2u * 4 * kBlock);
      size_t sounding = 2 * (2 * kBlock + TUNE::DSPConnectionI::kRampLength);
      while (sounding < 2 * 4 * kBlock && out[sounding] == 0) ++sounding;
      EXPECT_EQ(sounding, 2u * 4 * kBlock) << "a sample sounds after the ramp";
    }
  }
}

// Released while its sound plays, a group lets the channel go (a stop afterwards touches nothing
// freed) and the sound plays on at the master group's volume.
TEST_F(MixListenTest, ASoundGroupReleasedWhileItsSoundPlaysHandsTheSoundToTheMasterGroup) {
  start();
  Sound* sound = makeSound(tone(440.0, 2 * kRate));
  Sound* other = makeSound(tone(440.0, 2 * kRate));
  TUNE::SoundGroup* group = nullptr;
  TUNE::SoundGroup* master = nullptr;
  ASSERT_EQ(TUNE_System_CreateSoundGroup(mHandle, "effects", &group), TUNE_OK);
  ASSERT_EQ(TUNE_System_GetMasterSoundGroup(mHandle, &master), TUNE_OK);
  ASSERT_EQ(TUNE_Sound_SetSoundGroup(sound, group), TUNE_OK);
  ASSERT_EQ(TUNE_SoundGroup_SetVolume(group, 0.0f), TUNE_OK);
  // Each to one side, from its first frame.
  Channel* channels[2] = {};
  for (int i = 0; i < 2; ++i) {
    ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, i ? other : sound, 1, &channels[i]), TUNE_OK);
    ASSERT_EQ(TUNE_Channel_SetPan(channels[i], i ? 1.0f : -1.0f), TUNE_OK);
    ASSERT_EQ(TUNE_Channel_SetPaused(channels[i], 0), TUNE_OK);
  }
  Channel* channel = channels[0];
  update(2);
  int counts[2] = {-1, -1};
  EXPECT_EQ(group->getNumPlaying(&counts[0]), TUNE_OK);
  EXPECT_EQ(master->getNumPlaying(&counts[1]), TUNE_OK);
  EXPECT_EQ(counts[0], 1);
  EXPECT_EQ(counts[1], 1);
  EXPECT_EQ(group->getNumPlaying(nullptr), TUNE_ERR_INVALID_PARAM);

  ASSERT_EQ(TUNE_SoundGroup_Release(group), TUNE_OK);
  TUNE::SoundGroupI* now = nullptr;
  ASSERT_EQ(reinterpret_cast<TUNE::SoundI*>(sound)->getSoundGroup(&now), TUNE_OK);
  EXPECT_EQ(reinterpret_cast<TUNE::SoundGroup*>(now), master);
  EXPECT_EQ(master->getNumPlaying(&counts[1]), TUNE_OK);
  EXPECT_EQ(counts[1], 2);
  update(2);
  ASSERT_EQ(TUNE_Channel_Stop(channel), TUNE_OK);
  update();
  EXPECT_EQ(master->getNumPlaying(&counts[1]), TUNE_OK);
  EXPECT_EQ(counts[1], 1);
  const std::vector<int16_t> out = output();
  // Silent in its group, then as loud as the sound beside it.
  EXPECT_EQ(blockEnergy(out, 0, 0, 2), 0.0);
  EXPECT_GT(blockEnergy(out, 1, 0, 2), 0.0);
  EXPECT_NEAR(blockEnergy(out, 0, 3, 4) / blockEnergy(out, 1, 3, 4), 1.0, 0.01);
}

// Any non-zero value of the paused argument starts the channel paused.
TEST_F(MixListenTest, PlaySoundPausesOnAnyNonZeroPausedValue) {
  for (int paused : {0, 1, 256, 0x10000}) {
    SCOPED_TRACE(paused);
    start();
    Channel* channel = nullptr;
    ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, makeSound(tone(440.0, kRate)), paused, &channel), TUNE_OK);
    update(2);
    const double energy = blockEnergy(output(), 0, 0, 2);
    if (paused) {
      EXPECT_EQ(energy, 0.0);
    } else {
      EXPECT_GT(energy, 0.0);
    }
  }
}

// A mono 3-D sound to the listener's right is heard on the right only; with a spread of 180
// degrees its two halves part to the front and the back, which both speakers share. A stereo
// 3-D sound is placed whole at its direction, and a spread parts its channels again.
TEST_F(MixListenTest, ASpreadPartsAThreeDSoundAcrossTheSpeakers) {
  const struct {
    int channels;
    TUNE_VECTOR where;
    float spread;
    bool left, right;  // heard on the speaker
  } table[] = {
      {1, {2, 0, 0}, 0.0f, false, true},   {1, {2, 0, 0}, 180.0f, true, true},
      {2, {2, 0, 0}, 0.0f, false, true},   {2, {0, 0, 2}, 180.0f, true, false},
      {2, {-2, 0, 0}, 0.0f, true, false},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(testing::Message() << row.channels << " channels at x " << row.where.x << ", spread " << row.spread);
    start();
    // A stereo sound plays on its left channel only.
    std::vector<int16_t> samples = tone(440.0, kRate);
    if (row.channels == 2) {
      std::vector<int16_t> stereo(2 * samples.size(), 0);
      for (size_t f = 0; f < samples.size(); ++f) stereo[2 * f] = samples[f];
      samples = stereo;
    }
    Channel* channel = nullptr;
    ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, makeSound(samples, TUNE_3D, row.channels), 1, &channel), TUNE_OK);
    inner(channel)->mSpread = row.spread;
    ASSERT_EQ(TUNE_Channel_Set3DAttributes(channel, &row.where, nullptr), TUNE_OK);
    ASSERT_EQ(TUNE_Channel_SetPaused(channel, 0), TUNE_OK);
    update(3);
    const std::vector<int16_t> out = output();
    const double energy[2] = {blockEnergy(out, 0, 1, 3), blockEnergy(out, 1, 1, 3)};
    const double loudest = std::max(energy[0], energy[1]);
    ASSERT_GT(loudest, 0.0);
    EXPECT_EQ(energy[0] > 0.01 * loudest, row.left);
    EXPECT_EQ(energy[1] > 0.01 * loudest, row.right);
    if (row.left && row.right) EXPECT_NEAR(energy[0] / energy[1], 1.0, 0.01);
  }
}

// The fraction between two samples is a position of its own on a software channel, read and set
// without touching the sample position.
TEST_F(MixListenTest, TheFractionOfTheSourcePositionIsATimeUnitOfItsOwn) {
  start();
  Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, makeSound(tone(440.0, kRate)), 1, &channel), TUNE_OK);
  ASSERT_EQ(TUNE_Channel_SetPosition(channel, 1000, TUNE_TIMEUNIT_PCM), TUNE_OK);
  TUNE::ChannelReal* real = inner(channel)->mRealChannel[0];
  ASSERT_EQ(real->setPosition(0x80000000u, TUNE_TIMEUNIT_PCMFRACTION), TUNE_OK);
  uint32_t fraction = 0, pcm = 0;
  EXPECT_EQ(real->getPosition(&fraction, TUNE_TIMEUNIT_PCMFRACTION), TUNE_OK);
  EXPECT_EQ(fraction, 0x80000000u);
  EXPECT_EQ(real->getPosition(&pcm, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(pcm, 1000u);
  EXPECT_EQ(real->setPosition(0, TUNE_TIMEUNIT_RAWBYTES), TUNE_ERR_FORMAT);
}

// Stopping by real channel index stops the channel on that voice and leaves the others.
TEST_F(MixListenTest, ChannelsAreStoppedByTheIndexOfTheirVoice) {
  start();
  Channel* first = play(makeSound(tone(440.0, kRate)));
  Channel* second = play(makeSound(tone(440.0, kRate)));
  update();
  ASSERT_EQ(mSystem->stopChannelsOnRealIndex(inner(first)->mRealChannel[0]->mPoolIndex), TUNE_OK);
  int playing[2] = {0, -1};
  TUNE_Channel_IsPlaying(first, &playing[0]);  // the stopped channel's handle may be stale
  EXPECT_EQ(TUNE_Channel_IsPlaying(second, &playing[1]), TUNE_OK);
  EXPECT_EQ(playing[0], 0);
  EXPECT_EQ(playing[1], 1);
}

TEST_F(MixListenTest, TheAmbientReverbReportsItsPresetAndWhetherItIsOn) {
  start();
  const TUNE::TUNE_REVERB_PROPERTIES room = ringingRoom(1.0f);
  ASSERT_EQ(mSystem->setAmbientPreset(&room), TUNE_OK);
  TUNE::TUNE_REVERB_PROPERTIES read = TUNE::reverbPresetOff();
  bool active = false;
  EXPECT_EQ(mSystem->getAmbientPreset(&read), TUNE_OK);
  EXPECT_EQ(mSystem->getAmbientReverbActive(&active), TUNE_OK);
  EXPECT_EQ(read.DecayTime, 1.0f);
  EXPECT_EQ(read.Environment, 0);
  EXPECT_TRUE(active);
  const TUNE::TUNE_REVERB_PROPERTIES off = TUNE::reverbPresetOff();
  ASSERT_EQ(mSystem->setAmbientPreset(&off), TUNE_OK);
  EXPECT_EQ(mSystem->getAmbientReverbActive(&active), TUNE_OK);
  EXPECT_FALSE(active);
  EXPECT_EQ(mSystem->getAmbientPreset(nullptr), TUNE_OK);
  EXPECT_EQ(mSystem->getAmbientReverbActive(nullptr), TUNE_OK);
}

}  // namespace
}  // namespace tunetest
