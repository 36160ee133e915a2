// The probe over a folder of generated files picks the expected codec for each; the raw codec's
// seeks land on the byte its rule gives; the user codec states the caller's format.
#include <gtest/gtest.h>

#include <fstream>
#include <string>
#include <vector>

#include "sound/codecs/tune_codec_raw.h"
#include "sound/codecs/tune_codec_user.h"
#include "sound/core/tune_file.h"
#include "sound/core/tune_soundi.h"
#include "tests/sound/codecs/codec_probe_support.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

// The tests append bare file names to this string, so the trailing slash has to stay.
const std::string kFolder = AL_IN_BUILD("fixtures/sound_formats/");

// The braces zero each field not set here, so length is 0 unless a test fills it in. The tests
// that open raw or user data state their format through this helper.
TUNE_CREATESOUNDEXINFO rawInfo(int format, int channels, int rate) {
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.format = format;
  info.numchannels = channels;
  info.defaultfrequency = rate;
  return info;
}

using FormatsTest = tunetest::SoundSystemTest;

// Each entry of probe.txt is a file name and the number of the codec type expected to take it. The
// type alone does not show why a probe failed, so the result is checked along with it.
TEST_F(FormatsTest, ProbePicksTheExpectedCodecForEveryFile) {
  start();
  std::ifstream list(kFolder + "probe.txt");
  std::string name;
  int expected = 0;
  int files = 0;
  while (list >> name >> expected) {
    ++files;
    tunetest::Probe probe;
    tunetest::probe(mSystem, kFolder + name, TUNE_SOFTWARE_MIX, nullptr, &probe);
    EXPECT_EQ(probe.type(), expected) << name;
    // An expected type of 0 marks a file that no codec may take: its probe has to end in
    // TUNE_ERR_FORMAT, and with any other type in TUNE_OK.
    EXPECT_EQ(probe.result, expected ? TUNE_OK : TUNE_ERR_FORMAT) << name;
  }
  // A missing or shortened probe.txt would end the loop early with nothing failed, so a minimum
  // count of files is required.
  EXPECT_GE(files, 20);

  // Headerless data is taken only as raw data, with its format given.
  TUNE_CREATESOUNDEXINFO info = rawInfo(TUNE::TUNE_SOUND_FORMAT_PCM16, 2, 22050);
  tunetest::Probe raw;
  tunetest::probe(mSystem, kFolder + "tone.raw", TUNE_SOFTWARE_MIX | TUNE_OPENRAWDATA, &info, &raw);
  EXPECT_EQ(raw.type(), TUNE::TUNE_SOUND_TYPE_RAW);
}

TEST_F(FormatsTest, RawSoundPlaysTheFileAsItLies) {
  start();
  const std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + "tone.raw");
  TUNE_CREATESOUNDEXINFO info = rawInfo(TUNE::TUNE_SOUND_FORMAT_PCM16, 2, 22050);
  info.length = static_cast<unsigned>(bytes.size());
  TUNE::SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createSound((kFolder + "tone.raw").c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENRAWDATA | TUNE_OPENONLY,
                                 &info, &sound),
            TUNE_OK);
  uint32_t samples = 0;
  ASSERT_EQ(sound->getLength(&samples, TUNE_TIMEUNIT_PCM), TUNE_OK);
  // A 16-bit stereo sample takes 4 bytes, so the length in samples is a quarter of the file's
  // size.
  EXPECT_EQ(samples, bytes.size() / 4);
  std::vector<uint8_t> data(bytes.size());
  uint32_t got = 0;
  // The buffer is exactly as long as the file, so the read is filled completely and answers
  // TUNE_OK, not end of file.
  ASSERT_EQ(sound->readData(data.data(), static_cast<uint32_t>(data.size()), &got), TUNE_OK);
  EXPECT_EQ(data, bytes);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

// A position in raw bytes is the file's position less the data start, written even by a codec
// that has no position of its own to give (82); a codec whose file is gone writes 0.
TEST_F(FormatsTest, ARawBytePositionIsTheFilesOrZero) {
  start();
  const std::string wav = kFolder + "tone.wav";
  TUNE::SoundI* stream = nullptr;
  // The same file is opened twice because the two ways differ in what the codec keeps: the
  // stream's codec still holds its file, while the loaded sample's codec has none.
  ASSERT_EQ(mSystem->createSound(wav.c_str(), TUNE_SOFTWARE_MIX | TUNE_STREAMED, nullptr, &stream), TUNE_OK);
  TUNE::SoundI* sample = nullptr;
  ASSERT_EQ(mSystem->createSound(wav.c_str(), TUNE_SOFTWARE_MIX, nullptr, &sample), TUNE_OK);
  TUNE::Codec* reading = stream->mCodec;
  ASSERT_NE(reading, nullptr);
  ASSERT_NE(reading->mFile, nullptr);
  // This moves the stream's file to a known place, 100 bytes into the data, which the first case
  // below expects back.
  ASSERT_EQ(reading->setPosition(0, 100, TUNE_TIMEUNIT_RAWBYTES), TUNE_OK);
  TUNE::Codec* loaded = sample->mCodec;
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->mFile, nullptr) << "a loaded sample lets its file go";
  struct Case {
    TUNE::Codec* codec;
    uint32_t position;
    TUNE_RESULT result;
  };
  // Both calls answer with an error, and both must still write the position: 100 for the open
  // file, 0 for the codec without one.
  for (const Case& c : {Case{reading, 100, TUNE_ERR_UNSUPPORTED}, Case{loaded, 0, TUNE_ERR_INVALID_PARAM}}) {
    // The start value is neither 100 nor 0, so a call that left the position unwritten would fail
    // the check.
    uint32_t position = 12345;
    EXPECT_EQ(c.codec->getPosition(&position, TUNE_TIMEUNIT_RAWBYTES), c.result);
    EXPECT_EQ(position, c.position);
  }
  EXPECT_EQ(stream->release(), TUNE_OK);
  EXPECT_EQ(sample->release(), TUNE_OK);
}

// One seek in headerless data of the given format, with the file position and the block alignment
// that must come of it.
struct RawSeek {
  int format;
  int channels;
  uint32_t position;
  uint32_t unit;
  uint32_t byte;       // where the file lands
  uint32_t blockalign;
};

TEST_F(FormatsTest, RawSeeksLandOnTheByteOfTheirRule) {
  start();
  // A position in samples becomes bytes and is cut down to a whole block: 1001 samples of 8-bit
  // mono are 1001 bytes, which blocks of 2 bring to 1000. A position in raw bytes is taken as it
  // is, so 1001 stays 1001 although the block is 4. For 24-bit stereo, 100 samples of 6 bytes give
  // 600. The 250 ms are 5512.5 samples, cut to 5512, so byte 22048.
  const RawSeek seeks[] = {
      {TUNE::TUNE_SOUND_FORMAT_PCM16, 2, 1000, TUNE_TIMEUNIT_PCM, 4000, 4},
      {TUNE::TUNE_SOUND_FORMAT_PCM16, 2, 1001, TUNE_TIMEUNIT_RAWBYTES, 1001, 4},
      {TUNE::TUNE_SOUND_FORMAT_PCM16, 1, 250, TUNE_TIMEUNIT_PCM, 500, 2},
      // 8-bit data aligns to whole 16-bit frames.
      {TUNE::TUNE_SOUND_FORMAT_PCM8, 1, 1001, TUNE_TIMEUNIT_PCM, 1000, 2},
      {TUNE::TUNE_SOUND_FORMAT_PCM24, 2, 100, TUNE_TIMEUNIT_PCM, 600, 4},
      // Milliseconds arrive as samples: 250 ms at 22050 Hz of 16-bit stereo.
      {TUNE::TUNE_SOUND_FORMAT_PCM16, 2, 250, TUNE_TIMEUNIT_MS, 5512 * 4, 4},
  };
  for (const RawSeek& seek : seeks) {
    TUNE_CREATESOUNDEXINFO info = rawInfo(seek.format, seek.channels, 22050);
    // A new probe for each row keeps one seek from starting where the last one ended.
    tunetest::Probe probe;
    tunetest::probe(mSystem, kFolder + "tone.raw", TUNE_SOFTWARE_MIX | TUNE_OPENRAWDATA, &info, &probe);
    ASSERT_NE(probe.codec, nullptr);
    TUNE::CodecWaveFormat wave{};
    ASSERT_EQ(probe.codec->getWaveFormat(0, &wave), TUNE_OK);
    EXPECT_EQ(wave.blockalign, seek.blockalign);
    ASSERT_EQ(probe.codec->setPosition(0, seek.position, seek.unit), TUNE_OK);
    uint32_t at = 0;
    // The position is asked of the file itself, not of the codec, so the check sees where the next
    // read would really start.
    ASSERT_EQ(probe.codec->mFile->tell(&at), TUNE_OK);
    EXPECT_EQ(at, seek.byte) << "format " << seek.format << " position " << seek.position;
  }
}

TEST_F(FormatsTest, RawSeekInEmptyDataNeverDividesByItsLength) {
  start();
  const std::string empty = tunetest::temporaryPath("empty.raw");
  tunetest::writeWholeFile(empty, {});
  TUNE_CREATESOUNDEXINFO info = rawInfo(TUNE::TUNE_SOUND_FORMAT_PCM16, 2, 22050);
  tunetest::Probe probe;
  tunetest::probe(mSystem, empty, TUNE_SOFTWARE_MIX | TUNE_OPENRAWDATA, &info, &probe);
  ASSERT_NE(probe.codec, nullptr);
  // With a length of 0 there is nowhere to go: the seek to sample 1000 still succeeds and leaves
  // the file at its first byte.
  EXPECT_EQ(probe.codec->setPosition(0, 1000, TUNE_TIMEUNIT_PCM), TUNE_OK);
  // Starting from 1 shows that the 0 checked below was written by tell.
  uint32_t at = 1;
  EXPECT_EQ(probe.codec->mFile->tell(&at), TUNE_OK);
  EXPECT_EQ(at, 0u);
}

TEST_F(FormatsTest, RawFormatsOutsideTheMixersAreRefused) {
  start();
  struct Case {
    int format;
    int channels;
    uint32_t mode;
    TUNE_RESULT result;
  };
  // The format and the mode have to agree: IMA ADPCM is refused without
  // TUNE_CREATECOMPRESSEDSAMPLE, and 16-bit PCM is refused with it. The last two rows differ only
  // in channels, so the third channel alone brings TUNE_ERR_TOOMANYCHANNELS.
  const Case cases[] = {
      {TUNE::TUNE_SOUND_FORMAT_IMAADPCM, 2, TUNE_SOFTWARE_MIX, TUNE_ERR_FORMAT},
      {TUNE::TUNE_SOUND_FORMAT_PCM16, 2, TUNE_SOFTWARE_MIX | TUNE_CREATECOMPRESSEDSAMPLE, TUNE_ERR_FORMAT},
      {TUNE::TUNE_SOUND_FORMAT_IMAADPCM, 3, TUNE_SOFTWARE_MIX | TUNE_CREATECOMPRESSEDSAMPLE,
       TUNE_ERR_TOOMANYCHANNELS},
      {TUNE::TUNE_SOUND_FORMAT_IMAADPCM, 2, TUNE_SOFTWARE_MIX | TUNE_CREATECOMPRESSEDSAMPLE, TUNE_OK},
  };
  for (const Case& c : cases) {
    TUNE_CREATESOUNDEXINFO info = rawInfo(c.format, c.channels, 22050);
    tunetest::Probe probe;
    tunetest::probe(mSystem, kFolder + "tone.raw", c.mode | TUNE_OPENRAWDATA, &info, &probe);
    EXPECT_EQ(probe.result, c.result) << "format " << c.format << " channels " << c.channels;
  }
}

TEST_F(FormatsTest, UserSoundStatesTheCallersFormat) {
  start();
  TUNE_CREATESOUNDEXINFO info = rawInfo(TUNE::TUNE_SOUND_FORMAT_PCM16, 2, 44100);
  // The length is in bytes: 88200 bytes at 4 bytes a stereo 16-bit sample make the 22050 samples
  // expected below.
  info.length = 88200;
  tunetest::Probe probe;
  tunetest::probe(mSystem, "user", TUNE_SOFTWARE_MIX | TUNE_OPENUSERDATA, &info, &probe, std::vector<uint8_t>(16));
  ASSERT_NE(probe.codec, nullptr);
  EXPECT_EQ(probe.type(), TUNE::TUNE_SOUND_TYPE_USER);
  TUNE::CodecWaveFormat wave{};
  ASSERT_EQ(probe.codec->getWaveFormat(0, &wave), TUNE_OK);
  EXPECT_EQ(wave.lengthpcm, 22050u);
  EXPECT_EQ(wave.blockalign, 4u);
  EXPECT_EQ(wave.frequency, 44100);
  EXPECT_TRUE(probe.codec->mFlags & TUNE::CodecUser::kFlagLengthGiven);
  // The caller's callback fills the data: a read only counts the bytes.
  uint32_t got = 0;
  EXPECT_EQ(probe.codec->read(nullptr, 100, &got), TUNE_OK);
  EXPECT_EQ(got, 100u);

  // The mode flags are those that opened the PCM sound above, but a compressed format is refused
  // for user data.
  TUNE_CREATESOUNDEXINFO compressed = rawInfo(TUNE::TUNE_SOUND_FORMAT_IMAADPCM, 1, 44100);
  tunetest::Probe refused;
  tunetest::probe(mSystem, "user", TUNE_SOFTWARE_MIX | TUNE_OPENUSERDATA, &compressed, &refused,
                  std::vector<uint8_t>(16));
  EXPECT_EQ(refused.result, TUNE_ERR_FORMAT);
}

}  // namespace
