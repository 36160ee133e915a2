// The echo (16-bit line, settings applied by the graph's request flush) and the IT echo (two float
// lines, rebuilt at once): impulse trains, line sizes, saturation and channel handling.
#include "sound/dsp/tune_dsp_echo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/dsp/tune_dsp_itecho.h"
#include "tests/sound/dsp/effect_test_support.h"

namespace tunetest {
namespace {

using namespace TUNE;

// One step of the 16-bit line.
constexpr float kLineStep = 1.0f / 32767.0f;

using EchoTest = EffectTest;

// The request flush builds the line, so the block processed before it finds no buffer and must
// come back bit for bit. The defaults then give 500 ms at 44100 Hz, 22050 frames, and 22050 frames
// x 2 channels x 2 bytes is 88200 bytes. Max channels is still 0 here, which resolves to two
// channels.
TEST_F(EchoTest, TheLineIsBuiltAtTheFirstFlushAndPassesAudioUntilThen) {
  DSPI* echo = create(kEcho);
  auto* s = state<DSPEchoState>(echo);
  EXPECT_EQ(s->mBuffer, nullptr);
  const std::vector<float> input = sine(441.0, 2048, 2);
  EXPECT_EQ(process(echo, input, 2), input);
  flush();
  ASSERT_NE(s->mBuffer, nullptr);
  EXPECT_EQ(s->mChannels, 2);
  EXPECT_EQ(s->mBufferLength, 22050u);
  EXPECT_EQ(s->mBufferBytes, 88200u);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s->mBuffer) % 16, 0u);
}

TEST_F(EchoTest, AnImpulseReturnsEveryDelayScaledByTheDecay) {
  const struct {
    float delayMs;
    float decay;
    float wet;
    float dry;
  } table[] = {{100.0f, 0.5f, 1.0f, 1.0f}, {37.0f, 0.9f, 0.5f, 0.0f}, {250.0f, 0.0f, 1.0f, 0.25f}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.delayMs);
    DSPI* echo = create(kEcho);
    ASSERT_EQ(echo->setParameter(0, row.delayMs), TUNE_OK);
    ASSERT_EQ(echo->setParameter(1, row.decay), TUNE_OK);
    ASSERT_EQ(echo->setParameter(3, row.dry), TUNE_OK);
    ASSERT_EQ(echo->setParameter(4, row.wet), TUNE_OK);
    flush();
    // The product is cut to whole frames: 37 ms gives 1631700 / 1000 = 1631, not 1632.
    const int delay = static_cast<int>(kEffectRate * row.delayMs) / 1000;
    ASSERT_EQ(state<DSPEchoState>(echo)->mBufferLength, static_cast<uint32_t>(delay));
    // Long enough for the fifth echo of both impulses, at frames 5 x delay and 5 x delay + 1.
    const int frames = 5 * delay + 10;
    std::vector<float> input(2 * frames, 0.0f);
    input[0] = 0.8f;   // left impulse at frame 0
    input[3] = -0.4f;  // right impulse at frame 1
    const std::vector<float> output = process(echo, input, 2, 1024);
    for (int f = 0; f < frames; ++f) {
      for (int c = 0; c < 2; ++c) {
        const int start = c == 0 ? 0 : 1;
        const float amplitude = c == 0 ? 0.8f : -0.4f;
        float expected = f == start ? amplitude * row.dry : 0.0f;
        if (f > start && (f - start) % delay == 0) {
          // The first echo (k = 1) carries the wet level alone and the decay starts with the
          // second: in the first row 0.8 returns as 0.8, 0.4, 0.2. With decay 0 the power for k =
          // 1 is still 1, so exactly one echo is expected.
          const int k = (f - start) / delay;
          expected = amplitude * row.wet * std::pow(row.decay, static_cast<float>(k - 1));
        }
        // Each pass through the line truncates to 16 bits once more.
        ASSERT_NEAR(output[2 * f + c], expected, 5 * kLineStep) << "frame " << f << " channel " << c;
      }
    }
  }
}

TEST_F(EchoTest, TheLineSaturatesAtSixteenBits) {
  DSPI* echo = create(kEcho);
  ASSERT_EQ(echo->setParameter(0, 1.0f), TUNE_OK);  // 44 frames
  flush();
  auto* s = state<DSPEchoState>(echo);
  ASSERT_EQ(s->mBufferLength, 44u);
  // One frame more than the line holds: frame 44 wraps to slot 0, where frame 0 was stored, and
  // being the last frame it leaves its result there to be read.
  std::vector<float> input(2 * 45, 0.0f);
  input[0] = 0.5f;
  input[2 * 44] = 0.9f;  // meets the echo of 0.5: 0.9 + 0.5 x 0.5 is above full scale
  input[2 * 44 + 1] = -0.9f;
  process(echo, input, 2);
  EXPECT_EQ(s->mBuffer[0], 32767);
  // 0.9 x 32767 is 29490.3, and the fraction is dropped towards zero.
  EXPECT_EQ(s->mBuffer[1], -29490);  // -0.9 alone: truncated
}

TEST_F(EchoTest, MaxChannelsWidensTheLineAndWiderBlocksPassUnchanged) {
  DSPI* echo = create(kEcho);
  flush();
  const std::vector<float> wide = sine(441.0, 1024, 4);
  // With Max channels at 0 the line is two channels wide, so a four-channel block bypasses it.
  EXPECT_EQ(process(echo, wide, 4), wide);
  ASSERT_EQ(echo->setParameter(2, 4.0f), TUNE_OK);
  ASSERT_EQ(echo->setParameter(0, 300.0f), TUNE_OK);
  flush();
  auto* s = state<DSPEchoState>(echo);
  EXPECT_EQ(s->mChannels, 4);
  EXPECT_EQ(s->mBufferLength, 13230u);
  EXPECT_EQ(s->mBufferBytes, 4u * 13230u * 2u);
  // 14000 frames outlast the 13230 of the line, so the last sample holds an echo on top of the dry
  // 0.25.
  EXPECT_NE(process(echo, std::vector<float>(4 * 14000, 0.25f), 4).back(), 0.25f);
}

TEST_F(EchoTest, AMaskChangeClearsTheChangedColumn) {
  DSPI* echo = create(kEcho);
  ASSERT_EQ(echo->setParameter(0, 10.0f), TUNE_OK);
  flush();
  // Fills slots 0 to 99 of the 441-frame line in both channels, with both mask bits set.
  process(echo, std::vector<float>(2 * 100, 0.5f), 2, 1024, 0x3);
  auto* s = state<DSPEchoState>(echo);
  // Dropping the right channel's bit must zero its column. The 441 silent frames run from slot 100
  // round to slot 99, so the stored 0.5 would be heard in the last 100 frames: the left still
  // returns it, the right must not.
  const std::vector<float> output = process(echo, std::vector<float>(2 * 441, 0.0f), 2, 1024, 0x1);
  for (uint32_t p = 0; p < s->mBufferLength; ++p) ASSERT_EQ(s->mBuffer[2 * p + 1], 0);
  float left = 0.0f, right = 0.0f;
  for (size_t f = 0; f < 441; ++f) {
    left = std::fmax(left, output[2 * f]);
    right = std::fmax(right, std::fabs(output[2 * f + 1]));
  }
  EXPECT_GT(left, 0.4f);
  EXPECT_EQ(right, 0.0f);
}

TEST_F(EchoTest, TheITEchoMixesWetAndDryAndFeedsBack) {
  DSPI* echo = create(kITEcho);
  ASSERT_EQ(echo->setParameter(0, 40.0f), TUNE_OK);  // 40 % wet
  ASSERT_EQ(echo->setParameter(1, 70.0f), TUNE_OK);
  ASSERT_EQ(echo->setParameter(2, 10.0f), TUNE_OK);
  ASSERT_EQ(echo->setParameter(3, 20.0f), TUNE_OK);
  // No flush is needed before looking at the lengths: each delay setting has already rebuilt the
  // lines.
  auto* s = state<DSPITEchoState>(echo);
  ASSERT_EQ(s->mBufferLength[0], 441u);
  ASSERT_EQ(s->mBufferLength[1], 882u);
  const int frames = 4 * 882 + 5;
  std::vector<float> input(2 * frames, 0.0f);
  input[0] = 1.0f;
  input[1] = 0.5f;
  const std::vector<float> output = process(echo, input, 2, 1000);
  for (int c = 0; c < 2; ++c) {
    // The two delays differ, so each channel is checked against its own line. At frame 882 the
    // left gives its second echo, 0.4 x 0.7 = 0.28, and the right its first, 0.4 x 0.5 = 0.2.
    const int delay = c == 0 ? 441 : 882;
    const float amplitude = c == 0 ? 1.0f : 0.5f;
    for (int f = 0; f < frames; ++f) {
      float expected = f == 0 ? 0.6f * amplitude : 0.0f;
      if (f > 0 && f % delay == 0)
        expected = 0.4f * amplitude * std::pow(0.7f, static_cast<float>(f / delay - 1));
      ASSERT_NEAR(output[2 * f + c], expected, 1e-6f) << "frame " << f << " channel " << c;
    }
  }
}

TEST_F(EchoTest, TheITEchoChangesOnlyTheFirstTwoChannels) {
  DSPI* echo = create(kITEcho);
  ASSERT_EQ(echo->setParameter(2, 1.0f), TUNE_OK);
  EXPECT_EQ(state<DSPITEchoState>(echo)->mBufferLength[0], 44u);
  const std::vector<float> input = sine(441.0, 2048, 6);
  const std::vector<float> output = process(echo, input, 6);
  bool firstTwoChanged = false;
  for (size_t f = 0; f < 2048; ++f) {
    for (int c = 2; c < 6; ++c) ASSERT_EQ(output[6 * f + c], input[6 * f + c]);
    firstTwoChanged =
        firstTwoChanged || output[6 * f] != input[6 * f] || output[6 * f + 1] != input[6 * f + 1];
  }
  EXPECT_TRUE(firstTwoChanged);
}

TEST_F(EchoTest, TheITEchoPanDelayChangesNoOutput) {
  DSPI* plain = create(kITEcho);
  DSPI* panned = create(kITEcho);
  ASSERT_EQ(panned->setParameter(4, 1.0f), TUNE_OK);
  // 50000 frames cover two round trips of the default 22050-frame lines, so the second echo is
  // compared too.
  const std::vector<float> input = sine(441.0, 50000, 2);
  EXPECT_EQ(process(plain, input, 2), process(panned, input, 2));
}

TEST_F(EchoTest, AnITEchoLineTooShortForOneFrameHasOne) {
  DSPI* echo = create(kITEcho);
  // The rate is lowered only while the delay is set, because that call sizes the line; 0.8 frames
  // would truncate to 0, and the length is held at 1.
  mSystem->mOutputRate = 800;  // 1 ms is 0.8 frames
  ASSERT_EQ(echo->setParameter(2, 1.0f), TUNE_OK);
  mSystem->mOutputRate = kEffectRate;
  auto* s = state<DSPITEchoState>(echo);
  EXPECT_EQ(s->mBufferLength[0], 1u);
  std::vector<float> input(2 * 4, 0.0f);
  input[0] = 1.0f;
  const std::vector<float> output = process(echo, input, 2);
  EXPECT_FLOAT_EQ(output[0], 0.5f);
  EXPECT_FLOAT_EQ(output[2], 0.5f);   // the echo one frame later
  EXPECT_FLOAT_EQ(output[4], 0.25f);  // fed back at 50 %
}

}  // namespace
}  // namespace tunetest
