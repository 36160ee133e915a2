// "TUNE IT Codec": IT modules played by the tracker player base. Instruments with new-note
// actions, duplicate checks, volume, pan and pitch (or filter) envelopes and fade-out; samples
// with auto-vibrato, plain or compressed; patterns kept packed and unpacked a row at a time; a
// resonant low-pass per voice and echo plug-ins on their own channel groups.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_tracker_song.h"

namespace TUNE {

class CodecIT : public TrackerSong {
 public:
  static constexpr int kPriority = 1500;
  // Orders, instruments, samples and patterns: a file that declares more is refused.
  static constexpr int kMaxCount = 256;
  static constexpr int kMaxRows = 256;
  static constexpr int kNotes = 120;
  static constexpr int kEnvelopeNodes = 25;
  static constexpr int kPluginSlots = 50;
  static constexpr int kPluginInfoBytes = 128;
  static constexpr int kDefaultVoices = 64;
  static constexpr uint8_t kNoteCut = 254;
  static constexpr uint8_t kNoteOff = 255;

  enum SongFlags : uint16_t {
    kUseInstruments = 0x04,
    kLinearSlides = 0x08,
    kOldEffects = 0x10,
    kLinkedPortamento = 0x20,
    kEmbeddedMidi = 0x80,
    kExtendedFilter = 0x1000,
  };

  enum EnvelopeFlags : uint8_t {
    kEnvelopeOn = 1,
    kEnvelopeSustain = 2,
    kEnvelopeLoop = 4,
    kEnvelopeCarry = 8,
    kEnvelopeFilter = 16,
  };

  enum SampleFlags : uint8_t {
    kSample16Bit = 0x02,
    kSampleStereo = 0x04,
    kSampleCompressed = 0x08,
    kSampleLoop = 0x10,
    kSamplePingPong = 0x40,
  };

  struct Envelope {
    uint8_t flags;
    uint8_t count;
    uint8_t loopBegin, loopEnd, sustainBegin, sustainEnd;
    int8_t value[kEnvelopeNodes];
    uint16_t tick[kEnvelopeNodes];
  };

  struct Instrument {
    uint8_t newNoteAction;    // 0 cut, 1 continue, 2 note off, 3 note fade
    uint8_t duplicateCheck;   // 0 off, 1 note, 2 sample, 3 instrument
    uint8_t duplicateAction;  // 0 cut, 1 note off, 2 note fade
    uint16_t fadeOut;
    int8_t pitchPanSeparation;
    uint8_t pitchPanCentre;
    uint8_t globalVolume;  // 0..128
    uint8_t defaultPan;    // below 128: used
    uint8_t randomVolume, randomPan;
    uint8_t sampleCount;
    uint8_t filterCutoff, filterResonance;  // bit 7: on
    uint8_t midiChannel;                    // bit 7: plug-in slot (value and 127) - 1
    uint8_t keyboard[kNotes][2];            // note, sample number from 1
    Envelope volume, pan, pitch;
  };

  // What IT keeps per sample beside the player base's record.
  struct SampleInfo {
    uint8_t globalVolume;  // 0..64
    uint8_t flags;
    uint8_t convert;
    uint8_t defaultPan;
    uint32_t length;  // frames
    uint32_t sustainBegin, sustainEnd;
    uint32_t dataOffset;
    uint8_t vibratoSpeed, vibratoDepth, vibratoRate, vibratoWaveform;
  };

  struct PackedPattern {
    uint8_t* data;
    uint32_t size;
  };

  struct PluginSlot {
    ChannelGroupI* group;  // its DSP head and mix target are the echo unit
    DSPI* unit;
    uint8_t info[kPluginInfoBytes];
  };

  struct EnvelopeState {
    int tick;
    int index;
    int value;  // 16.16
    int step;   // 16.16
    int output;
    bool finished;
  };

  // IT state of a voice.
  struct VoiceState {
    int instrument;
    int note;
    int sample;  // 0-based
    bool background;
    uint8_t newNoteAction;
    bool volumeEnvelopeOn;
    EnvelopeState volume, pan, pitch;
    bool keyOff;
    bool fade;
    int fadeVolume;  // 0..1024
    int autoVibratoPosition;
    int autoVibratoSweep;
    int direction;  // 1 forward, -1 backward
    int panDelta;
    int sampleInstrumentVolume;  // 0..64
    int channel;                 // the track that sounds it
  };

  // IT state of a track (IT calls them channels).
  struct ChannelState {
    int instrument;  // 0-based
    int note;        // 0..119
    int sample;      // 0-based
    int realNote;
    int targetPeriod;
    int volume;         // 0..64
    int channelVolume;  // M/N, 0..64
    int pan;            // 0..64
    int volumeDelta;
    uint8_t lastCommand;
    uint8_t volumeSlide, panSlide, pitchSlide, portaSpeed, channelVolumeSlide, offset, highOffset, sMemory;
    uint8_t arpeggio, columnVolumeSlide;
    bool reached;
    uint8_t retrigVolume, retrigInterval;
    int retrigCounter;
    uint8_t tremorOn, tremorOff;
    int tremorCounter;
    int vibratoPosition;  // -32..31
    uint8_t vibratoSpeed, vibratoDepth, vibratoWaveform;
    bool fineVibrato;
    int tremoloPosition;
    uint8_t tremoloSpeed, tremoloDepth, tremoloWaveform;
    int panbrelloPosition;  // 0..255
    uint8_t panbrelloSpeed, panbrelloDepth, panbrelloWaveform;
    int loopRow, loopCount;
    int tremoloDelta;
  };

  static const CodecDescription* getDescriptionEx();

  // The IT player's own Amiga period of a note, the note held to the table.
  static int periodEntry(int note);
  // P(note) for a sample's C5 speed.
  static int amigaPeriod(int note, uint32_t c5Speed);
  static int linearPeriod(int note, uint32_t c5Speed);
  float frequencyOf(int period) const;
  // Filter cutoff in Hz for a cutoff byte (0..127) and the filter envelope factor (512 = none).
  float cutoffHz(int cutoff, int envelopeFactor) const;

  void tick(bool audible) override;

  // Header values.
  uint16_t mCompatibleVersion = 0;
  uint16_t mSongFlags = 0;
  int mMixVolume = 128;
  uint8_t mChannelPan[kMaxTracks] = {};
  uint8_t mChannelVolume[kMaxTracks] = {};
  // Offsets of this song's file: two songs may be open at once.
  uint32_t mInstrumentOffsets[kMaxCount] = {};
  uint32_t mSampleOffsets[kMaxCount] = {};
  uint32_t mPatternOffsets[kMaxCount] = {};
  int mInstrumentCount = 0;
  Instrument* mInstruments = nullptr;
  SampleInfo* mSampleInfo = nullptr;
  PackedPattern* mPacked = nullptr;
  bool mFiltered = false;
  PluginSlot* mPlugins[kPluginSlots] = {};
  uint32_t mChannelPlugin[kMaxTracks] = {};
  DSPI* mGlobalHead = nullptr;
  // Unpacking.
  const uint8_t* mRowData = nullptr;
  const uint8_t* mRowEnd = nullptr;
  TrackerNote mRowCells[kMaxTracks] = {};
  uint8_t mLast[6][kMaxTracks] = {};  // note, instrument, volume column, command, parameter, mask
  // Playing.
  VoiceState* mVoiceState = nullptr;  // one per voice, then the scratch voice's
  ChannelState mChannels[kMaxTracks] = {};
  int mExtraTicks = 0;
  bool mJumpedThisRow = false;
  uint8_t mGlobalSlideMemory = 0;
};

}  // namespace TUNE
