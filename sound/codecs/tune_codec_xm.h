// "TUNE XM Codec": XM modules (instruments with key maps, volume and pan envelopes, fade-out,
// auto-vibrato, linear or Amiga frequencies, the volume column) played by the tracker player base.
// Samples are delta-coded PCM or Ogg Vorbis streams, which the Ogg reader decodes.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec_mod.h"

namespace TUNE {

class CodecXm : public CodecMod {
 public:
  static constexpr int kPriority = 1400;
  static constexpr int kMaxSamplesPerInstrument = 16;
  static constexpr int kNotes = 96;
  static constexpr int kEnvelopePoints = 12;
  static constexpr uint8_t kKeyOff = 255;
  static constexpr uint32_t kSampleHeaderBytes = 40;

  struct Envelope {
    uint8_t flags;  // bit 0 on, bit 1 sustain, bit 2 loop
    uint8_t count;
    uint16_t tick[kEnvelopePoints];
    uint16_t value[kEnvelopePoints];
    uint8_t sustain, loopStart, loopEnd;
  };

  struct Instrument {
    char name[23];
    int sampleCount;
    int firstSample;  // index into the song's samples
    uint8_t keyMap[kNotes];
    Envelope volume;
    Envelope pan;
    uint8_t vibratoType, vibratoSweep, vibratoDepth, vibratoRate;
    int fadeOut;  // twice the file's value
  };

  // What XM keeps per sample beside the player base's record.
  struct SampleInfo {
    uint8_t pan;
    int8_t relativeNote;
    int finetune;  // -128..127
    uint32_t byteLength;
  };

  struct EnvelopeState {
    int tick;
    int index;
    int value;  // 16.16
    int output;
    int step;   // 16.16
    bool finished;
  };

  // XM state of a voice.
  struct VoiceState {
    EnvelopeState volume;
    EnvelopeState pan;
    int fadeVolume;  // 0..65536
    bool keyOff;
    int vibratoPosition;
    int sweepPosition;
  };

  // XM state of a track beside the player base's.
  struct TrackState {
    int instrument;
    int realNote;
    uint8_t slideUp, slideDown, fineUp, fineDown, extraFineUp, extraFineDown, fineVolume, volumeSlide, panSlide;
  };

  static const CodecDescription* getDescription();

  // Periods of a real note (0-based, the sample's relative note added) at a finetune, and the
  // frequency of a period.
  static int linearPeriod(int realNote, int finetune);
  static int amigaPeriod(int realNote, int finetune);
  float frequencyOf(int period) const;

  void tick(bool audible) override;

  bool mLinear = true;
  int mInstrumentCount = 0;
  Instrument* mInstruments = nullptr;
  SampleInfo* mSampleInfo = nullptr;
  Instrument mDummyInstrument{};
  SampleInfo mNoSampleInfo{};  // what a voice without a sample reads
  VoiceState mVoiceState[kMaxTracks + 1] = {};  // the last one is the scratch voice's
  TrackState mTrackState[kMaxTracks] = {};
  uint8_t mGlobalSlideMemory = 0;
  bool mEndAtNextRow = false;

 protected:
  void row(bool audible) override;
  void tickEffects() override;

 private:
  VoiceState& stateOf(TrackerVoice* voice);
  SampleInfo& infoOf(const TrackerVoice* voice);
  Instrument& instrumentOf(int track);
  void trigger(int t, TrackerVoice* voice, const TrackerNote& note);
  void envelopesAndFade(int t, TrackerVoice* voice);
  void stepEnvelope(const Envelope& envelope, EnvelopeState& state, bool keyOff);
  void autoVibrato(int t, TrackerVoice* voice);
  void volumeColumn(int t, TrackerVoice* voice, const TrackerNote& note, bool onRow);
  void rowEffect(int t, TrackerVoice* voice, const TrackerNote& note, bool portaLive, bool* jumped, int savedVolume,
                 int savedPeriod, int savedPan);
  void tickEffect(int t, TrackerVoice* voice, const TrackerNote& note);
  void startNote(int t, TrackerVoice** voice, const TrackerNote& note, bool portaLive);
  void volumeSlide(int t, TrackerVoice* voice);
  // XM's vibrato swings the period the other way from MOD's.
  void xmVibratoStep(TrackerTrack* track, TrackerVoice* voice, bool advance);
  void xmOutput(int t, TrackerVoice* voice);
  void multiRetrigger(TrackerTrack* track, TrackerVoice* voice);
};

}  // namespace TUNE
