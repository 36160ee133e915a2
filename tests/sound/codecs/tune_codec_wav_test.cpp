// The WAV reader against sox: every fixture opened as a sample (readData and the loaded data) and
// as a stream (the refill), from disk and through the game's file callbacks, must give the PCM
// sox decodes (within 1 LSB where a conversion to 16 bits or IMA ADPCM is involved). Then the
// loop and cue chunks, the IMA block decoders' edges, and broken headers.
#include "sound/codecs/tune_codec_wav.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

using TUNE::SampleSoftware;
using TUNE::SoundI;
using TUNE::Stream;

// The trailing slash matters, since fixture names are appended to this string directly.
const std::string kFolder = AL_IN_BUILD("fixtures/sound_wav/");

// One row of files.txt. The fields are read in the order of the columns, and format holds the
// numeric TUNE_SOUND_FORMAT value that getFormat must return.
struct WavFile {
  std::string name;
  int format;
  int channels;
  int rate;
};

// Fields are split on whitespace, so a fixture name cannot contain a space. If the list cannot be
// opened the result is empty.
std::vector<WavFile> fixtureList() {
  std::vector<WavFile> files;
  std::ifstream list(kFolder + "files.txt");
  // One object is reused for all rows and push_back copies it. A row that fails to parse ends the
  // loop before it is copied, so no half-read entry gets in.
  WavFile file;
  while (list >> file.name >> file.format >> file.channels >> file.rate) files.push_back(file);
  return files;
}

// The reference for pcm16_stereo.wav is pcm16_stereo.wav.s16: raw 16-bit values without a header,
// with the channels interleaved.
std::vector<int16_t> referencePCM(const std::string& name) {
  std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + name + ".s16");
  // The division drops an odd last byte. The copy below takes the values in the byte order of the
  // host, so the fixtures must be stored that way.
  std::vector<int16_t> pcm(bytes.size() / 2);
  std::memcpy(pcm.data(), bytes.data(), pcm.size() * 2);
  return pcm;
}

// Our samples as 16-bit values, the way the reference holds them.
std::vector<int16_t> toS16(const std::vector<uint8_t>& bytes, int format) {
  std::vector<int16_t> out;
  // Assembles count bytes from offset i, lowest byte first: 34 12 gives 0x1234. It checks no
  // bounds; the loops below guarantee that i + count stays inside the data.
  auto le = [&](size_t i, int count) {
    uint32_t v = 0;
    for (int k = 0; k < count; ++k) v |= static_cast<uint32_t>(bytes[i + k]) << (8 * k);
    return v;
  };
  switch (format) {
    case TUNE::TUNE_SOUND_FORMAT_PCM8:
      // Our 8-bit samples are signed, so scaling by 256 is exact: 0x7F gives 32512 and 0x80 gives
      // -32768.
      for (uint8_t b : bytes) out.push_back(static_cast<int16_t>(static_cast<int8_t>(b) * 256));
      break;
    case TUNE::TUNE_SOUND_FORMAT_PCM16:
      // Writing the bound as i + 1 < size, not i < size - 1, keeps it right for empty data, where
      // the subtraction would wrap. A trailing partial sample is dropped.
      for (size_t i = 0; i + 1 < bytes.size(); i += 2) out.push_back(static_cast<int16_t>(le(i, 2)));
      break;
    case TUNE::TUNE_SOUND_FORMAT_PCM24:
      for (size_t i = 0; i + 2 < bytes.size(); i += 3) {
        // Shifting left by 8 moves the sign bit of the 24-bit value to bit 31, and the signed
        // shift right then keeps the top 16 bits: 0x800000 becomes 0x80000000 and then -32768. The
        // low byte is cut off, not rounded, which can cost the 1 LSB that tolerance() allows.
        out.push_back(static_cast<int16_t>(static_cast<int32_t>(le(i, 3) << 8) >> 16));
      }
      break;
    case TUNE::TUNE_SOUND_FORMAT_PCM32:
      for (size_t i = 0; i + 3 < bytes.size(); i += 4)
        out.push_back(static_cast<int16_t>(static_cast<int32_t>(le(i, 4)) >> 16));
      break;
    case TUNE::TUNE_SOUND_FORMAT_PCMFLOAT:
      for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        // The bits are gathered as an integer and copied into the float with memcpy, which avoids
        // reading the byte buffer through a float pointer.
        const uint32_t raw = le(i, 4);
        float value;
        std::memcpy(&value, &raw, 4);
        // The clamp has to come before the cast: a full-scale 1.0 scales to 32768, one more than
        // int16_t can hold, and is brought down to 32767.
        out.push_back(
            static_cast<int16_t>(std::lround(std::fmax(-32768.0, std::fmin(32767.0, value * 32768.0)))));
      }
      break;
    default:
      // An unhandled format yields no samples, so the size check in expectSamePCM reports it
      // against a reference that has any.
      break;
  }
  return out;
}

// Exact for 8 and 16-bit data; within 1 LSB where our data had to be brought to 16 bits, or for
// IMA ADPCM decoded by two decoders.
int tolerance(const WavFile& file) {
  // True when the name begins with "ima". Such a file gets the tolerance of 1 whatever format the
  // list gives for it.
  const bool ima = file.name.rfind("ima", 0) == 0;
  // The comparison relies on the enum placing the 8 and 16-bit formats before the wider ones.
  return (file.format <= TUNE::TUNE_SOUND_FORMAT_PCM16 && !ima) ? 0 : 1;
}

void expectSamePCM(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference, int tolerance) {
  // The fatal check keeps the loop below from indexing past the shorter vector. It leaves this
  // helper only, so the calling test goes on after a failure here.
  ASSERT_EQ(ours.size(), reference.size());
  size_t bad = 0;
  size_t first = 0;
  for (size_t i = 0; i < ours.size(); ++i) {
    // Both operands are promoted to int, so even 32767 - (-32768) = 65535 does not overflow. The
    // counter is tested and raised only for a bad sample, so first keeps the index of the earliest
    // one.
    if (std::abs(ours[i] - reference[i]) > tolerance && bad++ == 0) first = i;
  }
  // The message is evaluated only when the check fails, and then at least one bad sample exists.
  // With two empty vectors ours[first] is therefore not touched.
  EXPECT_EQ(bad, 0u) << "first difference at sample " << first << ": " << ours[first] << " vs "
                     << reference[first];
}

// One fixture paired with one way of reading it: from disk, or through the game's file callbacks
// when gameFiles is true.
struct Case {
  WavFile file;
  bool gameFiles;
};

// Names may hold only letters, digits and underscores, so the four characters of ".wav" are cut
// off. The suffix keeps the two runs of a fixture apart: pcm16_stereo.wav becomes
// pcm16_stereo_disk and pcm16_stereo_callbacks.
std::string caseName(const ::testing::TestParamInfo<Case>& info) {
  std::string name = info.param.file.name.substr(0, info.param.file.name.size() - 4);
  return name + (info.param.gameFiles ? "_callbacks" : "_disk");
}

std::vector<Case> cases() {
  std::vector<Case> all;
  for (const WavFile& file : fixtureList()) {
    all.push_back({file, false});
    all.push_back({file, true});
  }
  return all;
}

class WavReaderTest : public tunetest::SoundSystemTest, public ::testing::WithParamInterface<Case> {
 protected:
  std::string path() const { return kFolder + GetParam().file.name; }
};

TEST_P(WavReaderTest, OpenOnlySampleReadDataGivesThePCMOfSox) {
  start(GetParam().gameFiles);
  SoundI* sound = nullptr;
  // TUNE_OPENONLY leaves the sample data unread, so the readData calls below pull it through the
  // codec.
  ASSERT_EQ(mSystem->createSound(path().c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY, nullptr, &sound),
            TUNE_OK);
  int type = 0, format = 0, channels = 0;
  ASSERT_EQ(sound->getFormat(&type, &format, &channels, nullptr), TUNE_OK);
  EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_WAV);
  EXPECT_EQ(format, GetParam().file.format);
  EXPECT_EQ(channels, GetParam().file.channels);
  uint32_t bytes = 0;
  // This is the decoded length in bytes, not the size of the data chunk; for IMA ADPCM the two
  // differ. It is the yardstick for the reads below.
  ASSERT_EQ(sound->getLength(&bytes, TUNE_TIMEUNIT_PCMBYTES), TUNE_OK);

  // The 100 extra bytes make sure the request runs past the end of the sound.
  std::vector<uint8_t> data(bytes + 100);
  uint32_t got = 0;
  // Asking past the end delivers what is there and reports the end.
  EXPECT_EQ(sound->readData(data.data(), static_cast<uint32_t>(data.size()), &got), TUNE_ERR_FILE_EOF);
  EXPECT_EQ(got, bytes);
  // Drops the part of the buffer that was not filled, so that this comparison and the one with the
  // second read cover delivered bytes alone.
  data.resize(got);
  expectSamePCM(toS16(data, format), referencePCM(GetParam().file.name), tolerance(GetParam().file));

  // Back to the start: the same bytes again.
  ASSERT_EQ(sound->seekData(0), TUNE_OK);
  std::vector<uint8_t> again(bytes);
  // This request is exactly as long as the sound and succeeds. The end is reported when a read
  // asks for more than there is, not when it takes the last byte.
  ASSERT_EQ(sound->readData(again.data(), bytes, &got), TUNE_OK);
  EXPECT_EQ(again, data);
  EXPECT_EQ(sound->release(), TUNE_OK);
  // The counts are compared after release, because an open-only sound needs its file for as long
  // as it is being read.
  if (GetParam().gameFiles) {
    EXPECT_EQ(tunetest::gameFileCalls().opens, tunetest::gameFileCalls().closes);
  }
}

TEST_P(WavReaderTest, LoadedSampleHoldsThePCMOfSoxAndNoFile) {
  start(GetParam().gameFiles);
  SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createSound(path().c_str(), TUNE_SOFTWARE_MIX, nullptr, &sound), TUNE_OK);
  // The cast holds because a software-mixed sound that is not a stream is a SampleSoftware.
  auto* sample = static_cast<SampleSoftware*>(sound);
  ASSERT_NE(sample->mData, nullptr);
  // The codec outlives the loading, but its file must already be gone.
  EXPECT_EQ(sample->mCodec->mFile, nullptr);
  // Locking the whole sample puts back the guard frames a loop wrote after its end.
  void* data = nullptr;
  uint32_t bytes = 0;
  // The lock covers the sample from its first byte to its last without wrapping, so the second
  // pointer and length are not needed.
  ASSERT_EQ(sample->lock(0, sample->mLengthBytes, &data, nullptr, &bytes, nullptr), TUNE_OK);
  const auto* first = static_cast<const uint8_t*>(data);
  // The samples are copied into a vector while the lock is held; the locked pointer is not read
  // after unlock.
  expectSamePCM(toS16(std::vector<uint8_t>(first, first + bytes), sample->mFormat),
                referencePCM(GetParam().file.name), tolerance(GetParam().file));
  EXPECT_EQ(sample->unlock(data, nullptr, bytes, 0), TUNE_OK);
  EXPECT_EQ(sound->release(), TUNE_OK);
  if (GetParam().gameFiles) {
    EXPECT_EQ(tunetest::gameFileCalls().closes, tunetest::gameFileCalls().opens);
  }
}

TEST_P(WavReaderTest, StreamRefillGivesThePCMOfSoxThenSilence) {
  start(GetParam().gameFiles);
  SoundI* sound = nullptr;
  // Looping is turned off so that the data plays once. A looping stream would start over where the
  // test expects silence.
  ASSERT_EQ(mSystem->createStream(path().c_str(), TUNE_SOFTWARE_MIX | TUNE_LOOP_OFF, nullptr, &sound),
            TUNE_OK);
  ASSERT_TRUE(sound->isStream());
  auto* stream = static_cast<Stream*>(sound);
  SampleSoftware* buffer = stream->mSample;
  ASSERT_NE(buffer, nullptr);
  const uint32_t frame = TUNE::samplesToBytes(buffer->mFormat, 1, buffer->mChannels);
  // The reference counts single 16-bit values, so it is turned into frames and then into bytes of
  // the stream's own format. For 24-bit stereo, 2000 values are 1000 frames of 6 bytes, or 6000
  // bytes.
  const size_t expected = referencePCM(GetParam().file.name).size() / buffer->mChannels * frame;
  std::vector<uint8_t> played = tunetest::playStream(stream);
  // More bytes than the sound holds are acceptable here, since what follows the sound is checked
  // on its own. The fatal check also protects the resize below, which would otherwise pad missing
  // data with zeros.
  ASSERT_GE(played.size(), expected);
  // After the last sample, only silence.
  for (size_t i = expected; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << "at byte " << i;
  // The silence has to go before the comparison, because expectSamePCM demands equal sizes.
  played.resize(expected);
  expectSamePCM(toS16(played, buffer->mFormat), referencePCM(GetParam().file.name),
                tolerance(GetParam().file));
  EXPECT_EQ(sound->release(), TUNE_OK);
}

// cases() runs while the tests are being registered, so files.txt must exist before the program
// starts, even just to list its tests.
INSTANTIATE_TEST_SUITE_P(Fixtures, WavReaderTest, ::testing::ValuesIn(cases()), caseName);

class WavChunksTest : public tunetest::SoundSystemTest {};

TEST_F(WavChunksTest, SmplLoopAndNamedCuePointsReachTheSound) {
  start();
  SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createSound((kFolder + "loop_cues.wav").c_str(), TUNE_SOFTWARE_MIX, nullptr, &sound),
            TUNE_OK);
  uint32_t mode = 0, start = 0, end = 0;
  sound->getMode(&mode);
  // No loop flag was passed to createSound, so this bit has to come from the file.
  EXPECT_TRUE(mode & TUNE_LOOP_NORMAL);
  ASSERT_EQ(sound->getLoopPoints(&start, TUNE_TIMEUNIT_PCM, &end, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(start, 1000u);
  // The end point is included in the loop: 1000 to 2999 is 2000 samples, and 3000 is the first one
  // after it.
  EXPECT_EQ(end, 2999u);

  int count = 0;
  ASSERT_EQ(sound->getNumSyncPoints(&count), TUNE_OK);
  ASSERT_EQ(count, 3);
  // Listed in the order the sound must return them. Two cue points share offset 4000 and must stay
  // two separate points.
  const struct {
    const char* name;
    uint32_t offset;
  } expected[] = {{"intro", 500}, {"drop", 4000}, {"drop two", 4000}};
  for (int i = 0; i < count; ++i) {
    TUNE::SyncPoint* point = nullptr;
    ASSERT_EQ(sound->getSyncPoint(i, &point), TUNE_OK);
    char name[64];
    uint32_t offset = 0;
    ASSERT_EQ(sound->getSyncPointInfo(point, name, sizeof name, &offset, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_STREQ(name, expected[i].name);
    EXPECT_EQ(offset, expected[i].offset);
  }
  // The loaded data skipped the odd-sized chunk and its pad byte.
  auto* sample = static_cast<SampleSoftware*>(sound);
  void* data = nullptr;
  uint32_t bytes = 0;
  ASSERT_EQ(sample->lock(0, sample->mLengthBytes, &data, nullptr, &bytes, nullptr), TUNE_OK);
  const auto* first = static_cast<const uint8_t*>(data);
  EXPECT_EQ(std::vector<uint8_t>(first, first + bytes),
            tunetest::readWholeFile(kFolder + "loop_cues.wav.s16"));
  // Unlocked again, the frames after the loop end repeat the loop start.
  sample->unlock(data, nullptr, bytes, 0);
  // The data is 16-bit mono, so frame n starts at byte n * 2. The 8 bytes compared are frames 3000
  // to 3003 against frames 1000 to 1003. This has to follow the unlock, since the lock had put the
  // original frames back.
  EXPECT_EQ(std::memcmp(sample->mData + 3000 * 2, sample->mData + 1000 * 2, 8), 0);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

// A WAV file in memory, built chunk by chunk.
struct RiffBuilder {
  // The form type is part of the body because the size in the RIFF header counts it.
  std::vector<uint8_t> body{'W', 'A', 'V', 'E'};
  // The default sizeField means the true payload size. Another value is written as given while the
  // payload stays the same, which is how a test declares a chunk longer than it is.
  void chunk(const char* id, const std::vector<uint8_t>& payload, uint32_t sizeField = 0xFFFFFFFFu) {
    body.insert(body.end(), id, id + 4);
    put32(sizeField == 0xFFFFFFFFu ? static_cast<uint32_t>(payload.size()) : sizeField);
    body.insert(body.end(), payload.begin(), payload.end());
    // The pad byte keeps the next chunk on an even offset. The chunk's own size leaves it out but
    // the RIFF size includes it: a 3-byte payload declares 3 and takes up 4.
    if (payload.size() % 2) body.push_back(0);
  }
  void put32(uint32_t v) {
    for (int i = 0; i < 4; ++i) body.push_back(static_cast<uint8_t>(v >> (8 * i)));
  }
  // Builds a fresh copy and leaves the body alone, so it can be called at any point. The size
  // written leaves out the 8 bytes of "RIFF" and the size field itself.
  std::vector<uint8_t> file() const {
    std::vector<uint8_t> out{'R', 'I', 'F', 'F'};
    const auto size = static_cast<uint32_t>(body.size());
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(size >> (8 * i)));
    out.insert(out.end(), body.begin(), body.end());
    return out;
  }
};

// Gives the plain 16-byte format chunk, or 20 bytes when samplesPerBlock is not zero. The values
// are not checked, so the tests can pass in contradictory ones.
std::vector<uint8_t> fmtPayload(uint16_t tag, uint16_t channels, uint32_t rate, uint16_t align, uint16_t bits,
                                uint16_t samplesPerBlock = 0) {
  std::vector<uint8_t> p;
  auto put16 = [&](uint16_t v) {
    p.push_back(static_cast<uint8_t>(v));
    p.push_back(static_cast<uint8_t>(v >> 8));
  };
  put16(tag);
  put16(channels);
  for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(rate >> (8 * i)));
  // Unsigned arithmetic wraps for huge rates instead of being undefined.
  const uint32_t bytesPerSecond = rate * align;
  for (int i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(bytesPerSecond >> (8 * i)));
  put16(align);
  put16(bits);
  if (samplesPerBlock) {
    // The 2 is the byte count of the extension that follows, which holds just the samples per
    // block.
    put16(2);
    put16(samplesPerBlock);
  }
  return p;
}

// The WAV reader's answer: the platform decoder would take a RIFF file of MPEG data whatever its data.
TUNE_RESULT openFromMemory(TUNE::SystemI* system, const std::vector<uint8_t>& bytes, SoundI** sound) {
  TUNE_CREATESOUNDEXINFO info = tunetest::onlyCodec(TUNE::TUNE_SOUND_TYPE_WAV);
  info.length = static_cast<unsigned>(bytes.size());
  return system->createSound(bytes.data(), TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY, &info, sound);
}

TEST_F(WavChunksTest, BrokenAndTruncatedHeadersGiveACleanError) {
  start();
  // Ordinary sample data shared by the table, so that each entry with a data chunk fails because
  // of its header.
  const std::vector<uint8_t> pcm(64, 0x11);
  struct Broken {
    const char* what;
    std::vector<uint8_t> bytes;
    TUNE_RESULT expected;
  };
  std::vector<Broken> table;
  {
    RiffBuilder b;
    b.chunk("fmt ", fmtPayload(1, 1, 8000, 2, 16));
    table.push_back({"no data chunk", b.file(), TUNE_ERR_FORMAT});
  }
  {
    RiffBuilder b;
    b.chunk("data", pcm);
    table.push_back({"no format chunk", b.file(), TUNE_ERR_FORMAT});
  }
  {
    RiffBuilder b;
    b.chunk("fmt ", fmtPayload(1, 1, 8000, 2, 12));
    b.chunk("data", pcm);
    table.push_back({"12-bit PCM", b.file(), TUNE_ERR_FORMAT});
  }
  {
    RiffBuilder b;
    // Format tag 85 is MPEG layer 3, which a RIFF file can wrap but which is not for the WAV
    // reader to decode.
    b.chunk("fmt ", fmtPayload(85, 2, 44100, 1, 0));
    b.chunk("data", pcm);
    table.push_back({"MPEG in RIFF", b.file(), TUNE_ERR_FORMAT});
  }
  {
    RiffBuilder b;
    b.chunk("fmt ", fmtPayload(1, 0, 8000, 2, 16));
    b.chunk("data", pcm);
    table.push_back({"no channels", b.file(), TUNE_ERR_FORMAT});
  }
  {
    RiffBuilder b;
    // The chunk claims almost 2 GB but is followed by its 16 bytes, the end of the file.
    b.chunk("fmt ", fmtPayload(1, 1, 8000, 2, 16), 0x7FFFFFF0u);
    table.push_back({"format chunk larger than the file", b.file(), TUNE_ERR_FORMAT});
  }
  {
    RiffBuilder b;
    // A mono block of 36 bytes has a 4-byte header with the first sample and 32 bytes of two codes
    // each, so it holds 1 + 64 = 65 samples, not 200.
    b.chunk("fmt ", fmtPayload(17, 1, 8000, 36, 4, 200));
    b.chunk("data", pcm);
    table.push_back({"IMA block too small for its samples", b.file(), TUNE_ERR_FORMAT});
  }
  {
    RiffBuilder b;
    b.chunk("fmt ", fmtPayload(1, 1, 8000, 2, 16));
    b.chunk("data", pcm);
    std::vector<uint8_t> bytes = b.file();
    // Byte 8 is the first letter of the form type, after "RIFF" and the four size bytes, so the
    // file now says AAVE.
    bytes[8] = 'A';
    table.push_back({"not WAVE", bytes, TUNE_ERR_FORMAT});
    // Six bytes hold "RIFF" and half of the size field. The changed letter lies beyond the cut and
    // plays no part here.
    table.push_back({"cut inside the RIFF header", std::vector<uint8_t>(bytes.begin(), bytes.begin() + 6),
                     TUNE_ERR_FORMAT});
  }
  {
    RiffBuilder b;
    b.chunk("fmt ", fmtPayload(1, 1, 8000, 2, 16));
    std::vector<uint8_t> bytes = b.file();
    // The format chunk comes last, so 11 of its 16 bytes are left while its size field still says
    // 16.
    bytes.resize(bytes.size() - 5);
    table.push_back({"cut inside the format chunk", bytes, TUNE_ERR_FORMAT});
  }
  {
    // Nested lists deeper than any real file are refused, never followed down the stack.
    std::vector<uint8_t> nested;
    // Builds from the inside out: each turn wraps the result so far in another LIST header and
    // list type, adding 12 bytes. After 64 turns nested is 768 bytes long.
    for (int depth = 0; depth < 64; ++depth) {
      RiffBuilder list;
      // Replaces the WAVE that a RiffBuilder starts with, because a list begins with its own type.
      list.body = {'i', 'n', 'f', 'o'};
      list.body.insert(list.body.end(), nested.begin(), nested.end());
      std::vector<uint8_t> payload = list.body;
      nested.clear();
      nested.insert(nested.end(), {'L', 'I', 'S', 'T'});
      const auto size = static_cast<uint32_t>(payload.size());
      for (int i = 0; i < 4; ++i) nested.push_back(static_cast<uint8_t>(size >> (8 * i)));
      nested.insert(nested.end(), payload.begin(), payload.end());
    }
    RiffBuilder b;
    // Inserted straight into the body, since nested already carries its own chunk header and
    // chunk() would add another.
    b.body.insert(b.body.end(), nested.begin(), nested.end());
    table.push_back({"lists nested 64 deep", b.file(), TUNE_ERR_FORMAT});
  }
  for (const Broken& broken : table) {
    // Starts as a non-null marker that is not dereferenced, so the null check below proves that
    // the failed call cleared the pointer.
    SoundI* sound = reinterpret_cast<SoundI*>(0x1);
    EXPECT_EQ(openFromMemory(mSystem, broken.bytes, &sound), broken.expected) << broken.what;
    EXPECT_EQ(sound, nullptr) << broken.what;
  }
}

// A "smpl" chunk loops the sound by its first loop record only when it counts a loop; sampler
// data after the records changes nothing.
TEST_F(WavChunksTest, ASmplChunkLoopsWhenItCountsALoop) {
  start();
  // Both rows write the same loop record, 10 to 29, and differ only in the count. With a count of
  // 0 the record must be ignored and the loop points span the whole sound: 128 bytes of 16-bit
  // mono are 64 samples, 0 to 63.
  const struct {
    uint32_t loops;
    bool looping;
    uint32_t start, end;  // the sound's loop points
  } kCases[] = {{1, true, 10, 29}, {0, false, 0, 63}};
  for (const auto& c : kCases) {
    SCOPED_TRACE(c.loops);
    std::vector<uint8_t> smpl;
    auto put32 = [&](uint32_t v) {
      for (int i = 0; i < 4; ++i) smpl.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    // Manufacturer, product, sample period, unity note, pitch fraction, SMPTE format and offset,
    // the loop count and 8 bytes of sampler data; one loop record (cue id, type, start, end,
    // fraction, play count); the sampler data.
    for (uint32_t v : {0u, 0u, 125000u, 60u, 0u, 0u, 0u, c.loops, 8u, 0u, 0u, 10u, 29u, 0u, 0u, 7u, 7u})
      put32(v);
    RiffBuilder b;
    b.chunk("fmt ", fmtPayload(1, 1, 8000, 2, 16));
    b.chunk("smpl", smpl);
    b.chunk("data", std::vector<uint8_t>(128, 0x11));
    SoundI* sound = nullptr;
    ASSERT_EQ(openFromMemory(mSystem, b.file(), &sound), TUNE_OK);
    uint32_t mode = 0, start = 99, end = 99;
    sound->getMode(&mode);
    EXPECT_EQ((mode & TUNE_LOOP_NORMAL) != 0, c.looping);
    ASSERT_EQ(sound->getLoopPoints(&start, TUNE_TIMEUNIT_PCM, &end, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_EQ(start, c.start);
    EXPECT_EQ(end, c.end);
    EXPECT_EQ(sound->release(), TUNE_OK);
  }
}

TEST_F(WavChunksTest, DataChunkLongerThanTheFileIsCutToTheBytesThere) {
  start();
  RiffBuilder b;
  b.chunk("fmt ", fmtPayload(1, 1, 8000, 2, 16));
  std::vector<uint8_t> pcm(40, 0x22);
  // The chunk declares 100000 bytes but 40 follow. At 2 bytes a sample the length must come out as
  // 20.
  b.chunk("data", pcm, 100000);
  SoundI* sound = nullptr;
  ASSERT_EQ(openFromMemory(mSystem, b.file(), &sound), TUNE_OK);
  uint32_t length = 0;
  sound->getLength(&length, TUNE_TIMEUNIT_PCM);
  EXPECT_EQ(length, 20u);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

TEST_F(WavChunksTest, EightBitMidpointReadsAsZero) {
  start();
  RiffBuilder b;
  b.chunk("fmt ", fmtPayload(1, 1, 8000, 1, 8));
  // The file stores 8-bit samples unsigned around 0x80, while the loaded data is signed.
  // Subtracting 0x80 gives 0x00, 0x7F and, for the lowest value, 0x80, which is -128.
  b.chunk("data", {0x80, 0xFF, 0x00});
  SoundI* sound = nullptr;
  ASSERT_EQ(openFromMemory(mSystem, b.file(), &sound), TUNE_OK);
  auto* sample = static_cast<SampleSoftware*>(sound);
  EXPECT_EQ(sample->mData[0], 0x00);
  EXPECT_EQ(sample->mData[1], 0x7F);
  EXPECT_EQ(sample->mData[2], 0x80);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

TEST(ImaAdpcmDecoder, BlockOf36BytesGives65SamplesStartingWithThePredictor) {
  std::vector<uint8_t> block(36, 0x00);
  block[0] = 0x34;
  block[1] = 0x12;  // predictor 0x1234
  block[2] = 10;    // step index
  // Filled with -1 so that samples the decoder failed to write would stand out.
  std::vector<int16_t> out(65, -1);
  ASSERT_EQ(TUNE::CodecWav::decodeIMAADPCM(block.data(), out.data(), 1, 36, 65, 1), TUNE_OK);
  EXPECT_EQ(out[0], 0x1234);
  // Code 0 adds step / 8 each time: the output climbs slowly and never stays on the predictor.
  EXPECT_GT(out[1], out[0]);
  // Equality is allowed because each code 0 also lowers the step index. Once it reaches 0 the step
  // is 7, an eighth of it rounds down to nothing, and the output stands still.
  EXPECT_GE(out[64], out[1]);
}

TEST(ImaAdpcmDecoder, StepIndexAbove88IsABadFile) {
  // 72 bytes serve as two mono blocks of 36 or as one stereo block, which also holds 65 samples
  // per channel; out has room for 130 values.
  std::vector<uint8_t> block(72, 0x00);
  // The step table has 89 entries, 0 to 88, so 89 is the first index outside it. In the stereo
  // layout this byte belongs to the first channel's header.
  block[2] = 89;
  std::vector<int16_t> out(130);
  EXPECT_EQ(TUNE::CodecWav::decodeIMAADPCM(block.data(), out.data(), 1, 36, 65, 1), TUNE_ERR_FILE_BAD);
  EXPECT_EQ(TUNE::CodecWav::decodeIMAADPCMStereo(block.data(), out.data(), 1, 72, 65), TUNE_ERR_FILE_BAD);
  // With a block count of 0 nothing is decoded, so the bad index in the buffer is not an error.
  EXPECT_EQ(TUNE::CodecWav::decodeIMAADPCM(block.data(), out.data(), 0, 36, 65, 1), TUNE_OK);
  // Samples the block cannot hold are refused rather than read past it.
  block[2] = 0;
  // A 36-byte mono block holds 65 samples, so 66 is the smallest count that must fail. The step
  // index is valid again, which leaves the count as the only fault.
  EXPECT_EQ(TUNE::CodecWav::decodeIMAADPCM(block.data(), out.data(), 1, 36, 66, 1), TUNE_ERR_FILE_BAD);
}

// Sample 100 is sample 35 of the second block (100 - 65). Each ADPCM sample builds on the one
// before, so the reader has to start at that block's header and discard 35 samples.
TEST_F(WavChunksTest, SeekInsideImaBlockDecodesFromTheBlockStart) {
  start();
  // Four mono blocks of 36 bytes, 65 samples each; compare a seek to 100 with decoding from 0.
  std::vector<uint8_t> data(36 * 4);
  // A varying pattern gives the blocks different codes, so landing in the wrong block or at the
  // wrong sample shows up as a difference.
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 37 + 11);
  // The pattern would also fill the step index bytes, where values above 88 are refused. They are
  // set to 0, 7, 14 and 21 instead.
  for (int b = 0; b < 4; ++b) data[b * 36 + 2] = static_cast<uint8_t>(b * 7);
  RiffBuilder riff;
  riff.chunk("fmt ", fmtPayload(17, 1, 8000, 36, 4, 65));
  riff.chunk("data", data);
  // Held in a variable that outlives the sound, because an open-only sound is still read after
  // createSound returns.
  const std::vector<uint8_t> bytes = riff.file();
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(bytes.size());
  SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createSound(bytes.data(), TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY | TUNE_OPENONLY, &info,
                                 &sound),
            TUNE_OK);
  // Four blocks of 65 samples are 260 samples, or 520 bytes.
  std::vector<int16_t> all(260);
  uint32_t got = 0;
  ASSERT_EQ(sound->readData(all.data(), 520, &got), TUNE_OK);
  // The position is in samples, not bytes; 160 samples, or 320 bytes, remain after it.
  ASSERT_EQ(sound->seekData(100), TUNE_OK);
  std::vector<int16_t> tail(160);
  ASSERT_EQ(sound->readData(tail.data(), 320, &got), TUNE_OK);
  EXPECT_EQ(tail, std::vector<int16_t>(all.begin() + 100, all.end()));
  EXPECT_EQ(sound->release(), TUNE_OK);
}

}  // namespace

namespace {

TEST_F(WavChunksTest, AbsurdRateWithoutAWholeBlockStreamsFromASmallBuffer) {
  start();
  // Found by the fuzzer: a rate near 2^31 once sized the stream buffer from the rate alone.
  RiffBuilder b;
  // The format itself is consistent: a mono block of 512 bytes holds 1 + 508 * 2 = 1017 samples.
  // What is wrong is the rate, and the 100 bytes of data below, which do not fill one block.
  b.chunk("fmt ", fmtPayload(17, 1, 0x7FFF5622u, 512, 4, 1017));
  b.chunk("data", std::vector<uint8_t>(100, 0x3C));
  const std::vector<uint8_t> bytes = b.file();
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(bytes.size());
  SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createSound(bytes.data(), TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY | TUNE_STREAMED, &info,
                                 &sound),
            TUNE_OK);
  auto* stream = static_cast<Stream*>(sound);
  // A partial block counts for nothing, so the stream opens with a length of 0 and is not refused.
  EXPECT_EQ(stream->mLength, 0u);
  EXPECT_LE(stream->mSample->mLength, 256u);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

}  // namespace

// A game that answers reads later, from a thread of its own.
namespace asyncgame {

// Guards gQueue and gStop, and is the lock gWake waits with. gServed is atomic because serve()
// raises it without holding the lock.
std::mutex gLock;
std::condition_variable gWake;
std::deque<TUNE_ASYNCREADINFO*> gQueue;
bool gStop = false;
std::atomic<int> gServed{0};

// Worker loop: takes the oldest request, does the file work unlocked, fills in the answer and goes
// back to waiting.
void serve() {
  std::unique_lock<std::mutex> lock(gLock);
  while (true) {
    gWake.wait(lock, [] { return gStop || !gQueue.empty(); });
    // The wait ends with an empty queue only once gStop is set. Requests still queued at that
    // moment are therefore served before the thread ends.
    if (gQueue.empty()) return;
    TUNE_ASYNCREADINFO* info = gQueue.front();
    gQueue.pop_front();
    // The lock is dropped during the file work so that read() can queue further requests without
    // waiting for the disk.
    lock.unlock();
    auto* file = static_cast<FILE*>(info->handle);
    std::fseek(file, static_cast<long>(info->offset), SEEK_SET);
    info->bytesread = static_cast<unsigned>(std::fread(info->buffer, 1, info->sizebytes, file));
    ++gServed;
    // Stored last, after the buffer and bytesread are filled, and info is not touched again
    // afterwards. A short read reports the end of the file: 500 bytes delivered for 2048 requested
    // gives TUNE_ERR_FILE_EOF with bytesread at 500.
    info->result = info->bytesread < info->sizebytes ? TUNE_ERR_FILE_EOF : TUNE_OK;
    lock.lock();
  }
}

// Queues the request and returns at once; TUNE_OK here means accepted, not finished. The queue
// holds the bare pointer, so info must stay valid until serve() has answered it.
TUNE_RESULT read(TUNE_ASYNCREADINFO* info, void*) {
  std::lock_guard<std::mutex> lock(gLock);
  gQueue.push_back(info);
  gWake.notify_one();
  return TUNE_OK;
}

TUNE_RESULT cancel(void*, void*) {
  return TUNE_OK;
}

}  // namespace asyncgame

namespace {

TEST_F(WavChunksTest, StreamThroughAsynchronousGameReadsGivesThePCMOfSox) {
  // The callbacks are installed before start(), so the file is opened by gameOpen and its reads go
  // to asyncgame::read.
  ASSERT_EQ(TUNE_System_SetFileSystem(mHandle, tunetest::gameOpen, tunetest::gameClose, nullptr, nullptr,
                                      asyncgame::read, asyncgame::cancel, 2048),
            TUNE_OK);
  start();
  // These globals outlive a test run. A gStop left true by an earlier run would let the new worker
  // quit as soon as its queue is empty.
  asyncgame::gStop = false;
  asyncgame::gServed = 0;
  // The worker has to be running before createStream, since opening the file already needs reads
  // answered.
  std::thread worker(asyncgame::serve);
  // A small decode buffer, so that most reads come through the file thread's double buffer.
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.decodebuffersize = 2048;
  SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createStream((kFolder + "pcm16_stereo.wav").c_str(), TUNE_SOFTWARE_MIX | TUNE_LOOP_OFF,
                                  &info, &sound),
            TUNE_OK);
  // The stream buffer holds two decode buffers: 2 * 2048 samples.
  EXPECT_EQ(static_cast<Stream*>(sound)->mSample->mLength, 4096u);
  std::vector<uint8_t> played = tunetest::playStream(static_cast<Stream*>(sound));
  const std::vector<uint8_t> expected = tunetest::readWholeFile(kFolder + "pcm16_stereo.wav.s16");
  ASSERT_GE(played.size(), expected.size());
  played.resize(expected.size());
  EXPECT_TRUE(played == expected);
  // Shows that the data really came through the worker and not by another route.
  EXPECT_GT(asyncgame::gServed.load(), 0);
  // Released while the worker is still alive, so that reads still under way can be answered.
  EXPECT_EQ(sound->release(), TUNE_OK);
  {
    // Setting gStop under the lock keeps the wakeup from slipping in between the worker's check
    // and its sleep. The braces release the lock before the join; otherwise the worker could not
    // take it to leave its wait, and both threads would hang.
    std::lock_guard<std::mutex> lock(asyncgame::gLock);
    asyncgame::gStop = true;
    asyncgame::gWake.notify_one();
  }
  worker.join();
}

}  // namespace
