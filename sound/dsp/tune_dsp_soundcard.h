// The soundcard unit: the root of the DSP tree. Once per mix block the output asks it for a block
// in the output's sample format; it pulls the whole tree through the filter base, hands the float
// mix to the system's output stage when there is one, and converts it into the output buffer.
#pragma once

#include "sound/dsp/tune_dsp_filter.h"

namespace TUNE {

// What the system may put between the float mix and the output buffer.
class DSPOutputStage {
 public:
  virtual ~DSPOutputStage() = default;
  virtual int getChannels() const = 0;
  // Takes the mixed block and leaves its result in `destination`.
  virtual int process(const float* mixed, float* destination, unsigned frames) = 0;
};

class DSPSoundCard : public DSPFilter {
 public:
  using DSPFilter::execute;

  // The base take-over; then the unit becomes the root (tree level 0).
  int setDescription(const TUNE_DSP_DESCRIPTION_EX* description) override;
  // One block into `buffer` in the description's format. `frames` (in/out) is capped at the mix
  // block length and gives the frames written.
  int execute(void* buffer, unsigned* frames, int speakerMode, int numChannels, unsigned tick);

  // Converts `samples` single samples between a PCM format (1..4) and float (5), or float to float,
  // with a gain. Strides count samples. 15 when neither side is float.
  static int convertFormat(void* destination, const void* source, int destinationFormat, int sourceFormat,
                           unsigned samples, int destinationStride, int sourceStride, float gain);

  // The system's output stage; only the system's own soundcard unit uses it.
  DSPOutputStage* mOutputStage = nullptr;
};

}  // namespace TUNE
