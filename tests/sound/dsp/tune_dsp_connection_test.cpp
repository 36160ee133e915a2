/*
 * Drives one DSPConnectionI through its level setters and its mix, and compares stored levels and
 * mixed samples with values worked out by hand. A setter writes the target into mLevel and, if the
 * change is large enough, starts a ramp; mix then steps mLevelCurrent by mLevelDelta once a frame
 * until it lands on the target, adding the scaled input to the output. Tests of a settled level
 * therefore call finishRamp between setting and mixing, while the ramp tests leave it out and
 * count frames. Level matrices are row-major, one row per output speaker, and audio buffers are
 * interleaved.
 */
#include "sound/dsp/tune_dsp_connection.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "sound/core/tune_result.h"
#include "tests/sound/dsp/dsp_test_units.h"
#include "tests/support/vector_levels.h"

namespace TUNE::test {
namespace {

constexpr float kTolerance = 1e-6f;

// A connection with its own level memory, fed by a unit of a live graph.
class ConnectionTest : public DSPGraphTest {
 protected:
  // init carves the level arrays out of mLevels and moves the cursor past them, so mLevels must
  // get its full size first and must not be resized while the connection is in use.
  void SetUp() override {
    DSPGraphTest::SetUp();
    mLevels.assign(static_cast<size_t>(DSPConnectionI::levelFloatsNeeded(2, 8)), 0.0f);
    float* cursor = mLevels.data();
    ASSERT_EQ(mConnection.init(&cursor, 2, 8), 0);
    mConnection.reset();
    mConnection.mInputUnit = makeUnit(plainDescription());
  }

  std::vector<float> mLevels;
  DSPConnectionI mConnection;
};

// The expected counts show that the size is not simply three times rows times columns: 6x2 takes
// 108 floats, three arrays of 6 x 6, and 10x4 takes 240, three arrays of 80. Zero rows take
// nothing and still succeed.
TEST(DSPConnectionInit, TakesThreeArraysOfEverySpeakerRow) {
  struct Case {
    int rows, columns, floats;
  };
  for (Case c :
       {Case{1, 2, 6}, Case{2, 6, 36}, Case{6, 2, 108}, Case{8, 8, 192}, Case{10, 4, 240}, Case{0, 4, 0}}) {
    // Room for the largest case, 240 floats.
    std::vector<float> memory(256);
    float* cursor = memory.data();
    DSPConnectionI connection;
    ASSERT_EQ(connection.init(&cursor, c.rows, c.columns), 0);
    // The cursor must advance by exactly what levelFloatsNeeded reports, since callers size the
    // memory with the one and carve it up with the other.
    EXPECT_EQ(cursor - memory.data(), c.floats) << c.rows << "x" << c.columns;
    EXPECT_EQ(DSPConnectionI::levelFloatsNeeded(c.rows, c.columns), c.floats);
    EXPECT_GE(connection.mMaxInputLevels, connection.mMaxOutputLevels);
  }
}

TEST_F(ConnectionTest, SetMixClampsAndIgnoresTheSameValue) {
  mConnection.setMix(1.5f);
  EXPECT_EQ(mConnection.mVolume, 1.0f);
  mConnection.setMix(-2.0f);
  EXPECT_EQ(mConnection.mVolume, -1.0f);
  // Ends any ramp the two changes above have started, so a nonzero count afterwards could come
  // only from setting -1 again.
  mConnection.finishRamp();
  mConnection.setMix(-1.0f);
  EXPECT_EQ(mConnection.mRampCount, 0);
}

TEST_F(ConnectionTest, LevelChangeRampsAndIsExactAfterSixtyFourFrames) {
  // Left input to left speaker at 0.8, right input to right speaker at 0.3, nothing across.
  const float matrix[] = {0.8f, 0.0f, 0.0f, 0.3f};
  ASSERT_EQ(mConnection.setLevels(matrix, 2), 0);
  EXPECT_EQ(mConnection.mRampCount, 64);

  // With an input of all ones, each output sample equals the level in use at that frame.
  std::vector<float> input(2 * 100, 1.0f);
  std::vector<float> output(2 * 100, 0.0f);
  // In two pieces: the ramp carries over from one call to the next.
  mConnection.mix(output.data(), input.data(), 2, 2, 10);
  mConnection.mix(output.data() + 20, input.data() + 20, 2, 2, 90);
  for (int f = 0; f < 64; ++f) {
    // A level is used before it is stepped, so frame 0 is silent, frame 32 gives 0.4 on the left
    // and the full 0.8 is first heard at frame 64. The left step is 0.8 / 64 = 0.0125; repeated
    // adding may round, hence the tolerance.
    EXPECT_NEAR(output[2 * f], 0.8f * f / 64.0f, kTolerance) << f;
    EXPECT_NEAR(output[2 * f + 1], 0.3f * f / 64.0f, kTolerance) << f;
  }
  EXPECT_EQ(mConnection.mRampCount, 0);
  // Exact comparison: the end of the ramp must put the target itself in place, not the sum of 64
  // rounded steps.
  EXPECT_EQ(mConnection.mLevelCurrent[0][0], 0.8f);
  EXPECT_EQ(mConnection.mLevelCurrent[1][1], 0.3f);
  for (int f = 64; f < 100; ++f) {
    EXPECT_EQ(output[2 * f], 0.8f);
    EXPECT_EQ(output[2 * f + 1], 0.3f);
  }
}

// From a settled level of 0.5, a change ramps in over 64 frames and is mixed exactly after them
// however small it is, as long as its steps add up to 1e-6 or more (a change of 6.4e-5 on one
// level); a smaller one starts no ramp and leaves the level as it was.
TEST_F(ConnectionTest, EveryChangeButATinyOneRampsIntoTheMix) {
  // The step is the change divided by 64: 1e-4 gives about 1.6e-6 and ramps, 5e-5 gives about
  // 7.8e-7 and does not.
  const struct {
    float change;
    bool ramps;
  } cases[] = {{0.3f, true}, {0.05f, true}, {0.01f, true}, {1e-3f, true}, {1e-4f, true}, {5e-5f, false},
               {1e-8f, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.change);
    // Each case settles at 0.5 again, so the change left by the case before has no part in its
    // step.
    const float settled[] = {0.5f, 0.0f, 0.0f, 0.0f};
    ASSERT_EQ(mConnection.setLevels(settled, 2), 0);
    mConnection.finishRamp();
    const float changed[] = {0.5f + c.change, 0.0f, 0.0f, 0.0f};
    ASSERT_EQ(mConnection.setLevels(changed, 2), 0);
    EXPECT_EQ(mConnection.mRampCount, c.ramps ? DSPConnectionI::kRampLength : 0);
    // 65 frames, so that index 64 is the first frame after a full ramp.
    std::vector<float> input(2 * 65, 1.0f), output(2 * 65, 0.0f);
    mConnection.mix(output.data(), input.data(), 2, 2, 65);
    EXPECT_EQ(output[2 * 64], c.ramps ? 0.5f + c.change : 0.5f) << "the frame after the ramp";
  }
}

TEST_F(ConnectionTest, SpeakerOutsideTheMatrixIsRefused) {
  const float levels[] = {1.0f};
  // The fixture has two rows, so speakers 0 and 1 exist and 2 is the first one outside.
  EXPECT_EQ(mConnection.setLevelsForSpeaker(2, levels, 1), TUNE_ERR_INVALID_SPEAKER);
  EXPECT_EQ(mConnection.setLevelsForSpeaker(1, nullptr, 1), TUNE_ERR_INVALID_PARAM);
  EXPECT_EQ(mConnection.setLevelsForSpeaker(1, levels, 1), 0);
  EXPECT_EQ(mConnection.mLevel[1][0], 1.0f);
  EXPECT_EQ(mConnection.setLevels(nullptr, 2), TUNE_ERR_INVALID_PARAM);
}

TEST_F(ConnectionTest, UnityOnlyAfterTheRampEnds) {
  const float identity[] = {1.0f, 0.0f, 0.0f, 1.0f};
  mConnection.setLevels(identity, 2);
  // The target is already the identity here, but the levels in use are still on their way to it,
  // so the connection cannot yet count as a plain copy.
  EXPECT_EQ(mConnection.checkUnity(2, 2), TUNE_ERR_PAN);
  // Silence is enough to finish the ramp, which advances with the frames mixed and not with their
  // content.
  std::vector<float> buffer(2 * 64, 0.0f), output(2 * 64, 0.0f);
  mConnection.mix(output.data(), buffer.data(), 2, 2, 64);
  EXPECT_EQ(mConnection.checkUnity(2, 2), 0);
  EXPECT_EQ(mConnection.checkUnity(1, 2), TUNE_ERR_INVALID_PARAM);
  mConnection.setMix(0.5f);
  EXPECT_EQ(mConnection.checkUnity(2, 2), TUNE_ERR_PAN);
}

// row0 and row1 hold the expected left and right levels, one per input, and need at least as many
// entries as inputs says because the test indexes them that far.
struct PanCase {
  int speakerMode;
  int inputs;
  float pan;
  std::vector<float> row0;
  std::vector<float> row1;
};

class PanMatrixTest : public ConnectionTest, public ::testing::WithParamInterface<PanCase> {};

// Reads the targets in mLevel, which are complete as soon as setPanMatrix returns, so no ramp has
// to be finished first.
TEST_P(PanMatrixTest, GivesTheTableLevels) {
  const PanCase& c = GetParam();
  ASSERT_EQ(mConnection.setPanMatrix(c.pan, 2, c.inputs, c.speakerMode), 0);
  for (int i = 0; i < c.inputs; ++i) {
    EXPECT_NEAR(mConnection.mLevel[0][i], c.row0[i], kTolerance) << "left, input " << i;
    EXPECT_NEAR(mConnection.mLevel[1][i], c.row1[i], kTolerance) << "right, input " << i;
  }
}

// The centre level of a mono input in mode 2: the squares of both sides add up to one. With pan
// 0.5 the right share is (0.5 + 1) / 2 = 0.75, which gives the roots of 0.25 and 0.75 in the
// table.
const float kRootHalf = std::sqrt(0.5f);

// Stereo panning lowers the side turned away from and leaves the other at one: pan -0.5 gives the
// right input 0.5. The rows for modes 0 and 1 carry a nonzero pan to show that it has no effect
// there, and mode 9 leaves both rows silent.
INSTANTIATE_TEST_SUITE_P(
    Modes, PanMatrixTest,
    ::testing::Values(
        PanCase{2, 1, 0.0f, {kRootHalf}, {kRootHalf}}, PanCase{1000, 1, 0.0f, {0.5f}, {0.5f}},
        PanCase{2, 2, 0.0f, {1.0f, 0.0f}, {0.0f, 1.0f}}, PanCase{5, 2, -1.0f, {1.0f, 0.0f}, {0.0f, 0.0f}},
        PanCase{5, 2, 1.0f, {0.0f, 0.0f}, {0.0f, 1.0f}},
        PanCase{2, 1, 0.5f, {std::sqrt(0.25f)}, {std::sqrt(0.75f)}},
        PanCase{2, 2, -0.5f, {1.0f, 0.0f}, {0.0f, 0.5f}}, PanCase{1, 2, 0.3f, {1.0f, 1.0f}, {0.0f, 0.0f}},
        PanCase{0, 2, 0.7f, {1.0f, 0.0f}, {0.0f, 1.0f}}, PanCase{9, 2, 0.0f, {0.0f, 0.0f}, {0.0f, 0.0f}},
        PanCase{2, 4, 0.0f, {1.0f, 0.0f, 0.707f, -0.707f}, {0.0f, 1.0f, 0.707f, -0.707f}},
        PanCase{1000,
                6,
                0.0f,
                {1.0f, 0.0f, 0.707f, 0.0f, -0.872f, -0.49f},
                {0.0f, 1.0f, 0.707f, 0.0f, 0.49f, 0.872f}},
        PanCase{2,
                8,
                0.0f,
                {1.0f, 0.0f, 0.707f, 0.0f, -0.872f, -0.49f, 1.0f, 0.0f},
                {0.0f, 1.0f, 0.707f, 0.0f, 0.49f, 0.872f, 0.0f, 1.0f}},
        PanCase{3, 4, 0.0f, {1.0f, 0.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f, 0.0f}}));

TEST_F(ConnectionTest, PanMatrixNeedsAnInputWithASystem) {
  mConnection.mInputUnit->mSystem = nullptr;
  EXPECT_EQ(mConnection.setPanMatrix(0.0f, 2, 1, 2), TUNE_ERR_INTERNAL);
  // Puts the system back before the fixture is torn down.
  mConnection.mInputUnit->mSystem = &mGraph;
}

// Every shape of the mix, through aligned and unaligned buffers, against a plain sum.
TEST_F(ConnectionTest, MixMatchesThePlainSumAlignedOrNot) {
  struct Shape {
    int outputs, inputs;
    std::vector<float> levels;  // row-major, outputs x inputs
  };
  // The 2x2 shape comes once with zeros off the diagonal and once with all four levels in use, so
  // both kinds of matrix are mixed.
  const Shape shapes[] = {{2, 1, {0.6f, 0.4f}},
                          {2, 2, {0.9f, 0.0f, 0.0f, 0.2f}},
                          {2, 2, {0.9f, 0.1f, 0.3f, 0.2f}},
                          {1, 2, {0.5f, 0.25f}},
                          {2, 6, {1, 0, 0.5f, 0.5f, 0.25f, 0, 0, 1, 0.5f, 0.5f, 0, 0.25f}}};
  // An odd count, which leaves a frame over after steps of two, four or more frames.
  constexpr unsigned kFrames = 37;
  for (const Shape& shape : shapes) {
    for (int offset : {0, 1}) {
      mConnection.reset();
      std::vector<float> twoRows(2 * shape.inputs, 0.0f);  // the connection always has two rows
      std::copy(shape.levels.begin(), shape.levels.end(), twoRows.begin());
      // setLevels takes two full rows, so the one-output shape passes {0.5, 0.25, 0, 0} and its
      // second speaker stays silent.
      mConnection.setLevels(twoRows.data(), shape.inputs);
      mConnection.finishRamp();
      std::vector<float> input(kFrames * shape.inputs + 4);
      for (size_t i = 0; i < input.size(); ++i) input[i] = 0.01f * static_cast<float>(i) - 0.3f;
      alignas(16) float output[kFrames * 2 + 8] = {};
      float* out = output + offset;
      const float* in = input.data() + offset;
      mConnection.mix(out, in, shape.outputs, shape.inputs, kFrames);
      for (unsigned f = 0; f < kFrames; ++f) {
        for (int o = 0; o < shape.outputs; ++o) {
          float expected = 0.0f;
          for (int i = 0; i < shape.inputs; ++i) {
            expected += shape.levels[o * shape.inputs + i] * in[f * shape.inputs + i];
          }
          // Looser than kTolerance, as the mix may add up to six products in another order than
          // this loop.
          EXPECT_NEAR(out[f * shape.outputs + o], expected, 1e-5f)
              << shape.outputs << "x" << shape.inputs << " offset " << offset << " frame " << f;
        }
      }
    }
  }
}

// A mono input into two speakers, at every vector level: each sample times each side's level,
// added to what the output holds, bit for bit, with either buffer on 16 bytes or not and for
// every remainder of the vector steps.
TEST_F(ConnectionTest, EveryVectorLevelMixesMonoIntoStereoSampleBySample) {
  const float levels[] = {0.6f, 0.37f};
  // Floats from the start of a buffer to its first 16-byte boundary.
  auto toBoundary = [](const std::vector<float>& buffer) {
    // A start 4 bytes past a boundary needs 12 more bytes, 3 floats; the outer remainder turns 16
    // into 0 for a start already on one.
    return static_cast<int>((16 - reinterpret_cast<uintptr_t>(buffer.data()) % 16) % 16 / sizeof(float));
  };
  // Enough for 1029 frames behind at most 3 floats to the boundary and 3 of offset.
  std::vector<float> input(1100);
  for (size_t i = 0; i < input.size(); ++i) input[i] = std::sin(0.37f * static_cast<float>(i)) * 0.9f;
  struct Offsets {
    int input, output;  // floats past a 16-byte boundary
  };
  for (unsigned frames : {1u, 7u, 15u, 37u, 40u, 1029u}) {
    for (Offsets offsets : {Offsets{0, 0}, Offsets{1, 1}, Offsets{0, 2}, Offsets{3, 0}}) {
      const int in = toBoundary(input) + offsets.input;
      std::vector<float> output(2 * frames + 8);
      const int out = toBoundary(output) + offsets.output;
      std::vector<float> expected(output.size());
      // The output starts from a distinct value at each index, so comparing the whole buffers also
      // shows a write before or after the mixed frames.
      for (size_t i = 0; i < expected.size(); ++i) expected[i] = 0.001f * static_cast<float>(i);
      for (unsigned f = 0; f < frames; ++f) {
        expected[out + 2 * f] += levels[0] * input[in + f];
        expected[out + 2 * f + 1] += levels[1] * input[in + f];
      }
      al_test::forEachVectorLevel([&](standin::VectorLevel) {
        mConnection.reset();
        mConnection.setLevels(levels, 1);
        mConnection.finishRamp();
        // Refilled for each vector level, because mix adds to the output and would otherwise build
        // on the previous level's result.
        for (size_t i = 0; i < output.size(); ++i) output[i] = 0.001f * static_cast<float>(i);
        mConnection.mix(output.data() + out, input.data() + in, 2, 1, frames);
        EXPECT_EQ(output, expected) << frames << " frames, offsets " << offsets.input << ", "
                                    << offsets.output;
      });
    }
  }
}

// A ramp of a mono or stereo input into two speakers, split over two calls, gives exactly the
// per-frame rule: each level used, then stepped, frame after frame.
TEST_F(ConnectionTest, RampsMixTheLevelsAsTheyStepFrameByFrame) {
  for (int inputs : {1, 2}) {
    SCOPED_TRACE(inputs);
    mConnection.reset();
    // One array serves both widths: with one input, 0.2 and 0.1 are left and right; with two, they
    // are the left speaker's row.
    const float settled[] = {0.2f, 0.1f, 0.05f, 0.7f};
    mConnection.setLevels(settled, inputs);
    mConnection.finishRamp();
    const float target[] = {0.9f, 0.3f, 0.15f, 0.4f};
    mConnection.setLevels(target, inputs);
    ASSERT_EQ(mConnection.mRampCount, 64);
    float level[2][2], step[2][2];
    for (int o = 0; o < 2; ++o) {
      for (int i = 0; i < inputs; ++i) {
        // Start and step come from the connection itself, so the loop below repeats its rounding
        // exactly.
        level[o][i] = mConnection.mLevelCurrent[o][i];
        step[o][i] = mConnection.mLevelDelta[o][i];
      }
    }
    constexpr unsigned kFrames = 80;
    std::vector<float> input(kFrames * inputs);
    for (size_t i = 0; i < input.size(); ++i) input[i] = std::cos(0.21f * static_cast<float>(i));
    std::vector<float> output(2 * kFrames, 0.125f), expected = output;
    // 23 is no multiple of a vector width, and it leaves 41 ramp frames and 16 settled ones for
    // the second call.
    mConnection.mix(output.data(), input.data(), 2, inputs, 23);
    mConnection.mix(output.data() + 2 * 23, input.data() + 23 * inputs, 2, inputs, kFrames - 23);
    for (unsigned f = 0; f < 64; ++f) {
      for (int o = 0; o < 2; ++o) {
        float sum = 0.0f;
        for (int i = 0; i < inputs; ++i) {
          // The inputs are summed first and the sum is then added to the output; another order
          // could round differently and break the exact comparison.
          sum += level[o][i] * input[f * inputs + i];
          level[o][i] += step[o][i];
        }
        expected[2 * f + o] += sum;
      }
    }
    for (unsigned f = 0; f < 64; ++f) {
      ASSERT_EQ(output[2 * f], expected[2 * f]) << f;
      ASSERT_EQ(output[2 * f + 1], expected[2 * f + 1]) << f;
    }
    EXPECT_EQ(mConnection.mRampCount, 0);
    EXPECT_EQ(mConnection.mLevelCurrent[0][0], target[0]);
    // Row 1 starts at index inputs: 0.3 for mono, 0.15 for stereo.
    EXPECT_EQ(mConnection.mLevelCurrent[1][0], target[inputs]);
  }
}

TEST_F(ConnectionTest, NearSilentVolumeAddsNothing) {
  const float matrix[] = {1.0f, 1.0f, 1.0f, 1.0f};
  mConnection.setLevels(matrix, 2);
  // Plain mixing would give about 2e-6 per sample here, so exact zeros show that so small a volume
  // is skipped.
  mConnection.setMix(1e-6f);
  mConnection.finishRamp();
  std::vector<float> input(2 * 16, 1.0f), output(2 * 16, 0.0f);
  mConnection.mix(output.data(), input.data(), 2, 2, 16);
  for (float sample : output) EXPECT_EQ(sample, 0.0f);
}

TEST_F(ConnectionTest, CopyLevelsTakesVolumeLevelsAndRamp) {
  const float matrix[] = {0.25f, 0.0f, 0.0f, 0.75f};
  // The ramp is left unfinished on purpose, so that the copy has 64 pending frames to take over.
  mConnection.setLevels(matrix, 2);
  std::vector<float> memory(static_cast<size_t>(DSPConnectionI::levelFloatsNeeded(2, 8)));
  float* cursor = memory.data();
  // The copy needs level memory of its own, set up by init and reset, before levels can be copied
  // into it.
  DSPConnectionI copy;
  copy.init(&cursor, 2, 8);
  copy.reset();
  copy.copyLevels(mConnection);
  EXPECT_EQ(copy.mLevel[1][1], 0.75f);
  EXPECT_EQ(copy.mRampCount, 64);
  EXPECT_EQ(copy.mLevelsSet, 1);
}

}  // namespace
}  // namespace TUNE::test
