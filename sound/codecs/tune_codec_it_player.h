// The IT player's work on one song: the tick driver, rows, effects and the per-voice update.
// Made for one tick at a time over the song's fields.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec_it.h"

namespace TUNE {

// Holds nothing but a reference to the song, so whatever must last from one tick to the next lives
// in the CodecIT fields, and the song must outlive its player. Per-channel state is indexed by t,
// while stateOf gives the state that belongs to one voice.
struct ItPlayer {
  // Effect commands by letter, A = 1.
  enum Command : uint8_t {
    // The later values count up from here, so the order of the names is the numbering: inserting
    // or moving one shifts those after it. The last, kPanbrello, comes to 25, the letter Y.
    kSetSpeed = 1,
    kJump,
    kBreak,
    kVolumeSlide,
    kPortaDown,
    kPortaUp,
    kTonePorta,
    kVibrato,
    kTremor,
    kArpeggio,
    kVibratoSlide,
    kPortaSlide,
    kChannelVolume,
    kChannelVolumeSlide,
    kOffset,
    kPanSlide,
    kRetrigger,
    kTremolo,
    kSpecial,
    kTempo,
    kFineVibrato,
    kGlobalVolume,
    kGlobalVolumeSlide,
    kSetPan,
    kPanbrello,
  };

  explicit ItPlayer(CodecIT& song);
  void tick(bool audible);

  CodecIT& s;

 private:
  CodecIT::VoiceState& stateOf(TrackerVoice* voice);
  bool instrumentMode() const;
  const CodecIT::Instrument* instrumentOf(int index) const;
  uint32_t c5Of(int sample) const;
  int periodOf(int note, int sample) const;
  int rowsOf(int order) const;

  // Rows.
  void initialise();
  void restartPattern();
  void unpackRow();
  bool moveToPendingOrder();
  void processRow(bool audible);
  void channelTick(int t);
  void startRow(int t);
  TrackerVoice* foreground(int t);
  TrackerVoice* takeVoice(int t, TrackerVoice* voice);
  void duplicateCheck(int t, const CodecIT::Instrument& instrument, int sample);
  // 0 stop, 1 key off (with the fade rule), 2 fade.
  void noteAction(TrackerVoice* voice, int action);
  void keyOff(TrackerVoice* voice);

  // Effects.
  void volumeColumn(int t, TrackerVoice* voice, int value, bool first, bool live);
  void command(int t, TrackerVoice* voice, const TrackerNote& cell, bool first, bool live);
  void special(int t, TrackerVoice* voice, bool first);
  static void volumeSlide(int& value, uint8_t memory, bool first, int high);
  void setPortamento(int t, int speed);
  void portamentoStep(int t, TrackerVoice* voice);
  void slidePeriod(TrackerVoice* voice, int amount);
  void vibratoStep(int t, TrackerVoice* voice);
  static void advanceVibrato(CodecIT::ChannelState& c);
  void tremoloStep(int t);
  void panbrelloStep(int t, TrackerVoice* voice);
  void setPan(int t, TrackerVoice* voice, int pan);

  // Voices.
  void updateVoice(int t, TrackerVoice* voice);
  // Moves one envelope on by one tick. The low and high bounds limit the output: 0 to 64 for
  // volume, -32 to 32 for pan and pitch.
  void stepEnvelope(const CodecIT::Envelope& envelope, CodecIT::EnvelopeState& state, bool keyOff, int low,
                    int high);
  // The result is an amount that updateVoice subtracts from the period, or a filter offset when
  // the envelope drives the filter.
  int pitchEnvelopeValue(const CodecIT::Envelope& envelope, const CodecIT::VoiceState& v) const;
  void autoVibrato(TrackerVoice* voice);
  void applyFilter(TrackerVoice* voice, const CodecIT::Instrument& instrument);
};

}  // namespace TUNE
