/*
 * Checks the speaker matrix that DSPI::calculateSpeakerLevels() builds from eight speaker levels,
 * a mode, an input count and a layout. A table of cases feeds one parameterised test body, which
 * fills a buffer with a marker value, makes the call, then compares the reported column count and
 * the matrix entry by entry. Small builders of Levels keep the table short. A combination without
 * a matrix still returns 0; it shows as a column count of 0 and an untouched first entry.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "sound/dsp/tune_dspi.h"

namespace TUNE::test {
namespace {

// The member order matters: distinct() fills the struct by position. The zero defaults let only()
// and fronts() leave the other speakers silent.
struct Levels {
  float fl = 0, fr = 0, c = 0, lfe = 0, bl = 0, br = 0, sl = 0, sr = 0;
};

struct SpeakerCase {
  const char* name;
  Levels levels;
  int mode, inputs, layout;
  int columns;                  // reported column count
  // Row r, input i stands at r * inputs + i: with 8 inputs, entry 6 is row 0, input 6.
  std::vector<float> expected;  // the whole matrix, rows x inputs; empty when nothing is written
};

class SpeakerLevelsTest : public ::testing::TestWithParam<SpeakerCase> {};

TEST_P(SpeakerLevelsTest, BuildsTheMatrix) {
  const SpeakerCase& c = GetParam();
  // No case expects -9, so an entry the call skipped shows up. The largest case needs 8 x 6 = 48
  // of these 128 floats.
  std::vector<float> matrix(8 * 16, -9.0f);
  int columns = -1;
  const Levels& l = c.levels;
  ASSERT_EQ(DSPI::calculateSpeakerLevels(l.fl, l.fr, l.c, l.lfe, l.bl, l.br, l.sl, l.sr, c.mode, c.inputs,
                                         c.layout, matrix.data(), &columns),
            0);
  EXPECT_EQ(columns, c.columns);
  if (c.expected.empty()) {
    EXPECT_EQ(matrix[0], -9.0f) << "nothing is written";
    return;
  }
  for (size_t i = 0; i < c.expected.size(); ++i)
    EXPECT_NEAR(matrix[i], c.expected[i], 1e-6f) << "entry " << i;
}

// About 0.70711. The literal 0.707 in StereoCentredThree differs by 1e-4, far beyond the 1e-6
// tolerance, so the two cannot be swapped.
const float kHalf = std::sqrt(0.5f);

// Takes a pointer to member, so a case can name the one speaker that sounds; a non-zero matrix
// entry then comes from that level.
Levels only(float Levels::*field, float value = 1.0f) {
  Levels l;
  l.*field = value;
  return l;
}

Levels fronts() {
  Levels l;
  l.fl = l.fr = 1.0f;
  return l;
}

// A different level for every speaker, so that each entry shows which level it took.
Levels distinct() {
  // Runs from fl = 1 to sr = 8. In SevenOneFourInputs the C row's 1.5 is c = 3 halved and the SR
  // row's 4 is sr = 8 halved, while FL and FR keep 1 and 2.
  return Levels{1, 2, 3, 4, 5, 6, 7, 8};
}

// The lambda at the end turns each case name into a test name, so names must be unique and free of
// spaces and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Table, SpeakerLevelsTest,
    ::testing::Values(
        SpeakerCase{"StereoMonoFronts", fronts(), 2, 1, 0, 1, {1.0f, 1.0f}},
        SpeakerCase{"StereoMonoCentre", only(&Levels::c), 2, 1, 0, 1, {kHalf, kHalf}},
        SpeakerCase{"StereoCentredThree",
                    only(&Levels::c),
                    2,
                    3,
                    1,
                    3,
                    {0.707f, 0.707f, 0.707f, 0.707f, 0.707f, 0.707f}},
        SpeakerCase{"StereoFiveInputs", fronts(), 2, 5, 0, 0, {}},
        SpeakerCase{"StereoEightSideLeft",
                    only(&Levels::sl),
                    2,
                    8,
                    0,
                    8,
                    {0, 0, 0, 0, 0, 0, 0.75f, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        SpeakerCase{"LinearStereoIsStereo", only(&Levels::c), 1000, 1, 0, 1, {kHalf, kHalf}},
        SpeakerCase{"SevenOneSixSideRight", only(&Levels::sr), 6, 6, 0, 6, {0,         0,    0, 0, 0, 0,
                                                                            /*FR*/ 0,  0,    0, 0, 0, 0,
                                                                            /*C*/ 0,   0,    0, 0, 0, 0,
                                                                            /*LFE*/ 0, 0,    0, 0, 0, 0,
                                                                            /*BL*/ 0,  0,    0, 0, 0, 0,
                                                                            /*BR*/ 0,  0,    0, 0, 0, 0,
                                                                            /*SL*/ 0,  0,    0, 0, 0, 0,
                                                                            /*SR*/ 0,  0.5f, 0, 0, 0, 0.5f}},
        SpeakerCase{"SevenOneFourInputs", distinct(), 6, 4, 0, 4, {/*FL*/ 1,   0,    0,    0,
                                                                   /*FR*/ 0,   2,    0,    0,
                                                                   /*C*/ 1.5f, 1.5f, 0,    0,
                                                                   /*LFE*/ 2,  2,    0,    0,
                                                                   /*BL*/ 0,   0,    2.5f, 0,
                                                                   /*BR*/ 0,   0,    0,    3,
                                                                   /*SL*/ 0,   0,    3.5f, 0,
                                                                   /*SR*/ 0,   0,    0,    4}},
        SpeakerCase{"StereoAlternating", fronts(), 2, 4, 2, 4, {1, 0, 1, 0, 0, 1, 0, 1}},
        SpeakerCase{"StereoSixCentreSecond",
                    only(&Levels::c),
                    2,
                    6,
                    3,
                    6,
                    {0, 0.5f, 0, 0, 0, 0, 0, 0.5f, 0, 0, 0, 0}},
        SpeakerCase{"MonoTwoInputs", fronts(), 1, 2, 0, 2, {1.0f, 1.0f}},
        SpeakerCase{"MonoThreeInputs", fronts(), 1, 3, 0, 0, {}},
        SpeakerCase{"QuadMonoCentre", only(&Levels::c), 3, 1, 0, 1, {1.0f, 1.0f, 0.0f, 0.0f}},
        SpeakerCase{
            "SurroundStereoCentre", only(&Levels::c), 4, 2, 0, 2, {0, 0, 0, 0, 0.5f, 0.5f, 0, 0, 0, 0}},
        SpeakerCase{"EncodedMonoBackLeft", only(&Levels::bl), 7, 1, 0, 1, {-0.872f, 0.49f}},
        SpeakerCase{"EncodedEightHasNone", fronts(), 7, 8, 0, 0, {}},
        SpeakerCase{"UnknownMode", fronts(), 8, 2, 0, 0, {}}),
    [](const ::testing::TestParamInfo<SpeakerCase>& info) { return info.param.name; });

}  // namespace
}  // namespace TUNE::test
