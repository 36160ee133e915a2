// A place a sound refuses leaves it where it stood; a place past its end that it takes is its end.
// Rows, through the public calls: every codec's sound opened and read (TUNE_Sound_ReadData), sent
// by TUNE_Sound_SeekData to the first place past its end and to the last place a position can
// name, and then read on; a damaged copy (bytes written over a stretch of the file) of each codec
// that refuses a place inside it (FLAC, Ogg Vorbis, IMA ADPCM), sent there by the same call and, as
// a stream playing on a channel, by TUNE_Channel_SetPosition; and each module song playing as a
// stream, sent to a row and a pattern, which the songs refuse. A refused place must leave the reads
// (or the channel's sound) as they run without the call; a place taken past the end leaves nothing
// more to read (a MIDI song renders silence on past its end). The channel position table holds
// places past the end given to a playing channel in each unit.
// The other ways a place reaches a decoder, on damaged copies: a channel playing a compressed IMA
// ADPCM sample (decoded by a codec unit as it plays), a sentence of a bank's IMA ADPCM subsounds
// played as a stream and as a compressed sample, each sent into the damage; a loop whose start lies
// in the damage, turned at its end (a compressed sample plays to the loop's end and ends there; a
// stream sent near the loop's end meets the turn in the fill after the seek, and ends as a refill
// that fails); a compressed sample sent into the damage while its channel was virtual, heard again
// (it ends there, as reading through the damage would end it); and a subsound of a bank opened only,
// read while another subsound is sent into the damage (it reads on where it stood).
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sound/codecs/tune_tracker_song.h"
#include "sound/core/tune.h"
#include "sound/core/tune_sound_types.h"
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
constexpr unsigned kMeasured = TUNE::TrackerSong::kModeAccurateLength;
constexpr uint32_t kStood = 3000;  // frames read (or played, about) before the place is given
constexpr uint32_t kReadOn = 4096;  // frames read after it
constexpr uint32_t kFarPastTheEnd = 0xFFFFFFFFu;
constexpr unsigned kVirtualByVolume = 0x80;  // a channel of no volume moves to an emulated voice
constexpr unsigned kCompressed = TUNE_CREATECOMPRESSEDSAMPLE | TUNE_SOFTWARE_MIX;

// What a sound makes of a place past its end.
enum class PastTheEnd {
  kRefused,  // refused: it reads on where it stood
  kTaken,    // taken: nothing more is read
  kSilent,   // taken: a MIDI song renders silence on past its end
};

enum class Way {
  kSeekPastTheEnd,    // opened and read: TUNE_Sound_SeekData to the sound's length
  kSeekFarPastTheEnd,  // the same to the last place a position names
  kSeekDamaged,       // opened and read: TUNE_Sound_SeekData into the damaged stretch
  kChannelDamaged,    // playing: TUNE_Channel_SetPosition into the damaged stretch
  kChannelRow,        // a song playing as a stream: sent to row 1, and to pattern 0
  kLoopTurnDamaged,   // looping from inside the damage to past it: sent between the two
  kBecameRealDamaged,  // virtual (no volume), sent into the damage, then heard again
  kSeekBesideDamaged,  // a bank's subsound opened and read while another is sought into the damage
};

struct Kind {
  const char* name;
  const char* path;  // under the fixture folder
  // What the sound makes of the first place past its end, and of the last place a position names.
  PastTheEnd atTheEnd = PastTheEnd::kTaken;
  PastTheEnd farPastTheEnd = PastTheEnd::kTaken;
  int soundType = 0;  // only the codecs of this type, when not 0
  bool song = false;  // measured at open
  const char* dls = nullptr;
  bool raw = false;   // 16-bit stereo without a header
  bool bank = false;  // the bank's first sample
  unsigned mode = 0;  // played as a sample made with these bits, not as a stream
  bool sentence = false;  // a bank played as the sentence of its subsounds in order
};

struct Row {
  Kind kind;
  Way way;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.kind.name;
}

const Kind kWav{.name = "Wav", .path = "sound_positions/stream_24k.wav"};
const Kind kIma{.name = "Ima", .path = "sound_positions/ima_24k.wav"};
const Kind kAiff{.name = "Aiff", .path = "sound_positions/stream_24k.aiff"};
const Kind kFlac{.name = "Flac",
                 .path = "sound_positions/stream_24k.flac",
                 .atTheEnd = PastTheEnd::kRefused,
                 .farPastTheEnd = PastTheEnd::kRefused};
const Kind kOgg{.name = "Ogg", .path = "sound_positions/stream_24k.ogg", .farPastTheEnd = PastTheEnd::kRefused};
const Kind kRaw{.name = "Raw", .path = "sound_play_paths/pattern.raw", .raw = true};
const Kind kBank{.name = "Bank", .path = "sound_play_paths/bank_stream.tsb", .bank = true};
const Kind kPlatformMp3{.name = "PlatformMp3", .path = "sound_play_paths/cbr_info.mp3"};
const Kind kMp3Info{.name = "Mp3Info", .path = "sound_play_paths/cbr_info.mp3", .soundType = kMpeg};
const Kind kMp3Bare{.name = "Mp3Bare", .path = "sound_play_paths/cbr_bare.mp3", .soundType = kMpeg};
const Kind kMp3Xing{.name = "Mp3Xing", .path = "mpeg_audio/l3_24000_vbr.mp3", .soundType = kMpeg};
const Kind kMp2{.name = "Mp2", .path = "mpeg_audio/l2_24000_joint.mp2", .soundType = kMpeg};
const Kind kMod{.name = "Mod", .path = "sound_positions/notes.mod", .song = true};
const Kind kS3m{.name = "S3m", .path = "sound_positions/notes.s3m", .song = true};
const Kind kXm{.name = "Xm", .path = "sound_positions/notes.xm", .song = true};
const Kind kIt{.name = "It", .path = "sound_positions/notes.it", .song = true};
const Kind kImaCompressed{
    .name = "ImaCompressed", .path = "sound_positions/ima_24k.wav", .mode = kCompressed};
const Kind kWords{.name = "Words", .path = "sound_positions/words_24k.tsb", .bank = true};
const Kind kWordsSentence{.name = "WordsSentence", .path = "sound_positions/words_24k.tsb", .sentence = true};
const Kind kWordsCompressed{.name = "WordsCompressed",
                            .path = "sound_positions/words_24k.tsb",
                            .mode = kCompressed,
                            .sentence = true};
const Kind kMidi{.name = "Midi",
                 .path = "sound_positions/notes.mid",
                 .atTheEnd = PastTheEnd::kSilent,
                 .farPastTheEnd = PastTheEnd::kSilent,
                 .song = true,
                 .dls = "sound_positions/notes.dls"};

std::vector<Row> rows() {
  std::vector<Row> all;
  for (const Kind& kind : {kWav, kIma, kAiff, kFlac, kOgg, kRaw, kBank, kPlatformMp3, kMp3Info, kMp3Bare, kMp3Xing,
                           kMp2, kMod, kS3m, kXm, kIt, kMidi}) {
    all.push_back({kind, Way::kSeekPastTheEnd});
    all.push_back({kind, Way::kSeekFarPastTheEnd});
  }
  for (const Kind& kind : {kFlac, kOgg, kIma}) {
    all.push_back({kind, Way::kSeekDamaged});
    all.push_back({kind, Way::kChannelDamaged});
  }
  for (const Kind& kind : {kMod, kS3m, kXm, kIt}) all.push_back({kind, Way::kChannelRow});
  for (const Kind& kind : {kImaCompressed, kWordsSentence, kWordsCompressed}) {
    all.push_back({kind, Way::kChannelDamaged});
  }
  for (const Kind& kind : {kImaCompressed, kIma, kWordsSentence, kWordsCompressed}) {
    all.push_back({kind, Way::kLoopTurnDamaged});
  }
  all.push_back({kImaCompressed, Way::kBecameRealDamaged});
  all.push_back({kWords, Way::kSeekBesideDamaged});
  return all;
}

bool damaging(Way way) {
  return way == Way::kSeekDamaged || way == Way::kChannelDamaged || way == Way::kLoopTurnDamaged ||
         way == Way::kBecameRealDamaged || way == Way::kSeekBesideDamaged;
}

// Where a looping row's loop lies, and where it is sent, as parts of the sound's length: the loop
// starts inside the damage (60% to 80% of the file) and ends past it.
constexpr uint32_t kLoopStartPercent = 70;
constexpr uint32_t kLoopEndPercent = 95;
constexpr uint32_t kBeforeLoopEndPercent = 88;

class RefusedPositionTest : public WavWriterTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    WavWriterTest::SetUp();
    mSystem->mOutputRate = kRate;
    const unsigned flags = TUNE_INIT_STREAMS_IN_UPDATE | kVirtualByVolume;
    ASSERT_EQ(TUNE_System_Init(mHandle, 32, flags, mOutputPath.data()), TUNE_OK);
    const Row& row = GetParam();
    mPath = kFixtures + row.kind.path;
    if (damaging(row.way)) {
      // A stretch of bytes from 60% of the file to 80% written over with other bytes, each above 127
      // (no IMA ADPCM block there has a step index it takes).
      std::vector<uint8_t> bytes = readWholeFile(mPath);
      ASSERT_FALSE(bytes.empty());
      for (size_t at = bytes.size() * 3 / 5; at < bytes.size() * 4 / 5; ++at) {
        bytes[at] = static_cast<uint8_t>(0x80 | (at * 7 + 3));
      }
      mPath = temporaryPath(std::string("damaged_") + row.kind.name);
      writeWholeFile(mPath, bytes);
      mFiles.push_back(mPath);
    }
  }
  void update(int blocks) {
    for (int i = 0; i < blocks; ++i) {
      mClock.advanceUs(1000000ull * kBlock / kRate);
      ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    }
  }
  // The row's file: opened only, to be read (`opened`), or as a stream (as a sample, for a kind
  // made with its own bits); `looping` with the row's loop.
  Sound* create(bool opened, bool looping = false) {
    const Kind& kind = GetParam().kind;
    const std::string dls = kind.dls ? kFixtures + kind.dls : std::string();
    TUNE_CREATESOUNDEXINFO info = onlyCodec(kind.soundType);
    if (kind.dls) info.dlsname = dls.c_str();
    unsigned mode = opened ? unsigned{TUNE_OPENONLY} : kind.mode;
    if (looping) mode |= TUNE_LOOP_NORMAL;
    if (kind.song) mode |= kMeasured;
    if (kind.raw) {
      info.numchannels = 2;
      info.defaultfrequency = kRate;
      info.format = TUNE::TUNE_SOUND_FORMAT_PCM16;
      mode |= TUNE_OPENRAWDATA;
    }
    Sound* sound = nullptr;
    auto make = opened || kind.mode ? TUNE_System_CreateSound : TUNE_System_CreateStream;
    EXPECT_EQ(make(mHandle, mPath.c_str(), mode, &info, &sound), TUNE_OK);
    mBank = sound;
    TUNE::SoundI* internal = nullptr;
    if (!sound || TUNE::SoundI::validate(sound, &internal) != TUNE_OK) return nullptr;
    // No public call sets a sentence or loop points (a game's come with its files).
    if (kind.sentence) {
      const int order[] = {0, 1, 2};
      EXPECT_EQ(internal->setSubSoundSentence(order, 3), TUNE_OK);
    }
    if (kind.bank) {
      Sound* first = nullptr;
      EXPECT_EQ(TUNE_Sound_GetSubSound(sound, 0, &first), TUNE_OK);
      sound = first;
    }
    if (looping) {
      const uint32_t length = internal->mLength;
      EXPECT_EQ(internal->setLoopPoints(length / 100 * kLoopStartPercent, TUNE_TIMEUNIT_PCM,
                                        length / 100 * kLoopEndPercent, TUNE_TIMEUNIT_PCM),
                TUNE_OK);
    }
    return sound;
  }
  // Up to `frames` frames read on from where the sound stands; the last read's answer in `last`.
  std::vector<int16_t> read(Sound* sound, uint32_t frames, TUNE_RESULT* last) {
    std::vector<int16_t> out(static_cast<size_t>(frames) * 2);
    size_t got = 0;
    *last = TUNE_OK;
    while (got < out.size() && *last == TUNE_OK) {
      unsigned bytes = 0;
      *last = TUNE_Sound_ReadData(sound, out.data() + got, static_cast<unsigned>((out.size() - got) * 2), &bytes);
      got += bytes / 2;
      if (bytes == 0) break;
    }
    out.resize(got);
    return out;
  }
  // Plays the sound for `blocks` blocks from a block of its own; with the row's places given after
  // two blocks (`refuse`). A looping row's sound is sent near its loop's end either way.
  void play(Sound* sound, int blocks, bool refuse) {
    const Way way = GetParam().way;
    uint32_t length = 0;
    ASSERT_EQ(TUNE_Sound_GetLength(sound, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    Channel* channel = nullptr;
    ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
    int played = 2;
    update(2);
    if (refuse && way == Way::kChannelDamaged) {
      EXPECT_NE(TUNE_Channel_SetPosition(channel, length * 7 / 10, TUNE_TIMEUNIT_PCM), TUNE_OK);
    }
    if (refuse && way == Way::kChannelRow) {
      EXPECT_EQ(TUNE_Channel_SetPosition(channel, 1, TUNE_TIMEUNIT_MODROW), TUNE_ERR_FORMAT);
      EXPECT_EQ(TUNE_Channel_SetPosition(channel, 0, TUNE_TIMEUNIT_MODPATTERN), TUNE_ERR_FORMAT);
    }
    if (way == Way::kLoopTurnDamaged) {
      mTurn = TUNE_Channel_SetPosition(channel, length / 100 * kBeforeLoopEndPercent, TUNE_TIMEUNIT_PCM);
      if (!refuse) EXPECT_EQ(mTurn, TUNE_OK);
    }
    if (refuse && way == Way::kBecameRealDamaged) {
      // Paused while virtual, so that its emulated voice keeps the place it is sent to.
      ASSERT_EQ(TUNE_Channel_SetVolume(channel, 0.0f), TUNE_OK);
      update(1);
      ASSERT_EQ(TUNE_Channel_SetPaused(channel, 1), TUNE_OK);
      EXPECT_EQ(TUNE_Channel_SetPosition(channel, length * 7 / 10, TUNE_TIMEUNIT_PCM), TUNE_OK) << "virtual";
      ASSERT_EQ(TUNE_Channel_SetVolume(channel, 1.0f), TUNE_OK);
      update(1);
      ASSERT_EQ(TUNE_Channel_SetPaused(channel, 0), TUNE_OK);
      played += 2;
    }
    update(blocks - played);
    int playing = 1;
    mPlaying = TUNE_Channel_IsPlaying(channel, &playing) == TUNE_OK && playing;
    TUNE_Channel_Stop(channel);  // 36 when the sound has ended
    update(1);
  }

  std::string mPath;
  Sound* mBank = nullptr;  // the sound created, a bank's parent for a subsound
  TUNE_RESULT mTurn = TUNE_OK;  // the looping row's place
  bool mPlaying = false;  // the channel played to the last block
  TestClock mClock{TestClock::Mode::kAutomatic};
};

// Whether samples [from, to) of `out` are all silent; the first that is not in `at`.
bool silentFrom(const std::vector<int16_t>& out, size_t from, size_t to, size_t* at) {
  const auto loud = std::find_if(out.begin() + static_cast<long>(from), out.begin() + static_cast<long>(to),
                                 [](int16_t s) { return s != 0; });
  *at = static_cast<size_t>(loud - out.begin());
  return loud == out.begin() + static_cast<long>(to);
}

TEST_P(RefusedPositionTest, LeavesTheSoundWhereItStood) {
  const Row& row = GetParam();
  if (row.way == Way::kLoopTurnDamaged) {
    // The sound sent to the same place without its loop, then with it: the same frames up to the
    // loop's end (a stream: up to the place given), and silence after them.
    Sound* straight = create(false);
    ASSERT_NE(straight, nullptr);
    uint32_t length = 0;
    ASSERT_EQ(TUNE_Sound_GetLength(straight, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    constexpr int kBlocks = 8;
    play(straight, kBlocks, false);
    TUNE_Sound_Release(straight);
    Sound* looping = create(false, true);
    ASSERT_NE(looping, nullptr);
    play(looping, kBlocks, true);
    const bool stream = row.kind.mode == 0;
    if (stream) EXPECT_NE(mTurn, TUNE_OK) << "the fill after the seek met the loop's turn";
    EXPECT_FALSE(mPlaying) << "the sound played on";
    const std::vector<int16_t> out = output();
    const size_t span = (kBlocks + 1) * kBlock * 2;
    ASSERT_GE(out.size(), 2 * span);
    const size_t loopEnd = length / 100 * kLoopEndPercent + 1;
    const size_t heard = 2 * kBlock + (stream ? 0 : loopEnd - length / 100 * kBeforeLoopEndPercent);
    const auto middle = out.begin() + static_cast<long>(span);
    const auto [a, b] = std::mismatch(out.begin(), out.begin() + static_cast<long>(2 * heard), middle);
    EXPECT_EQ(static_cast<size_t>(a - out.begin()), 2 * heard) << "frame " << (a - out.begin()) / 2;
    size_t loud = 0;
    EXPECT_FALSE(silentFrom(out, 2 * kBlock * 2, span, &loud)) << "the sound played silence from the place";
    EXPECT_TRUE(silentFrom(out, span + 2 * heard, 2 * span, &loud))
        << "frame " << (loud - span) / 2 << " played";
    return;
  }
  if (row.way == Way::kBecameRealDamaged) {
    // Heard again inside the damage: the sound ends there.
    Sound* sound = create(false);
    ASSERT_NE(sound, nullptr);
    constexpr int kBlocks = 8;
    play(sound, kBlocks, true);
    EXPECT_FALSE(mPlaying) << "the sound played on";
    const std::vector<int16_t> out = output();
    ASSERT_GE(out.size(), (kBlocks + 1) * kBlock * 2u);
    size_t loud = 0;
    EXPECT_FALSE(silentFrom(out, 0, kBlock * 2, &loud)) << "the sound played silence";
    EXPECT_TRUE(silentFrom(out, 2 * kBlock * 2, (kBlocks + 1) * kBlock * 2, &loud))
        << "frame " << loud / 2 << " played";
    return;
  }
  if (row.way == Way::kChannelDamaged || row.way == Way::kChannelRow) {
    // The stream played straight, then again with the refused places: the same frames, up to
    // where the damage begins.
    Sound* straight = create(false);
    ASSERT_NE(straight, nullptr);
    uint32_t length = 0;
    ASSERT_EQ(TUNE_Sound_GetLength(straight, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    const long frames = row.way == Way::kChannelDamaged ? length / 2 : length;
    const int blocks = static_cast<int>(frames / kBlock);
    play(straight, blocks, false);
    TUNE_Sound_Release(straight);
    Sound* refused = create(false);
    ASSERT_NE(refused, nullptr);
    play(refused, blocks, true);
    const std::vector<int16_t> out = output();
    const size_t span = static_cast<size_t>(blocks + 1) * kBlock * 2;
    ASSERT_GE(out.size(), 2 * span);
    const auto middle = out.begin() + static_cast<long>(span);
    const auto [a, b] = std::mismatch(out.begin(), out.begin() + static_cast<long>(blocks) * kBlock * 2, middle);
    EXPECT_EQ(a - out.begin(), blocks * kBlock * 2) << "frame " << (a - out.begin()) / 2;
    EXPECT_TRUE(std::any_of(out.begin(), middle, [](int16_t s) { return s != 0; })) << "the stream played silence";
    return;
  }

  // Read straight, then read up to kStood, given the place, and read on.
  TUNE_RESULT last = TUNE_OK;
  Sound* straight = create(true);
  ASSERT_NE(straight, nullptr);
  const std::vector<int16_t> whole = read(straight, kStood + kReadOn, &last);
  ASSERT_EQ(whole.size(), static_cast<size_t>(kStood + kReadOn) * 2) << "the sound is shorter than the row needs";
  uint32_t length = 0;
  ASSERT_EQ(TUNE_Sound_GetLength(straight, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
  Sound* sound = create(true);
  ASSERT_NE(sound, nullptr);
  ASSERT_EQ(read(sound, kStood, &last).size(), static_cast<size_t>(kStood) * 2);
  uint32_t place = row.way == Way::kSeekPastTheEnd      ? length
                   : row.way == Way::kSeekFarPastTheEnd ? kFarPastTheEnd
                                                        : length * 7 / 10;
  // Beside: the bank's third subsound, a tenth into it (in the damage), while the first is read.
  Sound* sent = sound;
  if (row.way == Way::kSeekBesideDamaged) {
    ASSERT_EQ(TUNE_Sound_GetSubSound(mBank, 2, &sent), TUNE_OK);
    ASSERT_EQ(TUNE_Sound_GetLength(sent, &place, TUNE_TIMEUNIT_PCM), TUNE_OK);
    place /= 10;
  }
  const TUNE_RESULT seek = TUNE_Sound_SeekData(sent, place);
  const std::vector<int16_t> after = read(sound, kReadOn, &last);
  const PastTheEnd expected = damaging(row.way)                 ? PastTheEnd::kRefused
                              : row.way == Way::kSeekPastTheEnd ? row.kind.atTheEnd
                                                                : row.kind.farPastTheEnd;
  switch (expected) {
    case PastTheEnd::kRefused: {
      EXPECT_NE(seek, TUNE_OK) << "the place was taken";
      const std::vector<int16_t> stood(whole.begin() + kStood * 2, whole.end());
      const auto [a, b] = std::mismatch(after.begin(), after.end(), stood.begin(), stood.end());
      EXPECT_EQ(a, after.end()) << "frame " << (a - after.begin()) / 2 << " of what was read on";
      EXPECT_EQ(after.size(), stood.size());
      break;
    }
    case PastTheEnd::kTaken:
      EXPECT_EQ(seek, TUNE_OK);
      EXPECT_EQ(after.size(), 0u) << "read on past the end";
      EXPECT_EQ(last, TUNE_ERR_FILE_EOF);
      break;
    case PastTheEnd::kSilent:
      EXPECT_EQ(seek, TUNE_OK);
      EXPECT_EQ(after.size(), static_cast<size_t>(kReadOn) * 2);
      EXPECT_TRUE(std::all_of(after.begin(), after.end(), [](int16_t s) { return s == 0; })) << "not silence";
      break;
  }
}

constexpr const char* kWayNames[] = {"SeekPastTheEnd",    "SeekFarPastTheEnd", "SeekDamaged",
                                     "ChannelDamaged",    "ChannelRow",        "LoopTurnDamaged",
                                     "BecameRealDamaged", "SeekBesideDamaged"};

INSTANTIATE_TEST_SUITE_P(Rows, RefusedPositionTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.kind.name) + kWayNames[static_cast<int>(info.param.way)];
                         });

}  // namespace
}  // namespace tunetest
