// The unit base: description take-over, parameters, defaults, peaks and queued requests.
#include "sound/dsp/tune_dspi.h"

#include <cstring>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_connection.h"
#include "tests/sound/dsp/dsp_test_units.h"

namespace TUNE::test {
namespace {

// The starting values, no calls and index -1, show when the callback has not run.
struct ParameterLog {
  int calls = 0;
  int index = -1;
  float value = 0.0f;
};

// Finds the log through plugindata, which makeEffect() must have set. It stores the value as it
// arrives, so the tests see what setParameter() made of it.
int recordParameter(TUNE_DSP_STATE* state, int index, float value) {
  auto* log = static_cast<ParameterLog*>(state->plugindata);
  ++log->calls;
  log->index = index;
  log->value = value;
  return 0;
}

int longParameterText(TUNE_DSP_STATE*, int, float* value, char* text) {
  *value = 0.25f;
  // Writes 27 bytes with the terminator and knows no size, so any cut seen by a test is made by
  // getParameter().
  std::strcpy(text, "abcdefghijklmnopqrstuvwxyz");
  return 0;
}

// The second range starts at 10, so a clamp to 0..1 or to the first entry's range would show. Its
// null description checks that the help text comes back empty.
const TUNE_DSP_PARAMETERDESC kParameters[] = {
    {0.0f, 1.0f, 0.5f, "Dry mix", "%", "Dry mix.  0.0 to 1.0.  Default = 0.5"},
    {10.0f, 100.0f, 20.0f, "Delay", "ms", nullptr},
};

class DSPUnitTest : public DSPGraphTest {
 protected:
  // The callbacks read state->plugindata, so the log is attached before a test sets a parameter.
  // The count of 2 must match kParameters.
  DSPFilter* makeEffect() {
    TUNE_DSP_DESCRIPTION_EX description = plainDescription();
    description.numparameters = 2;
    description.paramdesc = kParameters;
    description.setparameter = recordParameter;
    description.getparameter = longParameterText;
    DSPFilter* unit = makeUnit(description);
    unit->mState.plugindata = &mLog;
    return unit;
  }
  ParameterLog mLog;
};

// A unit that has been given neither a description nor a system already holds these values.
TEST_F(DSPUnitTest, ConstructorDefaults) {
  DSPFilter unit;
  EXPECT_EQ(unit.mIndex, -1);
  EXPECT_EQ(unit.mTreeLevel, -1);
  EXPECT_EQ(unit.mDefaultVolume, 1.0f);
  EXPECT_EQ(unit.mDefaultFrequency, 44100.0f);
  EXPECT_EQ(unit.mDefaultPan, 0.0f);
  EXPECT_EQ(unit.mDefaultPriority, 128);
  EXPECT_EQ(unit.mFlags.load(), 0u);
  EXPECT_TRUE(unit.mInputHead.isEmpty());
  EXPECT_EQ(unit.mBuffer, nullptr);
}

TEST_F(DSPUnitTest, DescriptionChecksByCategory) {
  struct Case {
    int category, channels, result;
  };
  // The channel limit depends on the category: category 0 takes 8 channels but not 9, category 6
  // takes 99, and category 8 takes 0 but not 2. A count of 0 is refused for categories 1 and 9.
  const Case cases[] = {{0, 8, 0},
                        {0, 9, TUNE_ERR_TOOMANYCHANNELS},
                        {1, 0, TUNE_ERR_INVALID_PARAM},
                        {2, 2, 0},
                        {6, 99, 0},
                        {8, 0, 0},
                        {8, 2, TUNE_ERR_INVALID_PARAM},
                        {9, 0, TUNE_ERR_INVALID_PARAM},
                        {0, -1, TUNE_ERR_INVALID_PARAM}};
  DSPFilter* unit = makeUnit(plainDescription());
  for (const Case& c : cases) {
    TUNE_DSP_DESCRIPTION_EX description = plainDescription(c.category);
    description.channels = c.channels;
    // Set anew for every case, so that the checks below prove that setDescription() cleared both
    // flags.
    unit->setFlags(kDSPFlagActive | kDSPFlagInserted);
    EXPECT_EQ(unit->setDescription(&description), c.result) << c.category << "/" << c.channels;
    if (c.result == 0) {
      EXPECT_FALSE(unit->hasFlags(kDSPFlagActive));
      EXPECT_FALSE(unit->hasFlags(kDSPFlagInserted));
      EXPECT_EQ(unit->mState.speakermask, 0xFFFFFFFFu);
    }
  }
  EXPECT_EQ(unit->setDescription(nullptr), TUNE_ERR_INVALID_PARAM);
}

// A bad index is refused before the callback runs, so the log stays at 0 calls. A good one is
// clamped to its range: -3 arrives as 0, 500 as 100, and 42 unchanged. Without callbacks the
// answer is TUNE_ERR_UNSUPPORTED, not an index error.
TEST_F(DSPUnitTest, SetParameterChecksIndexAndClamps) {
  DSPFilter* unit = makeEffect();
  EXPECT_EQ(unit->setParameter(2, 0.5f), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(unit->setParameter(-1, 0.5f), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mLog.calls, 0);
  unit->setParameter(0, -3.0f);
  EXPECT_EQ(mLog.value, 0.0f);
  unit->setParameter(1, 500.0f);
  EXPECT_EQ(mLog.value, 100.0f);
  EXPECT_EQ(mLog.index, 1);
  unit->setParameter(1, 42.0f);
  EXPECT_EQ(mLog.value, 42.0f);
  DSPFilter* bare = makeUnit(plainDescription());
  EXPECT_EQ(bare->setParameter(0, 1.0f), TUNE_ERR_UNSUPPORTED);
  EXPECT_EQ(bare->reset(), TUNE_ERR_UNSUPPORTED);
}

// The text is cut to the smaller of 16 bytes and the caller's size, terminator included: size 40
// yields 15 letters and size 4 yields 3. A null value pointer is accepted.
TEST_F(DSPUnitTest, GetParameterCopiesAtMostSixteenBytes) {
  DSPFilter* unit = makeEffect();
  char text[40];
  float value = 0.0f;
  ASSERT_EQ(unit->getParameter(0, &value, text, 40), 0);
  EXPECT_EQ(value, 0.25f);
  EXPECT_STREQ(text, "abcdefghijklmno");
  ASSERT_EQ(unit->getParameter(0, nullptr, text, 4), 0);
  EXPECT_STREQ(text, "abc");
  EXPECT_EQ(unit->getParameter(2, &value, text, 40), TUNE_ERR_INVALID_PARAM);
}

TEST_F(DSPUnitTest, ParameterInfo) {
  DSPFilter* unit = makeEffect();
  char name[16], label[16], help[64];
  float min = 0, max = 0;
  ASSERT_EQ(unit->getParameterInfo(0, name, label, help, 8, &min, &max), 0);
  // The size of 8 holds "Dry mix" and its terminator, so the help text stops before its first full
  // stop.
  EXPECT_STREQ(name, "Dry mix");
  EXPECT_STREQ(label, "%");
  EXPECT_STREQ(help, "Dry mix");
  EXPECT_EQ(max, 1.0f);
  ASSERT_EQ(unit->getParameterInfo(1, nullptr, nullptr, help, 64, nullptr, nullptr), 0);
  EXPECT_STREQ(help, "");
  EXPECT_EQ(unit->getParameterInfo(2, name, label, help, 64, &min, &max), TUNE_ERR_INVALID_PARAM);
}

// Volume is held to 0..1, pan to -1..1 and priority to 0..256, and both ends of each are tried.
// getDefaults() skips a null pointer.
TEST_F(DSPUnitTest, SetDefaultsClamps) {
  DSPFilter* unit = makeUnit(plainDescription());
  unit->setDefaults(22050.0f, -0.5f, 2.0f, 300);
  float frequency, volume, pan;
  int priority;
  unit->getDefaults(&frequency, &volume, &pan, &priority);
  EXPECT_EQ(frequency, 22050.0f);
  EXPECT_EQ(volume, 0.0f);
  EXPECT_EQ(pan, 1.0f);
  EXPECT_EQ(priority, 256);
  unit->setDefaults(1.0f, 1.5f, -3.0f, -4);
  unit->getDefaults(nullptr, &volume, &pan, &priority);
  EXPECT_EQ(volume, 1.0f);
  EXPECT_EQ(pan, -1.0f);
  EXPECT_EQ(priority, 0);
}

// Up to full scale the code is about half the attenuation in decibels: 0.1 is 20 dB down and gives
// 10, 0.01 gives 20. It starts at 1 for a peak of 1.0 and stops at 30, which 1e-4 reaches though
// half of its 80 dB is 40. Peaks above 1 give 31, and very small ones give 0.
TEST(DSPPeaks, CodeTable) {
  struct Case {
    float peak;
    int code;
  };
  const Case cases[] = {{1.0f, 1},  {0.5f, 3},   {1e-5f, 0},  {2e-5f, 0}, {1.5f, 31},
                        {0.1f, 10}, {0.01f, 20}, {1e-4f, 30}, {0.9f, 1},  {0.0f, 0}};
  for (const Case& c : cases) EXPECT_EQ(DSPI::peakCode(c.peak), c.code) << c.peak;
}

TEST(DSPPeaks, PacksSixteenChannels) {
  DSPFilter unit;
  constexpr int kChannels = 16;
  float frame[2][kChannels];
  const float peaks[kChannels] = {1.0f,  0.5f,  0.0f, 1.5f, 0.1f,   0.01f, 1e-4f, 0.9f,
                                  0.25f, 0.05f, 2.0f, 0.0f, 0.001f, 0.7f,  0.3f,  1.0f};
  // The second frame is twice as loud and its odd channels are negative, so the right codes need
  // the largest absolute value over both frames.
  for (int c = 0; c < kChannels; ++c) {
    frame[0][c] = peaks[c] / 2;
    frame[1][c] = (c % 2) ? -peaks[c] : peaks[c];
  }
  unit.calculatePeaks(&frame[0][0], 2, kChannels);
  EXPECT_EQ(unit.mNumPeakChannels, kChannels);
  for (int c = 0; c < kChannels; ++c) EXPECT_EQ(unit.getPeak(c), DSPI::peakCode(peaks[c])) << c;

  DSPFilter target;
  // Interleaved, so channel 0 peaks at 1.0 and channel 1 at 0.5. With a fourth argument the codes
  // go to that unit.
  const float stereo[] = {0.1f, 0.25f, -1.0f, -0.5f};
  unit.calculatePeaks(stereo, 2, 2, &target);
  EXPECT_EQ(target.getPeak(0), 1);
  EXPECT_EQ(target.getPeak(1), 3);
  // Without a buffer the unit's peak channel count falls back to 0.
  unit.calculatePeaks(nullptr, 2, 2);
  EXPECT_EQ(unit.mNumPeakChannels, 0);
}

TEST_F(DSPUnitTest, QueuedRequestsMarkUnitsAtOnce) {
  DSPFilter* root = makeRoot();
  DSPFilter* effect = makeUnit(plainDescription());
  DSPFilter* source = makeGenerator({1.0f});
  // With both flags false there is nothing to cut, so no request is queued.
  EXPECT_EQ(root->disconnectAll(false, false), 0);
  EXPECT_EQ(mGraph.pendingRequestCount(), 0);

  ASSERT_EQ(root->addInput(source, nullptr), 0);
  // The flag on the effect changes at once, while the connection waits: the root still has no
  // inputs until the flush, which yields root, effect, source in a chain.
  ASSERT_EQ(root->insertInputBetween(effect, 0, false, nullptr), 0);
  EXPECT_TRUE(effect->hasFlags(kDSPFlagInserted));
  EXPECT_EQ(root->mNumInputs, 0);
  mGraph.flushDSPConnectionRequests(true);
  EXPECT_TRUE(effect->hasFlags(kDSPFlagActive));
  DSPI* input = nullptr;
  ASSERT_EQ(root->getInput(0, &input, nullptr, true), 0);
  EXPECT_EQ(input, effect);
  ASSERT_EQ(effect->getInput(0, &input, nullptr, true), 0);
  EXPECT_EQ(input, source);

  // Marks the effect as pending until the queued request has run. Asking for the outputs with true
  // runs it first, so the count is already 0.
  ASSERT_EQ(effect->disconnectAll(false, true), 0);
  EXPECT_TRUE(effect->hasFlags(kDSPFlagPending));
  int outputs = -1;
  ASSERT_EQ(effect->getNumOutputs(&outputs, true), 0);  // runs the requests that concern it
  EXPECT_EQ(outputs, 0);
  EXPECT_FALSE(effect->hasFlags(kDSPFlagPending));
}

TEST_F(DSPUnitTest, ConnectionRulesAreCheckedWhenQueued) {
  DSPFilter* card = makeUnit(plainDescription(kDSPCategorySoundCard));
  DSPFilter* resampler = makeUnit(plainDescription(kDSPCategoryResampler));
  DSPFilter* unit = makeUnit(plainDescription());
  DSPFilter* other = makeUnit(plainDescription());
  EXPECT_EQ(unit->addInput(card, nullptr), TUNE_ERR_DSP_CONNECTION);
  EXPECT_EQ(unit->addInput(nullptr, nullptr), TUNE_ERR_INVALID_PARAM);
  // Connects without the queue, so `unit` already has an output when the resampler is asked to
  // take it, and that request is refused.
  ASSERT_EQ(other->addInputInternal(unit, true, nullptr, nullptr, false), 0);
  EXPECT_EQ(resampler->addInput(unit, nullptr), TUNE_ERR_DSP_CONNECTION);
  // A bare unit has no system and so no queue to put the request in.
  DSPFilter orphan;
  EXPECT_EQ(orphan.addInput(unit, nullptr), TUNE_ERR_UNINITIALIZED);
}

// A level source hands its volume and levels to the new connection.
TEST_F(DSPUnitTest, QueuedAddCopiesALevelSource) {
  DSPFilter* root = makeRoot();
  DSPFilter* first = makeGenerator({1.0f});
  DSPFilter* second = makeGenerator({1.0f});
  DSPConnectionI* source = nullptr;
  // The connection is handed back before the request has run, so its mix can be set already. The
  // second add copies that volume of 0.5 at once, and the flush then completes both connections.
  ASSERT_EQ(root->addInputQueued(first, true, nullptr, &source), 0);
  source->setMix(0.5f);
  DSPConnectionI* copy = nullptr;
  ASSERT_EQ(root->addInputQueued(second, true, source, &copy), 0);
  EXPECT_EQ(copy->mVolume, 0.5f);
  mGraph.flushDSPConnectionRequests(true);
  EXPECT_EQ(root->mNumInputs, 2);
  EXPECT_EQ(copy->mInputUnit, second);
}

}  // namespace
}  // namespace TUNE::test
