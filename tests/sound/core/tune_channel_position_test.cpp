// Every way a channel's position is set: a position given in each time unit while the sound plays
// or before it starts, a second one back from the first, a position near a loop's end, the wrap of a
// loop over the whole sound and of one inside it, that loop counted to one repeat and then left,
// the sound played again on its channel, a place given while the channel is virtual that it takes
// when heard again, and a place past the end in each unit, refused while the sound plays on. Each
// row plays a sound through the public calls on the non-real-time WAV writer, and the written audio
// is compared sample for sample with the same calls made on the same file decoded into memory
// (measured as exactly as the sound under test; given no refused place). What the rows hold: a
// position lands where the decoded sound has it for a stream (of each codec, the MPEG codec's of
// one bit rate with and without its "Info" header frame among them), a song, a compressed ADPCM
// sample, a compressed MPEG sample whose frames are all of one size (the frames' size finds each
// place), and a compressed MPEG sample of frames of several sizes (variable bitrate, with or
// without a header frame, or padded; MPEG-1, 2 and 2.5; bare or in a RIFF file) opened with
// accurate time, which its frame table finds. Without accurate time such a sample seeks by an
// estimate, which is not held here. The decoded PCM sound is held to the frames it was made of.
#include <gtest/gtest.h>

#include <cstdint>
#include <iterator>
#include <string>
#include <vector>

#include "sound/codecs/tune_codec.h"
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

constexpr int kRate = 24000;  // the mixer's, and the sounds' but one, so that frames go out unchanged
constexpr int kBlock = 1024;  // frames the WAV writer mixes per update
const std::string kFixtures = AL_IN_BUILD("fixtures/");
// Songs are measured at open, so that they have a length to loop and to place a position in.
constexpr unsigned kMeasured = TUNE::TrackerSong::kModeAccurateLength;

enum class Way {
  kPcm,          // while playing, in PCM samples
  kMs,           // while playing, in milliseconds
  kPcmBytes,     // while playing, in PCM bytes (of the sound's own format)
  kBeforeStart,  // on a channel started paused, as the framework does
  kBack,         // forward, then back to an earlier place
  kNearLoopEnd,  // on a looping sound, shortly before its end: it wraps soon after
  kLoopWrap,     // a looping sound played past its end twice
  kLoopRegion,   // a loop from `back` to `forward` inside the sound, played round three times
  kPlayedAgain,  // the sound played again on its channel (the caller's handle reused)
  kCountedLoop,  // that loop counted to one repeat: round twice, then on to the sound's end
  kBecameReal,   // made virtual by its volume, sent to `forward` there, then heard again
  kRefused,      // while playing, sent past its end in each unit: refused, it plays on
};

constexpr Way kWays[] = {Way::kPcm,         Way::kMs,          Way::kPcmBytes,   Way::kBeforeStart,
                         Way::kBack,        Way::kNearLoopEnd, Way::kLoopWrap,   Way::kLoopRegion,
                         Way::kPlayedAgain, Way::kCountedLoop, Way::kBecameReal, Way::kRefused};
constexpr const char* kWayNames[] = {"Pcm",         "Ms",          "PcmBytes",   "BeforeStart",
                                     "Back",        "NearLoopEnd", "LoopWrap",   "LoopRegion",
                                     "PlayedAgain", "CountedLoop", "BecameReal", "Refused"};

constexpr unsigned bit(Way way) {
  return 1u << static_cast<int>(way);
}
constexpr unsigned kAllWays = (1u << std::size(kWays)) - 1;
// Becoming real again is tried where it seeks what the other ways do not already: a stream heard
// again stays on its emulated voice, silent (a software voice would start its ring over).
constexpr unsigned kUsualWays = kAllWays & ~bit(Way::kBecameReal);
// The ways that send the sound somewhere other than its start (the others play it from there).
constexpr unsigned kSeekingWays = kAllWays & ~(bit(Way::kLoopWrap) | bit(Way::kPlayedAgain));

struct Kind {
  const char* name;
  const char* path;  // under the fixture folder; none: frames made by the test
  unsigned mode;     // how the sound under test is made (the decoded one: without these bits)
  bool stream;
  int soundType = 0;  // only the codecs of this type (both sounds), when not 0
  const char* dls = nullptr;
  // Places where the sound is the same however it got there: a song's voices are silent at each
  // (its positions are reached by running the song, which starts notes without playing them).
  uint32_t forward = 9600;
  uint32_t back = 4800;
  uint32_t beforeEnd = 3 * kBlock + 500;  // where a looping sound is sent, before its end
  int rate = kRate;
  unsigned ways = kUsualWays;  // the ways tried (a bit per way)
  bool sentence = false;       // a bank played as the sentence of its subsounds in order
};

// The platform decoder, first in the codecs' order, decodes MPEG files to PCM: only the MPEG codec
// keeps them compressed.
constexpr int kMpeg = TUNE::TUNE_SOUND_TYPE_MPEG;
constexpr int kRow = 2880;  // frames of a row of the tracker song
constexpr unsigned kVirtualByVolume = 0x80;  // a channel of no volume moves to an emulated voice
// A compressed MPEG sample opened with accurate time: its frames are counted at open.
constexpr unsigned kAccurate = TUNE::CodecMpeg::kModeAccurateTime;
constexpr unsigned kAccurateCompressed = TUNE_CREATECOMPRESSEDSAMPLE | kAccurate;

const Kind kKinds[] = {
    {"DecodedPcm", nullptr, 0, false},
    {"CompressedMp2", "mpeg_audio/l2_24000_joint.mp2", TUNE_CREATECOMPRESSEDSAMPLE, false, kMpeg},
    {"CompressedMp3", "mpeg_audio/l3_24000_cbr_joint.mp3", TUNE_CREATECOMPRESSEDSAMPLE, false, kMpeg},
    // Played at 24 kHz: through the resampling kernels.
    {"CompressedMp2Resampled", "mpeg_audio/l2_16000_joint.mp2", TUNE_CREATECOMPRESSEDSAMPLE, false, kMpeg,
     nullptr, 9600, 4800, 3 * kBlock + 500, 16000},
    {"CompressedAdpcm", "sound_positions/ima_24k.wav", TUNE_CREATECOMPRESSEDSAMPLE, false},
    // Frames of several sizes, where no average finds a place: with accurate time the frame table
    // does. Each place lies past the frames a seek decodes ahead of it.
    {"AccurateVbrTable", "mpeg_audio/l3_24000_vbr.mp3", kAccurateCompressed, false, kMpeg, nullptr, 16000,
     12000, 3 * kBlock + 500, kRate, kSeekingWays},
    {"AccurateVbrPlain", "sound_positions/vbr_24k_plain.mp3", kAccurateCompressed, false, kMpeg, nullptr, 30000,
     20000, 3 * kBlock + 500, kRate, kSeekingWays},
    {"AccurateVbrRiff", "sound_positions/vbr_24k_plain.wav", kAccurateCompressed, false, kMpeg, nullptr, 30000,
     20000, 3 * kBlock + 500, kRate, kSeekingWays},
    {"AccurateVbrMpeg25", "mpeg_audio/l3_11025_vbr.mp3", kAccurateCompressed, false, kMpeg, nullptr, 10000,
     7500, 3 * kBlock + 500, 11025, kSeekingWays},
    {"AccuratePaddedMp3", "sound_positions/padded_44k.mp3", kAccurateCompressed, false, kMpeg, nullptr, 330000,
     300000, 3 * kBlock + 500, 44100, kSeekingWays},
    {"AccuratePaddedMp2", "sound_positions/padded_44k.mp2", kAccurateCompressed, false, kMpeg, nullptr, 330000,
     300000, 3 * kBlock + 500, 44100, kSeekingWays},
    {"WavStream", nullptr, 0, true},
    {"Mp3Stream", "mpeg_audio/l3_24000_cbr_joint.mp3", 0, true},
    {"AdpcmStream", "sound_positions/ima_24k.wav", 0, true},
    {"AiffStream", "sound_positions/stream_24k.aiff", 0, true},
    {"FlacStream", "sound_positions/stream_24k.flac", 0, true},
    {"OggStream", "sound_positions/stream_24k.ogg", 0, true},
    // The MPEG codec's streams (the one above is the platform decoder's) of one bit rate: with the
    // "Info" header frame that says so, and without a header frame (an estimated length). Both
    // places lie past the frames a seek decodes ahead of them.
    {"Mp3InfoStream", "sound_play_paths/cbr_info.mp3", 0, true, kMpeg, nullptr, 20000, 12000},
    {"Mp3BareStream", "sound_play_paths/cbr_bare.mp3", 0, true, kMpeg, nullptr, 20000, 12000},
    {"Mp2Stream", "mpeg_audio/l2_24000_joint.mp2", 0, true, kMpeg, nullptr, 20000, 12000},
    {"TrackerSong", "sound_positions/notes.xm", kMeasured, true, 0, nullptr, 4 * kRow, 2 * kRow, 2 * kRow},
    // 1.75 s and 0.75 s into the song, and 0.25 s before its end.
    // Its loop starts in silence, so a counted loop leaves it as the guard frames would.
    {"MidiSong", "sound_positions/notes.mid", kMeasured, true, 0, "sound_positions/notes.dls", 42000, 18000,
     6000, kRate, kUsualWays & ~bit(Way::kCountedLoop)},
    // A bank's three IMA ADPCM subsounds of 12,000 frames played as a sentence, by a stream and by a
    // compressed sample's codec unit entry after entry: places in the third entry and the second,
    // each at the start of a block of 64 frames (a place in the compressed sample's bytes names one).
    {"SentenceStream", "sound_positions/words_24k.tsb", 0, true, 0, nullptr, 29952, 14016, 3 * kBlock + 500,
     kRate, kUsualWays, true},
    {"CompressedSentence", "sound_positions/words_24k.tsb", TUNE_CREATECOMPRESSEDSAMPLE | TUNE_SOFTWARE_MIX,
     false, 0, nullptr, 29952, 14016, 3 * kBlock + 500, kRate, kUsualWays, true},
};

struct Row {
  Kind kind;
  Way way;
};

std::vector<Row> rows() {
  std::vector<Row> all;
  for (const Kind& kind : kKinds) {
    for (const Way way : kWays) {
      if (kind.ways & bit(way)) all.push_back({kind, way});
    }
  }
  return all;
}

// The moves of a channel between an emulated voice (true) and a real one, in order.
std::vector<bool> gVoiceMoves;
TUNE_RESULT noteVoiceMove(Channel*, int type, void* value, void*) {
  constexpr int kMovedVoice = 1;
  if (type == kMovedVoice) gVoiceMoves.push_back(value != nullptr);
  return TUNE_OK;
}

// The place of the first sample that differs, or -1.
long firstDifference(const std::vector<int16_t>& a, const std::vector<int16_t>& b) {
  const size_t common = std::min(a.size(), b.size());
  for (size_t i = 0; i < common; ++i) {
    if (a[i] != b[i]) return static_cast<long>(i);
  }
  return a.size() == b.size() ? -1 : static_cast<long>(common);
}

class ChannelPositionTest : public WavWriterTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    WavWriterTest::SetUp();
    mSystem->mOutputRate = kRate;
    ASSERT_EQ(TUNE_System_Init(mHandle, 32, TUNE_INIT_STREAMS_IN_UPDATE | kVirtualByVolume, mOutputPath.data()),
              TUNE_OK);
  }
  void update(int blocks = 1) {
    for (int i = 0; i < blocks; ++i) {
      mClock.advanceUs(1000000ull * kBlock / kRate);
      ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    }
  }
  std::string path(const Kind& kind) {
    if (kind.path) return kFixtures + kind.path;
    if (mMadePath.empty()) {
      mMadePath = temporaryPath("position_in.wav");
      mMade = pattern(36000, 2);
      writeWholeFile(mMadePath, pcm16Wav(mMade, 2, kRate));
      mFiles.push_back(mMadePath);
    }
    return mMadePath;
  }
  // The kind's sound, or (`decoded`) the same file decoded into memory.
  Sound* create(const Kind& kind, bool decoded) {
    const std::string dls = kind.dls ? kFixtures + kind.dls : std::string();
    TUNE_CREATESOUNDEXINFO info = onlyCodec(kind.soundType);
    if (kind.dls) info.dlsname = dls.c_str();
    const bool song = kind.stream && (kind.mode & kMeasured) != 0;
    // The decoded sound is measured as exactly as the sound under test.
    unsigned mode = decoded ? (song ? unsigned{TUNE_DECODED_SAMPLE} : kind.mode & kAccurate) : kind.mode;
    const bool region = mWay == Way::kLoopRegion || mWay == Way::kCountedLoop;
    if (region || mWay == Way::kNearLoopEnd || mWay == Way::kLoopWrap) mode |= TUNE_LOOP_NORMAL;
    Sound* sound = nullptr;
    auto make = kind.stream && !decoded ? TUNE_System_CreateStream : TUNE_System_CreateSound;
    EXPECT_EQ(make(mHandle, path(kind).c_str(), mode, &info, &sound), TUNE_OK);
    // No public call sets a sentence, loop points or a loop count (a game's come with its files).
    TUNE::SoundI* internal = nullptr;
    if (sound && kind.sentence && TUNE::SoundI::validate(sound, &internal) == TUNE_OK) {
      const int order[] = {0, 1, 2};
      EXPECT_EQ(internal->setSubSoundSentence(order, 3), TUNE_OK);
    }
    if (sound && region && TUNE::SoundI::validate(sound, &internal) == TUNE_OK) {
      EXPECT_EQ(internal->setLoopPoints(kind.back, TUNE_TIMEUNIT_PCM, kind.forward - 1, TUNE_TIMEUNIT_PCM),
                TUNE_OK);
      if (mWay == Way::kCountedLoop) EXPECT_EQ(internal->setLoopCount(1), TUNE_OK);
    }
    return sound;
  }
  // `forward` in the unit of the row's way.
  uint32_t inUnit(Sound* sound, uint32_t position) {
    if (mWay == Way::kMs) return static_cast<uint32_t>(uint64_t{position} * 1000 / mKindRate);
    if (mWay != Way::kPcmBytes) return position;
    TUNE::SoundI* internal = nullptr;
    EXPECT_EQ(TUNE::SoundI::validate(sound, &internal), TUNE_OK);
    return TUNE::samplesToBytes(internal->mFormat, position, internal->mChannels);
  }
  // The row's calls on `sound`, from its first frame, for `blocks` mix blocks in all. The decoded
  // sound (`reference`) is given no refused place: it plays on as the sound under test must.
  void play(Sound* sound, const Kind& kind, uint32_t length, int blocks, bool reference) {
    Channel* channel = nullptr;
    ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, mWay == Way::kBeforeStart, &channel), TUNE_OK);
    int played = 0;
    const auto run = [&](int count) {
      update(count);
      played += count;
    };
    switch (mWay) {
      case Way::kPcm:
      case Way::kMs:
      case Way::kPcmBytes:
        run(2);
        ASSERT_EQ(TUNE_Channel_SetPosition(channel, inUnit(sound, kind.forward),
                                           mWay == Way::kMs         ? TUNE_TIMEUNIT_MS
                                           : mWay == Way::kPcmBytes ? TUNE_TIMEUNIT_PCMBYTES
                                                                    : TUNE_TIMEUNIT_PCM),
                  TUNE_OK);
        break;
      case Way::kBeforeStart:
        ASSERT_EQ(TUNE_Channel_SetPosition(channel, kind.forward, TUNE_TIMEUNIT_PCM), TUNE_OK);
        ASSERT_EQ(TUNE_Channel_SetPaused(channel, 0), TUNE_OK);
        break;
      case Way::kBack:
        run(1);
        ASSERT_EQ(TUNE_Channel_SetPosition(channel, kind.forward, TUNE_TIMEUNIT_PCM), TUNE_OK);
        run(3);
        ASSERT_EQ(TUNE_Channel_SetPosition(channel, kind.back, TUNE_TIMEUNIT_PCM), TUNE_OK);
        break;
      case Way::kNearLoopEnd:
        run(1);
        ASSERT_EQ(TUNE_Channel_SetPosition(channel, length - kind.beforeEnd, TUNE_TIMEUNIT_PCM), TUNE_OK);
        break;
      case Way::kLoopWrap:
      case Way::kLoopRegion:
      case Way::kCountedLoop:
        break;
      case Way::kPlayedAgain:
        run(3);
        ASSERT_EQ(TUNE_System_PlaySound(mHandle, -2, sound, 0, &channel), TUNE_OK);
        break;
      case Way::kRefused:
        run(2);
        if (reference) break;
        // The sound's own length in each unit (an estimate for some streams) is the first place
        // past its end.
        for (const uint32_t unit : {TUNE_TIMEUNIT_PCM, TUNE_TIMEUNIT_MS, TUNE_TIMEUNIT_PCMBYTES}) {
          uint32_t stated = 0;
          ASSERT_EQ(TUNE_Sound_GetLength(sound, &stated, unit), TUNE_OK);
          EXPECT_EQ(TUNE_Channel_SetPosition(channel, stated, unit), TUNE_ERR_INVALID_POSITION) << unit;
        }
        break;
      case Way::kBecameReal:
        // Paused while virtual, so that its emulated voice keeps the place it is sent to.
        gVoiceMoves.clear();
        ASSERT_EQ(TUNE_Channel_SetCallback(channel, noteVoiceMove), TUNE_OK);
        run(1);
        ASSERT_EQ(TUNE_Channel_SetVolume(channel, 0.0f), TUNE_OK);
        run(1);
        ASSERT_EQ(TUNE_Channel_SetPaused(channel, 1), TUNE_OK);
        ASSERT_EQ(TUNE_Channel_SetPosition(channel, kind.forward, TUNE_TIMEUNIT_PCM), TUNE_OK);
        ASSERT_EQ(TUNE_Channel_SetVolume(channel, 1.0f), TUNE_OK);
        run(1);
        ASSERT_EQ(TUNE_Channel_SetPaused(channel, 0), TUNE_OK);
        ASSERT_EQ(gVoiceMoves, (std::vector<bool>{true, false})) << "virtual, then real again";
        break;
    }
    if (played < blocks) run(blocks - played);
    TUNE_Channel_Stop(channel);  // 36 when the sound has ended
    update(1);
  }
  int blocksFor(const Kind& kind, uint32_t length) const {
    // Blocks that play this many frames of the sound.
    const auto blocksOf = [&](uint64_t frames) { return static_cast<int>(frames * kRate / mKindRate / kBlock); };
    if (mWay == Way::kLoopWrap) return blocksOf(2 * uint64_t{length}) + 4;
    if (mWay == Way::kLoopRegion) return blocksOf(kind.back + 3 * (kind.forward - kind.back)) + 2;
    if (mWay == Way::kCountedLoop) return blocksOf(2 * kind.forward - kind.back) + 4;
    return 16;
  }
  // The frame of a sound of `length` frames that the row's calls have the mixer write at output
  // frame `at`; -1 for silence.
  long sourceFrame(const Kind& kind, uint32_t length, long at) const {
    const long block = kBlock;
    long frame = at;
    switch (mWay) {
      case Way::kPcm:
      case Way::kMs:
      case Way::kPcmBytes:
        frame = at < 2 * block ? at : kind.forward + at - 2 * block;
        break;
      case Way::kBeforeStart:
        frame = kind.forward + at;
        break;
      case Way::kBack:
        frame = at < block ? at : at < 4 * block ? kind.forward + at - block : kind.back + at - 4 * block;
        break;
      case Way::kNearLoopEnd:
        frame = at < block ? at : (length - kind.beforeEnd + at - block) % length;
        break;
      case Way::kLoopWrap:
        frame = at % length;
        break;
      case Way::kLoopRegion:
        frame = at < kind.forward ? at : kind.back + (at - kind.back) % (kind.forward - kind.back);
        break;
      case Way::kPlayedAgain:
        frame = at < 3 * block ? at : at - 3 * block;
        break;
      case Way::kRefused:
        break;
      case Way::kCountedLoop: {
        // Round the loop once more, then on past its end.
        const long loop = kind.forward - kind.back;
        frame = at < kind.forward ? at : at < kind.forward + loop ? kind.back + at - kind.forward : at - loop;
        break;
      }
      case Way::kBecameReal:
        frame = at < block ? at : at < 3 * block ? -1 : kind.forward + at - 3 * block;
        break;
    }
    return frame < static_cast<long>(length) ? frame : -1;
  }

  Way mWay = Way::kPcm;
  int mKindRate = kRate;
  std::string mMadePath;
  std::vector<int16_t> mMade;
  TestClock mClock{TestClock::Mode::kAutomatic};
};

TEST_P(ChannelPositionTest, LandsWhereTheDecodedSoundHasIt) {
  const Row& row = GetParam();
  mWay = row.way;
  mKindRate = row.kind.rate;
  Sound* decoded = create(row.kind, true);
  Sound* sound = create(row.kind, false);
  ASSERT_NE(decoded, nullptr);
  ASSERT_NE(sound, nullptr);
  // A compressed sound without a length header states an estimate; it ends (and wraps) where its
  // data does, as the decoded one.
  uint32_t length = 0;
  ASSERT_EQ(TUNE_Sound_GetLength(decoded, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
  const int blocks = blocksFor(row.kind, length);
  // The decoded sound first, then the sound of the row, each from a block of its own.
  play(decoded, row.kind, length, blocks, true);
  play(sound, row.kind, length, blocks, false);
  const std::vector<int16_t> out = output();
  const size_t span = static_cast<size_t>(blocks + 1) * kBlock * 2;
  ASSERT_GE(out.size(), 2 * span);
  const std::vector<int16_t> reference(out.begin(), out.begin() + static_cast<long>(span));
  const std::vector<int16_t> played(out.begin() + static_cast<long>(span),
                                    out.begin() + static_cast<long>(2 * span));
  const long at = firstDifference(played, reference);
  EXPECT_EQ(at, -1) << "frame " << at / 2 << " (block " << at / 2 / kBlock << ")";
  if (mMade.empty()) return;
  // The decoded sound against the frames it was made of.
  std::vector<int16_t> expected(span, 0);
  for (long frame = 0; frame < static_cast<long>(blocks) * kBlock; ++frame) {
    const long source = sourceFrame(row.kind, length, frame);
    if (source < 0) continue;
    expected[2 * frame] = mMade[2 * source];
    expected[2 * frame + 1] = mMade[2 * source + 1];
  }
  const long wrong = firstDifference(reference, expected);
  EXPECT_EQ(wrong, -1) << "the decoded sound at frame " << wrong / 2;
}

INSTANTIATE_TEST_SUITE_P(Rows, ChannelPositionTest, ::testing::ValuesIn(rows()),
                         [](const ::testing::TestParamInfo<Row>& info) {
                           return std::string(info.param.kind.name) +
                                  kWayNames[static_cast<int>(info.param.way)];
                         });

}  // namespace
}  // namespace tunetest
