// A stream turns at the end of a loop region inside its file back to the region's start, as the
// same file decoded into memory plays it: counted once (round twice, then on past the loop's end),
// twice, and forever. Rows: every kind of stream, from its file and from memory: WAV (PCM and IMA
// ADPCM), AIFF, FLAC, Ogg Vorbis, raw data, a bank's sample, the platform decoder's MP3, MPEG files
// of the MPEG codec (one bit rate with an "Info" header frame and without a header frame, whose
// length is an estimate; variable bit rate with and without a "Xing" frame; layer II), with accurate
// time and without, and the MOD, S3M, XM, IT and MIDI songs. Each row plays the stream with its
// loop and the decoded sound straight through the public calls on the WAV writer at the file's own
// rate (every frame goes out unchanged), and the stream's frames must be the straight play's in the
// order the loop takes them. A variable bit rate file seeks by an estimate without accurate time
// (docs/sound.md): its loop is held with accurate time only.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sound/codecs/tune_codec_mpeg.h"
#include "sound/codecs/tune_tracker_song.h"
#include "sound/core/tune.h"
#include "sound/core/tune_sound_types.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"

namespace tunetest {
namespace {

using TUNE::Channel;
using TUNE::Sound;

constexpr int kRate = 24000;  // of every file, and of the mixer
constexpr int kBlock = 1024;  // frames the WAV writer mixes per update
const std::string kFixtures = AL_IN_BUILD("fixtures/");
constexpr int kMpeg = TUNE::TUNE_SOUND_TYPE_MPEG;
constexpr unsigned kAccurate = TUNE::CodecMpeg::kModeAccurateTime;
// Songs are measured at open: they have a length to place a loop in.
constexpr unsigned kMeasured = TUNE::TrackerSong::kModeAccurateLength;
constexpr uint32_t kRow = 2880;  // frames of a row of the module songs
constexpr uint32_t kTail = 2000;  // frames played past the loop once its count is spent

struct Kind {
  const char* name;
  const char* path;  // under the fixture folder
  bool accurate = false;  // an MPEG file opened with accurate time (the decoded sound as well)
  int soundType = 0;      // only the codecs of this type, when not 0
  bool song = false;      // measured at open (the decoded sound: rendered whole)
  // The loop region. Past the frames a seek of an MPEG file decodes ahead; a song's at places where
  // it is the same however it got there (its voices silent: a song is run to a place, its notes
  // begun unheard).
  uint32_t loopStart = 6000;
  uint32_t loopEnd = 10800;
  const char* dls = nullptr;
  bool raw = false;   // 16-bit stereo without a header
  bool bank = false;  // the bank's first sample
};

enum class Source { kFile, kMemory };

struct Row {
  Kind kind;
  Source source;
  int count;  // the loop count; -1 forever
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.kind.name;
}

const Kind kKinds[] = {
    {.name = "Wav", .path = "sound_positions/stream_24k.wav"},
    {.name = "Ima", .path = "sound_positions/ima_24k.wav"},
    {.name = "Aiff", .path = "sound_positions/stream_24k.aiff"},
    {.name = "Flac", .path = "sound_positions/stream_24k.flac"},
    {.name = "Ogg", .path = "sound_positions/stream_24k.ogg"},
    {.name = "Raw", .path = "sound_play_paths/pattern.raw", .raw = true},
    {.name = "Bank", .path = "sound_play_paths/bank_stream.tsb", .bank = true},
    {.name = "PlatformMp3", .path = "sound_play_paths/cbr_info.mp3"},
    {.name = "Mp3Info", .path = "sound_play_paths/cbr_info.mp3", .soundType = kMpeg},
    {.name = "Mp3InfoAccurate", .path = "sound_play_paths/cbr_info.mp3", .accurate = true, .soundType = kMpeg},
    {.name = "Mp3Bare", .path = "sound_play_paths/cbr_bare.mp3", .soundType = kMpeg},
    {.name = "Mp3BareAccurate", .path = "sound_play_paths/cbr_bare.mp3", .accurate = true, .soundType = kMpeg},
    {.name = "Mp3XingAccurate", .path = "mpeg_audio/l3_24000_vbr.mp3", .accurate = true, .soundType = kMpeg},
    {.name = "Mp3VbrBareAccurate", .path = "sound_play_paths/vbr_bare.mp3", .accurate = true, .soundType = kMpeg},
    {.name = "Mp2", .path = "mpeg_audio/l2_24000_joint.mp2", .soundType = kMpeg},
    {.name = "Mp2Accurate", .path = "mpeg_audio/l2_24000_joint.mp2", .accurate = true, .soundType = kMpeg},
    {.name = "Mod", .path = "sound_positions/notes.mod", .song = true, .loopStart = 4 * kRow, .loopEnd = 6 * kRow},
    {.name = "S3m", .path = "sound_positions/notes.s3m", .song = true, .loopStart = 4 * kRow, .loopEnd = 6 * kRow},
    {.name = "Xm", .path = "sound_positions/notes.xm", .song = true, .loopStart = 4 * kRow, .loopEnd = 6 * kRow},
    {.name = "It", .path = "sound_positions/notes.it", .song = true, .loopStart = 4 * kRow, .loopEnd = 6 * kRow},
    // 0.75 s into the song (silent), and on into the note at 1 s.
    {.name = "Midi",
     .path = "sound_positions/notes.mid",
     .song = true,
     .loopStart = 18000,
     .loopEnd = 26000,
     .dls = "sound_positions/notes.dls"},
};

std::vector<Row> rows() {
  std::vector<Row> all;
  for (const Kind& kind : kKinds) {
    for (const Source source : {Source::kFile, Source::kMemory}) {
      for (const int count : {1, 2, -1}) all.push_back({kind, source, count});
    }
  }
  return all;
}

class StreamLoopTest : public WavWriterTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    WavWriterTest::SetUp();
    mSystem->mOutputRate = kRate;
    ASSERT_EQ(TUNE_System_Init(mHandle, 32, TUNE_INIT_STREAMS_IN_UPDATE, mOutputPath.data()), TUNE_OK);
  }
  void update(int blocks) {
    for (int i = 0; i < blocks; ++i) {
      mClock.advanceUs(1000000ull * kBlock / kRate);
      ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    }
  }
  // The row's stream with its loop, or (`decoded`) the same file decoded into memory, looping not
  // at all.
  Sound* create(bool decoded) {
    const Row& row = GetParam();
    const Kind& kind = row.kind;
    const std::string path = kFixtures + kind.path;
    const std::string dls = kind.dls ? kFixtures + kind.dls : std::string();
    TUNE_CREATESOUNDEXINFO info = onlyCodec(kind.soundType);
    if (kind.dls) info.dlsname = dls.c_str();
    if (kind.raw) {
      info.numchannels = 2;
      info.defaultfrequency = kRate;
      info.format = TUNE::TUNE_SOUND_FORMAT_PCM16;
    }
    unsigned mode = decoded ? unsigned{TUNE_LOOP_OFF} : unsigned{TUNE_LOOP_NORMAL};
    if (kind.accurate) mode |= kAccurate;
    if (kind.song) mode |= decoded ? unsigned{TUNE_DECODED_SAMPLE} : kMeasured;
    if (kind.raw) mode |= TUNE_OPENRAWDATA;
    const char* name = path.c_str();
    if (row.source == Source::kMemory) {
      mMemory.push_back(readWholeFile(path));
      info.length = static_cast<unsigned>(mMemory.back().size());
      name = reinterpret_cast<const char*>(mMemory.back().data());
      mode |= TUNE_OPENFROMMEMORY;
    }
    Sound* sound = nullptr;
    auto make = decoded ? TUNE_System_CreateSound : TUNE_System_CreateStream;
    EXPECT_EQ(make(mHandle, name, mode, &info, &sound), TUNE_OK);
    if (!sound) return nullptr;
    if (kind.bank) {
      Sound* first = nullptr;
      EXPECT_EQ(TUNE_Sound_GetSubSound(sound, 0, &first), TUNE_OK);
      sound = first;
    }
    // No public call sets loop points or a loop count (a game's come with its files).
    TUNE::SoundI* internal = nullptr;
    if (!decoded && sound && TUNE::SoundI::validate(sound, &internal) == TUNE_OK) {
      EXPECT_EQ(internal->setLoopPoints(kind.loopStart, TUNE_TIMEUNIT_PCM, kind.loopEnd - 1, TUNE_TIMEUNIT_PCM),
                TUNE_OK);
      EXPECT_EQ(internal->setLoopCount(row.count), TUNE_OK);
    }
    return sound;
  }
  // Plays the sound for `blocks` mix blocks from a block of its own.
  void play(Sound* sound, int blocks) {
    Channel* channel = nullptr;
    ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
    update(blocks);
    TUNE_Channel_Stop(channel);  // 36 when the sound has ended
    update(1);
  }
  // Frames the looped play is held to: the rounds its count gives (three of an endless loop), and
  // past the loop's end once the count is spent.
  long frames() const {
    const Kind& kind = GetParam().kind;
    const int count = GetParam().count;
    const long round = static_cast<long>(kind.loopEnd) - kind.loopStart;
    return kind.loopEnd + (count < 0 ? 3 : count) * round + (count < 0 ? 0 : kTail);
  }
  // The frame of the straight play that the looped play has at frame `at`.
  long straightFrame(long at) const {
    const Kind& kind = GetParam().kind;
    const int count = GetParam().count;
    const long start = kind.loopStart;
    const long end = kind.loopEnd;
    if (at < end) return at;
    const long round = end - start;
    const long past = at - end;
    if (count < 0 || past < count * round) return start + past % round;
    return end + past - count * round;
  }

  std::vector<std::vector<uint8_t>> mMemory;  // the files opened from memory, held while they play
  TestClock mClock{TestClock::Mode::kAutomatic};
};

TEST_P(StreamLoopTest, TurnsAtTheLoopEndAsTheDecodedSoundDoes) {
  Sound* straight = create(true);
  Sound* looped = create(false);
  ASSERT_NE(straight, nullptr);
  ASSERT_NE(looped, nullptr);
  uint32_t length = 0;
  ASSERT_EQ(TUNE_Sound_GetLength(straight, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
  ASSERT_GT(length, GetParam().kind.loopEnd + kTail) << "the file is shorter than the row needs";
  const long held = frames();
  const int blocks = static_cast<int>(held / kBlock) + 2;
  play(straight, blocks);
  play(looped, blocks);
  const std::vector<int16_t> out = output();
  const size_t span = static_cast<size_t>(blocks + 1) * kBlock * 2;
  ASSERT_GE(out.size(), 2 * span);
  long wrong = -1;
  for (long frame = 0; frame < held && wrong < 0; ++frame) {
    const size_t at = span + 2 * static_cast<size_t>(frame);
    const size_t from = 2 * static_cast<size_t>(straightFrame(frame));
    if (out[at] != out[from] || out[at + 1] != out[from + 1]) wrong = frame;
  }
  EXPECT_EQ(wrong, -1) << "frame " << wrong << " of " << held << " (the straight play's frame "
                       << (wrong < 0 ? 0 : straightFrame(wrong)) << ")";
}

INSTANTIATE_TEST_SUITE_P(Rows, StreamLoopTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           const Row& row = info.param;
                           return std::string(row.kind.name) + (row.source == Source::kFile ? "File" : "Memory") +
                                  (row.count < 0 ? std::string("Forever") : "Count" + std::to_string(row.count));
                         });

}  // namespace
}  // namespace tunetest
