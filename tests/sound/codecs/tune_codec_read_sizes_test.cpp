// TUNE_Sound_ReadData with a buffer of any size gives the bytes the same sound gives read in whole
// frames, in every format the system reads: each PCM width and byte order (WAV, AIFF, AIFC, raw
// data, a bank's big-endian samples), the decoded formats (IMA ADPCM, MPEG, Ogg Vorbis, FLAC, the
// platform decoder, banks, DLS waves) and the rendered ones (MOD, S3M, XM, IT, MIDI), each opened
// as a sample and as a stream. Buffers of 1, 2 and 3 bytes, one byte less and more than a whole
// number of frames, 4,095 and 65,536 bytes read from the start and from near the end to the end
// of the data. The sound's read position stops at the sound's length.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <ostream>
#include <string>
#include <vector>

#include "sound/codecs/tune_codec.h"
#include "sound/core/tune.h"
#include "sound/core/tune_soundi.h"
#include "tests/sound/core/tune_sound_test_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

const std::string kFixtures = AL_IN_BUILD("fixtures/");

struct ReadCase {
  const char* name;
  const char* path;  // under the fixture folder
  int soundType = 0;  // only the codecs of this type, when not 0
  int subsound = -1;  // -1: the sound itself
  bool raw = false;   // headerless 16-bit stereo data
  const char* dls = nullptr;
  bool sampleOnly = false;  // a subsound of another format than the first: no stream of its own
  bool song = false;        // rendered: a seek carries the voices' state, so each read opens it anew
};

void PrintTo(const ReadCase& c, std::ostream* os) {
  *os << c.name;
}

const ReadCase kCases[] = {
    {"WavPcm8Mono", "sound_wav/pcm8_mono.wav"},
    {"WavPcm16Mono", "sound_wav/pcm16_mono.wav"},
    {"WavPcm16Stereo", "sound_wav/pcm16_stereo.wav"},
    {"WavPcm24Stereo", "sound_wav/pcm24_stereo.wav"},
    {"WavPcm32Mono", "sound_wav/pcm32_mono.wav"},
    {"WavFloatStereo", "sound_wav/float_stereo.wav"},
    {"WavImaMono", "sound_wav/ima_mono.wav"},
    {"WavImaStereo", "sound_wav/ima_stereo.wav"},
    {"Aiff8Stereo", "sound_formats/aiff8_stereo.aiff"},
    {"Aiff16Mono", "sound_formats/aiff16_mono.aiff"},
    {"Aiff16Stereo", "sound_formats/aiff16_stereo.aiff"},
    {"Aiff24Mono", "sound_formats/aiff24_mono.aiff"},
    {"Aiff24Stereo", "sound_formats/aiff24_stereo.aiff"},
    {"Aiff32Stereo", "sound_formats/aiff32_stereo.aiff"},
    {"Aifc16LittleEndian", "sound_formats/aifc16_sowt.aifc"},
    {"Aifc24BigEndian", "sound_formats/aifc24_none.aifc"},
    {"Raw16Stereo", "sound_formats/tone.raw", 0, -1, true},
    {"OggMono", "sound_ogg_flac/tone_mono.ogg"},
    {"OggStereo", "sound_ogg_flac/tone_stereo.ogg"},
    {"Flac8", "sound_ogg_flac/flac8.flac"},
    {"Flac16", "sound_ogg_flac/flac16.flac"},
    {"Flac24", "sound_ogg_flac/flac24.flac"},
    {"MpegLayer3", "mpeg_audio/l3_44100_stereo.mp3", TUNE::TUNE_SOUND_TYPE_MPEG},
    {"MpegLayer2Mono", "mpeg_audio/l2_22050_mono.mp2", TUNE::TUNE_SOUND_TYPE_MPEG},
    {"PlatformDecoder", "sound_formats/tone.m4a"},
    {"BankPcm16", "sound_banks/pcm16.tsb", 0, 0},
    {"BankBigEndianFloat", "sound_banks/bigendian.tsb", 0, 1, false, nullptr, true},
    {"BankIma", "sound_banks/ima.tsb", 0, 0},
    {"BankMpeg", "sound_banks/mpeg.tsb", 0, 0},
    {"DlsWave16", "sound_midi/tones.dls", 0, 0},
    {"DlsWave8", "sound_midi/tones.dls", 0, 1, false, nullptr, true},
    {"Mod", "sound_modules/orders.mod", 0, -1, false, nullptr, false, true},
    {"S3m", "sound_modules/orders.s3m", 0, -1, false, nullptr, false, true},
    {"Xm", "sound_xm/orders.xm", 0, -1, false, nullptr, false, true},
    {"It", "sound_it/orders.it", 0, -1, false, nullptr, false, true},
    {"Midi", "sound_midi/tempo_map.mid", 0, -1, false, "sound_midi/tones.dls", false, true},
};

class ReadSizesTest : public tunetest::SoundSystemTest, public ::testing::WithParamInterface<ReadCase> {
 protected:
  // The sound of the case (a subsound of it when it names one); the sound to release in *parent.
  TUNE::Sound* open(unsigned mode, TUNE::Sound** parent) {
    const ReadCase& c = GetParam();
    const std::string path = kFixtures + c.path;
    const std::string dls = c.dls ? kFixtures + c.dls : std::string();
    TUNE_CREATESOUNDEXINFO info = tunetest::onlyCodec(c.soundType);
    if (c.raw) {
      info.format = TUNE::TUNE_SOUND_FORMAT_PCM16;
      info.numchannels = 2;
      info.defaultfrequency = 22050;
      mode |= TUNE_OPENRAWDATA;
    }
    if (c.dls) info.dlsname = dls.c_str();
    *parent = nullptr;
    EXPECT_EQ(TUNE_System_CreateSound(mHandle, path.c_str(), mode, &info, parent), TUNE_OK);
    if (!*parent || c.subsound < 0) return *parent;
    TUNE::Sound* sound = nullptr;
    EXPECT_EQ(TUNE_Sound_GetSubSound(*parent, c.subsound, &sound), TUNE_OK);
    return sound;
  }
};

// Reads from `from` with a buffer of `size` bytes until the end of the data or `most` bytes.
Bytes readFrom(TUNE::Sound* sound, unsigned from, size_t size, size_t most, TUNE_RESULT* last) {
  Bytes out;
  Bytes buffer(size);
  *last = TUNE_Sound_SeekData(sound, from);
  while (*last == TUNE_OK && out.size() < most) {
    unsigned got = 0;
    *last = TUNE_Sound_ReadData(sound, buffer.data(), static_cast<unsigned>(size), &got);
    EXPECT_LE(got, size);
    out.insert(out.end(), buffer.begin(), buffer.begin() + std::min<size_t>(got, size));
    if (got == 0 && *last == TUNE_OK) break;
  }
  return out;
}

// The place of the first byte that differs, or -1.
long firstDifference(const Bytes& a, const Bytes& b) {
  const auto at = std::mismatch(a.begin(), a.begin() + static_cast<long>(std::min(a.size(), b.size())), b.begin());
  if (at.first != a.begin() + static_cast<long>(std::min(a.size(), b.size()))) return at.first - a.begin();
  return a.size() == b.size() ? -1 : static_cast<long>(std::min(a.size(), b.size()));
}

TEST_P(ReadSizesTest, AnyBufferSizeReadsWhatWholeFramesRead) {
  start();
  struct Kind {
    const char* name;
    unsigned mode;
  };
  // Songs are measured, so that their data ends; a sample only opened keeps its decoder.
  constexpr unsigned kMeasured = 0x4000;
  const Kind kinds[] = {{"sample", TUNE_SOFTWARE_MIX | TUNE_OPENONLY | kMeasured},
                        {"stream", TUNE_SOFTWARE_MIX | TUNE_STREAMED | kMeasured}};
  for (const Kind& kind : kinds) {
    if (GetParam().sampleOnly && (kind.mode & TUNE_STREAMED)) continue;
    SCOPED_TRACE(kind.name);
    // Every read seeks first; a song is opened anew for each read.
    TUNE::Sound* sharedParent = nullptr;
    TUNE::Sound* shared = GetParam().song ? nullptr : open(kind.mode, &sharedParent);
    struct Read {
      Bytes bytes;
      TUNE_RESULT last = TUNE_OK;
      size_t frame = 0;
      unsigned length = 0;
      unsigned from = 0;
    };
    const auto read = [&](bool nearEnd, size_t size, size_t most) {
      Read r;
      TUNE::Sound* parent = nullptr;
      TUNE::Sound* sound = shared ? shared : open(kind.mode, &parent);
      EXPECT_NE(sound, nullptr);
      if (!sound) return r;
      int channels = 0, bits = 0;
      EXPECT_EQ(sound->getFormat(nullptr, nullptr, &channels, &bits), TUNE_OK);
      EXPECT_EQ(TUNE_Sound_GetLength(sound, &r.length, TUNE_TIMEUNIT_PCM), TUNE_OK);
      r.frame = static_cast<size_t>(bits / 8 * channels);
      r.from = nearEnd && r.length > 700 ? r.length - 700 : 0;
      // A song rendered past its length (MIDI) has no end of data: to a stretch past the length.
      if (nearEnd) most = std::min(most, (r.length - r.from + 4096) * r.frame + 3 * size);
      r.bytes = readFrom(sound, r.from, size, most, &r.last);
      // The sound's read position never passes its length (a song renders past it), and is its
      // length once the reads met the end of the data.
      TUNE::SoundI* read = nullptr;
      EXPECT_EQ(TUNE::SoundI::validate(sound, &read), TUNE_OK);
      if (read) {
        EXPECT_LE(read->mPosition, r.length);
        if (r.last == TUNE_ERR_FILE_EOF) EXPECT_EQ(read->mPosition, r.length);
      }
      if (parent) EXPECT_EQ(TUNE_Sound_Release(parent), TUNE_OK);
      return r;
    };
    for (const bool nearEnd : {false, true}) {
      SCOPED_TRACE(nearEnd ? "near the end" : "from the start");
      const size_t stretch = nearEnd ? SIZE_MAX : 9000;
      const Read whole = read(nearEnd, 4096 * 32, nearEnd ? SIZE_MAX : 3 * 65536);
      ASSERT_GT(whole.frame, 0u);
      ASSERT_FALSE(whole.bytes.empty());
      for (const size_t size : {size_t{1}, size_t{2}, size_t{3}, 1000 * whole.frame - 1, 1000 * whole.frame + 1,
                                size_t{4095}, size_t{65536}}) {
        SCOPED_TRACE("buffer " + std::to_string(size));
        const Read part = read(nearEnd, size, std::max(stretch, 3 * size));
        if (nearEnd && whole.last == TUNE_ERR_FILE_EOF) {
          EXPECT_EQ(part.last, TUNE_ERR_FILE_EOF);
          EXPECT_EQ(part.bytes.size(), whole.bytes.size());
        } else {
          const size_t least = nearEnd ? (part.length - part.from) * part.frame : std::max(stretch, 3 * size);
          EXPECT_GE(part.bytes.size(), std::min(whole.bytes.size(), least));
        }
        const size_t compared = std::min(part.bytes.size(), whole.bytes.size());
        EXPECT_EQ(firstDifference(Bytes(part.bytes.begin(), part.bytes.begin() + static_cast<long>(compared)),
                                  Bytes(whole.bytes.begin(), whole.bytes.begin() + static_cast<long>(compared))),
                  -1)
            << "of " << compared << " bytes";
      }
    }
    if (sharedParent) EXPECT_EQ(TUNE_Sound_Release(sharedParent), TUNE_OK);
  }
}

INSTANTIATE_TEST_SUITE_P(Formats, ReadSizesTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<ReadCase>& info) { return std::string(info.param.name); });

}  // namespace
