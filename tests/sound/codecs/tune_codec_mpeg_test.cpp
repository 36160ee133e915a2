// The MPEG codec inside the sound system: files made by the encoders opened as samples and streams
// must give exactly what the decoder gives on its own, seeks land on the right frame, an MP3 inside
// a RIFF WAVE file opens with its cue points, and what is not MPEG is left to other codecs.
#include "sound/codecs/tune_codec_mpeg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_stream.h"
#include "tests/sound/codecs/mpeg_test_support.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

using TUNE::SoundI;
using TUNE::Stream;

const std::string kFolder = AL_IN_BUILD("fixtures/mpeg_audio/");

struct MpegFile {
  const char* name;
  int rate;
  int channels;
};

// Layer III MPEG-1, MPEG-2 and MPEG-2.5 (CBR, Xing VBR, mono, CRC) and layer II MPEG-1 and MPEG-2.
const MpegFile kFiles[] = {
    {"l3_44100_cbr_joint.mp3", 44100, 2}, {"l3_22050_vbr.mp3", 22050, 2},
    {"l3_8000_mono.mp3", 8000, 1},        {"l3_48000_crc.mp3", 48000, 2},
    {"l3_32000_vbr_mono.mp3", 32000, 1},  {"l2_44100_stereo_crc.mp2", 44100, 2},
    {"l2_24000_joint_crc.mp2", 24000, 2}, {"l2_16000_mono.mp2", 16000, 1},
};

// The files are opened for this codec: the platform decoder, tried first, would take the MP3s.
TUNE_CREATESOUNDEXINFO* mpegOnly() {
  static TUNE_CREATESOUNDEXINFO info = tunetest::onlyCodec(TUNE::TUNE_SOUND_TYPE_MPEG);
  return &info;
}

std::vector<uint8_t> asBytes(const std::vector<int16_t>& pcm) {
  std::vector<uint8_t> bytes(pcm.size() * 2);
  std::memcpy(bytes.data(), pcm.data(), bytes.size());
  return bytes;
}

// What the decoder gives for the whole file on its own.
std::vector<uint8_t> decoderOutput(const std::vector<uint8_t>& data) {
  return asBytes(mpegtest::decodeStream(data).pcm);
}

// Index of the first differing byte, or -1.
long firstDifference(const std::vector<uint8_t>& a, const std::vector<uint8_t>& b, size_t bOffset) {
  for (size_t i = 0; i < a.size(); ++i) {
    if (bOffset + i >= b.size() || a[i] != b[bOffset + i]) return static_cast<long>(i);
  }
  return -1;
}

// Read whole, the sound gives `expected` and then the end of its data.
void expectReadWhole(SoundI* sound, const std::vector<uint8_t>& expected) {
  std::vector<uint8_t> data(expected.size() + 100000);
  uint32_t got = 0;
  EXPECT_EQ(sound->readData(data.data(), static_cast<uint32_t>(data.size()), &got), TUNE_ERR_FILE_EOF);
  ASSERT_EQ(got, expected.size());
  data.resize(got);
  EXPECT_EQ(firstDifference(data, expected, 0), -1);
}

// Played as its channel plays it, the stream gives `expected` and then silence.
void expectStreamPlays(SoundI* sound, const std::vector<uint8_t>& expected) {
  ASSERT_TRUE(sound->isStream());
  std::vector<uint8_t> played = tunetest::playStream(static_cast<Stream*>(sound));
  ASSERT_GE(played.size(), expected.size());
  for (size_t i = expected.size(); i < played.size(); ++i) ASSERT_EQ(played[i], 0) << "at byte " << i;
  played.resize(expected.size());
  EXPECT_EQ(firstDifference(played, expected, 0), -1);
}

std::string caseName(const ::testing::TestParamInfo<MpegFile>& info) {
  std::string name = info.param.name;
  for (char& c : name) {
    if (c == '.') c = '_';
  }
  return name;
}

class MpegCodecTest : public tunetest::SoundSystemTest, public ::testing::WithParamInterface<MpegFile> {
 protected:
  std::string path() const { return kFolder + GetParam().name; }
  std::vector<uint8_t> reference() const { return decoderOutput(tunetest::readWholeFile(path())); }
  uint32_t frameBytes() const { return static_cast<uint32_t>(GetParam().channels) * 2; }
};

TEST_P(MpegCodecTest, SampleReadDataGivesTheDecodersOutput) {
  start();
  const std::vector<uint8_t> expected = reference();
  ASSERT_FALSE(expected.empty());
  for (const uint32_t accurate : {0u, TUNE::CodecMpeg::kModeAccurateTime}) {
    SoundI* sound = nullptr;
    ASSERT_EQ(
        mSystem->createSound(path().c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY | accurate, mpegOnly(), &sound),
        TUNE_OK);
    int type = 0, format = 0, channels = 0;
    ASSERT_EQ(sound->getFormat(&type, &format, &channels, nullptr), TUNE_OK);
    EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_MPEG);
    EXPECT_EQ(format, TUNE::TUNE_SOUND_FORMAT_PCM16);
    EXPECT_EQ(channels, GetParam().channels);
    float frequency = 0;
    ASSERT_EQ(sound->getDefaults(&frequency, nullptr, nullptr, nullptr), TUNE_OK);
    EXPECT_EQ(frequency, static_cast<float>(GetParam().rate));
    uint32_t length = 0;
    ASSERT_EQ(sound->getLength(&length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    // A frame table counts every frame; so does a Xing frame count.
    if (accurate || std::string(GetParam().name).find("vbr") != std::string::npos) {
      EXPECT_EQ(length, expected.size() / frameBytes());
    }

    expectReadWhole(sound, expected);
    EXPECT_EQ(sound->release(), TUNE_OK);
  }
}

TEST_P(MpegCodecTest, LoadedSampleAndStreamHoldTheDecodersOutput) {
  start();
  const std::vector<uint8_t> expected = reference();
  SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createSound(path().c_str(), TUNE_SOFTWARE_MIX | TUNE::CodecMpeg::kModeAccurateTime,
                                 mpegOnly(), &sound),
            TUNE_OK);
  auto* sample = static_cast<TUNE::SampleSoftware*>(sound);
  ASSERT_NE(sample->mData, nullptr);
  ASSERT_EQ(sample->mLengthBytes, expected.size());
  EXPECT_EQ(std::memcmp(sample->mData, expected.data(), expected.size()), 0);
  EXPECT_EQ(sound->release(), TUNE_OK);

  ASSERT_EQ(mSystem->createStream(path().c_str(),
                                  TUNE_SOFTWARE_MIX | TUNE_LOOP_OFF | TUNE::CodecMpeg::kModeAccurateTime,
                                  mpegOnly(), &sound),
            TUNE_OK);
  expectStreamPlays(sound, expected);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

TEST_P(MpegCodecTest, SeekLandsOnTheRightFrame) {
  start();
  const std::vector<uint8_t> expected = reference();
  const uint32_t samples = static_cast<uint32_t>(expected.size() / frameBytes());
  SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createSound(path().c_str(),
                                 TUNE_SOFTWARE_MIX | TUNE_OPENONLY | TUNE::CodecMpeg::kModeAccurateTime,
                                 mpegOnly(), &sound),
            TUNE_OK);
  // Near the start (less pre-roll than usual), on and off frame boundaries, near the end, and back.
  for (const uint32_t position : {1u, 1153u, samples / 3, samples / 2 + 17, samples - 700, 0u}) {
    ASSERT_EQ(sound->seekData(position), TUNE_OK) << position;
    const size_t want = std::min<size_t>(4000, expected.size() - size_t(position) * frameBytes());
    std::vector<uint8_t> data(want);
    uint32_t got = 0;
    ASSERT_EQ(sound->readData(data.data(), static_cast<uint32_t>(want), &got), TUNE_OK) << position;
    EXPECT_EQ(firstDifference(data, expected, size_t(position) * frameBytes()), -1) << position;
  }
  EXPECT_EQ(sound->release(), TUNE_OK);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, MpegCodecTest, ::testing::ValuesIn(kFiles), caseName);

class MpegCodecFileTest : public tunetest::SoundSystemTest {};

// The first frame of a file after its Xing frame, if any: a file of that frame alone is a short
// sound of one frame.
std::vector<uint8_t> oneFrameOf(const std::vector<uint8_t>& data) {
  std::vector<size_t> offsets;
  TUNE::MpegHeaderContext context;
  for (size_t at = 0; at + 4 <= data.size() && offsets.size() < 3;) {
    TUNE::MpegFrameHeader header;
    int step = 0;
    int channels = 0;
    if (TUNE::mpegCheckHeader(&data[at], header, context, nullptr, &channels, &step) != TUNE_OK) break;
    offsets.push_back(at);
    at += static_cast<size_t>(step) + 4;
  }
  if (offsets.size() < 3) return {};
  const auto begin = data.begin() + static_cast<long>(offsets[0]);
  const auto end = data.begin() + static_cast<long>(offsets[1]);
  const auto holds = [&](const char* tag) { return std::search(begin, end, tag, tag + 4) != end; };
  const bool xing = holds("Xing") || holds("Info");
  const size_t first = xing ? 1 : 0;
  return std::vector<uint8_t>(data.begin() + static_cast<long>(offsets[first]),
                              data.begin() + static_cast<long>(offsets[first + 1]));
}

// A seek into the only frame of a short file lands in it: the frame is the last of the data at the
// end of the file and before a trailing tag (ID3v1 or APE) alike, and what follows the seek is the
// frame from that sample on, as read from the start. Through the public calls, from memory.
TEST_F(MpegCodecFileTest, ASeekIntoTheOnlyFrameReadsTheRestOfIt) {
  start();
  std::vector<uint8_t> id3v1(128, ' ');
  std::memcpy(id3v1.data(), "TAGOne Frame", 12);
  std::vector<uint8_t> ape(32, 0);
  std::memcpy(ape.data(), "APETAGEX", 8);
  const struct {
    const char* name;
    const std::vector<uint8_t>* trailer;
  } trailers[] = {{"nothing", nullptr}, {"ID3v1", &id3v1}, {"APE", &ape}};
  for (const char* name : {"l3_44100_mono.mp3", "l3_44100_stereo.mp3", "l2_44100_mono.mp2"}) {
    const std::vector<uint8_t> frame = oneFrameOf(tunetest::readWholeFile(kFolder + name));
    ASSERT_FALSE(frame.empty()) << name;
    for (const auto& trailer : trailers) {
      SCOPED_TRACE(std::string(name) + " then " + trailer.name);
      std::vector<uint8_t> file = frame;
      if (trailer.trailer) file.insert(file.end(), trailer.trailer->begin(), trailer.trailer->end());
      TUNE_CREATESOUNDEXINFO info = *mpegOnly();
      info.length = static_cast<unsigned>(file.size());
      TUNE::Sound* sound = nullptr;
      ASSERT_EQ(TUNE_System_CreateSound(mHandle, reinterpret_cast<const char*>(file.data()),
                                        TUNE_SOFTWARE_MIX | TUNE_OPENONLY | TUNE_OPENFROMMEMORY, &info, &sound),
                TUNE_OK);
      int channels = 0;
      ASSERT_EQ(sound->getFormat(nullptr, nullptr, &channels, nullptr), TUNE_OK);
      const size_t frameBytes = static_cast<size_t>(channels) * 2;
      std::vector<uint8_t> whole(1152 * frameBytes + 4096);
      unsigned got = 0;
      ASSERT_EQ(TUNE_Sound_SeekData(sound, 0), TUNE_OK);
      EXPECT_EQ(TUNE_Sound_ReadData(sound, whole.data(), static_cast<unsigned>(whole.size()), &got),
                TUNE_ERR_FILE_EOF);
      ASSERT_EQ(got, 1152 * frameBytes);
      for (const unsigned position : {1u, 1028u, 1151u}) {
        std::vector<uint8_t> rest(whole.size());
        ASSERT_EQ(TUNE_Sound_SeekData(sound, position), TUNE_OK) << position;
        EXPECT_EQ(TUNE_Sound_ReadData(sound, rest.data(), static_cast<unsigned>(rest.size()), &got),
                  TUNE_ERR_FILE_EOF);
        ASSERT_EQ(got, (1152 - position) * frameBytes) << position;
        rest.resize(got);
        EXPECT_EQ(firstDifference(rest, whole, position * frameBytes), -1) << position;
      }
      EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
    }
  }
}

// Without a frame table the seek goes by the Xing table of contents or the average frame size and
// finds the frame by its header; the output is then one frame's worth of the decoder's output,
// within a frame of the position asked for.
TEST_F(MpegCodecFileTest, SeekWithoutFrameTableLandsWithinAFrame) {
  start();
  for (const char* name : {"l3_44100_vbr.mp3", "l3_44100_cbr_joint.mp3", "l2_44100_joint.mp2"}) {
    const std::vector<uint8_t> expected = decoderOutput(tunetest::readWholeFile(kFolder + name));
    SoundI* sound = nullptr;
    ASSERT_EQ(
        mSystem->createSound((kFolder + name).c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY, mpegOnly(), &sound),
        TUNE_OK);
    const uint32_t position = 20000;
    ASSERT_EQ(sound->seekData(position), TUNE_OK) << name;
    std::vector<uint8_t> data(4 * 1152);
    uint32_t got = 0;
    ASSERT_EQ(sound->readData(data.data(), static_cast<uint32_t>(data.size()), &got), TUNE_OK);
    bool found = false;
    for (long shift = -1152; shift <= 1152 && !found; ++shift) {
      found = firstDifference(data, expected, size_t((position + shift) * 4)) == -1;
    }
    EXPECT_TRUE(found) << name;
    EXPECT_EQ(sound->release(), TUNE_OK);
  }
}

// A compressed sample keeps the frames as they are in the file (from the first audio frame on) and
// the instance that describes it keeps no decoder.
TEST_F(MpegCodecFileTest, CompressedSampleHoldsTheFramesOfTheFile) {
  start();
  for (const char* name : {"l3_22050_vbr.mp3", "l2_24000_joint_crc.mp2"}) {
    const std::vector<uint8_t> file = tunetest::readWholeFile(kFolder + name);
    SoundI* sound = nullptr;
    ASSERT_EQ(mSystem->createSound((kFolder + name).c_str(), TUNE_SOFTWARE_MIX | TUNE_CREATECOMPRESSEDSAMPLE,
                                   mpegOnly(), &sound),
              TUNE_OK);
    int type = 0, format = 0;
    ASSERT_EQ(sound->getFormat(&type, &format, nullptr, nullptr), TUNE_OK);
    EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_MPEG);
    EXPECT_EQ(format, TUNE::TUNE_SOUND_FORMAT_MPEG);
    auto* sample = static_cast<TUNE::SampleSoftware*>(sound);
    auto* codec = static_cast<TUNE::CodecMpeg*>(sample->mCodec);
    EXPECT_EQ(codec->mDecoders, nullptr);
    ASSERT_NE(sample->mData, nullptr);
    const uint32_t start = codec->mDataStart;
    ASSERT_LE(start + 4096u, file.size());
    EXPECT_EQ(std::memcmp(sample->mData, file.data() + start, 4096), 0) << name;
    EXPECT_EQ(sound->release(), TUNE_OK);
  }
}

// A stream whose sample rate changes (44.1 kHz then 48 kHz; 24 kHz then 22.05 kHz) ends at the
// first frame of the new rate: the length a frame table gives is what the sound delivers, as a
// sample and as a stream, and a seek anywhere within it lands where it says.
TEST_F(MpegCodecFileTest, ARateChangeEndsTheSoundWhereItsLengthSays) {
  start();
  for (const std::string& path : {kFolder + "l3_44100_then_48000.mp3",
                                  std::string(AL_IN_BUILD("fixtures/sound_play_paths/rate_change.mp3"))}) {
    SCOPED_TRACE(path);
    const std::vector<uint8_t> file = tunetest::readWholeFile(path);
    const std::vector<uint8_t> expected = asBytes(mpegtest::decodeStream(file, 2).pcm);
    ASSERT_FALSE(expected.empty());
    ASSERT_GT(mpegtest::decodeStream(file).pcm.size() * 2, expected.size() + 20000)
        << "frames of the second rate";
    const auto samples = static_cast<uint32_t>(expected.size() / 4);
    const uint32_t accurate = TUNE_SOFTWARE_MIX | TUNE::CodecMpeg::kModeAccurateTime;

    SoundI* sound = nullptr;
    ASSERT_EQ(mSystem->createSound(path.c_str(), accurate | TUNE_OPENONLY, mpegOnly(), &sound), TUNE_OK);
    uint32_t length = 0;
    ASSERT_EQ(sound->getLength(&length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_EQ(length, samples);
    expectReadWhole(sound, expected);
    for (const uint32_t position : {samples / 2 + 17, samples - 1500, samples - 1}) {
      ASSERT_EQ(sound->seekData(position), TUNE_OK) << position;
      const size_t want = expected.size() - size_t(position) * 4;
      std::vector<uint8_t> tail(want);
      uint32_t got = 0;
      const TUNE_RESULT read = sound->readData(tail.data(), static_cast<uint32_t>(want), &got);
      EXPECT_TRUE(read == TUNE_OK || read == TUNE_ERR_FILE_EOF) << position << ": " << read;
      ASSERT_EQ(got, want) << position;
      EXPECT_EQ(firstDifference(tail, expected, size_t(position) * 4), -1) << position;
    }
    EXPECT_EQ(sound->release(), TUNE_OK);

    ASSERT_EQ(mSystem->createStream(path.c_str(), accurate | TUNE_LOOP_OFF, mpegOnly(), &sound), TUNE_OK);
    ASSERT_EQ(sound->getLength(&length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_EQ(length, samples);
    expectStreamPlays(sound, expected);
    EXPECT_EQ(sound->release(), TUNE_OK);
  }
}

void put32(std::vector<uint8_t>& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}
void put16(std::vector<uint8_t>& out, uint16_t value) {
  out.push_back(static_cast<uint8_t>(value));
  out.push_back(static_cast<uint8_t>(value >> 8));
}
void putId(std::vector<uint8_t>& out, const char* id) {
  out.insert(out.end(), id, id + 4);
}

// A RIFF WAVE file around MPEG data: format chunk with the given tag, a cue point named through a
// label, the data chunk, and a chunk after the data that must not be read as audio.
std::vector<uint8_t> riffAround(const std::vector<uint8_t>& mpeg, uint16_t tag) {
  std::vector<uint8_t> body;
  putId(body, "WAVE");
  putId(body, "fmt ");
  put32(body, 30);
  put16(body, tag);
  put16(body, 2);
  put32(body, 44100);
  put32(body, 16000);
  put16(body, 1);
  put16(body, 0);
  put16(body, 12);
  for (int i = 0; i < 12; ++i) body.push_back(0);
  putId(body, "cue ");
  put32(body, 4 + 24);
  put32(body, 1);
  put32(body, 7);  // id
  put32(body, 0);
  putId(body, "data");
  put32(body, 0);
  put32(body, 0);
  put32(body, 22050);  // sample offset
  putId(body, "LIST");
  put32(body, 4 + 8 + 8);
  putId(body, "adtl");
  putId(body, "labl");
  put32(body, 8);
  put32(body, 7);
  putId(body, "mid");
  body.back() = 0;
  putId(body, "data");
  put32(body, static_cast<uint32_t>(mpeg.size()));
  body.insert(body.end(), mpeg.begin(), mpeg.end());
  if (mpeg.size() & 1) body.push_back(0);
  // Bytes after the data that look like frame headers.
  putId(body, "junk");
  put32(body, 64);
  for (int i = 0; i < 16; ++i) {
    for (uint8_t b : {0xFF, 0xFB, 0x90, 0x64}) body.push_back(b);
  }
  std::vector<uint8_t> file;
  putId(file, "RIFF");
  put32(file, static_cast<uint32_t>(body.size()));
  file.insert(file.end(), body.begin(), body.end());
  return file;
}

TEST_F(MpegCodecFileTest, Mp3InsideRiffWaveOpensWithItsCuePoint) {
  start();
  const std::vector<uint8_t> mp3 = tunetest::readWholeFile(kFolder + "l3_44100_cbr_joint.mp3");
  const std::vector<uint8_t> expected = decoderOutput(mp3);
  const std::string path = tunetest::temporaryPath("mpeg_in_riff.wav");
  tunetest::writeWholeFile(path, riffAround(mp3, TUNE::CodecMpeg::kTagMpegLayer3));
  SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createSound(path.c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY, mpegOnly(), &sound), TUNE_OK);
  int type = 0;
  ASSERT_EQ(sound->getFormat(&type, nullptr, nullptr, nullptr), TUNE_OK);
  EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_MPEG);
  tunetest::expectOneSyncPoint(sound, "mid", 22050u);

  expectReadWhole(sound, expected);
  EXPECT_EQ(sound->release(), TUNE_OK);
  std::remove(path.c_str());
}

// Data no codec takes: a RIFF WAVE of another compressed format, a lone ID3v1 tag, noise, and
// cut or damaged MPEG files, which open and read without running past their data.
TEST_F(MpegCodecFileTest, WhatIsNotMpegIsRefusedAndDamageIsSurvived) {
  start();
  const std::vector<uint8_t> mp3 = tunetest::readWholeFile(kFolder + "l3_22050_vbr.mp3");
  std::vector<std::vector<uint8_t>> refused;
  refused.push_back(riffAround(mp3, 2));
  std::vector<uint8_t> tag(128, ' ');
  std::memcpy(tag.data(), "TAG", 3);
  refused.push_back(tag);
  std::vector<uint8_t> noise(20000);
  uint32_t seed = 12345;
  for (uint8_t& b : noise) {
    seed = seed * 1103515245u + 12345u;
    b = static_cast<uint8_t>(seed >> 16);
    if (b == 0xFF) b = 0xFE;  // no sync words at all
  }
  refused.push_back(noise);
  const std::string path = tunetest::temporaryPath("mpeg_damaged.mp3");
  for (const std::vector<uint8_t>& bytes : refused) {
    tunetest::writeWholeFile(path, bytes);
    SoundI* sound = nullptr;
    EXPECT_NE(mSystem->createSound(path.c_str(), TUNE_SOFTWARE_MIX, mpegOnly(), &sound), TUNE_OK);
    EXPECT_EQ(sound, nullptr);
  }

  std::vector<std::vector<uint8_t>> damaged;
  damaged.emplace_back(mp3.begin(), mp3.begin() + static_cast<long>(mp3.size() / 2 + 77));
  std::vector<uint8_t> scrambled = mp3;
  for (size_t i = 3000; i < scrambled.size(); i += 997) scrambled[i] ^= 0x5A;
  damaged.push_back(scrambled);
  std::vector<uint8_t> tagged(mp3.begin(), mp3.begin() + 4000);
  tagged.insert(tagged.end(), tag.begin(), tag.end());
  tagged.insert(tagged.end(), mp3.begin() + 4000, mp3.end());
  damaged.push_back(tagged);
  // A lone layer II frame: no successor confirms it, the end of the data does.
  const std::vector<uint8_t> mp2 = tunetest::readWholeFile(kFolder + "l2_44100_stereo_crc.mp2");
  TUNE::MpegFrameHeader header;
  TUNE::MpegHeaderContext context;
  int step = 0;
  ASSERT_EQ(TUNE::mpegCheckHeader(mp2.data(), header, context, nullptr, nullptr, &step), TUNE_OK);
  damaged.emplace_back(mp2.begin(), mp2.begin() + 4 + step);
  for (const std::vector<uint8_t>& bytes : damaged) {
    tunetest::writeWholeFile(path, bytes);
    SoundI* sound = nullptr;
    ASSERT_EQ(mSystem->createSound(path.c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY, mpegOnly(), &sound),
              TUNE_OK);
    std::vector<uint8_t> data(4 * 1024 * 1024);
    uint32_t got = 0;
    EXPECT_EQ(sound->readData(data.data(), static_cast<uint32_t>(data.size()), &got), TUNE_ERR_FILE_EOF);
    EXPECT_GT(got, 0u);
    EXPECT_EQ(sound->release(), TUNE_OK);
  }
  std::remove(path.c_str());
}

}  // namespace
