// The outputs that need no device, and the output base's arithmetic.
#include "sound/core/tune_output.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sound/codecs/tune_codec.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_os_file.h"
#include "sound/core/tune_output_builtin.h"
#include "sound/core/tune_output_wavfile.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_system.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_clock.h"

namespace {

using namespace TUNE;

using tunetest::le16;
using tunetest::le32;

// Gives each test a temporary folder of its own, with one path in it to write to. The write helper
// takes a file through the writer's whole life (init, open, write, close) and returns its bytes,
// so the tests can check header fields by their offsets.
class WavFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so the pattern has to be a writable
    // array and not a string literal.
    char pattern[] = "/tmp/tune_wav_XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    mFolder = pattern;
    mPath = mFolder + "/out.wav";
  }
  void TearDown() override {
    // rmdir takes only an empty folder, so the file goes first. Where a test wrote no file, the
    // failed remove does no harm.
    std::remove(mPath.c_str());
    rmdir(mFolder.c_str());
  }
  // Writes `frames` frames of the given bytes through the writer's own routines.
  std::vector<uint8_t> write(int format, int channels, int rate, int frames, uint8_t fill) {
    TUNE_OUTPUT_STATE state{};
    // The frame count is passed as the block length, so a single block holds all the audio the
    // file gets.
    EXPECT_EQ(wavWriterInit(&state, rate, channels, format, frames, mPath.data()), TUNE_OK);
    // Init hangs the writer's data on the state, and the close below clears that pointer again, so
    // data is not used after it.
    auto* data = static_cast<WavWriterData*>(state.plugindata);
    EXPECT_EQ(wavWriterOpen(data), TUNE_OK);
    std::memset(data->mBuffer, fill, data->mBlockBytes);
    wavWriterWrite(data, data->mBuffer, data->mBlockBytes);
    EXPECT_EQ(wavWriterClose(&state), TUNE_OK);
    EXPECT_EQ(state.plugindata, nullptr);
    // Read back after the close, so the tests see the header and data of a finished file.
    return tunetest::readWholeFile(mPath);
  }

  std::string mFolder;
  std::string mPath;
};

TEST_F(WavFileTest, HeaderCountsTheDataWritten) {
  std::vector<uint8_t> wav = write(TUNE_SOUND_FORMAT_PCM16, 2, 44100, 1000, 0x11);
  // 1000 frames of 2 channels at 2 bytes make 4000 bytes, behind a header of 68. The RIFF size at
  // offset 4 leaves out its own first 8 bytes: 4068 - 8 = 4060.
  ASSERT_EQ(wav.size(), 68u + 4000u);
  EXPECT_EQ(le32(wav, 4), 4060u);
  EXPECT_EQ(le32(wav, 64), 4000u);
  EXPECT_EQ(le32(wav, 24), 44100u);
  EXPECT_EQ(le16(wav, 36), 0);  // no extension for plain formats
  EXPECT_EQ(wav[68], 0x11);
}

TEST_F(WavFileTest, FormatTagFollowsTheSampleFormatAndChannels) {
  // Integer PCM keeps tag 1 even with six channels. Float has tag 3 in stereo, but with six
  // channels it takes the extensible tag 0xFFFE and 22 bytes of extension.
  const struct {
    int format;
    int channels;
    uint16_t tag;
    uint16_t bits;
    uint16_t extension;
  } table[] = {
      {TUNE_SOUND_FORMAT_PCM8, 1, 1, 8, 0},
      {TUNE_SOUND_FORMAT_PCM24, 2, 1, 24, 0},
      {TUNE_SOUND_FORMAT_PCM32, 6, 1, 32, 0},
      {TUNE_SOUND_FORMAT_PCMFLOAT, 2, 3, 32, 0},
      {TUNE_SOUND_FORMAT_PCMFLOAT, 6, 0xFFFE, 32, 22},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.tag);
    std::vector<uint8_t> wav = write(row.format, row.channels, 48000, 4, 0);
    ASSERT_GE(wav.size(), 68u);
    EXPECT_EQ(le16(wav, 20), row.tag);
    EXPECT_EQ(le16(wav, 22), row.channels);
    EXPECT_EQ(le16(wav, 34), row.bits);
    // The bytes of one frame over all channels: stereo at 24 bits gives 2 * 24 / 8 = 6.
    EXPECT_EQ(le16(wav, 32), row.channels * row.bits / 8);
    EXPECT_EQ(le16(wav, 36), row.extension);
    // The header keeps its 68 bytes for plain formats too, so the extension's fields are there to
    // read and must be zero.
    EXPECT_EQ(le16(wav, 38), row.extension ? row.bits : 0);
    EXPECT_EQ(le32(wav, 44), row.extension ? 3u : 0u);
    if (row.extension) {
      // These twelve bytes follow the 3 at offset 44 and complete the 16-byte sub-format
      // identifier, which ends just before offset 60.
      const uint8_t tail[] = {0x00, 0x00, 0x10, 0x00, 0x80, 0x00, 0x00, 0xAA, 0x00, 0x38, 0x9B, 0x71};
      EXPECT_EQ(std::memcmp(wav.data() + 48, tail, sizeof tail), 0);
    }
  }
}

TEST_F(WavFileTest, EightBitSilenceIsStoredUnsigned) {
  std::vector<uint8_t> wav = write(TUNE_SOUND_FORMAT_PCM8, 2, 8000, 16, 0x00);
  ASSERT_EQ(wav.size(), 68u + 32u);
  // WAV files hold 8-bit samples unsigned with their middle at 128, so a signed 0 in the buffer
  // has to reach the file as 0x80.
  for (size_t i = 68; i < wav.size(); ++i) EXPECT_EQ(wav[i], 0x80);
}

TEST_F(WavFileTest, UnusableFormatsAndMissingFilesAreRefused) {
  TUNE_OUTPUT_STATE state{};
  EXPECT_EQ(wavWriterInit(&state, 24000, 2, TUNE_SOUND_FORMAT_NONE, 1024, nullptr), TUNE_ERR_FORMAT);
  EXPECT_EQ(wavWriterInit(&state, 24000, 2, TUNE_SOUND_FORMAT_IMAADPCM, 1024, nullptr), TUNE_ERR_FORMAT);
  std::string missing = mFolder + "/missing/out.wav";
  // Init accepts a path whose folder does not exist, and the open is what reports it. Finishing
  // without an open file is refused, yet the close still succeeds after the failed open.
  ASSERT_EQ(wavWriterInit(&state, 24000, 2, TUNE_SOUND_FORMAT_PCM16, 1024, missing.data()), TUNE_OK);
  EXPECT_EQ(wavWriterOpen(static_cast<WavWriterData*>(state.plugindata)), TUNE_ERR_FILE_NOTFOUND);
  EXPECT_EQ(wavWriterFinish(static_cast<WavWriterData*>(state.plugindata)), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(wavWriterClose(&state), TUNE_OK);
}

TEST(OutputBytes, FollowTheFormatsByteRule) {
  // For formats 1 to 5 the bytes are frames times channels times sample size, as 100 * 2 * 3 = 600
  // for format 3. Format 0 succeeds with no bytes, while 12 and -1, just outside the range at
  // either end, are refused.
  const struct {
    int format;
    uint64_t frames;
    int channels;
    int result;
    uint64_t bytes;
  } table[] = {
      {0, 100, 2, TUNE_OK, 0},          {1, 100, 2, TUNE_OK, 200},      {2, 100, 2, TUNE_OK, 400},
      {3, 100, 2, TUNE_OK, 600},        {4, 100, 2, TUNE_OK, 800},      {5, 100, 2, TUNE_OK, 800},
      {6, 15, 1, TUNE_OK, 16},          {7, 65, 2, TUNE_OK, 144},       {8, 28, 1, TUNE_OK, 16},
      {9, 100, 2, TUNE_OK, 100},        {10, 100, 2, TUNE_OK, 100},     {11, 100, 6, TUNE_OK, 100},
      {12, 100, 2, TUNE_ERR_FORMAT, 0}, {-1, 1, 1, TUNE_ERR_FORMAT, 0},
  };
  for (const auto& row : table) {
    uint64_t bytes = 0;
    EXPECT_EQ(getBytesFromFrames(row.frames, row.format, row.channels, &bytes), row.result) << row.format;
    // A refused format is held to its result alone, not to what it leaves in bytes.
    if (row.result == TUNE_OK) {
      EXPECT_EQ(bytes, row.bytes) << row.format;
    }
  }
}

TEST(OutputPolledPeriod, FollowsTheBlockTime) {
  // The blocks last about 42.7, 30, 20, 15, 2 and 0.33 ms. From 20 ms up the period stays at 10,
  // 15 ms gives 5, and even a block shorter than a millisecond gives 1 and not 0.
  const struct {
    int blockLength;
    int rate;
    int period;
  } table[] = {{1024, 24000, 10}, {720, 24000, 10}, {480, 24000, 10},
               {360, 24000, 5},   {48, 24000, 1},   {8, 24000, 1}};
  for (const auto& row : table) {
    EXPECT_EQ(OutputPolled::periodForBlock(row.blockLength, row.rate), row.period) << row.blockLength;
  }
}

TEST(OutputRing, LockWrapsAroundTheEnd) {
  uint8_t ring[100];
  void* p1 = nullptr;
  void* p2 = nullptr;
  unsigned l1 = 0, l2 = 0;
  // Offset 250 in a ring of 100 bytes comes down to 50. Only 50 of the 80 bytes fit before the
  // end, and the other 30 continue from the ring's start.
  ASSERT_EQ(outputRingLock(ring, sizeof ring, 250, 80, &p1, &p2, &l1, &l2), TUNE_OK);
  EXPECT_EQ(p1, ring + 50);
  EXPECT_EQ(l1, 50u);
  EXPECT_EQ(p2, ring);
  EXPECT_EQ(l2, 30u);
  // This range fits in one piece. The second pointer and length still hold the wrapped result from
  // above, so the call has to reset them.
  ASSERT_EQ(outputRingLock(ring, sizeof ring, 10, 20, &p1, &p2, &l1, &l2), TUNE_OK);
  EXPECT_EQ(p1, ring + 10);
  EXPECT_EQ(l1, 20u);
  EXPECT_EQ(p2, nullptr);
  EXPECT_EQ(l2, 0u);
}

// The silent output's play position follows the clock at the output rate, and does not wrap
// within hours of running.
TEST(OutputNoSound, PositionAdvancesInRealTimeWithoutWrapping) {
  constexpr uint64_t kHourUs = 3600ull * 1000000ull;
  // Ten hours are 36000000000 us, already more than 32 bits hold, and multiplying by the rate
  // needs wider arithmetic still. The position itself, 36000 * 48000 = 1728000000, fits an
  // unsigned int.
  tunetest::TestClock clock(tunetest::TestClock::Mode::kManual, 10 * kHourUs);
  SystemI* system = nullptr;
  ASSERT_EQ(SystemI::create(&system), TUNE_OK);
  ASSERT_EQ(system->setOutput(TUNE_OUTPUTTYPE_NOSOUND), TUNE_OK);
  // The system is not initialised here: the rate is set by hand and the position is asked straight
  // from the output's description.
  system->mOutputRate = 48000;
  TUNE_OUTPUT_STATE* state = &system->mOutput->mState;
  unsigned start = 0, later = 0;
  ASSERT_EQ(system->mOutput->mDescription.getposition(state, &start), TUNE_OK);
  EXPECT_EQ(start, 10u * 3600u * 48000u);
  clock.advanceMs(1000);
  ASSERT_EQ(system->mOutput->mDescription.getposition(state, &later), TUNE_OK);
  EXPECT_EQ(later - start, 48000u);
  EXPECT_EQ(system->release(), TUNE_OK);
}

// An output hands out free real channels of its pool, the one for 3-D sounds for mode bit 0x10:
// the software and the emulated output have one pool, which serves both; an output without the
// pool asked for has no channel to give (10), and a call without its out pointer is refused (37).
// A system mixing in software into no device, with four channels.
class InternalOutputTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SystemI::create(&system), TUNE_OK);
    ASSERT_EQ(system->setOutput(TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
    ASSERT_EQ(system->init(4, 0, nullptr), TUNE_OK);
  }
  void TearDown() override {
    // TearDown runs even after a fatal failure in SetUp, so there may be no system to release.
    if (system) EXPECT_EQ(system->release(), TUNE_OK);
  }
  SystemI* system = nullptr;
};

TEST_F(InternalOutputTest, FreeChannelsComeFromThePoolTheModeAsks) {
  // The last two rows take away only the 3-D pool: a 3-D request then fails while a 2-D one still
  // succeeds, so the mode alone decides which pool is asked.
  const struct {
    const char* what;
    Output* output;
    uint32_t mode;
    bool secondPool;  // the output keeps it
    int wanted;
    TUNE_RESULT result;
    int found;
  } cases[] = {
      {"software, 2-D", system->mSoftware, TUNE_2D, true, 1, TUNE_OK, 1},
      {"software, 3-D", system->mSoftware, TUNE_3D, true, 1, TUNE_OK, 1},
      {"emulated, 3-D", system->mEmulated, TUNE_3D, true, 2, TUNE_OK, 2},
      {"software, 3-D without its second pool", system->mSoftware, TUNE_3D, false, 1, TUNE_ERR_CHANNEL_ALLOC,
       0},
      {"emulated, 2-D without its second pool", system->mEmulated, TUNE_2D, false, 1, TUNE_OK, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_NE(c.output, nullptr);
    ASSERT_EQ(c.output->mChannelPool3D, c.output->mChannelPool);
    // The rows share the system's outputs, so the pointer is kept here and put back at the end of
    // the row. Both pointers name the same pool, so clearing this one leaves the 2-D pool in
    // place.
    ChannelPool* second = c.output->mChannelPool3D;
    if (!c.secondPool) c.output->mChannelPool3D = nullptr;
    ChannelReal* channels[2] = {};
    // Starts at a value no row expects, so the failing row shows that the call itself writes 0.
    int found = -1;
    EXPECT_EQ(c.output->getFreeChannel(c.mode, channels, c.wanted, &found), c.result);
    EXPECT_EQ(found, c.found);
    EXPECT_EQ(c.output->getFreeChannel(c.mode, nullptr, 1, &found), TUNE_ERR_INVALID_PARAM);
    // Channels that were not given back would leave fewer free ones for the rows after this.
    for (int i = 0; i < c.found; ++i) {
      ASSERT_NE(channels[i], nullptr);
      EXPECT_EQ(channels[i]->mOutput, c.output);
      channels[i]->markStopped();  // back to the pool
    }
    c.output->mChannelPool3D = second;
  }
}

// The software output makes samples of the formats the mixer plays, with memory for their data
// unless the data stays in the caller's memory (mode bit 0x10000000); block formats other than IMA
// ADPCM and compressed ones other than MPEG are refused (25).
TEST_F(InternalOutputTest, SoftwareSamplesAreMadeForTheFormatsTheMixerPlays) {
  const struct {
    int format;
    uint32_t mode;
    TUNE_RESULT result;
    bool memory;
  } cases[] = {
      {TUNE_SOUND_FORMAT_PCM16, TUNE_SOFTWARE_MIX, TUNE_OK, true},
      {TUNE_SOUND_FORMAT_PCMFLOAT, TUNE_SOFTWARE_MIX, TUNE_OK, true},
      {TUNE_SOUND_FORMAT_IMAADPCM, TUNE_SOFTWARE_MIX | TUNE_CREATECOMPRESSEDSAMPLE, TUNE_OK, true},
      {TUNE_SOUND_FORMAT_PCM16, TUNE_SOFTWARE_MIX | TUNE_OPENMEMORY_POINT, TUNE_OK, false},
      {6, TUNE_SOFTWARE_MIX, TUNE_ERR_FORMAT, false},
      {8, TUNE_SOFTWARE_MIX, TUNE_ERR_FORMAT, false},
      {9, TUNE_SOFTWARE_MIX, TUNE_ERR_FORMAT, false},
      {11, TUNE_SOFTWARE_MIX, TUNE_ERR_FORMAT, false},
      {12, TUNE_SOFTWARE_MIX, TUNE_ERR_FORMAT, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << "format " << c.format << ", mode " << std::hex << c.mode);
    CodecWaveFormat wave{};
    wave.format = c.format;
    wave.channels = 1;
    wave.frequency = 22050;
    wave.lengthpcm = 640;
    SampleSoftware* sample = nullptr;
    EXPECT_EQ(system->mSoftware->createSample(c.mode, wave, &sample), c.result);
    // A refused format must also leave the caller's pointer null.
    EXPECT_EQ(sample != nullptr, c.result == TUNE_OK);
    if (!sample) continue;
    // With the caller's memory in use, the new sample has no data pointer yet.
    EXPECT_EQ(sample->mData != nullptr, c.memory);
    EXPECT_EQ(sample->release(true), TUNE_OK);
  }
}

}  // namespace
