// The codec frame's seek, which every codec inherits: which subsound a seek names, the position
// converted to the one unit the codec takes, and what the codec's answer does to the current
// subsound. A codec of the test's own, of three subsounds, records what reaches it.
#include <gtest/gtest.h>

#include <string>

#include "sound/codecs/tune_codec.h"
#include "sound/core/tune_result.h"
#include "sound/core/tune_sound_types.h"

namespace {

using TUNE::Codec;
using TUNE::CodecDescription;
using TUNE::CodecState;
using TUNE::CodecWaveFormat;

// What the codec's own seek was asked, and what it answers.
struct Seen {
  bool called = false;
  int subsound = 0;
  uint32_t position = 0;
  uint32_t unit = 0;
  TUNE_RESULT answer = TUNE_OK;
};

TUNE_RESULT recordSeek(CodecState* state, int subsound, uint32_t position, uint32_t unit) {
  auto* seen = static_cast<Seen*>(state->plugindata);
  *seen = {true, subsound, position, unit, seen->answer};
  return seen->answer;
}

CodecWaveFormat wave(int format, int channels, int frequency) {
  CodecWaveFormat w{};
  w.format = format;
  w.channels = channels;
  w.frequency = frequency;
  w.lengthpcm = 1000000;
  return w;
}

constexpr uint32_t kMs = TUNE_TIMEUNIT_MS, kPcm = TUNE_TIMEUNIT_PCM, kBytes = TUNE_TIMEUNIT_PCMBYTES;
constexpr uint32_t kRaw = TUNE_TIMEUNIT_RAWBYTES;

TEST(CodecFrame, ASeekReachesTheCodecInItsUnitAndSetsTheCurrentSubsound) {
  // Subsound 0: 16-bit stereo at 44.1 kHz; 1: IMA ADPCM mono; 2: 16-bit mono at 8 kHz.
  CodecWaveFormat waves[3] = {wave(TUNE::TUNE_SOUND_FORMAT_PCM16, 2, 44100),
                              wave(TUNE::TUNE_SOUND_FORMAT_IMAADPCM, 1, 22050),
                              wave(TUNE::TUNE_SOUND_FORMAT_PCM16, 1, 8000)};
  const struct {
    const char* name;
    uint32_t units;  // the codec takes
    int current;     // the current subsound before the seek
    int subsound;
    uint32_t position, unit;
    TUNE_RESULT answer;  // the codec's own
    TUNE_RESULT result;
    bool reaches;
    int reachedSubsound;
    uint32_t reachedPosition, reachedUnit;
    int currentAfter;
  } kRows[] = {
      {"milliseconds to a codec of bytes", kBytes, 0, 0, 1500, kMs, TUNE_OK, TUNE_OK, true, 0, 264600, kBytes, 0},
      {"samples to a codec of bytes, whole ADPCM blocks", kBytes, 0, 1, 65, kPcm, TUNE_OK, TUNE_OK, true, 1, 72,
       kBytes, 1},
      {"bytes to a codec of samples", kPcm, 0, 0, 4000, kBytes, TUNE_OK, TUNE_OK, true, 0, 1000, kPcm, 0},
      {"samples to a codec of milliseconds", kMs, 0, 2, 12000, kPcm, TUNE_OK, TUNE_OK, true, 2, 1500, kMs, 2},
      {"subsound -1 is the current one", kPcm, 2, -1, 100, kPcm, TUNE_OK, TUNE_OK, true, 2, 100, kPcm, 2},
      {"a seek that hits the end of the data still moves to its subsound", kPcm, 0, 1, 5000, kPcm,
       TUNE_ERR_FILE_EOF, TUNE_OK, true, 1, 5000, kPcm, 1},
      {"a seek that fails otherwise keeps the current subsound", kPcm, 0, 1, 5000, kPcm,
       TUNE_ERR_FILE_COULDNOTSEEK, TUNE_ERR_FILE_COULDNOTSEEK, true, 1, 5000, kPcm, 0},
      {"a subsound at the count", kPcm, 0, 3, 0, kPcm, TUNE_OK, TUNE_ERR_INVALID_POSITION, false, 0, 0, 0, 0},
      {"a unit the codec cannot take", kPcm, 0, 0, 100, kRaw, TUNE_OK, TUNE_ERR_FORMAT, false, 0, 0, 0, 0},
  };
  for (const auto& row : kRows) {
    SCOPED_TRACE(row.name);
    CodecDescription description{};
    description.name = "test codec";
    description.timeunits = row.units;
    description.setposition = recordSeek;
    Codec* codec = nullptr;
    ASSERT_EQ(Codec::create(&description, nullptr, &codec), TUNE_OK);
    Seen seen;
    seen.answer = row.answer;
    codec->mState.plugindata = &seen;
    codec->mState.numsubsounds = 3;
    codec->mState.waveformat = waves;
    codec->mSubSoundIndex = row.current;
    EXPECT_EQ(codec->setPosition(row.subsound, row.position, row.unit), row.result);
    EXPECT_EQ(seen.called, row.reaches);
    if (row.reaches) {
      EXPECT_EQ(seen.subsound, row.reachedSubsound);
      EXPECT_EQ(seen.position, row.reachedPosition);
      EXPECT_EQ(seen.unit, row.reachedUnit);
    }
    EXPECT_EQ(codec->mSubSoundIndex, row.currentAfter);
    EXPECT_EQ(codec->release(), TUNE_OK);
  }
}

}  // namespace
