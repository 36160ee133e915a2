// The MIDI song over the generated collection, watched through a host that records what the voices
// ask of their real channels: the length from the tempo map, note onsets, pitch across the keys,
// key-group cuts, voice stealing, dropped notes without a real channel, the sustain pedal, release
// decay, velocity and controllers, and the files that are refused.
#include "sound/codecs/tune_midi_song.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

#include "tests/sound/codecs/midi_test_support.h"

namespace {

using TUNE::MidiSong;
using TUNE::MidiVoice;
using miditest::MemorySource;

constexpr int kRate = 44100;
constexpr uint32_t kUpdate = 512;

struct Slot {
  bool used = false;
  bool paused = true;
  int note = -1;
  float volume = 0, frequency = 0, pan = 0;
};

struct Event {
  uint64_t at;
  int note;
  bool start;
};

class RecordingHost : public TUNE::MidiVoiceHost, public TUNE::MidiSongListener {
 public:
  explicit RecordingHost(size_t channels) : slots(channels) {}

  bool allocate(MidiVoice& voice) override {
    for (size_t i = 0; i < slots.size(); ++i) {
      if (!slots[i].used) {
        slots[i] = Slot{};
        slots[i].used = true;
        voice.slot = static_cast<int>(i);
        return true;
      }
    }
    return false;
  }
  TUNE_RESULT play(MidiVoice& voice) override {
    EXPECT_GE(voice.slot, 0);
    slot(voice).note = voice.note;
    events.push_back({*position, voice.note, true});
    return TUNE_OK;
  }
  void setPaused(MidiVoice& voice, bool paused) override { slot(voice).paused = paused; }
  void setVolume(MidiVoice& voice, float volume) override { slot(voice).volume = volume; }
  void setFrequency(MidiVoice& voice, float frequency) override {
    slot(voice).frequency = frequency;
    if (!firstFrequency.count(voice.note)) firstFrequency[voice.note] = frequency;
  }
  void setPan(MidiVoice& voice, float pan) override { slot(voice).pan = pan; }
  float volume(MidiVoice& voice) override { return slot(voice).volume; }
  bool isPlaying(MidiVoice& voice) override { return slot(voice).used; }
  void stop(MidiVoice& voice) override {
    events.push_back({*position, slot(voice).note, false});
    slot(voice) = Slot{};
  }
  float defaultFrequency(uint32_t wave) override { return wave == 0 ? 44100.0f : 22050.0f; }
  void tag(const char* name, const void* data, uint32_t bytes, bool text) override {
    if (!text && bytes == 4) tags[name] = *static_cast<const int32_t*>(data);
  }
  void waveNeeded(uint32_t wave) override { needed[wave] = true; }

  Slot& slot(MidiVoice& voice) {
    EXPECT_GE(voice.slot, 0);
    EXPECT_LT(voice.slot, static_cast<int>(slots.size()));
    return slots[static_cast<size_t>(voice.slot)];
  }
  // The playing slot of a note, or null.
  const Slot* playing(int note) const {
    for (const Slot& s : slots) {
      if (s.used && s.note == note) return &s;
    }
    return nullptr;
  }
  // Sample position of the n-th start or stop of a note, or -1.
  int64_t when(int note, bool start, int nth = 0) const {
    for (const Event& e : events) {
      if (e.note == note && e.start == start && nth-- == 0) return static_cast<int64_t>(e.at);
    }
    return -1;
  }

  std::vector<Slot> slots;
  std::vector<Event> events;
  std::map<int, float> firstFrequency;
  std::map<std::string, int32_t> tags;
  std::map<uint32_t, bool> needed;
  const uint64_t* position = nullptr;
};

// One song over the collection; runs updates while recording.
struct Player {
  explicit Player(size_t realChannels = 32) : host(realChannels) {}

  TUNE_RESULT open(const std::string& name, int voices = 32, const std::string& collection = "tones.dls") {
    dlsFile.bytes = miditest::fixture(collection);
    EXPECT_EQ(dls.read(dlsFile.source()), TUNE_OK);
    midiFile.bytes = miditest::fixture(name + ".mid");
    EXPECT_FALSE(midiFile.bytes.empty());
    TUNE_RESULT result = song.load(midiFile.source());
    if (result != TUNE_OK) return result;
    result = song.prepare(&dls, &host, &host, voices, kRate, kUpdate);
    if (result != TUNE_OK) return result;
    return song.scan(&length);
  }
  void runUntil(uint64_t sample) {
    host.position = &position;
    while (song.pcmPosition() < sample) {
      position = song.pcmPosition();
      song.update();
    }
  }
  uint64_t seconds(double s) const { return static_cast<uint64_t>(s * kRate); }

  MemorySource dlsFile, midiFile;
  TUNE::DlsCollection dls;
  RecordingHost host;
  MidiSong song;
  uint32_t length = 0;
  uint64_t position = 0;
};

TEST(MidiSongTest, LengthAndOnsetsFollowTheTempoMap) {
  Player p;
  ASSERT_EQ(p.open("tempo_map"), TUNE_OK);
  // 4 beats at 120 BPM and 4 at 240 BPM, scanned in steps of ten ticks: the tempo changes at tick
  // 390, the song ends at tick 770.
  EXPECT_NEAR(static_cast<double>(p.length), (390 * 500000.0 + 380 * 250000.0) / 96 / 1e6 * kRate, 1.0);
  EXPECT_EQ(p.host.tags["Number of channels"], 1);
  EXPECT_TRUE(p.host.needed[0]);
  EXPECT_FALSE(p.host.needed[1]);
  p.runUntil(p.length);
  EXPECT_EQ(p.host.when(60, true, 0), 0);
  // Tick 480: 2 s plus a quarter of the faster tempo; events fall on update boundaries, and the
  // tempo change itself waits for one.
  EXPECT_NEAR(static_cast<double>(p.host.when(60, true, 1)), 2.25 * kRate, 2.0 * kUpdate);
  EXPECT_NEAR(static_cast<double>(p.host.when(60, false, 0)), 0.5 * kRate + 50e-3 * kRate, 0.3 * kRate);
}

TEST(MidiSongTest, PitchIsWithinOneCentAcrossTheKeyRange) {
  Player p;
  ASSERT_EQ(p.open("scale"), TUNE_OK);
  p.runUntil(p.length);
  ASSERT_EQ(p.host.firstFrequency.size(), 128u);
  for (const auto& [note, frequency] : p.host.firstFrequency) {
    const double expected = 44100.0 * std::pow(2.0, (note - 60) / 12.0);
    EXPECT_NEAR(1200.0 * std::log2(frequency / expected), 0.0, 1.0) << note;
  }
}

// The pitch wheel's value is its first data byte plus 128 times its second less 64, and it bends a
// channel's notes by value / 8192 of the channel's bend range: two semitones until registered
// parameter 0 sets it (controller 6 in semitones, 38 in 256ths of one; another registered
// parameter leaves it alone). A bend reaches a note already sounding. Read while the notes are held.
TEST(MidiSongTest, ThePitchWheelBendsByItsValueOverTheChannelsRange) {
  Player p;
  ASSERT_EQ(p.open("pitch_wheel"), TUNE_OK);
  p.runUntil(p.seconds(0.4));
  const struct {
    int note;
    double cents;  // the bend
  } kRows[] = {
      {60, 0.0},                         // no wheel
      {62, -8192.0 / 8192 * 200},        // 0 0
      {64, 8191.0 / 8192 * 200},         // 127 127
      {65, 1040.0 / 8192 * 200},         // 16 72: 16 + 8 * 128
      {67, 4096.0 / 8192 * 1200},        // 0 96 over 12 semitones
      {69, -8192.0 / 8192 * 125},        // 0 0 over 1 + 64/256 semitones
      {71, 4096.0 / 8192 * 200},         // 0 96, the range untouched by parameter 1
      {72, -4096.0 / 8192 * 200},        // 0 32, while the note sounds
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.note);
    const auto* slot = p.host.playing(row.note);
    ASSERT_NE(slot, nullptr);
    const double expected = 44100.0 * std::pow(2.0, ((row.note - 60) * 100.0 + row.cents) / 1200.0);
    EXPECT_NEAR(1200.0 * std::log2(slot->frequency / expected), 0.0, 0.005);  // cents
  }
}

TEST(MidiSongTest, KeyGroupCutsTheOtherVoiceAndRegionTuningApplies) {
  Player p;
  ASSERT_EQ(p.open("keygroup"), TUNE_OK);
  p.runUntil(p.length);
  const int64_t second = p.host.when(70, true);
  ASSERT_GT(second, 0);
  EXPECT_EQ(p.host.when(40, false), second);  // cut at once, no release
  // The upper region's own "wsmp" puts its unity note at 67.
  EXPECT_NEAR(1200.0 * std::log2(p.host.firstFrequency[70] / (44100.0 * std::pow(2.0, 3 / 12.0))), 0.0, 1.0);
  EXPECT_NEAR(1200.0 * std::log2(p.host.firstFrequency[40] / (44100.0 * std::pow(2.0, -20 / 12.0))), 0.0, 1.0);
}

// A key group cuts the voices of its group on its channel, whichever instrument played them; a
// voice of another group, or of the same group on another channel, plays on.
TEST(MidiSongTest, AKeyGroupCutsItsGroupAcrossInstrumentsOnItsChannel) {
  Player p;
  ASSERT_EQ(p.open("keygroup_programs", 32, "groups.dls"), TUNE_OK);
  p.runUntil(p.seconds(1.2));
  const int64_t cut = p.host.when(70, true);
  ASSERT_GT(cut, 0);
  EXPECT_EQ(p.host.when(40, false), cut);
  EXPECT_EQ(p.host.when(45, false), -1);
  EXPECT_EQ(p.host.when(50, false), -1);
  EXPECT_NE(p.host.playing(45), nullptr);
  EXPECT_NE(p.host.playing(50), nullptr);
}

// With no voice free a voice is stolen: the quietest of those releasing, else, with none
// releasing, the quietest of all, whatever its channel.
TEST(MidiSongTest, WithNoVoiceFreeTheQuietestIsStolenReleasingFirst) {
  const struct {
    const char* song;
    int voices;
    int stolen;
    std::vector<int> kept;
  } table[] = {
      // The louder note 60 is released at 0.5 s and still sounding when 67 comes at 0.52 s: it goes
      // rather than the quieter held 64.
      {"steal", 2, 60, {64}},
      // Three held, the quietest (64, velocity 40) on channel 1, when 67 comes on channel 0.
      {"steal_held", 3, 64, {60, 62}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.song);
    Player p;
    ASSERT_EQ(p.open(row.song, row.voices), TUNE_OK);
    p.runUntil(p.seconds(0.6));
    const int64_t started = p.host.when(67, true);
    ASSERT_GT(started, 0);
    EXPECT_EQ(p.host.when(row.stolen, false), started);
    for (int note : row.kept) {
      EXPECT_EQ(p.host.when(note, false), -1) << note;
      EXPECT_NE(p.host.playing(note), nullptr) << note;
    }
    EXPECT_NE(p.host.playing(67), nullptr);
  }
}

TEST(MidiSongTest, WithoutAFreeRealChannelANoteIsDropped) {
  Player p(1);
  ASSERT_EQ(p.open("steal", 4), TUNE_OK);
  p.runUntil(p.seconds(0.6));
  EXPECT_EQ(p.host.when(60, true), 0);
  EXPECT_EQ(p.host.when(64, true), -1);  // no real channel: never played
  for (const Slot& s : p.host.slots) EXPECT_TRUE(!s.used || s.note == 60 || s.note == 67);
}

TEST(MidiSongTest, SustainPedalHoldsReleasedNotesUntilLifted) {
  Player p;
  ASSERT_EQ(p.open("sustain"), TUNE_OK);
  p.runUntil(p.seconds(0.4));
  ASSERT_NE(p.host.playing(60), nullptr);
  const float held = p.host.playing(60)->volume;
  EXPECT_GT(held, 0.1f);
  // The note-off came at 0.5 s; the pedal is down until 2.0 s.
  p.runUntil(p.seconds(1.9));
  ASSERT_NE(p.host.playing(60), nullptr);
  EXPECT_FLOAT_EQ(p.host.playing(60)->volume, held);
  p.runUntil(p.length);
  const int64_t stopped = p.host.when(60, false);
  ASSERT_GT(stopped, 0);
  EXPECT_GT(stopped, static_cast<int64_t>(p.seconds(2.0)));
  EXPECT_LT(stopped, static_cast<int64_t>(p.seconds(2.3)));
}

TEST(MidiSongTest, ReleaseDecaysAndStopsTheVoice) {
  Player p;
  ASSERT_EQ(p.open("release"), TUNE_OK);
  p.runUntil(p.seconds(0.45));
  ASSERT_NE(p.host.playing(60), nullptr);
  float last = p.host.playing(60)->volume;
  int falling = 0;
  while (p.host.playing(60) && p.song.pcmPosition() < p.length) {
    p.runUntil(p.song.pcmPosition() + kUpdate);
    if (const Slot* s = p.host.playing(60)) {
      EXPECT_LE(s->volume, last);
      falling += s->volume < last ? 1 : 0;
      last = s->volume;
    }
  }
  EXPECT_GT(falling, 5);
  // The 229 ms release ramp falls below -60 dB after about 143 ms.
  const double after = (static_cast<double>(p.host.when(60, false)) - 0.5 * kRate) / kRate;
  EXPECT_GT(after, 0.10);
  EXPECT_LT(after, 0.26);
}

TEST(MidiSongTest, VelocityVolumeExpressionAndPanShapeTheVoice) {
  Player p;
  ASSERT_EQ(p.open("controllers"), TUNE_OK);
  p.runUntil(p.seconds(0.4));
  ASSERT_NE(p.host.playing(60), nullptr);
  const float start = p.host.playing(60)->volume;
  EXPECT_NEAR(start, 100.0 * 100.0 / 16129.0, 1e-3);  // velocity 127, volume 100, expression 127
  EXPECT_FLOAT_EQ(p.host.playing(60)->pan, 0.0f);
  p.runUntil(p.seconds(0.9));  // volume 127
  EXPECT_NEAR(p.host.playing(60)->volume, 1.0, 1e-3);
  p.runUntil(p.seconds(1.4));  // expression 64
  EXPECT_NEAR(p.host.playing(60)->volume, 64.0 * 64.0 / 16129.0, 1e-3);
  p.runUntil(p.seconds(1.9));  // pan 0: hard left
  EXPECT_FLOAT_EQ(p.host.playing(60)->pan, -1.0f);
  p.runUntil(p.seconds(2.4));  // the same note at velocity 64 releases the first and starts again
  EXPECT_EQ(p.host.when(60, true, 1) > 0, true);
  float newest = 0;
  for (const Slot& s : p.host.slots) {
    if (s.used && s.note == 60 && s.volume > newest) newest = s.volume;
  }
  EXPECT_NEAR(newest, 64.0 * 64.0 / 16129.0 * 64.0 * 64.0 / 16129.0, 1e-3);
}

// A system exclusive message's data byte after it carries on its status as the length of another
// message, and what follows plays in step: note 60 from 0 to 0.5 s, note 64 from 1.0 to 1.5 s, and
// no other note.
TEST(MidiSongTest, ASystemExclusiveMessageIsTheRunningStatusOfTheDataByteAfterIt) {
  Player p;
  ASSERT_EQ(p.open("running_after_sysex"), TUNE_OK);
  EXPECT_NEAR(static_cast<double>(p.length) / kRate, 1.5, 0.02);
  p.runUntil(p.length + p.seconds(0.5));
  const double update = static_cast<double>(kUpdate) / kRate;
  EXPECT_EQ(p.host.when(60, true), 0);
  EXPECT_NEAR(static_cast<double>(p.host.when(64, true)) / kRate, 1.0, update);
  // Each falls quiet about 143 ms after its release.
  EXPECT_NEAR(static_cast<double>(p.host.when(60, false)) / kRate, 0.5 + 0.143, 0.03);
  EXPECT_NEAR(static_cast<double>(p.host.when(64, false)) / kRate, 1.5 + 0.143, 0.03);
  size_t starts = 0;
  for (const Event& e : p.host.events) starts += e.start ? 1 : 0;
  EXPECT_EQ(starts, 2u);
}

TEST(MidiSongTest, BrokenFilesAreRefusedAndHugeDeltasEndTheScan) {
  {
    Player p;
    EXPECT_EQ(p.open("division0"), TUNE_ERR_FILE_BAD);
  }
  {
    Player p;
    EXPECT_EQ(p.open("tempo0"), TUNE_ERR_FILE_BAD);
  }
  {
    Player p;
    ASSERT_EQ(p.open("huge_delta"), TUNE_OK);
    EXPECT_GT(p.length, static_cast<uint32_t>(3600 * kRate));
  }
  {
    // Every truncation of a file loads and scans without a fault.
    const std::vector<unsigned char> whole = miditest::fixture("controllers.mid");
    for (size_t length = 0; length < whole.size(); ++length) {
      Player p;
      p.dlsFile.bytes = miditest::fixture("tones.dls");
      ASSERT_EQ(p.dls.read(p.dlsFile.source()), TUNE_OK);
      p.midiFile.bytes.assign(whole.begin(), whole.begin() + static_cast<long>(length));
      if (p.song.load(p.midiFile.source()) != TUNE_OK) {
        EXPECT_LT(length, 14u);
        continue;
      }
      ASSERT_EQ(p.song.prepare(&p.dls, &p.host, &p.host, 4, kRate, kUpdate), TUNE_OK);
      EXPECT_EQ(p.song.scan(&p.length), TUNE_OK);
      p.runUntil(p.length);
    }
  }
}

}  // namespace
