// A Standard MIDI File as a song: its tracks in memory, the tick clock against the tempo, the 16
// MIDI channels with their controllers, and the voice pool that plays notes over a DLS collection
// through a MidiVoiceHost. The MIDI codec renders the host's channels; tests drive a song
// directly and watch what the host is told.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_dls_collection.h"
#include "sound/codecs/tune_midi_voice.h"

namespace TUNE {

// What the song reports besides voices: tags found by the length scan and the waves a song needs.
class MidiSongListener {
 public:
  virtual ~MidiSongListener() = default;
  virtual void tag(const char* name, const void* data, uint32_t bytes, bool text) = 0;
  virtual void waveNeeded(uint32_t wave) = 0;
};

struct MidiTrack {
  unsigned char* data;  // the whole chunk, owned
  uint32_t length;
  uint32_t position;
  int number;
  bool deltaPending;
  double nextTime;  // ticks
  bool ended;
  uint8_t port;
  uint8_t runningStatus;
};

class MidiSong {
 public:
  static constexpr int kChannels = 16;
  static constexpr int kDrumChannel = 10;
  static constexpr uint32_t kDefaultTempo = 500000;  // microseconds per quarter note
  static constexpr int kDefaultVoices = 32;
  static constexpr uint32_t kDefaultMinimumUpdate = 512;
  static constexpr int kMaxVoices = 256;

  MidiSong() = default;
  ~MidiSong() { release(); }
  MidiSong(const MidiSong&) = delete;
  MidiSong& operator=(const MidiSong&) = delete;

  // Reads the header and the "MTrk" chunks. 25 when the source is not "MThd"; 19 for a division
  // of 0; 44 without memory; read errors other than the end of the file pass through.
  TUNE_RESULT load(const DlsSource& source);
  // Voices and real channels; timing for the output rate. Call after load.
  TUNE_RESULT prepare(const DlsCollection* collection, MidiVoiceHost* host, MidiSongListener* listener,
                      int voices, int rate, uint32_t minimumUpdate);
  // The length scan: every event once, timed by the tempo map. 19 for a tempo of 0. The length is
  // bounded to what 32 bits of PCM samples can hold, so huge delta times end the scan.
  TUNE_RESULT scan(uint32_t* lengthPcm);
  void release();

  // Tracks to their start, voices stopped; `channelDefaults` also forgets used channels and
  // volume factors.
  void reset(bool channelDefaults);
  // One update of samplesPerUpdate() samples: due events, then every voice.
  void update();
  void setSpeed(float speed);
  float speed() const { return static_cast<float>(mSpeed); }

  uint32_t samplesPerUpdate() const { return mSamplesPerUpdate; }
  uint64_t pcmPosition() const { return mPcmPosition; }
  double tickClock() const { return mTickClock; }
  int usedChannelCount() const;
  MidiChannel& channel(int number) { return mChannels[number - 1]; }
  const MidiTrack* tracks() const { return mTracks; }
  uint32_t trackCount() const { return mTrackCount; }
  uint16_t division() const { return mDivision; }
  uint16_t format() const { return mFormat; }

  // The first instrument of this bank and program; the first region holding the note, with the
  // wave it links to checked against the pool. False when the note is silent.
  bool findRegion(const MidiChannel& channel, int note, MidiVoice* voice, bool scanning);

 private:
  void recomputeTiming();
  void processTrack(MidiTrack& track, bool scanning);
  void meta(MidiTrack& track, bool scanning);
  void channelMessage(MidiTrack& track, uint8_t status, uint8_t first, bool scanning);
  void controller(MidiChannel& channel, uint8_t number, uint8_t value);
  void bankCheck(MidiChannel& channel);
  bool hasInstrument(uint32_t bank, uint32_t program) const;
  void noteOn(MidiChannel& channel, int note, int velocity, bool scanning);
  void releaseNote(MidiChannel& channel, int note);
  void stopVoice(MidiVoice& voice);
  void stealVoice();
  void updateVoices();

  uint16_t mFormat = 0;
  uint16_t mDivision = 0;
  MidiTrack* mTracks = nullptr;
  uint32_t mTrackCount = 0;  // loaded tracks
  uint32_t mTrackSlots = 0;
  MidiChannel mChannels[kChannels];

  MidiVoice* mVoices = nullptr;
  int mVoiceCount = 0;
  MidiVoice* mFreeVoices = nullptr;

  const DlsCollection* mCollection = nullptr;
  MidiVoiceHost* mHost = nullptr;
  MidiSongListener* mListener = nullptr;

  double mTempo = kDefaultTempo;
  double mSpeed = 1.0;
  int mRate = 44100;
  uint32_t mMinimumUpdate = kDefaultMinimumUpdate;
  uint32_t mSamplesPerUpdate = kDefaultMinimumUpdate;
  double mTicksPerUpdate = 0;
  double mMsPerUpdate = 0;
  double mTickClock = 0;
  double mMsClock = 0;
  uint64_t mPcmPosition = 0;
  bool mBadTempo = false;

  unsigned char mSequenceNumber[4] = {};
  unsigned char mSmpteOffset[5] = {};
  unsigned char mTimeSignature[4] = {};
  unsigned char mKeySignature[2] = {};
};

}  // namespace TUNE
