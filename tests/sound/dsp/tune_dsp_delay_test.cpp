// The delay: per-channel delays in frames, the "Max delay" clamp, ring sizes, the mask rules,
// wide blocks and a ring that cannot be allocated.
#include "sound/dsp/tune_dsp_delay.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "sound/core/tune_globals.h"
#include "sound/core/tune_memory.h"
#include "tests/sound/dsp/effect_test_support.h"

namespace tunetest {
namespace {

using namespace TUNE;

using DelayTest = EffectTest;

// A ramp per channel: frame f of channel c holds (f + 1) + 1000 * c, so every sample is unique.
std::vector<float> ramp(int frames, int channels) {
  std::vector<float> signal(static_cast<size_t>(frames) * channels);
  for (int f = 0; f < frames; ++f) {
    for (int c = 0; c < channels; ++c) signal[static_cast<size_t>(f) * channels + c] = (f + 1) + 1000.0f * c;
  }
  return signal;
}

TEST_F(DelayTest, ParametersFollowOneRule) {
  DSPI* delay = create(kDelay);
  ASSERT_NE(delay, nullptr);
  const TUNE_DSP_DESCRIPTION_EX& d = delay->mDescription;
  EXPECT_STREQ(d.name, "TUNE Delay");
  ASSERT_EQ(d.numparameters, 17);
  EXPECT_STREQ(d.paramdesc[0].name, "Delay ch0");
  EXPECT_STREQ(d.paramdesc[15].name, "Delay ch15");
  EXPECT_STREQ(d.paramdesc[15].description, "Channel #15 delay in ms.  0  to 10000.  Default = 0.");
  EXPECT_STREQ(d.paramdesc[16].name, "Max delay");
  EXPECT_EQ(d.paramdesc[16].min, 1.0f);
  EXPECT_EQ(d.paramdesc[16].defaultval, 10.0f);
  auto* s = state<DSPDelayState>(delay);
  EXPECT_EQ(s->mBufferLength, 442);  // 10 ms at 44100 Hz, plus one
  float value = -1.0f;
  char text[32] = {};
  ASSERT_EQ(delay->setParameter(3, 20000.0f), TUNE_OK);  // clamped to the table's range
  ASSERT_EQ(delay->getParameter(3, &value, text, sizeof(text)), TUNE_OK);
  EXPECT_EQ(value, 10000.0f);
  EXPECT_STREQ(text, "10000.00");
}

// Each row runs its delays, then from frame 3072 on (a block's start) the later ones: a delay
// changed while playing moves only that channel's read position, at once, to its new distance
// behind the write position (across the ring's start when it lies before it), and hears what the
// ring holds there; a delay set to what it was changes nothing.
TEST_F(DelayTest, EachChannelIsDelayedByItsOwnFrames) {
  constexpr int kFrames = 6000, kChange = 3072;
  const struct {
    float maxMs;
    float delayMs[3];
    int frames[3];
    float laterMs[3];
    int laterFrames[3];
  } table[] = {
      {10.0f, {0.0f, 10.0f, 5.0f}, {0, 441, 221}, {0.0f, 10.0f, 5.0f}, {0, 441, 221}},  // 220.5 rounds up
      {100.0f, {1.0f, 50.0f, 100.0f}, {44, 2205, 4410}, {1.0f, 50.0f, 100.0f}, {44, 2205, 4410}},
      // 500 clamps to the largest delay
      {10.0f, {500.0f, 2.0f, 0.0f}, {441, 88, 0}, {500.0f, 2.0f, 0.0f}, {441, 88, 0}},
      {10.0f, {0.0f, 10.0f, 5.0f}, {0, 441, 221}, {10.0f, 1.0f, 0.0f}, {441, 44, 0}},
      {100.0f, {1.0f, 50.0f, 100.0f}, {44, 2205, 4410}, {100.0f, 0.0f, 50.0f}, {4410, 0, 2205}},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(row.maxMs);
    DSPI* delay = create(kDelay);
    ASSERT_EQ(delay->setParameter(16, row.maxMs), TUNE_OK);
    for (int c = 0; c < 3; ++c) ASSERT_EQ(delay->setParameter(c, row.delayMs[c]), TUNE_OK);
    const std::vector<float> input = ramp(kFrames, 3);
    std::vector<float> output = process(delay, std::vector<float>(input.begin(), input.begin() + kChange * 3), 3, 512);
    for (int c = 0; c < 3; ++c) ASSERT_EQ(delay->setParameter(c, row.laterMs[c]), TUNE_OK);
    const std::vector<float> later = process(delay, std::vector<float>(input.begin() + kChange * 3, input.end()), 3, 512);
    output.insert(output.end(), later.begin(), later.end());
    for (int c = 0; c < 3; ++c) {
      for (int f = 0; f < kFrames; ++f) {
        const int from = f - (f < kChange ? row.frames[c] : row.laterFrames[c]);
        const float expected = from < 0 ? 0.0f : input[static_cast<size_t>(from) * 3 + c];
        ASSERT_EQ(output[static_cast<size_t>(f) * 3 + c], expected) << "channel " << c << " frame " << f;
      }
    }
  }
}

TEST_F(DelayTest, ADelayAboveTheLargestIsClampedAndReportedSo) {
  DSPI* delay = create(kDelay);
  ASSERT_EQ(delay->setParameter(2, 500.0f), TUNE_OK);
  process(delay, ramp(64, 4), 4);
  float value = 0.0f;
  char text[32] = {};
  ASSERT_EQ(delay->getParameter(2, &value, text, sizeof(text)), TUNE_OK);
  EXPECT_EQ(value, 10.0f);
  EXPECT_STREQ(text, "10.00");
}

// Lowering "Max delay" below delays already running clamps every channel to the new ring, also
// the ones whose own delay did not change; none reads outside the ring.
TEST_F(DelayTest, LoweringTheLargestDelayClampsEveryRunningChannel) {
  DSPI* delay = create(kDelay);
  ASSERT_EQ(delay->setParameter(16, 1000.0f), TUNE_OK);
  ASSERT_EQ(delay->setParameter(0, 500.0f), TUNE_OK);
  ASSERT_EQ(delay->setParameter(1, 2.0f), TUNE_OK);
  const std::vector<float> input = ramp(3000, 2);
  process(delay, input, 2, 512);
  ASSERT_EQ(delay->setParameter(16, 10.0f), TUNE_OK);
  const std::vector<float> output = process(delay, input, 2, 512);
  auto* s = state<DSPDelayState>(delay);
  EXPECT_EQ(s->mBufferLength, 442);
  EXPECT_EQ(s->mDelaySamples[0], 441);
  float value = 0.0f;
  ASSERT_EQ(delay->getParameter(0, &value, nullptr, 0), TUNE_OK);
  EXPECT_EQ(value, 10.0f);
  for (int f = 0; f < 3000; ++f) {
    const float expected0 = f < 441 ? 0.0f : input[static_cast<size_t>(f - 441) * 2];
    const float expected1 = f < 88 ? 0.0f : input[static_cast<size_t>(f - 88) * 2 + 1];
    ASSERT_EQ(output[static_cast<size_t>(f) * 2], expected0) << "frame " << f;
    ASSERT_EQ(output[static_cast<size_t>(f) * 2 + 1], expected1) << "frame " << f;
  }
}

TEST_F(DelayTest, RingSizeFollowsTheRateAndWidth) {
  mSystem->mOutputRate = 48000;
  DSPI* delay = create(kDelay);
  ASSERT_EQ(delay->setParameter(1, 10.0f), TUNE_OK);
  const std::vector<float> input = ramp(1000, 2);
  const std::vector<float> output = process(delay, input, 2);
  auto* s = state<DSPDelayState>(delay);
  EXPECT_EQ(s->mBufferLength, 481);
  EXPECT_EQ(s->mBufferBytes, 481 * 2 * 4);
  EXPECT_EQ(s->mDelaySamples[1], 480);
  EXPECT_EQ(output[480 * 2 + 1], input[1]);
  EXPECT_EQ(reinterpret_cast<uintptr_t>(s->mBuffer) % 16, 0u);
  mSystem->mOutputRate = kEffectRate;
}

TEST_F(DelayTest, MaskRules) {
  DSPI* delay = create(kDelay);
  ASSERT_EQ(delay->setParameter(0, 1.0f), TUNE_OK);
  ASSERT_EQ(delay->setParameter(1, 1.0f), TUNE_OK);
  const std::vector<float> input = ramp(200, 2);
  // Only bit 0 set: both channels are delayed.
  std::vector<float> output = process(delay, input, 2, 200, 0x1u);
  EXPECT_EQ(output[44 * 2 + 0], input[0]);
  EXPECT_EQ(output[44 * 2 + 1], input[1]);
  // Clearing channel 1's bit drops its history; channel 0 keeps its own.
  output = process(delay, input, 2, 200, 0x1u);  // the same mask again: nothing cleared
  EXPECT_EQ(output[0], input[(200 - 44) * 2]);
  std::vector<float> next = process(delay, input, 2, 200, 0x3u);  // bit 1 changed: its column cleared
  EXPECT_EQ(next[0], input[(200 - 44) * 2]);
  EXPECT_EQ(next[1], 0.0f);
  // No bit for any channel: the block passes through.
  next = process(delay, input, 2, 200, 0x0u);
  EXPECT_EQ(next, input);
}

TEST_F(DelayTest, BlocksWiderThanSixteenChannelsPassUnchanged) {
  DSPI* delay = create(kDelay);
  ASSERT_EQ(delay->setParameter(0, 5.0f), TUNE_OK);
  const std::vector<float> input = ramp(300, 18);
  EXPECT_EQ(process(delay, input, 18), input);
}

TEST_F(DelayTest, WithoutMemoryTheOutputIsTheInput) {
  DSPI* delay = create(kDelay);
  ASSERT_EQ(delay->setParameter(0, 5.0f), TUNE_OK);
  ASSERT_EQ(delay->setParameter(16, 20.0f), TUNE_OK);  // the next block rebuilds the ring
  MemPool* pool = gGlobal->mMemPool;
  const MemoryAllocCallback saved = pool->mAlloc;
  pool->mAlloc = [](unsigned int, unsigned int) -> void* { return nullptr; };
  const std::vector<float> input = ramp(256, 2);
  std::vector<float> output(input.size(), -7.0f);
  std::vector<float> in = input;
  delay->mState.instance = delay;
  delay->mState.speakermask = 0xFFFF;
  EXPECT_EQ(delay->mDescription.read(&delay->mState, in.data(), output.data(), 256, 2, 2), TUNE_ERR_MEMORY);
  EXPECT_EQ(output, input);
  pool->mAlloc = saved;
  auto* s = state<DSPDelayState>(delay);
  EXPECT_EQ(s->mBuffer, nullptr);
  // Later blocks pass through until the ring can be built again.
  EXPECT_EQ(process(delay, input, 2), input);
  ASSERT_EQ(delay->setParameter(16, 30.0f), TUNE_OK);
  output = process(delay, input, 2);
  EXPECT_NE(s->mBuffer, nullptr);
  EXPECT_EQ(output[221 * 2], input[0]);
}

}  // namespace
}  // namespace tunetest
