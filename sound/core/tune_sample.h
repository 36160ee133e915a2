// Samples: sounds held in memory. SampleSoftware is the sample the software mixer reads, with guard
// frames after its loop end so that interpolation across the loop point reads the right data.
#pragma once

#include <cstdint>

#include "sound/core/tune_soundi.h"

namespace TUNE {

class Sample : public SoundI {
 public:
  virtual TUNE_RESULT lockInternal(uint32_t offset, uint32_t length, void** pointer1, void** pointer2,
                                   uint32_t* length1, uint32_t* length2) = 0;
  virtual TUNE_RESULT unlockInternal(void* pointer1, void* pointer2, uint32_t length1, uint32_t length2) = 0;
  virtual TUNE_RESULT setBufferData(void*) { return TUNE_OK; }

  TUNE_RESULT lock(uint32_t offset, uint32_t length, void** pointer1, void** pointer2, uint32_t* length1,
                   uint32_t* length2) override;
  TUNE_RESULT unlock(void* pointer1, void* pointer2, uint32_t length1, uint32_t length2) override;
};

class SampleSoftware : public Sample {
 public:
  static constexpr uint32_t kGuardFrames = 4;
  static constexpr uint32_t kInlineGuardBytes = 64;

  // A sample of `length` samples in the format, with its data (and guard room) allocated unless
  // `pointToMemory` is set, in which case setBufferData gives the caller's memory. `dataBytes`, when
  // larger than what the format gives for the length, sizes the data instead (compressed frames
  // whose byte count does not follow from the samples).
  static TUNE_RESULT create(SystemI* system, uint32_t mode, uint32_t length, int format, int channels,
                            float frequency, bool pointToMemory, SampleSoftware** out,
                            uint32_t dataBytes = 0);
  // Gives an existing (empty) sample object its format and data.
  TUNE_RESULT allocate(uint32_t mode, uint32_t length, int format, int channels, float frequency,
                       bool pointToMemory, uint32_t dataBytes = 0);

  TUNE_RESULT lockInternal(uint32_t offset, uint32_t length, void** pointer1, void** pointer2,
                           uint32_t* length1, uint32_t* length2) override;
  TUNE_RESULT unlockInternal(void* pointer1, void* pointer2, uint32_t length1, uint32_t length2) override;
  TUNE_RESULT setBufferData(void* data) override;
  TUNE_RESULT setMode(uint32_t mode) override;
  TUNE_RESULT setLoopPoints(uint32_t start, uint32_t startUnit, uint32_t end, uint32_t endUnit) override;
  TUNE_RESULT release(bool freeThis = true) override;

  // Decodes on after the first `have` bytes of the data (the last read gave `result`) until the
  // decoder ends, growing the data as needed, then keeps exactly what came: for a length that was
  // only estimated. 0, or a read error other than the end of the data.
  TUNE_RESULT readToEnd(uint32_t have, TUNE_RESULT result);

  // Bytes of the guard area (4 frames for PCM).
  uint32_t guardSize() const;
  // Whether the frames after `loopEnd` hold what a play that wraps there next reads (the guard of
  // that loop): a normal loop from `loopStart`, or a bidirectional one turning at `loopEnd`.
  bool guardContinues(uint32_t loopStart, uint32_t loopEnd, bool bidirectional) const;
  // Where applied guard frames stand, in frames (kNoGuard: none), and the frames they cover.
  static constexpr uint32_t kNoGuard = 0xFFFFFFFFu;
  uint32_t guardFrame() const;
  const unsigned char* savedGuard() const { return mGuardStore; }

  unsigned char* mData = nullptr;
  void* mDataMemory = nullptr;
  unsigned char mGuardInline[kInlineGuardBytes] = {};
  unsigned char* mGuardStore = nullptr;
  void* mGuardMemory = nullptr;
  uint32_t mGuardPosition = 0;
  bool mGuardApplied = false;
  uint32_t mGuardLoopStart = 0;  // the loop the applied guard continues: its start,
  bool mGuardMirrored = false;   // or (bidirectional) its end mirrored
  // The data is the caller's memory (an in-place memory sound): nothing is ever written to it, and
  // it has no guard room after its end, so the mixer reads no further than its last frame.
  bool mCallerMemory = false;

 private:
  // Gives the data a new length in samples, keeping what fits; the loop covers the whole sample.
  TUNE_RESULT resizeData(uint32_t length);
  TUNE_RESULT applyGuard();
  void restoreGuard();
};

}  // namespace TUNE
