// Shared by the effect unit tests: a started system at 44100 Hz (or at the rate the system picks
// itself, 24000 Hz) that mixes nothing by itself, units made by kind through it, blocks run through
// a unit's read callback, test signals and steady-state gain measurement.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "sound/core/tune.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_effect.h"
#include "sound/dsp/tune_dspi.h"

namespace tunetest {

// Unit kinds of the built-in effects.
enum EffectKind : int {
  kOscillator = 2,
  kLowpass = 3,
  kITLowpass = 4,
  kHighpass = 5,
  kEcho = 6,
  kFlange = 7,
  kDistortion = 8,
  kNormalize = 9,
  kParamEQ = 10,
  kPitchShift = 11,
  kChorus = 12,
  kReverb = 13,
  kITEcho = 16,
  kCompressor = 17,
  kSfxReverb = 18,
  kLowpassSimple = 19,
  kDelay = 20,
  kTremolo = 21,
};

constexpr int kEffectRate = 44100;
constexpr double kPi = 3.14159265358979323846;

class EffectTest : public ::testing::Test {
 protected:
  // `rate` 0 leaves the system at the rate it picks itself.
  explicit EffectTest(int rate = kEffectRate) : mRate(rate) {}
  void SetUp() override;
  void TearDown() override;

  // A unit made by the system from its kind; released at teardown.
  TUNE::DSPI* create(int kind);
  template <typename State>
  State* state(TUNE::DSPI* unit) {
    return TUNE::effect::stateOf<State>(&unit->mState);
  }
  // Carries out the queued graph requests (the echo applies its settings there).
  void flush();
  // Runs `input` (interleaved) through the unit's read callback in blocks of `block` frames.
  std::vector<float> process(TUNE::DSPI* unit, const std::vector<float>& input, int channels,
                             unsigned block = 1024, uint32_t mask = 0xFFFFFFFFu);

  int mRate;  // the system's output rate once set up
  TUNE::System* mHandle = nullptr;
  TUNE::SystemI* mSystem = nullptr;
  std::vector<TUNE::DSPI*> mUnits;
};

// The rate and the block length the program mixes at: 24000 Hz in blocks of 1024 frames.
class OwnRateEffectTest : public EffectTest {
 protected:
  OwnRateEffectTest() : EffectTest(0) {}
  void SetUp() override;
};

// A sine of the given amplitude, the same on every channel.
std::vector<float> sine(double frequency, int frames, int channels = 1, double amplitude = 0.5,
                        int rate = kEffectRate);
// Amplitude of the sine at `frequency` in channel 0 of `signal` over its last `frames` frames.
double amplitudeAt(const std::vector<float>& signal, int channels, double frequency, int frames,
                   int rate = kEffectRate);
double decibels(double ratio);

}  // namespace tunetest
