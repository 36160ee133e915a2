// The bit reader gives the stream's bits most significant first at every
// position (its own or any other it peeks at), zeros past the end (where its
// word loads give way to single bytes), and the synthesis transform matches
// its defining sum; the synthesis gives the same samples with four lanes (for
// processors without 256-bit registers) as with eight, and clips loud slots.
#include "sound/codecs/mpeg_bitreader.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <initializer_list>
#include <memory>
#include <vector>

#include "sound/codecs/mpeg_decoder.h"
#include "tests/sound/codecs/mpeg_test_support.h"
#include "tests/support/vector_levels.h"

namespace {

constexpr size_t kBytes = 13;

// Bit i of data, zero past the end.
uint64_t bitAt(const uint8_t* data, size_t i) {
  return i < kBytes * 8 ? (data[i / 8] >> (7 - i % 8)) & 1u : 0u;
}

uint64_t expectedBits(const uint8_t* data, size_t position, int count) {
  uint64_t value = 0;
  for (int k = 0; k < count; ++k) value = (value << 1) | bitAt(data, position + size_t(k));
  return value;
}

TEST(MpegBitReader, ReadsEveryPositionUpToAndPastTheEnd) {
  uint8_t data[kBytes];
  for (size_t i = 0; i < kBytes; ++i) data[i] = uint8_t(0x9D * (i + 1) ^ 0x5A);
  TUNE::MpegBitReader bits;
  bits.reset(data, kBytes);
  for (size_t position = 0; position <= kBytes * 8 + 8; ++position) {
    SCOPED_TRACE(position);
    bits.setPosition(position);
    for (const int width : {1, 7, 16, 24}) EXPECT_EQ(bits.peekBits(width), expectedBits(data, position, width));
    EXPECT_EQ(bits.peekWord() >> 7, expectedBits(data, position, 57));
    // Fields taken one after another from one word.
    const uint64_t window = bits.peekWord();
    int used = 0;
    EXPECT_EQ(TUNE::MpegBitReader::takeBits(window, used, 13), expectedBits(data, position, 13));
    EXPECT_EQ(TUNE::MpegBitReader::takeBits(window, used, 1), expectedBits(data, position + 13, 1));
    EXPECT_EQ(TUNE::MpegBitReader::takeBits(window, used, 13), expectedBits(data, position + 14, 13));
    EXPECT_EQ(used, 27);
    EXPECT_EQ(bits.overrun(), position > kBytes * 8);
  }
}

TEST(MpegBitReader, PeeksAnyPositionWithoutMoving) {
  uint8_t data[kBytes];
  for (size_t i = 0; i < kBytes; ++i) data[i] = uint8_t(0x3B * (i + 3) ^ 0xA6);
  TUNE::MpegBitReader bits;
  bits.reset(data, kBytes);
  bits.setPosition(5);
  for (size_t position = 0; position <= kBytes * 8 + 8; ++position) {
    SCOPED_TRACE(position);
    EXPECT_EQ(bits.peekWordAt(position) >> 7, expectedBits(data, position, 57));
  }
  EXPECT_EQ(bits.position(), 5u);
  EXPECT_FALSE(bits.overrun());
}

TEST(MpegSynthesis, TransformMatchesItsSum) {
  float in[32];
  for (int k = 0; k < 32; ++k) in[k] = std::sin(0.37f * float(k * k + 1)) * (k % 5 == 0 ? 1.0f : 0.25f);
  float out[32];
  TUNE::mpegDct32(in, out);
  for (int m = 0; m < 32; ++m) {
    double sum = 0.0;
    for (int k = 0; k < 32; ++k) sum += double(in[k]) * std::cos(m * (2 * k + 1) * M_PI / 64.0);
    EXPECT_NEAR(out[m], sum, 2e-5) << "output " << m;
  }
}

// Stereo slots of random sub-band samples (each below 1/16 of full scale), times scale.
std::vector<float> randomSlots(int slots, uint32_t state, float scale) {
  std::vector<float> samples(size_t(slots) * 64);
  for (float& value : samples) {
    state = state * 1664525u + 1013904223u;
    value = float(int(state >> 16) - 32768) / 524288.0f * scale;
  }
  return samples;
}

// The stereo slots through a new decoder's synthesis, in runs of the lengths given in turn (their
// sum dividing the slots).
std::vector<int16_t> synthesiseStereo(const std::vector<float>& samples, std::initializer_list<int> runs) {
  auto decoder = std::make_unique<TUNE::MpegDecoder>();
  TUNE::mpegResetDecoder(*decoder);
  decoder->header.channels = 2;
  std::vector<int16_t> pcm(samples.size());
  for (size_t slot = 0; slot < samples.size() / 64;) {
    for (const int count : runs) {
      TUNE::mpegSynthesise(*decoder, samples.data() + slot * 64, count, 2, pcm.data() + slot * 64);
      slot += size_t(count);
    }
  }
  return pcm;
}

// The synthesis at every vector level (four lanes below AVX2, eight from it) against the
// baseline's, within the steps that fused multiply-adds make.
TEST(MpegSynthesis, EveryVectorLevelSynthesisesWithinAStepOfTheBaseline) {
  // 450 stereo slots in runs of 18, 5 and 22: every run ends inside a group of lanes.
  constexpr int kSlots = 450;
  const std::vector<float> samples = randomSlots(kSlots, 12345, 1.0f);
  std::vector<int16_t> baseline;
  al_test::forEachVectorLevel([&](standin::VectorLevel level) {
    const std::vector<int16_t> pcm = synthesiseStereo(samples, {18, 5, 22});
    if (level == standin::VectorLevel::kBaseline) baseline = pcm;
    int most = 0;
    int nonzero = 0;
    for (size_t i = 0; i < pcm.size(); ++i) {
      most = std::max(most, std::abs(pcm[i] - baseline[i]));
      nonzero += pcm[i] != 0;
    }
    EXPECT_LE(most, mpegtest::kMostStepsApart);
    EXPECT_GT(nonzero, kSlots * 32);
  });
}

// Slots far beyond full scale clip to it with the sign of their sum at every level, also where
// the sum at full scale leaves the 32-bit range: the same slots at 2^4 and at 2^k times their size
// (sums scaled exactly by the power of two) give samples of the same sign, none smaller.
TEST(MpegSynthesis, LoudSlotsClipWithTheirSign) {
  constexpr int kSlots = 36;
  al_test::forEachVectorLevel([&](standin::VectorLevel) {
    const std::vector<int16_t> loud = synthesiseStereo(randomSlots(kSlots, 54321, 16.0f), {18});
    // 2^24: sums past 2^31 at full scale; 2^60: past 2^63.
    for (const float scale : {16777216.0f, 1152921504606846976.0f}) {
      const std::vector<int16_t> louder = synthesiseStereo(randomSlots(kSlots, 54321, scale), {18});
      int fullScale = 0;
      for (size_t i = 0; i < loud.size(); ++i) {
        if (loud[i] == 0) continue;
        ASSERT_EQ(louder[i] > 0, loud[i] > 0) << "sample " << i << " at " << scale;
        ASSERT_GE(std::abs(louder[i]), std::abs(loud[i])) << "sample " << i << " at " << scale;
        fullScale += louder[i] == 32767 || louder[i] == -32768;
      }
      EXPECT_GT(fullScale, kSlots * 32) << scale;
    }
  });
}

}  // namespace
