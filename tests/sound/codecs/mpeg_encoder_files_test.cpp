// Files made by two encoders decode like the reference decoder's output, and
// Xing headers give their exact length.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

#include "tests/sound/codecs/mpeg_test_support.h"

namespace {

// Decodes the fixtures listed in files.txt and holds the output against the PCM file stored beside
// each, then checks separately that a Xing frame count accounts for every decoded sample. Both
// tests take their files from fixtureFiles() and use samplesPerFrame() to turn frames into sample
// counts, for alignment in one and for total length in the other.
const std::string kFolder = AL_IN_BUILD("fixtures/mpeg_audio/");
constexpr int kMaxDifference = 4;
constexpr double kMinSnr = 80.0;

struct FixtureFile {
  std::string name;
  int rate;
  int channels;
};

std::vector<FixtureFile> fixtureFiles() {
  std::vector<FixtureFile> files;
  // A list that cannot be opened yields an empty vector, not an error, so both tests set a lower
  // bound on how many files they saw.
  std::ifstream list(kFolder + "files.txt");
  FixtureFile file;
  while (list >> file.name >> file.rate >> file.channels) files.push_back(file);
  return files;
}

int samplesPerFrame(const FixtureFile& file) {
  const bool layer3 = file.name.rfind("l3", 0) == 0;
  // Only Layer III halves its frame at the low rates: at 22050 Hz an l3 file has 576 samples per
  // channel, an l2 file still 1152.
  return layer3 && file.rate < 32000 ? 576 : 1152;
}

TEST(MpegEncoderFiles, MatchTheReferenceDecoder) {
  const std::vector<FixtureFile> files = fixtureFiles();
  ASSERT_GE(files.size(), 40u) << "fixture list missing in " << kFolder;
  for (const FixtureFile& file : files) {
    SCOPED_TRACE(file.name);
    const mpegtest::Decoded decoded = mpegtest::decodeStream(mpegtest::loadFile(kFolder + file.name));
    ASSERT_EQ(decoded.openResult, TUNE_OK);
    EXPECT_EQ(decoded.info.sampleRate, file.rate);
    EXPECT_EQ(decoded.info.channels, file.channels);
    const std::vector<int16_t> reference = mpegtest::loadPcm(kFolder + file.name + ".pcm");
    ASSERT_FALSE(reference.empty());
    // The reference decoder leaves out a CBR file's leading "Info" frame,
    // which is an ordinary (silent) frame here: align by whole frames.
    const size_t frame = size_t(samplesPerFrame(file)) * size_t(file.channels);
    size_t bestSkip = 0;
    // Starts below any plausible ratio so that even a negative SNR at skip 0 is recorded.
    double bestSnr = -1e9;
    for (size_t skip = 0; skip <= 1; ++skip) {
      const double quality = mpegtest::snr(decoded.pcm, reference, skip * frame, 0);
      if (quality > bestSnr) {
        bestSnr = quality;
        bestSkip = skip;
      }
    }
    // Both sizes count interleaved samples, and no slack is allowed once the skipped frame is
    // taken off.
    EXPECT_EQ(decoded.pcm.size() - bestSkip * frame, reference.size());
    const int difference = mpegtest::maxDifference(decoded.pcm, reference, bestSkip * frame, 0);
    // Either bound is enough, so a few larger differences pass when the overall SNR is high.
    EXPECT_TRUE(difference <= kMaxDifference || bestSnr >= kMinSnr)
        << "max difference " << difference << ", SNR " << bestSnr << " dB";
  }
}

TEST(MpegEncoderFiles, XingFrameCountGivesTheExactLength) {
  int checked = 0;
  for (const FixtureFile& file : fixtureFiles()) {
    if (file.name.find("vbr") == std::string::npos) continue;
    SCOPED_TRACE(file.name);
    const mpegtest::Decoded decoded = mpegtest::decodeStream(mpegtest::loadFile(kFolder + file.name));
    ASSERT_TRUE(decoded.hasXing);
    ASSERT_TRUE(decoded.xing.hasFrameCount);
    EXPECT_TRUE(decoded.xing.hasToc);
    const uint64_t samples = uint64_t(decoded.xing.frameCount) * uint64_t(samplesPerFrame(file));
    EXPECT_EQ(samples * uint64_t(file.channels), decoded.pcm.size());
    ++checked;
  }
  EXPECT_GE(checked, 9);
}

}  // namespace
