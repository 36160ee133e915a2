// "TUNE MIDI Codec": Standard MIDI Files played through a DLS collection. The song (MidiSong) runs
// the tracks and voices; this codec is its host: it opens the collection (shared between songs that
// name the same file), plays voices on real software channels into its own target unit, and
// renders that unit when the sound is read.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_codec.h"
#include "sound/codecs/tune_midi_song.h"
#include "sound/core/tune_channelgroupi.h"
#include "sound/core/tune_channeli.h"

namespace TUNE {

class ChannelPool;
class DSPI;
struct SharedCollection;

class CodecMIDI : public Codec, private MidiVoiceHost, private MidiSongListener {
 public:
  static constexpr int kPriority = 1600;
  static constexpr int kTagKindMidi = 7;
  static constexpr int kTagKindLibrary = 9;

  static const CodecDescription* getDescriptionEx();

  TUNE_RESULT openInternal(uint32_t mode, TUNE_CREATESOUNDEXINFO* info);
  TUNE_RESULT closeInternal();
  TUNE_RESULT readInternal(void* buffer, uint32_t bytes, uint32_t* bytesRead);
  TUNE_RESULT setPositionInternal(uint32_t position);

  // Collections open in the process (for tests: how many songs share them).
  static int loadedCollections();

  MidiSong mSong;
  SystemI* mSongSystem = nullptr;
  CodecWaveFormat mWave{};
  DSPI* mTarget = nullptr;
  ChannelPool* mChannelPool = nullptr;
  ChannelI* mChannels = nullptr;  // one channel object per voice slot
  bool* mSlotUsed = nullptr;
  int mSlotCount = 0;
  ChannelGroupI mGroup;
  SharedCollection* mCollection = nullptr;
  uint32_t mSamplesLeft = 0;
  uint32_t mMixCounter = 0;
  uint8_t* mNeeded = nullptr;  // one flag a wave while the song is scanned
  uint32_t mNeededCount = 0;

 private:
  bool allocate(MidiVoice& voice) override;
  TUNE_RESULT play(MidiVoice& voice) override;
  void setPaused(MidiVoice& voice, bool paused) override;
  void setVolume(MidiVoice& voice, float volume) override;
  void setFrequency(MidiVoice& voice, float frequency) override;
  void setPan(MidiVoice& voice, float pan) override;
  float volume(MidiVoice& voice) override;
  bool isPlaying(MidiVoice& voice) override;
  void stop(MidiVoice& voice) override;
  float defaultFrequency(uint32_t wave) override;
  void tag(const char* name, const void* data, uint32_t bytes, bool text) override;
  void waveNeeded(uint32_t wave) override;

  ChannelI* channelOf(MidiVoice& voice);
  TUNE_RESULT openCollection(const char* name);
  // Loads the collection's waves the scan marked, those not loaded yet (for an earlier song).
  TUNE_RESULT loadNeededWaves();
  void releaseCollection();
  void runUpdate();
};

}  // namespace TUNE
