// "TUNE S3M Codec": S3M modules (signature "SCRM") played by the tracker player base with the MOD
// player's tick driver, tables and steps, and the S3M row and effect set.
#pragma once

#include "sound/codecs/tune_codec_mod.h"

namespace TUNE {

class CodecS3M : public CodecMod {
 public:
  static constexpr int kPriority = 1300;
  static constexpr uint32_t kHeaderBytes = 96;
  static constexpr uint32_t kInstrumentBytes = 80;
  static constexpr int kChannels = 32;
  static constexpr int kMaxPatterns = 256;
  static constexpr uint8_t kNoteCut = 255;

  CodecS3M() { mSpeedZeroEnds = false; }
  static const CodecDescription* getDescription();
  // The volume a Q retrigger leaves for a volume-change code.
  static int retriggerVolume(int volume, int change);

 protected:
  void row(bool audible) override;
  void tickEffects() override;
  float outputVolume(const TrackerTrack* track, const TrackerVoice* voice) const override;

 private:
  void rowEffect(TrackerTrack* track, TrackerVoice* voice, const TrackerNote& note, bool* jumped, int savedVolume,
                 int savedPeriod);
  void volumeSlideRow(TrackerTrack* track, TrackerVoice* voice);
  void volumeSlideTick(TrackerTrack* track, TrackerVoice* voice);
  void tremorStep(TrackerTrack* track, TrackerVoice* voice);
};

}  // namespace TUNE
