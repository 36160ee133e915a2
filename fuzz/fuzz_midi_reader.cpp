// libFuzzer target: the MIDI file reader on arbitrary bytes: loaded, scanned for its length and
// played for a while over a one-instrument collection, through a host that takes every call.
#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "sound/codecs/tune_dls_collection.h"
#include "sound/codecs/tune_midi_song.h"
#include "sound/core/tune_alloc.h"

namespace {

// The memory file behind the DlsSource handle. It does not own the data, and position never passes
// size.
struct Bytes {
  const uint8_t* data;
  uint32_t size;
  uint32_t position;
};

// A short read still delivers what is left: with size 10, position 8 and want 4, it copies 2
// bytes, sets got to 2 and returns the end-of-file error.
TUNE_RESULT readBytes(void* handle, void* buffer, uint32_t want, uint32_t* got) {
  auto* b = static_cast<Bytes*>(handle);
  const uint32_t n = b->position < b->size ? std::min(want, b->size - b->position) : 0;
  // An empty input's vector may give a null pointer, which memcpy must not get even for zero
  // bytes.
  if (n) std::memcpy(buffer, b->data + b->position, n);
  b->position += n;
  *got = n;
  return n == want ? TUNE_OK : TUNE_ERR_FILE_EOF;
}

// Seeking to exactly the end is allowed, and the next non-empty read then reports end of file. A
// refused seek leaves the position as it was.
TUNE_RESULT seekBytes(void* handle, uint32_t position) {
  auto* b = static_cast<Bytes*>(handle);
  if (position > b->size) return TUNE_ERR_FILE_COULDNOTSEEK;
  b->position = position;
  return TUNE_OK;
}

class QuietHost : public TUNE::MidiVoiceHost, public TUNE::MidiSongListener {
 public:
  // Hands out the lowest free slot of eight and refuses when all are taken, so the song also meets
  // a host that has run out of voices.
  bool allocate(TUNE::MidiVoice& voice) override {
    for (int i = 0; i < 8; ++i) {
      if (!used[i]) {
        used[i] = true;
        voice.slot = i;
        return true;
      }
    }
    return false;
  }
  TUNE_RESULT play(TUNE::MidiVoice&) override { return TUNE_OK; }
  void setPaused(TUNE::MidiVoice&, bool) override {}
  // What reaches a real channel is always a number.
  void setVolume(TUNE::MidiVoice&, float volume) override { check(volume); }
  void setFrequency(TUNE::MidiVoice&, float frequency) override { check(frequency); }
  void setPan(TUNE::MidiVoice&, float pan) override { check(pan); }
  // The trap ends the process, so the fuzzer records a NaN or an infinity as a crash.
  static void check(float value) {
    if (!std::isfinite(value)) __builtin_trap();
  }
  float volume(TUNE::MidiVoice&) override { return 0.5f; }
  // A voice counts as playing from allocate until stop. None ends by itself, so slots come free
  // only when the song stops them.
  bool isPlaying(TUNE::MidiVoice& voice) override { return used[voice.slot]; }
  void stop(TUNE::MidiVoice& voice) override { used[voice.slot] = false; }
  float defaultFrequency(uint32_t) override { return 44100.0f; }
  void tag(const char*, const void*, uint32_t, bool) override {}
  void waveNeeded(uint32_t) override {}

  bool used[8] = {};
};

// One instrument on every key, with release, pitch envelope and LFO blocks, over one wave.
void fillCollection(TUNE::DlsCollection& dls) {
  // The blocks come zeroed, so fields not set below stay 0.
  auto* instrument =
      static_cast<TUNE::DlsInstrument*>(TUNE_MEMORY_CALLOC(sizeof(TUNE::DlsInstrument), TUNE::Codec::kMemoryKind));
  auto* region = static_cast<TUNE::DlsRegion*>(TUNE_MEMORY_CALLOC(sizeof(TUNE::DlsRegion), TUNE::Codec::kMemoryKind));
  auto* blocks = static_cast<TUNE::DlsConnection*>(
      TUNE_MEMORY_CALLOC(5 * sizeof(TUNE::DlsConnection), TUNE::Codec::kMemoryKind));
  auto* formats = static_cast<TUNE::CodecWaveFormat*>(
      TUNE_MEMORY_CALLOC(sizeof(TUNE::CodecWaveFormat), TUNE::Codec::kMemoryKind));
  auto* waves = static_cast<TUNE::DlsWave*>(TUNE_MEMORY_CALLOC(sizeof(TUNE::DlsWave), TUNE::Codec::kMemoryKind));
  region->keyHigh = 127;
  region->keyGroup = 1;
  blocks[0] = {0, 0, TUNE::dls::kDstEg1Release, 0, -100000000};
  // DLS pitch scales are cents in 16.16 fixed point: 100 << 16 is 6,553,600, or one semitone.
  blocks[1] = {TUNE::dls::kSrcEg2, 0, TUNE::dls::kDstPitch, 0, 100 << 16};
  // Controller 1 governs how far the LFO bends the pitch, here by up to 50 cents.
  blocks[2] = {TUNE::dls::kSrcLfo, TUNE::dls::kSrcCc1, TUNE::dls::kDstPitch, 0, 50 << 16};
  // Extremes a collection may hold: the voice must stay finite.
  blocks[3] = {0, 0, TUNE::dls::kDstLfoFrequency, 0, INT32_MAX};
  blocks[4] = {TUNE::dls::kSrcLfo, 0, TUNE::dls::kDstAttenuation, 0, INT32_MIN};
  region->connections = blocks;
  // Must match the five blocks allocated and filled above.
  region->connectionCount = 5;
  instrument->regions = region;
  instrument->regionCount = 1;
  dls.mInstruments = instrument;
  dls.mInstrumentCount = 1;
  dls.mWaveFormats = formats;
  dls.mWaves = waves;
  dls.mWaveCount = 1;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // The limit of 1 MiB also keeps the casts to uint32_t below from losing anything.
  if (size > (1u << 20)) return 0;
  std::vector<uint8_t> copy(data, data + size);
  Bytes bytes{copy.data(), static_cast<uint32_t>(copy.size()), 0};
  const TUNE::DlsSource source{&bytes, readBytes, seekBytes, bytes.size};
  TUNE::DlsCollection dls;
  fillCollection(dls);
  // Declared before the song, as the collection is, so both are still alive when the song is
  // destroyed.
  QuietHost host;
  TUNE::MidiSong song;
  if (song.load(source) != TUNE_OK) return 0;
  if (song.prepare(&dls, &host, &host, 4, 44100, 64) != TUNE_OK) return 0;
  uint32_t length = 0;
  if (song.scan(&length) != TUNE_OK) return 0;
  // Two limits: the length that scan found, and 2000 updates for a song that claims to be very
  // long. A length of 0 skips the loop.
  for (int i = 0; i < 2000 && song.pcmPosition() < length; ++i) song.update();
  // One more update after the reset, so that playing on from a rewound song is covered too.
  song.reset(false);
  song.update();
  return 0;
}
