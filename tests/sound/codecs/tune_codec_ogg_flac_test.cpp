// The Ogg Vorbis and FLAC readers against the reference decoders' output (oggdec -b 16 and flac -d):
// whole files and after seeks, tags, lengths, unseekable sources, and broken files.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <initializer_list>
#include <string>
#include <thread>
#include <vector>

#include "sound/codecs/tune_codec_flac.h"
#include "sound/codecs/tune_codec_oggvorbis.h"
#include "sound/core/tune_alloc.h"
#include "sound/core/tune_file_kinds.h"
#include "sound/core/tune_memorytracker.h"
#include "sound/core/tune_pluginfactory.h"
#include "sound/core/tune_sample.h"
#include "sound/core/tune_soundi.h"
#include "sound/core/tune_system.h"
#include "tests/sound/codecs/codec_probe_support.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

const std::string kFolder = AL_IN_BUILD("fixtures/sound_ogg_flac/");

struct Fixture {
  const char* name;
  int type;
  int format;
  int channels;
  int rate;
  int bytesPerSample;
};

const Fixture kFixtures[] = {
    {"tone_stereo.ogg", TUNE::TUNE_SOUND_TYPE_OGGVORBIS, 2, 2, 44100, 2},
    {"tone_mono.ogg", TUNE::TUNE_SOUND_TYPE_OGGVORBIS, 2, 1, 22050, 2},
    {"chained.ogg", TUNE::TUNE_SOUND_TYPE_OGGVORBIS, 2, 2, 44100, 2},
    {"flac8.flac", TUNE::TUNE_SOUND_TYPE_FLAC, 1, 1, 22050, 1},
    {"flac16.flac", TUNE::TUNE_SOUND_TYPE_FLAC, 2, 2, 44100, 2},
    {"flac24.flac", TUNE::TUNE_SOUND_TYPE_FLAC, 3, 2, 48000, 3},
    {"flac16_long.flac", TUNE::TUNE_SOUND_TYPE_FLAC, 2, 2, 44100, 2},
};

// Reads up to `bytes` in uneven pieces of whole frames, so that requests cross the decoder's
// block edges.
std::vector<uint8_t> readAll(TUNE::SoundI* sound, size_t bytes, uint32_t frameBytes) {
  std::vector<uint8_t> out(bytes + 4096);
  size_t done = 0;
  uint32_t piece = 1000;
  while (done < out.size()) {
    uint32_t got = 0;
    const uint32_t ask = std::min<uint32_t>(piece / frameBytes * frameBytes + frameBytes,
                                            static_cast<uint32_t>(out.size() - done));
    const TUNE_RESULT result = sound->readData(out.data() + done, ask, &got);
    done += got;
    if (result != TUNE_OK || got == 0) break;
    piece = piece * 3 % 9001 + 7;
  }
  out.resize(done);
  return out;
}

std::string tagText(TUNE::SoundI* sound, const char* name) {
  TUNE_TAG tag{};
  if (sound->getTag(name, 0, &tag) != TUNE_OK) return "(none)";
  return std::string(static_cast<const char*>(tag.data));
}

using OggFlacTest = tunetest::SoundSystemTest;

TEST_F(OggFlacTest, EveryFileDecodesAsTheReferenceDecoderDoes) {
  start();
  for (const Fixture& f : kFixtures) {
    SCOPED_TRACE(f.name);
    const std::vector<uint8_t> reference = tunetest::readWholeFile(kFolder + f.name + std::string(".ref"));
    ASSERT_FALSE(reference.empty());
    TUNE::SoundI* sound = nullptr;
    ASSERT_EQ(mSystem->createSound((kFolder + f.name).c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY, nullptr, &sound),
              TUNE_OK);
    int type = 0, format = 0, channels = 0;
    ASSERT_EQ(sound->getFormat(&type, &format, &channels, nullptr), TUNE_OK);
    EXPECT_EQ(type, f.type);
    EXPECT_EQ(format, f.format);
    EXPECT_EQ(channels, f.channels);
    float frequency = 0;
    ASSERT_EQ(sound->getDefaults(&frequency, nullptr, nullptr, nullptr), TUNE_OK);
    EXPECT_EQ(frequency, static_cast<float>(f.rate));
    const size_t frameBytes = static_cast<size_t>(f.channels * f.bytesPerSample);
    uint32_t samples = 0;
    ASSERT_EQ(sound->getLength(&samples, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_EQ(samples, reference.size() / frameBytes);

    EXPECT_TRUE(readAll(sound, reference.size(), static_cast<uint32_t>(frameBytes)) == reference) << "decoded data differs";

    // Seeks land on the sample asked for: what follows is the reference from there on.
    for (uint32_t target : {samples / 3, samples - 1000, 5u}) {
      SCOPED_TRACE(target);
      ASSERT_EQ(sound->seekData(target), TUNE_OK);
      const std::vector<uint8_t> rest = readAll(sound, reference.size() - target * frameBytes, static_cast<uint32_t>(frameBytes));
      ASSERT_EQ(rest.size(), reference.size() - target * frameBytes);
      EXPECT_TRUE(std::equal(rest.begin(), rest.end(), reference.begin() + static_cast<long>(target * frameBytes)));
    }
    EXPECT_EQ(sound->release(), TUNE_OK);
  }
}

// A chain whose later link changes the rate or the channels ends where it changes, as the reference
// decoder stops there: opened through the public calls as a sample, a stream or only opened, it
// states the length of the links before the change and delivers exactly those, read to its end and
// after a seek near that end.
TEST_F(OggFlacTest, AChainEndsWhereALinkChangesTheLayout) {
  start();
  const std::string folder = AL_IN_BUILD("fixtures/sound_ogg_layouts/");
  for (const char* name : {"layout_change.ogg", "rate_change.ogg", "same_then_other.ogg"}) {
    const std::vector<uint8_t> reference = tunetest::readWholeFile(folder + name + std::string(".ref"));
    ASSERT_FALSE(reference.empty()) << name;
    constexpr uint32_t kFrame = 4;  // 16-bit stereo, the first link's layout
    for (const unsigned mode : {0u, unsigned{TUNE_STREAMED}, unsigned{TUNE_OPENONLY}}) {
      SCOPED_TRACE(testing::Message() << name << ", mode " << mode);
      TUNE::Sound* sound = nullptr;
      ASSERT_EQ(TUNE_System_CreateSound(mHandle, (folder + name).c_str(), TUNE_SOFTWARE_MIX | mode, nullptr,
                                        &sound),
                TUNE_OK);
      unsigned length = 0;
      ASSERT_EQ(TUNE_Sound_GetLength(sound, &length, TUNE_TIMEUNIT_PCM), TUNE_OK);
      EXPECT_EQ(length, reference.size() / kFrame);
      TUNE::SoundI* internal = nullptr;
      ASSERT_EQ(TUNE::SoundI::validate(sound, &internal), TUNE_OK);
      if (mode == 0) {
        const auto* sample = static_cast<TUNE::SampleSoftware*>(internal);
        EXPECT_TRUE(std::vector<uint8_t>(sample->mData, sample->mData + sample->mLengthBytes) == reference);
      } else {
        ASSERT_EQ(TUNE_Sound_SeekData(sound, 0), TUNE_OK);
        EXPECT_TRUE(readAll(internal, reference.size() + 4 * 4096, kFrame) == reference) << "read to the end";
        const uint32_t late = length - 1000;
        ASSERT_EQ(TUNE_Sound_SeekData(sound, late), TUNE_OK);
        EXPECT_TRUE(
            readAll(internal, reference.size(), kFrame) ==
            std::vector<uint8_t>(reference.begin() + static_cast<long>(late * kFrame), reference.end()))
            << "read after a seek to " << late;
      }
      EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
    }
  }
}

TEST_F(OggFlacTest, CommentsBecomeTags) {
  start();
  struct Case {
    const char* file;
    const char* name;
    const char* value;
  };
  const Case cases[] = {
      // Names stand as the file writes them.
      {"tone_stereo.ogg", "title", "Lantern Tone"},
      {"tone_stereo.ogg", "artist", "Amber Lantern"},
      {"tone_stereo.ogg", "DESCRIPTION", "two tones"},
      {"flac16.flac", "TITLE", "Lantern Flac"},
      {"flac16.flac", "ARTIST", "Amber Lantern"},
      {"chained.ogg", "title", "First Link"},
      {"flac24.flac", "TITLE", "(none)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.file) + " " + c.name);
    TUNE::SoundI* sound = nullptr;
    ASSERT_EQ(mSystem->createSound((kFolder + c.file).c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY, nullptr, &sound),
              TUNE_OK);
    EXPECT_EQ(tagText(sound, c.name), c.value);
    EXPECT_EQ(sound->release(), TUNE_OK);
  }
}

TEST_F(OggFlacTest, ChainedStreamReportsTheNextLinksTitleWhenReachingIt) {
  start();
  TUNE::SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createSound((kFolder + "chained.ogg").c_str(), TUNE_SOFTWARE_MIX | TUNE_OPENONLY, nullptr,
                                 &sound),
            TUNE_OK);
  std::vector<uint8_t> buffer(4096);
  uint32_t got = 0;
  ASSERT_EQ(sound->readData(buffer.data(), 4096, &got), TUNE_OK);
  EXPECT_EQ(tagText(sound, "title"), "First Link");
  // The first link is 1.5 s of 44.1 kHz stereo; read past it.
  readAll(sound, 44100 * 4 * 3 / 2 + 8192, 4);
  EXPECT_EQ(tagText(sound, "title"), "Second Link");
  EXPECT_EQ(sound->release(), TUNE_OK);
}

constexpr uint32_t kWrapperLoopStart = 1000;
constexpr uint32_t kWrapperLoopEnd = 50000;
constexpr uint32_t kWrapperCue = 22050;

// The Ogg file inside a RIFF WAVE wrapper whose format chunk has `tag`, with a chunk before the
// format and one after the data; with `marks`, a "smpl" loop and a cue point named by a label
// follow the data.
std::vector<uint8_t> riffWrapped(uint16_t tag, bool marks = false) {
  const std::vector<uint8_t> ogg = tunetest::readWholeFile(kFolder + "tone_stereo.ogg");
  std::vector<uint8_t> out;
  auto u32 = [&out](uint32_t v) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<uint8_t>(v >> (8 * i)));
  };
  auto text = [&out](const char* id) { out.insert(out.end(), id, id + 4); };
  text("RIFF");
  u32(0);
  text("WAVE");
  text("JUNK");
  u32(3);
  out.insert(out.end(), {1, 2, 3, 0});
  text("fmt ");
  u32(16);
  out.insert(out.end(), {static_cast<uint8_t>(tag), static_cast<uint8_t>(tag >> 8), 2, 0, 0x44, 0xAC, 0, 0,
                         0x10, 0xB1, 2, 0, 4, 0, 16, 0});
  text("data");
  u32(static_cast<uint32_t>(ogg.size()));
  out.insert(out.end(), ogg.begin(), ogg.end());
  if (ogg.size() & 1) out.push_back(0);
  text("LIST");
  u32(4);
  text("INFO");
  if (marks) {
    text("smpl");
    u32(60);
    for (int i = 0; i < 7; ++i) u32(0);
    u32(1);  // one loop
    u32(0);
    u32(0);  // its id
    u32(0);  // forward
    u32(kWrapperLoopStart);
    u32(kWrapperLoopEnd);
    u32(0);
    u32(0);
    text("cue ");
    u32(4 + 24);
    u32(1);
    u32(7);  // id
    u32(0);
    text("data");
    u32(0);
    u32(0);
    u32(kWrapperCue);
    text("LIST");
    u32(4 + 8 + 8);
    text("adtl");
    text("labl");
    u32(8);
    u32(7);
    text("mid");
    out.back() = 0;
  }
  const auto riffSize = static_cast<uint32_t>(out.size() - 8);
  for (int i = 0; i < 4; ++i) out[4 + i] = static_cast<uint8_t>(riffSize >> (8 * i));
  return out;
}

TEST_F(OggFlacTest, OggInsideARiffWrapperDecodes) {
  start();
  const std::vector<uint8_t> reference = tunetest::readWholeFile(kFolder + "tone_stereo.ogg.ref");
  // The memory file reads these bytes for as long as the codec lives.
  const std::vector<uint8_t> wrapped = riffWrapped(0x6750);
  tunetest::Probe probe;
  tunetest::probe(mSystem, "wrapped.wav", TUNE_SOFTWARE_MIX, nullptr, &probe, wrapped);
  ASSERT_EQ(probe.type(), TUNE::TUNE_SOUND_TYPE_OGGVORBIS);
  EXPECT_EQ(probe.codec->mDataStart, 12u + 12u + 24u + 8u);  // header, padded junk, format, data header
  std::vector<uint8_t> all(reference.size() + 4096);
  uint32_t done = 0;
  for (bool more = true; more && done < all.size();) {
    uint32_t got = 0;
    more = probe.codec->read(all.data() + done, 4000, &got) == TUNE_OK && got > 0;
    done += got;
  }
  all.resize(done);
  EXPECT_TRUE(all == reference);
  // The chunk after the data is not the stream's: the stream is whole, and seeks land.
  constexpr uint32_t kTarget = 30000;
  ASSERT_EQ(probe.codec->setPosition(0, kTarget, TUNE_TIMEUNIT_PCM), TUNE_OK);
  std::vector<uint8_t> after(4000);
  uint32_t got = 0;
  ASSERT_EQ(probe.codec->read(after.data(), static_cast<uint32_t>(after.size()), &got), TUNE_OK);
  ASSERT_GT(got, 0u);
  after.resize(got);
  EXPECT_TRUE(std::equal(after.begin(), after.end(), reference.begin() + kTarget * 4));
  // Any other format tag is the WAV reader's (which refuses this one), not ours.
  tunetest::Probe other;
  tunetest::probe(mSystem, "wrapped.wav", TUNE_SOFTWARE_MIX, nullptr, &other, riffWrapped(0x0055));
  EXPECT_NE(other.type(), TUNE::TUNE_SOUND_TYPE_OGGVORBIS);
}

// A wrapper's loop and cue points are the sound's, whether it is loaded or streamed.
TEST_F(OggFlacTest, AWrappersLoopAndCuePointsAreTheSounds) {
  start();
  const std::vector<uint8_t> wrapped = riffWrapped(0x6750, true);
  for (const unsigned stream : {0u, static_cast<unsigned>(TUNE_STREAMED)}) {
    SCOPED_TRACE(stream ? "stream" : "sample");
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned>(wrapped.size());
    TUNE::SoundI* sound = nullptr;
    ASSERT_EQ(mSystem->createSound(reinterpret_cast<const char*>(wrapped.data()),
                                   TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY | stream, &info, &sound),
              TUNE_OK);
    int type = 0;
    ASSERT_EQ(sound->getFormat(&type, nullptr, nullptr, nullptr), TUNE_OK);
    EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_OGGVORBIS);
    uint32_t loopStart = 0;
    uint32_t loopEnd = 0;
    ASSERT_EQ(sound->getLoopPoints(&loopStart, TUNE_TIMEUNIT_PCM, &loopEnd, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_EQ(loopStart, kWrapperLoopStart);
    EXPECT_EQ(loopEnd, kWrapperLoopEnd);
    tunetest::expectOneSyncPoint(sound, "mid", kWrapperCue);
    EXPECT_EQ(sound->release(), TUNE_OK);
  }
}

// FLAC with the bits-per-sample field of its stream information set to `bits`.
std::vector<uint8_t> flacWithDepth(int bits) {
  std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + "flac16.flac");
  // "fLaC", the block header, then min/max block, min/max frame, 20-bit rate, 3-bit channels,
  // 5-bit depth less one across bytes 20 and 21.
  const int field = bits - 1;
  bytes[20] = static_cast<uint8_t>((bytes[20] & 0xFE) | (field >> 4));
  bytes[21] = static_cast<uint8_t>((bytes[21] & 0x0F) | ((field & 0xF) << 4));
  return bytes;
}

TEST_F(OggFlacTest, DepthsWithoutASampleFormatAreRefused) {
  start();
  for (int bits : {12, 20}) {
    SCOPED_TRACE(bits);
    tunetest::Probe probe;
    tunetest::probe(mSystem, "depth.flac", TUNE_SOFTWARE_MIX, nullptr, &probe, flacWithDepth(bits));
    EXPECT_EQ(probe.codec, nullptr);
    EXPECT_EQ(probe.result, TUNE_ERR_FORMAT);
  }
  tunetest::Probe sixteen;
  tunetest::probe(mSystem, "depth.flac", TUNE_SOFTWARE_MIX, nullptr, &sixteen, flacWithDepth(16));
  EXPECT_EQ(sixteen.type(), TUNE::TUNE_SOUND_TYPE_FLAC);
}

TEST_F(OggFlacTest, AfterAFlacSeekTheNextReadIsTheSeekedFrame) {
  start();
  const std::vector<uint8_t> reference = tunetest::readWholeFile(kFolder + "flac16.flac.ref");
  tunetest::Probe probe;
  tunetest::probe(mSystem, kFolder + "flac16.flac", TUNE_SOFTWARE_MIX, nullptr, &probe);
  ASSERT_EQ(probe.type(), TUNE::TUNE_SOUND_TYPE_FLAC);
  ASSERT_EQ(probe.codec->setPosition(0, 8192, TUNE_TIMEUNIT_PCM), TUNE_OK);
  std::vector<uint8_t> frame(4096 * 4);
  uint32_t got = 0;
  ASSERT_EQ(probe.codec->read(frame.data(), static_cast<uint32_t>(frame.size()), &got), TUNE_OK);
  ASSERT_EQ(got, frame.size());
  EXPECT_TRUE(std::equal(frame.begin(), frame.end(), reference.begin() + 8192 * 4));
}

// The readers over a memory file that says it cannot seek, as a network stream would.
TEST_F(OggFlacTest, UnseekableSourcesHaveNoLengthAndRefuseSeeks) {
  start();
  for (const TUNE::CodecDescription* description :
       {TUNE::CodecOggVorbis::getDescription(), TUNE::CodecFlac::getDescription()}) {
    const std::string name = description->mType == TUNE::TUNE_SOUND_TYPE_FLAC ? "flac16.flac" : "tone_stereo.ogg";
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + name);
    const std::vector<uint8_t> reference = tunetest::readWholeFile(kFolder + name + ".ref");
    auto* file = new (TUNE_MEMORY_CALLOC(sizeof(TUNE::MemoryFile), 0x100)) TUNE::MemoryFile();
    file->init(mSystem, 0, 2048);
    ASSERT_EQ(file->open(bytes.data(), static_cast<uint32_t>(bytes.size()), false, nullptr), TUNE_OK);
    file->clearFlag(TUNE::File::kSeekable);
    TUNE::Codec* codec = nullptr;
    ASSERT_EQ(mSystem->mPluginFactory->createCodec(description, &codec), TUNE_OK);
    codec->mSystem = mSystem;
    codec->setFile(file);
    ASSERT_EQ(description->open(&codec->mState, TUNE_SOFTWARE_MIX, nullptr), TUNE_OK);
    if (description->mType == TUNE::TUNE_SOUND_TYPE_OGGVORBIS) {
      EXPECT_EQ(codec->mState.waveformat->lengthpcm, TUNE::CodecOggVorbis::kUnknownLength);
    }
    std::vector<uint8_t> all(reference.size() + 4096);
    uint32_t done = 0;
    for (bool more = true; more && done < all.size();) {
      uint32_t got = 0;
      more = codec->read(all.data() + done, std::min<uint32_t>(4000, static_cast<uint32_t>(all.size()) - done),
                         &got) == TUNE_OK && got > 0;
      done += got;
    }
    all.resize(done);
    EXPECT_TRUE(all == reference);
    // The Vorbis decoder's seek fails there; the FLAC reader goes on from where it stands.
    const bool flac = description->mType == TUNE::TUNE_SOUND_TYPE_FLAC;
    EXPECT_EQ(codec->setPosition(0, 1000, TUNE_TIMEUNIT_PCM), flac ? TUNE_OK : TUNE_ERR_FILE_COULDNOTSEEK);
    EXPECT_EQ(codec->release(), TUNE_OK);
  }
}

// A FLAC stream's file holds the stream's longest frame in a block, so that a frame is begun only
// once all of it is there (a network stream's read never waits for the rest): the longest frame
// its header states, or when it states none, the frame's samples stored verbatim; a header that
// states more than that is held to it. A stream of short frames keeps the stream buffer's blocks.
TEST_F(OggFlacTest, AStreamsFileHoldsItsLongestFrameInABlock) {
  start();
  // The 24-bit stereo frames of 4,096 samples: 24,586 bytes the longest, 25,664 stored verbatim.
  const std::vector<uint8_t> large = tunetest::readWholeFile(kFolder + "noise_large_frames.flac");
  // The header's longest frame (24 bits, big-endian) after "fLaC", the block header and the
  // shortest and longest block sizes and the shortest frame.
  constexpr size_t kLongestFrameAt = 4 + 4 + 2 + 2 + 3;
  const auto statingLongest = [&large](uint32_t bytes) {
    std::vector<uint8_t> stated = large;
    for (size_t i = 0; i < 3; ++i) stated[kLongestFrameAt + i] = static_cast<uint8_t>(bytes >> (16 - 8 * i));
    return stated;
  };
  constexpr uint32_t kLookAhead = TUNE::CodecFlac::kLookAheadBytes;
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
    uint32_t longestRead;  // the frame the file must hold, with the library's look-ahead
  } cases[] = {
      {"the longest frame stated", large, 24586 + kLookAhead},
      {"no longest frame stated", statingLongest(0), 25664 + kLookAhead},
      {"a longest frame of 16 MB stated", statingLongest(0xFFFFFF), 25664 + kLookAhead},
      {"short frames", tunetest::readWholeFile(kFolder + "noise_small_frames.flac"), 0},
  };
  const std::string path = tunetest::temporaryPath("flac_longest_frame.flac");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    tunetest::writeWholeFile(path, c.bytes);
    TUNE_CREATESOUNDEXINFO info = tunetest::onlyCodec(TUNE::TUNE_SOUND_TYPE_FLAC);
    TUNE::SoundI* sound = nullptr;
    ASSERT_EQ(mSystem->createStream(path.c_str(), TUNE_SOFTWARE_MIX, &info, &sound), TUNE_OK);
    const uint32_t block = sound->mCodec->mFile->mBlockSize;
    if (c.longestRead) {
      // The least whole number of the file's 2,048-byte blocks that holds it.
      EXPECT_GE(block, c.longestRead);
      EXPECT_LT(block, c.longestRead + 2048);
    } else {
      EXPECT_EQ(block, static_cast<uint32_t>(mSystem->mStreamBufferSize));
    }
    EXPECT_EQ(sound->release(), TUNE_OK);
  }
  std::remove(path.c_str());
}

// The game's file callbacks over a source that cannot seek (a pipe, a network stream).
TUNE_RESULT refuseSeek(void*, unsigned, void*) {
  return TUNE_ERR_FILE_COULDNOTSEEK;
}

// A sample is loaded from its start after a seek there: on a source that cannot seek the FLAC
// reader goes on from where its open left it, at the first frame.
TEST_F(OggFlacTest, ASampleLoadsFromASourceThatCannotSeek) {
  start();
  for (const char* name : {"flac8.flac", "flac16.flac", "flac24.flac"}) {
    SCOPED_TRACE(name);
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.useropen = tunetest::gameOpen;
    info.userclose = tunetest::gameClose;
    info.userread = tunetest::gameRead;
    info.userseek = refuseSeek;
    TUNE::Sound* sound = nullptr;
    ASSERT_EQ(TUNE_System_CreateSound(mHandle, (kFolder + name).c_str(), TUNE_SOFTWARE_MIX, &info, &sound),
              TUNE_OK);
    const std::vector<uint8_t> reference = tunetest::readWholeFile(kFolder + name + std::string(".ref"));
    unsigned bytes = 0;
    ASSERT_EQ(TUNE_Sound_GetLength(sound, &bytes, TUNE_TIMEUNIT_PCMBYTES), TUNE_OK);
    ASSERT_EQ(bytes, reference.size());
    TUNE::SoundI* loaded = nullptr;
    ASSERT_EQ(TUNE::SoundI::validate(sound, &loaded), TUNE_OK);
    const auto* data = static_cast<TUNE::SampleSoftware*>(loaded)->mData;
    EXPECT_TRUE(std::equal(reference.begin(), reference.end(), data)) << "the loaded data differs";
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

// The offset of an Ogg stream's first page that ends a packet of audio: the pages before it
// carry the three headers, whose granule position is 0.
size_t firstAudioPage(const std::vector<uint8_t>& ogg) {
  size_t at = 0;
  while (at + 27 <= ogg.size() && std::memcmp(&ogg[at], "OggS", 4) == 0) {
    uint64_t granule = 0;
    for (int i = 7; i >= 0; --i) granule = granule << 8 | ogg[at + 6 + static_cast<size_t>(i)];
    if (granule != 0) return at;
    const size_t segments = ogg[at + 26];
    size_t body = 0;
    for (size_t i = 0; i < segments; ++i) body += ogg[at + 27 + i];
    at += 27 + segments + body;
  }
  return at;
}

// A bare Ogg file's length in raw bytes is its data after the headers; a wrapped one's the
// payload of the wrapper's data chunk.
TEST_F(OggFlacTest, TheLengthInBytesIsTheAudioDataAfterTheHeaders) {
  start();
  struct Case {
    const char* name;
    std::vector<uint8_t> bytes;
    size_t expected;
  };
  std::vector<Case> cases;
  for (const char* name : {"tone_stereo.ogg", "tone_mono.ogg", "chained.ogg"}) {
    std::vector<uint8_t> bytes = tunetest::readWholeFile(kFolder + name);
    const size_t data = bytes.size() - firstAudioPage(bytes);
    cases.push_back({name, std::move(bytes), data});
  }
  cases.push_back(
      {"wrapped", riffWrapped(0x6750), tunetest::readWholeFile(kFolder + "tone_stereo.ogg").size()});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_GT(c.expected, 0u);
    ASSERT_LT(c.expected, c.bytes.size());
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned>(c.bytes.size());
    TUNE::Sound* sound = nullptr;
    ASSERT_EQ(TUNE_System_CreateStream(mHandle, reinterpret_cast<const char*>(c.bytes.data()),
                                       TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY, &info, &sound),
              TUNE_OK);
    unsigned length = 0;
    ASSERT_EQ(TUNE_Sound_GetLength(sound, &length, TUNE_TIMEUNIT_RAWBYTES), TUNE_OK);
    EXPECT_EQ(length, c.expected);
    EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

// Damaged copies of every fixture (cut short, bytes overwritten) are refused as not the format, as
// bad data or as cut short, or open and read to an end, each step answering with a code of its
// failure path; the sanitizers catch anything else.
TEST_F(OggFlacTest, DamagedFilesFailCleanly) {
  start();
  auto oneOf = [](TUNE_RESULT result, std::initializer_list<TUNE_RESULT> allowed) {
    return std::find(allowed.begin(), allowed.end(), result) != allowed.end();
  };
  int refused = 0;
  int opened = 0;
  for (const Fixture& f : kFixtures) {
    const std::vector<uint8_t> good = tunetest::readWholeFile(kFolder + f.name);
    std::srand(41);
    for (int round = 0; round < 24; ++round) {
      SCOPED_TRACE(std::string(f.name) + " round " + std::to_string(round));
      std::vector<uint8_t> bad = good;
      if (round % 3 == 0) bad.resize(static_cast<size_t>(std::rand()) % bad.size() + 1);
      const int hits = round % 3 == 1 ? 1 : 20;
      const size_t reach = round < 12 ? std::min<size_t>(bad.size(), 200) : bad.size();
      for (int h = 0; h < hits; ++h) bad[static_cast<size_t>(std::rand()) % reach] = static_cast<uint8_t>(std::rand());
      tunetest::Probe probe;
      tunetest::probe(mSystem, "bad", TUNE_SOFTWARE_MIX, nullptr, &probe, bad);
      EXPECT_TRUE(oneOf(probe.result, {TUNE_OK, TUNE_ERR_FORMAT, TUNE_ERR_FILE_BAD, TUNE_ERR_FILE_EOF}))
          << "open: " << probe.result;
      if (!probe.codec) {
        ++refused;
        continue;
      }
      ++opened;
      std::vector<uint8_t> buffer(65536);
      TUNE_RESULT result = TUNE_OK;
      bool ended = false;
      for (int reads = 0; reads < 200 && !ended; ++reads) {
        uint32_t got = 0;
        result = probe.codec->read(buffer.data(), static_cast<uint32_t>(buffer.size()), &got);
        EXPECT_LE(got, buffer.size());
        ended = result != TUNE_OK || got == 0;
      }
      // At most a few seconds of sound in any of them: the reading came to an end.
      EXPECT_TRUE(ended);
      EXPECT_TRUE(oneOf(result, {TUNE_OK, TUNE_ERR_FILE_EOF, TUNE_ERR_FILE_BAD})) << "read: " << result;
      // A seek the FLAC decoder cannot carry out is its internal error.
      const TUNE_RESULT seek = probe.codec->setPosition(0, 100, TUNE_TIMEUNIT_PCM);
      EXPECT_TRUE(oneOf(seek, {TUNE_OK, TUNE_ERR_FILE_EOF, TUNE_ERR_FILE_BAD, TUNE_ERR_FILE_COULDNOTSEEK,
                               TUNE_ERR_INVALID_POSITION, TUNE_ERR_INTERNAL}))
          << "seek: " << seek;
    }
  }
  // Both ways out were taken.
  EXPECT_GT(refused, 0);
  EXPECT_GT(opened, 0);
}

// An Ogg sound opened from memory through the public interface, or null when refused.
TUNE::SoundI* openOgg(TUNE::SystemI* system, const std::vector<uint8_t>& bytes) {
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  info.length = static_cast<unsigned>(bytes.size());
  info.suggestedsoundtype = TUNE::TUNE_SOUND_TYPE_OGGVORBIS;
  TUNE::SoundI* sound = nullptr;
  if (system->createSound(bytes.data(), TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY | TUNE_OPENONLY, &info,
                          &sound) != TUNE_OK)
    return nullptr;
  return sound;
}

std::vector<uint8_t> firstBytes(TUNE::SoundI* sound) {
  std::vector<uint8_t> bytes(8192);
  uint32_t got = 0;
  sound->readData(bytes.data(), static_cast<uint32_t>(bytes.size()), &got);
  bytes.resize(got);
  return bytes;
}

// A stream that is not Ogg pages end to end (a page damaged, cut short, or bytes after the last)
// rewinds to its first sample, and refuses any other seek with the seek's own error: the Ogg
// library's page search copies a negative length on such streams.
TEST_F(OggFlacTest, DamagedOggStreamsRewindButRefuseOtherSeeks) {
  start();
  const std::vector<uint8_t> good = tunetest::readWholeFile(kFolder + "tone_stereo.ogg");
  // Its last page damaged: the first ones still read.
  std::vector<uint8_t> flipped = good;
  flipped[good.size() - 200] ^= 0x10;
  std::vector<uint8_t> trailing = good;
  trailing.insert(trailing.end(), {'O', 'g', 'g', 'S', 0});
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"a page damaged", flipped},
      {"cut inside a page",
       std::vector<uint8_t>(good.begin(), good.begin() + static_cast<long>(good.size()) - 100)},
      {"bytes after the last page", trailing},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TUNE::SoundI* sound = openOgg(mSystem, c.bytes);
    ASSERT_NE(sound, nullptr);
    const std::vector<uint8_t> start = firstBytes(sound);
    ASSERT_FALSE(start.empty());
    EXPECT_EQ(sound->seekData(20000), TUNE_ERR_FILE_COULDNOTSEEK);
    EXPECT_EQ(sound->seekData(0), TUNE_OK);
    EXPECT_TRUE(firstBytes(sound) == start);
    EXPECT_EQ(sound->release(), TUNE_OK);
  }
}

// The offset of the second link's first page in an Ogg chain: the first page, after the first one,
// that begins a stream.
size_t secondLinkStart(const std::vector<uint8_t>& ogg) {
  size_t at = 0;
  for (bool first = true; at + 27 <= ogg.size(); first = false) {
    if (!first && (ogg[at + 5] & 0x02)) return at;
    const size_t segments = ogg[at + 26];
    size_t length = 27 + segments;
    for (size_t i = 0; i < segments && at + 27 + i < ogg.size(); ++i) length += ogg[at + 27 + i];
    at += length;
  }
  return 0;
}

// A chain whose later link is damaged is refused at once with the format error: the Ogg library,
// failing on a later link while it looks for the links, loses the headers of those it had found.
TEST_F(OggFlacTest, ChainsWithADamagedLaterLinkAreRefusedAtOpen) {
  start();
  const std::vector<uint8_t> chain = tunetest::readWholeFile(kFolder + "chained.ogg");
  const size_t second = secondLinkStart(chain);
  ASSERT_GT(second, 0u);
  std::vector<uint8_t> flipped = chain;
  flipped[second + 40] ^= 0x10;
  std::vector<uint8_t> cut(chain.begin(), chain.begin() + static_cast<long>(second) + 100);
  const struct {
    const char* name;
    std::vector<uint8_t> bytes;
  } cases[] = {
      {"its first page damaged", flipped},
      {"cut in its headers", cut},
      {"found by the fuzzer",
       tunetest::readWholeFile(AL_IN_SOURCE("tests/fuzz-corpus/ogg_reader/chain_link_headers_lost_on_open"))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(c.bytes.empty());
    TUNE_CREATESOUNDEXINFO info{};
    info.cbsize = sizeof(info);
    info.length = static_cast<unsigned>(c.bytes.size());
    info.suggestedsoundtype = TUNE::TUNE_SOUND_TYPE_OGGVORBIS;
    TUNE::SoundI* sound = nullptr;
    EXPECT_EQ(mSystem->createSound(c.bytes.data(), TUNE_SOFTWARE_MIX | TUNE_OPENFROMMEMORY | TUNE_OPENONLY, &info,
                                   &sound),
              TUNE_ERR_FORMAT);
    EXPECT_EQ(sound, nullptr);
  }
  // The whole chain opens, as long as both its links (1.5 s and 0.7 s).
  TUNE::SoundI* sound = openOgg(mSystem, chain);
  ASSERT_NE(sound, nullptr);
  uint32_t length = 0;
  EXPECT_EQ(sound->getLength(&length, TUNE_TIMEUNIT_PCM), TUNE_OK);
  EXPECT_EQ(length, 44100u * 22 / 10);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

// Inputs on which the fuzzer found the Ogg library failing, each with what broke: they open or are
// refused, read, seek and read to their end with nothing for the sanitizers to report.
TEST_F(OggFlacTest, OggInputsTheFuzzerFoundFailCleanly) {
  start();
  const char* const found[] = {
      // a seek to its start: the library's first-page search kept a page it had let go of
      "seek_pages_in_a_page_let_go",
  };
  for (const char* name : found) {
    SCOPED_TRACE(name);
    const std::vector<uint8_t> bytes =
        tunetest::readWholeFile(std::string(AL_IN_SOURCE("tests/fuzz-corpus/ogg_reader/")) + name);
    ASSERT_FALSE(bytes.empty());
    TUNE::SoundI* sound = openOgg(mSystem, bytes);
    if (!sound) continue;
    uint32_t length = 0;
    sound->getLength(&length, TUNE_TIMEUNIT_PCM);
    firstBytes(sound);
    for (uint32_t target : {length / 2, 0u, 5u}) {
      const TUNE_RESULT seek = sound->seekData(target);
      EXPECT_TRUE(seek == TUNE_OK || seek == TUNE_ERR_FILE_COULDNOTSEEK) << target << ": " << seek;
      for (int reads = 0; reads < 64 && !firstBytes(sound).empty(); ++reads) {
      }
    }
    EXPECT_EQ(sound->release(), TUNE_OK);
  }
}

// Whole Ogg files of every shape the encoder writes seek to their middle and back to their start.
TEST_F(OggFlacTest, OggFilesOfEveryKindSeek) {
  start();
  int files = 0;
  for (const auto& item : std::filesystem::directory_iterator(kFolder + "kinds")) {
    SCOPED_TRACE(item.path().filename().string());
    const std::vector<uint8_t> bytes = tunetest::readWholeFile(item.path().string());
    TUNE::SoundI* sound = openOgg(mSystem, bytes);
    ASSERT_NE(sound, nullptr);
    const std::vector<uint8_t> start = firstBytes(sound);
    uint32_t length = 0;
    ASSERT_EQ(sound->getLength(&length, TUNE_TIMEUNIT_PCM), TUNE_OK);
    EXPECT_EQ(sound->seekData(length / 2), TUNE_OK);
    EXPECT_EQ(sound->seekData(0), TUNE_OK);
    EXPECT_TRUE(firstBytes(sound) == start);
    EXPECT_EQ(sound->release(), TUNE_OK);
    ++files;
  }
  EXPECT_EQ(files, 9);
}

TEST_F(OggFlacTest, OggDecoderMemoryIsCountedWithTheCodecs) {
  start();
  uint32_t counted[2] = {};
  const char* names[2] = {"tone_mono.ogg", "tone_stereo.ogg"};
  for (int i = 0; i < 2; ++i) {
    tunetest::Probe probe;
    tunetest::probe(mSystem, kFolder + names[i], TUNE_SOFTWARE_MIX, nullptr, &probe);
    ASSERT_EQ(probe.type(), TUNE::TUNE_SOUND_TYPE_OGGVORBIS);
    TUNE::MemoryTracker tracker;
    ASSERT_EQ(probe.codec->mDescription.getmemoryused(&probe.codec->mState, &tracker), TUNE_OK);
    counted[i] = TUNE::MemoryTracker::sum(&tracker, TUNE::Codec::kMemoryKind, 0);
  }
  // The decoder's read buffer at least, and more for the second channel's blocks.
  EXPECT_GT(counted[0], 65536u);
  EXPECT_GT(counted[1], counted[0]);
}

TEST(OggWindows, TablesArePowerComplementaryAndBuiltOnce) {
  std::vector<const float*> seen(4);
  std::vector<std::thread> threads;
  for (size_t t = 0; t < seen.size(); ++t)
    threads.emplace_back([&seen, t] { seen[t] = TUNE::CodecOggVorbis::window(256); });
  for (std::thread& thread : threads) thread.join();
  for (const float* table : seen) EXPECT_EQ(table, seen[0]);
  EXPECT_EQ(TUNE::CodecOggVorbis::window(100), nullptr);
  EXPECT_EQ(TUNE::CodecOggVorbis::window(8192), nullptr);
  for (int n = 32; n <= 4096; n *= 2) {
    const float* w = TUNE::CodecOggVorbis::window(n);
    ASSERT_NE(w, nullptr);
    EXPECT_NEAR(w[0], std::sin(static_cast<float>(M_PI_2) * std::pow(std::sin(0.5f / n * static_cast<float>(M_PI_2)), 2.0f)), 1e-6);
    for (int i = 0; i < n / 2; ++i) EXPECT_NEAR(w[i] * w[i] + w[n - 1 - i] * w[n - 1 - i], 1.0f, 1e-5) << n << " " << i;
  }
}

}  // namespace
