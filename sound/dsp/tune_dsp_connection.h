// A connection joins an input unit to the unit that reads it and carries the gains with which the
// input's block is added into the reader's mix buffer: a mix volume and a level matrix from input
// channels (columns) to output speakers (rows), ramped over 64 frames whenever the gains change.
#pragma once

#include <cmath>
#include <cstdint>

#include "sound/core/tune_linkedlist.h"

namespace TUNE {

class DSPI;
class MemoryTracker;

class DSPConnectionI {
 public:
  // Frames over which a gain change is spread.
  static constexpr int kRampLength = 64;
  // Speaker rows with level storage: every speaker of the widest mode (7.1), so surround output
  // carries the levels its rows are given.
  static constexpr int kLevelRows = 8;
  // Input channels that take part in a mix.
  static constexpr int kMaxMixInputs = 16;
  // A connection this quiet adds nothing; cross terms this small count as absent.
  static constexpr float kSilence = 2e-5f;

  DSPConnectionI();
  virtual ~DSPConnectionI() = default;
  DSPConnectionI(const DSPConnectionI&) = delete;
  DSPConnectionI& operator=(const DSPConnectionI&) = delete;

  virtual int getMemoryUsedImpl(MemoryTracker* tracker);
  int getMemoryUsed(MemoryTracker* tracker);

  // Carves the target, current and step arrays of each row (up to kLevelRows) from the level
  // memory at *cursor and advances it. Columns are raised to at least `rows`.
  int init(float** cursor, int rows, int columns);
  // Floats that init takes from the level memory for the given shape.
  static int levelFloatsNeeded(int rows, int columns);
  int reset();

  int setMix(float volume);
  int setLevels(const float* matrix, int count);
  int setLevelsForSpeaker(int speaker, const float* levels, int count);
  int setUnity();
  int checkUnity(int inputChannels, int outputChannels) const;
  int copyLevels(const DSPConnectionI& source);
  int updateRamp();
  int setPanMatrix(float pan, int outputChannels, int inputChannels, int speakerMode);
  // Adds `frames` interleaved frames of input through the levels into output.
  int mix(float* output, const float* input, int outputChannels, int inputChannels, unsigned frames);
  // Ends a running ramp at once: every current level becomes volume x target.
  void finishRamp();
  // Whether mix adds nothing of its input now: no ramp runs and the volume is too quiet to hear.
  bool addsNothing() const { return mRampCount == 0 && std::fabs(mVolume) < kSilence; }

  bool mMemoryTrackerVisited = false;
  LinkedListNode mInputNode;   // in the reading unit's input list
  LinkedListNode mOutputNode;  // in the input unit's output list
  LinkedListNode* mPoolNode = nullptr;
  int16_t mMaxOutputLevels = 0;  // rows
  int16_t mMaxInputLevels = 0;   // columns
  float* mLevel[kLevelRows] = {};
  float* mLevelCurrent[kLevelRows] = {};
  float* mLevelDelta[kLevelRows] = {};
  DSPI* mInputUnit = nullptr;
  DSPI* mOutputUnit = nullptr;
  uint16_t mRampCount = 0;
  uint16_t mLevelsSet = 0;
  float mVolume = 1.0f;
  float mReserved = 0.0f;

 private:
  int storedRows() const { return mMaxOutputLevels < kLevelRows ? mMaxOutputLevels : kLevelRows; }
  void mixRamp(float*& output, const float*& input, int outputChannels, int inputChannels, unsigned frames);
};

}  // namespace TUNE
