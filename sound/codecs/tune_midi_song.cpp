/*
 * Reads a Standard MIDI File into memory, measures its length and plays its notes over a DLS
 * collection through a voice host. Both scan and update drive the tracks through processTrack, so
 * measuring and playing share one reader; the scanning flag keeps the scan from starting voices.
 * Tick clock, tempo and channels are shared by the tracks, so an event in one track can change
 * what another one plays. In a prepared song a voice sits either in the free list or in one
 * channel's list, both linked through its next field. The order of calls is load, prepare, scan,
 * update.
 */
#include "sound/codecs/tune_midi_song.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "sound/core/tune_alloc.h"
#include "sound/core/tune_byte_order.h"

namespace TUNE {

namespace {

constexpr uint32_t kHeaderBytes = 14;
constexpr uint32_t kChunkHeadBytes = 8;
constexpr double kScanTicks = 10.0;  // the length scan's clock step

// A read that succeeds with fewer bytes than asked counts as the end of the file, so TUNE_OK means
// a full buffer.
TUNE_RESULT readAll(const DlsSource& source, void* buffer, uint32_t bytes) {
  uint32_t got = 0;
  TUNE_RESULT result = source.read(source.handle, buffer, bytes, &got);
  if (result == TUNE_OK && got != bytes) result = TUNE_ERR_FILE_EOF;
  return result;
}

// Track reading: every read past the data ends the track.
bool readByte(MidiTrack& track, uint8_t* value) {
  if (track.position >= track.length) {
    track.ended = true;
    return false;
  }
  *value = track.data[track.position++];
  return true;
}

// Seven bits a byte, high group first, a set top bit meaning that more follow: 0x81 0x48 gives 1 *
// 128 + 72 = 200. At most four bytes are taken, so the value stays within 28 bits. When a read
// fails the track is ended and *value keeps its old content.
bool readVarLen(MidiTrack& track, uint32_t* value) {
  uint32_t result = 0;
  for (int i = 0; i < 4; ++i) {
    uint8_t b = 0;
    if (!readByte(track, &b)) return false;
    result = result << 7 | (b & 0x7Fu);
    if (!(b & 0x80)) break;
  }
  *value = result;
  return true;
}

void skip(MidiTrack& track, uint32_t bytes) {
  const uint32_t left = track.length - track.position;
  if (bytes > left) {
    track.position = track.length;
    track.ended = true;
    return;
  }
  track.position += bytes;
}

const char* textMetaName(uint8_t type) {
  switch (type) {
    case 1: return "Text";
    case 2: return "Copyright";
    case 4: return "Instrument";
    case 5: return "Lyric";
    case 6: return "Marker";
    case 7: return "Cue Point";
    case 8: return "Patch Name";
    case 9: return "Port Name";
    case 127: return "Proprietory Data";
    default: return nullptr;
  }
}

}  // namespace

TUNE_RESULT MidiSong::load(const DlsSource& source) {
  release();
  TUNE_RESULT result = source.seek(source.handle, 0);
  if (result != TUNE_OK) return result;
  unsigned char header[kHeaderBytes];
  result = readAll(source, header, sizeof(header));
  if (result == TUNE_ERR_FILE_EOF) return TUNE_ERR_FORMAT;
  if (result != TUNE_OK) return result;
  if (std::memcmp(header, "MThd", 4) != 0) return TUNE_ERR_FORMAT;
  mFormat = be16(header + 8);
  mDivision = be16(header + 12);
  // Ticks per quarter note of 0 would make every tick infinitely long.
  if (mDivision == 0) return TUNE_ERR_FILE_BAD;

  // No more tracks than the file has room for.
  mTrackSlots = static_cast<uint32_t>(be16(header + 10)) + 1;
  // A chunk takes at least its 8 byte head, so a header claiming 65535 tracks in a file of 800
  // bytes gets 800 / 8 + 1 = 101 slots. With a size of 0 the header's count stands.
  if (source.size) mTrackSlots = std::min(mTrackSlots, source.size / kChunkHeadBytes + 1);
  // The zeroes matter: a track chunk of length 0 keeps a null data pointer, which processTrack and
  // scan take as a track with nothing to play.
  mTracks = static_cast<MidiTrack*>(TUNE_MEMORY_CALLOC(sizeof(MidiTrack) * mTrackSlots, Codec::kMemoryKind));
  if (!mTracks) return TUNE_ERR_MEMORY;

  uint64_t offset = kHeaderBytes;
  while (mTrackCount < mTrackSlots) {
    if (source.size && offset + kChunkHeadBytes > source.size) break;
    result = source.seek(source.handle, static_cast<uint32_t>(offset));
    if (result != TUNE_OK) return result;
    unsigned char head[kChunkHeadBytes];
    result = readAll(source, head, sizeof(head));
    if (result == TUNE_ERR_FILE_EOF) break;
    if (result != TUNE_OK) return result;
    uint32_t length = be32(head + 4);
    // The check at the top of the loop left room for the head, so the subtraction cannot wrap. In
    // a file of 100 bytes, a chunk at 14 that claims 200 is read as 78.
    if (source.size) length = std::min<uint32_t>(length, static_cast<uint32_t>(source.size - offset - kChunkHeadBytes));
    if (std::memcmp(head, "MTrk", 4) == 0) {
      MidiTrack& track = mTracks[mTrackCount];
      track.number = static_cast<int>(mTrackCount);
      if (length) {
        track.data = static_cast<unsigned char*>(TUNE_MEMORY_ALLOC(length, Codec::kMemoryKind));
        if (!track.data) return TUNE_ERR_MEMORY;
        uint32_t got = 0;
        result = source.read(source.handle, track.data, length, &got);
        if (result != TUNE_OK && result != TUNE_ERR_FILE_EOF) return result;
        track.length = got;
      }
      ++mTrackCount;
    }
    // The declared length counts here, not the shortened one, so a chunk cut off by the end of the
    // file puts the offset past it and ends the loop. The sum is 64 bits wide because it can
    // exceed what seek takes.
    offset += kChunkHeadBytes + static_cast<uint64_t>(be32(head + 4));
    if (offset > UINT32_MAX) break;
  }
  for (int i = 0; i < kChannels; ++i) mChannels[i] = MidiChannel{};
  for (int i = 0; i < kChannels; ++i) mChannels[i].number = i + 1;
  return TUNE_OK;
}

// Needs a loaded song, since reset divides by its division, and no voice pool from an earlier
// call, since mVoices is overwritten. Zero or negative voices select the default count.
// Collection, host and listener are kept as pointers and must outlive their use.
TUNE_RESULT MidiSong::prepare(const DlsCollection* collection, MidiVoiceHost* host, MidiSongListener* listener,
                              int voices, int rate, uint32_t minimumUpdate) {
  mCollection = collection;
  mHost = host;
  mListener = listener;
  mRate = std::max(rate, 1);
  mMinimumUpdate = std::max<uint32_t>(minimumUpdate ? minimumUpdate : kDefaultMinimumUpdate, 1);
  mVoiceCount = std::clamp(voices > 0 ? voices : kDefaultVoices, 1, kMaxVoices);
  mVoices = static_cast<MidiVoice*>(TUNE_MEMORY_CALLOC(sizeof(MidiVoice) * static_cast<size_t>(mVoiceCount),
                                                       Codec::kMemoryKind));
  if (!mVoices) return TUNE_ERR_MEMORY;
  // The constructors have to run before reset: zeroed memory alone would leave slot at 0, which
  // reset takes for a channel held at the host.
  for (int i = 0; i < mVoiceCount; ++i) new (&mVoices[i]) MidiVoice();
  reset(true);
  return TUNE_OK;
}

// Voices that still hold a slot are stopped through mHost, so the host must be alive until then,
// also when the destructor is the caller.
void MidiSong::release() {
  if (mTracks) {
    for (uint32_t i = 0; i < mTrackCount; ++i) {
      if (mTracks[i].data) TUNE_MEMORY_FREE(mTracks[i].data);
    }
    TUNE_MEMORY_FREE(mTracks);
  }
  mTracks = nullptr;
  mTrackCount = mTrackSlots = 0;
  if (mVoices) {
    for (int i = 0; i < mVoiceCount; ++i) {
      if (mHost && mVoices[i].slot >= 0) mHost->stop(mVoices[i]);
      mVoices[i].~MidiVoice();
    }
    TUNE_MEMORY_FREE(mVoices);
  }
  mVoices = nullptr;
  mVoiceCount = 0;
  mFreeVoices = nullptr;
}

// An update is one tick's worth of samples or the minimum, whichever is more. At tempo 500000,
// speed 1, division 480 and 48000 Hz a tick is 50 samples, so the minimum of 512 wins and an
// update spans 512 / 50 = 10.24 ticks or 10.67 ms. Call it after a change of tempo or speed.
void MidiSong::recomputeTiming() {
  const double msPerTick = mTempo / mSpeed / mDivision / 1000.0;
  const double exact = msPerTick / 1000.0 * mRate;
  // The bound of 1e9 keeps the conversion to 32 bits defined when a very low speed makes a tick
  // enormous.
  mSamplesPerUpdate = std::max(static_cast<uint32_t>(std::min(exact + 0.5, 1e9)), mMinimumUpdate);
  mTicksPerUpdate = exact > 0 ? mSamplesPerUpdate / exact : 0;
  mMsPerUpdate = msPerTick * mTicksPerUpdate;
}

void MidiSong::setSpeed(float speed) {
  // Written as a negation so that NaN is refused along with zero and negative speeds.
  if (!(speed > 0)) return;
  mSpeed = speed;
  recomputeTiming();
}

void MidiSong::reset(bool channelDefaults) {
  for (uint32_t i = 0; i < mTrackCount; ++i) {
    MidiTrack& track = mTracks[i];
    track.position = 0;
    track.nextTime = 0;
    track.deltaPending = false;
    track.ended = false;
    track.runningStatus = 0;
  }
  mFreeVoices = nullptr;
  for (int i = mVoiceCount - 1; i >= 0; --i) {
    MidiVoice& voice = mVoices[i];
    if (mHost && voice.slot >= 0) mHost->stop(voice);
    voice.slot = -1;
    voice.instrument = nullptr;
    voice.channel = nullptr;
    voice.noteForOff = -1;
    voice.released = voice.stopped = false;
    voice.next = mFreeVoices;
    mFreeVoices = &voice;
  }
  for (MidiChannel& channel : mChannels) {
    channel.voices = nullptr;
    channel.pan = 64;
    channel.volume = 100;
    channel.expression = 127;
    channel.bendRange = 512;
    // No parameter selected. ORing a low byte into all ones changes nothing, so data entry is
    // ignored until controller 101 assigns a high byte.
    channel.registeredParameter = 0xFFFFFFFFu;
    channel.bank = 0;
    channel.program = 0;
    if (channelDefaults) {
      channel.used = false;
      channel.volumeFactor = 1.0f;
    }
  }
  mTickClock = mMsClock = 0;
  mPcmPosition = 0;
  mSpeed = 1.0;
  // Every pass starts at the default tempo; the file's own tempo events follow.
  mTempo = kDefaultTempo;
  recomputeTiming();
}

int MidiSong::usedChannelCount() const {
  int count = 0;
  for (const MidiChannel& channel : mChannels) count += channel.used ? 1 : 0;
  return count;
}

// Needs prepare for the rate and the listener. Events run with the scanning flag set, so they
// report tags and needed waves but leave the voice pool alone. On success the song is back at its
// start, ready for update.
TUNE_RESULT MidiSong::scan(uint32_t* lengthPcm) {
  reset(true);
  mBadTempo = false;
  const double limitMs = static_cast<double>(UINT32_MAX) / mRate * 1000.0;
  // The same clock in whole numbers (microseconds times the division), for a length that the
  // floating clock's rounding cannot put one sample short (5,000 ms summed as 4,999.999...).
  uint64_t clockTempoTicks = 0;
  bool limited = false;
  for (;;) {
    bool allEnded = true;
    double next = -1;
    for (uint32_t i = 0; i < mTrackCount; ++i) {
      MidiTrack& track = mTracks[i];
      processTrack(track, true);
      if (!track.data || track.ended) continue;
      allEnded = false;
      // A track that has not ended now has its next event after the clock, so next becomes the
      // nearest event still to come.
      if (next < 0 || track.nextTime < next) next = track.nextTime;
    }
    if (mBadTempo) return TUNE_ERR_FILE_BAD;
    if (allEnded) break;
    // The clock moves in steps of kScanTicks, each at the tempo its start had: an event counts from
    // the first step at or after its tick. The steps in which nothing falls due are taken at once
    // (a delta of millions of ticks is no reason to wait).
    const double steps = next > mTickClock ? std::ceil((next - mTickClock) / kScanTicks) : 1.0;
    mMsClock += mTempo / mDivision / 1000.0 * kScanTicks * steps;
    mTickClock += kScanTicks * steps;
    if (mMsClock >= limitMs) {
      mMsClock = limitMs;
      limited = true;
      break;
    }
    clockTempoTicks += static_cast<uint64_t>(mTempo) * static_cast<uint64_t>(kScanTicks * steps);
  }
  if (lengthPcm) {
    // The clock's samples, truncated (whole seconds and the rest apart, so that nothing overflows).
    const uint64_t perSecond = static_cast<uint64_t>(mDivision) * 1000000u;
    const uint64_t rate = static_cast<uint64_t>(mRate);
    const uint64_t samples =
        clockTempoTicks / perSecond * rate + clockTempoTicks % perSecond * rate / perSecond;
    *lengthPcm = limited ? static_cast<uint32_t>(std::min(mMsClock / 1000.0 * mRate, 4294967295.0))
                         : static_cast<uint32_t>(std::min<uint64_t>(samples, UINT32_MAX));
  }
  if (mListener) {
    const int32_t used = usedChannelCount();
    mListener->tag("Number of channels", &used, sizeof(used), false);
  }
  // The channels' use stays known; the rest starts over.
  reset(false);
  return TUNE_OK;
}

// Runs the events that are due, several in one call if need be. Event times add up from the deltas
// and not from the clock, so lateness does not accumulate: with clocks at 92.16 and 102.4, an
// event at tick 100 waits for the second, and one at tick 102 runs in that same call.
void MidiSong::processTrack(MidiTrack& track, bool scanning) {
  while (track.data && !track.ended && track.nextTime <= mTickClock) {
    if (!track.deltaPending) {
      uint32_t delta = 0;
      if (!readVarLen(track, &delta)) return;
      track.nextTime += delta;
      if (track.nextTime > mTickClock) {
        // The delta is consumed but its event is not due yet; the flag stops the next call from
        // reading event bytes as another delta.
        track.deltaPending = true;
        return;
      }
    }
    track.deltaPending = false;
    uint8_t status = 0;
    if (!readByte(track, &status)) return;
    if (status < 0x80) {
      // A data byte is the first data byte of the running status, whichever event set it: after a
      // meta event it is the next meta's type, after a system exclusive message its length. After
      // a system message with no data (or before any status) it stands alone.
      const uint8_t running = track.runningStatus;
      if (running < 0x80 || (running > 0xF0 && running != 0xF7 && running != 0xFF)) continue;
      --track.position;
      status = running;
    }
    // Every status byte becomes the running status, a meta or system exclusive event's too.
    track.runningStatus = status;
    if (status == 0xFF) {
      meta(track, scanning);
    } else if (status == 0xF0 || status == 0xF7) {
      uint32_t length = 0;
      if (readVarLen(track, &length)) skip(track, length);
    } else if (status > 0xF0) {
      // Nothing further belongs to these.
    } else {
      uint8_t first = 0;
      if (!readByte(track, &first)) return;
      channelMessage(track, status, first, scanning);
    }
  }
}

// The payload is read through data without moving the position. The single skip at the end, or in
// case 47, steps over it, so unknown types and odd lengths do not put the reader out of step.
// Reads go by available, because length is just what the file claims.
void MidiSong::meta(MidiTrack& track, bool scanning) {
  uint8_t type = 0;
  uint32_t length = 0;
  if (!readByte(track, &type) || !readVarLen(track, &length)) return;
  const uint32_t available = std::min(length, track.length - track.position);
  const unsigned char* data = track.data + track.position;
  const auto keep = [&](unsigned char* field, uint32_t size) {
    std::memset(field, 0, size);
    std::memcpy(field, data, std::min(available, size));
  };
  switch (type) {
    case 0:
      if (length == 0) {
        const uint32_t number = static_cast<uint32_t>(track.number);
        std::memcpy(mSequenceNumber, &number, sizeof(number));
      } else if (length <= 4) {
        keep(mSequenceNumber, 4);
      }
      break;
    case 3:
    case 1:
    case 2:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
    case 127:
      if (scanning && mListener) {
        char name[32];
        if (type == 3) {
          std::snprintf(name, sizeof(name), "Track %d Name", track.number);
        } else {
          std::snprintf(name, sizeof(name), "%s", textMetaName(type));
        }
        mListener->tag(name, data, available, true);
        if (type == 1) {
          const int32_t ms = static_cast<int32_t>(std::min(mMsClock, 2147483647.0));
          mListener->tag("Text (Time Ms)", &ms, sizeof(ms), false);
        }
      }
      break;
    case 33:
      if (length && available) track.port = data[0];
      break;
    case 47:
      skip(track, length);
      track.ended = true;
      return;
    case 81:
      if (available >= 3) {
        // Microseconds per quarter note, high byte first: 07 A1 20 is 500000, the default. The
        // tempo belongs to the song, so the change reaches the other tracks too.
        const uint32_t tempo = static_cast<uint32_t>(data[0]) << 16 | static_cast<uint32_t>(data[1]) << 8 | data[2];
        if (tempo == 0) {
          mBadTempo = true;  // a quarter note of no time; refused by the scan
        } else {
          mTempo = tempo;
          recomputeTiming();
        }
      }
      break;
    case 84: keep(mSmpteOffset, 5); break;
    case 88: keep(mTimeSignature, 4); break;
    case 89: keep(mKeySignature, 2); break;
    default: break;
  }
  skip(track, length);
}

// Program change and channel pressure carry one data byte, the other kinds two. A message cut off
// before its second byte is dropped before it touches the channel.
void MidiSong::channelMessage(MidiTrack& track, uint8_t status, uint8_t first, bool scanning) {
  const uint8_t kind = status & 0xF0;
  uint8_t second = 0;
  if (kind != 0xC0 && kind != 0xD0 && !readByte(track, &second)) return;
  MidiChannel& channel = mChannels[status & 0x0F];
  channel.used = true;
  // Set again on each message, because reset and bankCheck can both put the bank back to 0.
  if (channel.number == kDrumChannel) channel.bank = DlsInstrument::kDrumBank;
  first &= 0x7F;
  second &= 0x7F;
  switch (kind) {
    case 0x80: releaseNote(channel, first); break;
    case 0x90: noteOn(channel, first, second, scanning); break;
    case 0xA0:
      channel.keyPressureNote = first;
      channel.keyPressure = second;
      break;
    case 0xB0: controller(channel, first, second); break;
    case 0xC0:
      channel.program = first;
      if (channel.number == kDrumChannel && !hasInstrument(channel.bank, channel.program)) channel.program = 0;
      break;
    case 0xD0: channel.channelPressure = first; break;
    // Two 7-bit halves, low one first, centred on 0: 0 and 64 give 0, 127 and 127 give 127 + 63 *
    // 128 = 8191.
    case 0xE0: channel.pitchWheel = first + (second - 64) * 128; break;
    default: break;
  }
}

// Bend range and registered parameter are built from two messages each. The high one assigns and
// so clears the low bits, the low one is ORed in and has to come second. A bend range of 2
// semitones is stored as 2 * 256 = 512.
void MidiSong::controller(MidiChannel& channel, uint8_t number, uint8_t value) {
  switch (number) {
    case 0:
      if (channel.number != kDrumChannel) channel.bank = static_cast<uint32_t>(value) * 256;
      bankCheck(channel);
      break;
    case 1: channel.modulation |= value; break;
    case 6:
      if (channel.registeredParameter == 0) channel.bendRange = value * 256;
      break;
    case 7: channel.volume = value; break;
    case 10: channel.pan = value; break;
    case 11: channel.expression = value; break;
    case 32:
      channel.bank |= value;
      bankCheck(channel);
      break;
    case 38:
      if (channel.registeredParameter == 0) channel.bendRange |= value;
      break;
    case 64: channel.sustainPedal = value ? 1 : 0; break;
    case 100:
      channel.registeredParameter |= value;
      break;
    case 101: channel.registeredParameter = static_cast<uint32_t>(value) * 256; break;
    default: break;
  }
}

bool MidiSong::hasInstrument(uint32_t bank, uint32_t program) const {
  if (!mCollection) return false;
  for (uint32_t i = 0; i < mCollection->mInstrumentCount; ++i) {
    const DlsInstrument& instrument = mCollection->mInstruments[i];
    if (instrument.bank == bank && instrument.program == program) return true;
  }
  return false;
}

void MidiSong::bankCheck(MidiChannel& channel) {
  // A bank the collection lacks for this program falls back to the main bank.
  if (channel.bank != 0 && !hasInstrument(channel.bank, channel.program)) channel.bank = 0;
}

// While scanning, the wave is reported and voice is left untouched. Otherwise a false result can
// still leave voice filled in, so its contents count only when the result is true.
bool MidiSong::findRegion(const MidiChannel& channel, int note, MidiVoice* voice, bool scanning) {
  if (!mCollection) return false;
  const DlsInstrument* instrument = nullptr;
  for (uint32_t i = 0; i < mCollection->mInstrumentCount && !instrument; ++i) {
    const DlsInstrument& candidate = mCollection->mInstruments[i];
    if (candidate.bank == channel.bank && candidate.program == channel.program) instrument = &candidate;
  }
  if (!instrument || !instrument->regions) return false;
  const DlsRegion* region = nullptr;
  for (uint32_t r = 0; r < instrument->regionCount && !region; ++r) {
    const DlsRegion& candidate = instrument->regions[r];
    if (note >= candidate.keyLow && note <= candidate.keyHigh) region = &candidate;
  }
  if (!region) return false;
  const uint32_t wave = region->link.tableIndex;
  const bool validWave = wave < mCollection->mWaveCount;
  if (!validWave) return false;  // a link to no wave plays nothing
  if (scanning) {
    if (mListener) mListener->waveNeeded(wave);
    return false;
  }
  const DlsSampleInfo& info = region->sample.size ? region->sample : mCollection->mWaves[wave].sample;
  voice->instrument = instrument;
  voice->wave = wave;
  voice->unityNote = info.unityNote;
  voice->fineTune = info.fineTune;
  // Gain in 1/65536 of a tenth of a decibel, held to +-96 dB so the factor stays finite.
  voice->gainFactor = std::pow(10.0f, std::clamp(static_cast<float>(info.gain) / (200.0f * 65536.0f), -4.8f, 4.8f));
  voice->keyGroup = region->keyGroup;
  // The instrument's connections replace the region's as a whole; the two lists are not merged.
  voice->connections = instrument->connectionCount ? instrument->connections : region->connections;
  voice->connectionCount = instrument->connectionCount ? instrument->connectionCount : region->connectionCount;
  voice->frequency = mHost ? mHost->defaultFrequency(wave) : 0;
  return voice->frequency > 0;
}

// Sets a flag that the envelope takes up at a later volume update, once the sustain pedal is up.
// At most one voice of a channel waits for a given note off, because noteOn releases the older one
// first; clearing noteForOff keeps the next note off from matching this voice again.
void MidiSong::releaseNote(MidiChannel& channel, int note) {
  for (MidiVoice* voice = channel.voices; voice; voice = voice->next) {
    if (voice->noteForOff == note) {
      voice->released = true;
      voice->noteForOff = -1;
      return;
    }
  }
}

// Moves a voice from its channel's list to the head of the free list. A voice that is already free
// must not be passed, as it would be linked in twice. next is overwritten, so a caller walking a
// channel's list has to save it beforehand.
void MidiSong::stopVoice(MidiVoice& voice) {
  if (mHost && voice.slot >= 0) mHost->stop(voice);
  voice.slot = -1;
  if (MidiChannel* channel = voice.channel) {
    for (MidiVoice** link = &channel->voices; *link; link = &(*link)->next) {
      if (*link == &voice) {
        *link = voice.next;
        break;
      }
    }
  }
  voice.channel = nullptr;
  voice.instrument = nullptr;
  voice.noteForOff = -1;
  voice.released = voice.stopped = false;
  voice.next = mFreeVoices;
  mFreeVoices = &voice;
}

// Prefers the quietest voice in its release stage to the quietest of all. A note off received just
// now does not count yet, since the stage changes in the voice's next volume update. With no voice
// in use nothing is freed, which noteOn checks for.
void MidiSong::stealVoice() {
  MidiVoice* quietestReleasing = nullptr;
  MidiVoice* quietest = nullptr;
  float releasingLevel = 9999.0f, level = 9999.0f;
  for (MidiChannel& channel : mChannels) {
    for (MidiVoice* voice = channel.voices; voice; voice = voice->next) {
      const float volume = mHost ? mHost->volume(*voice) : 0.0f;
      if (voice->eg1.stage == MidiEnvelope::kRelease && volume < releasingLevel) {
        releasingLevel = volume;
        quietestReleasing = voice;
      }
      if (volume < level) {
        level = volume;
        quietest = voice;
      }
    }
  }
  MidiVoice* victim = quietestReleasing ? quietestReleasing : quietest;
  if (victim) stopVoice(*victim);
}

void MidiSong::noteOn(MidiChannel& channel, int note, int velocity, bool scanning) {
  // Velocity 0 is a note off: it releases the note whatever the channel's program is now, also
  // one whose instrument the collection lacks.
  if (velocity == 0) {
    releaseNote(channel, note);
    return;
  }
  MidiVoice probe;
  // Looked up into a temporary first, so a note without a region neither releases a sounding note
  // nor takes a voice from the pool. A scan ends here too.
  if (!findRegion(channel, note, &probe, scanning)) return;
  releaseNote(channel, note);
  if (probe.keyGroup) {
    for (MidiVoice* voice = channel.voices; voice;) {
      MidiVoice* next = voice->next;
      if (voice->keyGroup == probe.keyGroup) stopVoice(*voice);
      voice = next;
    }
  }
  if (!mFreeVoices) stealVoice();
  MidiVoice* voice = mFreeVoices;
  if (!voice) return;
  // The copy below overwrites the whole voice, so next is read before it and slot is carried
  // across.
  mFreeVoices = voice->next;
  const int slot = voice->slot;
  *voice = probe;
  voice->slot = slot;
  voice->channel = &channel;
  voice->note = note;
  voice->noteForOff = note;
  voice->velocity = velocity;
  voice->next = channel.voices;
  channel.voices = voice;
  // Note, velocity and channel have to be set by now, because the connection sums read them.
  voice->setupArticulation();
  // With no real channel free the note is dropped rather than played on none.
  if (!mHost || !mHost->allocate(*voice) || mHost->play(*voice) != TUNE_OK) {
    stopVoice(*voice);
    return;
  }
  // Volume, pitch and pan go to the host before the voice is unpaused, so it does not start with
  // stale settings.
  voice->updateVolume(*mHost);
  voice->updatePitch(*mHost);
  voice->updatePan(*mHost);
  if (voice->stopped) {
    stopVoice(*voice);
    return;
  }
  mHost->setPaused(*voice, false);
}

void MidiSong::updateVoices() {
  if (!mHost) return;
  const float ms = static_cast<float>(mMsPerUpdate);
  for (MidiChannel& channel : mChannels) {
    for (MidiVoice* voice = channel.voices; voice;) {
      MidiVoice* next = voice->next;
      voice->update(*mHost, ms);
      if (voice->stopped) stopVoice(*voice);
      voice = next;
    }
  }
}

// Events come first, so a note due now starts in this update; the clock moves last. Tracks run one
// after another, so within one update the events of track 0 precede those of track 1 even when
// their ticks are later. A tempo change among them already applies to this update's length, so
// samplesPerUpdate() is to be read after the call.
void MidiSong::update() {
  for (uint32_t i = 0; i < mTrackCount; ++i) processTrack(mTracks[i], false);
  updateVoices();
  mTickClock += mTicksPerUpdate;
  mPcmPosition += mSamplesPerUpdate;
}

}  // namespace TUNE
