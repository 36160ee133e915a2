// Speaker levels in every speaker mode, set every way a channel's levels are set: the matrix a
// channel takes from the system's pool has one row length for every reader and writer, so the
// levels of the last speaker of 7.1 stay inside it (under ASan), and the mixer sends each input
// channel to the speaker whose row names it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_system.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace tunetest {
namespace {

using namespace TUNE;

constexpr int kRate = 24000;
constexpr int kBlock = 1024;  // frames the WAV writer mixes per update
// Blocks mixed after a change of levels; the last one is read, the change having ramped in.
constexpr int kSettleBlocks = 3;

struct SpeakerModeCase {
  const char* name;
  int mode;
};

const SpeakerModeCase kModes[] = {
    {"Raw", TUNE_SPEAKERMODE_RAW},            {"Mono", TUNE_SPEAKERMODE_MONO},
    {"Stereo", TUNE_SPEAKERMODE_STEREO},      {"Quad", TUNE_SPEAKERMODE_QUAD},
    {"Surround", TUNE_SPEAKERMODE_SURROUND},  {"FivePointOne", TUNE_SPEAKERMODE_5POINT1},
    {"SevenPointOne", TUNE_SPEAKERMODE_7POINT1}, {"Prologic", TUNE_SPEAKERMODE_PROLOGIC},
};

void PrintTo(const SpeakerModeCase& c, std::ostream* os) {
  *os << c.name;
}

std::string modeName(const ::testing::TestParamInfo<SpeakerModeCase>& info) {
  return info.param.name;
}

// Sets the speaker mode before init. Raw keeps the output channels it finds: here the eight of 7.1.
void setSpeakerMode(SystemI* system, int mode) {
  if (mode == TUNE_SPEAKERMODE_RAW) ASSERT_EQ(system->setSpeakerMode(TUNE_SPEAKERMODE_7POINT1), TUNE_OK);
  ASSERT_EQ(system->setSpeakerMode(mode), TUNE_OK);
}

// The value every frame of input channel c holds.
int16_t inputValue(int c) {
  return static_cast<int16_t>(1000 * (c + 1));
}

// A second of a sound of `channels` channels, each constant at its own value.
std::vector<uint8_t> constantChannels(int channels) {
  std::vector<int16_t> samples;
  for (int i = 0; i < kRate; ++i) {
    for (int c = 0; c < channels; ++c) samples.push_back(inputValue(c));
  }
  return pcm16Wav(samples, channels, kRate);
}

ChannelI* channelOf(Channel* handle) {
  ChannelI* channel = nullptr;
  EXPECT_EQ(ChannelI::validate(Channel::handleOf(handle), &channel), TUNE_OK);
  return channel;
}

// A speaker mode and the speaker of each of its outputs, in output order.
struct SpeakerLayoutCase {
  const char* name;
  int mode;
  std::vector<int> outputs;
};

void PrintTo(const SpeakerLayoutCase& c, std::ostream* os) {
  *os << c.name;
}

const std::vector<int> kSevenPointOneOutputs = {
    TUNE_SPEAKER_FRONT_LEFT, TUNE_SPEAKER_FRONT_RIGHT, TUNE_SPEAKER_FRONT_CENTER, TUNE_SPEAKER_LOW_FREQUENCY,
    TUNE_SPEAKER_BACK_LEFT,  TUNE_SPEAKER_BACK_RIGHT,  TUNE_SPEAKER_SIDE_LEFT,    TUNE_SPEAKER_SIDE_RIGHT};
const SpeakerLayoutCase kLayouts[] = {
    {"Raw", TUNE_SPEAKERMODE_RAW, kSevenPointOneOutputs},
    {"Mono", TUNE_SPEAKERMODE_MONO, {TUNE_SPEAKER_FRONT_LEFT}},
    {"Stereo", TUNE_SPEAKERMODE_STEREO, {TUNE_SPEAKER_FRONT_LEFT, TUNE_SPEAKER_FRONT_RIGHT}},
    {"Quad",
     TUNE_SPEAKERMODE_QUAD,
     {TUNE_SPEAKER_FRONT_LEFT, TUNE_SPEAKER_FRONT_RIGHT, TUNE_SPEAKER_BACK_LEFT, TUNE_SPEAKER_BACK_RIGHT}},
    {"Surround",
     TUNE_SPEAKERMODE_SURROUND,
     {TUNE_SPEAKER_FRONT_LEFT, TUNE_SPEAKER_FRONT_RIGHT, TUNE_SPEAKER_FRONT_CENTER, TUNE_SPEAKER_BACK_LEFT,
      TUNE_SPEAKER_BACK_RIGHT}},
    {"FivePointOne",
     TUNE_SPEAKERMODE_5POINT1,
     {TUNE_SPEAKER_FRONT_LEFT, TUNE_SPEAKER_FRONT_RIGHT, TUNE_SPEAKER_FRONT_CENTER, TUNE_SPEAKER_LOW_FREQUENCY,
      TUNE_SPEAKER_BACK_LEFT, TUNE_SPEAKER_BACK_RIGHT}},
    {"SevenPointOne", TUNE_SPEAKERMODE_7POINT1, kSevenPointOneOutputs},
    {"Prologic", TUNE_SPEAKERMODE_PROLOGIC, {TUNE_SPEAKER_FRONT_LEFT, TUNE_SPEAKER_FRONT_RIGHT}},
};

// Speaker levels for every speaker of every mode, each row sending one input channel, through the
// mixer into the WAV writer's file: each speaker the mode has is heard on its own output alone,
// whichever output of the mode's order that is (in quad the back pair is outputs 2 and 3, in
// five-speaker output 3 and 4), and every input reaches it; a speaker the mode lacks is refused,
// with 37 when its number is past the outputs and 39 otherwise.
// A system in the layout's speaker mode, mixing into the WAV writer's file.
class SpeakerLayoutTest : public WavWriterTest, public ::testing::WithParamInterface<SpeakerLayoutCase> {
 protected:
  // Starts the system and plays a sound of `channels` constant channels, with `mode` added to its
  // creation mode; its channel, or null.
  ChannelI* playConstant(int channels, unsigned mode = 0) {
    setSpeakerMode(mSystem, GetParam().mode);
    EXPECT_EQ(TUNE_System_Init(mHandle, 8, TUNE_INIT_NORMAL, mOutputPath.data()), TUNE_OK);
    EXPECT_EQ(mSystem->mOutputChannels, static_cast<int>(GetParam().outputs.size()));
    const std::string path = temporaryPath("speaker_layout.wav");
    writeWholeFile(path, constantChannels(channels < 0 ? mSystem->largestChannelCount() : channels));
    mFiles.push_back(path);
    Sound* sound = nullptr;
    EXPECT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), TUNE_SOFTWARE_MIX | TUNE_LOOP_NORMAL | mode,
                                      nullptr, &sound),
              TUNE_OK);
    Channel* handle = nullptr;
    EXPECT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &handle), TUNE_OK);
    return handle ? channelOf(handle) : nullptr;
  }
  // Each output's speaker given the level alone in turn, by `give`; each heard on its output alone.
  void expectEachSpeakerOnItsOutput(const std::function<void(int speaker, float level)>& give) {
    const SpeakerLayoutCase& layout = GetParam();
    const int outputs = mSystem->mOutputChannels;
    for (int o = 0; o < outputs; ++o) {
      if (o > 0) give(layout.outputs[static_cast<size_t>(o - 1)], 0.0f);
      give(layout.outputs[static_cast<size_t>(o)], 1.0f);
      for (int i = 0; i < kSettleBlocks; ++i) ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    }
    const std::vector<int16_t> out = output();
    for (int o = 0; o < outputs; ++o) {
      const size_t frame = static_cast<size_t>((o + 1) * kSettleBlocks - 1) * kBlock + kBlock / 2;
      ASSERT_LE((frame + 1) * static_cast<size_t>(outputs), out.size());
      for (int heardOn = 0; heardOn < outputs; ++heardOn) {
        EXPECT_NEAR(out[frame * static_cast<size_t>(outputs) + static_cast<size_t>(heardOn)],
                    heardOn == o ? inputValue(0) : 0, 2)
            << "speaker " << layout.outputs[static_cast<size_t>(o)] << ": output " << heardOn;
      }
    }
  }
};

using SpeakerRowsTest = SpeakerLayoutTest;

TEST_P(SpeakerRowsTest, EachSpeakersLevelsAreHeardOnItsOwnOutput) {
  const SpeakerLayoutCase& layout = GetParam();
  // A sound of as many channels as the system mixes; a row holds a level for each output speaker.
  ChannelI* channel = playConstant(-1);
  ASSERT_NE(channel, nullptr);
  const int outputs = mSystem->mOutputChannels;
  const int count = std::min(mSystem->largestChannelCount(), outputs);
  const auto onlyInput = [count](int input) {
    std::vector<float> levels(static_cast<size_t>(count), 0.0f);
    if (input >= 0) levels[static_cast<size_t>(input)] = 1.0f;
    return levels;
  };
  // The output of each speaker of the mode, -1 for a speaker it lacks.
  const auto outputOf = [&layout](int speaker) {
    const auto found = std::find(layout.outputs.begin(), layout.outputs.end(), speaker);
    return found == layout.outputs.end() ? -1 : static_cast<int>(found - layout.outputs.begin());
  };

  // Every speaker silent first (a row not given keeps the pan's levels), or refused.
  for (int speaker = 0; speaker < TUNE_SPEAKER_MAX; ++speaker) {
    const TUNE_RESULT expected = outputOf(speaker) >= 0 ? TUNE_OK
                                 : speaker >= outputs   ? TUNE_ERR_INVALID_PARAM
                                                        : TUNE_ERR_INVALID_SPEAKER;
    EXPECT_EQ(channel->setSpeakerLevels(speaker, onlyInput(-1).data(), count, true), expected)
        << "speaker " << speaker;
  }
  // Each speaker of the mode, each input in turn, mixed until the change has ramped in.
  struct Heard {
    int speaker;
    int input;
    int block;  // the block read
  };
  std::vector<Heard> heard;
  int blocks = 0;
  for (int speaker = 0; speaker < TUNE_SPEAKER_MAX; ++speaker) {
    if (outputOf(speaker) < 0) continue;
    for (int input = 0; input < count; ++input) {
      const TUNE_RESULT set = channel->setSpeakerLevels(speaker, onlyInput(input).data(), count, true);
      EXPECT_EQ(set, TUNE_OK) << "speaker " << speaker;
      if (set != TUNE_OK) continue;
      std::vector<float> back(static_cast<size_t>(count), -1.0f);
      ASSERT_EQ(channel->getSpeakerLevels(speaker, back.data(), count), TUNE_OK);
      EXPECT_EQ(back, onlyInput(input)) << "speaker " << speaker << " read back";
      for (int i = 0; i < kSettleBlocks; ++i) ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
      blocks += kSettleBlocks;
      heard.push_back({speaker, input, blocks - 1});
    }
    channel->setSpeakerLevels(speaker, onlyInput(-1).data(), count, true);
  }
  EXPECT_EQ(heard.size(), layout.outputs.size() * static_cast<size_t>(count)) << "speakers with an output";

  const std::vector<int16_t> out = output();
  for (const Heard& h : heard) {
    // The block's middle frame (the ramp is over well before it).
    const size_t frame = static_cast<size_t>(h.block) * kBlock + kBlock / 2;
    ASSERT_LE((frame + 1) * static_cast<size_t>(outputs), out.size());
    for (int o = 0; o < outputs; ++o) {
      const int expected = o == outputOf(h.speaker) ? inputValue(h.input) : 0;
      EXPECT_NEAR(out[frame * static_cast<size_t>(outputs) + static_cast<size_t>(o)], expected, 2)
          << "speaker " << h.speaker << " given input " << h.input << ": output " << o;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SpeakerRowsTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<SpeakerLayoutCase>& info) { return info.param.name; });

// The speaker mix of a mono sound (eight levels, one a speaker) reaches every output of a mode
// through its own row, the rear outputs of quad and five-speaker output too: each speaker of the
// mode given the level alone is heard on its output alone, as its speaker levels are. So are the
// speaker levels of a 3-D sound heard wholly as 2-D (its 3-D level 0), which its 3-D panning turns
// into a speaker mix.
using SpeakerMixTest = SpeakerLayoutTest;

TEST_P(SpeakerMixTest, EachSpeakerOfTheMixIsHeardOnItsOutputAlone) {
  ChannelI* channel = playConstant(1);
  ASSERT_NE(channel, nullptr);
  float levels[TUNE_SPEAKER_MAX] = {};
  expectEachSpeakerOnItsOutput([&](int speaker, float level) {
    levels[speaker] = level;
    ASSERT_EQ(channel->setSpeakerMix(levels, true), TUNE_OK);
  });
}

TEST_P(SpeakerMixTest, TheSpeakerLevelsOfAThreeDSoundHeardAsTwoDReachTheirOutputs) {
  ChannelI* channel = playConstant(1, TUNE_3D);
  ASSERT_NE(channel, nullptr);
  channel->m3DLevel = 0.0f;
  expectEachSpeakerOnItsOutput([&](int speaker, float level) {
    ASSERT_EQ(channel->setSpeakerLevels(speaker, &level, 1, true), TUNE_OK);
  });
}

INSTANTIATE_TEST_SUITE_P(RearOutputs, SpeakerMixTest,
                         ::testing::Values(kLayouts[3], kLayouts[4]),
                         [](const ::testing::TestParamInfo<SpeakerLayoutCase>& info) { return info.param.name; });

// A 3-D sound placed where a speaker of the mode stands is heard on that speaker's output alone,
// in every mode: the back right of five-speaker output too. Raw and mono output place no speaker:
// there the sound is heard as 2-D, on the first output. (The low-frequency output takes a 3-D
// sound's speaker-mix level wherever it stands.)
using SpeakerThreeDTest = SpeakerLayoutTest;

TEST_P(SpeakerThreeDTest, ASoundWhereASpeakerStandsIsHeardOnItsOutputAlone) {
  const SpeakerLayoutCase& layout = GetParam();
  ChannelI* channel = playConstant(1, TUNE_3D);
  ASSERT_NE(channel, nullptr);
  channel->mMinDistance = 10.0f;  // every place inside it, so that no distance fades the sound
  const int outputs = mSystem->mOutputChannels;
  const bool placesSpeakers = layout.mode != TUNE_SPEAKERMODE_RAW && layout.mode != TUNE_SPEAKERMODE_MONO;
  struct Placed {
    int speaker;
    int output;  // where it is heard
    int block;   // the block read
  };
  std::vector<Placed> placed;
  int blocks = 0;
  for (int speaker = 0; speaker < TUNE_SPEAKER_MAX; ++speaker) {
    const auto found = std::find(layout.outputs.begin(), layout.outputs.end(), speaker);
    if (speaker == TUNE_SPEAKER_LOW_FREQUENCY || (placesSpeakers && found == layout.outputs.end())) continue;
    const TUNE_SPEAKERCONFIG& place = mSystem->mSpeaker[speaker];
    const float position[3] = {place.mPosition[0], 0.0f, place.mPosition[2]};
    ASSERT_EQ(channel->set3DAttributes(position, nullptr), TUNE_OK);
    for (int i = 0; i < kSettleBlocks; ++i) ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    blocks += kSettleBlocks;
    placed.push_back(
        {speaker, placesSpeakers ? static_cast<int>(found - layout.outputs.begin()) : 0, blocks - 1});
  }
  const auto lowFrequency =
      std::find(layout.outputs.begin(), layout.outputs.end(), TUNE_SPEAKER_LOW_FREQUENCY);
  const std::vector<int16_t> out = output();
  for (const Placed& p : placed) {
    const size_t frame = static_cast<size_t>(p.block) * kBlock + kBlock / 2;
    ASSERT_LE((frame + 1) * static_cast<size_t>(outputs), out.size());
    for (int o = 0; o < outputs; ++o) {
      if (lowFrequency != layout.outputs.end() && o == lowFrequency - layout.outputs.begin()) continue;
      EXPECT_NEAR(out[frame * static_cast<size_t>(outputs) + static_cast<size_t>(o)],
                  o == p.output ? inputValue(0) : 0, 2)
          << "speaker " << p.speaker << ": output " << o;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SpeakerThreeDTest, ::testing::ValuesIn(kLayouts),
                         [](const ::testing::TestParamInfo<SpeakerLayoutCase>& info) {
                           return info.param.name;
                         });

// A pan of a sound with a channel for every speaker of a surround mode: each speaker plays its own
// input, the rear and side pairs at the gains of the front pair they follow.
class SurroundPanTest : public WavWriterTest, public ::testing::WithParamInterface<SpeakerModeCase> {};

TEST_P(SurroundPanTest, EverySpeakerPlaysItsInputAtThePansGain) {
  setSpeakerMode(mSystem, GetParam().mode);
  ASSERT_EQ(TUNE_System_Init(mHandle, 8, TUNE_INIT_NORMAL, mOutputPath.data()), TUNE_OK);
  const int outputs = mSystem->mOutputChannels;
  const std::string path = temporaryPath("surround_pan.wav");
  writeWholeFile(path, constantChannels(outputs));
  mFiles.push_back(path);
  Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), TUNE_SOFTWARE_MIX | TUNE_LOOP_NORMAL, nullptr, &sound),
            TUNE_OK);
  Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
  ASSERT_EQ(TUNE_Channel_SetPan(channel, -0.5f), TUNE_OK);
  for (int i = 0; i < kSettleBlocks; ++i) ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
  const std::vector<int16_t> out = output();
  const size_t frame = static_cast<size_t>(kSettleBlocks - 1) * kBlock + kBlock / 2;
  ASSERT_LE((frame + 1) * static_cast<size_t>(outputs), out.size());
  const auto gain = [&](int speaker) {
    return static_cast<float>(out[frame * static_cast<size_t>(outputs) + static_cast<size_t>(speaker)]) /
           static_cast<float>(inputValue(speaker));
  };
  // Panned left: the left speakers louder than the right, none of them silent.
  EXPECT_GT(gain(0), gain(1));
  EXPECT_GT(gain(1), 0.1f);
  for (int speaker = 4; speaker < outputs; ++speaker) {
    EXPECT_NEAR(gain(speaker), gain(speaker % 2), 0.01f) << "speaker " << speaker;
  }
  EXPECT_NEAR(gain(2), 1.0f, 0.01f);
}

INSTANTIATE_TEST_SUITE_P(Modes, SurroundPanTest,
                         ::testing::Values(SpeakerModeCase{"FivePointOne", TUNE_SPEAKERMODE_5POINT1},
                                           SpeakerModeCase{"SevenPointOne", TUNE_SPEAKERMODE_7POINT1}),
                         modeName);

// Every way a channel's levels are set or read, on sounds of one channel, two and as many as the
// system mixes, 2-D and 3-D, a sample and a stream: speaker levels for every speaker (read back as
// set), a volume and a group change that apply them again, a 3-D sound that joins them with its
// position, a speaker mix and a pan, a channel gone virtual and back, and a matrix reused by the
// next play; the mixer reads the matrix between each. ASan reports any step outside it.
class SpeakerWaysTest : public SoundSystemTest, public ::testing::WithParamInterface<SpeakerModeCase> {
 protected:
  void mix() {
    for (int i = 0; i < 2; ++i) ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
  }
  void everyWay(Sound* sound, bool threeD) {
    SCOPED_TRACE(threeD ? "3-D" : "2-D");
    const int outputs = mSystem->mOutputChannels;
    Channel* handle = nullptr;
    ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &handle), TUNE_OK);
    ChannelI* channel = channelOf(handle);
    ASSERT_NE(channel, nullptr);

    // Levels for every speaker of the mode, a whole row each, read back as set.
    std::vector<float> levels(static_cast<size_t>(outputs));
    for (int speaker = 0; speaker < TUNE_SPEAKER_MAX; ++speaker) {
      for (int i = 0; i < outputs; ++i) levels[static_cast<size_t>(i)] = 0.1f * static_cast<float>(speaker + i + 1);
      const TUNE_RESULT result = channel->setSpeakerLevels(speaker, levels.data(), outputs, true);
      if (result == TUNE_ERR_INVALID_SPEAKER || result == TUNE_ERR_INVALID_PARAM) continue;
      ASSERT_EQ(result, TUNE_OK) << "speaker " << speaker;
      std::vector<float> back(static_cast<size_t>(outputs), -1.0f);
      ASSERT_EQ(channel->getSpeakerLevels(speaker, back.data(), outputs), TUNE_OK);
      for (int i = 0; i < outputs; ++i) {
        EXPECT_FLOAT_EQ(back[static_cast<size_t>(i)], std::min(levels[static_cast<size_t>(i)], 1.0f))
            << "speaker " << speaker << " level " << i;
      }
    }
    mix();
    // Applied again: by a volume, and by a move to another group.
    ASSERT_EQ(channel->setVolume(0.5f, true), TUNE_OK);
    ChannelGroupI* group = nullptr;
    ASSERT_EQ(mSystem->createChannelGroup("speaker levels", &group), TUNE_OK);
    ASSERT_EQ(channel->setChannelGroup(group, true), TUNE_OK);
    mix();
    if (threeD) {
      // Partly 3-D: the position's levels join the speaker levels.
      channel->m3DLevel = 0.5f;
      const float position[3] = {1.0f, 0.0f, 1.0f};
      ASSERT_EQ(channel->set3DAttributes(position, nullptr), TUNE_OK);
      mix();
    }
    // Virtual and back: the matrix goes with the channel.
    ASSERT_EQ(channel->setVirtual(true), TUNE_OK);
    mix();
    ASSERT_EQ(channel->setVirtual(false), TUNE_OK);
    mix();
    const float mix8[8] = {1.0f, 0.9f, 0.8f, 0.7f, 0.6f, 0.5f, 0.4f, 0.3f};
    ASSERT_EQ(channel->setSpeakerMix(mix8, true), TUNE_OK);
    mix();
    ASSERT_EQ(channel->setPan(-0.5f, true), TUNE_OK);
    mix();
    ASSERT_EQ(TUNE_Channel_Stop(handle), TUNE_OK);
    ASSERT_EQ(group->release(false), TUNE_OK);
    // The next play takes the matrix back from the pool.
    ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &handle), TUNE_OK);
    channel = channelOf(handle);
    ASSERT_NE(channel, nullptr);
    const int last = outputs - 1;
    const TUNE_RESULT result = channel->setSpeakerLevels(last, levels.data(), outputs, true);
    EXPECT_TRUE(result == TUNE_OK || result == TUNE_ERR_INVALID_SPEAKER) << result;
    mix();
    ASSERT_EQ(TUNE_Channel_Stop(handle), TUNE_OK);
  }
};

TEST_P(SpeakerWaysTest, EveryWayStaysInsideTheMatrix) {
  setSpeakerMode(mSystem, GetParam().mode);
  start();
  const int largest = mSystem->largestChannelCount();
  for (const int channels : {1, 2, largest}) {
    SCOPED_TRACE(std::to_string(channels) + " channels");
    const std::string path = temporaryPath("speaker_ways_" + std::to_string(channels) + ".wav");
    writeWholeFile(path, constantChannels(channels));
    for (const bool stream : {false, true}) {
      SCOPED_TRACE(stream ? "stream" : "sample");
      for (const bool threeD : {false, true}) {
        const unsigned mode = TUNE_SOFTWARE_MIX | TUNE_LOOP_NORMAL | (threeD ? TUNE_3D : TUNE_2D);
        Sound* sound = nullptr;
        ASSERT_EQ(stream ? TUNE_System_CreateStream(mHandle, path.c_str(), mode, nullptr, &sound)
                         : TUNE_System_CreateSound(mHandle, path.c_str(), mode, nullptr, &sound),
                  TUNE_OK);
        everyWay(sound, threeD);
        ASSERT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
      }
    }
    std::remove(path.c_str());
  }
}

INSTANTIATE_TEST_SUITE_P(Modes, SpeakerWaysTest, ::testing::ValuesIn(kModes), modeName);

// A channel gives its speaker-level matrix back to the system's pool however its play ends: stopped,
// ended by itself, taken for another sound by its index or by its priority, its sound released,
// and each of these again after the channel went virtual and back; the pool's count of matrices in
// use is then what the channels still playing hold.
class SpeakerLevelsReturnTest : public SoundSystemTest {
 protected:
  static constexpr int kChannels = 2;

  int inUse() const {
    const SpeakerLevelsPool& pool = mSystem->mSpeakerLevelsPool;
    int count = 0;
    for (int i = 0; pool.mEntries && i < pool.mEntryCount; ++i) count += pool.mEntries[i].inUse ? 1 : 0;
    return count;
  }
  // Plays the sound with levels of its own on the first speaker; the channel.
  Channel* playWithLevels(Sound* sound, int index = -1) {
    Channel* handle = nullptr;
    EXPECT_EQ(TUNE_System_PlaySound(mHandle, index, sound, 0, &handle), TUNE_OK);
    ChannelI* channel = channelOf(handle);
    const float levels[2] = {0.5f, 0.25f};
    if (channel) EXPECT_EQ(channel->setSpeakerLevels(0, levels, 1, true), TUNE_OK);
    return handle;
  }
  void update(int times) {
    for (int i = 0; i < times; ++i) ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
  }
};

TEST_F(SpeakerLevelsReturnTest, EveryEndOfAPlayGivesTheMatrixBack) {
  ASSERT_EQ(TUNE_System_Init(mHandle, kChannels, TUNE_INIT_STREAMS_IN_UPDATE, nullptr), TUNE_OK);
  // A tenth of a second, played once, and a looping second.
  std::vector<int16_t> brief(kRate / 10, 1000);
  const std::vector<uint8_t> once = pcm16Wav(brief, 1, kRate);
  const std::vector<uint8_t> looping = constantChannels(1);
  const auto create = [&](const std::vector<uint8_t>& bytes, unsigned loop) {
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned>(bytes.size());
    Sound* sound = nullptr;
    EXPECT_EQ(TUNE_System_CreateSound(mHandle, reinterpret_cast<const char*>(bytes.data()),
                                      TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY | loop, &info, &sound),
              TUNE_OK);
    return sound;
  };
  struct Way {
    const char* name;
    // Ends the play on the channel; the matrices other plays still hold after it.
    std::function<int(Channel* channel, Sound* sound, Sound* other)> end;
  };
  const Way ways[] = {
      {"stopped", [](Channel* channel, Sound*, Sound*) {
         EXPECT_EQ(TUNE_Channel_Stop(channel), TUNE_OK);
         return 0;
       }},
      {"ended by itself", [this](Channel* channel, Sound*, Sound*) {
         int playing = 1;
         for (int i = 0; i < 40 && playing; ++i) {
           update(1);
           if (TUNE_Channel_IsPlaying(channel, &playing) != TUNE_OK) playing = 0;
         }
         EXPECT_EQ(playing, 0);
         update(2);
         return 0;
       }},
      {"taken by its index", [this](Channel* channel, Sound*, Sound* other) {
         Channel* next = nullptr;
         EXPECT_EQ(TUNE_System_PlaySound(mHandle, channelOf(channel)->mIndex, other, 0, &next), TUNE_OK);
         return 0;
       }},
      {"taken by priority", [this](Channel*, Sound* sound, Sound* other) {
         // Every channel busy, the other one with levels too: the next play takes one of them.
         playWithLevels(sound);
         EXPECT_EQ(inUse(), 2);
         Channel* next = nullptr;
         EXPECT_EQ(TUNE_System_PlaySound(mHandle, -1, other, 0, &next), TUNE_OK);
         return 1;
       }},
      {"its sound released", [](Channel*, Sound* sound, Sound*) {
         EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
         return 0;
       }},
  };
  for (const Way& way : ways) {
    for (const bool virtualFirst : {false, true}) {
      SCOPED_TRACE(std::string(way.name) + (virtualFirst ? ", virtual and back first" : ""));
      const bool ends = std::string(way.name) == "ended by itself";
      Sound* sound = create(ends ? once : looping, ends ? TUNE_LOOP_OFF : TUNE_LOOP_NORMAL);
      Sound* other = create(looping, TUNE_LOOP_NORMAL);
      ASSERT_NE(sound, nullptr);
      ASSERT_NE(other, nullptr);
      Channel* channel = playWithLevels(sound);
      ASSERT_EQ(inUse(), 1);
      update(1);
      if (virtualFirst) {
        ChannelI* played = channelOf(channel);
        ASSERT_NE(played, nullptr);
        ASSERT_EQ(played->setVirtual(true), TUNE_OK);
        update(1);
        ASSERT_EQ(played->setVirtual(false), TUNE_OK);
        update(1);
        EXPECT_EQ(inUse(), 1);
      }
      const int held = way.end(channel, sound, other);
      EXPECT_EQ(inUse(), held) << "in use after the play ended";
      if (std::string(way.name) != "its sound released") EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
      EXPECT_EQ(TUNE_Sound_Release(other), TUNE_OK);
      EXPECT_EQ(inUse(), 0) << "in use after every play ended";
    }
  }
}

}  // namespace
}  // namespace tunetest
