// The platform decoder codec over the stand-in's parser and queue: an MP3 whose priming is 2112
// frames decodes equal to mpg123's gapless output once the priming bytes are dropped; files the
// parser refuses go to the next codec; seeks, the hardware-only preference and an interruption in
// the middle of playback.
#include "sound/codecs/tune_codec_audioqueue.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sound/core/tune_pluginfactory.h"
#include "sound/core/tune_stream.h"
#include "tests/sound/codecs/codec_probe_support.h"
#include "tests/sound/core/tune_sound_test_support.h"
#include "tests/sound/support/tune_test_http_server.h"

namespace {

using TUNE::CodecAudioQueue;

const std::string kFolder = AL_IN_BUILD("fixtures/sound_formats/");
const std::string kPrimed = kFolder + "primed.mp3";

std::vector<int16_t> samplesOf(const std::vector<uint8_t>& bytes) {
  std::vector<int16_t> samples(bytes.size() / 2);
  std::memcpy(samples.data(), bytes.data(), samples.size() * 2);
  return samples;
}

// Two decoders of one stream differ by rounding only.
void expectClose(const std::vector<int16_t>& ours, const std::vector<int16_t>& reference, size_t from = 0) {
  ASSERT_EQ(ours.size(), reference.size());
  size_t bad = 0;
  size_t first = 0;
  for (size_t i = from; i < ours.size(); ++i) {
    if (std::abs(ours[i] - reference[i]) > 2 && bad++ == 0) first = i;
  }
  EXPECT_EQ(bad, 0u) << "first difference at " << first << ": " << ours[first] << " vs " << reference[first];
}

class AudioQueueTest : public tunetest::SoundSystemTest {
 protected:
  void SetUp() override {
    tunetest::SoundSystemTest::SetUp();
    start();
  }

  // Reads until the end; the bytes in order.
  static std::vector<uint8_t> readToEnd(TUNE::Codec* codec, uint32_t chunk = 4096) {
    std::vector<uint8_t> all;
    std::vector<uint8_t> buffer(chunk);
    for (int guard = 0; guard < 100000; ++guard) {
      uint32_t got = 0;
      const TUNE_RESULT result = codec->read(buffer.data(), chunk, &got);
      all.insert(all.end(), buffer.begin(), buffer.begin() + got);
      if (result == TUNE_ERR_FILE_EOF) break;
      EXPECT_EQ(result, TUNE_OK);
      if (result != TUNE_OK) break;
    }
    return all;
  }
};

TEST_F(AudioQueueTest, PrimingFramesAreDroppedFromTheStart) {
  tunetest::Probe probe;
  tunetest::probe(mSystem, kPrimed, TUNE_SOFTWARE_MIX, nullptr, &probe);
  ASSERT_EQ(probe.type(), TUNE::TUNE_SOUND_TYPE_AUDIOQUEUE);
  auto* codec = static_cast<CodecAudioQueue*>(probe.codec);
  EXPECT_EQ(codec->mPrimingFrames, 2112);
  ASSERT_EQ(codec->setPosition(0, 0, TUNE_TIMEUNIT_PCM), TUNE_OK);
  // 2112 frames of two 16-bit channels.
  EXPECT_EQ(codec->mBytesToSkip, 8448u);

  const std::vector<int16_t> reference = samplesOf(tunetest::readWholeFile(kPrimed + ".ref"));
  TUNE::CodecWaveFormat wave{};
  ASSERT_EQ(codec->getWaveFormat(0, &wave), TUNE_OK);
  EXPECT_EQ(wave.format, TUNE::TUNE_SOUND_FORMAT_PCM16);
  EXPECT_EQ(wave.channels, 2);
  EXPECT_EQ(wave.lengthpcm, reference.size() / 2);
  expectClose(samplesOf(readToEnd(codec)), reference);
}

TEST_F(AudioQueueTest, AStreamPlaysTheWholeFileThenSilence) {
  TUNE::SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createStream(kPrimed.c_str(), TUNE_SOFTWARE_MIX | TUNE_LOOP_OFF, nullptr, &sound), TUNE_OK);
  int type = 0;
  ASSERT_EQ(sound->getFormat(&type, nullptr, nullptr, nullptr), TUNE_OK);
  EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_AUDIOQUEUE);
  const std::vector<int16_t> reference = samplesOf(tunetest::readWholeFile(kPrimed + ".ref"));
  std::vector<uint8_t> played = tunetest::playStream(static_cast<TUNE::Stream*>(sound));
  const size_t expected = reference.size() * 2;
  ASSERT_GE(played.size(), expected);
  for (size_t i = expected; i < played.size(); ++i) ASSERT_EQ(played[i], 0) << "at byte " << i;
  played.resize(expected);
  expectClose(samplesOf(played), reference);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

TEST_F(AudioQueueTest, FilesTheParserRefusesGoToTheNextCodec) {
  const std::pair<const char*, int> files[] = {
      {"tone.mp2", TUNE::TUNE_SOUND_TYPE_MPEG},  {"tone.wav", TUNE::TUNE_SOUND_TYPE_WAV},
      {"tone.ogg", TUNE::TUNE_SOUND_TYPE_OGGVORBIS}, {"list.pls", TUNE::TUNE_SOUND_TYPE_PLAYLIST},
      {"tagged_lame.mp3", TUNE::TUNE_SOUND_TYPE_AUDIOQUEUE},
  };
  for (const auto& [name, type] : files) {
    tunetest::Probe probe;
    tunetest::probe(mSystem, kFolder + name, TUNE_SOFTWARE_MIX, nullptr, &probe);
    EXPECT_EQ(probe.type(), type) << name;
  }
  // Asked alone, the codec's own answer for a refused file.
  TUNE_CREATESOUNDEXINFO only{};
  only.cbsize = sizeof(only);
  only.suggestedsoundtype = TUNE::TUNE_SOUND_TYPE_AUDIOQUEUE;
  for (const char* name : {"tone.ogg", "tone.mp2", "aiff16_stereo.aiff"}) {
    tunetest::Probe probe;
    tunetest::probe(mSystem, kFolder + name, TUNE_SOFTWARE_MIX, &only, &probe);
    EXPECT_EQ(probe.result, TUNE_ERR_FORMAT) << name;
    EXPECT_EQ(probe.codec, nullptr) << name;
  }
}

// The parser reads only the containers of the phone's: a streaming manifest naming a segment on a
// server is no sound of its, and nothing is fetched from the server; nor is a file that cannot
// seek (here: one served over HTTP) handed to the parser.
TEST_F(AudioQueueTest, ManifestsAndUnseekableFilesAreLeftToTheOtherCodecs) {
  tunetest::TestHttpServer segments({tunetest::httpReply("200 OK", "", std::string(4096, 'x'))});
  const std::string manifest = "#EXTM3U\n#EXT-X-VERSION:3\n#EXT-X-TARGETDURATION:10\n#EXTINF:10.0,\n" +
                               segments.url("/segment.aac") + "\n#EXT-X-ENDLIST\n";
  const std::string path = tunetest::temporaryPath("manifest.m3u");
  tunetest::writeWholeFile(path, std::vector<uint8_t>(manifest.begin(), manifest.end()));
  tunetest::Probe probe;
  tunetest::probe(mSystem, path, TUNE_SOFTWARE_MIX, nullptr, &probe);
  std::remove(path.c_str());
  EXPECT_NE(probe.type(), TUNE::TUNE_SOUND_TYPE_AUDIOQUEUE);
  EXPECT_TRUE(segments.requests().empty());

  const std::vector<uint8_t> mp3 = tunetest::readWholeFile(kPrimed);
  tunetest::TestHttpServer server({tunetest::httpReply("200 OK", "", std::string(mp3.begin(), mp3.end()))});
  TUNE::SoundI* sound = nullptr;
  ASSERT_EQ(mSystem->createStream(server.url("/song.mp3").c_str(), TUNE_SOFTWARE_MIX, nullptr, &sound), TUNE_OK);
  int type = 0;
  ASSERT_EQ(sound->getFormat(&type, nullptr, nullptr, nullptr), TUNE_OK);
  EXPECT_EQ(type, TUNE::TUNE_SOUND_TYPE_MPEG);
  EXPECT_EQ(sound->release(), TUNE_OK);
}

TEST_F(AudioQueueTest, SeeksLandOnTheirSample) {
  tunetest::Probe probe;
  tunetest::probe(mSystem, kPrimed, TUNE_SOFTWARE_MIX, nullptr, &probe);
  ASSERT_NE(probe.codec, nullptr);
  const std::vector<int16_t> reference = samplesOf(tunetest::readWholeFile(kPrimed + ".ref"));
  for (uint32_t position : {10000u, 1152u * 5 + 17, 0u}) {
    ASSERT_EQ(probe.codec->setPosition(0, position, TUNE_TIMEUNIT_PCM), TUNE_OK);
    const std::vector<int16_t> rest = samplesOf(readToEnd(probe.codec));
    expectClose(rest, std::vector<int16_t>(reference.begin() + position * 2, reference.end()));
  }
}

// Rising zero crossings per second of channel 0 between two times (seconds), at `rate`.
double toneFrequency(const std::vector<int16_t>& samples, int channels, int rate, double from, double to) {
  const size_t first = static_cast<size_t>(from * rate), last = static_cast<size_t>(to * rate);
  int crossings = 0;
  for (size_t f = first + 1; f < last && (f + 1) * channels <= samples.size(); ++f) {
    if (samples[(f - 1) * channels] < 0 && samples[f * channels] >= 0) ++crossings;
  }
  return crossings / (to - from);
}

// A stream whose rate (44.1 to 48 kHz, and back again) or channels (mono to stereo) change between
// runs of frames, a second of a 1 kHz tone each, plays in one rate and channel count throughout, the
// one the file reports: the tone stays 1 kHz in every run, the runs last their seconds, and the
// length it states is the length delivered.
TEST_F(AudioQueueTest, AStreamThatChangesRateOrChannelsKeepsOneFormat) {
  const struct {
    const char* name;
    int runs;
  } files[] = {{"rate_change.mp3", 2}, {"channel_change.mp3", 2}, {"rate_change_back.mp3", 3}};
  for (const auto& [name, runs] : files) {
    SCOPED_TRACE(name);
    tunetest::Probe probe;
    tunetest::probe(mSystem, kFolder + name, TUNE_SOFTWARE_MIX, nullptr, &probe);
    ASSERT_EQ(probe.type(), TUNE::TUNE_SOUND_TYPE_AUDIOQUEUE);
    TUNE::CodecWaveFormat wave{};
    ASSERT_EQ(probe.codec->getWaveFormat(0, &wave), TUNE_OK);
    ASSERT_GE(wave.channels, 1);
    ASSERT_GT(wave.frequency, 0);
    // The length the file states is what the queue delivers, neither cut short nor followed by
    // silence: read on past the stated length, the data ends right there.
    auto* codec = static_cast<CodecAudioQueue*>(probe.codec);
    codec->mTotalFrames = INT32_MAX;
    ASSERT_EQ(probe.codec->setPosition(0, 0, TUNE_TIMEUNIT_PCM), TUNE_OK);
    const std::vector<int16_t> samples = samplesOf(readToEnd(probe.codec));
    EXPECT_EQ(samples.size() / wave.channels, wave.lengthpcm);
    // A seek into the last run counts the same way: the rest is the length less the position, the
    // same samples once the decoder has refilled its reservoir and overlap (three MPEG frames).
    const uint32_t position = wave.lengthpcm / (2 * runs) * (2 * runs - 1);
    ASSERT_EQ(probe.codec->setPosition(0, position, TUNE_TIMEUNIT_PCM), TUNE_OK);
    const std::vector<int16_t> rest = samplesOf(readToEnd(probe.codec));
    EXPECT_EQ(rest.size() / wave.channels, wave.lengthpcm - position);
    expectClose(rest, std::vector<int16_t>(samples.end() - static_cast<long>(rest.size()), samples.end()),
                3 * 1152 * wave.channels);
    const double seconds = static_cast<double>(samples.size()) / wave.channels / wave.frequency;
    // Each run gains up to two MPEG frames of encoder delay and padding; the first priming goes.
    EXPECT_GT(seconds, runs - 0.05);
    EXPECT_LT(seconds, runs + 2 * runs * 1152.0 / 44100);
    for (int c = 0; c < wave.channels; ++c) {
      std::vector<int16_t> channel;
      for (size_t i = c; i < samples.size(); i += wave.channels) channel.push_back(samples[i]);
      // Each run's middle, past the delay the runs before it gained.
      for (int run = 0; run < runs; ++run) {
        EXPECT_NEAR(toneFrequency(channel, 1, wave.frequency, run * 1.1 + 0.2, run * 1.1 + 0.8), 1000.0, 5.0)
            << "channel " << c << ", run " << run;
      }
    }
  }
}

// The preference is the creation record's 32nd word; a sample made with it seeks its start, where
// the hardware-only one finds no hardware here.
TEST_F(AudioQueueTest, AHardwareOnlyPreferenceNeedsTheHardware) {
  TUNE_CREATESOUNDEXINFO info{};
  info.cbsize = sizeof(info);
  static_assert(offsetof(TUNE_CREATESOUNDEXINFO, decoderpreference) ==
                offsetof(TUNE_CREATESOUNDEXINFO, ignoresetfilesystem) + 2 * sizeof(int));
  for (const auto& [preference, result] : {std::pair<int, TUNE_RESULT>{2, TUNE_ERR_NEEDSHARDWARE}, {1, TUNE_OK}}) {
    info.decoderpreference = preference;
    tunetest::Probe probe;
    tunetest::probe(mSystem, kPrimed, TUNE_SOFTWARE_MIX, &info, &probe);
    ASSERT_EQ(probe.type(), TUNE::TUNE_SOUND_TYPE_AUDIOQUEUE);
    EXPECT_EQ(probe.codec->setPosition(0, 0, TUNE_TIMEUNIT_PCM), result) << "preference " << preference;
    TUNE::Sound* sound = nullptr;
    EXPECT_EQ(TUNE_System_CreateSound(mHandle, kPrimed.c_str(), TUNE_SOFTWARE_MIX, &info, &sound), result)
        << "preference " << preference;
    if (sound) EXPECT_EQ(TUNE_Sound_Release(sound), TUNE_OK);
  }
}

TEST_F(AudioQueueTest, PlaybackResumesAfterAnInterruption) {
  tunetest::Probe probe;
  tunetest::probe(mSystem, kPrimed, TUNE_SOFTWARE_MIX, nullptr, &probe);
  ASSERT_NE(probe.codec, nullptr);
  auto* codec = static_cast<CodecAudioQueue*>(probe.codec);
  ASSERT_EQ(codec->setPosition(0, 0, TUNE_TIMEUNIT_PCM), TUNE_OK);
  std::vector<uint8_t> before(4096 * 5);
  uint32_t got = 0;
  for (size_t at = 0; at < before.size(); at += got) {
    const auto wanted = static_cast<uint32_t>(std::min<size_t>(4096, before.size() - at));
    ASSERT_EQ(codec->read(before.data() + at, wanted, &got), TUNE_OK);
    ASSERT_GT(got, 0u);
  }
  const double stoodAt = codec->mTimeStamp;

  ASSERT_EQ(CodecAudioQueue::handleInterruption(true, false), TUNE_OK);
  EXPECT_EQ(codec->mQueue, nullptr);
  ASSERT_EQ(CodecAudioQueue::handleInterruption(false, true), TUNE_OK);
  EXPECT_EQ(codec->mTimeStamp, stoodAt);

  std::vector<uint8_t> all = before;
  const std::vector<uint8_t> after = readToEnd(codec);
  all.insert(all.end(), after.begin(), after.end());
  expectClose(samplesOf(all), samplesOf(tunetest::readWholeFile(kPrimed + ".ref")));
}

}  // namespace
