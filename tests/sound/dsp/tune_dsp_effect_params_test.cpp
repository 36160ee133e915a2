// Every built-in effect as the system registers it: its description record, its parameter table
// (names, labels, ranges, defaults), the clamping of values set out of range, and value texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sound/core/tune_memorytracker.h"
#include "sound/core/tune_pluginfactory.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dsp_flange.h"
#include "sound/dsp/tune_dsp_pitchshift.h"
#include "tests/sound/dsp/effect_test_support.h"

namespace tunetest {
namespace {

using namespace TUNE;

// One expected parameter row. The name and the help text are strings because the delay's rows
// compose theirs at run time; the labels are literals, so a plain pointer is enough.
struct Parameter {
  std::string name;
  const char* label;
  float min;
  float max;
  float defaultValue;
  std::string description;
};

// One expected unit. The kind is what create() is given, and a parameter's place in the list is
// the index the tests pass to setParameter and getParameter, so the rows must stay in the unit's
// own order.
struct Unit {
  int kind;
  const char* name;
  // 0 for each effect that works on an incoming signal; the oscillator alone declares 1.
  int channels;
  // True when reset() answers with something other than TUNE_ERR_UNSUPPORTED.
  bool hasReset;
  std::vector<Parameter> parameters;
};

// The delay's rows follow one rule: "Delay ch0" .. "Delay ch15", then "Max delay".
std::vector<Parameter> delayParameters() {
  // Gives 17 rows, so index c is the delay of channel c and index 16 is the maximum: c = 3 yields
  // "Delay ch3" at index 3.
  std::vector<Parameter> rows;
  for (int c = 0; c < 16; ++c) {
    const std::string n = std::to_string(c);
    rows.push_back({"Delay ch" + n, "ms", 0, 10000, 0, "Channel #" + n + " delay in ms.  0  to 10000.  Default = 0."});
  }
  // Unlike the channel delays, this one starts at 1 ms and defaults to 10. That default also sets
  // the line size expected in the memory test: 441 frames and one more.
  rows.push_back({"Max delay", "ms", 1, 10000, 10, "Maximum delay in ms.  1  to 10000.  Default = 10."});
  return rows;
}

// Every built-in effect: name, channel count, whether it has a reset, and its parameter table
// (name, label, range, default, help text) as the units' records give them.
const std::vector<Unit>& units() {
  // Built on the first call and kept for the whole run, so the reference handed out stays valid
  // across tests. The tests find a unit by its kind, not by its position here. The ranges are used
  // twice, compared with the unit's record and then as the limits for clamping, while the help
  // text is only compared as text.
  static const std::vector<Unit> table = {
      {kOscillator,
       "TUNE Oscillator",
       1,
       false,
       {{"Oscillator type", "", 0, 5, 0, "Select a waveform type"},
        {"Frequency", "hz", 1, 22000, 220,
         "Playback frequency of tone, for example music note A above middle C is 440.0."}}},
      {kLowpass,
       "TUNE Lowpass",
       0,
       false,
       {{"Cutoff freq", "hz", 10, 22000, 5000,
         "Lowpass cutoff frequency in hz.   1.0 to output 22000.0.  Default = 5000.0."},
        {"Resonance", "", 1, 10, 1, "Lowpass resonance Q value. 1.0 to 10.0.  Default = 1.0."}}},
      {kITLowpass,
       "TUNE IT Lowpass",
       0,
       true,
       {{"Cutoff freq", "hz", 1, 22000, 5000, "Lowpass cutoff frequency in hz.  1.0 to 22000.0.  Default = 5000.0"},
        {"Resonance", "", 1, 127, 1, "Lowpass resonance Q value. 0.0 to 127.0.  Default = 1.0"}}},
      {kLowpassSimple,
       "TUNE Lowpass Simple",
       0,
       true,
       {{"Cutoff freq", "hz", 10, 22000, 5000, "Lowpass cutoff frequency in hz.  1.0 to 22000.0.  Default = 5000.0"}}},
      {kHighpass,
       "TUNE Highpass",
       0,
       true,
       {{"Cutoff freq", "hz", 10, 22000, 5000,
         "Highpass cutoff frequency in hz.   10.0 to 22000.0.  Default = 5000.0."},
        {"Resonance", "", 1, 10, 1, "Highpass resonance Q value. 1.0 to 10.0.  Default = 1.0."}}},
      {kEcho,
       "TUNE Echo",
       0,
       true,
       {{"Delay", "ms", 1, 5000, 500, "Echo delay in ms.  10  to 5000.  Default = 500."},
        {"Decay", "%", 0, 1, 0.5f,
         "Echo decay per delay.  0 to 1.  1.0 = No decay, 0.0 = total decay.  Default = 0.5."},
        {"Max channels", "channels", 0, 16, 0,
         "Maximum channels supported.  0 to 16.  0 = same as tune's default output polyphony, 1 = mono, 2 = "
         "stereo etc.  Default = 0.  It is suggested to leave at 0!"},
        {"Drymix", "%", 0, 1, 1, "Volume of original signal to pass to output.  0.0 to 1.0. Default = 1.0."},
        {"Wetmix", "%", 0, 1, 1, "Volume of echo delay signal to pass to output.  0.0 to 1.0. Default = 1.0."}}},
      {kDelay, "TUNE Delay", 0, true, delayParameters()},
      {kFlange,
       "TUNE Flange",
       0,
       true,
       {{"Drymix", "%", 0, 1, 0.45f, "Volume of original signal to pass to output.  0.0 to 1.0. Default = 0.45."},
        {"Wetmix", "%", 0, 1, 0.55f, "Volume of flange signal to pass to output.  0.0 to 1.0. Default = 0.55."},
        {"Depth", "", 0.01f, 1, 1, "Flange depth.  0.01 to 1.0.  Default = 1.0."},
        {"Rate", "hz", 0, 20, 0.1f, "Flange speed in hz.  0.0 to 20.0.  Default = 0.1."}}},
      {kTremolo,
       "TUNE Tremolo",
       0,
       true,
       {{"Frequency", "Hz", 0.01f, 20, 5, "LFO frequency in Hz.  0.01 to 20.  Default = 5."},
        {"Depth", "", 0, 1, 1, "Tremolo depth.  0 to 1.  Default = 1."},
        {"Shape", "", 0, 1, 0, "LFO shape morph between triangle and sine.  0 to 1.  Default = 0."},
        {"Skew", "", -1, 1, 0, "Time-skewing of LFO cycle.  -1 to 1.  Default = 0."},
        {"Duty", "", 0, 1, 0.5f, "LFO on-time.  0 to 1.  Default = 0.5."},
        {"Square", "", 0, 1, 0, "Flatness of the LFO shape.  0 to 1.  Default = 0."},
        {"Phase", "", 0, 1, 0, "Instantaneous LFO phase.  0 to 1.  Default = 0."},
        {"Spread", "", -1, 1, 0, "Rotation / auto-pan effect.  -1 to 1.  Default = 0."}}},
      {kDistortion, "TUNE Distortion", 0, true, {{"Level", "", 0, 1, 0.5f, "Distortion value.  0.0 to 1.0.  Default = 0.5."}}},
      {kNormalize,
       "TUNE Normalize",
       0,
       true,
       {{"Fade in time", "seconds", 0, 20000, 5000,
         "Time to ramp the silence to full in ms.  0.0 to 20000.0. Default = 5000.0."},
        {"Lowest volume", "", 0, 1, 0.1f,
         "Lower volume range threshold to ignore.  0.0 to 1.0.  Default = 0.1.  Raise higher to stop "
         "amplification of very quiet signals."},
        {"Maximum amp", "x", 0, 100000, 20,
         "Maximum amplification allowed.  1.0 to 100000.0.  Default = 20.0.  1.0 = no amplifaction, higher "
         "values allow more boost."}}},
      {kParamEQ,
       "TUNE ParamEQ",
       0,
       true,
       {{"Center freq", "hz", 20, 22000, 8000, "Frequency center.  20.0 to 22000.0.  Default = 8000.0."},
        {"Octave range", "octaves", 0.2f, 5, 1,
         "Octave range around the center frequency to filter.  0.2 to 5.0.  Default = 1.0."},
        {"Frequency gain", "", 0.05f, 3, 1, "Frequency Gain.  0.05 to 3.0.  Default = 1.0."}}},
      {kPitchShift,
       "TUNE Pitch Shifter",
       0,
       true,
       {{"Pitch", "x", 0.5f, 2, 1,
         "Pitch value.  0.5 to 2.0.  Default = 1.0. 0.5 = one octave down, 2.0 = one octave up.  1.0 does not "
         "change the pitch."},
        {"FFT size", "", 256, 4096, 1024,
         "FFT window size.  256, 512, 1024, 2048, 4096.  Default = 1024.  Increase this to reduce 'smearing'.  "
         "This effect is a warbling sound similar to when an mp3 is encoded at very low bitrates."},
        {"Overlap", "", 1, 32, 4,
         "Window overlap.  1 to 32.  Default = 4.  Increase this to reduce 'tremolo' effect.  Increasing it by a "
         "factor of 2 doubles the CPU usage."},
        {"Max channels", "channels", 0, 16, 0,
         "Maximum channels supported.  0 to 16.  0 = same as tune's default output polyphony, 1 = mono, 2 = "
         "stereo etc.  See remarks for more.  Default = 0.  It is suggested to leave at 0!"}}},
      {kChorus,
       "TUNE Chorus",
       0,
       true,
       {{"Dry mix", "", 0, 1, 0.5f, "Volume of original signal to pass to output.  0.0 to 1.0. Default = 0.5."},
        {"Wet mix tap 1", "", 0, 1, 0.5f, "Volume of 1st chorus tap.  0.0 to 1.0.  Default = 0.5."},
        {"Wet mix tap 2", "", 0, 1, 0.5f,
         "Volume of 2nd chorus tap. This tap is 90 degrees out of phase of the first tap.  0.0 to 1.0.  Default = "
         "0.5."},
        {"Wet mix tap 3", "", 0, 1, 0.5f,
         "Volume of 3rd chorus tap. This tap is 90 degrees out of phase of the second tap.  0.0 to 1.0.  Default "
         "= 0.5."},
        {"Delay", "ms", 0, 100, 40, "Chorus delay in ms.  0.1 to 100.0.  Default = 40.0 ms."},
        {"Rate", "hz", 0, 20, 0.8f, "Chorus modulation rate in hz.  0.0 to 20.0.  Default = 0.8 hz."},
        {"Depth", "", 0, 1, 0.03f, "Chorus modulation depth.  0.0 to 1.0.  Default = 0.03."},
        {"Feedback", "", 0, 1, 0,
         "Chorus feedback.  Controls how much of the wet signal gets fed back into the chorus buffer.  0.0 to "
         "1.0.  Default = 0.0."}}},
      {kReverb,
       "TUNE Reverb",
       0,
       true,
       {{"Roomsize", "", 0, 1, 0.5f, "Roomsize.  0.0 to 1.0.  Default = 0.5"},
        {"Damp", "", 0, 1, 0.5f, "Damp.  0.0 to 1.0.  Default = 0.5"},
        {"Wet", "", 0, 1, 0.33f, "Wet mix.  0.0 to 1.0.  Default = 0.33"},
        {"Dry", "", 0, 1, 0.66f, "Dry mix.  0.0 to 1.0.  Default = 0.66"},
        {"Width", "", 0, 1, 1, "Width.  0.0 to 1.0.  Default = 1.0"},
        {"Mode", "", 0, 1, 0, "Mode.  0, 1.  Default = 0"}}},
      {kITEcho,
       "TUNE IT Echo",
       0,
       true,
       {{"WetDryMix", "", 0, 100, 50,
         "Ratio of wet (processed) signal to dry (unprocessed) signal. Must be in the range from 0.0 through "
         "100.0 (all wet). The default value is 50."},
        {"Feedback", "%", 0, 100, 50,
         "Percentage of output fed back into input, in the range from 0.0 through 100.0. The default value is "
         "50."},
        {"LeftDelay", "ms", 1, 2000, 500,
         "Delay for left channel, in milliseconds, in the range from 1.0 through 2000.0. The default value is "
         "500 ms."},
        {"RightDelay", "ms", 1, 2000, 500,
         "Delay for right channel, in milliseconds, in the range from 1.0 through 2000.0. The default value is "
         "500 ms."},
        {"PanDelay", "", 0, 1, 0,
         "Value that specifies whether to swap left and right delays with each successive echo. The default "
         "value is zero, meaning no swap. Possible values are defined as 0.0 (equivalent to FALSE) and 1.0 "
         "(equivalent to TRUE)."}}},
      {kCompressor,
       "TUNE Compressor",
       0,
       false,
       {{"Threshold", "dB", -60, 0, 0, "Compressor threshold [-60dB, 0dB]  Default = 0dB."},
        {"Attack", "ms", 10, 200, 50, "Compressor attack time. [10ms,200ms]  Default = 50ms."},
        {"Release", "ms", 20, 1000, 50, "Compressor release time. [10ms,1000ms]  Default = 50ms."},
        {"Make up gain", "dB", 0, 30, 0, "Compressor make up gain [0dB, 30dB]  Default = 0dB."}}},
      {kSfxReverb,
       "SFX Reverb",
       0,
       true,
       {{"Dry Level", "mB", -10000, 0, 0, "Dry Level"},
        {"Room", "mB", -10000, 0, -10000, "Room"},
        {"Room HF", "mB", -10000, 0, 0, "Room HF"},
        {"Room Rolloff", "", 0, 10, 0, "Room Rolloff Factor"},
        {"Decay Time", "s", 0.1f, 20, 1, "Decay Time"},
        {"Decay HF Ratio", "", 0.1f, 2, 0.5f, "Decay HF Ratio"},
        {"Reflections", "mB", -10000, 1000, -10000, "Reflections"},
        {"Reflect Delay", "", 0, 0.3f, 0.02f, "Reflections Delay"},
        {"Reverb", "mB", -10000, 2000, 0, "Reverb"},
        {"Reverb Delay", "s", 0, 0.1f, 0.04f, "Reverb Delay"},
        {"Diffusion", "%", 0, 100, 100, "Diffusion"},
        {"Density", "%", 0, 100, 100, "Density"},
        {"HF Reference", "Hz", 20, 20000, 5000, "HF Reference"},
        {"Room LF", "mB", -10000, 0, 0, "Room LF"},
        {"LF Reference", "Hz", 20, 1000, 250, "LF Reference"}}},
  };
  return table;
}

using EffectParametersTest = EffectTest;

TEST_F(EffectParametersTest, TheSystemRegistersTheEffectsInItsOrder) {
  // The list is kept apart from units(), whose rows carry no promise about registration order. A
  // new built-in effect has to be added to both, and to the count of 18 below.
  const char* expected[] = {"TUNE Oscillator", "TUNE Lowpass",       "TUNE IT Lowpass", "TUNE Lowpass Simple",
                            "TUNE Highpass",   "TUNE Echo",          "TUNE Delay",      "TUNE Flange",
                            "TUNE Tremolo",    "TUNE Distortion",    "TUNE Normalize",  "TUNE ParamEQ",
                            "TUNE Pitch Shifter", "TUNE Chorus",     "TUNE Reverb",     "TUNE IT Echo",
                            "TUNE Compressor", "SFX Reverb"};
  std::vector<std::string> names;
  int count = 0;
  // Descriptions are reached in two steps, index to handle and handle to description. The index
  // runs in registration order, which is what this test pins down.
  ASSERT_EQ(mSystem->mPluginFactory->getNumDSPs(&count), TUNE_OK);
  for (int i = 0; i < count; ++i) {
    uint32_t handle = 0;
    TUNE_DSP_DESCRIPTION_EX* description = nullptr;
    ASSERT_EQ(mSystem->mPluginFactory->getDSPHandle(i, &handle), TUNE_OK);
    ASSERT_EQ(mSystem->mPluginFactory->getDSP(handle, &description), TUNE_OK);
    names.push_back(description->name);
  }
  // Comparing whole vectors of strings catches a missing, extra or swapped unit in one check, and
  // compares the text rather than the pointers.
  EXPECT_EQ(names, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

TEST_F(EffectParametersTest, EachUnitIsMadeByItsKindWithItsDescriptionAndParameters) {
  // The loops below check only what the table lists, so a dropped row would pass unseen without
  // this count.
  ASSERT_EQ(units().size(), 18u);
  for (const Unit& row : units()) {
    SCOPED_TRACE(row.name);
    DSPI* unit = create(row.kind);
    ASSERT_NE(unit, nullptr);
    char name[32] = {};
    unsigned version = 0;
    // Neither start value is an expected answer, so a call that returns TUNE_OK without filling
    // its output still fails.
    int channels = -1, kind = -1;
    ASSERT_EQ(unit->getInfo(name, &version, &channels, nullptr, nullptr), TUNE_OK);
    EXPECT_STREQ(name, row.name);
    EXPECT_EQ(version, 0x00010100u);
    EXPECT_EQ(channels, row.channels);
    ASSERT_EQ(unit->getKind(&kind), TUNE_OK);
    EXPECT_EQ(kind, row.kind);
    EXPECT_EQ(unit->category(), kDSPCategoryFilter);
    // The tests cast units to DSPFilter, so a smaller object size would mean the unit was
    // allocated too small for its base. The memory test later takes this same size as the object's
    // share.
    EXPECT_GE(unit->mDescription.mSize, static_cast<int>(sizeof(DSPFilter)));
    // Resets the unit as a side effect, so the values read in the loop below are those after a
    // reset, and they must still be the defaults.
    EXPECT_EQ(unit->reset() != TUNE_ERR_UNSUPPORTED, row.hasReset);
    int count = 0;
    ASSERT_EQ(unit->getNumParameters(&count), TUNE_OK);
    // An assert, not an expectation: the loop indexes the expected rows with the unit's own count,
    // and a larger count would run past their end.
    ASSERT_EQ(count, static_cast<int>(row.parameters.size()));
    for (int i = 0; i < count; ++i) {
      const Parameter& expected = row.parameters[i];
      SCOPED_TRACE(expected.name);
      // The longest name, "Oscillator type", has 15 characters and just fits with its terminator.
      // A longer name or label would not fit these 16 bytes. The buffers are made anew for each
      // parameter, so no text carries over from the one before.
      char parameterName[16] = {}, label[16] = {}, description[256] = {};
      // No parameter defaults to -1, so a value the unit never wrote cannot pass for a default.
      float min = 0, max = 0, value = -1;
      ASSERT_EQ(unit->getParameterInfo(i, parameterName, label, description, sizeof description, &min, &max),
                TUNE_OK);
      EXPECT_EQ(parameterName, expected.name);
      EXPECT_STREQ(label, expected.label);
      EXPECT_EQ(description, expected.description);
      EXPECT_EQ(min, expected.min);
      EXPECT_EQ(max, expected.max);
      // The record's default is a stored constant and must match exactly. The value read back from
      // the unit below gets a small tolerance, since a unit may keep it in another form.
      EXPECT_EQ(unit->mDescription.paramdesc[i].defaultval, expected.defaultValue);
      ASSERT_EQ(unit->getParameter(i, &value, nullptr, 0), TUNE_OK);
      EXPECT_NEAR(value, expected.defaultValue, 1e-4f);
    }
  }
}

TEST_F(EffectParametersTest, ValuesOutsideTheRangeAreClampedToIt) {
  for (const Unit& row : units()) {
    SCOPED_TRACE(row.name);
    DSPI* unit = create(row.kind);
    ASSERT_NE(unit, nullptr);
    // The SFX reverb reports its properties once the graph's flush has applied them.
    auto readBack = [&](int index) {
      if (row.kind == kSfxReverb) flush();
      float value = 0;
      EXPECT_EQ(unit->getParameter(index, &value, nullptr, 0), TUNE_OK);
      return value;
    };
    // Each setting is read back before the next is made, and each parameter is left at its upper
    // limit when the loop moves on. The clamping of a later parameter is therefore tested with the
    // earlier ones at their maximum.
    for (int i = 0; i < static_cast<int>(row.parameters.size()); ++i) {
      const Parameter& p = row.parameters[i];
      SCOPED_TRACE(p.name);
      // The pitch shifter's overlap is always 4.
      const bool fixed = row.kind == kPitchShift && i == 2;
      // Out of range is not an error: the call returns TUNE_OK and stores the nearest limit. The
      // echo's delay set to 1 - 1000 = -999 reads back as 1.
      ASSERT_EQ(unit->setParameter(i, p.min - 1000.0f), TUNE_OK);
      EXPECT_NEAR(readBack(i), fixed ? 4.0f : p.min, 1e-4f);
      ASSERT_EQ(unit->setParameter(i, p.max + 1000.0f), TUNE_OK);
      // The EQ's centre stays 100 Hz under half the output rate.
      const float highest = row.kind == kParamEQ && i == 0 ? 0.5f * kEffectRate - 100.0f : p.max;
      EXPECT_NEAR(readBack(i), fixed ? 4.0f : highest, 1e-4f);
    }
    // A NaN has no nearest limit, since it compares false with both ends of the range, so it is
    // refused with its own error code and not clamped.
    EXPECT_EQ(unit->setParameter(0, std::nanf("")), TUNE_ERR_INVALID_FLOAT);
    // The parameter count is the first index past the end; together with -1 it checks both edges
    // of the index range.
    EXPECT_EQ(unit->setParameter(static_cast<int>(row.parameters.size()), 0.0f), TUNE_ERR_INVALID_PARAM);
    EXPECT_EQ(unit->setParameter(-1, 0.0f), TUNE_ERR_INVALID_PARAM);
  }
}

TEST_F(EffectParametersTest, ValueTextsFollowEachParametersFormat) {
  // Each row picks out one formatting rule. The echo's decay is a fraction shown as a percentage
  // (0.25 reads "25.0"), while the IT echo's mix already is one (30 reads "30.0"). Whole-number
  // settings drop the fraction (4.9 reads "4"), but the SFX reverb's room level rounds (-1234.6
  // reads "-1235"). Switches turn at 0.5. An FFT size between two powers of two goes up, not to
  // the nearest: 700 becomes 1024 although 512 is closer.
  const struct {
    int kind;
    int index;
    float value;
    const char* text;
  } table[] = {
      {kOscillator, 0, 2.7f, "saw up"},
      {kOscillator, 0, 5.0f, "noise"},
      {kOscillator, 1, 440.0f, "440.00"},
      {kLowpass, 0, 1234.5f, "1234.50"},
      {kChorus, 6, 0.25f, "0.25"},
      {kEcho, 1, 0.25f, "25.0"},
      {kEcho, 2, 4.9f, "4"},
      {kEcho, 0, 300.0f, "300.00"},
      {kITEcho, 0, 30.0f, "30.0"},
      {kITEcho, 4, 0.7f, "on"},
      {kITEcho, 4, 0.2f, "off"},
      {kITEcho, 2, 12.5f, "12.50"},
      {kCompressor, 0, -12.0f, "-12.00"},
      {kNormalize, 2, 5.0f, "5.00"},
      {kDistortion, 0, 0.75f, "0.75"},
      {kParamEQ, 1, 2.0f, "2.00"},
      {kLowpassSimple, 0, 800.0f, "800.00"},
      {kHighpass, 1, 2.5f, "2.50"},
      {kITLowpass, 1, 64.0f, "64.00"},
      {kDelay, 5, 12.345f, "12.35"},
      {kDelay, 16, 250.0f, "250.00"},
      {kTremolo, 3, -0.5f, "-0.50"},
      {kPitchShift, 0, 1.5f, "1.50"},
      {kPitchShift, 1, 700.0f, "1024"},
      {kPitchShift, 2, 8.0f, "4"},
      {kPitchShift, 3, 2.0f, "2"},
      {kReverb, 0, 1.0f, "1.00"},
      {kReverb, 5, 0.5f, "FREEZE"},
      {kReverb, 5, 0.49f, "NORMAL"},
      {kSfxReverb, 0, -1234.5f, "-1234.500000"},
      {kSfxReverb, 1, -1234.6f, "-1235"},
      {kSfxReverb, 4, 2.5f, "2.500000"},
      {kSfxReverb, 13, 12.0f - 500.0f, "-488"},
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::to_string(row.kind) + "/" + std::to_string(row.index));
    // A new unit for each row, so a setting from one row cannot affect the text of another.
    DSPI* unit = create(row.kind);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->setParameter(row.index, row.value), TUNE_OK);
    flush();  // the SFX reverb reports a property once it is applied
    // The longest text in the table, "-1234.500000", takes 13 bytes with its terminator.
    char text[16] = {};
    // Asks for the text alone; the value pointer may be null here, just as the other tests pass a
    // null text.
    ASSERT_EQ(unit->getParameter(row.index, nullptr, text, sizeof text), TUNE_OK);
    EXPECT_STREQ(text, row.text);
  }
}

TEST_F(EffectParametersTest, TheFlangeReportsTheValueSetAndTheTextOfTheValueInUse) {
  // The flange keeps two copies of a setting: the one last set and the one the mixing uses.
  // getParameter returns the number from the first and the text from the second, so the two can
  // disagree until a block has been processed.
  DSPI* flange = create(kFlange);
  ASSERT_EQ(flange->setParameter(0, 0.8f), TUNE_OK);
  float value = 0;
  char text[16] = {};
  ASSERT_EQ(flange->getParameter(0, &value, text, sizeof text), TUNE_OK);
  EXPECT_FLOAT_EQ(value, 0.8f);
  // Still the default dry mix of 0.45, shown as a percentage.
  EXPECT_STREQ(text, "45.0");
  // One block, even of silence, moves the set value into use; after it both answers agree on 0.8.
  process(flange, std::vector<float>(2 * 64, 0.0f), 2, 64);
  ASSERT_EQ(flange->getParameter(0, &value, text, sizeof text), TUNE_OK);
  EXPECT_STREQ(text, "80.0");
}

TEST_F(EffectParametersTest, TheIntegerAndFlagParametersAreStoredAsTheirKinds) {
  DSPI* oscillator = create(kOscillator);
  // The waveform is a whole number, so the fraction is cut and not rounded: 2.7 is kept as 2,
  // where rounding would give 3.
  ASSERT_EQ(oscillator->setParameter(0, 2.7f), TUNE_OK);
  float value = 0;
  ASSERT_EQ(oscillator->getParameter(0, &value, nullptr, 0), TUNE_OK);
  EXPECT_EQ(value, 2.0f);
  DSPI* itEcho = create(kITEcho);
  // Exactly 0.5 is the edge case: it counts as on, and the flag then reads back as 1 and not as
  // the 0.5 that was set.
  ASSERT_EQ(itEcho->setParameter(4, 0.5f), TUNE_OK);
  ASSERT_EQ(itEcho->getParameter(4, &value, nullptr, 0), TUNE_OK);
  EXPECT_EQ(value, 1.0f);
  DSPI* echo = create(kEcho);
  // Max channels is cut in the same way, 3.9 to 3.
  ASSERT_EQ(echo->setParameter(2, 3.9f), TUNE_OK);
  ASSERT_EQ(echo->getParameter(2, &value, nullptr, 0), TUNE_OK);
  EXPECT_EQ(value, 3.0f);
}

// A unit's memory report counts its object once (the unit base does) and adds each line it
// allocated: the generator, the filters and the gain effects have none, the delay lines, the
// pitch shifter's channel states and the SFX reverb's lines and mono block are counted in full.
TEST_F(EffectParametersTest, EveryUnitsMemoryReportCountsItsObjectOnceAndEachLine) {
  // Three different widths matter here: the chorus and the flange size their lines for the widest
  // block, the delay and the pitch shifter for the most input channels, and the echo for the
  // output channels.
  const auto largest = static_cast<uint32_t>(mSystem->largestChannelCount());
  const auto inputs = static_cast<uint32_t>(mSystem->mMaxInputChannels);
  const auto outputs = static_cast<uint32_t>(mSystem->mOutputChannels);
  const auto block = static_cast<uint32_t>(mSystem->mDSPBlockSize);
  // The SFX reverb's lines at 44100 Hz: eight late lines, the pre-delay, two all-passes, the
  // early line; then its mono block.
  const uint32_t sfxLines = 4096 + 4096 + 8192 + 8192 + 8192 + 16384 + 16384 + 32768 + 32768 + 512 + 512 + 4096;
  for (const Unit& row : units()) {
    SCOPED_TRACE(row.name);
    DSPI* unit = create(row.kind);
    ASSERT_NE(unit, nullptr);
    // All units are measured at their default settings, so the sizes below follow from the
    // defaults in units() and change with them.
    flush();  // the echo builds its line here
    uint32_t lines = 0;
    switch (row.kind) {
      case kChorus:
        lines = 8820 * largest * 2 + 1024;  // 200 ms at the widest block, and spare bytes
        break;
      case kFlange:
        // The length is taken from the unit's own state, so this case checks the width and the two
        // bytes per sample, not how long the line is.
        lines = state<DSPFlangeState>(unit)->mBufferLength * largest * 2;
        break;
      case kEcho:
        // With two output channels this is 88200 + 16 = 88216 bytes; the echo's own mBufferBytes
        // holds the 88200 without the spare 16.
        lines = outputs * 22050 * 2 + 16;  // 500 ms of 16-bit frames, aligned
        break;
      case kITEcho:
        lines = 2 * 22050 * 4;  // two float lines of 500 ms
        break;
      case kDelay:
        // 10 ms is 441 frames and the extra one makes 442, so each input channel takes 442 x 4 =
        // 1768 bytes.
        lines = inputs * 442 * 4 + 16;  // 10 ms and one frame of float frames, aligned
        break;
      case kPitchShift:
        // Counts one whole state object per input channel, so the figure follows the struct when
        // its members change.
        lines = inputs * static_cast<uint32_t>(sizeof(PitchShiftChannel));
        break;
      case kSfxReverb:
        // The lines add up to 136192 samples, 544768 bytes as floats; the mono block adds one
        // float per frame of the mix block.
        lines = sfxLines * 4 + block * 4 + 16;
        break;
      // Units not named above must report their object size and nothing more. An effect that gains
      // a buffer needs its own case here.
      default:
        break;
    }
    // A new tracker for each unit, so the sum holds this unit's report alone.
    MemoryTracker tracker;
    ASSERT_EQ(unit->getMemoryUsed(&tracker), TUNE_OK);
    // The sum must match exactly: an object counted by both the base and the unit would exceed it
    // by mSize, and a forgotten line would fall short.
    EXPECT_EQ(MemoryTracker::sum(&tracker, kMemoryKindUnits, 0),
              static_cast<uint32_t>(unit->mDescription.mSize) + lines);
    unit->getMemoryUsed(nullptr);
  }
}

}  // namespace
}  // namespace tunetest
