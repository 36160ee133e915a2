// A sample in memory keeps a copy of its loop's first frames (or, for a bidirectional loop, of its
// last ones mirrored) just after the loop's end, for the frame a wrap interpolates towards. A play
// that leaves the loop goes on past that end: it must hear the sample's own frames there, as the
// file decoded straight has them. Rows: every sample format (8, 16, 24 and 32-bit, float), one,
// two and six channels, IMA ADPCM decoded at load, both loop kinds, and each way a play leaves the
// loop: its count spent, the loop switched off on the channel, and an entry of a sentence played
// through. Each row plays the file with the loop and without it through the public calls on the
// WAV writer at the file's own rate (every frame goes out unchanged), and the looped play must be
// the straight one's frames in the order the loop takes them. Compressed samples and streams keep
// no such copy; their counted loops are held by the channel position table.
#include <gtest/gtest.h>

#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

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

constexpr int kBlock = 1024;  // frames the WAV writer mixes per update
const std::string kFixtures = AL_IN_BUILD("fixtures/");

enum class Exit {
  kCountSpent,   // a loop count of one (normal) or two (bidirectional) runs out
  kSwitchedOff,  // the channel's loop mode is set to off on the loop's first round
  kSentence,     // the sample is an entry of a sentence, which plays each entry through
};

struct Row {
  const char* name;
  const char* path;  // under the fixture folder
  unsigned loop;     // TUNE_LOOP_NORMAL or TUNE_LOOP_BIDI
  Exit exit;
  int rate;
};

void PrintTo(const Row& row, std::ostream* os) {
  *os << row.name;
}

constexpr unsigned kNormal = TUNE_LOOP_NORMAL;
constexpr unsigned kBidi = TUNE_LOOP_BIDI;

const Row kRows[] = {
    {"Pcm8Mono", "sound_wav/pcm8_mono.wav", kNormal, Exit::kCountSpent, 11025},
    {"Pcm8MonoBidi", "sound_wav/pcm8_mono.wav", kBidi, Exit::kCountSpent, 11025},
    {"Pcm16Mono", "sound_wav/pcm16_mono.wav", kNormal, Exit::kCountSpent, 22050},
    {"Pcm16StereoBidi", "sound_wav/pcm16_stereo.wav", kBidi, Exit::kCountSpent, 44100},
    {"Pcm24Stereo", "sound_wav/pcm24_stereo.wav", kNormal, Exit::kCountSpent, 32000},
    {"Pcm24StereoBidi", "sound_wav/pcm24_stereo.wav", kBidi, Exit::kCountSpent, 32000},
    {"Pcm32Mono", "sound_wav/pcm32_mono.wav", kNormal, Exit::kCountSpent, 16000},
    {"FloatStereoBidi", "sound_wav/float_stereo.wav", kBidi, Exit::kCountSpent, 22050},
    {"FloatSixChannels", "sound_positions/float_6ch.wav", kNormal, Exit::kCountSpent, 24000},
    {"FloatSixChannelsBidi", "sound_positions/float_6ch.wav", kBidi, Exit::kCountSpent, 24000},
    {"ImaStereoDecoded", "sound_wav/ima_stereo.wav", kNormal, Exit::kCountSpent, 44100},
    {"ImaMonoDecodedBidi", "sound_wav/ima_mono.wav", kBidi, Exit::kCountSpent, 22050},
    {"Pcm16StereoSwitchedOff", "sound_wav/pcm16_stereo.wav", kNormal, Exit::kSwitchedOff, 44100},
    {"FloatStereoBidiSwitchedOff", "sound_wav/float_stereo.wav", kBidi, Exit::kSwitchedOff, 22050},
    // A bank whose first sample loops 100..499 of its 1,000 frames. The sentence plays on the voice
    // that played the straight one: from its first entry, whatever entry that voice ended on.
    {"SentenceEntry", "sound_banks/loops.tsb", kNormal, Exit::kSentence, 22050},
};

class LoopExitTest : public WavWriterTest, public ::testing::WithParamInterface<Row> {
 protected:
  void SetUp() override {
    WavWriterTest::SetUp();
    mSystem->mOutputRate = GetParam().rate;
    ASSERT_EQ(TUNE_System_Init(mHandle, 32, 0, mOutputPath.data()), TUNE_OK);
  }
  void update(int blocks) {
    for (int i = 0; i < blocks; ++i) {
      mClock.advanceUs(1000000ull * kBlock / static_cast<uint64_t>(GetParam().rate));
      ASSERT_EQ(TUNE_System_Update(mHandle), TUNE_OK);
    }
  }
  // The row's file, looping as the row says or (`looped` false) not at all. A sentence plays the
  // bank's two samples in order, each looping as the bank says, or (`looped` false) not at all.
  Sound* create(bool looped) {
    const Row& row = GetParam();
    const unsigned loop = row.exit == Exit::kSentence ? 0u : row.loop;
    const unsigned mode = TUNE_SOFTWARE_MIX | (looped ? loop : unsigned{TUNE_LOOP_OFF});
    Sound* sound = nullptr;
    EXPECT_EQ(TUNE_System_CreateSound(mHandle, (kFixtures + row.path).c_str(), mode, nullptr, &sound), TUNE_OK);
    TUNE::SoundI* internal = nullptr;
    if (!sound || TUNE::SoundI::validate(sound, &internal) != TUNE_OK) return nullptr;
    if (row.exit == Exit::kSentence) {
      const int order[] = {0, 1};
      EXPECT_EQ(internal->setSubSoundSentence(order, 2), TUNE_OK);
      return sound;
    }
    // No public call sets loop points or a loop count (a game's come with its files).
    uint32_t length = 0;
    EXPECT_EQ(TUNE_Sound_GetLength(sound, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    mLoopStart = length / 4;
    mLoopEnd = length / 2;
    if (looped) {
      EXPECT_EQ(internal->setLoopPoints(mLoopStart, TUNE_TIMEUNIT_PCM, mLoopEnd - 1, TUNE_TIMEUNIT_PCM), TUNE_OK);
      if (row.exit == Exit::kCountSpent) EXPECT_EQ(internal->setLoopCount(row.loop == kBidi ? 2 : 1), TUNE_OK);
    }
    return sound;
  }
  // Plays the sound for `blocks` blocks from a block of its own; with the loop switched off on the
  // channel on the loop's first round.
  void play(Sound* sound, int blocks) {
    Channel* channel = nullptr;
    ASSERT_EQ(TUNE_System_PlaySound(mHandle, -1, sound, 0, &channel), TUNE_OK);
    if (GetParam().exit == Exit::kSwitchedOff) {
      const int inLoop = static_cast<int>((mLoopStart + mLoopEnd) / 2 / kBlock);
      update(inLoop);
      ASSERT_EQ(TUNE_Channel_SetMode(channel, TUNE_LOOP_OFF), TUNE_OK);
      blocks -= inLoop;
    }
    update(blocks);
    TUNE_Channel_Stop(channel);  // 36 when the sound has ended
    update(1);
  }
  // Frames the looped play plays of a sound of `length` frames.
  long played(uint32_t length) const {
    if (GetParam().exit != Exit::kCountSpent) return length;
    const long round = static_cast<long>(mLoopEnd) - mLoopStart;
    return length + (GetParam().loop == kNormal ? round : 2 * round);
  }
  // The frame of the straight play that the looped play has at frame `at`.
  long straightFrame(long at) const {
    const Row& row = GetParam();
    const long start = mLoopStart;
    const long end = mLoopEnd;
    if (row.exit != Exit::kCountSpent || at < end) return at;
    at -= end;
    if (row.loop == kNormal) return at < end - start ? start + at : end + at - (end - start);
    // Back from the turn (the frame at the loop's end mirrors the one before it) down to just past
    // the start, then forward from the start to the sound's end.
    if (at < end - start) return at == 0 ? end - 1 : end - at;
    return start + at - (end - start);
  }

  uint32_t mLoopStart = 0;
  uint32_t mLoopEnd = 0;
  TestClock mClock{TestClock::Mode::kAutomatic};
};

TEST_P(LoopExitTest, PlaysOnAsTheFileDecodedStraight) {
  Sound* straight = create(false);
  Sound* looped = create(true);
  ASSERT_NE(straight, nullptr);
  ASSERT_NE(looped, nullptr);
  uint32_t length = 0;
  ASSERT_EQ(TUNE_Sound_GetLength(straight, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
  const long frames = played(length);
  const int blocks = static_cast<int>(frames / kBlock) + 2;
  play(straight, blocks);
  play(looped, blocks);
  const std::vector<int16_t> out = output();
  const size_t span = static_cast<size_t>(blocks + 1) * kBlock * 2;
  ASSERT_GE(out.size(), 2 * span);
  long wrong = -1;
  for (long frame = 0; frame < frames && wrong < 0; ++frame) {
    const size_t at = span + 2 * static_cast<size_t>(frame);
    const size_t from = 2 * static_cast<size_t>(straightFrame(frame));
    if (out[at] != out[from] || out[at + 1] != out[from + 1]) wrong = frame;
  }
  EXPECT_EQ(wrong, -1) << "frame " << wrong << " of " << frames << " (the loop " << mLoopStart << ".."
                       << mLoopEnd << " when set here)";
}

INSTANTIATE_TEST_SUITE_P(Rows, LoopExitTest, ::testing::ValuesIn(kRows),
                         [](const ::testing::TestParamInfo<Row>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace tunetest
