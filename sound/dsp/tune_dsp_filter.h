// The filter base: the one read path of every processing unit. A unit asked for a block pulls a
// block from each active input, adds them into its buffer through the connections' levels (or hands
// a lone unity input through untouched), runs its description's read callback on the result and
// appends what it produced to an optional history ring.
#pragma once

#include "sound/dsp/tune_dspi.h"

namespace TUNE {

class DSPFilter : public DSPI {
 public:
  static constexpr unsigned kHistoryFrames = 16384;

  DSPFilter() = default;

  int getMemoryUsedImpl(MemoryTracker* tracker) override;
  int read(float** out, int* outChannels, unsigned* length, int speakerMode, int numChannels,
           unsigned tick) override;
  int stopBuffering() override;

  // Gives the unit a history ring of its recent output when it has none.
  int startBuffering();
  // Each output may be null. The ring holds kHistoryFrames frames.
  int getHistoryBuffer(float** buffer, unsigned* position, unsigned* length);

  // Queries of the recent output, whose frames hold `channels` samples; each starts buffering
  // first, so the first answer after a unit begins to keep its output is silence.
  // `count` magnitudes (0..1) of the last 2 x count frames of one channel, through the shared FFT
  // with the given window; 37 unless 2 x count is a power of two from 128 to kHistoryFrames and
  // the channel lies below `channels`.
  int getSpectrum(float* values, int count, int channel, int channels, int window);
  // The last `count` samples of one channel, oldest first; 37 unless count is 1 to kHistoryFrames
  // and the channel lies below `channels`.
  int getRecentSamples(float* values, int count, int channel, int channels);

  float* mHistoryBuffer = nullptr;
  unsigned mHistoryPosition = 0;
  int mOutputChannels = 0;

 protected:
  // The unit's processing time, kept while the system profiles: profileNow() starts a span of the
  // unit's own work (0 when not profiling), profileCount() adds the span up to now to the block's
  // running time, and profileClose() makes the block's total the unit's last processing time.
  bool profiling() const;
  uint64_t profileNow() const;
  void profileCount(uint64_t start);
  void profileClose();

 private:
  void writeHistory(const float* block, unsigned length, int channels);
  bool historyChannelsValid(int channel, int channels) const;
};

}  // namespace TUNE
