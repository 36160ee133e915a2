// The system's pool of speaker level matrices. Channels that need per-speaker
// levels take a matrix when they need one and hand it back when they stop;
// the memory stays in the pool for the next channel.
#pragma once

#include <cstdint>

#include "sound/core/tune_result.h"

namespace TUNE {

class MemoryTracker;
class SystemI;

// What the pool needs to know of its system, given once the system's format
// is settled (at init).
struct SpeakerLevelsLayout {
  int channelCount;    // the system's channel count: one matrix per channel at most
  int outputChannels;  // the system's output channel count
  // Levels in a row, one per input channel: the largest channel count a sound of the system may
  // have (its input limit, or its output count when that is larger).
  int rowLength;
  int speakerMode;
};

class SpeakerLevelsPool {
 public:
  // Memory kind of the pool's blocks, and the kind they are reported under.
  static constexpr uint32_t kMemoryKind = 32;
  // The speaker mode whose matrices have 6 output rows whatever the output.
  static constexpr int kSpeakerModeSixRows = 7;

  SpeakerLevelsPool() = default;
  SpeakerLevelsPool(const SpeakerLevelsPool&) = delete;
  SpeakerLevelsPool& operator=(const SpeakerLevelsPool&) = delete;
  virtual TUNE_RESULT getMemoryUsedImpl(MemoryTracker* tracker);
  // Adds the pool once per tracker pass; a null tracker starts a new pass.
  virtual TUNE_RESULT getMemoryUsed(MemoryTracker* tracker);
  virtual ~SpeakerLevelsPool() { release(); }

  void init(SystemI* system, const SpeakerLevelsLayout& layout);
  // A zeroed matrix of rows() x rowLength() floats, row after row. 44 when
  // memory runs out, 33 when every matrix is in use.
  TUNE_RESULT allocLevels(float** levels);
  // The shape every reader and writer of a matrix uses: one row per output
  // speaker (6 in the six-row mode), each of rowLength() levels.
  int rows() const;
  int rowLength() const { return mLayout.rowLength; }
  // Hands a matrix back; one the pool does not hold changes nothing.
  TUNE_RESULT freeLevels(float* levels);
  // Frees every matrix and the entry array.
  TUNE_RESULT release();

  struct Entry {
    bool inUse;
    float* levels;
  };

  SystemI* mSystem = nullptr;
  SpeakerLevelsLayout mLayout = {};
  Entry* mEntries = nullptr;
  int mEntryCount = 0;
  uint32_t mMatrixBytes = 0;
  bool mMemoryTrackerVisited = false;

 private:
  // Bytes of one matrix, 0 when the layout gives none.
  uint32_t matrixBytes() const;
};

}  // namespace TUNE
