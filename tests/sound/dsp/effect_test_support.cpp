/*
 * Runs effect units outside any mix: a real system creates them, and process() calls their read
 * callback directly on prepared blocks. The free functions make the test signal and measure what
 * is left of it, so a gain is the ratio of two amplitudes put through decibels().
 */
#include "tests/sound/dsp/effect_test_support.h"

#include <algorithm>
#include <cmath>

namespace tunetest {

using namespace TUNE;

void EffectTest::SetUp() {
  ASSERT_EQ(TUNE_System_Create(&mHandle), TUNE_OK);
  ASSERT_EQ(TUNE::System::validate(mHandle, &mSystem), TUNE_OK);
  ASSERT_EQ(TUNE_System_SetOutput(mHandle, TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
  // A requested rate is written before init and checked after it, in case init settles on another.
  // With 0 the system chooses, and mRate then takes over its choice.
  if (mRate) mSystem->mOutputRate = mRate;
  ASSERT_EQ(TUNE_System_Init(mHandle, 8, TUNE_INIT_STREAMS_IN_UPDATE, nullptr), TUNE_OK);
  if (mRate) {
    ASSERT_EQ(mSystem->mOutputRate, mRate);
  }
  mRate = mSystem->mOutputRate;
}

void OwnRateEffectTest::SetUp() {
  EffectTest::SetUp();
  ASSERT_EQ(mRate, 24000);
  ASSERT_EQ(mSystem->mDSPBlockSize, 1024);
}

void EffectTest::TearDown() {
  // Units go before the system that made them.
  for (DSPI* unit : mUnits) EXPECT_EQ(unit->release(false), TUNE_OK);
  if (mHandle) {
    EXPECT_EQ(TUNE_System_Release(mHandle), TUNE_OK);
  }
}

DSPI* EffectTest::create(int kind) {
  DSPI* unit = nullptr;
  EXPECT_EQ(mSystem->createDSPByType(kind, &unit), TUNE_OK) << "kind " << kind;
  // Only units that were really made are recorded, so teardown meets no null.
  if (unit) mUnits.push_back(unit);
  return unit;
}

void EffectTest::flush() {
  EXPECT_EQ(mSystem->flushDSPConnectionRequests(true), TUNE_OK);
}

std::vector<float> EffectTest::process(DSPI* unit, const std::vector<float>& input, int channels,
                                       unsigned block, uint32_t mask) {
  std::vector<float> output(input.size());
  const unsigned frames = static_cast<unsigned>(input.size() / channels);
  // Each block is copied here first, so a unit that writes to its input cannot alter the caller's
  // signal. 2500 frames at a block of 1024 run as 1024, 1024 and 452.
  std::vector<float> in(static_cast<size_t>(block) * channels);
  unit->mState.speakermask = mask;
  for (unsigned done = 0; done < frames;) {
    const unsigned length = std::min(block, frames - done);
    const size_t at = static_cast<size_t>(done) * channels;
    std::copy(input.begin() + at, input.begin() + at + static_cast<size_t>(length) * channels, in.begin());
    unit->mState.instance = unit;
    EXPECT_EQ(
        unit->mDescription.read(&unit->mState, in.data(), output.data() + at, length, channels, channels),
        TUNE_OK);
    done += length;
  }
  return output;
}

std::vector<float> sine(double frequency, int frames, int channels, double amplitude, int rate) {
  std::vector<float> signal(static_cast<size_t>(frames) * channels);
  for (int f = 0; f < frames; ++f) {
    // The phase comes from the frame index, not a running sum, so rounding errors don't build up
    // over long signals.
    const float v = static_cast<float>(amplitude * std::sin(2.0 * kPi * frequency * f / rate));
    for (int c = 0; c < channels; ++c) signal[static_cast<size_t>(f) * channels + c] = v;
  }
  return signal;
}

// Correlates with both cosine and sine, so a phase shift from the unit doesn't change the result.
// Taking the end of the signal skips the settling time. `frames` must not exceed the signal's
// length and should span whole periods: 4410 frames of 1000 Hz at 44100 hold exactly 100.
double amplitudeAt(const std::vector<float>& signal, int channels, double frequency, int frames, int rate) {
  const size_t total = signal.size() / channels;
  const size_t first = total - static_cast<size_t>(frames);
  double re = 0.0, im = 0.0;
  for (size_t f = first; f < total; ++f) {
    const double phase = 2.0 * kPi * frequency * static_cast<double>(f) / rate;
    re += signal[f * channels] * std::cos(phase);
    im += signal[f * channels] * std::sin(phase);
  }
  return 2.0 * std::sqrt(re * re + im * im) / frames;
}

// Expects an amplitude ratio: 0.5 gives about -6.02, and 0 gives minus infinity.
double decibels(double ratio) {
  return 20.0 * std::log10(ratio);
}

}  // namespace tunetest
