// The AIFF reader against sox: every fixture (AIFF of 8 to 32 bits, AIFC "NONE" and "sowt") gives
// the samples sox decodes, read whole and after a seek; then the rate field and broken files.
#include "sound/codecs/tune_codec_aiff.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "tests/sound/codecs/codec_probe_support.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

// Checks decoded AIFF data byte for byte at two levels: through sounds created by the system, and
// on the codec that a probe selects. The fixture tests take names and formats from a text list or
// a short array and compare with the raw ".ref" file beside each fixture. The rate test calls the
// codec's conversion directly and needs no system. The broken-file test reads nothing from disk:
// it assembles small files in memory, so a case can differ from a valid file in one property. Each
// fixture-class test calls start() before it uses mSystem.
const std::string kFolder = AL_IN_BUILD("fixtures/sound_formats/");

struct AiffFile {
  std::string name;
  int bits;
  int channels;
  int rate;
};

// Reads rows of name, bits, channels and rate until an extraction fails. A list that cannot be
// opened therefore gives an empty vector, not an error; the caller's count check catches that.
std::vector<AiffFile> fixtureList() {
  std::vector<AiffFile> files;
  std::ifstream list(kFolder + "aiff.txt");
  AiffFile file;
  while (list >> file.name >> file.bits >> file.channels >> file.rate) files.push_back(file);
  return files;
}

using AiffTest = tunetest::SoundSystemTest;

TEST_F(AiffTest, EveryFixtureGivesTheSamplesOfSox) {
  start();
  const std::vector<AiffFile> files = fixtureList();
  // Without this count, a missing or shortened list would let the loop below pass while testing
  // little or nothing.
  ASSERT_EQ(files.size(), 12u);
  for (const AiffFile& file : files) {
    SCOPED_TRACE(file.name);
    const std::vector<uint8_t> reference = tunetest::readWholeFile(kFolder + file.name + ".ref");
    TUNE::SoundI* sound = nullptr;
    ASSERT_EQ(mSystem->createSound((kFolder + file.name).c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY, nullptr,
                                   &sound),
              TUNE_OK);
    int type = 0, format = 0, channels = 0;
    ASSERT_EQ(sound->getFormat(&type, &format, &channels, nullptr), TUNE_OK);
    EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_AIFF);
    // The format number is expected to equal the bytes per sample, so 24 bits must report 3.
    EXPECT_EQ(format, file.bits / 8);
    EXPECT_EQ(channels, file.channels);
    float frequency = 0;
    ASSERT_EQ(sound->getDefaults(&frequency, nullptr, nullptr, nullptr), TUNE_OK);
    EXPECT_EQ(frequency, static_cast<float>(file.rate));
    uint32_t samples = 0;
    ASSERT_EQ(sound->getLength(&samples, TUNE_TIMEUNIT_PCM), TUNE_OK);
    // Bytes in one frame across all channels: 24-bit stereo gives 24 / 8 * 2 = 6.
    const size_t frameBytes = static_cast<size_t>(file.bits / 8 * file.channels);
    EXPECT_EQ(samples, reference.size() / frameBytes);

    // The 64 spare bytes let a decoder that runs past the end show itself: data is cut to what was
    // delivered, so the comparison covers length as well as content. The request exceeds the
    // sound, which is why the result code is not asserted here.
    std::vector<uint8_t> data(reference.size() + 64);
    uint32_t got = 0;
    sound->readData(data.data(), static_cast<uint32_t>(data.size()), &got);
    data.resize(got);
    EXPECT_TRUE(data == reference) << "decoded data differs from sox";

    // From a sample in the middle on.
    const uint32_t middle = samples / 3;
    ASSERT_EQ(sound->seekData(middle), TUNE_OK);
    // Sized to exactly what remains after the seek, so this read asks for nothing past the end and
    // must return TUNE_OK.
    std::vector<uint8_t> rest(reference.size() - middle * frameBytes);
    ASSERT_EQ(sound->readData(rest.data(), static_cast<uint32_t>(rest.size()), &got), TUNE_OK);
    EXPECT_TRUE(std::equal(rest.begin(), rest.end(), reference.begin() + static_cast<long>(middle * frameBytes)));
    EXPECT_EQ(sound->release(), TUNE_OK);
  }
}

TEST_F(AiffTest, LoadedSampleHoldsTheSamplesOfSox) {
  start();
  for (const char* name : {"aiff16_stereo.aiff", "aifc16_sowt.aifc", "aiff8_mono.aiff"}) {
    SCOPED_TRACE(name);
    TUNE::SoundI* sound = nullptr;
    ASSERT_EQ(mSystem->createSound((kFolder + name).c_str(), TUNE_SOFTWARE_MIX, nullptr, &sound), TUNE_OK);
    auto* sample = static_cast<TUNE::SampleSoftware*>(sound);
    void* data = nullptr;
    uint32_t bytes = 0;
    ASSERT_EQ(sample->lock(0, sample->mLengthBytes, &data, nullptr, &bytes, nullptr), TUNE_OK);
    const auto* first = static_cast<const uint8_t*>(data);
    // Vector equality also compares sizes, so a lock that hands out fewer bytes than the reference
    // holds fails here.
    EXPECT_TRUE(std::vector<uint8_t>(first, first + bytes) ==
                tunetest::readWholeFile(kFolder + name + ".ref"));
    EXPECT_EQ(sample->unlock(data, nullptr, bytes, 0), TUNE_OK);
    EXPECT_EQ(sound->release(), TUNE_OK);
  }
}

TEST_F(AiffTest, TwentyFourBitReadsTakeWholeSamples) {
  start();
  tunetest::Probe probe;
  tunetest::probe(mSystem, kFolder + "aiff24_stereo.aiff", TUNE_SOFTWARE_MIX, nullptr, &probe);
  ASSERT_EQ(probe.type(), TUNE::TUNE_SOUND_TYPE_AIFF);
  ASSERT_EQ(probe.codec->setPosition(0, 0, TUNE_TIMEUNIT_PCM), TUNE_OK);
  unsigned char buffer[100];
  uint32_t got = 0;
  ASSERT_EQ(probe.codec->read(buffer, 100, &got), TUNE_OK);
  // A 24-bit sample takes 3 bytes, so 100 is cut to 33 * 3 = 99. The cut is to samples, not
  // frames: whole stereo frames of 6 bytes would give 96.
  EXPECT_EQ(got, 99u);
}

TEST(AiffRate, ExtendedValuesBecomeWholeRates) {
  struct Case {
    unsigned char bytes[10];
    int rate;
  };
  // The first two bytes hold the sign and an exponent biased by 16383, the other eight the
  // mantissa with its integer bit explicit. 0x400E is exponent 15, so a mantissa starting 0xAC44
  // reads as 44100; 0x400D halves it to 22050. The clamp value 2147483520 is the largest float
  // below 2^31.
  const Case cases[] = {
      {{0x40, 0x0E, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 44100},
      {{0x40, 0x0D, 0xAC, 0x44, 0, 0, 0, 0, 0, 0}, 22050},
      {{0x40, 0x0B, 0xFA, 0x00, 0, 0, 0, 0, 0, 0}, 8000},
      {{0x40, 0x0E, 0xBB, 0x80, 0, 0, 0, 0, 0, 0}, 48000},
      {{0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0},
      {{0x7F, 0xFF, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0},                    // infinity
      {{0x7F, 0xF0, 0x80, 0, 0, 0, 0, 0, 0, 0}, 2147483520},           // far beyond 32 bits: clamped
      {{0xFF, 0xF0, 0x80, 0, 0, 0, 0, 0, 0, 0}, -2147483520},
      {{0x00, 0x01, 0x80, 0, 0, 0, 0, 0, 0, 0}, 0},                    // far below 1
  };
  for (const Case& c : cases) EXPECT_EQ(TUNE::CodecAiff::extendedToRate(c.bytes), c.rate);
}

// A small AIFF or AIFC file of 16-bit frames.
std::vector<uint8_t> aiffFile(const char* form, const char* compression, int channels, int bits, bool sound,
                              uint32_t rateExponent = 0x400E) {
  // Appends the low `bytes` bytes of value, most significant first: value 4 in 4 bytes becomes 0,
  // 0, 0, 4.
  auto be = [](std::vector<uint8_t>& out, uint32_t value, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
  };
  std::vector<uint8_t> comm;
  be(comm, static_cast<uint32_t>(channels), 2);
  // Four frames, which at 16-bit stereo make the 16 sample bytes counted in the SSND chunk; change
  // the two together.
  be(comm, 4, 4);
  be(comm, static_cast<uint32_t>(bits), 2);
  // The exponent and the two writes after it form the ten-byte rate. The default gives 44100; an
  // exponent of 0 leaves a value far below 1, which converts to rate 0.
  be(comm, rateExponent, 2);
  be(comm, 0xAC440000, 4);
  be(comm, 0, 4);
  if (compression) comm.insert(comm.end(), compression, compression + 4);
  std::vector<uint8_t> body(form, form + 4);
  body.insert(body.end(), {'C', 'O', 'M', 'M'});
  be(body, static_cast<uint32_t>(comm.size()), 4);
  body.insert(body.end(), comm.begin(), comm.end());
  if (sound) {
    body.insert(body.end(), {'S', 'S', 'N', 'D'});
    // The chunk size counts the 8 bytes of offset and block size fields ahead of the 16 sample
    // bytes.
    be(body, 8 + 16, 4);
    body.insert(body.end(), 8 + 16, 0x11);
  }
  std::vector<uint8_t> file = {'F', 'O', 'R', 'M'};
  // The FORM size covers the form type and the chunks but not these first 8 bytes: 4 + (8 + 18) +
  // (8 + 24) = 62 for the plain case.
  be(file, static_cast<uint32_t>(body.size()), 4);
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

TEST_F(AiffTest, BrokenFilesFailWithTheirCode) {
  start();
  struct Case {
    const char* what;
    std::vector<uint8_t> bytes;
    TUNE_RESULT result;
  };
  // Only the outer tag is replaced; the rest stays valid, so the refusal can come from nothing
  // else.
  std::vector<uint8_t> wrongForm = aiffFile("AIFF", nullptr, 2, 16, true);
  std::memcpy(wrongForm.data(), "RIFX", 4);
  const Case cases[] = {
      {"plain", aiffFile("AIFF", nullptr, 2, 16, true), TUNE_OK},
      {"sowt", aiffFile("AIFC", "sowt", 2, 16, true), TUNE_OK},
      {"not FORM", wrongForm, TUNE_ERR_FORMAT},
      {"compressed data", aiffFile("AIFC", "ima4", 2, 16, true), TUNE_ERR_FORMAT},
      {"12 bits", aiffFile("AIFF", nullptr, 2, 12, true), TUNE_ERR_FORMAT},
      {"no sound chunk", aiffFile("AIFF", nullptr, 2, 16, false), TUNE_ERR_FILE_BAD},
      {"no channels", aiffFile("AIFF", nullptr, 0, 16, true), TUNE_ERR_INVALID_PARAM},
      {"no rate", aiffFile("AIFF", nullptr, 2, 16, true, 0), TUNE_ERR_FORMAT},
      {"cut in the header", std::vector<uint8_t>{'F', 'O', 'R', 'M', 0, 0}, TUNE_ERR_FORMAT},
  };
  for (const Case& c : cases) {
    tunetest::Probe probe;
    // The path is empty because the file's content is passed as bytes in the last argument.
    tunetest::probe(mSystem, "", TUNE_SOFTWARE_MIX, nullptr, &probe, c.bytes);
    EXPECT_EQ(probe.result, c.result) << c.what;
  }
}

}  // namespace
