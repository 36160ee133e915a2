// The silent real channel that stands in while a virtual channel has no audible voice: it only
// advances a play position with the frequency and the elapsed time, follows the loops and ends
// with the sound, so that the channel can take a real voice again at the right place.
#pragma once

#include "sound/core/tune_channel_real.h"

namespace TUNE {

class ChannelEmulated : public ChannelReal {
 public:
  TUNE_RESULT changeGroup(ChannelGroupI* from, ChannelGroupI* to, bool force) override;
  TUNE_RESULT init(int index, SystemI* system, Output* output) override;
  TUNE_RESULT close() override;
  TUNE_RESULT alloc() override;
  TUNE_RESULT update(uint64_t elapsedMs) override;
  TUNE_RESULT stop() override;
  TUNE_RESULT setFrequency(float frequency) override;
  TUNE_RESULT setSpeakerMix(const float*) override { return TUNE_OK; }
  TUNE_RESULT setSpeakerLevels(int, const float*, int) override { return TUNE_OK; }
  TUNE_RESULT setPosition(uint32_t position, uint32_t unit) override;
  TUNE_RESULT getPosition(uint32_t* position, uint32_t unit) override;
  bool isVirtual() const override { return true; }
  TUNE_RESULT getDSPHead(DSPI** head) override;

  // The unit its head mixes into: the group's target, or the system's.
  DSPI* groupTarget(ChannelGroupI* group) const;

  DSPI* mDSPHead = nullptr;  // made only when the system mixes in software
  DSPI* mTarget = nullptr;   // the unit the head is wired into while allocated
  uint64_t mPosition = 0;    // PCM samples
  int mDirection = 0;        // 1 backwards
  float mFrequency = 0.0f;
  uint64_t mRemainderUs = 0;  // elapsed time not yet turned into whole samples

 private:
  // The end of the sound or its loops after the position moved: loops turned, or the play ended.
  void advancePosition();
  // The play ended: the voice no longer counts as playing.
  void finish();
};

}  // namespace TUNE
