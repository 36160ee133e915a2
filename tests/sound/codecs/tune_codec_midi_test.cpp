// The MIDI codec end to end: a generated file opened through sound creation with the generated
// collection, its length from the tempo map, the rendered sine at the note's pitch starting on
// time and falling silent after its release, songs sharing one collection, and refused files.
#include "sound/codecs/tune_codec_midi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <utility>
#include <vector>

#include "sound/core/tune_soundi.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

using TUNE::SoundI;

constexpr int kRate = 44100;
const std::string kFolder = AL_IN_BUILD("fixtures/sound_midi/");

class MidiCodecTest : public tunetest::SoundSystemTest {
 protected:
  void SetUp() override {
    SoundSystemTest::SetUp();
    mSystem->mOutputRate = kRate;
    start();
  }

  TUNE_RESULT open(const std::string& name, SoundI** sound, const std::string& dls = "tones.dls") {
    const std::string collection = kFolder + dls;
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.dlsname = collection.c_str();
    return mSystem->createSound((kFolder + name).c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY, &info, sound);
  }
};

// Mono of the rendered stereo frames.
std::vector<float> render(SoundI* sound, size_t frames) {
  std::vector<float> data(frames * 2);
  uint32_t got = 0;
  sound->readData(data.data(), static_cast<uint32_t>(data.size() * sizeof(float)), &got);
  std::vector<float> mono(frames);
  for (size_t i = 0; i < frames; ++i) mono[i] = data[2 * i] + data[2 * i + 1];
  return mono;
}

double frequency(const std::vector<float>& v, size_t from, size_t to) {
  double first = -1, last = -1;
  int crossings = 0;
  for (size_t i = from + 1; i < to; ++i) {
    if (v[i - 1] < 0 && v[i] >= 0) {
      const double at = static_cast<double>(i - 1) + v[i - 1] / (v[i - 1] - v[i]);
      if (first < 0) first = at;
      last = at;
      ++crossings;
    }
  }
  return crossings < 2 ? 0 : (crossings - 1) * kRate / (last - first);
}

float peak(const std::vector<float>& v, size_t from, size_t to) {
  float p = 0;
  for (size_t i = from; i < to && i < v.size(); ++i) p = std::max(p, std::fabs(v[i]));
  return p;
}

TEST_F(MidiCodecTest, SongRendersTheNoteOnTimeAtItsPitchAndReleasesIt) {
  SoundI* sound = nullptr;
  ASSERT_EQ(open("tempo_map.mid", &sound), TUNE_OK);
  int type = 0;
  ASSERT_EQ(sound->getFormat(&type, nullptr, nullptr, nullptr), TUNE_OK);
  EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_MIDI);
  uint32_t length = 0;
  ASSERT_EQ(sound->getLength(&length, TUNE_TIMEUNIT_PCM), TUNE_OK);
  // 4 beats at 120 BPM and 4 at 240 BPM, read by the length scan in steps of ten ticks: the tempo
  // change at tick 384 from tick 390 on, the end at tick 768 at tick 770.
  EXPECT_NEAR(static_cast<double>(length), (390 * 500000.0 + 380 * 250000.0) / 96 / 1e6 * kRate, 1.0);
  int channels = 0;
  ASSERT_EQ(sound->getMusicNumChannels(&channels), TUNE_OK);
  EXPECT_EQ(channels, 1);

  const std::vector<float> pcm = render(sound, 3 * kRate);
  // The looped 100-sample cycle at unity: 441 Hz.
  EXPECT_NEAR(frequency(pcm, 2000, 20000), 441.0, 441.0 * 0.005);
  EXPECT_GT(peak(pcm, 0, 1000), 0.05f);
  // Released at 0.5 s, silent well before the second note at 2.25 s, which sounds again.
  EXPECT_LT(peak(pcm, static_cast<size_t>(1.0 * kRate), static_cast<size_t>(2.2 * kRate)), 1e-4f);
  EXPECT_GT(peak(pcm, static_cast<size_t>(2.27 * kRate), static_cast<size_t>(2.4 * kRate)), 0.05f);
  // Its onset (tick 480 of the tempo map) falls within two 512-sample updates of 2.25 s.
  size_t onset = static_cast<size_t>(2.0 * kRate);
  while (onset < pcm.size() && std::fabs(pcm[onset]) < 0.01f) ++onset;
  EXPECT_GE(onset, static_cast<size_t>(2.25 * kRate));
  EXPECT_LE(onset, static_cast<size_t>(2.25 * kRate) + 1024);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

// A data byte with no status byte of its own, after each kind of event, through the public calls:
// the song's stated length, and when it sounds and when it is silent. After a meta event the byte is
// the next meta's type, after a system exclusive message the next one's length, after a note-on
// another note-on; after a system message without data, or before any status, it stands alone.
struct RunningStatusCase {
  const char* file;
  double seconds;  // the stated length: to the scan's first ten-tick step at or after the end
  std::vector<std::pair<double, double>> sounding;
  std::vector<std::pair<double, double>> silent;
};

TEST_F(MidiCodecTest, ADataByteCarriesOnTheStatusOfTheEventBeforeIt) {
  // Note 60 sounds from 0 to 0.5 s in every song and falls quiet about 143 ms after its release.
  const RunningStatusCase cases[] = {
      // "2F 00" ends the track at 1.0 s (tick 192, read at tick 200): the note after it never plays.
      {"running_after_meta.mid", 200 / 192.0, {{0.05, 0.45}}, {{0.7, 2.5}}},
      // A tempo of 240 BPM from 0.5 s: note 64 from 0.75 s to 1.0 s.
      {"running_meta_tempo.mid", 1.0, {{0.05, 0.45}, {0.77, 0.98}}, {{0.66, 0.74}, {1.2, 2.5}}},
      // One more system exclusive message: note 64 from 1.0 s to 1.5 s.
      {"running_after_sysex.mid", 1.5, {{0.05, 0.45}, {1.02, 1.48}}, {{0.7, 0.98}, {1.7, 2.5}}},
      // These end at 0.5 s (tick 96, read at tick 100).
      {"running_channel.mid", 100 / 192.0, {{0.05, 0.45}}, {{0.7, 2.5}}},
      {"running_after_clock.mid", 100 / 192.0, {{0.05, 0.45}}, {{0.7, 2.5}}},
      {"running_before_status.mid", 100 / 192.0, {{0.05, 0.45}}, {{0.7, 2.5}}},
  };
  const std::string collection = kFolder + "tones.dls";
  for (const RunningStatusCase& c : cases) {
    SCOPED_TRACE(c.file);
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.dlsname = collection.c_str();
    TUNE::Sound* sound = nullptr;
    ASSERT_EQ(TUNE_System_CreateSound(mHandle, (kFolder + c.file).c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY,
                                      &info, &sound),
              TUNE_OK);
    unsigned length = 0;
    ASSERT_EQ(TUNE_Sound_GetLength(sound, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_NEAR(static_cast<double>(length) / kRate, c.seconds, 0.02);
    // Read on past the end: a stray note would sound there.
    std::vector<float> data(static_cast<size_t>(2.5 * kRate) * 2);
    unsigned got = 0;
    EXPECT_EQ(TUNE_Sound_ReadData(sound, data.data(), static_cast<unsigned>(data.size() * sizeof(float)), &got),
              TUNE_OK);
    ASSERT_EQ(got, data.size() * sizeof(float));
    std::vector<float> pcm(data.size() / 2);
    for (size_t i = 0; i < pcm.size(); ++i) pcm[i] = data[2 * i] + data[2 * i + 1];
    const auto at = [](double seconds) { return static_cast<size_t>(seconds * kRate); };
    for (const auto& [from, to] : c.sounding) {
      EXPECT_GT(peak(pcm, at(from), at(to)), 0.05f) << "silent from " << from << " s to " << to << " s";
    }
    for (const auto& [from, to] : c.silent) {
      EXPECT_LT(peak(pcm, at(from), at(to)), 1e-4f) << "sounding from " << from << " s to " << to << " s";
    }
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

// Mono of `frames` frames of a song opened with the collection and read through the public calls.
std::vector<float> renderThroughPublicCalls(TUNE::System* system, const std::string& name, size_t frames,
                                            unsigned granularity = 0, const std::string& dls = "tones.dls") {
  const std::string collection = kFolder + dls;
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.dlsname = collection.c_str();
  info.minmidigranularity = granularity;
  TUNE::Sound* sound = nullptr;
  EXPECT_EQ(TUNE_System_CreateSound(system, (kFolder + name).c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY, &info,
                                    &sound),
            TUNE_OK);
  std::vector<float> mono(frames);
  if (!sound) return mono;
  std::vector<float> data(frames * 2);
  unsigned got = 0;
  EXPECT_EQ(TUNE_Sound_ReadData(sound, data.data(), static_cast<unsigned>(data.size() * sizeof(float)), &got),
            TUNE_OK);
  for (size_t i = 0; i < frames; ++i) mono[i] = data[2 * i] + data[2 * i + 1];
  EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  return mono;
}

// A note is released by its note off and by a note-on of velocity 0 alike, also after the channel
// changed to a program the collection lacks: it sounds to 0.5 s and is silent well before the
// song's end at 1.5 s.
class MidiNoteEndTest : public MidiCodecTest, public ::testing::WithParamInterface<const char*> {};

TEST_P(MidiNoteEndTest, TheNoteIsReleasedWhateverTheProgramIsNow) {
  const std::vector<float> pcm = renderThroughPublicCalls(mHandle, GetParam(), static_cast<size_t>(1.5 * kRate));
  EXPECT_GT(peak(pcm, static_cast<size_t>(0.05 * kRate), static_cast<size_t>(0.45 * kRate)), 0.05f);
  EXPECT_LT(peak(pcm, static_cast<size_t>(1.0 * kRate), pcm.size()), 1e-4f);
}

INSTANTIATE_TEST_SUITE_P(Endings, MidiNoteEndTest,
                         ::testing::Values("off_after_program.mid", "velocity0_after_program.mid"),
                         [](const auto& info) {
                           const std::string name = info.param;
                           return name.substr(0, name.find('.'));
                         });

// An envelope's sustain level of 0x8000000 sustains at nothing, while the note is still held: the
// volume envelope's note falls silent once its decay of about 116 ms is over, and the pitch
// envelope's octave up comes back to the sine's own 441 Hz. An instrument's own articulation,
// after its regions in the file, is the one its notes take: the region's full sustain is not.
TEST_F(MidiCodecTest, ASustainLevelOfNoSustainHoldsTheEnvelopeAtItsEnd) {
  const struct {
    const char* song;
    bool heard;  // after the decay, at the sine's own pitch
  } kCases[] = {{"held_fade.mid", false}, {"held_bend.mid", true}, {"held_layered.mid", false}};
  const size_t from = static_cast<size_t>(0.3 * kRate), to = static_cast<size_t>(0.9 * kRate);
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.song);
    const std::vector<float> pcm = renderThroughPublicCalls(mHandle, c.song, kRate, 0, "envelopes.dls");
    EXPECT_GT(peak(pcm, 0, 2000), 0.05f);
    if (c.heard) {
      EXPECT_GT(peak(pcm, from, to), 0.05f);
      EXPECT_NEAR(frequency(pcm, from, to), 441.0, 441.0 * 0.005);
    } else {
      EXPECT_LT(peak(pcm, from, to), 1e-4f);
    }
  }
}

// The creation info's minimum MIDI granularity is the fewest samples between two event updates: the
// note at tick 50 (11,484 samples at 120 BPM, 229.7 samples a tick) sounds from the first update at
// or after it: of 512 samples by default, of the granularity given, and of one tick's 230 samples
// when that is more than the granularity.
TEST_F(MidiCodecTest, EventsAreTakenAtUpdatesOfTheMinimumGranularity) {
  const struct {
    unsigned granularity;
    size_t onset;
  } kCases[] = {{0, 23 * 512}, {4410, 3 * 4410}, {100, 50 * 230}};
  for (const auto& c : kCases) {
    SCOPED_TRACE("granularity " + std::to_string(c.granularity));
    const std::vector<float> pcm = renderThroughPublicCalls(mHandle, "late_note.mid", 20000, c.granularity);
    size_t onset = 0;
    while (onset < pcm.size() && std::fabs(pcm[onset]) < 1e-4f) ++onset;
    EXPECT_NEAR(static_cast<double>(onset), static_cast<double>(c.onset), 2.0);
  }
}

// The length a song states, through the public calls: the scan's clock moves ten ticks at a time at
// the tempo of each step's start, and the song ends at the step in which its last track ends. Ends
// and tempo changes off a step count from the next one. The samples are the clock's, truncated.
TEST_F(MidiCodecTest, TheLengthCountsTheScansStepsOfTenTicks) {
  const struct {
    const char* file;
    uint64_t microseconds96;  // the clock in microseconds, times the division (96)
  } cases[] = {
      {"end_960.mid", 960ull * 500000},                      // 220,500 samples
      {"end_965.mid", 970ull * 500000},                      // 222,796.875
      {"tempo_at_5.mid", 10ull * 500000 + 950ull * 250000},  // 111,398.4375
      {"tempo_at_10.mid", 10ull * 500000 + 950ull * 250000},
      {"two_tracks.mid", 1010ull * 500000},  // 231,984.375
  };
  const std::string collection = kFolder + "tones.dls";
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.dlsname = collection.c_str();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    TUNE::Sound* sound = nullptr;
    const std::string path = AL_IN_BUILD("fixtures/sound_midi_lengths/") + std::string(c.file);
    ASSERT_EQ(
        TUNE_System_CreateSound(mHandle, path.c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY, &info, &sound),
        TUNE_OK);
    unsigned length = 0;
    ASSERT_EQ(TUNE_Sound_GetLength(sound, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_EQ(length, c.microseconds96 * kRate / (96ull * 1000000)) << "the clock's samples, truncated";
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

// The sound's own seek lands on the sample asked for, inside an update too: after it, the note at
// tick 50 (the update from sample 11,776 on) sounds as far into the read as it lies past the place,
// seeked forward from the start, forward after a read and back after one.
TEST_F(MidiCodecTest, ASeekLandsOnTheSampleItAsksFor) {
  constexpr size_t kOnset = 23 * 512;
  const struct {
    size_t readFirst;
    unsigned position;
  } kSeeks[] = {{0, kOnset - 100}, {0, 5000}, {3000, kOnset - 1}, {20000, 11000}, {20000, 0}};
  const std::string collection = kFolder + "tones.dls";
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.dlsname = collection.c_str();
  for (const auto& seek : kSeeks) {
    SCOPED_TRACE("after " + std::to_string(seek.readFirst) + " to " + std::to_string(seek.position));
    TUNE::Sound* sound = nullptr;
    ASSERT_EQ(TUNE_System_CreateSound(mHandle, (kFolder + "late_note.mid").c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY,
                                      &info, &sound),
              TUNE_OK);
    std::vector<float> data(2 * 20000);
    unsigned got = 0;
    if (seek.readFirst) {
      ASSERT_EQ(TUNE_Sound_ReadData(sound, data.data(), static_cast<unsigned>(seek.readFirst * 2 * sizeof(float)),
                                    &got),
                TUNE_OK);
    }
    ASSERT_EQ(TUNE_Sound_SeekData(sound, seek.position), TUNE_OK);
    ASSERT_EQ(TUNE_Sound_ReadData(sound, data.data(), static_cast<unsigned>(data.size() * sizeof(float)), &got),
              TUNE_OK);
    size_t onset = 0;
    while (onset < data.size() / 2 && std::fabs(data[2 * onset] + data[2 * onset + 1]) < 1e-4f) ++onset;
    EXPECT_NEAR(static_cast<double>(onset), static_cast<double>(kOnset - seek.position), 2.0);
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

TEST_F(MidiCodecTest, SeekingBackReplaysAndChannelVolumeSilences) {
  SoundI* sound = nullptr;
  ASSERT_EQ(open("tempo_map.mid", &sound), TUNE_OK);
  const std::vector<float> first = render(sound, 4096);
  EXPECT_NE(first[1], 0.0f);  // the first note sounds from the first sample on
  ASSERT_EQ(sound->seekData(0), TUNE_OK);
  const std::vector<float> again = render(sound, 4096);
  EXPECT_EQ(first, again);

  EXPECT_EQ(sound->setMusicChannelVolume(16, 0.5f), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(sound->setMusicChannelVolume(0, 1.5f), TUNE_ERR_INVALID_PARAM);
  ASSERT_EQ(sound->setMusicChannelVolume(0, 0.0f), TUNE_OK);
  float volume = 1;
  ASSERT_EQ(sound->getMusicChannelVolume(0, &volume), TUNE_OK);
  EXPECT_EQ(volume, 0.0f);
  const std::vector<float> quiet = render(sound, 4096);
  EXPECT_LT(peak(quiet, 1024, quiet.size()), 1e-4f);
  ASSERT_EQ(sound->setMusicSpeed(2.0f), TUNE_OK);
  float speed = 0;
  ASSERT_EQ(sound->getMusicSpeed(&speed), TUNE_OK);
  EXPECT_EQ(speed, 2.0f);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

TEST_F(MidiCodecTest, SongsNamingOneCollectionShareItAndTheLastCloseFreesIt) {
  const int before = TUNE::CodecMIDI::loadedCollections();
  SoundI* first = nullptr;
  SoundI* second = nullptr;
  ASSERT_EQ(open("release.mid", &first), TUNE_OK);
  ASSERT_EQ(open("sustain.mid", &second), TUNE_OK);
  EXPECT_EQ(TUNE::CodecMIDI::loadedCollections(), before + 1);
  EXPECT_EQ(first->release(), TUNE_OK);
  EXPECT_EQ(TUNE::CodecMIDI::loadedCollections(), before + 1);
  render(second, 4096);
  EXPECT_EQ(second->release(), TUNE_OK);
  EXPECT_EQ(TUNE::CodecMIDI::loadedCollections(), before);
}

// A song loads only the waves its programs play: a song of the sine leaves the collection's 1 MB
// wave on disk; a second song over the same collection, which plays it, loads it then and plays it.
TEST_F(MidiCodecTest, ASongLoadsOnlyTheWavesItPlays) {
  const std::string collection = kFolder + "large.dls";
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.dlsname = collection.c_str();
  unsigned before = 0, after = 0;
  ASSERT_EQ(TUNE_Memory_GetStats(&before, nullptr, 0), TUNE_OK);
  TUNE::Sound* sine = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, (kFolder + "tempo_map.mid").c_str(), 0, &info, &sine), TUNE_OK);
  ASSERT_EQ(TUNE_Memory_GetStats(&after, nullptr, 0), TUNE_OK);
  EXPECT_LT(after - before, 500000u);

  TUNE::Sound* pad = nullptr;
  ASSERT_EQ(TUNE_System_CreateSound(mHandle, (kFolder + "pad.mid").c_str(), TUNE_OPENONLY, &info, &pad), TUNE_OK);
  unsigned loaded = 0;
  ASSERT_EQ(TUNE_Memory_GetStats(&loaded, nullptr, 0), TUNE_OK);
  EXPECT_GT(loaded, after + 1000000u);
  SoundI* song = nullptr;
  ASSERT_EQ(SoundI::validate(pad, &song), TUNE_OK);
  const std::vector<float> pcm = render(song, kRate / 4);
  // The 200-sample cycle at unity: 220.5 Hz.
  EXPECT_NEAR(frequency(pcm, 2000, pcm.size()), 220.5, 220.5 * 0.005);
  EXPECT_EQ(TUNE_Sound_Release(pad), TUNE_OK);
  EXPECT_EQ(TUNE_Sound_Release(sine), TUNE_OK);
  EXPECT_EQ(TUNE::CodecMIDI::loadedCollections(), 0);
}

TEST_F(MidiCodecTest, BrokenSongsAndMissingCollectionsAreRefused) {
  SoundI* sound = nullptr;
  EXPECT_EQ(open("division0.mid", &sound), TUNE_ERR_FILE_BAD);
  EXPECT_EQ(open("tempo0.mid", &sound), TUNE_ERR_FILE_BAD);
  EXPECT_EQ(open("release.mid", &sound, "missing.dls"), TUNE_ERR_PLUGIN_RESOURCE);
  EXPECT_EQ(TUNE::CodecMIDI::loadedCollections(), 0);
}

}  // namespace
