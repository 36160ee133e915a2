// The root unit of the tree and the sample format converter.
#include "sound/dsp/tune_dsp_soundcard.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <vector>

#include "tests/sound/dsp/dsp_test_units.h"
#include "tests/support/vector_levels.h"

namespace TUNE::test {
namespace {

// Checks the sample converter directly, one buffer to another, and then the root unit that a pull
// of the graph ends in. The converter tests cover float to PCM, PCM to float, strides, gain and
// the pairs it does not convert. The root tests build a unit for one output format, attach a
// generator or nothing, and pull into a prefilled buffer, so both the samples written and the
// first one left alone can be checked. Attaching comes before the pull, which flushes the pending
// connection requests before it executes the root.
constexpr int kFloat = 5;

template <typename T>
T fromFloat(int format, float value) {
  // Zeroed first, so a conversion that writes nothing reads as 0. The status is checked with
  // EXPECT because ASSERT can't be used in a function that returns a value.
  T out{};
  EXPECT_EQ(DSPSoundCard::convertFormat(&out, &value, format, kFloat, 1, 1, 1, 1.0f), TUNE_OK);
  return out;
}

TEST(ConvertFormat, ClampsAtTheEdgesOfEachFormat) {
  EXPECT_EQ(fromFloat<int16_t>(2, 1.0f), 32767);
  EXPECT_EQ(fromFloat<int16_t>(2, -1.0f), -32768);
  // 0.99999 x 32768 is about 32767.67, which must not become 32768 and wrap to the lowest value.
  EXPECT_EQ(fromFloat<int16_t>(2, 0.99999f), 32767);
  EXPECT_EQ(fromFloat<int8_t>(1, 1.0f), 127);
  EXPECT_EQ(fromFloat<int8_t>(1, -1.0f), -128);
  EXPECT_EQ(fromFloat<int32_t>(4, 0.5f), 1073741824);
  EXPECT_EQ(fromFloat<int32_t>(4, 1.0f), 0x7FFFFFFF);
  // The 32-bit floor is one above the type's minimum, unlike the 8 and 16-bit ones, which reach
  // -128 and -32768.
  EXPECT_EQ(static_cast<uint32_t>(fromFloat<int32_t>(4, -2.0f)), 0x80000001u);
  EXPECT_EQ(fromFloat<int16_t>(2, std::numeric_limits<float>::quiet_NaN()), 0);
  uint8_t pcm24[3] = {};
  float big = 2.0f;
  ASSERT_EQ(DSPSoundCard::convertFormat(pcm24, &big, 3, kFloat, 1, 1, 1, 1.0f), TUNE_OK);
  // Low byte first: 2.0 clamps to 0x7FFFFF, stored as FF FF 7F.
  EXPECT_EQ(pcm24[0], 0xFF);
  EXPECT_EQ(pcm24[1], 0xFF);
  EXPECT_EQ(pcm24[2], 0x7F);
}

// Contiguous floats to 16 bits run a vector loop at each vector level: every level converts as the
// one-sample-at-a-time loop that strided data takes, edges, NaN, infinities and signed zeros
// among the samples, with every remainder of the vector steps.
TEST(ConvertFormat, EveryVectorLevelConvertsTo16BitsAsTheSampleLoopDoes) {
  std::vector<float> samples = {0.0f,
                                -0.0f,
                                1.0f,
                                -1.0f,
                                0.99999f,
                                -1.00001f,
                                3.0e38f,
                                -3.0e38f,
                                std::numeric_limits<float>::infinity(),
                                -std::numeric_limits<float>::infinity(),
                                std::numeric_limits<float>::quiet_NaN(),
                                1.0e-40f,
                                -0.5f / 32768.0f};
  // At the gain of 0.75 these peak below 0.975 and stay in range; the huge values and infinities
  // above do the clamping.
  for (int i = 0; i < 90; ++i) samples.push_back(std::sin(0.7f * static_cast<float>(i)) * 1.3f);
  // The 13 edge values and 90 sines make 103 samples, so none of the three counts is a multiple of
  // 4 or 8.
  for (size_t count : {samples.size(), size_t{7}, size_t{33}}) {
    std::vector<int16_t> expected(2 * count);
    // A stride of two on the output: the loop that takes one sample at a time.
    ASSERT_EQ(DSPSoundCard::convertFormat(expected.data(), samples.data(), 2, kFloat,
                                          static_cast<unsigned>(count), 2, 1, 0.75f),
              TUNE_OK);
    al_test::forEachVectorLevel([&](standin::VectorLevel) {
      // Filled with 99 so that a sample the vector loop skips shows up as a mismatch.
      std::vector<int16_t> out(count, 99);
      ASSERT_EQ(DSPSoundCard::convertFormat(out.data(), samples.data(), 2, kFloat,
                                            static_cast<unsigned>(count), 1, 1, 0.75f),
                TUNE_OK);
      // The reference was written with a stride of two, so its sample i sits at 2 * i.
      for (size_t i = 0; i < count; ++i) ASSERT_EQ(out[i], expected[2 * i]) << "sample " << i;
    });
  }
}

// Each value reads exactly (every PCM value is a float), the 24-bit ones sign-extended from bit 23.
TEST(ConvertFormat, ReadsEachPCMFormatAsFloat) {
  // The bytes are low first: 00 00 80 is 0x800000, which sign-extends to -8388608 and divides by
  // 8388608 to give -1.
  const uint8_t pcm24Lowest[3] = {0x00, 0x00, 0x80};
  const uint8_t pcm24NextLowest[3] = {0x01, 0x00, 0x80};
  const uint8_t pcm24MinusOne[3] = {0xFF, 0xFF, 0xFF};
  const uint8_t pcm24Highest[3] = {0xFF, 0xFF, 0x7F};
  const int32_t pcm32 = 0x40000000;
  const int32_t pcm32Lowest = std::numeric_limits<int32_t>::min();
  const int16_t pcm16 = -16384;
  const int16_t pcm16Lowest = -32768;
  const int8_t pcm8 = 64;
  const int8_t pcm8Lowest = -128;
  const struct {
    int format;
    const void* data;
    float expected;
  } table[] = {{3, pcm24Lowest, -1.0f},
               {3, pcm24NextLowest, -8388607.0f / 8388608.0f},
               {3, pcm24MinusOne, -1.0f / 8388608.0f},
               {3, pcm24Highest, 8388607.0f / 8388608.0f},
               {4, &pcm32, 0.5f},
               {4, &pcm32Lowest, -1.0f},
               {2, &pcm16, -0.5f},
               {2, &pcm16Lowest, -1.0f},
               {1, &pcm8, 0.5f},
               {1, &pcm8Lowest, -1.0f}};
  for (const auto& row : table) {
    float out = 9.0f;
    // The formats go destination first, so here the row's format is the source.
    ASSERT_EQ(DSPSoundCard::convertFormat(&out, row.data, kFloat, row.format, 1, 1, 1, 1.0f), TUNE_OK);
    EXPECT_EQ(out, row.expected) << row.format;
  }
  // Strides pick every other sample; the gain scales.
  const int16_t interleaved[4] = {16384, 1, -16384, 1};
  float picked[2] = {};
  // The last two counts are the output stride and the input stride. Samples 0 and 2 are read, and
  // 16384 / 32768 x 2 gives 1.
  ASSERT_EQ(DSPSoundCard::convertFormat(picked, interleaved, kFloat, 2, 2, 1, 2, 2.0f), TUNE_OK);
  EXPECT_FLOAT_EQ(picked[0], 1.0f);
  EXPECT_FLOAT_EQ(picked[1], -1.0f);
  // Two PCM formats cannot be converted into each other; an unknown side converts nothing.
  int16_t a = 0;
  int8_t b = 0;
  EXPECT_EQ(DSPSoundCard::convertFormat(&a, &b, 2, 1, 1, 1, 1, 1.0f), TUNE_ERR_DSP_FORMAT);
  float untouched = 7.0f;
  // Unlike the PCM pair above, an unknown format returns TUNE_OK, so the status alone doesn't tell
  // a caller that the output was written.
  EXPECT_EQ(DSPSoundCard::convertFormat(&untouched, &a, kFloat, 9, 1, 1, 1, 1.0f), TUNE_OK);
  EXPECT_EQ(untouched, 7.0f);
}

class SoundCardTest : public DSPGraphTest {
 protected:
  // Builds a stereo root in the given format by constructing it in zeroed memory and linking it to
  // the graph before the description is set. It must end up at tree level 0, and it is flagged
  // active before any pull.
  DSPSoundCard* makeSoundCard(int format) {
    void* memory = TUNE_DSP_CALLOC(sizeof(DSPSoundCard), kMemoryKindUnits);
    auto* unit = new (memory) DSPSoundCard();
    unit->mSystem = &mGraph;
    TUNE_DSP_DESCRIPTION_EX description = plainDescription(kDSPCategorySoundCard);
    description.channels = 2;
    description.mFormat = format;
    description.mSize = sizeof(DSPSoundCard);
    EXPECT_EQ(unit->setDescription(&description), TUNE_OK);
    EXPECT_EQ(unit->mTreeLevel, 0);
    unit->setFlags(kDSPFlagActive);
    mUnits.push_back(unit);
    return unit;
  }
  // Runs one mix with a new tick, holding the graph lock until execute returns. On entry frames is
  // the number wanted, on return the number delivered.
  int pull(DSPSoundCard* root, void* buffer, unsigned* frames) {
    mGraph.flushDSPConnectionRequests(false);
    DSPLockGuard guard(mGraph.mGraphLock);
    return root->execute(buffer, frames, mGraph.mSpeakerMode, 2, ++mTick);
  }
};

TEST_F(SoundCardTest, NothingMixedWritesSilenceOfTheFormatsLength) {
  const struct {
    int format;
    size_t bytesPerSample;
  } table[] = {{1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 4}};
  for (const auto& row : table) {
    DSPSoundCard* root = makeSoundCard(row.format);
    // Room for a full block of two channels at the widest sample, four bytes, plus 16 spare bytes.
    // The 0xAB fill differs from silence, so untouched bytes can be told from written ones.
    std::vector<uint8_t> buffer(kBlock * 2 * 4 + 16, 0xAB);
    unsigned frames = 100;
    ASSERT_EQ(pull(root, buffer.data(), &frames), TUNE_OK);
    EXPECT_EQ(frames, 100u);
    // For 24 bits this is 100 x 2 x 3 = 600 bytes: bytes 0 to 599 must be zero and byte 600 must
    // still hold the fill.
    const size_t written = 100 * 2 * row.bytesPerSample;
    for (size_t i = 0; i < written; ++i) ASSERT_EQ(buffer[i], 0) << "format " << row.format << " byte " << i;
    EXPECT_EQ(buffer[written], 0xAB) << "format " << row.format;
  }
}

TEST_F(SoundCardTest, FloatOutputGetsTheMixUnchangedAndPCMIsConverted) {
  DSPSoundCard* floatRoot = makeSoundCard(kFloat);
  DSPFilter* generator = makeGenerator({0.25f, -0.5f});
  ASSERT_EQ(floatRoot->addInput(generator, nullptr), TUNE_OK);
  // Holds exactly one stereo block, so the cap on frames is also what keeps the write inside the
  // buffer.
  std::vector<float> out(kBlock * 2, 9.0f);
  unsigned frames = kBlock * 4;  // more than a block: capped
  ASSERT_EQ(pull(floatRoot, out.data(), &frames), TUNE_OK);
  EXPECT_EQ(frames, static_cast<unsigned>(kBlock));
  EXPECT_EQ(out[0], 0.25f);
  EXPECT_EQ(out[1], -0.5f);
  EXPECT_EQ(out[2 * kBlock - 1], -0.5f);

  DSPSoundCard* pcmRoot = makeSoundCard(2);
  DSPFilter* second = makeGenerator({0.5f, -1.0f});
  ASSERT_EQ(pcmRoot->addInput(second, nullptr), TUNE_OK);
  std::vector<int16_t> pcm(kBlock * 2, 7);
  frames = 10;
  ASSERT_EQ(pull(pcmRoot, pcm.data(), &frames), TUNE_OK);
  EXPECT_EQ(pcm[0], 16384);
  EXPECT_EQ(pcm[1], -32768);
  // Ten stereo frames fill samples 0 to 19, so sample 20 keeps its 7.
  EXPECT_EQ(pcm[20], 7);
}

}  // namespace
}  // namespace TUNE::test
