// Channel groups and the reverb object as far as the system builds them at init.
#include <gtest/gtest.h>

#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_output.h"
#include "sound/core/tune_reverbi.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dspi.h"

namespace {

using namespace TUNE;

// Gives the tests below a freshly initialised system and releases it afterwards, so groups and
// reverb settings of one test can't reach the next.
class InitialisedSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Assertions that fail here keep the test body from running on a half-built system. The output
    // is chosen before init.
    ASSERT_EQ(SystemI::create(&mSystem), TUNE_OK);
    ASSERT_EQ(mSystem->setOutput(TUNE_OUTPUTTYPE_NOSOUND_NRT), TUNE_OK);
    ASSERT_EQ(mSystem->init(4, TUNE_INIT_STREAMS_IN_UPDATE, nullptr), TUNE_OK);
  }
  void TearDown() override { EXPECT_EQ(mSystem->release(), TUNE_OK); }

  SystemI* mSystem = nullptr;
};

TEST_F(InitialisedSystemTest, GroupVolumeAndPauseApplyDownTheTree) {
  ChannelGroupI* parent = nullptr;
  ChannelGroupI* child = nullptr;
  ASSERT_EQ(mSystem->createChannelGroup("Music", &parent), TUNE_OK);
  ASSERT_EQ(mSystem->createChannelGroup("voices", &child), TUNE_OK);
  // Creating a group named "Music" also registers it with the output; creating "voices" afterwards
  // must not displace it.
  EXPECT_EQ(mSystem->mOutput->mMusicChannelGroup, parent);
  EXPECT_STREQ(parent->mDSPHead->mDescription.name, "ChannelGroup:Music");
  ASSERT_EQ(mSystem->mMasterChannelGroup->addGroup(parent), TUNE_OK);
  ASSERT_EQ(parent->addGroup(child), TUNE_OK);

  ASSERT_EQ(parent->setVolume(0.5f), TUNE_OK);
  ASSERT_EQ(child->setVolume(0.5f), TUNE_OK);
  // The real volume multiplies a group's own volume by its parent's: 0.5 * 0.5 = 0.25.
  EXPECT_FLOAT_EQ(child->mRealVolume, 0.25f);
  // A negative volume is accepted and stored as 0, not refused.
  ASSERT_EQ(parent->setVolume(-3.0f), TUNE_OK);
  EXPECT_EQ(parent->mVolume, 0.0f);

  // A child paused by itself stays paused when its parent is resumed.
  ASSERT_EQ(child->setPaused(true, true), TUNE_OK);
  // The call starts two levels above the child, so both pause and resume have to travel through
  // the parent.
  ASSERT_EQ(mSystem->mMasterChannelGroup->handle()->setPaused(true), TUNE_OK);
  ASSERT_EQ(mSystem->mMasterChannelGroup->handle()->setPaused(false), TUNE_OK);
  bool paused = false;
  EXPECT_EQ(child->handle()->getPaused(&paused), TUNE_OK);
  EXPECT_TRUE(paused);
  EXPECT_EQ(child->handle()->getPaused(nullptr), TUNE_ERR_INVALID_PARAM);

  // Releasing a group hands its children to the master group.
  ASSERT_EQ(parent->handle()->release(), TUNE_OK);
  // From here on the parent pointer is stale; only the child is looked at. The output must drop
  // its own pointer to the group too, or it would keep a dangling one.
  EXPECT_EQ(child->mParent, mSystem->mMasterChannelGroup);
  EXPECT_EQ(mSystem->mOutput->mMusicChannelGroup, nullptr);
  EXPECT_EQ(child->handle()->release(), TUNE_OK);
  EXPECT_EQ(mSystem->update(), TUNE_OK);
}

TEST_F(InitialisedSystemTest, ReverbPropertiesAreClampedAndStoredByInstance) {
  EXPECT_EQ(mSystem->mReverbGlobal.mInstance[0].mProperties.Environment, -1);
  TUNE_REVERB_PROPERTIES properties = reverbPresetOff();
  properties.DecayTime = 30.0f;
  properties.Room = 500;
  properties.Reflections = 1500;
  // An instance past the last is refused before any clamping.
  properties.Instance = 5;
  EXPECT_EQ(mSystem->mReverbGlobal.setProperties(&properties), TUNE_ERR_REVERB_INSTANCE);
  properties.Instance = 3;
  ASSERT_EQ(mSystem->mReverbGlobal.setProperties(&properties), TUNE_OK);
  TUNE_REVERB_PROPERTIES stored{};
  // Instance is an input here: it picks the slot to read, so it has to be set before the call.
  stored.Instance = 3;
  ASSERT_EQ(mSystem->mReverbGlobal.getProperties(&stored), TUNE_OK);
  // Three values were out of range and came back at their upper limits: 30 to 20, 500 to 0 and
  // 1500 to 1000.
  EXPECT_EQ(stored.DecayTime, 20.0f);
  EXPECT_EQ(stored.Room, 0);
  EXPECT_EQ(stored.Reflections, 1000);
  EXPECT_EQ(stored.Instance, 3);
  // Valid instances are 0 to 3, so 4 is the first one refused.
  stored.Instance = 4;
  EXPECT_EQ(mSystem->mReverbGlobal.getProperties(&stored), TUNE_ERR_REVERB_INSTANCE);

  properties.Instance = 4;
  EXPECT_EQ(mSystem->setReverbProperties(&properties, false), TUNE_ERR_REVERB_INSTANCE);
  // Switched on, the reverb gets its effect unit.
  properties.Instance = 1;
  properties.Environment = 3;
  // The properties still hold the excessive decay, room and reflections from above, which must not
  // make the call fail.
  EXPECT_EQ(mSystem->setReverbProperties(&properties, true), TUNE_OK);
  EXPECT_EQ(mSystem->mReverbGlobal.mInstance[1].mProperties.Environment, 3);
  ASSERT_NE(mSystem->mReverbGlobal.mInstance[1].mDSP, nullptr);
  EXPECT_STREQ(mSystem->mReverbGlobal.mInstance[1].mDSP->mDescription.name, "SFX Reverb");
  EXPECT_EQ(mSystem->setAmbientPreset(nullptr), TUNE_ERR_INVALID_PARAM);
  EXPECT_FALSE(mSystem->mAmbientReverbActive);
}

}  // namespace
