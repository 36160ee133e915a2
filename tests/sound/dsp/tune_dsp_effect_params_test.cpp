// Every built-in effect as the system registers it: its description record, its parameter table
// (names, labels, ranges, defaults), the clamping of values set out of range, and value texts.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "sound/core/tune_pluginfactory.h"
#include "tests/sound/dsp/effect_test_support.h"

namespace tunetest {
namespace {

using namespace TUNE;

struct Parameter {
  const char* name;
  const char* label;
  float min;
  float max;
  float defaultValue;
};

struct Unit {
  int kind;
  const char* name;
  int channels;
  bool hasReset;
  std::vector<Parameter> parameters;
};

const std::vector<Unit>& units() {
  static const std::vector<Unit> table = {
      {kOscillator,
       "TUNE Oscillator",
       1,
       false,
       {{"Oscillator type", "", 0, 5, 0}, {"Frequency", "hz", 1, 22000, 220}}},
      {kLowpass,
       "TUNE Lowpass",
       0,
       false,
       {{"Cutoff freq", "hz", 10, 22000, 5000}, {"Resonance", "", 1, 10, 1}}},
      {kITLowpass,
       "TUNE IT Lowpass",
       0,
       true,
       {{"Cutoff freq", "hz", 1, 22000, 5000}, {"Resonance", "", 1, 127, 1}}},
      {kLowpassSimple, "TUNE Lowpass Simple", 0, true, {{"Cutoff freq", "hz", 10, 22000, 5000}}},
      {kHighpass,
       "TUNE Highpass",
       0,
       true,
       {{"Cutoff freq", "hz", 10, 22000, 5000}, {"Resonance", "", 1, 10, 1}}},
      {kEcho,
       "TUNE Echo",
       0,
       true,
       {{"Delay", "ms", 1, 5000, 500},
        {"Decay", "%", 0, 1, 0.5f},
        {"Max channels", "channels", 0, 16, 0},
        {"Drymix", "%", 0, 1, 1},
        {"Wetmix", "%", 0, 1, 1}}},
      {kFlange,
       "TUNE Flange",
       0,
       true,
       {{"Drymix", "%", 0, 1, 0.45f},
        {"Wetmix", "%", 0, 1, 0.55f},
        {"Depth", "", 0.01f, 1, 1},
        {"Rate", "hz", 0, 20, 0.1f}}},
      {kDistortion, "TUNE Distortion", 0, true, {{"Level", "", 0, 1, 0.5f}}},
      {kNormalize,
       "TUNE Normalize",
       0,
       true,
       {{"Fade in time", "seconds", 0, 20000, 5000},
        {"Lowest volume", "", 0, 1, 0.1f},
        {"Maximum amp", "x", 0, 100000, 20}}},
      {kParamEQ,
       "TUNE ParamEQ",
       0,
       true,
       {{"Center freq", "hz", 20, 22000, 8000},
        {"Octave range", "octaves", 0.2f, 5, 1},
        {"Frequency gain", "", 0.05f, 3, 1}}},
      {kChorus,
       "TUNE Chorus",
       0,
       true,
       {{"Dry mix", "", 0, 1, 0.5f},
        {"Wet mix tap 1", "", 0, 1, 0.5f},
        {"Wet mix tap 2", "", 0, 1, 0.5f},
        {"Wet mix tap 3", "", 0, 1, 0.5f},
        {"Delay", "ms", 0, 100, 40},
        {"Rate", "hz", 0, 20, 0.8f},
        {"Depth", "", 0, 1, 0.03f},
        {"Feedback", "", 0, 1, 0}}},
      {kITEcho,
       "TUNE IT Echo",
       0,
       true,
       {{"WetDryMix", "", 0, 100, 50},
        {"Feedback", "%", 0, 100, 50},
        {"LeftDelay", "ms", 1, 2000, 500},
        {"RightDelay", "ms", 1, 2000, 500},
        {"PanDelay", "", 0, 1, 0}}},
      {kCompressor,
       "TUNE Compressor",
       0,
       false,
       {{"Threshold", "dB", -60, 0, 0},
        {"Attack", "ms", 10, 200, 50},
        {"Release", "ms", 20, 1000, 50},
        {"Make up gain", "dB", 0, 30, 0}}},
  };
  return table;
}

using EffectParametersTest = EffectTest;

TEST_F(EffectParametersTest, TheSystemRegistersTheEffectsInItsOrder) {
  const char* expected[] = {"TUNE Oscillator", "TUNE Lowpass",       "TUNE IT Lowpass", "TUNE Lowpass Simple",
                            "TUNE Highpass",   "TUNE Echo",          "TUNE Delay",      "TUNE Flange",
                            "TUNE Tremolo",    "TUNE Distortion",    "TUNE Normalize",  "TUNE ParamEQ",
                            "TUNE Pitch Shifter", "TUNE Chorus",     "TUNE Reverb",     "TUNE IT Echo",
                            "TUNE Compressor", "SFX Reverb"};
  std::vector<std::string> names;
  int count = 0;
  ASSERT_EQ(mSystem->mPluginFactory->getNumDSPs(&count), TUNE_OK);
  for (int i = 0; i < count; ++i) {
    uint32_t handle = 0;
    TUNE_DSP_DESCRIPTION_EX* description = nullptr;
    ASSERT_EQ(mSystem->mPluginFactory->getDSPHandle(i, &handle), TUNE_OK);
    ASSERT_EQ(mSystem->mPluginFactory->getDSP(handle, &description), TUNE_OK);
    names.push_back(description->name);
  }
  EXPECT_EQ(names, std::vector<std::string>(std::begin(expected), std::end(expected)));
}

TEST_F(EffectParametersTest, EachUnitIsMadeByItsKindWithItsDescriptionAndParameters) {
  for (const Unit& row : units()) {
    SCOPED_TRACE(row.name);
    DSPI* unit = create(row.kind);
    ASSERT_NE(unit, nullptr);
    char name[32] = {};
    unsigned version = 0;
    int channels = -1;
    ASSERT_EQ(unit->getInfo(name, &version, &channels, nullptr, nullptr), TUNE_OK);
    EXPECT_STREQ(name, row.name);
    EXPECT_EQ(version, 0x00010100u);
    EXPECT_EQ(channels, row.channels);
    EXPECT_EQ(unit->category(), kDSPCategoryFilter);
    EXPECT_GE(unit->mDescription.mSize, static_cast<int>(sizeof(DSPFilter)));
    EXPECT_EQ(unit->reset() != TUNE_ERR_UNSUPPORTED, row.hasReset);
    int count = 0;
    ASSERT_EQ(unit->getNumParameters(&count), TUNE_OK);
    ASSERT_EQ(count, static_cast<int>(row.parameters.size()));
    for (int i = 0; i < count; ++i) {
      const Parameter& expected = row.parameters[i];
      SCOPED_TRACE(expected.name);
      char parameterName[16] = {}, label[16] = {}, description[256] = {};
      float min = 0, max = 0, value = -1;
      ASSERT_EQ(unit->getParameterInfo(i, parameterName, label, description, sizeof description, &min, &max),
                TUNE_OK);
      EXPECT_STREQ(parameterName, expected.name);
      EXPECT_STREQ(label, expected.label);
      EXPECT_GT(std::strlen(description), 10u);
      EXPECT_FLOAT_EQ(min, expected.min);
      EXPECT_FLOAT_EQ(max, expected.max);
      EXPECT_FLOAT_EQ(unit->mDescription.paramdesc[i].defaultval, expected.defaultValue);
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
    for (int i = 0; i < static_cast<int>(row.parameters.size()); ++i) {
      const Parameter& p = row.parameters[i];
      SCOPED_TRACE(p.name);
      float value = 0;
      ASSERT_EQ(unit->setParameter(i, p.min - 1000.0f), TUNE_OK);
      ASSERT_EQ(unit->getParameter(i, &value, nullptr, 0), TUNE_OK);
      EXPECT_NEAR(value, p.min, 1e-4f);
      ASSERT_EQ(unit->setParameter(i, p.max + 1000.0f), TUNE_OK);
      ASSERT_EQ(unit->getParameter(i, &value, nullptr, 0), TUNE_OK);
      // The EQ's centre stays 100 Hz under half the output rate.
      const float highest = row.kind == kParamEQ && i == 0 ? 0.5f * kEffectRate - 100.0f : p.max;
      EXPECT_NEAR(value, highest, 1e-4f);
    }
    EXPECT_EQ(unit->setParameter(0, std::nanf("")), TUNE_ERR_INVALID_FLOAT);
    EXPECT_EQ(unit->setParameter(static_cast<int>(row.parameters.size()), 0.0f), TUNE_ERR_INVALID_PARAM);
    EXPECT_EQ(unit->setParameter(-1, 0.0f), TUNE_ERR_INVALID_PARAM);
  }
}

TEST_F(EffectParametersTest, ValueTextsFollowEachParametersFormat) {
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
  };
  for (const auto& row : table) {
    SCOPED_TRACE(std::to_string(row.kind) + "/" + std::to_string(row.index));
    DSPI* unit = create(row.kind);
    ASSERT_NE(unit, nullptr);
    ASSERT_EQ(unit->setParameter(row.index, row.value), TUNE_OK);
    char text[16] = {};
    ASSERT_EQ(unit->getParameter(row.index, nullptr, text, sizeof text), TUNE_OK);
    EXPECT_STREQ(text, row.text);
  }
}

TEST_F(EffectParametersTest, TheFlangeReportsTheValueSetAndTheTextOfTheValueInUse) {
  DSPI* flange = create(kFlange);
  ASSERT_EQ(flange->setParameter(0, 0.8f), TUNE_OK);
  float value = 0;
  char text[16] = {};
  ASSERT_EQ(flange->getParameter(0, &value, text, sizeof text), TUNE_OK);
  EXPECT_FLOAT_EQ(value, 0.8f);
  EXPECT_STREQ(text, "45.0");
  process(flange, std::vector<float>(2 * 64, 0.0f), 2, 64);
  ASSERT_EQ(flange->getParameter(0, &value, text, sizeof text), TUNE_OK);
  EXPECT_STREQ(text, "80.0");
}

TEST_F(EffectParametersTest, TheIntegerAndFlagParametersAreStoredAsTheirKinds) {
  DSPI* oscillator = create(kOscillator);
  ASSERT_EQ(oscillator->setParameter(0, 2.7f), TUNE_OK);
  float value = 0;
  ASSERT_EQ(oscillator->getParameter(0, &value, nullptr, 0), TUNE_OK);
  EXPECT_EQ(value, 2.0f);
  DSPI* itEcho = create(kITEcho);
  ASSERT_EQ(itEcho->setParameter(4, 0.5f), TUNE_OK);
  ASSERT_EQ(itEcho->getParameter(4, &value, nullptr, 0), TUNE_OK);
  EXPECT_EQ(value, 1.0f);
  DSPI* echo = create(kEcho);
  ASSERT_EQ(echo->setParameter(2, 3.9f), TUNE_OK);
  ASSERT_EQ(echo->getParameter(2, &value, nullptr, 0), TUNE_OK);
  EXPECT_EQ(value, 3.0f);
}

}  // namespace
}  // namespace tunetest
