// The conformance streams of the MPEG audio standards decode to their
// reference output with a PSNR above 96 dB.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "tests/sound/codecs/mpeg_test_support.h"

namespace {

const std::string kFolder = AL_IN_SOURCE("tests/sound/mpeg-conformance/");

class MpegConformance : public testing::TestWithParam<const char*> {};

TEST_P(MpegConformance, DecodesCloseToTheReference) {
  const std::string name = GetParam();
  ASSERT_TRUE(mpegtest::fileExists(kFolder + name + ".bit")) << "missing " << kFolder << name << ".bit";
  ASSERT_TRUE(mpegtest::fileExists(kFolder + name + ".pcm")) << "missing " << kFolder << name << ".pcm";
  const std::vector<int16_t> reference = mpegtest::loadPcm(kFolder + name + ".pcm");
  const mpegtest::Decoded decoded = mpegtest::decodeStream(mpegtest::loadFile(kFolder + name + ".bit"));
  ASSERT_EQ(decoded.openResult, TUNE_OK);
  ASSERT_FALSE(reference.empty());
  ASSERT_GT(decoded.pcm.size(), 0u);
  // Streams cut from longer ones begin with frames whose reservoir data is
  // missing: the reference decoder drops them, this decoder plays them as
  // silence. Compare from the frame where the two meet.
  const size_t frameSamples = size_t(decoded.info.sampleRate < 32000 ? 576 : 1152) * decoded.info.channels;
  double best = 0;
  size_t bestSkip = 0;
  for (size_t skip = 0; skip <= 3; ++skip) {
    const double quality = mpegtest::psnr(decoded.pcm, reference, skip * frameSamples, 0);
    if (quality > best) {
      best = quality;
      bestSkip = skip;
    }
  }
  for (size_t i = 0; i < bestSkip * frameSamples; ++i)
    ASSERT_EQ(decoded.pcm[i], 0) << "skipped frames are silent";
  // The length from both sides: no more than one frame longer than the reference, nor shorter
  // than its sound (some references are padded with silence to a round size).
  const size_t played = decoded.pcm.size() - bestSkip * frameSamples;
  size_t audible = reference.size();
  while (audible > 0 && reference[audible - 1] == 0) --audible;
  std::printf("%-22s PSNR %6.1f dB, %zu samples decoded, %zu in the reference (%zu to its last sound)\n",
              name.c_str(), best, played, reference.size(), audible);
  EXPECT_LE(played, reference.size() + frameSamples);
  EXPECT_GE(played + frameSamples, audible);
  EXPECT_GT(best, 96.0) << name << " max difference "
                        << mpegtest::maxDifference(decoded.pcm, reference, bestSkip * frameSamples, 0);
}

INSTANTIATE_TEST_SUITE_P(Streams, MpegConformance,
                         testing::Values("l2-fl10", "l2-fl11", "l2-fl12", "l2-fl13", "l2-fl14", "l2-fl15",
                                         "l2-fl16", "l2-test32", "l3-compl", "l3-he_32khz", "l3-he_44khz",
                                         "l3-he_48khz", "l3-he_mode", "l3-hecommon", "l3-si", "l3-si_block",
                                         "l3-si_huff", "l3-sin1k0db", "l3-test45", "l3-test46",
                                         "M2L3_bitrate_16_all", "M2L3_bitrate_22_all", "M2L3_bitrate_24_all",
                                         "M2L3_compl24", "M2L3_noise"),
                         [](const testing::TestParamInfo<const char*>& info) {
                           std::string name = info.param;
                           for (char& c : name) {
                             if (!isalnum(static_cast<unsigned char>(c))) c = '_';
                           }
                           return name;
                         });

}  // namespace
