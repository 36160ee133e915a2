// "TUNE MOD Codec": four-to-32-track MOD modules played by the tracker player base. Its tick
// driver, period and waveform tables and the slide, vibrato and tremolo steps are shared with the
// S3M player, which derives from it.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_tracker_song.h"

namespace TUNE {

class CodecMod : public TrackerSong {
 public:
  static constexpr int kPriority = 1200;
  static constexpr int kSamples = 31;
  static constexpr int kRows = 64;
  static constexpr int kPeriods = 132;
  static constexpr uint32_t kHeaderBytes = 1084;
  static constexpr uint32_t kSignatureOffset = 1080;
  static constexpr double kClock = 14317056.0;

  static const CodecDescription* getDescription();
  // Track count of a signature; 0 when the signature is not one of ours.
  static int tracksForSignature(const unsigned char signature[4]);
  // Period-table entry, the index clamped to the table.
  static int periodEntry(int index);
  // The note's period for a sample's base frequency (the raw entry when that is 0).
  static int periodFor(int note0, uint32_t baseFrequency);
  // The vibrato and tremolo waveforms at a position of -32..31: sine, ramp, square, and with
  // `randomWave` the shared pseudo-random generator for waveform 3 (else the sine).
  static int waveValue(int wave, int position, bool randomWave);

  void tick(bool audible) override;

 protected:
  // Per-row and per-tick work of the format.
  virtual void row(bool audible);
  virtual void tickEffects();
  virtual float outputVolume(const TrackerTrack* track, const TrackerVoice* voice) const;
  // Applies the voice's changes with the format's volume and frequency.
  void output(TrackerTrack* track, TrackerVoice* voice);
  TrackerVoice* voiceOf(TrackerTrack* track);
  // MOD treats speed 0 as the end of the song; S3M has no such case.
  bool mSpeedZeroEnds = true;

  // Shared steps.
  void portamentoStep(TrackerTrack* track, TrackerVoice* voice);
  // The fine vibrato (S3M U) leaves out the factor 4 of the period units.
  void vibratoStep(TrackerTrack* track, TrackerVoice* voice, bool fine);
  // Waveform 3 takes the shared pseudo-random generator with `randomWave`, else the sine (MOD
  // tremolo).
  void tremoloStep(TrackerTrack* track, TrackerVoice* voice, bool randomWave);
  void arpeggio(TrackerTrack* track, TrackerVoice* voice, int parameter);
  // The pattern loop of MOD E6 and S3M SB.
  void patternLoop(TrackerTrack* track, int y);
  // The pattern break of MOD D and S3M C; `jumped` tells whether an earlier track jumped.
  void patternBreak(int parameter, bool jumped);
  void positionJump(int parameter);

 private:
  void rowEffect(TrackerTrack* track, TrackerVoice* voice, const TrackerNote& note, bool* jumped, int savedVolume,
                 int savedPeriod);
};

}  // namespace TUNE
