// Speaker modes, the order of the speakers by bearing and the pairs 3-D panning pans between.
#include <gtest/gtest.h>

#include <new>
#include <string>
#include <vector>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_system.h"

namespace {

using TUNE::SystemI;

class SpeakerTest : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(SystemI::create(&mSystem), TUNE_OK); }
  void TearDown() override { EXPECT_EQ(mSystem->release(), TUNE_OK); }

  std::vector<int> order() const {
    std::vector<int> ids;
    for (int i = 0; i < mSystem->mNumSpeakersOrdered; ++i)
      ids.push_back(mSystem->mSpeakerOrdered[i]->mSpeaker);
    return ids;
  }

  SystemI* mSystem = nullptr;
};

TEST_F(SpeakerTest, EachModeSetsItsOutputChannels) {
  const struct {
    int mode;
    int channels;
  } table[] = {{1, 1}, {2, 2}, {3, 4}, {4, 5}, {5, 6}, {6, 8}, {7, 2}, {0, 2}, {9, 2}};
  for (const auto& row : table) {
    ASSERT_EQ(mSystem->setSpeakerMode(TUNE::TUNE_SPEAKERMODE_STEREO), TUNE_OK);
    ASSERT_EQ(mSystem->setSpeakerMode(row.mode), TUNE_OK);
    EXPECT_EQ(mSystem->mOutputChannels, row.channels) << "mode " << row.mode;
    EXPECT_EQ(mSystem->mSpeakerMode, row.mode);
  }
}

TEST_F(SpeakerTest, PseudoAngleRunsRoundFromFrontLeft) {
  const struct {
    float x, y, angle;
  } table[] = {{0, 0, 0},  {-1, 1, 0}, {0, 1, 1},   {1, 1, 2}, {1, 0, 3},
               {1, -1, 4}, {0, -1, 5}, {-1, -1, 6}, {-1, 0, 7}};
  for (const auto& row : table)
    EXPECT_FLOAT_EQ(SystemI::pseudoAngle(row.x, row.y), row.angle) << row.x << "," << row.y;
}

TEST_F(SpeakerTest, QuadOrdersFourSpeakersAndEveryPairIsValid) {
  ASSERT_EQ(mSystem->setSpeakerMode(TUNE::TUNE_SPEAKERMODE_QUAD), TUNE_OK);
  EXPECT_EQ(order(), (std::vector<int>{TUNE::TUNE_SPEAKER_FRONT_LEFT, TUNE::TUNE_SPEAKER_FRONT_RIGHT,
                                       TUNE::TUNE_SPEAKER_BACK_RIGHT, TUNE::TUNE_SPEAKER_BACK_LEFT}));
  const float angles[] = {0, 2, 4, 6};
  for (int i = 0; i < 4; ++i) {
    EXPECT_FLOAT_EQ(mSystem->mSpeakerOrdered[i]->mAngle, angles[i]);
    EXPECT_TRUE(mSystem->mSpeakerOrdered[i]->mPairValid) << i;
    EXPECT_EQ(mSystem->mSpeakerOrdered[i]->mPairOrientation, -1.0f) << i;
  }
}

TEST_F(SpeakerTest, StereoSpeakersAreOppositeSoNeitherPairIsValid) {
  ASSERT_EQ(mSystem->setSpeakerMode(TUNE::TUNE_SPEAKERMODE_STEREO), TUNE_OK);
  EXPECT_EQ(order(), (std::vector<int>{TUNE::TUNE_SPEAKER_FRONT_RIGHT, TUNE::TUNE_SPEAKER_FRONT_LEFT}));
  EXPECT_FLOAT_EQ(mSystem->mSpeakerOrdered[0]->mAngle, 3);
  EXPECT_FLOAT_EQ(mSystem->mSpeakerOrdered[1]->mAngle, 7);
  EXPECT_FALSE(mSystem->mSpeakerOrdered[0]->mPairValid);
  EXPECT_FALSE(mSystem->mSpeakerOrdered[1]->mPairValid);
}

// A gap is a step of more than half a turn from a speaker to the next, going round. Two speakers
// exactly opposite each other are half a turn apart both ways, and rewriting them would not show;
// a speaker at the centre (angle 0, no direction) beside one at angle 4 shows whether the rule
// takes 4 as a gap: the centre's direction is rewritten only for a step past 4, counted forward
// (angle 4.1) or round past the end (angle 3.9, a step of 4.1 back to 0).
TEST_F(SpeakerTest, AGapIsAStepOfMoreThanHalfATurn) {
  const struct {
    float x, y;      // of the front right; the front left stands at the centre
    bool rewritten;  // the centre speaker's direction becomes the opposite of the other's
  } table[] = {{1.0f, -1.0f, false}, {0.9f, -1.0f, true}, {1.0f, -0.9f, true}};
  ASSERT_EQ(mSystem->setSpeakerMode(TUNE::TUNE_SPEAKERMODE_STEREO), TUNE_OK);
  for (const auto& row : table) {
    SCOPED_TRACE(std::to_string(row.x) + "," + std::to_string(row.y));
    // The centre last: a gap rewritten by the ordering before leaves its new angle in the record.
    ASSERT_EQ(mSystem->setSpeakerPosition(TUNE::TUNE_SPEAKER_FRONT_RIGHT, row.x, row.y, true), TUNE_OK);
    ASSERT_EQ(mSystem->setSpeakerPosition(TUNE::TUNE_SPEAKER_FRONT_LEFT, 0, 0, true), TUNE_OK);
    ASSERT_EQ(order(), (std::vector<int>{TUNE::TUNE_SPEAKER_FRONT_LEFT, TUNE::TUNE_SPEAKER_FRONT_RIGHT}));
    const TUNE::TUNE_SPEAKERCONFIG& centre = *mSystem->mSpeakerOrdered[0];
    const TUNE::TUNE_SPEAKERCONFIG& other = *mSystem->mSpeakerOrdered[1];
    if (row.rewritten) {
      EXPECT_FLOAT_EQ(centre.mDirection[0], -other.mDirection[0]);
      EXPECT_FLOAT_EQ(centre.mDirection[2], -other.mDirection[2]);
    } else {
      EXPECT_EQ(centre.mDirection[0], 0.0f);
      EXPECT_EQ(centre.mDirection[2], 0.0f);
    }
  }
}

TEST_F(SpeakerTest, SurroundLeavesOutTheLowFrequencySpeaker) {
  ASSERT_EQ(mSystem->setSpeakerMode(TUNE::TUNE_SPEAKERMODE_5POINT1), TUNE_OK);
  EXPECT_EQ(order(), (std::vector<int>{TUNE::TUNE_SPEAKER_FRONT_LEFT, TUNE::TUNE_SPEAKER_FRONT_CENTER,
                                       TUNE::TUNE_SPEAKER_FRONT_RIGHT, TUNE::TUNE_SPEAKER_BACK_RIGHT,
                                       TUNE::TUNE_SPEAKER_BACK_LEFT}));
  // An inactive speaker drops out of the order; an unknown id is refused.
  ASSERT_EQ(mSystem->setSpeakerPosition(TUNE::TUNE_SPEAKER_FRONT_CENTER, 0, 1, false), TUNE_OK);
  EXPECT_EQ(mSystem->mNumSpeakersOrdered, 4);
  EXPECT_EQ(mSystem->setSpeakerPosition(8, 0, 1, true), TUNE_ERR_INVALID_PARAM);
}

}  // namespace
