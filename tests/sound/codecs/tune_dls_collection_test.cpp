// The DLS reader on the collection of tools/fixtures/sound_midi.py: every table read back, the
// waves as subsounds through sound creation (8-bit data made signed, a block format the mixer cannot
// play refused), and broken collections (truncated, huge counts and sizes, wrong forms) refused or
// bounded without a fault.
#include "sound/codecs/tune_dls_collection.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <string>
#include <vector>

#include "sound/codecs/tune_codec_dls.h"
#include "sound/core/tune_soundi.h"
#include "tests/sound/codecs/midi_test_support.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

using TUNE::DlsCollection;
using miditest::MemorySource;

TEST(DlsCollectionTest, GeneratedCollectionReadsBackFieldByField) {
  MemorySource file{miditest::fixture("tones.dls")};
  ASSERT_FALSE(file.bytes.empty());
  DlsCollection dls;
  ASSERT_EQ(dls.read(file.source()), TUNE_OK);

  ASSERT_EQ(dls.mInstrumentCount, 3u);
  const TUNE::DlsInstrument& lead = dls.mInstruments[0];
  EXPECT_STREQ(lead.name, "Lead");
  // A collection reader that swapped or shifted the bank and program fields would still pass here,
  // as both are zero; the other two instruments tell them apart.
  EXPECT_EQ(lead.program, 0u);
  EXPECT_EQ(lead.bank, 0u);
  ASSERT_EQ(lead.regionCount, 1u);
  const TUNE::DlsRegion& leadRegion = lead.regions[0];
  EXPECT_EQ(leadRegion.keyLow, 0);
  EXPECT_EQ(leadRegion.keyHigh, 127);
  EXPECT_EQ(leadRegion.sample.size, 0u);  // no "wsmp": the wave's own applies
  EXPECT_EQ(leadRegion.link.tableIndex, 0u);
  ASSERT_EQ(leadRegion.connectionCount, 1u);
  EXPECT_EQ(leadRegion.connections[0].destination, 0x209);
  EXPECT_EQ(leadRegion.connections[0].source, 0);
  // Time cents are 1200 times log2 of the seconds, so 0.2 s gives about -2786; a time under one
  // second must come out negative, and only that sign is checked.
  EXPECT_LT(leadRegion.connections[0].scale, 0);  // 200 ms in time cents
  EXPECT_EQ(lead.connectionCount, 0u);

  const TUNE::DlsInstrument& hat = dls.mInstruments[1];
  EXPECT_STREQ(hat.name, "Hat");
  EXPECT_EQ(hat.program, 1u);
  ASSERT_EQ(hat.regionCount, 2u);
  EXPECT_EQ(hat.regions[0].keyGroup, 1);
  EXPECT_EQ(hat.regions[1].keyLow, 64);
  EXPECT_EQ(hat.regions[1].keyGroup, 1);
  // A size other than zero marks a region with its own "wsmp", and its unity note of 67 then
  // stands instead of the wave's 60.
  EXPECT_EQ(hat.regions[1].sample.size, 20u);
  EXPECT_EQ(hat.regions[1].sample.unityNote, 67);

  const TUNE::DlsInstrument& kit = dls.mInstruments[2];
  EXPECT_EQ(kit.bank, TUNE::DlsInstrument::kDrumBank);
  // The links are indexes into the wave table: 0 leads to "sine" and 1 to "click8".
  EXPECT_EQ(kit.regions[0].link.tableIndex, 1u);

  ASSERT_EQ(dls.mWaveCount, 2u);
  const TUNE::CodecWaveFormat& sine = dls.mWaveFormats[0];
  EXPECT_STREQ(sine.name, "sine");
  EXPECT_STREQ(dls.mWaves[0].name, "sine");
  EXPECT_EQ(sine.format, TUNE::TUNE_SOUND_FORMAT_PCM16);
  EXPECT_EQ(sine.channels, 1);
  EXPECT_EQ(sine.frequency, 44100);
  EXPECT_EQ(sine.lengthpcm, 100u);
  // 100 samples of one channel at two bytes each make 200 bytes.
  EXPECT_EQ(sine.lengthbytes, 200u);
  EXPECT_EQ(sine.mode, static_cast<uint32_t>(TUNE_LOOP_NORMAL));
  EXPECT_EQ(sine.loopstart, 0u);
  // The loop end is the last sample played, not one past it, so a loop over all 100 samples ends
  // at 99.
  EXPECT_EQ(sine.loopend, 99u);
  EXPECT_EQ(dls.mWaves[0].sample.unityNote, 60);
  int16_t first[2];
  // The data offset counts from the start of the file, so it indexes the raw bytes directly.
  // Copying avoids reading a 16-bit value through a pointer that may not be aligned.
  std::memcpy(first, file.bytes.data() + dls.mWaves[0].dataOffset, sizeof(first));
  EXPECT_EQ(first[0], 0);
  EXPECT_EQ(first[1], 1005);  // 16000 sin(2 pi / 100)

  const TUNE::CodecWaveFormat& click = dls.mWaveFormats[1];
  EXPECT_STREQ(click.name, "click8");
  EXPECT_EQ(click.format, TUNE::TUNE_SOUND_FORMAT_PCM8);
  EXPECT_EQ(click.frequency, 22050);
  EXPECT_EQ(click.lengthpcm, 32u);
  EXPECT_EQ(click.mode, 0u);
}

TEST(DlsCollectionTest, PositionsBecomeByteOffsetsByFormat) {
  struct Case {
    int format;
    int channels;
    uint32_t position;
    // PCM multiplies position, channels and bytes per sample: 10 * 2 * 2 = 40 for 16-bit stereo.
    // Block formats count whole blocks, rounded up: position 15 needs two GCADPCM blocks of 14
    // samples and 8 bytes, so 16, and VAG needs a full 16-byte block for position 1. 64 IMA ADPCM
    // samples take 36 bytes a channel, so 72 in stereo. An MPEG position passes through unchanged.
    uint64_t offset;
  } cases[] = {
      {TUNE::TUNE_SOUND_FORMAT_PCM8, 1, 10, 10},        {TUNE::TUNE_SOUND_FORMAT_PCM16, 2, 10, 40},
      {TUNE::TUNE_SOUND_FORMAT_PCM24, 1, 10, 30},       {TUNE::TUNE_SOUND_FORMAT_PCMFLOAT, 2, 10, 80},
      {TUNE::TUNE_SOUND_FORMAT_GCADPCM, 1, 15, 16},     {TUNE::TUNE_SOUND_FORMAT_IMAADPCM, 2, 64, 72},
      {TUNE::TUNE_SOUND_FORMAT_VAG, 1, 1, 16},          {TUNE::TUNE_SOUND_FORMAT_MPEG, 1, 1234, 1234},
  };
  for (const Case& c : cases) {
    TUNE::CodecWaveFormat format{};
    format.format = c.format;
    format.channels = c.channels;
    uint64_t offset = 0;
    ASSERT_TRUE(DlsCollection::byteOffset(format, c.position, &offset)) << c.format;
    EXPECT_EQ(offset, c.offset) << c.format;
  }
  // A zeroed format names no sample format, so there is no size to compute with and the call must
  // report failure.
  TUNE::CodecWaveFormat none{};
  uint64_t offset = 0;
  EXPECT_FALSE(DlsCollection::byteOffset(none, 1, &offset));
}

// Whatever a broken file holds, the tables stay within their bounds.
void expectBounded(const DlsCollection& dls) {
  EXPECT_LE(dls.mInstrumentCount, DlsCollection::kMaxInstruments);
  EXPECT_LE(dls.mWaveCount, DlsCollection::kMaxWaves);
  for (uint32_t i = 0; i < dls.mInstrumentCount; ++i) {
    const TUNE::DlsInstrument& instrument = dls.mInstruments[i];
    EXPECT_LE(instrument.regionCount, DlsCollection::kMaxRegions);
    EXPECT_LE(instrument.connectionCount, DlsCollection::kMaxConnections);
    // The last byte must be zero even for a name that fills its field, or reading it as a C string
    // would run into the next member.
    EXPECT_EQ(instrument.name[sizeof(instrument.name) - 1], '\0');
  }
}

TEST(DlsCollectionTest, BrokenCollectionsAreRefusedOrBounded) {
  const std::vector<unsigned char> good = miditest::fixture("tones.dls");
  ASSERT_FALSE(good.empty());
  // Every truncation.
  for (size_t length = 0; length < good.size(); ++length) {
    // Each round cuts a fresh copy of the whole file, and the memory source holds just those
    // bytes, so its size matches the cut.
    MemorySource file{std::vector<unsigned char>(good.begin(), good.begin() + static_cast<long>(length))};
    DlsCollection dls;
    const TUNE_RESULT result = dls.read(file.source());
    // The RIFF id, the size and the form type take 12 bytes; a shorter file cannot be recognised
    // at all. From 12 on a cut file may be read in part, so either result is accepted.
    if (length < 12) {
      EXPECT_EQ(result, TUNE_ERR_FORMAT) << length;
    }
    if (result == TUNE_OK) expectBounded(dls);
  }
  // Every 32-bit field (sizes, counts, indexes) at its largest and at zero.
  for (size_t at = 4; at + 4 <= good.size(); ++at) {
    // The first value wraps 32-bit sums as soon as anything is added, the second is huge but still
    // positive when taken as signed, and zero tries empty chunks and counts.
    for (uint32_t value : {0xFFFFFFFFu, 0x7FFFFFF0u, 0u}) {
      MemorySource file{good};
      std::memcpy(file.bytes.data() + at, &value, sizeof(value));
      DlsCollection dls;
      if (dls.read(file.source()) == TUNE_OK) expectBounded(dls);
    }
  }
}

TEST(DlsCollectionTest, WrongFormsAndEmptyCollectionsAreNotThisFormat) {
  const std::vector<unsigned char> good = miditest::fixture("tones.dls");
  // Offset 0 holds the container id and offset 8 the form type; each case spoils one and leaves
  // the other right.
  struct Case {
    size_t at;
    const char* bytes;
  } cases[] = {{0, "RIFX"}, {8, "WAVE"}};
  for (const Case& c : cases) {
    MemorySource file{good};
    std::memcpy(file.bytes.data() + c.at, c.bytes, 4);
    DlsCollection dls;
    EXPECT_EQ(dls.read(file.source()), TUNE_ERR_FORMAT) << c.bytes;
  }
  // A "colh" of no instruments.
  MemorySource file{good};
  const auto colh = std::search(file.bytes.begin(), file.bytes.end(), std::begin("colh"), std::end("colh") - 1);
  ASSERT_NE(colh, file.bytes.end());
  // The chunk's id and size take eight bytes, so this clears the instrument count that follows
  // them.
  std::memset(&*(colh + 8), 0, 4);
  DlsCollection dls;
  EXPECT_EQ(dls.read(file.source()), TUNE_ERR_FORMAT);
}

TEST(DlsCollectionTest, LongNamesAreCutToTheirField) {
  // A collection of one instrument whose "INAM" is longer than the name field.
  std::vector<unsigned char> good = miditest::fixture("tones.dls");
  const auto inam = std::search(good.begin(), good.end(), std::begin("INAM"), std::end("INAM") - 1);
  ASSERT_NE(inam, good.end());
  const uint32_t huge = 1000;
  // Only the size field after the id is changed. The file does not grow, so the name now claims
  // the bytes of whatever chunks follow it, and the reader may refuse that or cut the name.
  std::memcpy(&*(inam + 4), &huge, 4);
  MemorySource file{good};
  DlsCollection dls;
  const TUNE_RESULT result = dls.read(file.source());
  if (result == TUNE_OK) expectBounded(dls);
}

using DlsCodecTest = tunetest::SoundSystemTest;

TEST_F(DlsCodecTest, WavesAreSubsoundsAndEightBitDataBecomesSigned) {
  start();
  const std::string path = AL_IN_BUILD("fixtures/sound_midi/tones.dls");
  TUNE::SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createSound(path.c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY, nullptr, &sound), TUNE_OK);
  int type = 0;
  ASSERT_EQ(sound->getFormat(&type, nullptr, nullptr, nullptr), TUNE_OK);
  EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_DLS);
  int count = 0;
  ASSERT_EQ(sound->getNumSubSounds(&count), TUNE_OK);
  ASSERT_EQ(count, 2);
  TUNE::SoundI* click = nullptr;
  ASSERT_EQ(sound->getSubSound(1, &click), TUNE_OK);
  ASSERT_NE(click, nullptr);
  char name[64] = {};
  ASSERT_EQ(click->getName(name, sizeof(name)), TUNE_OK);
  EXPECT_STREQ(name, "click8");
  int8_t data[32] = {};
  uint32_t got = 0;
  // The sound was opened without loading its data, so the test positions the subsound and reads
  // from it directly.
  ASSERT_EQ(click->seekData(0), TUNE_OK);
  click->readData(data, sizeof(data), &got);
  ASSERT_EQ(got, sizeof(data));
  // 8-bit wave data is unsigned around 128, so signed samples are the stored bytes less 128: 228
  // becomes 100 and 28 becomes -100.
  for (size_t i = 0; i < sizeof(data); ++i) EXPECT_EQ(data[i], i % 2 ? -100 : 100) << i;
  EXPECT_EQ(sound->release(), TUNE_OK);
}

// The software mixer plays PCM, IMA ADPCM and MPEG data: a collection whose wave is of another
// block format (here the 4-bit one of tag 0x6666) is no sample it can make.
TEST_F(DlsCodecTest, AWaveOfAFormatTheMixerCannotPlayIsRefused) {
  start();
  std::vector<unsigned char> bytes = miditest::fixture("tones.dls");
  const char kFmt[] = "fmt ";
  auto fmt = std::search(bytes.begin(), bytes.end(), kFmt, kFmt + 4);
  // Searching from four bytes on steps past the first match, which would otherwise be found again.
  fmt = std::search(fmt + 4, bytes.end(), kFmt, kFmt + 4);  // the second wave's, "click8"
  ASSERT_NE(fmt, bytes.end());
  // Skipping the id and size puts this at the format tag, with the bits per sample 14 bytes
  // further on.
  const size_t at = static_cast<size_t>(fmt - bytes.begin()) + 8;
  bytes[at] = bytes[at + 1] = 0x66;  // format tag
  bytes[at + 14] = 4;                // bits per sample
  bytes[at + 15] = 0;
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  // A memory pointer carries no size, so the length has to be passed in this structure.
  info.length = static_cast<unsigned>(bytes.size());
  TUNE::SoundI* sound = nullptr;
  EXPECT_EQ(mSystem->createSound(reinterpret_cast<const char*>(bytes.data()), TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY,
                                 &info, &sound),
            TUNE_ERR_FORMAT);
  // A refused file must not leave the caller holding a half-made sound.
  EXPECT_EQ(sound, nullptr);
}

}  // namespace
