/*
 * Holds the gain state of one connection and plans how it changes. Setters write target levels or
 * the volume, then updateRamp works out a step per cell from the current level to volume times
 * target; the mixing code applies those steps and calls finishRamp when the count runs out. Unity,
 * reset and copying write the current levels directly and so take effect without a new ramp. Level
 * storage belongs to the caller, and init must have carved it up before levels are used.
 */
#include "sound/dsp/tune_dsp_connection.h"

#include <cmath>

#include "sound/core/tune_result.h"
#include "sound/dsp/tune_dsp_core.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

// Sum of absolute steps below which a level change is too small to ramp.
constexpr float kRampThreshold = 1e-6f;

// Pan coefficients of the multichannel down-mix, as decimal values.
constexpr float kCentre = 0.707f;
// The squares of this pair add up to about 1 (0.760 + 0.240), so a back channel spread over both
// sides keeps roughly its power.
constexpr float kSurroundFar = 0.872f;
constexpr float kSurroundNear = 0.49f;

}  // namespace

DSPConnectionI::DSPConnectionI() {
  // Lets code walking a unit's input or output list get from the node back to its connection.
  mInputNode.mNodeData = this;
  mOutputNode.mNodeData = this;
}

int DSPConnectionI::getMemoryUsedImpl(MemoryTracker* tracker) {
  dspTrackMemory(tracker, kMemoryKindConnections, sizeof(DSPConnectionI));
  return TUNE_OK;
}

int DSPConnectionI::getMemoryUsed(MemoryTracker* tracker) {
  return dspMemoryUsedOnce(*this, mMemoryTrackerVisited, tracker);
}

// Must agree with what init takes from the cursor. A 2 by 1 shape is widened to 2 by 2, and three
// arrays per row make 12 floats.
int DSPConnectionI::levelFloatsNeeded(int rows, int columns) {
  if (rows < 0 || columns < 0) return 0;
  if (columns < rows) columns = rows;
  int storedRows = rows < kLevelRows ? rows : kLevelRows;
  return storedRows * columns * 3;
}

int DSPConnectionI::init(float** cursor, int rows, int columns) {
  if (!cursor || rows < 0 || columns < 0 || rows > INT16_MAX || columns > INT16_MAX)
    return TUNE_ERR_INVALID_PARAM;
  if (columns < rows) columns = rows;
  mMaxOutputLevels = static_cast<int16_t>(rows);
  mMaxInputLevels = static_cast<int16_t>(columns);
  for (int r = 0; r < kLevelRows; ++r) {
    // Rows past the shape get null arrays, so loops over levels must stop at storedRows().
    if (r >= rows) {
      mLevelCurrent[r] = mLevel[r] = mLevelDelta[r] = nullptr;
      continue;
    }
    mLevelCurrent[r] = *cursor;
    *cursor += columns;
    mLevel[r] = *cursor;
    *cursor += columns;
    mLevelDelta[r] = *cursor;
    *cursor += columns;
  }
  return TUNE_OK;
}

int DSPConnectionI::reset() {
  mVolume = 1.0f;
  mReserved = 0.0f;
  mRampCount = 0;
  mLevelsSet = 0;
  for (int r = 0; r < storedRows(); ++r) {
    for (int c = 0; c < mMaxInputLevels; ++c) {
      mLevel[r][c] = 0.0f;
      mLevelCurrent[r][c] = 0.0f;
      mLevelDelta[r][c] = 0.0f;
    }
  }
  return TUNE_OK;
}

int DSPConnectionI::setMix(float volume) {
  if (volume > 1.0f) volume = 1.0f;
  // Negative volumes are kept and invert the signal.
  if (volume < -1.0f) volume = -1.0f;
  if (volume == mVolume) return TUNE_OK;
  mVolume = volume;
  return updateRamp();
}

int DSPConnectionI::setLevels(const float* matrix, int count) {
  if (!matrix || count < 0) return TUNE_ERR_INVALID_PARAM;
  if (count == 0) return TUNE_OK;
  // The matrix is packed with `count` values per row, whatever the stored width: with count 2, row
  // 1 starts at index 2. Columns beyond count become silent.
  for (int r = 0; r < storedRows(); ++r) {
    for (int c = 0; c < mMaxInputLevels; ++c) mLevel[r][c] = c < count ? matrix[r * count + c] : 0.0f;
  }
  mLevelsSet = 1;
  return updateRamp();
}

int DSPConnectionI::setLevelsForSpeaker(int speaker, const float* levels, int count) {
  if (!levels || count < 0) return TUNE_ERR_INVALID_PARAM;
  if (count == 0) return TUNE_OK;
  if (speaker < 0 || speaker >= mMaxOutputLevels) return TUNE_ERR_INVALID_SPEAKER;
  // A speaker within the shape but past the stored rows is accepted, and its levels are dropped.
  if (speaker < storedRows()) {
    for (int c = 0; c < mMaxInputLevels; ++c) mLevel[speaker][c] = c < count ? levels[c] : 0.0f;
  }
  mLevelsSet = 1;
  return updateRamp();
}

int DSPConnectionI::setUnity() {
  for (int r = 0; r < storedRows(); ++r) {
    for (int c = 0; c < mMaxInputLevels; ++c) {
      float level = r == c ? 1.0f : 0.0f;
      mLevel[r][c] = level;
      mLevelCurrent[r][c] = level;
      mLevelDelta[r][c] = 0.0f;
    }
  }
  mVolume = 1.0f;
  mRampCount = 0;
  return TUNE_OK;
}

int DSPConnectionI::checkUnity(int inputChannels, int outputChannels) const {
  if (inputChannels != outputChannels) return TUNE_ERR_INVALID_PARAM;
  // Volume and levels are compared exactly, and a running ramp also fails, since its current
  // levels may not have reached the targets.
  if (mRampCount != 0 || mVolume != 1.0f) return TUNE_ERR_PAN;
  int count = inputChannels;
  for (int r = 0; r < count; ++r) {
    for (int c = 0; c < count; ++c) {
      bool stored = r < storedRows() && c < mMaxInputLevels;
      // A cell without storage counts as zero, so a diagonal beyond the stored shape is reported
      // as not unity.
      float level = stored ? mLevel[r][c] : 0.0f;
      if (level != (r == c ? 1.0f : 0.0f)) return TUNE_ERR_PAN;
    }
  }
  return TUNE_OK;
}

int DSPConnectionI::copyLevels(const DSPConnectionI& source) {
  mVolume = source.mVolume;
  for (int r = 0; r < storedRows(); ++r) {
    bool sourceRow = r < source.storedRows();
    for (int c = 0; c < mMaxInputLevels; ++c) {
      // The shapes may differ; cells the source lacks become zero. Current levels, steps and the
      // ramp count are taken together, so a ramp under way continues from the same point.
      bool stored = sourceRow && c < source.mMaxInputLevels;
      mLevel[r][c] = stored ? source.mLevel[r][c] : 0.0f;
      mLevelCurrent[r][c] = stored ? source.mLevelCurrent[r][c] : 0.0f;
      mLevelDelta[r][c] = stored ? source.mLevelDelta[r][c] : 0.0f;
    }
  }
  mRampCount = source.mRampCount;
  mLevelsSet = source.mLevelsSet;
  return TUNE_OK;
}

int DSPConnectionI::updateRamp() {
  float total = 0.0f;
  for (int r = 0; r < storedRows(); ++r) {
    for (int c = 0; c < mMaxInputLevels; ++c) {
      // Starting from the current level means a change during a ramp bends it without a jump. From
      // 0 to volume 0.5 times target 1, each step is 0.5 / 64 = 0.0078125.
      float step = (mVolume * mLevel[r][c] - mLevelCurrent[r][c]) * (1.0f / kRampLength);
      mLevelDelta[r][c] = step;
      total += std::fabs(step);
    }
  }
  if (total >= kRampThreshold) mRampCount = kRampLength;
  return TUNE_OK;
}

void DSPConnectionI::finishRamp() {
  for (int r = 0; r < storedRows(); ++r) {
    for (int c = 0; c < mMaxInputLevels; ++c) {
      // Computed afresh rather than by adding steps, which removes the rounding error gathered
      // over the ramp.
      mLevelCurrent[r][c] = mVolume * mLevel[r][c];
      mLevelDelta[r][c] = 0.0f;
    }
  }
  mRampCount = 0;
}

int DSPConnectionI::setPanMatrix(float pan, int outputChannels, int inputChannels, int speakerMode) {
  if (!mInputUnit || !mInputUnit->mSystem) return TUNE_ERR_INTERNAL;
  int rows = outputChannels < storedRows() ? outputChannels : storedRows();
  int columns = inputChannels < mMaxInputLevels ? inputChannels : mMaxInputLevels;
  for (int r = 0; r < rows; ++r) {
    for (int c = 0; c < columns; ++c) mLevel[r][c] = 0.0f;
  }
  auto set = [&](int r, int c, float value) {
    if (r < storedRows() && c < mMaxInputLevels) mLevel[r][c] = value;
  };
  auto identity = [&]() {
    for (int r = 0; r < rows && r < columns; ++r) mLevel[r][r] = 1.0f;
  };

  // Maps pan from -1..1 to 0..1. The side panned towards stays at 1 and the other fades: pan 0.5
  // gives q 0.75, a 0.5 and b 1; pan 0 leaves both at 1.
  float q = (pan + 1.0f) / 2.0f;
  float a = q <= 0.5f ? 1.0f : 2.0f * (1.0f - q);
  float b = q <= 0.5f ? 2.0f * q : 1.0f;
  auto multichannel = [&]() {
    // Columns in input channel order: FL, FR, C, LFE, BL, BR, SL, SR.
    set(0, 0, a);
    set(1, 1, b);
    set(0, 2, kCentre * a);
    set(1, 2, kCentre * b);
    // Four inputs have column 3 mixed negated into both sides; with six or eight that column stays
    // at zero.
    if (inputChannels == 4) {
      set(0, 3, -kCentre * a);
      set(1, 3, -kCentre * b);
      return;
    }
    set(0, 4, -kSurroundFar * a);
    set(0, 5, -kSurroundNear * a);
    set(1, 4, kSurroundNear * b);
    set(1, 5, kSurroundFar * b);
    if (inputChannels == 8) {
      set(0, 6, a);
      set(1, 7, b);
    }
  };

  // Only these two modes fold 4, 6 or 8 inputs down to two sides; modes 3 to 7 pass them straight
  // through by identity.
  bool balanceMode = speakerMode == 2 || speakerMode == 1000;
  if (speakerMode <= 0) {
    identity();
  } else if (speakerMode == 1) {
    for (int c = 0; c < columns; ++c) set(0, c, 1.0f);
  } else if ((speakerMode >= 2 && speakerMode <= 7) || speakerMode == 1000) {
    // A centred mono input gets sqrt(0.5), about 0.707, per side for constant power, while mode
    // 1000 gives a linear 0.5.
    if (inputChannels == 1) {
      if (speakerMode == 1000) {
        set(0, 0, 1.0f - q);
        set(1, 0, q);
      } else {
        set(0, 0, std::sqrt(1.0f - q));
        set(1, 0, std::sqrt(q));
      }
    } else if (inputChannels == 2) {
      set(0, 0, a);
      set(1, 1, b);
    } else if (balanceMode && (inputChannels == 4 || inputChannels == 6 || inputChannels == 8)) {
      multichannel();
    } else {
      identity();
    }
  }
  // Modes 8..999 and above 1000 leave the matrix silent.
  mLevelsSet = 1;
  return updateRamp();
}

}  // namespace TUNE
