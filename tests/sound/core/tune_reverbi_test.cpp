// Reverb objects beyond start-up: instance units, per-channel send records, 3-D zone weights,
// blending of property records, and the rule that only changed properties reach the unit.
#include "sound/core/tune_reverbi.h"

#include <gtest/gtest.h>

#include <cmath>

#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dsp_effect.h"
#include "sound/dsp/tune_dsp_sfxreverb.h"
#include "sound/dsp/tune_dspi.h"

namespace {

using namespace TUNE;

// Each test gets its own initialised system and one reverb bound to it. The tests call the reverb
// directly and then read its public records, or the system's queue of DSP requests, to see what a
// call did.
class ReverbObjectTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(SystemI::create(&mSystem), TUNE_OK);
    ASSERT_EQ(mSystem->setOutput(TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
    ASSERT_EQ(mSystem->init(4, TUNE_INIT_STREAMS_IN_UPDATE, nullptr), TUNE_OK);
    ASSERT_EQ(mReverb.init(mSystem, true, nullptr), TUNE_OK);
  }
  void TearDown() override {
    // The reverb goes first because it was initialised with the system that the next line
    // releases.
    mReverb.release(false);
    EXPECT_EQ(mSystem->release(), TUNE_OK);
  }

  SystemI* mSystem = nullptr;
  // Held by value, so it exists before any system does; init and release mark the span in which it
  // can be used.
  ReverbI mReverb;
};

TEST_F(ReverbObjectTest, AnInstanceUnitIsTheSfxReverbWithItsDryLevelOff) {
  EXPECT_EQ(mReverb.createInstanceUnit(4), TUNE_ERR_REVERB_INSTANCE);
  ASSERT_EQ(mReverb.createInstanceUnit(2), TUNE_OK);
  DSPI* unit = mReverb.mInstance[2].mDSP;
  ASSERT_NE(unit, nullptr);
  EXPECT_STREQ(unit->mDescription.name, "SFX Reverb");
  float dry = 0.0f;
  ASSERT_EQ(unit->getParameter(0, &dry, nullptr, 0), TUNE_OK);
  EXPECT_EQ(dry, -10000.0f);
  ASSERT_NE(mReverb.mInstance[2].mChannelProperties, nullptr);
  // The upper four flag bits name the instance as 16 << index, so instance 2 gives 0x40.
  EXPECT_EQ(mReverb.mInstance[2].mChannelProperties[0].Flags & 0xF0u, 16u << 2);
  // A second call keeps the same unit.
  ASSERT_EQ(mReverb.createInstanceUnit(2), TUNE_OK);
  EXPECT_EQ(mReverb.mInstance[2].mDSP, unit);
}

TEST_F(ReverbObjectTest, AnUnchangedPropertySetSendsNoParameters) {
  ASSERT_EQ(mReverb.createInstanceUnit(0), TUNE_OK);
  DSPGraph* graph = mSystem;
  // Creating the unit may leave requests queued; emptying the queue first makes the later count
  // cover setProperties alone.
  ASSERT_EQ(mSystem->flushDSPConnectionRequests(true), TUNE_OK);
  TUNE_REVERB_PROPERTIES properties = reverbPresetOff();
  properties.Room = -1000;
  properties.DecayTime = 2.5f;
  ASSERT_EQ(mReverb.setProperties(&properties), TUNE_OK);
  // Room and decay time differ from the stored record: two parameter requests.
  EXPECT_EQ(graph->pendingRequestCount(), 2);
  // Flushing applies the two requests. Without it they would still be counted after the second
  // call, and the unit's state would not yet hold the new values.
  ASSERT_EQ(mSystem->flushDSPConnectionRequests(true), TUNE_OK);
  ASSERT_EQ(mReverb.setProperties(&properties), TUNE_OK);
  EXPECT_EQ(graph->pendingRequestCount(), 0);
  // The effect's state lies at a fixed offset from the start of its unit, so the values are read
  // where the effect itself keeps them.
  auto* state = reinterpret_cast<DSPSfxReverbState*>(reinterpret_cast<char*>(mReverb.mInstance[0].mDSP) +
                                                     TUNE::effect::stateOffset<DSPSfxReverbState>());
  EXPECT_EQ(state->mProps->Room, -1000);
  EXPECT_FLOAT_EQ(state->mProps->DecayTime, 2.5f);
}

// Weight falls linearly from 1 at the minimum distance to 0 at the maximum. With the zone at 10
// and distances 2 and 6, a listener at 5 is 5 away: (6 - 5) / (6 - 2) = 0.25. Between the limits
// gain is 10^(-3 * (1 - weight)), here 10^-2.25, but at the maximum it is exactly 0, not 10^-3.
TEST_F(ReverbObjectTest, ZonesWeighByDistance) {
  const float position[3] = {10.0f, 0.0f, 0.0f};
  ASSERT_EQ(mReverb.set3DAttributes(position, 2.0f, 6.0f), TUNE_OK);
  const struct {
    float x;
    float gain;
    float weight;
  } table[] = {{10.0f, 1.0f, 1.0f}, {8.0f, 1.0f, 1.0f},  {6.0f, std::pow(10.0f, -1.5f), 0.5f},
               {4.0f, 0.0f, 0.0f},  {0.0f, 0.0f, 0.0f}, {5.0f, std::pow(10.0f, -2.25f), 0.25f}};
  for (const auto& row : table) {
    SCOPED_TRACE(row.x);
    const float listener[3] = {row.x, 0.0f, 0.0f};
    const ReverbZoneWeight w = mReverb.zoneWeight(listener);
    EXPECT_NEAR(w.gain, row.gain, 1e-6f);
    EXPECT_NEAR(w.weight, row.weight, 1e-6f);
  }
  // Initialised with false and given no position, this reverb counts fully even for a listener
  // 1000 units away.
  ReverbI flat;
  ASSERT_EQ(flat.init(mSystem, false, nullptr), TUNE_OK);
  const float far[3] = {1000.0f, 0.0f, 0.0f};
  EXPECT_EQ(flat.zoneWeight(far).gain, 1.0f);
  EXPECT_EQ(flat.zoneWeight(far).weight, 1.0f);
  flat.release(false);
}

TEST_F(ReverbObjectTest, BlendingTwoZonesMeetsInTheMiddle) {
  TUNE_REVERB_PROPERTIES a = reverbPresetOff();
  TUNE_REVERB_PROPERTIES b = reverbPresetOff();
  a.Room = -1000;
  b.Room = -1000;
  a.Reverb = 0;
  // Levels are averaged as exp(level / 500), not as plain numbers, so the louder zone dominates: 0
  // and -10000 blend to about -346 instead of -5000.
  b.Reverb = -10000;
  a.DecayTime = 1.0f;
  b.DecayTime = 3.0f;
  a.HFReference = 1000.0f;
  b.HFReference = 4000.0f;
  ReverbBlend blend;
  blend.add(a, 0.5f);
  blend.add(b, 0.5f);
  TUNE_REVERB_PROPERTIES out{};
  blend.result(1.0f, &out);
  // Equal levels come back as the integer part of 0.5 + 500 ln(...): -999.5 gives -999.
  EXPECT_EQ(out.Room, -999);
  EXPECT_NEAR(out.DecayTime, 2.0f, 1e-6f);
  EXPECT_NEAR(out.HFReference, 2000.0f, 0.1f);  // geometric mean
  // exp(0) and exp(-20) averaged: about 500 ln(0.5) = -346.
  EXPECT_EQ(out.Reverb, static_cast<int>(0.5 + 500.0 * std::log(0.5 * (1.0 + std::exp(-20.0)))));
  // A blend with nothing added still writes its result: Room goes from the -999 left above to
  // -10000.
  ReverbBlend empty;
  empty.result(1.0f, &out);
  EXPECT_EQ(out.Room, -10000);
}

TEST_F(ReverbObjectTest, ChannelRecordsKeepTheirInstanceBitAndConnection) {
  TUNE_REVERB_CHANNELPROPERTIES record{};
  record.Room = -500;
  record.Flags = 0xFFu;
  EXPECT_EQ(mReverb.setChannelProperties(1, 0, &record, nullptr), TUNE_ERR_REVERB_INSTANCE);  // no array yet
  // The channel limit itself is the first index refused.
  EXPECT_EQ(mReverb.setChannelProperties(0, mSystem->mMaxSoftwareChannels, &record, nullptr), TUNE_ERR_INVALID_PARAM);
  // A made-up address that is only stored and compared; it must never be dereferenced.
  auto* connection = reinterpret_cast<DSPConnectionI*>(0x10);
  ASSERT_EQ(mReverb.setChannelProperties(0, 3, &record, connection), TUNE_OK);
  TUNE_REVERB_CHANNELPROPERTIES out{};
  DSPConnectionI* got = nullptr;
  ASSERT_EQ(mReverb.getChannelProperties(0, 3, &out, &got), TUNE_OK);
  EXPECT_EQ(out.Room, -500);
  // The caller's upper four bits are replaced by the instance's own: 0xFF keeps its low 0x0F and
  // gains 0x10 for instance 0.
  EXPECT_EQ(out.Flags, 0x1Fu);
  EXPECT_EQ(got, connection);
  // A nonzero value, so that the 0 read after the reset shows that resetChannel clears it too.
  ASSERT_EQ(mReverb.setChannelExtra(0, 3, 42), TUNE_OK);
  ASSERT_EQ(mReverb.resetChannel(0, 3), TUNE_OK);
  ASSERT_EQ(mReverb.getChannelProperties(0, 3, &out, &got), TUNE_OK);
  EXPECT_EQ(out.Room, 0);
  EXPECT_EQ(out.ObstructionLFRatio, 0.25f);
  EXPECT_EQ(got, nullptr);
  int extra = -1;
  ASSERT_EQ(mReverb.getChannelExtra(0, 3, &extra), TUNE_OK);
  EXPECT_EQ(extra, 0);
}

}  // namespace
