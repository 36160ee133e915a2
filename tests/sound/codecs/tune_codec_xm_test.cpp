// The XM player on modules made by tools/module_writer.py: C-4 at 8,363 Hz with both frequency
// tables, the per-tick level of volume envelopes, sustain, key-off and fade-out, the pan envelope,
// a sample stored as Ogg Vorbis, pattern delays, the song's own real channel, and broken files.
#include "sound/codecs/tune_codec_xm.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>

#include "sound/codecs/tune_codec_it.h"
#include "sound/codecs/tune_codec_mod.h"
#include "sound/codecs/tune_codec_s3m.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "tests/sound/codecs/tracker_test_support.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

using TUNE::SoundI;

using trackertest::kRate;
using trackertest::Render;

const std::string kFolder = AL_IN_BUILD("fixtures/sound_xm/");
constexpr size_t kTick = 882;  // 125 BPM at 44.1 kHz
constexpr double kSineTone = 8363.0 / 32;  // the 32-sample cycle at C-4

class XmTest : public trackertest::TrackerSongTest {
 protected:
  void open(const std::string& name) {
    const std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + name);
    ASSERT_FALSE(bytes.empty()) << name;
    ASSERT_EQ(openBytes(bytes, &mSound), TUNE_OK) << name;
  }
  // The loudest sample of the second half of a tick, once any volume ramp has settled.
  static float tickLevel(const std::vector<float>& v, size_t tick) {
    return trackertest::peak(v, tick * kTick + kTick / 2, (tick + 1) * kTick);
  }
  static float tickLevel(const Render& r, size_t tick) {
    return std::max(tickLevel(r.left, tick), tickLevel(r.right, tick));
  }
};

TEST(XmPeriods, CFourIsTheBaseRateInBothTables) {
  EXPECT_EQ(TUNE::CodecXm::linearPeriod(48, 0), 4608);
  EXPECT_EQ(TUNE::CodecXm::amigaPeriod(48, 0), 1712);
  // Out-of-table notes are held at the ends of the table.
  EXPECT_EQ(TUNE::CodecXm::amigaPeriod(-30, -128), TUNE::CodecXm::amigaPeriod(0, -128));
  EXPECT_EQ(TUNE::CodecXm::amigaPeriod(500, 127), TUNE::CodecXm::amigaPeriod(131, 127));
}

TEST_F(XmTest, CFourPlaysTheSampleAtItsBaseRate) {
  for (const char* name : {"pitch_linear.xm", "pitch_amiga.xm"}) {
    SCOPED_TRACE(name);
    open(name);
    int type = 0;
    ASSERT_EQ(mSound->getFormat(&type, nullptr, nullptr, nullptr), TUNE_OK);
    EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_XM);
    const Render r = render(12 * kTick);
    EXPECT_NEAR(trackertest::frequency(r, 2 * kTick, 12 * kTick), kSineTone, 0.5);
    mSound->release();
    mSound = nullptr;
  }
}

TEST_F(XmTest, TagsNameTheChannelCountAndTheSamples) {
  open("pitch_linear.xm");
  TUNE_TAG tag{};
  ASSERT_EQ(mSound->getTag("Number of channels", 0, &tag), TUNE_OK);
  EXPECT_EQ(*static_cast<const int*>(tag.data), 1);
  ASSERT_EQ(mSound->getTag("Sample name 0", 0, &tag), TUNE_OK);
  EXPECT_STREQ(static_cast<const char*>(tag.data), "sample 0");
}

TEST_F(XmTest, VolumeEnvelopeSetsTheLevelOfEveryTick) {
  open("volume_envelope.xm");
  const Render r = render(12 * kTick);
  ASSERT_GT(tickLevel(r, 0), 0.05f);
  const std::vector<double> levels = trackertest::relativeTickLevels(r, kTick, 12);
  for (size_t tick = 1; tick < 12; ++tick) EXPECT_NEAR(levels[tick], trackertest::tenTickFall(tick), 0.03) << tick;
}

TEST_F(XmTest, SustainHoldsUntilKeyOffThenTheNoteFadesOut) {
  open("sustain_fade.xm");
  const Render r = render(24 * kTick);
  const float full = tickLevel(r, 0);
  ASSERT_GT(full, 0.05f);
  const double expected[] = {1.0, 56 / 64.0, 48 / 64.0, 40 / 64.0, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5, 0.5};
  for (size_t tick = 0; tick < 12; ++tick) EXPECT_NEAR(tickLevel(r, tick) / full, expected[tick], 0.03) << tick;
  // Key-off on row 2 (tick 12): the fade-out takes 8,192 of 65,536 each tick.
  for (size_t tick = 12; tick < 24; ++tick) {
    const double fade = std::max(0.0, 1.0 - static_cast<double>(tick - 11) / 8.0);
    EXPECT_NEAR(tickLevel(r, tick) / full, 0.5 * fade, 0.03) << tick;
  }
}

TEST_F(XmTest, KeyOffWithoutEnvelopeSilencesAtOnce) {
  open("keyoff_plain.xm");
  const Render r = render(10 * kTick);
  EXPECT_GT(tickLevel(r, 5), 0.05f);
  for (size_t tick = 6; tick < 10; ++tick) EXPECT_LT(tickLevel(r, tick), 0.002f) << tick;
}

TEST_F(XmTest, PanEnvelopeMovesTheNoteFromLeftToRight) {
  open("pan_envelope.xm");
  const Render r = render(10 * kTick);
  EXPECT_LT(tickLevel(r.right, 0), 0.1f * tickLevel(r.left, 0));
  EXPECT_NEAR(tickLevel(r.left, 4), tickLevel(r.right, 4), 0.05f * tickLevel(r.left, 4));
  EXPECT_LT(tickLevel(r.left, 9), 0.1f * tickLevel(r.right, 9));
}

TEST_F(XmTest, OggSamplePlaysAtItsRate) {
  open("ogg_sample.xm");
  const Render r = render(24 * kTick);
  EXPECT_GT(tickLevel(r, 6), 0.05f);
  EXPECT_NEAR(trackertest::frequency(r, 2 * kTick, 24 * kTick), 440.0, 2.0);
}

TEST_F(XmTest, EnvelopeLoopComesBeforeSustain) {
  open("loop_sustain.xm");
  const Render r = render(8 * kTick);
  const float full = tickLevel(r, 0);
  ASSERT_GT(full, 0.05f);
  // Down a quarter each tick, then back to the loop start instead of holding at the sustain point.
  const double expected[] = {1.0, 0.75, 0.5, 0.25, 1.0, 0.75, 0.5, 0.25};
  for (size_t tick = 0; tick < 8; ++tick) EXPECT_NEAR(tickLevel(r, tick) / full, expected[tick], 0.03) << tick;
}

TEST_F(XmTest, InstrumentWithoutSamplesKeepsTheNextInPlace) {
  open("empty_instrument.xm");
  const Render r = render(12 * kTick);
  EXPECT_NEAR(trackertest::frequency(r, 2 * kTick, 12 * kTick), kSineTone, 0.5);
}

// The instrument's auto-vibrato comes in over its sweep: a square at depth 64 raises the period by
// 64 once swept in, and by the sweep position's share of that before, the position counting from 0
// on the note's row up to the sweep (4 ticks) and staying there.
TEST_F(XmTest, AutoVibratoSweepsInOverItsTicks) {
  open("auto_vibrato.xm");
  const Render r = render(10 * kTick);
  for (size_t tick = 0; tick < 10; ++tick) {
    const double raised = 16.0 * static_cast<double>(std::min<size_t>(tick, 4));
    const double expected = kSineTone * std::exp2(-raised / 768.0);
    EXPECT_NEAR(trackertest::frequency(r, tick * kTick + 100, (tick + 1) * kTick), expected, 0.003 * expected)
        << "tick " << tick;
  }
}

TEST_F(XmTest, JumpPastTheLastOrderEndsTheSong) {
  open("jump_past_end.xm");
  uint32_t samples = 0;
  ASSERT_EQ(mSound->mCodec->getLength(&samples, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(samples, 2 * 6 * kTick);
  const Render r = render(20 * kTick);
  EXPECT_GT(tickLevel(r, 8), 0.05f);
  EXPECT_LT(tickLevel(r, 14), 0.002f);
}

// Songs whose length the speed and tempo effects set.
TEST_F(XmTest, PatternDelayLastsRowsOfTheSpeedTheRowSets) {
  const struct {
    const char* file;
    size_t length;
  } kSongs[] = {
      // Four rows of 12 ticks: the speed a later track of the delaying row sets counts.
      {"delay.xm", (2 * 6 + 4 * 12 + 12) * kTick},
      // F20 sets 32 BPM, the lowest tempo, for two rows of 6 ticks: 44100 / 12.8 samples a tick.
      {"tempo.xm", 2 * 6 * 3445},
  };
  for (const auto& song : kSongs) {
    SCOPED_TRACE(song.file);
    open(song.file);
    EXPECT_EQ(length(), song.length);
    mSound->release();
    mSound = nullptr;
  }
}

// The song played through its own real channel: start plays it from its first row, each update is
// one tick (none while paused), the volume and the pause go to the song's group and voices, and
// stop ends the song. One more tick comes through the description's tick entry. Only XM has them.
TEST_F(XmTest, TheSongChannelPlaysTheSongTickByTick) {
  open("pitch_linear.xm");
  TUNE::Codec* codec = mSound->mCodec;
  ASSERT_NE(codec->mDescription.getsongchannel, nullptr);
  ASSERT_NE(codec->mDescription.songtick, nullptr);
  EXPECT_EQ(codec->mDescription.getsongchannel(&codec->mState, nullptr), TUNE_ERR_INVALID_PARAM);
  TUNE::ChannelReal* channel = nullptr;
  ASSERT_EQ(codec->mDescription.getsongchannel(&codec->mState, &channel), TUNE_OK);
  ASSERT_NE(channel, nullptr);
  EXPECT_TRUE(channel->hasFlag(TUNE::ChannelReal::kAllocated));
  auto* song = static_cast<TUNE::TrackerSong*>(codec);
  ASSERT_EQ(codec->mDescription.setmusicchannelvolume(&codec->mState, 0, 0.5f), TUNE_OK);
  auto row = [&] {
    uint32_t value = 0;
    EXPECT_EQ(codec->getPosition(&value, TUNE_TIMEUNIT_MODROW), TUNE_OK);
    return value;
  };

  ASSERT_EQ(channel->start(), TUNE_OK);
  EXPECT_EQ(song->mPlaying, 1);
  float scale = 0;
  ASSERT_EQ(codec->mDescription.getmusicchannelvolume(&codec->mState, 0, &scale), TUNE_OK);
  EXPECT_EQ(scale, 0.5f) << "start keeps the track volumes";
  for (int tick = 0; tick < 13; ++tick) ASSERT_EQ(channel->update(10), TUNE_OK);
  EXPECT_EQ(row(), 2u);  // ticks 0-5 row 0, 6-11 row 1, tick 12 row 2
  TUNE::TrackerVoice* voice = song->mTracks[0]->currentVoice();
  ASSERT_NE(voice, nullptr);
  ASSERT_NE(voice->mChannel.mRealChannel[0], nullptr);

  ASSERT_EQ(channel->setPaused(true), TUNE_OK);
  bool paused = false;
  ASSERT_EQ(song->mGroup.getPaused(&paused), TUNE_OK);
  EXPECT_TRUE(paused);
  ASSERT_EQ(voice->mChannel.mRealChannel[0]->getPaused(&paused), TUNE_OK);
  EXPECT_TRUE(paused);
  for (int tick = 0; tick < 12; ++tick) ASSERT_EQ(channel->update(10), TUNE_OK);
  EXPECT_EQ(row(), 2u) << "no ticks while paused";
  ASSERT_EQ(channel->setPaused(false), TUNE_OK);
  ASSERT_EQ(voice->mChannel.mRealChannel[0]->getPaused(&paused), TUNE_OK);
  EXPECT_FALSE(paused);
  for (int tick = 0; tick < 5; ++tick) ASSERT_EQ(channel->update(10), TUNE_OK);
  ASSERT_EQ(codec->mDescription.songtick(&codec->mState), TUNE_OK);
  EXPECT_EQ(row(), 3u);

  ASSERT_EQ(channel->setVolume(1.5f), TUNE_OK);
  EXPECT_EQ(song->mGroup.mVolume, 1.0f);
  ASSERT_EQ(channel->setVolume(0.25f), TUNE_OK);
  EXPECT_EQ(song->mGroup.mVolume, 0.25f);
  ASSERT_EQ(channel->stop(), TUNE_OK);
  EXPECT_EQ(song->mPlaying, 0);
  EXPECT_EQ(song->mTracks[0]->currentVoice(), nullptr);
}

TEST(XmDescription, OnlyXmHandsOutTheSongChannel) {
  EXPECT_NE(TUNE::CodecXm::getDescription()->getsongchannel, nullptr);
  EXPECT_NE(TUNE::CodecXm::getDescription()->songtick, nullptr);
  for (const TUNE::CodecDescription* other : {TUNE::CodecMod::getDescription(), TUNE::CodecS3M::getDescription(),
                                              TUNE::CodecIT::getDescriptionEx()}) {
    EXPECT_EQ(other->getsongchannel, nullptr) << other->name;
    EXPECT_EQ(other->songtick, nullptr) << other->name;
  }
}

TEST_F(XmTest, FileEndingInTheInstrumentsOpensWithWhatWasRead) {
  std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + "pitch_linear.xm");
  ASSERT_GT(bytes.size(), 500u);
  bytes.resize(bytes.size() - 300);  // inside the one instrument's header
  SoundI* sound = nullptr;
  ASSERT_EQ(openBytes(bytes, &sound), TUNE_OK);
  mSound = sound;
  const Render r = render(4 * kTick);
  EXPECT_LT(tickLevel(r, 2), 0.002f);
}

// A ramp looped forward falls back at every pass; looped ping-pong it turns round and never jumps.
TEST_F(XmTest, LoopTypeThreePlaysPingPong) {
  auto steepestFall = [this](const char* name) {
    open(name);
    const Render r = render(12 * kTick);
    float fall = 0;
    for (size_t i = 2 * kTick + 1; i < r.left.size(); ++i) fall = std::max(fall, r.left[i - 1] - r.left[i]);
    mSound->release();
    mSound = nullptr;
    return fall;
  };
  const float forward = steepestFall("ramp_forward.xm");
  const float pingPong = steepestFall("ramp_pingpong.xm");
  ASSERT_GT(forward, 0.0f);
  EXPECT_LT(pingPong, forward / 4);
}

TEST_F(XmTest, TonePortamentoWithAnInstrumentKeepsTheSampleAndResetsTheVolume) {
  open("porta_instrument.xm");
  const Render r = render(24 * kTick);
  // Volume column 0x20 is volume 16 of 64 until the instrument byte of row 2 restores the default.
  EXPECT_NEAR(tickLevel(r, 6) / tickLevel(r, 16), 0.25, 0.02);
  // The sine glides to E-4 and stays a sine: no ramp edge appears.
  EXPECT_NEAR(trackertest::frequency(r, 14 * kTick, 24 * kTick), kSineTone * std::pow(2.0, 4.0 / 12), 1.0);
  float fall = 0;
  for (size_t i = 14 * kTick; i < r.left.size(); ++i) fall = std::max(fall, r.left[i - 1] - r.left[i]);
  EXPECT_LT(fall, 0.05f);
}

TEST_F(XmTest, DamagedModulesAreRefusedOrPlay) {
  const std::vector<uint8_t> good = tunetest::readWholeFile(kFolder + "sustain_fade.xm");
  const std::vector<uint8_t> ogg = tunetest::readWholeFile(kFolder + "ogg_sample.xm");
  ASSERT_FALSE(good.empty());
  std::srand(143);
  for (int round = 0; round < 120; ++round) {
    SCOPED_TRACE(round);
    std::vector<uint8_t> bad = round % 2 ? good : ogg;
    if (round % 4 == 0) bad.resize(static_cast<size_t>(std::rand()) % bad.size() + 1);
    const int hits = 1 + round % 5;
    for (int h = 0; h < hits; ++h) bad[static_cast<size_t>(std::rand()) % bad.size()] = static_cast<uint8_t>(std::rand());
    SoundI* sound = nullptr;
    if (openBytes(bad, &sound) != TUNE_OK) {
      EXPECT_EQ(sound, nullptr);
      continue;
    }
    mSound = sound;
    const Render r = render(8 * kTick);
    for (size_t i = 0; i < r.left.size(); ++i) ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i]));
    mSound->release();
    mSound = nullptr;
  }
  // Not a module at all, and a marker byte that is wrong.
  std::vector<uint8_t> marker = good;
  marker[37] = 0;
  SoundI* sound = nullptr;
  EXPECT_NE(openBytes(marker, &sound), TUNE_OK);
}

}  // namespace
