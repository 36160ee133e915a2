// The resampler unit: plays whatever is connected below it at another rate. It pulls its inputs in
// blocks at their own rate into a ring (float here; a codec unit's holds its decoded 16-bit PCM) and
// reads the ring out through a resampling kernel at a step set from a frequency. Channels that play
// streams use it.
#pragma once

#include <cstdint>

#include "sound/dsp/tune_dsp_filter.h"

namespace TUNE {

class DSPResampler : public DSPFilter {
 public:
  static constexpr uint32_t kPlaying = 0xFFFFFFFFu;  // finish tick while the unit plays
  static constexpr int kGuardFrames = 4;

  DSPResampler() = default;
  ~DSPResampler() override;

  int getMemoryUsedImpl(MemoryTracker* tracker) override;
  int read(float** out, int* outChannels, unsigned* length, int speakerMode, int numChannels,
           unsigned tick) override;
  int setDescription(const TUNE_DSP_DESCRIPTION_EX* description) override;
  int setPosition(unsigned position, bool recursive) override;
  int release(bool deferred) override;
  int addInput(DSPI* input, DSPConnectionI** connection) override;

  // A negative frequency records the backward direction; the step uses the absolute value.
  int setFrequency(float frequency);
  int getFinished(bool* finished);
  int setFinished(bool finished, bool lock);

  uint64_t mSourcePosition = 0;  // 32.32 source frames, set by setPosition
  uint64_t mStep = 0;            // 32.32 source frames per output frame
  float mFrequency = 0.0f;
  int mOutputRate = 0;
  uint64_t mRingPosition = 0;  // 32.32 read position in frames from the ring start
  void* mRingMemory = nullptr;
  void* mRing = nullptr;  // 16-byte aligned, samples in the description's format; guard frames
                          // lie before and after it
  int mRingChannels = 0;
  int mBlockLength = 0;
  int mRingLength = 0;
  int mRingWrite = 0;
  int mRingEnd = -1;
  int mGuard = kGuardFrames;
  int mBlocksNeeded = 2;
  DSPI* mWatchUnit = nullptr;
  int mDirection = 0;
  uint32_t mFinishTick = kPlaying;

 protected:
  // Fills one ring slot of mBlockLength frames in the ring's format (the inputs' mix here, float; a
  // codec unit decodes) and reports its channel count. Frames not delivered must be silent.
  virtual int fillBlock(void* slot, int* channels, int speakerMode, int numChannels, unsigned tick);
  // Whether the ring may hold samples of this format: only float here, as the inputs mix in float.
  virtual bool takesRingFormat(int format) const;
  int channelsFor(int delivered, int numChannels) const;
  // The ring starts over empty, its next block read from `position` (source frames).
  void restartRing(unsigned position);

 private:
  int pullBlock(int speakerMode, int numChannels, unsigned tick);
  void produce(float* out, unsigned frames, uint64_t step);
  void freeRing();

  int mRingCapacityChannels = 0;  // channels the ring's memory was sized for
  float* mOutput = nullptr;       // the unit's own output block (see read)
  size_t mRingBytes = 0;
  size_t mRingSampleBytes = sizeof(float);
};

}  // namespace TUNE
