// The IT player on modules made by tools/module_writer.py: row timing and song flow (also against
// the reference renderer when it is installed), seeking, new-note actions, envelopes and fade-out,
// the volume, pitch and pan effects, the resonant filter measured on noise, the echo plug-in, and
// the user's path through the public interface to the song's last frame.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <ostream>
#include <string>
#include <vector>

#include "sound/codecs/tune_codec_it.h"
#include "sound/core/tune.h"
#include "sound/core/tune_metadata.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "tests/sound/codecs/it_test_support.h"
#include "tests/sound/codecs/tracker_test_support.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"

namespace {

using trackertest::kRate;
using trackertest::onsets;
using trackertest::Render;
using TUNE::CodecIT;
using TUNE::SoundI;
using namespace ittest;

constexpr double kPi = 3.14159265358979323846;

// Amplitude of a sine of frequency f in [from, to) of a signal (a single-bin DFT).
double amplitudeAt(const Render& r, double f, size_t from, size_t to) {
  std::complex<double> sum = 0;
  to = std::min(to, r.size());
  for (size_t i = from; i < to; ++i)
    sum += static_cast<double>(r.mono(i)) * std::polar(1.0, -2 * kPi * f * i / kRate);
  return 2 * std::abs(sum) / static_cast<double>(to - from);
}

// Power spectrum averaged over Hann-windowed blocks of 4096 (a plain radix-2 transform).
std::vector<double> powerSpectrum(const std::vector<float>& signal) {
  constexpr size_t kSize = 4096;
  std::vector<double> power(kSize / 2, 0.0);
  for (size_t start = 0; start + kSize <= signal.size(); start += kSize / 2) {
    std::vector<std::complex<double>> x(kSize);
    for (size_t i = 0; i < kSize; ++i) x[i] = signal[start + i] * (0.5 - 0.5 * std::cos(2 * kPi * i / kSize));
    for (size_t i = 1, j = 0; i < kSize; ++i) {
      size_t bit = kSize >> 1;
      for (; j & bit; bit >>= 1) j ^= bit;
      j ^= bit;
      if (i < j) std::swap(x[i], x[j]);
    }
    for (size_t len = 2; len <= kSize; len <<= 1) {
      const std::complex<double> w = std::polar(1.0, -2 * kPi / static_cast<double>(len));
      for (size_t i = 0; i < kSize; i += len) {
        std::complex<double> wk = 1;
        for (size_t k = 0; k < len / 2; ++k, wk *= w) {
          const std::complex<double> a = x[i + k], b = x[i + k + len / 2] * wk;
          x[i + k] = a + b;
          x[i + k + len / 2] = a - b;
        }
      }
    }
    for (size_t k = 0; k < kSize / 2; ++k) power[k] += std::norm(x[k]);
  }
  return power;
}

TEST_F(ItTest, NotesStartOnTheirRowsAndTheSongLengthFollowsTheBreak) {
  open("timing.it");
  EXPECT_EQ(length(), 8 * kRow);
  const Render r = render(9 * kRow);
  const std::vector<size_t> found = onsets(r);
  const std::vector<size_t> expected = {0, kRow, 2 * kRow, 4 * kRow, 6 * kRow};
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], expected[i], kOnsetSlack) << i;
  // S C3 cuts the last note on its third tick, before the burst (2,104 samples at 44.1 kHz) ends.
  EXPECT_GT(peak(r, 6 * kRow + 2 * kTick, 6 * kRow + 3 * kTick - 10), 0.01f);
  EXPECT_LT(peak(r, 6 * kRow + 3 * kTick + 10, 7 * kRow), 0.002f);
}

// Four rows of 12 ticks: the speed a later channel of the delaying row sets counts.
TEST_F(ItTest, PatternDelayLastsRowsOfTheSpeedTheRowSets) {
  open("delay_speed.it");
  EXPECT_EQ(length(), (2 * 6 + 4 * 12 + 12) * kTick);
}

TEST_F(ItTest, LoopsJumpsAndSkippedOrdersGiveTheSongLength) {
  const struct {
    const char* file;
    size_t rows;
  } kSongs[] = {
      {"flow.it", 36},           // rows 0-3, 2-3 again, 4-5, then pattern 1 from row 4 to 31
      {"break_at_rows.it", 12},  // rows 0-3, then the next pattern from its row 0
  };
  for (const auto& song : kSongs) {
    SCOPED_TRACE(song.file);
    open(song.file);
    EXPECT_EQ(length(), song.rows * kRow);
  }
}

TEST_F(ItTest, SongLengthsMatchTheReferenceRenderer) {
  if (!trackertest::haveReferenceRenderer()) GTEST_SKIP() << "no reference renderer";
  for (const char* name : {"timing.it", "flow.it", "break_at_rows.it", "row_delays.it", "tempo.it",
                           "tempo_slides.it", "delay_speed.it", "nna_continue.it", "echo.it", "filter.it",
                           "busy.it"}) {
    const double seconds = trackertest::referenceSeconds(kFolder + name);
    ASSERT_GE(seconds, 0) << name;
    open(name);
    EXPECT_NEAR(length(), seconds * kRate, kTick + 45) << name;
  }
}

// C-5 held, then G-5 on row 4: with the action "continue" the C-5 plays on in the background;
// "cut" ends it at once; "note off" (no envelope) and "fade" fade it out over four ticks.
TEST_F(ItTest, NewNoteActionsDecideWhatBecomesOfTheOldNote) {
  const double low = kSineTone, high = kSineTone * std::pow(2.0, 7.0 / 12);
  const Render kept = play("nna_continue.it", 10 * kRow);
  const double before = amplitudeAt(kept, low, kRow, 4 * kRow);
  const double keptLow = amplitudeAt(kept, low, 5 * kRow, 10 * kRow);
  EXPECT_GT(keptLow, 0.05);
  EXPECT_GT(amplitudeAt(kept, high, 5 * kRow, 10 * kRow), 0.05);
  // S 73 beside the first note turns its action into a cut.
  for (const char* name : {"nna_cut.it", "nna_off.it", "nna_fade.it", "nna_override.it"}) {
    SCOPED_TRACE(name);
    const Render r = play(name, 10 * kRow);
    // Before row 4 every song is the same.
    EXPECT_NEAR(amplitudeAt(r, low, kRow, 4 * kRow), before, 0.005);
    EXPECT_GT(amplitudeAt(r, high, 5 * kRow, 10 * kRow), 0.05);
    EXPECT_LT(amplitudeAt(r, low, 5 * kRow, 10 * kRow), keptLow / 50);
  }
  // Less the cut song, what is left is the old note alone: still heard on the tick it starts to
  // fade, at three quarters, and gone four ticks later.
  const Render fading = play("nna_fade.it", 6 * kRow);
  const Render cut = play("nna_cut.it", 6 * kRow);
  Render old;
  for (size_t i = 0; i < fading.size(); ++i) {
    old.left.push_back(fading.left[i] - cut.left[i]);
    old.right.push_back(fading.right[i] - cut.right[i]);
  }
  EXPECT_NEAR(tickLevel(old, 24) / tickLevel(fading, 23), 0.75, 0.03);
  EXPECT_LT(peak(old, 27 * kTick + kTick / 2, 6 * kRow), 0.001f);
}

// C-5 again on row 4 with the action "continue": both notes sound, a little out of phase, so their
// sum is far weaker than one note; a duplicate check on the note cuts the old one first.
// A note sent to the background keeps no pitch offset of the vibrato it had: from the new note's
// row on it sounds at its own pitch (the new note plays a silent sample).
TEST_F(ItTest, BackgroundVoicesLeaveTheVibratoTheyHad) {
  const Render r = play("nna_vibrato.it", 10 * kRow);
  EXPECT_GT(std::fabs(trackertest::frequency(r, 3 * kRow + kTick, 3 * kRow + 2 * kTick) - kSineTone), kSineTone * 0.01);
  for (size_t tick = 25; tick < 60; ++tick) {
    EXPECT_NEAR(trackertest::frequency(r, tick * kTick, (tick + 1) * kTick), kSineTone, kSineTone * 0.003) << tick;
  }
}

// A background voice's auto-vibrato swings about its note as a foreground one's would, never past
// its depth (16: an eighth of a semitone), however long the voice plays.
TEST_F(ItTest, BackgroundAutoVibratoStaysWithinItsDepth) {
  const Render r = play("nna_auto_vibrato.it", 40 * kRow);
  double widest = 0;
  for (size_t tick = 4 * 6; tick < 40 * 6; ++tick) {
    const double f = trackertest::frequency(r, tick * kTick, (tick + 1) * kTick);
    widest = std::max(widest, std::fabs(f / kSineTone - 1));
  }
  EXPECT_LT(widest, 0.009);
}

TEST_F(ItTest, DuplicateCheckCutsTheOldNoteBeforeTheNewOneStarts) {
  const Render kept = play("duplicate_kept.it", 10 * kRow);
  const Render cut = play("duplicate_cut.it", 10 * kRow);
  const double single = amplitudeAt(cut, kSineTone, kRow, 4 * kRow);
  ASSERT_GT(single, 0.05);
  EXPECT_NEAR(amplitudeAt(cut, kSineTone, 5 * kRow, 10 * kRow), single, single * 0.05);
  EXPECT_LT(amplitudeAt(kept, kSineTone, 5 * kRow, 10 * kRow), single * 0.6);
}

// S 70 on row 8 cuts the background C-5 that the new-note action left; the G-5 plays on.
TEST_F(ItTest, PastNoteCutStopsTheBackgroundVoices) {
  const double low = kSineTone, high = kSineTone * std::pow(2.0, 7.0 / 12);
  const Render r = play("past_cut.it", 12 * kRow);
  EXPECT_GT(amplitudeAt(r, low, 5 * kRow, 8 * kRow), 0.05);
  EXPECT_LT(amplitudeAt(r, low, 9 * kRow, 12 * kRow), 0.002);
  EXPECT_GT(amplitudeAt(r, high, 9 * kRow, 12 * kRow), 0.05);
}

// Without a volume envelope a note off starts the fade at once: 256 of 1,024 a tick.
TEST_F(ItTest, NoteOffWithoutAnEnvelopeFadesTheNote) {
  const Render r = play("keyoff_fade.it", 2 * kRow);
  const float full = tickLevel(r, 0);
  ASSERT_GT(full, 0.05f);
  const double expected[12] = {1, 1, 1, 1, 1, 1, 0.75, 0.5, 0.25, 0, 0, 0};
  for (size_t tick = 0; tick < 12; ++tick)
    EXPECT_NEAR(tickLevel(r, tick) / full, expected[tick], 0.03) << tick;
}

TEST_F(ItTest, PanEnvelopeMovesTheNoteFromLeftToRight) {
  const Render r = play("pan_envelope.it", 12 * kTick);
  auto side = [&](const std::vector<float>& v, size_t tick) {
    return trackertest::peak(v, tick * kTick + kTick / 2, (tick + 1) * kTick);
  };
  EXPECT_LT(side(r.right, 0), 0.02f * side(r.left, 0));
  EXPECT_NEAR(side(r.left, 4), side(r.right, 4), 0.1f * side(r.left, 4));
  EXPECT_LT(side(r.left, 9), 0.02f * side(r.right, 9));
}

// Pitch envelope values are half-semitones: 24 is an octave, reached on tick 4 and held.
TEST_F(ItTest, PitchEnvelopeBendsTheNoteInBothTables) {
  for (const char* name : {"pitch_envelope.it", "pitch_envelope_amiga.it"}) {
    SCOPED_TRACE(name);
    const Render r = play(name, 12 * kTick);
    for (size_t tick = 0; tick < 12; ++tick) {
      const double octaves = std::min<double>(static_cast<double>(tick), 4.0) / 4.0;
      const double want = kSineTone * std::exp2(octaves);
      EXPECT_NEAR(trackertest::frequency(r, tick * kTick + 60, (tick + 1) * kTick), want, want * 0.01)
          << tick;
    }
  }
}

TEST_F(ItTest, VolumeEnvelopeSetsTheLevelOfEveryTick) {
  const Render r = play("volume_envelope.it", 12 * kTick);
  ASSERT_GT(tickLevel(r, 0), 0.05f);
  const std::vector<double> levels = trackertest::relativeTickLevels(r, kTick, 12);
  for (size_t tick = 1; tick < 12; ++tick)
    EXPECT_NEAR(levels[tick], trackertest::tenTickFall(tick), 0.03) << tick;
}

// The envelope holds at its sustain node until the note off on row 2 (tick 12), runs on to its
// last node (tick 16), and only then the fade-out takes 256 of 1,024 each tick.
TEST_F(ItTest, SustainHoldsUntilNoteOffAndTheFadeFollowsTheEnvelopesEnd) {
  const Render r = play("sustain_fade.it", 22 * kTick);
  const float full = tickLevel(r, 0);
  ASSERT_GT(full, 0.05f);
  const double expected[22] = {1.0, 56 / 64.0, 48 / 64.0, 40 / 64.0, 0.5, 0.5, 0.5,   0.5,  0.5,   0.5, 0.5,
                               0.5, 0.5,       0.5,       0.5,       0.5, 0.5, 0.375, 0.25, 0.125, 0,   0};
  for (size_t tick = 0; tick < 22; ++tick)
    EXPECT_NEAR(tickLevel(r, tick) / full, expected[tick], 0.03) << tick;
}

// Every kind of envelope loop, through the public entry points: the tick of the loop's end node plays
// that node's value, and the node the loop goes back to comes on the tick after. Volume nodes (0, 64)
// (2, 48) (4, 16) looping over nodes 1..2, by the loop and by a sustain loop held without a note off;
// pitch nodes (0, 0) (2, 12) (4, 24) half-semitones over the same nodes.
struct EnvelopeLoop {
  const char* file;
  bool pitch;                    // the per-tick frequency, else the per-tick level
  std::vector<double> expected;  // level of 64, or semitones above the note, tick by tick
};

void PrintTo(const EnvelopeLoop& c, std::ostream* os) {
  *os << c.file;
}

class EnvelopeLoopTest : public ItTest, public ::testing::WithParamInterface<EnvelopeLoop> {};

TEST_P(EnvelopeLoopTest, TheEndNodePlaysBeforeTheLoopGoesBack) {
  const EnvelopeLoop& c = GetParam();
  const Render r = renderThroughPublicCalls(kFolder + c.file, c.expected.size() * kTick);
  const float full = tickLevel(r, 0);
  ASSERT_GT(full, 0.05f);
  for (size_t tick = 0; tick < c.expected.size(); ++tick) {
    if (c.pitch) {
      const double want = kSineTone * std::exp2(c.expected[tick] / 12.0);
      EXPECT_NEAR(trackertest::frequency(r, tick * kTick + 60, (tick + 1) * kTick), want, want * 0.01) << tick;
    } else {
      EXPECT_NEAR(tickLevel(r, tick) / full, c.expected[tick] / 64.0, 0.03) << tick;
    }
  }
}

const std::vector<double> kLoopedLevels = {64, 56, 48, 32, 16, 48, 32, 16, 48, 32, 16, 48};

INSTANTIATE_TEST_SUITE_P(Kinds, EnvelopeLoopTest,
                         ::testing::Values(EnvelopeLoop{"envelope_loop.it", false, kLoopedLevels},
                                           EnvelopeLoop{"envelope_sustain_loop.it", false, kLoopedLevels},
                                           EnvelopeLoop{"pitch_envelope_loop.it", true,
                                                        {0, 3, 6, 9, 12, 6, 9, 12, 6, 9, 12, 6}}),
                         [](const auto& info) {
                           const std::string file = info.param.file;
                           return file.substr(0, file.find('.'));
                         });

// An instrument's or a sample's own pan places its notes alone, through the public entry points: the
// channel keeps its pan (the centre), which the next note without a pan of its own takes.
TEST_F(ItTest, AnInstrumentsOrSamplesPanPlacesItsNotesAlone) {
  const Render r = renderThroughPublicCalls(kFolder + "note_pans.it", 10 * kRow);
  // Instrument 1 (pan 0), instrument 2 (none), instrument 3 (its sample's pan 64), instrument 2 and
  // a note with no instrument byte, two rows each.
  const double rightShare[5] = {0.0, 0.5, 1.0, 0.5, 0.5};
  for (size_t note = 0; note < 5; ++note) {
    const size_t from = 2 * note * kRow + kRow / 2, to = (2 * note + 2) * kRow;
    const float left = trackertest::peak(r.left, from, to), right = trackertest::peak(r.right, from, to);
    ASSERT_GT(left + right, 0.05f) << note;
    EXPECT_NEAR(right / (left + right), rightShare[note], 0.02) << note;
  }
}

// Volume, channel volume and global volume multiply: D 04 takes 4 a tick after the first, M 20
// halves the channel, V 40 halves the song, N 01 takes one from the channel volume a tick.
TEST_F(ItTest, VolumeChannelVolumeAndGlobalVolumeEffectsScaleTheLevel) {
  const Render r = play("volumes.it", 4 * kRow);
  const float full = tickLevel(r, 0);
  ASSERT_GT(full, 0.05f);
  for (size_t tick = 0; tick < 24; ++tick) {
    const size_t row = tick / 6, t = tick % 6;
    const double volume = (row == 0 ? 64.0 - 4 * t : 44.0) / 64;
    const double channel = row == 0 ? 1.0 : row < 3 ? 0.5 : (32.0 - t) / 64;
    const double global = row < 2 ? 1.0 : 0.5;
    EXPECT_NEAR(tickLevel(r, tick) / full, volume * channel * global, 0.02) << tick;
  }
}

// The header's mix volume scales every note as the other volumes do: 48 of 128.
TEST_F(ItTest, TheMixVolumeScalesTheWholeSong) {
  const float full = tickLevel(play("volumes.it", kRow), 0);
  ASSERT_GT(full, 0.05f);
  EXPECT_NEAR(tickLevel(play("mix48.it", kRow), 0) / full, 48.0 / 128, 0.01);
}

// J 47 plays the note, a major third and a fifth on ticks 0, 1 and 2 of every three; J 00 goes on
// with the memory.
TEST_F(ItTest, ArpeggioCyclesThroughTheChordEveryThreeTicks) {
  for (const char* name : {"arpeggio.it", "arpeggio_amiga.it"}) {
    SCOPED_TRACE(name);
    const Render r = play(name, 2 * kRow);
    const int semitones[3] = {0, 4, 7};
    for (size_t tick = 0; tick < 12; ++tick) {
      const double want = kSineTone * std::pow(2.0, semitones[tick % 3] / 12.0);
      EXPECT_NEAR(trackertest::frequency(r, tick * kTick + 60, (tick + 1) * kTick), want, want * 0.01)
          << tick;
    }
  }
}

// H 4F: the position moves 4 of 64 a tick, so one swing takes 16 ticks; the pitch rises while the
// position is positive and falls while it is negative, by up to (255 x 15 / 128) x 2 = 58 of the
// 768 linear period units of an octave.
TEST_F(ItTest, VibratoSwingsThePitchAroundTheNote) {
  const Render r = play("vibrato.it", 3 * kRow);
  auto at = [&](size_t tick) { return trackertest::frequency(r, tick * kTick + 60, (tick + 1) * kTick); };
  EXPECT_NEAR(at(0), kSineTone, kSineTone * 0.003);
  const double widest = std::exp2(58.0 / 768) - 1;
  double high = 0, low = 1e9;
  for (size_t tick = 1; tick < 16; ++tick) {
    const double f = at(tick);
    // Ticks 0 and 8 read the wave where it crosses zero.
    if (tick <= 6) {
      EXPECT_GT(f, kSineTone * 1.004) << tick;
    } else if (tick != 8 && tick <= 14) {
      EXPECT_LT(f, kSineTone * 0.996) << tick;
    }
    high = std::max(high, f);
    low = std::min(low, f);
  }
  EXPECT_NEAR(high / kSineTone - 1, widest, 0.01);
  EXPECT_NEAR(1 - low / kSineTone, 1 - 1 / (1 + widest), 0.01);
}

// I 21: three ticks heard, two silent, the count running on across rows.
TEST_F(ItTest, TremorAlternatesHeardAndSilentTicks) {
  const Render r = play("tremor.it", 2 * kRow);
  const float full = tickLevel(r, 0);
  ASSERT_GT(full, 0.05f);
  for (size_t tick = 0; tick < 12; ++tick) {
    const bool heard = tick % 5 < 3;
    EXPECT_NEAR(tickLevel(r, tick) / full, heard ? 1.0 : 0.0, 0.03) << tick;
  }
}

TEST_F(ItTest, PatternDelayAndExtraTicksLengthenTheirRows) {
  open("row_delays.it");
  EXPECT_EQ(length(), 20 * kTick);
}

// W 08 takes 8 of 128 from the global volume on each tick after the first; W F8 takes 8 once.
TEST_F(ItTest, GlobalVolumeSlidesPerTickAndFine) {
  const Render r = play("global_slide.it", 3 * kRow);
  const float full = tickLevel(r, 0);
  ASSERT_GT(full, 0.05f);
  for (size_t tick = 6; tick < 18; ++tick) {
    const double global = tick < 12 ? 128.0 - 8 * (tick - 6) : 88.0 - 8;
    EXPECT_NEAR(tickLevel(r, tick) / full, global / 128, 0.02) << tick;
  }
}

// Linear periods (768 an octave): E 08 adds 32 on each tick after the first, F F4 takes 16 once,
// F E8 takes 8 once.
TEST_F(ItTest, PortamentoUpAndDownInTheirCoarseFineAndExtraFineForms) {
  const Render r = play("pitch_slides.it", 3 * kRow);
  auto toneOf = [](int period) { return kSineTone * std::exp2((3840.0 - period) / 768); };
  for (size_t tick = 0; tick < 6; ++tick) {
    const double want = toneOf(3840 + 32 * static_cast<int>(tick));
    EXPECT_NEAR(trackertest::frequency(r, tick * kTick + 60, (tick + 1) * kTick), want, want * 0.005) << tick;
  }
  EXPECT_NEAR(trackertest::frequency(r, kRow + 60, 2 * kRow), toneOf(3984), toneOf(3984) * 0.001);
  EXPECT_NEAR(trackertest::frequency(r, 2 * kRow + 60, 3 * kRow), toneOf(3976), toneOf(3976) * 0.001);
}

// O 05 starts the 3,000-sample ramp at 1,280, so it plays for 1,720 samples at 8,363 Hz and begins
// near its middle; O 20 lies past its end and starts it at its last sample.
TEST_F(ItTest, SampleOffsetStartsInsideTheSampleAndHoldsAtItsEnd) {
  const Render r = play("offset.it", 48 * kRow);
  auto lastSound = [&](size_t from, size_t to) {
    size_t last = from;
    for (size_t i = from; i < to; ++i) {
      if (std::fabs(r.mono(i)) > 0.002f) last = i;
    }
    return last - from;
  };
  const double rate = static_cast<double>(kRate) / 8363;
  EXPECT_NEAR(lastSound(0, 16 * kRow), 1720 * rate, 20);
  EXPECT_LT(lastSound(16 * kRow, 32 * kRow), 20u);
  EXPECT_NEAR(lastSound(32 * kRow, 48 * kRow), 3000 * rate, 20);
  // The ramp's value at 1,280 is -17.6 of 128; at 0 it is -120.
  const float startOffset = std::fabs(r.mono(100)), startWhole = std::fabs(r.mono(32 * kRow + 100));
  EXPECT_NEAR(startOffset / startWhole, 17.6 / 120, 0.03);
}

// R 4F at volume 32: the delta is sine x 15 / 64, positive while the position is, held to what the
// volume leaves on either side (32 up, 32 down); the position moves 4 of 64 a tick.
TEST_F(ItTest, TremoloSwingsTheVolumeWithinWhatItLeaves) {
  const Render r = play("tremolo.it", 3 * kRow);
  const float base = tickLevel(r, 3);
  ASSERT_GT(base, 0.02f);
  const int deltas[12] = {0, 22, 32, 32, 32, 32, 32, 22, 0, -22, -32, -32};
  for (size_t t = 0; t < 12; ++t) {
    EXPECT_NEAR(tickLevel(r, 6 + t) / base, (32.0 + deltas[t]) / 32, 0.04) << t;
  }
}

// A rising ramp looped forward falls back at every pass; played backward (S 9F) it falls slowly
// and jumps up instead.
TEST_F(ItTest, BackwardPlayTurnsTheSampleRound) {
  auto steepest = [&](const char* name) {
    const Render r = play(name, 2 * kRow);
    float rise = 0, fall = 0;
    for (size_t i = kTick + 1; i < r.size(); ++i) {
      rise = std::max(rise, r.mono(i) - r.mono(i - 1));
      fall = std::max(fall, r.mono(i - 1) - r.mono(i));
    }
    return std::make_pair(rise, fall);
  };
  const auto forward = steepest("forward.it");
  const auto backward = steepest("backward.it");
  ASSERT_GT(forward.second, 0.05f);
  EXPECT_GT(forward.second, 4 * forward.first);
  EXPECT_GT(backward.first, 4 * backward.second);
}

TEST_F(ItTest, VolumeColumnSetsSlidesAndPans) {
  const Render r = play("volume_column.it", 6 * kRow);
  const float base = tickLevel(r, 0);
  ASSERT_GT(base, 0.02f);
  for (size_t tick = 0; tick < 30; ++tick) {
    const size_t row = tick / 6, t = tick % 6;
    const int volumes[5] = {32, 36, 32, 32 + 2 * static_cast<int>(t), 42 - 2 * static_cast<int>(t)};
    EXPECT_NEAR(tickLevel(r, tick) / base, volumes[row] / 32.0, 0.02) << tick;
  }
  // Pan 0: the left side only.
  const size_t from = 5 * kRow + kTick, to = 6 * kRow;
  EXPECT_LT(trackertest::peak(r.right, from, to), 0.01f * trackertest::peak(r.left, from, to));
}

TEST_F(ItTest, SetTempoChangesTheTickLength) {
  open("tempo.it");
  EXPECT_EQ(length(), 12u * 735);
}

// P 04 moves the pan right by 4 of 64 on each tick after the first, P 40 back left.
TEST_F(ItTest, PanSlideMovesTheNoteTickByTick) {
  const Render r = play("pan_slide.it", 3 * kRow);
  auto balance = [&](size_t tick) {
    const size_t from = tick * kTick + kTick / 2, to = (tick + 1) * kTick;
    return trackertest::peak(r.right, from, to) / trackertest::peak(r.left, from, to);
  };
  for (size_t tick = 6; tick < 11; ++tick) EXPECT_GT(balance(tick + 1), balance(tick) * 1.05) << tick;
  for (size_t tick = 12; tick < 17; ++tick) EXPECT_LT(balance(tick + 1), balance(tick) / 1.05) << tick;
  EXPECT_NEAR(balance(17), balance(5), 0.02);
}

// The sample's own vibrato sweeps in by 2 x 255 of 65,536 a tick; at full depth 64 it swings the
// period by 64 x 64 x 65,536 / 2^23 = 32 linear units each way.
TEST_F(ItTest, AutoVibratoSweepsInToItsDepth) {
  const Render r = play("auto_vibrato.it", 200 * kTick);
  auto at = [&](size_t tick) { return trackertest::frequency(r, tick * kTick + 60, (tick + 1) * kTick); };
  double early = 0, high = 0, low = 1e9;
  for (size_t tick = 1; tick < 8; ++tick) early = std::max(early, std::fabs(at(tick) / kSineTone - 1));
  for (size_t tick = 140; tick < 200; ++tick) {
    high = std::max(high, at(tick));
    low = std::min(low, at(tick));
  }
  const double swing = std::exp2(32.0 / 768) - 1;
  EXPECT_LT(early, swing / 4);
  EXPECT_NEAR(high / kSineTone - 1, swing, 0.006);
  EXPECT_NEAR(1 - low / kSineTone, 1 - 1 / (1 + swing), 0.006);
}

// K goes on with the vibrato while it slides the volume, L with the portamento; both slide by D's
// rule (4 a tick after the first).
TEST_F(ItTest, VibratoAndPortamentoGoOnUnderAVolumeSlide) {
  const Render r = play("combined.it", 4 * kRow);
  const std::vector<double> levels = trackertest::relativeTickLevels(r, kTick, 24);
  for (size_t t = 0; t < 6; ++t) {
    EXPECT_NEAR(levels[6 + t], (64.0 - 4 * t) / 64, 0.02) << t;
    EXPECT_NEAR(levels[12 + t], 44.0 / 64, 0.02) << t;
    EXPECT_NEAR(levels[18 + t], (44.0 - 4 * t) / 64, 0.02) << t;
  }
  // The vibrato still swings the pitch in row 1; row 3 sits on E-5, reached in row 2.
  double swing = 0;
  for (size_t tick = 7; tick < 12; ++tick) {
    swing = std::max(
        swing, std::fabs(trackertest::frequency(r, tick * kTick + 60, (tick + 1) * kTick) / kSineTone - 1));
  }
  EXPECT_GT(swing, 0.01);
  const double e = kSineTone * std::pow(2.0, 4.0 / 12);
  EXPECT_NEAR(trackertest::frequency(r, 3 * kRow + 60, 4 * kRow), e, e * 0.002);
}

// Y 4F: the pan swings with the 256-step sine, 4 steps a tick: right for the first 32 ticks, left
// for the next 32, by up to 64 x 15 / 32 = 30 of 64.
TEST_F(ItTest, PanbrelloSwingsThePanBothWays) {
  const Render r = play("panbrello.it", 66 * kTick);
  auto balance = [&](size_t tick) {
    const size_t from = tick * kTick + kTick / 2, to = (tick + 1) * kTick;
    return trackertest::peak(r.right, from, to) / trackertest::peak(r.left, from, to);
  };
  for (size_t tick = 4; tick < 29; ++tick) EXPECT_GT(balance(tick), 1.1f) << tick;
  for (size_t tick = 36; tick < 61; ++tick) EXPECT_LT(balance(tick), 1 / 1.1f) << tick;
}

TEST_F(ItTest, SetPanPlacesTheNoteFromLeftToRight) {
  const Render r = play("pan.it", 3 * kRow);
  auto side = [&](const std::vector<float>& v, size_t row) {
    return trackertest::peak(v, row * kRow + kRow / 2, (row + 1) * kRow);
  };
  EXPECT_LT(side(r.right, 0), 0.01f * side(r.left, 0));
  // X 80 is pan 32 of 0..64, which the pan formula (32 / 31.5 - 1) puts a hair right of centre.
  EXPECT_GT(side(r.right, 1), side(r.left, 1));
  EXPECT_NEAR(side(r.left, 1), side(r.right, 1), 0.05f * side(r.left, 1));
  EXPECT_LT(side(r.left, 2), 0.01f * side(r.right, 2));
}

// Cutoff byte 80 without a filter envelope: 110 x 2^(80 x 512 / 12288 + 0.25) Hz. The frequency
// where the filtered noise falls to the filter's own level at its cutoff is that frequency.
TEST_F(ItTest, ResonantFilterCutsTheNoiseAtTheInstrumentsCutoff) {
  const double cutoff = 110.0 * std::exp2(80.0 * 512 / 12288 + 0.25);
  const Render filtered = play("filter.it", 4 * kRate);
  const Render plain = play("nofilter.it", 4 * kRate);
  const std::vector<double> out = powerSpectrum(filtered.left), in = powerSpectrum(plain.left);
  // The unit's response at its cutoff at its lowest resonance, 1 (the unit's own design).
  const double fc = cutoff * 2 * kPi / kRate;
  const double damping = std::pow(10.0, -0.1875 / 20.0);
  const double d = (2 * damping - std::min((1 - 2 * damping) * fc, 2.0)) / fc, e2 = 1 / (fc * fc),
               n = d + 1 + e2;
  const std::complex<double> z1 = std::polar(1.0, -fc), z2 = std::polar(1.0, -2 * fc);
  const double atCutoff = std::norm((1 / n) / (1.0 - ((d + 2 * e2) / n) * z1 + (e2 / n) * z2));
  double crossing = 0;
  for (size_t k = 4; k + 1 < out.size(); ++k) {
    // Smoothed over nine bins against the noise's own ripple.
    double o = 0, i = 0;
    for (size_t j = k - 4; j <= k + 4; ++j) o += out[j], i += in[j];
    if (o / i < atCutoff) {
      crossing = static_cast<double>(k) * kRate / 4096;
      break;
    }
  }
  EXPECT_NEAR(crossing, cutoff, 0.05 * cutoff);
}

// C-5 plays a sample at its C5 speed (0 meaning 8,363 Hz) with both frequency tables, and a tone
// portamento reaches its note.
TEST_F(ItTest, NotesPlayAtTheirSamplesC5SpeedInBothTables) {
  for (const char* name : {"pitch_linear.it", "pitch_amiga.it"}) {
    SCOPED_TRACE(name);
    const Render r = play(name, 8 * kRow);
    const double expected[] = {kSineTone, kSineTone, 2 * kSineTone, kSineTone * std::pow(2.0, 4.0 / 12)};
    for (size_t row = 0; row < 4; ++row) {
      EXPECT_NEAR(trackertest::frequency(r, row * kRow + kTick, (row + 1) * kRow), expected[row],
                  expected[row] * 0.003)
          << row;
    }
    const double g = kSineTone * std::pow(2.0, 7.0 / 12);
    const double gliding = trackertest::frequency(r, 4 * kRow + kTick, 4 * kRow + 3 * kTick);
    EXPECT_GT(gliding, expected[3] * 1.01);
    EXPECT_LT(gliding, g * 0.99);
    EXPECT_NEAR(trackertest::frequency(r, 6 * kRow, 8 * kRow), g, g * 0.003);
  }
}

TEST_F(ItTest, NoteDelayStartsTheNoteOnItsTick) {
  const Render r = play("delay.it", 2 * kRow);
  // S D0 takes the note on tick 1.
  const std::vector<size_t> found = onsets(r);
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NEAR(found[0], kTick, kOnsetSlack);
  EXPECT_NEAR(found[1], kRow + 3 * kTick, kOnsetSlack);
}

TEST_F(ItTest, RetriggerWithVolumeChangeSixSilencesTheChannel) {
  const Render r = play("retrigger.it", kRow);
  EXPECT_GT(peak(r, kTick / 2, 2 * kTick), 0.05f);
  // The counter only counts on the first tick; the retrigger at the second interval sets volume 0.
  EXPECT_LT(peak(r, 2 * kTick + 100, kRow), 0.002f);
}

TEST_F(ItTest, TempoSlideDownActsOnTheTicksAfterTheFirst) {
  open("tempo_slide.it");
  // The first tick at the song's 125 BPM, the next five one BPM slower each.
  uint32_t expected = 0;
  for (int bpm = 125; bpm >= 120; --bpm) expected += static_cast<uint32_t>(kRate / (bpm * 2.0f / 5.0f));
  EXPECT_EQ(length(), expected);
}

// A filter envelope opens the cutoff tick by tick: the filtered noise grows louder with it, and at
// its end the level is that of cutoff 127 without an envelope (about 5 kHz).
TEST_F(ItTest, FilterEnvelopeOpensTheCutoffTickByTick) {
  const Render r = play("filter_envelope.it", 12 * kTick);
  auto rms = [&](size_t tick) {
    double sum = 0;
    for (size_t i = tick * kTick + kTick / 2; i < (tick + 1) * kTick; ++i) sum += r.mono(i) * r.mono(i);
    return std::sqrt(sum / (kTick / 2));
  };
  // Three ticks apart the noise of a half-tick window cannot hide the rise.
  for (size_t tick = 0; tick + 3 <= 9; tick += 3) EXPECT_GT(rms(tick + 3), rms(tick) * 1.2) << tick;
  EXPECT_LT(rms(0), rms(10) / 4);
  EXPECT_NEAR(rms(10), rms(11), rms(10) * 0.2);
}

TEST_F(ItTest, EchoPluginRepeatsTheNoteAfterItsDelay) {
  const Render r = play("echo.it", 20 * kTick);
  // The burst lasts 400 / 8,363 s (48 ms); the echo comes 100 ms after it started.
  const size_t burst = 400 * kRate / 8363, delay = kRate / 10;
  EXPECT_GT(peak(r, 0, burst), 0.05f);
  EXPECT_LT(peak(r, burst + 200, delay - 50), 0.002f);
  EXPECT_GT(peak(r, delay + 50, delay + burst - 50), 0.02f);
}

TEST_F(ItTest, SeekingLandsOnTheRowsPlayedThere) {
  open("timing.it");
  render(3 * kRow);
  // Back to row 2 by samples: the rows before are run silently and their notes do not sound.
  ASSERT_EQ(mSound->mCodec->setPosition(-1, 2 * kRow, TUNE_TIMEUNIT_PCM), TUNE_OK);
  std::vector<size_t> found = onsets(render(3 * kRow));
  ASSERT_EQ(found.size(), 2u);
  EXPECT_NEAR(found[0], 0, kOnsetSlack);
  EXPECT_NEAR(found[1], 2 * kRow, kOnsetSlack);
  // flow.it by order: order 2 is pattern 1 from its first row, whose note starts at once.
  open("flow.it");
  ASSERT_EQ(mSound->mCodec->setPosition(-1, 2, TUNE_TIMEUNIT_MODORDER), TUNE_OK);
  found = onsets(render(kRow));
  ASSERT_EQ(found.size(), 1u);
  EXPECT_NEAR(found[0], 0, kOnsetSlack);
  uint32_t order = 0, pattern = 0;
  EXPECT_EQ(mSound->mCodec->getPosition(&order, TUNE_TIMEUNIT_MODORDER), TUNE_OK);
  EXPECT_EQ(mSound->mCodec->getPosition(&pattern, TUNE_TIMEUNIT_MODPATTERN), TUNE_OK);
  EXPECT_EQ(order, 2u);
  EXPECT_EQ(pattern, 1u);
}

// The user's path: the song opened as a stream by name through the public entry points, played on
// a channel and mixed by the non-real-time WAV writer until the channel ends: every row's note is
// in the written file at its place, the song ends after its last row and silence follows.
class ItPlayPathTest : public tunetest::WavWriterTest {
 protected:
  tunetest::TestClock mClock{tunetest::TestClock::Mode::kAutomatic};
};

TEST_F(ItPlayPathTest, AStreamedSongPlaysToItsLastFrame) {
  constexpr int kBlock = 1024;
  mSystem->mOutputRate = kRate;
  ASSERT_EQ(TUNE_System_Init(mHandle, 32, TUNE_INIT_STREAMS_IN_UPDATE, mOutputPath.data()), TUNE_OK);
  TUNE::Sound* sound = nullptr;
  const std::string path = kFolder + "timing.it";
  ASSERT_EQ(TUNE_System_CreateStream(mHandle, path.c_str(),
                                     TUNE_LOOP_OFF | TUNE::TrackerSong::kModeAccurateLength, nullptr, &sound),
            TUNE_OK);
  TUNE::Channel* channel = nullptr;
  ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
  int blocks = 0;
  int playing = 1;
  while (playing && blocks < 200) {
    mClock.advanceUs(1000000ull * kBlock / kRate);
    ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    ++blocks;
    if (TUNE_Channel_IsPlaying(channel, &playing) != TUNE_OK) playing = 0;
  }
  ASSERT_EQ(playing, 0) << "the song did not end";
  EXPECT_NEAR(blocks * kBlock, 8 * kRow, 2 * kBlock);
  const std::vector<int16_t> out = output();
  ASSERT_GE(out.size(), 2 * 8 * kRow);
  Render r;
  for (size_t i = 0; i + 1 < out.size(); i += 2) {
    r.left.push_back(out[i] / 32768.0f);
    r.right.push_back(out[i + 1] / 32768.0f);
  }
  const std::vector<size_t> found = onsets(r);
  const std::vector<size_t> expected = {0, kRow, 2 * kRow, 4 * kRow, 6 * kRow};
  ASSERT_EQ(found.size(), expected.size());
  for (size_t i = 0; i < found.size(); ++i) EXPECT_NEAR(found[i], expected[i], kOnsetSlack) << i;
  EXPECT_LT(peak(r, 6 * kRow + 3 * kTick + 10, r.size()), 0.002f);
}

}  // namespace
