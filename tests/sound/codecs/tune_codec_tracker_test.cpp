// The MOD and S3M players on modules made by tools/module_writer.py: note onsets, held pitch, the
// effect envelopes (slides, vibrato, arpeggio, volume, pan), pattern flow and song length (also
// against the reference renderer when it is installed), seeking, and broken files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_codec_mod.h"
#include "sound/codecs/tune_codec_s3m.h"
#include "sound/codecs/tune_tracker_song.h"
#include "sound/core/tune.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_channeli.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"
#include "sound/dsp/tune_dsp_graph.h"
#include "tests/sound/codecs/codec_probe_support.h"
#include "tests/sound/codecs/tracker_test_support.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"

namespace {

using TUNE::SoundI;
using trackertest::frequency;
using trackertest::onsets;
using trackertest::peak;
using trackertest::Render;
using trackertest::TrackerSongTest;
using trackertest::kRate;

const std::string kFolder = AL_IN_BUILD("fixtures/sound_modules/");
constexpr int kTick = 882;  // 125 BPM at 44.1 kHz
constexpr int kRow = 6 * kTick;
constexpr double kClock = 14317056.0;

class TrackerTest : public TrackerSongTest {
 protected:
  void open(const std::string& name, bool measure = true) {
    mBytes = tunetest::readWholeFile(kFolder + name);
    ASSERT_FALSE(mBytes.empty()) << name;
    ASSERT_EQ(openBytes(mBytes, &mSound, measure), TUNE_OK) << name;
  }
  uint32_t position(uint32_t unit) const {
    uint32_t value = 0;
    EXPECT_EQ(mSound->mCodec->getPosition(&value, unit), TUNE_OK);
    return value;
  }

  std::vector<uint8_t> mBytes;
};

struct FormatCase {
  const char* extension;
};

class BothFormats : public TrackerTest, public ::testing::WithParamInterface<FormatCase> {
 protected:
  std::string file(const char* stem) const { return std::string(stem) + GetParam().extension; }
};

TEST_P(BothFormats, NotesStartOnRowsAndRetriggerEveryTick) {
  open(file("timing"));
  EXPECT_EQ(length(), 17u * kRow);
  const Render r = render(12 * kRow);
  std::vector<size_t> expected = {0, kRow, 2 * kRow, 3 * kRow};
  for (size_t k = 0; k < 6; ++k) expected.push_back(8 * kRow + k * kTick);
  const std::vector<size_t> found = onsets(r);
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], expected[i], 2.0) << i;
}

TEST_P(BothFormats, HeldNoteKeepsItsPitch) {
  open(file("pitch"));
  EXPECT_EQ(length(), 64u * kRow);
  const Render r = render(8 * kRow);
  const double expected = 8363.0 / 32;  // the reference note plays the sample at its base rate
  EXPECT_NEAR(frequency(r, kRow, 8 * kRow), expected, expected * 0.005);
}

TEST_P(BothFormats, ArpeggioCyclesThroughTheChordEachTick) {
  open(file("arpeggio"));
  const Render r = render(2 * kRow);
  const double steps[3] = {kClock / 1712, kClock / 1356, kClock / 1140};  // base, +4, +7 semitones
  for (int t = 0; t < 12; ++t) {
    const double want = steps[(t % 6) % 3] / 32;
    EXPECT_NEAR(frequency(r, t * kTick + 20, (t + 1) * kTick), want, want * 0.01) << "tick " << t;
  }
}

TEST_P(BothFormats, PatternBreakJumpAndLoopGiveTheSongLength) {
  open(file("flow"));
  // Order 0 rows 0-2, order 1 rows 10-11, order 2 rows 0-2 three times and row 3.
  EXPECT_EQ(length(), 15u * kRow);
  uint32_t orders = 0, patterns = 0;
  ASSERT_EQ(mSound->mCodec->getLength(&orders, TUNE_TIMEUNIT_MODORDER), TUNE_OK);
  ASSERT_EQ(mSound->mCodec->getLength(&patterns, TUNE_TIMEUNIT_MODPATTERN), TUNE_OK);
  EXPECT_EQ(orders, 3u);
  EXPECT_EQ(patterns, 3u);
  const std::vector<size_t> found = onsets(render(15 * kRow));
  // Notes at order 0 row 0, order 1 row 10, and order 2 row 1 in each loop pass.
  const std::vector<size_t> expected = {0, 3 * kRow, 6 * kRow, 9 * kRow, 12 * kRow};
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], expected[i], 2.0) << i;
}

TEST_P(BothFormats, SeekingLandsOnTheRowPlayedThere) {
  open(file("flow"));
  struct Step {
    uint32_t sample;
    uint32_t order;
    uint32_t row;
  };
  // Forward, backward (a restart) and forward again; each position lies inside a row.
  const Step steps[] = {{4 * kRow + 100, 1, 11}, {1 * kRow + 100, 0, 1}, {8 * kRow + 100, 2, 0},
                        {14 * kRow + 100, 2, 3}, {3 * kRow + 10, 1, 10}};
  for (const Step& s : steps) {
    ASSERT_EQ(mSound->mCodec->setPosition(-1, s.sample, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_EQ(position(TUNE_TIMEUNIT_MODORDER), s.order) << s.sample;
    EXPECT_EQ(position(TUNE_TIMEUNIT_MODROW), s.row) << s.sample;
  }
  // By order: the order starts at row 0 and its note sounds on the next row.
  ASSERT_EQ(mSound->mCodec->setPosition(-1, 2, TUNE_TIMEUNIT_MODORDER), TUNE_OK);
  const std::vector<size_t> found = onsets(render(2 * kRow));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0], kRow, 2.0);
  EXPECT_EQ(position(TUNE_TIMEUNIT_MODORDER), 2u);
}

TEST_P(BothFormats, SpeedAndTempoEffectsChangeTheTickLength) {
  open(file("tempo"));
  // Row 0 sets 3 ticks a row; row 1 sets 150 BPM (735 samples a tick); row 2 sets 32 BPM, the
  // lowest tempo its parameter 0x20 gives (44100 / 12.8 = 3445 samples a tick), kept by row 3.
  // S3M starts from the header's 100 BPM.
  const uint32_t start = GetParam().extension == std::string(".s3m") ? kRate * 5 / (2 * 100) : kTick;
  EXPECT_EQ(length(), 3 * start + 3 * 735u + 6 * 3445u);
}

// A pattern delay lasts whole rows of the speed the row ends with, also when a later track of the
// row sets that speed: two rows of 6 ticks, four of 12, one of 12.
TEST_P(BothFormats, PatternDelayLastsRowsOfTheSpeedTheRowSets) {
  open(file("delay"));
  EXPECT_EQ(length(), (2 * 6 + 4 * 12 + 12) * static_cast<uint32_t>(kTick));
}

TEST_P(BothFormats, ReadsOfAnySizeGiveTheSamePCM) {
  open(file("timing"));
  const Render whole = render(10 * kRow);
  SoundI* again = nullptr;
  ASSERT_EQ(openBytes(mBytes, &again), TUNE_OK);
  // Pieces shorter than a tick, and pieces spanning several: each continues where the last ended.
  std::vector<float> pieces;
  for (size_t frames = 0, step = 100; frames < 10 * kRow; step = step == 100 ? 3000 : 100) {
    const Render part = render(std::min(step, 10 * kRow - frames), again);
    for (size_t i = 0; i < part.size(); ++i) {
      pieces.push_back(part.left[i]);
      pieces.push_back(part.right[i]);
    }
    frames += part.size();
  }
  again->release();
  ASSERT_EQ(pieces.size(), 2 * whole.size());
  for (size_t i = 0; i < whole.size(); ++i) {
    ASSERT_EQ(pieces[2 * i], whole.left[i]) << i;
    ASSERT_EQ(pieces[2 * i + 1], whole.right[i]) << i;
  }
}

TEST_P(BothFormats, TagsNameTheTrackCountAndTheSamples) {
  open(file("pitch"));
  TUNE_TAG tag{};
  ASSERT_EQ(mSound->getTag("Number of channels", 0, &tag), TUNE_OK);
  ASSERT_EQ(tag.datalen, sizeof(int));
  int tracks = 0;
  std::memcpy(&tracks, tag.data, sizeof(tracks));
  EXPECT_EQ(tracks, 4);
  ASSERT_EQ(mSound->getTag("Sample name 1", 0, &tag), TUNE_OK);
  EXPECT_STREQ(static_cast<const char*>(tag.data), "sample 1");
}

TEST_P(BothFormats, SongLengthMatchesTheReferenceRenderer) {
  if (!trackertest::haveReferenceRenderer()) GTEST_SKIP() << "no reference renderer";
  for (const char* stem : {"timing", "pitch", "flow", "tempo", "delay", "arpeggio", "volume", "busy"}) {
    const std::string path = kFolder + file(stem);
    const double seconds = trackertest::referenceSeconds(path);
    ASSERT_GE(seconds, 0) << path;
    SoundI* sound = nullptr;
    ASSERT_EQ(openBytes(tunetest::readWholeFile(path), &sound), TUNE_OK) << path;
    uint32_t samples = 0;
    ASSERT_EQ(sound->mCodec->getLength(&samples, TUNE_TIMEUNIT_PCM), TUNE_OK);
    sound->release();
    // Within one tick of the slowest tempo here (100 BPM) and the millisecond the renderer prints.
    EXPECT_NEAR(samples, seconds * kRate, 1103 + 45) << path;
  }
}

// Songs whose effect F carries 0, which the MOD and XM effect tables ignore, through the public
// calls: each states the length the reference renderer gives it and delivers as much, to its end.
// A speed of 0 from elsewhere (an XM header's) still ends the song, at its first tick.
TEST_F(TrackerTest, AnEffectFOfZeroIsIgnoredAndTheSongPlaysToItsEnd) {
  const std::string folder = AL_IN_BUILD("fixtures/sound_speed_zero/");
  const struct {
    std::string path;
    bool peer;       // its length is the reference renderer's
    double seconds;  // else at most this long
  } cases[] = {
      {AL_IN_BUILD("fixtures/sound_xm/stop.xm"), true, 0},
      {folder + "f00_row.xm", true, 0},
      {folder + "f00_with_note.xm", true, 0},
      {folder + "f00_after_f03.xm", true, 0},
      {folder + "f00_before_f03.xm", true, 0},
      {folder + "f00.mod", true, 0},
      {folder + "speed0_header.xm", false, kTick / static_cast<double>(kRate)},
  };
  if (!trackertest::haveReferenceRenderer()) GTEST_SKIP() << "no reference renderer";
  for (const auto& c : cases) {
    SCOPED_TRACE(c.path);
    const double seconds = c.peer ? trackertest::referenceSeconds(c.path) : c.seconds;
    ASSERT_GE(seconds, 0);
    TUNE::Sound* sound = nullptr;
    const unsigned mode = TUNE_SOFTWARE_MIX | TUNE_OPENONLY | TUNE::TrackerSong::kModeAccurateLength;
    ASSERT_EQ(TUNE_System_CreateSound(mHandle, c.path.c_str(), mode, nullptr, &sound), TUNE_OK);
    unsigned length = 0;
    ASSERT_EQ(TUNE_Sound_GetLength(sound, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    if (c.peer) {
      EXPECT_NEAR(length, seconds * kRate, 45);  // within the millisecond the renderer prints
    } else {
      EXPECT_LE(length, seconds * kRate);
    }
    std::vector<float> buffer(2 * 4096);
    size_t frames = 0;
    TUNE_RESULT result = TUNE_OK;
    while (result == TUNE_OK && frames <= length) {
      unsigned got = 0;
      result = TUNE_Sound_ReadData(sound, buffer.data(), static_cast<unsigned>(buffer.size() * sizeof(float)),
                                   &got);
      frames += got / (2 * sizeof(float));
    }
    EXPECT_EQ(result, TUNE_ERR_FILE_EOF);
    EXPECT_EQ(frames, length);
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, BothFormats, ::testing::Values(FormatCase{".mod"}, FormatCase{".s3m"}),
                         [](const auto& info) { return std::string(info.param.extension + 1); });

// The benchmark's songs, in every format: their voices fade out beside the next note's and then
// sound nothing until the track's next note. Rendered with every voice resampled (a profiled
// graph resamples them all) and as they play, they are the same, bit for bit.
TEST_F(TrackerTest, SongsRenderAsWhenEveryVoiceIsResampled) {
  for (const char* path : {"sound_modules/busy.mod", "sound_modules/busy.s3m", "sound_xm/busy.xm",
                           "sound_it/busy.it"}) {
    SCOPED_TRACE(path);
    Render renders[2];
    for (bool measured : {true, false}) {
      if (measured) {
        mSystem->mFlags.fetch_or(TUNE::DSPGraph::kFlagProfiling);
      } else {
        mSystem->mFlags.fetch_and(~TUNE::DSPGraph::kFlagProfiling);
      }
      renders[measured] = renderThroughPublicCalls(std::string(AL_IN_BUILD("fixtures/")) + path, 40 * kRow);
    }
    ASSERT_EQ(renders[0].size(), renders[1].size());
    EXPECT_EQ(std::memcmp(renders[0].left.data(), renders[1].left.data(), renders[0].size() * sizeof(float)), 0);
    EXPECT_EQ(std::memcmp(renders[0].right.data(), renders[1].right.data(), renders[0].size() * sizeof(float)), 0);
  }
}

// A note delay on a row without a note, in every format, through the public entry points: the MOD,
// S3M and XM players start the track's note again on the delay's tick, with the row's sample or
// instrument byte (row 2, tick 2) and with nothing else (row 4, tick 3); the IT player starts it only
// where the row's instrument byte asks for a start (the burst has ended, so the channel has no voice
// of its own), and not at all on a row of nothing but the delay.
struct DelayWithoutNote {
  const char* path;
  std::vector<size_t> onsets;
};

void PrintTo(const DelayWithoutNote& c, std::ostream* os) {
  *os << c.path;
}

class NoteDelayTest : public TrackerTest, public ::testing::WithParamInterface<DelayWithoutNote> {};

TEST_P(NoteDelayTest, ARowWithoutANoteStartsWhatItsFormatStarts) {
  const Render r = renderThroughPublicCalls(std::string(AL_IN_BUILD("fixtures/")) + GetParam().path, 7 * kRow);
  const std::vector<size_t> found = onsets(r);
  ASSERT_EQ(found.size(), GetParam().onsets.size());
  for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], GetParam().onsets[i], 8.0) << i;
}

const std::vector<size_t> kRestarted = {0, 2 * kRow + 2 * kTick, 4 * kRow + 3 * kTick};

INSTANTIATE_TEST_SUITE_P(Formats, NoteDelayTest,
                         ::testing::Values(DelayWithoutNote{"sound_modules/delay_no_note.mod", kRestarted},
                                           DelayWithoutNote{"sound_modules/delay_no_note.s3m", kRestarted},
                                           DelayWithoutNote{"sound_xm/delay_no_note.xm", kRestarted},
                                           DelayWithoutNote{"sound_it/delay_no_note.it", {0, 2 * kRow + 2 * kTick}}),
                         [](const auto& info) {
                           const std::string path = info.param.path;
                           return path.substr(path.rfind('.') + 1);
                         });

// The user's paths: the song as a stream refilled as its channel plays it, and as a loaded sample.
TEST_F(TrackerTest, SongPlaysAsAStreamAndLoadsAsASample) {
  const std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + "timing.mod");
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(bytes.size());
  // Streams ask for the measured length with the accurate-length bit (the sample bit is theirs to drop).
  const uint32_t mode =
      TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY | TUNE_LOOP_OFF | TUNE::TrackerSong::kModeAccurateLength;
  std::vector<size_t> expected = {0, kRow, 2 * kRow, 3 * kRow};
  for (size_t k = 0; k < 6; ++k) expected.push_back(8 * kRow + k * kTick);
  auto check = [&](const float* data, size_t frames) {
    Render r;
    for (size_t i = 0; i < frames; ++i) {
      r.left.push_back(data[2 * i]);
      r.right.push_back(data[2 * i + 1]);
    }
    const std::vector<size_t> found = onsets(r);
    ASSERT_EQ(found.size(), expected.size());
    for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], expected[i], 2.0) << i;
  };

  SoundI* stream = nullptr;
  ASSERT_EQ(mSystem->createStream(bytes.data(), mode, &info, &stream), TUNE_OK);
  ASSERT_TRUE(stream->isStream());
  const std::vector<uint8_t> played = tunetest::playStream(static_cast<TUNE::Stream*>(stream));
  EXPECT_EQ(stream->mLength, 17u * kRow);
  ASSERT_GE(played.size(), 17u * kRow * 8);
  check(reinterpret_cast<const float*>(played.data()), 17 * kRow);
  stream->release();

  SoundI* sample = nullptr;
  ASSERT_EQ(mSystem->createSound(bytes.data(), mode | TUNE_DECODED_SAMPLE, &info, &sample), TUNE_OK);
  ASSERT_FALSE(sample->isStream());
  auto* loaded = static_cast<TUNE::SampleSoftware*>(sample);
  EXPECT_EQ(loaded->mLength, 17u * kRow);
  check(reinterpret_cast<const float*>(loaded->mData), loaded->mLength);
  sample->release();
}

TEST_F(TrackerTest, ModSlidesMoveThePeriodEveryTick) {
  open("slide.mod");
  const Render r = render(3 * kRow);
  // Row 1 slides up by 4 (16 period units a tick), row 2 back down from where it ended.
  for (int t = 1; t < 6; ++t) {
    const double up = kClock / (1712 - 16 * t) / 32;
    EXPECT_NEAR(frequency(r, kRow + t * kTick + 20, kRow + (t + 1) * kTick), up, up * 0.01) << t;
    const double down = kClock / (1712 - 16 * 5 + 16 * t) / 32;
    EXPECT_NEAR(frequency(r, 2 * kRow + t * kTick + 20, 2 * kRow + (t + 1) * kTick), down, down * 0.01) << t;
  }
}

TEST_F(TrackerTest, ModVibratoFollowsTheSineTable) {
  open("vibrato.mod");
  const Render r = render(2 * kRow);
  // Speed 8, depth 15: period offsets of the sine at positions 0, 8, 16, 24, -32 and back.
  const int offsets[12] = {0, 0, 84, 116, 84, 0, 0, -84, -116, -84, 0, 84};
  for (int t = 1; t < 12; ++t) {
    if (t == 6) continue;  // the row tick carries no vibrato
    const double want = kClock / (1712 + offsets[t]) / 32;
    EXPECT_NEAR(frequency(r, t * kTick + 20, (t + 1) * kTick), want, want * 0.01) << "tick " << t;
  }
}

TEST_F(TrackerTest, ModVolumeEffectsScaleTheLevel) {
  open("volume.mod");
  const Render r = render(3 * kRow);
  const float full = peak(r.left, kRow / 2, kRow);
  ASSERT_GT(full, 0.1f);
  // A02: two volume steps down on every tick after the row tick.
  for (int t = 1; t < 6; ++t) {
    const size_t from = kRow + t * kTick + kTick / 2;
    EXPECT_NEAR(peak(r.left, from, from + kTick / 2) / full, (64.0 - 2 * t) / 64, 0.02) << t;
  }
  EXPECT_NEAR(peak(r.left, 2 * kRow + kRow / 2, 3 * kRow) / full, 16.0 / 64, 0.02);
}

TEST_F(TrackerTest, ModPanEffectsMoveTheNoteAcrossTheStereoField) {
  open("pan.mod");
  const Render r = render(3 * kRow);
  // Pan 0, 256 (0x80) and 128 (0x40), narrowed by the 0.8 separation, with the linear pan law.
  const double want[3] = {0.1, 0.9, 0.5};
  for (int row = 0; row < 3; ++row) {
    const size_t from = row * kRow + kRow / 2;
    const float left = peak(r.left, from, from + kRow / 2);
    const float right = peak(r.right, from, from + kRow / 2);
    EXPECT_NEAR(right / (left + right), want[row], 0.02) << row;
  }
}

TEST_F(TrackerTest, ModTremoloMovesTheVolumeAroundItsLevel) {
  open("tremolo.mod");
  const Render r = render(5 * kRow);
  const float base = peak(r.left, kRow / 2, kRow);  // volume 32
  ASSERT_GT(base, 0.05f);
  // Speed 8, depth 4: offsets 0, 11, 15, 11, 0 above the level, then 11, 15, 11 below it.
  // Row 4, from volume 60 at depth 15 and the position row 2 left (16): offsets 59 and 42 above
  // it, held at 64; then 0, 42 below it.
  const struct {
    int row, tick, volume;
  } ticks[] = {{1, 1, 32}, {1, 2, 43}, {1, 3, 47}, {1, 4, 43}, {1, 5, 32}, {2, 1, 21},
               {2, 2, 17}, {2, 3, 21}, {4, 1, 64}, {4, 2, 64}, {4, 3, 60}, {4, 4, 18}};
  for (const auto& t : ticks) {
    const size_t from = t.row * kRow + t.tick * kTick + kTick / 2;
    EXPECT_NEAR(peak(r.left, from, from + kTick / 2) / base, t.volume / 32.0, 0.02) << t.row << ":" << t.tick;
  }
}

TEST_F(TrackerTest, ModTonePortamentoGlidesToTheNewNote) {
  open("porta.mod");
  const Render r = render(3 * kRow);
  // From C-2 (1712) toward C-3 (856) by 128 a tick; the row of the new note keeps the old pitch.
  const struct {
    int row, tick, period;
  } ticks[] = {{1, 0, 1712}, {1, 1, 1584}, {1, 3, 1328}, {1, 5, 1072}, {2, 1, 944}, {2, 2, 856}, {2, 5, 856}};
  for (const auto& t : ticks) {
    const size_t from = t.row * kRow + t.tick * kTick + 20;
    const double want = kClock / t.period / 32;
    EXPECT_NEAR(frequency(r, from, from + kTick - 20), want, want * 0.01) << t.row << ":" << t.tick;
  }
}

TEST_F(TrackerTest, ModNoteCutAndNoteDelay) {
  open("cutdelay.mod");
  const Render r = render(3 * kRow);
  EXPECT_GT(peak(r.left, 0, 3 * kTick), 0.1f);
  EXPECT_LT(peak(r.left, 3 * kTick + 1100, 2 * kRow), 0.001f);  // cut at tick 3 (after the level ramp)
  const std::vector<size_t> found = onsets(r);
  ASSERT_EQ(found.size(), 2u);
  // Two ticks after its row (the sine rises from 0, so both onsets are measured the same way).
  EXPECT_EQ(found[1] - found[0], 2u * kRow + 2 * kTick);
}

TEST_F(TrackerTest, ModSampleOffsetStartsInsideTheSample) {
  open("offset.mod");
  const Render r = render(3 * kRow);
  auto level = [&](size_t from) {
    double sum = 0;
    for (size_t i = from + 50; i < from + 500; ++i) sum += std::fabs(r.left[i]);
    return sum / 450;
  };
  // The sample's first quarter holds 10, its third 70: offset 2 x 256 starts in the third.
  EXPECT_NEAR(level(2 * kRow) / level(0), 7.0, 0.2);
}

TEST_F(TrackerTest, S3MOffsetPastTheEndVolumeZeroPanAndNoteCut) {
  open("stops.s3m");
  const Render r = render(5 * kRow);
  auto loudness = [&](int row) {
    const size_t from = row * kRow + 1100;
    return std::max(peak(r.left, from, (row + 1) * kRow), peak(r.right, from, (row + 1) * kRow));
  };
  EXPECT_GT(loudness(0), 0.01f);
  EXPECT_LT(loudness(1), 0.001f);  // O past the end: the voice stops, the note does not start
  EXPECT_LT(loudness(2), 0.001f);  // volume column 0
  const float left = peak(r.left, 3 * kRow + kRow / 2, 4 * kRow);
  const float right = peak(r.right, 3 * kRow + kRow / 2, 4 * kRow);
  EXPECT_NEAR(right / (left + right), 0.9, 0.02);  // X80: the right end, narrowed by the separation
  EXPECT_LT(loudness(4), 0.001f);  // note cut
}

// A pan-table byte counts when it carries the format's mark (bit 0x20): pan 7 takes the left
// track nearly to the centre; a track without one keeps the side its channel setting gives.
TEST_F(TrackerTest, S3MPanTableBytesMarkedValidSetTheTrackPans) {
  open("pans.s3m");
  const Render r = render(2 * kRow);
  auto rightShare = [&](int row) {
    const float left = peak(r.left, row * kRow + kRow / 2, (row + 1) * kRow);
    const float right = peak(r.right, row * kRow + kRow / 2, (row + 1) * kRow);
    return right / (left + right);
  };
  EXPECT_NEAR(rightShare(0), 0.5 + 0.8 * (112 - 128) / 256.0, 0.02);  // pan 7 x 16
  EXPECT_NEAR(rightShare(1), 0.9, 0.02);                              // the right end, narrowed
}

// Tracks set hard left and right by their channels, and both leaning left by the pan table.
TEST_F(TrackerTest, S3MMonoSongCentresEveryTrack) {
  for (const char* name : {"mono.s3m", "mono_panned.s3m"}) {
    SCOPED_TRACE(name);
    open(name);
    const Render r = render(kRow);
    const float left = peak(r.left, kRow / 2, kRow);
    const float right = peak(r.right, kRow / 2, kRow);
    ASSERT_GT(left, 0.05f);
    EXPECT_NEAR(right / left, 1.0, 0.01);
    mSound->release();
    mSound = nullptr;
  }
}

TEST_F(TrackerTest, S3MVolumeSlideVolumeColumnAndGlobalVolume) {
  open("volume.s3m");
  const Render r = render(3 * kRow);
  const float full = peak(r.left, kRow / 2, kRow);
  ASSERT_GT(full, 0.1f);
  for (int t = 1; t < 6; ++t) {
    const size_t from = kRow + t * kTick + kTick / 2;
    EXPECT_NEAR(peak(r.left, from, from + kTick / 2) / full, (64.0 - 2 * t) / 64, 0.02) << t;
  }
  // Volume column 16 and global volume 32: an eighth.
  EXPECT_NEAR(peak(r.left, 2 * kRow + kRow / 2, 3 * kRow) / full, 1.0 / 8, 0.02);
}

TEST_F(TrackerTest, WithoutMeasuringTheSongHasNoLengthAndPlaysOn) {
  open("timing.mod", false);
  EXPECT_EQ(length(), TUNE::TrackerSong::kNoLength);
  // Past its last row the order list restarts: the first note comes again at row 17.
  const std::vector<size_t> found = onsets(render(18 * kRow));
  ASSERT_FALSE(found.empty());
  EXPECT_NEAR(found.back(), 17.0 * kRow, 2.0);
}

TEST_F(TrackerTest, TrackVolumeAndSpeedScaleThroughTheMusicCallbacks) {
  open("pitch.mod");
  TUNE::Codec* codec = mSound->mCodec;
  int tracks = 0;
  ASSERT_EQ(codec->mDescription.getmusicnumchannels(&codec->mState, &tracks), TUNE_OK);
  EXPECT_EQ(tracks, 4);
  EXPECT_EQ(codec->mDescription.setmusicchannelvolume(&codec->mState, 4, 0.5f), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(codec->mDescription.setmusicchannelvolume(&codec->mState, 0, 1.5f), TUNE_ERR_INVALID_PARAM);
  ASSERT_EQ(codec->mDescription.setmusicchannelvolume(&codec->mState, 0, 0.5f), TUNE_OK);
  const float full = 0.5f;
  const Render half = render(kRow);
  // The scale survives a seek.
  ASSERT_EQ(codec->setPosition(-1, 0, TUNE_TIMEUNIT_MODORDER), TUNE_OK);
  float volume = 0;
  ASSERT_EQ(codec->mDescription.getmusicchannelvolume(&codec->mState, 0, &volume), TUNE_OK);
  EXPECT_EQ(volume, full);
  ASSERT_EQ(codec->mDescription.setmusicchannelvolume(&codec->mState, 0, 1.0f), TUNE_OK);
  const Render whole = render(kRow);
  EXPECT_NEAR(peak(half.left, kRow / 2, kRow) / peak(whole.left, kRow / 2, kRow), 0.5, 0.02);
  // A speed scale of 0 leaves the buffer untouched.
  ASSERT_EQ(codec->mDescription.setmusicspeed(&codec->mState, 0.0f), TUNE_OK);
  std::vector<float> buffer(64, 7.0f);
  uint32_t got = 0;
  ASSERT_EQ(codec->read(buffer.data(), 256, &got), TUNE_OK);
  EXPECT_EQ(got, 256u);
  EXPECT_EQ(buffer[0], 7.0f);
}

TEST(TrackerSignatures, TrackCounts) {
  const struct {
    const char* signature;
    int tracks;
  } cases[] = {{"M.K.", 4}, {"M!K!", 4}, {"FLT4", 4}, {"6CHN", 6}, {"8CHN", 8}, {"16CH", 16},
               {"32CH", 32}, {"3CHN", 3}, {"00CH", 0}, {"33CH", 0}, {"XYZW", 0}, {"0CHN", 0}};
  for (const auto& c : cases) {
    EXPECT_EQ(TUNE::CodecMod::tracksForSignature(reinterpret_cast<const unsigned char*>(c.signature)), c.tracks)
        << c.signature;
  }
}

TEST(TrackerTables, FinetuneAndRetriggerVolumes) {
  uint32_t frequency = 0;
  const int finetunes[][2] = {{0, 8363}, {7, 8757}, {8, 7895}, {15, 8280}, {16, 8363}, {0x108, 7895}};
  for (const auto& f : finetunes) {
    ASSERT_EQ(TUNE::TrackerSong::finetuneToFrequency(f[0], &frequency), TUNE_OK);
    EXPECT_EQ(frequency, static_cast<uint32_t>(f[1])) << f[0];
  }
  EXPECT_EQ(TUNE::TrackerSong::finetuneToFrequency(0, nullptr), TUNE_ERR_INVALID_PARAM);
  const int retrigger[][3] = {{32, 1, 31}, {32, 5, 16}, {32, 6, 21}, {32, 7, 16}, {32, 8, 32},
                              {32, 13, 48}, {32, 14, 48}, {40, 15, 64}, {3, 4, 0}};
  for (const auto& q : retrigger) EXPECT_EQ(TUNE::CodecS3M::retriggerVolume(q[0], q[1]), q[2]) << q[1];
  EXPECT_EQ(TUNE::CodecMod::periodEntry(500), 14);
  EXPECT_EQ(TUNE::CodecMod::periodEntry(-3), 27392);
}

// Broken files: each is refused, or opens clamped and plays without reading outside its data.
struct Damage {
  const char* name;
  const char* file;
  bool opens;
  void (*apply)(std::vector<uint8_t>& bytes);
};

void put16be(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v >> 8);
  b[at + 1] = static_cast<uint8_t>(v);
}
void put16le(std::vector<uint8_t>& b, size_t at, int v) {
  b[at] = static_cast<uint8_t>(v);
  b[at + 1] = static_cast<uint8_t>(v >> 8);
}
// MOD sample 1's header starts at 20; S3M instrument 0's at its parapointer.
size_t s3mInstrument(const std::vector<uint8_t>& b) {
  const size_t pointers = 96 + tunetest::le16(b, 32);
  return tunetest::le16(b, pointers) * 16u;
}
size_t s3mPattern(const std::vector<uint8_t>& b) {
  const size_t pointers = 96 + tunetest::le16(b, 32) + 2u * tunetest::le16(b, 34);
  return tunetest::le16(b, pointers) * 16u;
}

const Damage kDamage[] = {
    {"ModShortHeader", "pitch.mod", false, [](auto& b) { b.resize(1083); }},
    {"ModUnknownSignature", "pitch.mod", false, [](auto& b) { std::memcpy(&b[1080], "ABCD", 4); }},
    {"ModTooManyTracks", "pitch.mod", false, [](auto& b) { std::memcpy(&b[1080], "33CH", 4); }},
    {"Mod128Orders", "pitch.mod", false, [](auto& b) { b[950] = 128; }},
    {"ModPatternsPastTheEnd", "pitch.mod", false, [](auto& b) { b[952 + 100] = 60; }},
    {"ModTruncatedPatterns", "pitch.mod", false, [](auto& b) { b.resize(1084 + 500); }},
    {"ModSampleLongerThanTheFile", "pitch.mod", true, [](auto& b) { put16be(b, 20 + 22, 0xFFFF); }},
    {"ModLoopStartPastTheEnd", "pitch.mod", true,
     [](auto& b) {
       put16be(b, 20 + 26, 0xFFFF);
       put16be(b, 20 + 28, 0x40);
     }},
    {"ModLoopLongerThanTheSample", "pitch.mod", true, [](auto& b) { put16be(b, 20 + 28, 0x7FFF); }},
    {"ModNoOrders", "pitch.mod", true, [](auto& b) { b[950] = 0; }},
    {"ModWildSampleNumbers", "arpeggio.mod", true,
     [](auto& b) {
       b[1084] |= 0xF0;  // sample 0xF1 on the first cell
       b[1084 + 2] = static_cast<uint8_t>(0xF0 | (b[1084 + 2] & 0x0F));
     }},
    {"S3MShortHeader", "pitch.s3m", false, [](auto& b) { b.resize(95); }},
    {"S3MNoSignature", "pitch.s3m", false, [](auto& b) { b[44] = 'X'; }},
    {"S3MTooManyOrders", "pitch.s3m", false, [](auto& b) { put16le(b, 32, 300); }},
    {"S3MTablesPastTheEnd", "pitch.s3m", false, [](auto& b) { put16le(b, 34, 200); }},
    {"S3MInstrumentPastTheEnd", "pitch.s3m", false, [](auto& b) { put16le(b, 96 + tunetest::le16(b, 32), 0xFFFF); }},
    {"S3MPatternPastTheEnd", "pitch.s3m", false,
     [](auto& b) { put16le(b, 96 + tunetest::le16(b, 32) + 2 * tunetest::le16(b, 34), 0xFFFF); }},
    {"S3MTruncatedPattern", "pitch.s3m", false, [](auto& b) { b.resize(s3mPattern(b) + 8); }},
    {"S3MNoEnabledChannel", "pitch.s3m", false, [](auto& b) { std::memset(&b[64], 255, 32); }},
    {"S3MSampleLongerThanTheFile", "pitch.s3m", true,
     [](auto& b) {
       const size_t at = s3mInstrument(b);
       b[at + 16] = b[at + 17] = b[at + 18] = 0xFF;
       b[at + 24] = b[at + 25] = b[at + 26] = 0xFF;  // loop end too
     }},
    {"S3MSampleDataPastTheEnd", "pitch.s3m", true,
     [](auto& b) {
       const size_t at = s3mInstrument(b);
       b[at + 13] = 0xFF;
     }},
    {"S3MLoopBeginPastTheEnd", "pitch.s3m", true,
     [](auto& b) {
       const size_t at = s3mInstrument(b);
       b[at + 20] = 0xFF;
       b[at + 21] = 0xFF;
     }},
    {"S3MHighNotesWithArpeggio", "arpeggio.s3m", true,
     [](auto& b) {
       const size_t at = s3mPattern(b) + 2;  // first entry: flags, note, instrument, effect, parameter
       b[at + 1] = 0xFD;
       b[at + 4] = 0xFF;
     }},
    {"S3MWildInstrumentNumbers", "pitch.s3m", true, [](auto& b) { b[s3mPattern(b) + 2 + 2] = 200; }},
};

class BrokenModules : public TrackerTest, public ::testing::WithParamInterface<Damage> {};

TEST_P(BrokenModules, AreRefusedOrPlayClamped) {
  std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + GetParam().file);
  ASSERT_FALSE(bytes.empty());
  GetParam().apply(bytes);
  SoundI* sound = nullptr;
  const TUNE_RESULT result = openBytes(bytes, &sound);
  if (!GetParam().opens) {
    EXPECT_NE(result, TUNE_OK);
    EXPECT_EQ(sound, nullptr);
    return;
  }
  ASSERT_EQ(result, TUNE_OK);
  mSound = sound;
  const Render r = render(4 * kRow);
  for (size_t i = 0; i < r.size(); ++i) ASSERT_TRUE(std::isfinite(r.left[i]) && std::isfinite(r.right[i]));
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenModules, ::testing::ValuesIn(kDamage),
                         [](const auto& info) { return std::string(info.param.name); });

// A module played as a stream takes and tells its place in the module's own units: the order to
// play on from, and the order, pattern and row its decoding has reached; the fraction between two
// samples is the inner channel's, and a unit's buffered flag changes nothing.
TEST_F(TrackerTest, AStreamedModuleSeeksAndTellsByOrderAndRow) {
  TUNE::Sound* sound = nullptr;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, (kFolder + "busy.mod").c_str(), TUNE_LOOP_OFF, nullptr, &sound),
            TUNE_OK);
  TUNE::Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 1, &channel), TUNE_OK);
  TUNE::ChannelI* played = nullptr;
  ASSERT_EQ(TUNE::ChannelI::validate(TUNE::Channel::handleOf(channel), &played), TUNE_OK);
  ASSERT_TRUE(played->mRealChannel[0]->hasInnerChannels());

  ASSERT_EQ(TUNE_Channel_SetPosition(channel, 2, TUNE_TIMEUNIT_MODORDER), TUNE_OK);
  const struct {
    uint32_t unit;
    uint32_t low, high;  // the answer lies in [low, high]
  } kAnswers[] = {{TUNE_TIMEUNIT_MODORDER, 2, 2},
                  {TUNE_TIMEUNIT_MODPATTERN, 2, 2},
                  {TUNE_TIMEUNIT_MODROW, 0, 63},
                  {TUNE_TIMEUNIT_MODORDER | TUNE_TIMEUNIT_BUFFERED, 2, 2},
                  {TUNE_TIMEUNIT_PCM, 0, 0},
                  {TUNE_TIMEUNIT_PCMFRACTION, 0, UINT32_MAX}};
  for (const auto& a : kAnswers) {
    uint32_t position = 12345;
    EXPECT_EQ(played->getPosition(&position, a.unit), TUNE_OK) << "unit " << a.unit;
    EXPECT_GE(position, a.low) << "unit " << a.unit;
    EXPECT_LE(position, a.high) << "unit " << a.unit;
  }
  // Orders past the song's and units the module does not take are refused.
  EXPECT_EQ(TUNE_Channel_SetPosition(channel, 4, TUNE_TIMEUNIT_MODORDER), TUNE_ERR_INVALID_POSITION);
  EXPECT_EQ(TUNE_Channel_SetPosition(channel, 0, TUNE_TIMEUNIT_SENTENCE), TUNE_ERR_INVALID_PARAM);
  ASSERT_EQ(TUNE_Channel_Stop(channel), TUNE_OK);
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

// A MOD that ends inside its patterns is a MOD cut short, not a file of another format: asked
// alone, the MOD reader answers with the read's end of file.
TEST_F(TrackerTest, AModEndingInsideItsPatternsAnswersTheEndOfTheFile) {
  TUNE_CREATESOUNDEXINFO only{};
  only.cbsize = sizeof(only);
  only.suggestedsoundtype = TUNE::TUNE_SOUND_TYPE_MOD;
  for (const Damage& damage : kDamage) {
    const std::string name = damage.name;
    if (name != "ModPatternsPastTheEnd" && name != "ModTruncatedPatterns") continue;
    std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + damage.file);
    damage.apply(bytes);
    tunetest::Probe probe;
    tunetest::probe(mSystem, "", TUNE_SOFTWARE_MIX, &only, &probe, bytes);
    EXPECT_EQ(probe.lastAnswer, TUNE_ERR_FILE_EOF) << damage.name;
    EXPECT_EQ(probe.codec, nullptr) << damage.name;
  }
}

// Songs played on streams through the public entry points, mixed at 44.1 kHz by the non-real-time
// WAV writer, one block per update.
class StreamedSongTest : public tunetest::WavWriterTest {
 protected:
  static constexpr size_t kBlock = 1024;
  void start() {
    mSystem->mOutputRate = kRate;
    ASSERT_EQ(TUNE_System_Init(mHandle, 32, TUNE_INIT_STREAMS_IN_UPDATE, mOutputPath.data()), TUNE_OK);
  }
  // Mixes blocks until the channel ends or `most` blocks have been mixed; the blocks mixed.
  size_t playUntilEnded(TUNE::Channel* channel, size_t most, bool* ended) {
    size_t blocks = 0;
    int playing = 1;
    while (playing && blocks < most) {
      mClock.advanceUs(1000000ull * kBlock / kRate);
      EXPECT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
      ++blocks;
      if (TUNE_Channel_IsPlaying(channel, &playing) != TUNE_OK) playing = 0;
    }
    *ended = !playing;
    return blocks;
  }
  // Ends the system and reads what it wrote.
  Render written() {
    const std::vector<int16_t> out = output();
    Render r;
    for (size_t i = 0; i + 1 < out.size(); i += 2) {
      r.left.push_back(out[i] / 32768.0f);
      r.right.push_back(out[i + 1] / 32768.0f);
    }
    return r;
  }

  tunetest::TestClock mClock{tunetest::TestClock::Mode::kAutomatic};
};

// The user's path to the end of a song that stops (an IT end marker, an XM jump past its last
// order), longer than the stream's buffer: opened as a stream by name, with and without a measured
// length, played through the public entry points and mixed by the non-real-time WAV writer. The
// channel ends where the song does, and nothing of the song comes again after it.
struct SongEnd {
  const char* path;
  size_t ticks;  // the song's length
  bool measured;
};

class SongEndPlayPathTest : public StreamedSongTest, public ::testing::WithParamInterface<SongEnd> {};

TEST_P(SongEndPlayPathTest, TheStreamEndsWithTheSong) {
  const SongEnd& song = GetParam();
  const size_t frames = song.ticks * kTick;
  start();
  TUNE::Sound* sound = nullptr;
  const unsigned mode = TUNE_LOOP_OFF | (song.measured ? TUNE::TrackerSong::kModeAccurateLength : 0u);
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, song.path, mode, nullptr, &sound), TUNE_OK);
  TUNE::Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
  bool ended = false;
  const size_t blocks = playUntilEnded(channel, frames / kBlock + 100, &ended);
  ASSERT_TRUE(ended) << "the song did not end";
  EXPECT_NEAR(static_cast<double>(blocks * kBlock), static_cast<double>(frames), 2.0 * kBlock);
  const Render r = written();
  ASSERT_GE(r.size(), frames);
  // The held note sounds to the song's last tick; silence follows.
  EXPECT_GT(peak(r.left, frames - kTick, frames) + peak(r.right, frames - kTick, frames), 0.01f);
  EXPECT_LT(peak(r.left, frames + 100, r.size()) + peak(r.right, frames + 100, r.size()), 0.002f);
}

INSTANTIATE_TEST_SUITE_P(
    Songs, SongEndPlayPathTest,
    ::testing::Values(SongEnd{AL_IN_BUILD("fixtures/sound_it/end_marker.it"), 16 * 6, false},
                      SongEnd{AL_IN_BUILD("fixtures/sound_it/end_marker.it"), 16 * 6, true},
                      SongEnd{AL_IN_BUILD("fixtures/sound_xm/late_jump.xm"), 16 * 6, false},
                      SongEnd{AL_IN_BUILD("fixtures/sound_xm/late_jump.xm"), 16 * 6, true}),
    [](const auto& info) {
      const std::string path = info.param.path;
      return path.substr(path.rfind('/') + 1, path.rfind('.') - path.rfind('/') - 1) +
             (info.param.measured ? "_measured" : "");
    });

// A song seeked by order through the public entry point, on a stream of measured length, ends with
// what it plays from there. MOD, S3M, XM and IT alike play on from that order to the last, then the
// orders before it (the rows they have not played yet) until the first row played again, which is
// where the stream ends: as long as from the start ("orders"); longer, for a song whose start loops
// on its first order (its other orders, after an end marker in the S3M and the IT, reached by a seek
// alone: "subsong"); or shorter, for an XM that ends by a jump past its last order after the seek
// point ("end_jump"). Every stretch holds its own note, and no silence is played in place of the
// song; in a looping mode the song goes on again from its start.
struct OrderSeek {
  const char* path;
  unsigned order;
  bool looping;
  int rows;                                // the song's measured length from its start
  std::vector<std::pair<int, int>> heard;  // (semitones above C, rows) of each stretch heard in turn
};

void PrintTo(const OrderSeek& c, std::ostream* os) {
  *os << c.path << " from order " << c.order;
}

class OrderSeekPlayPathTest : public StreamedSongTest, public ::testing::WithParamInterface<OrderSeek> {};

TEST_P(OrderSeekPlayPathTest, TheSongEndsWithWhatItPlaysFromThere) {
  const OrderSeek& c = GetParam();
  start();
  TUNE::Sound* sound = nullptr;
  const unsigned mode = (c.looping ? TUNE_LOOP_NORMAL : TUNE_LOOP_OFF) | TUNE::TrackerSong::kModeAccurateLength;
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, (std::string(AL_IN_BUILD("fixtures/")) + c.path).c_str(), mode, nullptr,
                                     &sound),
            TUNE_OK);
  unsigned length = 0;
  ASSERT_EQ(TUNE_Sound_GetLength(sound, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
  ASSERT_EQ(length, static_cast<unsigned>(c.rows * kRow));
  TUNE::Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 1, &channel), TUNE_OK);
  ASSERT_EQ(TUNE_Channel_SetPosition(channel, c.order, TUNE_TIMEUNIT_MODORDER), TUNE_OK);
  ASSERT_EQ(TUNE_Channel_SetPaused(channel, 0), TUNE_OK);
  size_t heard = 0;
  for (const auto& stretch : c.heard) heard += static_cast<size_t>(stretch.second) * kRow;
  bool ended = false;
  const size_t blocks = playUntilEnded(channel, heard / kBlock + 3, &ended);
  if (c.looping) {
    EXPECT_FALSE(ended) << "a looping song ended";
    EXPECT_EQ(TUNE_Channel_Stop(channel), TUNE_OK);
  } else {
    ASSERT_TRUE(ended) << "the song did not end";
    EXPECT_NEAR(static_cast<double>(blocks * kBlock), static_cast<double>(heard), 2.0 * kBlock);
  }
  const Render r = written();
  ASSERT_GE(r.size(), heard);
  size_t at = 0;
  for (size_t k = 0; k < c.heard.size(); ++k) {
    const size_t from = at + kRow, to = at + static_cast<size_t>(c.heard[k].second) * kRow - kRow;
    const double expected = 261.34 * std::exp2(c.heard[k].first / 12.0);
    EXPECT_GT(peak(r.left, from, to) + peak(r.right, from, to), 0.01f) << "stretch " << k << " silent";
    EXPECT_NEAR(frequency(r, from, to), expected, expected * 0.01) << "stretch " << k;
    at += static_cast<size_t>(c.heard[k].second) * kRow;
  }
  if (!c.looping) EXPECT_LT(peak(r.left, heard + 100, r.size()) + peak(r.right, heard + 100, r.size()), 0.002f);
}

// "orders": four orders of 8 rows (C, E, G, the C above).
const std::vector<std::pair<int, int>> kFromOrder2 = {{7, 8}, {12, 8}, {0, 8}, {4, 8}};
const std::vector<std::pair<int, int>> kFromOrder2Twice = {{7, 8}, {12, 8}, {0, 8}, {4, 8},
                                                           {0, 8}, {4, 8},  {7, 8}, {12, 8}};
// "subsong": C (jumping to itself), E, G; from order 1: E and G, then C where the restart leads.
const std::vector<std::pair<int, int>> kSubsongFrom1 = {{4, 8}, {7, 8}, {0, 8}};

const OrderSeek kOrderSeeks[] = {
    {"sound_modules/orders.mod", 2, false, 32, kFromOrder2},
    {"sound_modules/orders.s3m", 2, false, 32, kFromOrder2},
    {"sound_xm/orders.xm", 2, false, 32, kFromOrder2},
    {"sound_it/orders.it", 2, false, 32, kFromOrder2},
    // Looping, the song is heard round once more after the stream's length.
    {"sound_modules/orders.mod", 2, true, 32, kFromOrder2Twice},
    {"sound_it/orders.it", 2, true, 32, kFromOrder2Twice},
    {"sound_modules/subsong.mod", 1, false, 8, kSubsongFrom1},
    {"sound_modules/subsong.s3m", 1, false, 8, kSubsongFrom1},
    {"sound_xm/subsong.xm", 1, false, 8, kSubsongFrom1},
    {"sound_it/subsong.it", 1, false, 8, kSubsongFrom1},
    // Looping, the song from its start follows: order 0 over and over.
    {"sound_it/subsong.it", 1, true, 8, {{4, 8}, {7, 8}, {0, 8}, {0, 8}, {0, 8}}},
    {"sound_xm/subsong.xm", 1, true, 8, {{4, 8}, {7, 8}, {0, 8}, {0, 8}}},
    // The XM ends after row 4 of order 2, which jumps past the last order: from the start, from
    // order 1, and from order 3, after it (the C above, then the restart's C, E and G up to the jump).
    {"sound_xm/end_jump.xm", 0, false, 21, {{0, 8}, {4, 8}, {7, 5}}},
    {"sound_xm/end_jump.xm", 1, false, 21, {{4, 8}, {7, 5}}},
    {"sound_xm/end_jump.xm", 3, false, 21, {{12, 8}, {0, 8}, {4, 8}, {7, 5}}},
    // Its F00 in that place changes nothing: the song plays on as "orders".
    {"sound_xm/stop.xm", 2, false, 32, kFromOrder2},
    // A position jump and a pattern break in one row: B02 then D05 go to order 2, row 5 (G again);
    // D02 then B01 to order 1, row 0. The song ends on order 2's row 5, reached again.
    {"sound_modules/jumps.mod", 0, false, 24, {{0, 4}, {7, 3}, {12, 4}, {4, 8}, {7, 5}}},
};

INSTANTIATE_TEST_SUITE_P(Songs, OrderSeekPlayPathTest, ::testing::ValuesIn(kOrderSeeks), [](const auto& info) {
  std::string path = info.param.path;
  path = path.substr(path.rfind('/') + 1);
  for (char& ch : path) {
    if (ch == '.') ch = '_';
  }
  return path + "_order" + std::to_string(info.param.order) + (info.param.looping ? "_looping" : "");
});

// Songs whose restart position is not their first order (an XM's restart position, a jump back
// to order 2 in the others): five orders of 8 rows, each holding a note of its own, so that from its
// start the song plays orders 0 to 4 and ends at order 2, played again. The song is longer than what
// is left of it after a seek: every seek path through the public entry points (by order, in samples
// and in milliseconds on a channel, the sound's own seek, a loop) ends the stream where the song
// first repeats, with no silence in its place, and the place the seek gives and what plays from
// there add up to the measured length.
class RestartSongTest : public StreamedSongTest, public ::testing::WithParamInterface<const char*> {
 protected:
  static constexpr size_t kOrder = 8 * kRow;
  static constexpr size_t kLength = 5 * kOrder;

  TUNE::Sound* openSong(unsigned mode) {
    TUNE::Sound* sound = nullptr;
    EXPECT_EQ(TUNE_System_CreateStream(mHandle, GetParam(), mode | TUNE::TrackerSong::kModeAccurateLength,
                                       nullptr, &sound),
              TUNE_OK);
    unsigned length = 0;
    EXPECT_EQ(TUNE_Sound_GetLength(sound, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_EQ(length, kLength);
    return sound;
  }
  // The note each order holds (C, D, E, G, the C above), from the sine's 261.34 Hz.
  static double pitchOf(size_t order) {
    static const double kSteps[5] = {0, 2, 4, 7, 12};
    return 261.34 * std::exp2(kSteps[order] / 12.0);
  }
};

// Read by the sound's own seek and read to its end: from the start, and from places inside a tick.
TEST_P(RestartSongTest, ReadDataEndsWhereTheSongFirstRepeats) {
  start();
  TUNE::Sound* sound = openSong(TUNE_LOOP_OFF);
  ASSERT_NE(sound, nullptr);
  int bits = 0, channels = 0;
  ASSERT_EQ(sound->getFormat(nullptr, nullptr, &channels, &bits), TUNE_OK);
  const size_t frameBytes = static_cast<size_t>(bits / 8 * channels);
  ASSERT_GT(frameBytes, 0u);
  for (const uint32_t position :
       {0u, 2 * static_cast<uint32_t>(kOrder) + 3 * kTick + 100, 7u, static_cast<uint32_t>(kLength) - 10,
        static_cast<uint32_t>(kLength) + 1000}) {
    SCOPED_TRACE("from " + std::to_string(position));
    ASSERT_EQ(TUNE_Sound_SeekData(sound, position), TUNE_OK);
    std::vector<uint8_t> read;
    std::vector<uint8_t> buffer(4096 * frameBytes);
    TUNE_RESULT result = TUNE_OK;
    for (int guard = 0; guard < 1000 && result == TUNE_OK; ++guard) {
      unsigned got = 0;
      result = TUNE_Sound_ReadData(sound, buffer.data(), static_cast<unsigned>(buffer.size()), &got);
      read.insert(read.end(), buffer.begin(), buffer.begin() + got);
    }
    EXPECT_EQ(result, TUNE_ERR_FILE_EOF);
    const size_t expected = position < kLength ? kLength - position : 0;
    EXPECT_EQ(read.size() / frameBytes, expected);
    // The note sounds to the last sample read.
    if (expected >= kTick && read.size() >= kTick * frameBytes) {
      const size_t tail = read.size() - kTick * frameBytes;
      EXPECT_TRUE(std::any_of(read.begin() + static_cast<long>(tail), read.end(), [](uint8_t b) {
        return b != 0;
      })) << "the last tick is silent";
    }
  }
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
}

TEST_P(RestartSongTest, ChannelSeeksEndWhereTheSongFirstRepeats) {
  struct Seek {
    unsigned unit;
    uint32_t position;
    bool looping;
    size_t at;                   // the place the seek gives the stream
    std::vector<size_t> orders;  // the orders heard from there, one whole order each
    uint32_t thenPCM = 0;        // a second seek, in samples, when not 0
  };
  const Seek kSeeks[] = {
      // Orders 3 and 4, then order 2, where the restart leads; order 2 again ends the song.
      {TUNE_TIMEUNIT_MODORDER, 3, false, 2 * kOrder, {3, 4, 2}},
      {TUNE_TIMEUNIT_MODORDER, 1, false, kOrder, {1, 2, 3, 4}},
      // Looping, the song starts again from its start where its stream's length ends.
      {TUNE_TIMEUNIT_MODORDER, 3, true, 2 * kOrder, {3, 4, 2, 0, 1, 2, 3, 4}},
      // In samples and milliseconds the song plays on as from its start.
      {TUNE_TIMEUNIT_PCM, 3 * kOrder, false, 3 * kOrder, {3, 4}},
      {TUNE_TIMEUNIT_MS, 960, false, kOrder, {1, 2, 3, 4}},
      // Seeked by order, then in samples: the song plays from its start's time line again.
      {TUNE_TIMEUNIT_MODORDER, 3, false, 4 * kOrder, {4}, 4 * kOrder},
  };
  for (const Seek& seek : kSeeks) {
    SCOPED_TRACE("unit " + std::to_string(seek.unit) + " position " + std::to_string(seek.position) +
                 (seek.looping ? " looping" : ""));
    TearDown();
    SetUp();
    start();
    TUNE::Sound* sound = openSong(seek.looping ? TUNE_LOOP_NORMAL : TUNE_LOOP_OFF);
    ASSERT_NE(sound, nullptr);
    TUNE::Channel* channel = nullptr;
    ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 1, &channel), TUNE_OK);
    ASSERT_EQ(TUNE_Channel_SetPosition(channel, seek.position, seek.unit), TUNE_OK);
    if (seek.thenPCM) ASSERT_EQ(TUNE_Channel_SetPosition(channel, seek.thenPCM, TUNE_TIMEUNIT_PCM), TUNE_OK);
    TUNE::ChannelI* played = nullptr;
    ASSERT_EQ(TUNE::ChannelI::validate(TUNE::Channel::handleOf(channel), &played), TUNE_OK);
    uint32_t at = 0;
    ASSERT_EQ(played->getPosition(&at, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_EQ(at, seek.at);
    ASSERT_EQ(TUNE_Channel_SetPaused(channel, 0), TUNE_OK);
    const size_t heard = seek.orders.size() * kOrder;
    bool ended = false;
    const size_t blocks = playUntilEnded(channel, heard / kBlock + 3, &ended);
    if (seek.looping) {
      EXPECT_FALSE(ended) << "a looping song ended";
      EXPECT_EQ(TUNE_Channel_Stop(channel), TUNE_OK);
    } else {
      ASSERT_TRUE(ended) << "the song did not end";
      // The stream ends with the song: what is heard and the place the seek gave make the length.
      EXPECT_EQ(seek.at + heard, kLength);
      EXPECT_NEAR(static_cast<double>(blocks * kBlock), static_cast<double>(heard), 2.0 * kBlock);
    }
    const Render r = written();
    ASSERT_GE(r.size(), heard);
    for (size_t k = 0; k < seek.orders.size(); ++k) {
      const size_t from = k * kOrder + kRow, to = (k + 1) * kOrder - kRow;
      const double expected = pitchOf(seek.orders[k]);
      EXPECT_GT(peak(r.left, from, to) + peak(r.right, from, to), 0.01f) << "stretch " << k << " silent";
      EXPECT_NEAR(frequency(r, from, to), expected, expected * 0.01) << "stretch " << k;
    }
    if (!seek.looping) {
      EXPECT_LT(peak(r.left, heard + 100, r.size()) + peak(r.right, heard + 100, r.size()), 0.002f);
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Songs, RestartSongTest,
                         ::testing::Values(AL_IN_BUILD("fixtures/sound_modules/restart.mod"),
                                           AL_IN_BUILD("fixtures/sound_modules/restart.s3m"),
                                           AL_IN_BUILD("fixtures/sound_xm/restart.xm"),
                                           AL_IN_BUILD("fixtures/sound_it/restart.it")),
                         [](const auto& info) {
                           const std::string path = info.param;
                           return path.substr(path.rfind('.') + 1);
                         });

}  // namespace
