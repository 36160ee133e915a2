// The IT player's tables, tick driver and rows: unpacking, the order list, note starts with
// new-note actions and duplicate checks.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/codecs/tune_codec_it.h"
#include "sound/codecs/tune_codec_it_player.h"

namespace TUNE {

// Drives an IT song: each tick() chooses the row if a new one is due, unpacks it, runs the tracks'
// commands and then updates the voices. On a note's starting tick startRow() picks instrument,
// sample and period, and takeVoice() decides whether the old voice is reused or left sounding in
// the background. Song, track and voice state lives in CodecIT, and ItPlayer only works on it.
// Effects choose a jump through mNextOrder and mNextRow, which the next row's first tick carries
// out; -1 there means no choice was made. A track with no voice works on the scratch voice, so
// commands keep their memories up to date.
int CodecIT::periodEntry(int note) {
  static constexpr int kBase[12] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906};
  const int n = std::clamp(note, 0, kNotes - 1);
  // Whole-number division: note 60 is five octaves up, 1712 * 32 / 32 = 1712.
  int period = kBase[n % 12] * 32 / (1 << (n / 12));
  // Note 100 works out at 169.5, is cut to 169 and becomes 170 here. General rounding would not
  // give the same table: note 98 is 190.5 and stays 190.
  if (n == 100 || n == 103 || n == 104 || n == 112) ++period;
  return period;
}

int CodecIT::amigaPeriod(int note, uint32_t c5Speed) {
  // The product fits 32 bits, as the largest entry is 54784. Doubling the C5 speed halves the
  // period: note 60 at 16726 Hz gives 856.
  return static_cast<int>(static_cast<uint32_t>(periodEntry(note)) * 8363u / std::max<uint32_t>(c5Speed, 1));
}

// A semitone is 64 units and an octave 768. Note 60 at 8363 Hz gives 7680 - 3840 = 3840, the
// period that frequencyOf() turns back into 8363 Hz; at 16726 Hz it gives 3072, one octave higher.
int CodecIT::linearPeriod(int note, uint32_t c5Speed) {
  const double octaves = std::log2(static_cast<double>(std::max<uint32_t>(c5Speed, 1)) / 8363.0);
  return 7680 - 64 * std::clamp(note, 0, kNotes - 1) - static_cast<int>(std::trunc(octaves * 768.0));
}

float CodecIT::frequencyOf(int period) const {
  if (mSongFlags & kLinearSlides) return static_cast<float>(8363.0 * std::exp2((3840.0 - period) / 768.0));
  // Slides and deltas can bring the period to 0 or below, so it is held to 1 before the division.
  return static_cast<float>(14317056.0 / std::max(period, 1));
}

float CodecIT::cutoffHz(int cutoff, int envelopeFactor) const {
  const double range = (mSongFlags & kExtendedFilter) ? 10240.0 : 12288.0;
  // Cutoff 127 with factor 512 gives about 5.1 kHz in the normal range and about 10.7 kHz in the
  // extended one.
  double hz = 110.0 * std::exp2((cutoff & 127) * envelopeFactor / range + 0.25);
  hz = std::clamp(hz, 120.0, 20000.0);
  // The cutoff may not pass half the output rate, whatever the song asks for.
  if (2.0 * hz > mWave.frequency) hz = mWave.frequency / 2.0;
  return static_cast<float>(hz);
}

void CodecIT::tick(bool audible) {
  // The player is built anew for each tick, so anything that must last from tick to tick has to be
  // kept in the song.
  ItPlayer(*this).tick(audible);
}

ItPlayer::ItPlayer(CodecIT& song) : s(song) {}

// The entry after the last real voice belongs to the scratch voice, so the array needs mVoiceCount
// + 1 entries. A voice with an index out of range gets that entry too.
CodecIT::VoiceState& ItPlayer::stateOf(TrackerVoice* voice) {
  if (voice == &s.mScratchVoice || voice->mIndex < 0 || voice->mIndex >= s.mVoiceCount) {
    return s.mVoiceState[s.mVoiceCount];
  }
  return s.mVoiceState[voice->mIndex];
}

bool ItPlayer::instrumentMode() const {
  return (s.mSongFlags & CodecIT::kUseInstruments) != 0;
}

// Null in sample mode as well as for a bad index, so callers must test the result even when the
// number looks right.
const CodecIT::Instrument* ItPlayer::instrumentOf(int index) const {
  if (!instrumentMode() || index < 0 || index >= s.mInstrumentCount) return nullptr;
  return &s.mInstruments[index];
}

// 8363 for an unknown sample lets periodOf() work even with sample -1.
uint32_t ItPlayer::c5Of(int sample) const {
  return sample >= 0 && sample < s.mSampleCount ? s.mSamples[sample].baseFrequency : 8363;
}

int ItPlayer::periodOf(int note, int sample) const {
  return (s.mSongFlags & CodecIT::kLinearSlides) ? CodecIT::linearPeriod(note, c5Of(sample))
                                                 : CodecIT::amigaPeriod(note, c5Of(sample));
}

// Runs at the first tick of position 0, so a song started again from there does not inherit effect
// memories, envelopes or pans from the last run.
void ItPlayer::initialise() {
  std::memset(s.mChannels, 0, sizeof(s.mChannels));
  std::memset(s.mVoiceState, 0, sizeof(CodecIT::VoiceState) * (static_cast<size_t>(s.mVoiceCount) + 1));
  for (int t = 0; t < CodecIT::kMaxTracks; ++t) {
    CodecIT::ChannelState& c = s.mChannels[t];
    c.channelVolume = std::min<int>(s.mChannelVolume[t], 64);
    // Bit 7 marks a muted track and is taken off first; what is then above 64 is no position and
    // becomes the centre, 32.
    const int pan = s.mChannelPan[t] & 127;
    c.pan = pan > 64 ? 32 : pan;
  }
  for (int v = 0; v <= s.mVoiceCount; ++v) {
    s.mVoiceState[v].direction = 1;
    // Zero is not a neutral value for these fields: it would mean fully faded and an envelope at
    // silence.
    s.mVoiceState[v].fadeVolume = 1024;
    s.mVoiceState[v].volume.output = 64;
  }
  std::memset(s.mLast, 0, sizeof(s.mLast));
  s.mExtraTicks = 0;
  s.mGlobalSlideMemory = 0;
}

// Goes back to the pattern's first byte. The packing memories start empty with each pattern, so
// they are cleared too. A pattern that does not exist gets null data, which unpackRow() reads as
// empty rows.
void ItPlayer::restartPattern() {
  const int pattern = s.mOrders[std::clamp(s.mOrder, 0, TrackerSong::kMaxOrders - 1)];
  if (pattern < s.mPatternArraySize && s.mPacked) {
    s.mRowData = s.mPacked[pattern].data;
    s.mRowEnd = s.mRowData + s.mPacked[pattern].size;
  } else {
    s.mRowData = s.mRowEnd = nullptr;
  }
  std::memset(s.mLast, 0, sizeof(s.mLast));
}

void ItPlayer::unpackRow() {
  std::memset(s.mRowCells, 0, sizeof(s.mRowCells));
  // A reference, so reading moves the song's own position and the next call goes on with the next
  // row. When data runs out the row keeps the cells read so far.
  const uint8_t*& p = s.mRowData;
  auto next = [&](uint8_t* value) {
    if (!p || p >= s.mRowEnd) return false;
    *value = *p++;
    return true;
  };
  uint8_t channelByte = 0;
  while (next(&channelByte) && channelByte != 0) {
    const int c = (channelByte - 1) & 63;
    uint8_t mask = s.mLast[5][c];
    // Bit 7 says that a new mask byte follows; without it the channel uses its last mask again.
    // 0x81 is channel 0 with a new mask, 0x01 channel 0 with the old one.
    if ((channelByte & 0x80) && !next(&mask)) return;
    s.mLast[5][c] = mask;
    TrackerNote& cell = s.mRowCells[c];
    uint8_t value = 0;
    if (mask & 0x01) {
      if (!next(&value)) return;
      // Notes are kept one higher so that 0 can mean an empty cell: 0..119 become 1..120, while
      // 254 (cut) and 255 (off) stay as they are.
      s.mLast[0][c] = value > 253 ? value : static_cast<uint8_t>(value + 1);
      cell.note = s.mLast[0][c];
    }
    if (mask & 0x02) {
      if (!next(&value)) return;
      cell.sample = s.mLast[1][c] = value;
    }
    if (mask & 0x04) {
      if (!next(&value)) return;
      // Also one higher, so volume 0 differs from no volume; channelTick() takes the 1 off again.
      cell.volume = s.mLast[2][c] = static_cast<uint8_t>(value + 1);
    }
    if (mask & 0x08) {
      uint8_t parameter = 0;
      if (!next(&value) || !next(&parameter)) return;
      cell.effect = s.mLast[3][c] = value;
      cell.parameter = s.mLast[4][c] = parameter;
    }
    // The upper four bits repeat the channel's last values without reading any bytes: after a mask
    // of 0x03, a mask of 0x30 gives the same note and instrument again.
    if (mask & 0x10) cell.note = s.mLast[0][c];
    if (mask & 0x20) cell.sample = s.mLast[1][c];
    if (mask & 0x40) cell.volume = s.mLast[2][c];
    if (mask & 0x80) {
      cell.effect = s.mLast[3][c];
      cell.parameter = s.mLast[4][c];
    }
  }
}

int ItPlayer::rowsOf(int order) const {
  const int pattern = s.mOrders[std::clamp(order, 0, TrackerSong::kMaxOrders - 1)];
  return pattern < s.mPatternArraySize ? s.mPatterns[pattern].rows : 64;
}

// Turns mNextOrder into an order that has a pattern: 254 is stepped over, and 255 or the list's
// end goes to the restart position. On false the song has been stopped and mOrder is unchanged, so
// the caller must not go on to a row.
bool ItPlayer::moveToPendingOrder() {
  int order = s.mNextOrder;
  // Bounded: every order position is looked at once, and the restart position once more.
  for (int guard = 0; guard <= 2 * TrackerSong::kMaxOrders; ++guard) {
    while (order < s.mOrderCount && s.mOrders[order] == 254) ++order;
    if (order < s.mOrderCount && s.mOrders[order] < s.mPatternArraySize) {
      s.mOrder = order;
      return true;
    }
    if (order >= s.mOrderCount || s.mOrders[order] == 255) {
      // A measured song goes on at the restart position, as the other players' songs do, and ends
      // at the first row it plays again: from its start that is right here, after a seek by order
      // the orders between the restart position and the seek point come first.
      if (!s.mKeepGoing && !s.mVisited) {
        s.stopAll();
        return false;
      }
      order = s.mRestartOrder;
    } else {
      ++order;  // a pattern that does not exist
    }
  }
  s.stopAll();
  return false;
}

void ItPlayer::tick(bool audible) {
  if (s.mPCMPosition == 0 && s.mTick == 0) initialise();
  if (s.mTick == 0) {
    bool jumped = false;
    if (s.mNextOrder >= 0) {
      if (!moveToPendingOrder()) return;
      jumped = true;
    }
    // A chosen row is held to the pattern now current, so moveToPendingOrder() has to come first.
    const int pendingRow = s.mNextRow >= 0 ? std::min(s.mNextRow, rowsOf(s.mOrder) - 1) : s.mRow + 1;
    if (pendingRow != s.mRow + 1 || jumped) {
      restartPattern();
      // Packed rows have no index and depend on the memories of earlier ones, so a jump to row 16
      // unpacks rows 0 to 15 just to pass them. Plain steps to the next row skip this and read on.
      for (int r = 0; r < pendingRow; ++r) unpackRow();
    }
    s.mRow = pendingRow;
    unpackRow();
    // Cleared before processRow(), whose commands may set them anew for the row after this one.
    s.mNextOrder = s.mNextRow = -1;
    s.mJumpedThisRow = false;
    if (s.visit(s.mOrder, s.mRow)) {
      // The song ended before this row: it stops, unless it is to keep going.
      if (s.mKeepGoing) {
        s.mFinished = 1;
      } else {
        s.stopAll();
      }
      return;
    }
  }
  processRow(audible);
  s.settlePatternDelay();
  // No command chose a row, so the next one follows. After row 63 of a 64-row pattern that is row
  // 0 of the next order; moveToPendingOrder() deals with an order past the list's end.
  if (s.mTick == 0 && s.mNextRow == -1) {
    s.mNextRow = s.mRow + 1;
    if (s.mNextRow >= rowsOf(s.mOrder)) {
      s.mNextRow = 0;
      s.mNextOrder = s.mOrder + 1;
    }
  }
  // The delays lengthen this row alone and are cleared with it: speed 6 with 2 extra ticks runs
  // ticks 0 to 7.
  if (++s.mTick >= s.mSpeed + s.mPatternDelay + s.mExtraTicks) {
    s.mTick = 0;
    s.mPatternDelay = s.mExtraTicks = 0;
  }
  s.mPCMPosition += static_cast<uint32_t>(s.mSamplesPerTick);
}

void ItPlayer::processRow(bool audible) {
  // Commands of all tracks come before any voice update, so a global volume set on the last track
  // is in place for the first track's voices too. An inaudible tick still advances the track
  // state.
  for (int t = 0; t < CodecIT::kMaxTracks; ++t) channelTick(t);
  if (!audible) return;
  for (int t = 0; t < CodecIT::kMaxTracks; ++t) {
    if (s.mChannelPan[t] & 0x80) continue;
    TrackerTrack* track = s.mTracks[t];
    TrackerVoice* voice = track->mHead.mNext;
    while (voice != &track->mHead) {
      // The next voice is taken first, so the walk goes on even if updateVoice() takes this one
      // off the list.
      TrackerVoice* after = voice->mNext;
      updateVoice(t, voice);
      voice = after;
    }
  }
}

// Never null: without a current voice, the scratch voice takes the writes and callers need no
// test, though they must not try to sound it.
TrackerVoice* ItPlayer::foreground(int t) {
  TrackerVoice* voice = s.mTracks[t]->currentVoice();
  return voice ? voice : &s.mScratchVoice;
}

// With a volume envelope that does not loop, the note is only marked as released. Without one, or
// with a loop that could hold it for ever, the fade starts at once.
void ItPlayer::keyOff(TrackerVoice* voice) {
  CodecIT::VoiceState& v = stateOf(voice);
  v.keyOff = true;
  const CodecIT::Instrument* instrument = instrumentOf(v.instrument);
  const bool envelope = v.volumeEnvelopeOn && instrument && (instrument->volume.flags & CodecIT::kEnvelopeOn);
  if (!envelope || (instrument->volume.flags & CodecIT::kEnvelopeLoop)) v.fade = true;
}

// The numbering is that of duplicateAction: 0 cut, 1 note off, 2 fade. newNoteAction has
// "continue" at 1 and must not be passed here.
void ItPlayer::noteAction(TrackerVoice* voice, int action) {
  switch (action) {
    case 0:
      voice->mUpdateFlags |= TrackerVoice::kStop;
      break;
    case 1:
      keyOff(voice);
      break;
    default:
      stateOf(voice).fade = true;
      break;
  }
}

void ItPlayer::channelTick(int t) {
  const TrackerNote& cell = s.mRowCells[t];
  CodecIT::ChannelState& c = s.mChannels[t];
  int noteTick = 0;
  if (cell.effect == kSpecial) {
    const uint8_t parameter = cell.parameter ? cell.parameter : c.sMemory;
    // A delayed note holds back the whole cell, its volume column included, and a delay of 0
    // counts as 1. If the row ends before that tick, the cell is never played.
    if ((parameter >> 4) == 0xD) noteTick = (parameter & 15) ? (parameter & 15) : 1;
  }
  if (s.mTick < noteTick) return;
  const bool first = s.mTick == noteTick;
  if (first) startRow(t);
  // Fetched after startRow(), which may have put another voice in front.
  TrackerVoice* voice = foreground(t);
  CodecIT::VoiceState& v = stateOf(voice);
  const bool live = !v.background;
  // Vibratos and auto-vibratos add to the delta afresh each tick, also on background voices.
  TrackerTrack* track = s.mTracks[t];
  for (TrackerVoice* each = track->mHead.mNext; each != &track->mHead; each = each->mNext) {
    // A voice that was bent on the last tick needs a new frequency even if nothing bends it now,
    // or it would stay at the bent pitch.
    if (each->mPeriodDelta) each->mUpdateFlags |= TrackerVoice::kFrequency;
    each->mPeriodDelta = 0;
  }
  voice->mPeriodDelta = 0;
  if (live) voice->mUpdateFlags |= TrackerVoice::kFrequency | TrackerVoice::kVolume;
  if (cell.volume) volumeColumn(t, voice, cell.volume - 1, first, live);
  if (first && cell.note == CodecIT::kNoteOff && instrumentMode()) keyOff(voice);
  // Set after startRow(), which clears the foreground voice's update flags and would wipe out the
  // stop.
  if (first && cell.note == CodecIT::kNoteCut) voice->mUpdateFlags |= TrackerVoice::kStop;
  command(t, voice, cell, first, live);
}

void ItPlayer::startRow(int t) {
  const TrackerNote& cell = s.mRowCells[t];
  CodecIT::ChannelState& c = s.mChannels[t];
  TrackerVoice* voice = foreground(t);
  // When a tremolo ends, its last swing is made part of the volume before the delta is cleared.
  if (c.lastCommand == kTremolo && cell.effect != kTremolo)
    c.volume = std::clamp(c.volume + c.volumeDelta, 0, 64);
  c.volumeDelta = 0;
  c.lastCommand = cell.effect;
  stateOf(voice).panDelta = 0;
  voice->mUpdateFlags = 0;
  bool start = false;
  if (cell.note >= 1 && cell.note <= 253) {
    c.note = std::min(cell.note - 1, CodecIT::kNotes - 1);
    start = true;
  }
  if (cell.sample) {
    c.instrument = cell.sample - 1;
    // An instrument number without a note starts one only if the track has no voice, and then uses
    // the track's last note.
    if (voice == &s.mScratchVoice) start = true;
  }
  if (instrumentMode() && c.instrument >= s.mInstrumentCount) start = false;
  if (s.mChannelPan[t] & 0x80) start = false;
  // The column range is one higher than in volumeColumn(), as cells keep the byte plus 1. With no
  // voice to glide from, the note starts in the normal way.
  const bool portamento = (cell.effect == kTonePorta || cell.effect == kPortaSlide ||
                           (cell.volume >= 194 && cell.volume <= 203)) &&
                          voice != &s.mScratchVoice;
  const CodecIT::Instrument* instrument = instrumentOf(c.instrument);
  int sample = instrumentMode() ? (instrument ? instrument->keyboard[c.note][1] - 1 : -1) : c.instrument;
  if (instrumentMode() && (!instrument || instrument->keyboard[c.note][1] == 0)) start = false;
  if (start) {
    // Must come before takeVoice(): the new voice would otherwise be in the list and could match
    // its own note.
    if (instrument && instrument->duplicateCheck) duplicateCheck(t, *instrument, sample);
    if (!portamento) voice = takeVoice(t, voice);
    CodecIT::VoiceState& v = stateOf(voice);
    v.instrument = c.instrument;
    v.note = c.note;
    v.sample = sample;
    v.channel = t;
    voice->mSample = s.sampleFor(sample + 1);
    c.sample = sample;
    c.realNote = instrument ? std::min<int>(instrument->keyboard[c.note][0], CodecIT::kNotes - 1) : c.note;
    // A glide changes only this target and leaves mPeriod for portamentoStep() to move; a normal
    // start sets mPeriod to it below.
    c.targetPeriod = periodOf(c.realNote, sample);
    if (!portamento) {
      c.vibratoPosition = c.tremoloPosition = c.panbrelloPosition = 0;
      c.tremorCounter = c.retrigCounter = 0;
      voice->mPeriod = c.targetPeriod;
      int pan = c.pan;
      // Stretches the instrument's pan so that 63 reaches the full 64, while 32 stays 32. A sample
      // with its own pan overrides it.
      if (instrument && instrument->defaultPan < 128) pan = std::min(instrument->defaultPan * 64 / 63, 64);
      const CodecIT::SampleInfo* info =
          sample >= 0 && sample < s.mSampleCount ? &s.mSampleInfo[sample] : nullptr;
      if (info && (info->defaultPan & 0x80)) pan = std::min(info->defaultPan & 127, 64);
      // The instrument's or sample's own pan is the note's: the channel keeps its pan for the next.
      if (instrument) pan += instrument->pitchPanSeparation * (c.note - instrument->pitchPanCentre) / 8;
      voice->mPan = std::clamp(pan, 0, 64);
      v.direction = 1;
      const int sampleVolume = info ? info->globalVolume : 0;
      v.sampleInstrumentVolume = instrument ? sampleVolume * instrument->globalVolume / 128 : sampleVolume;
      // Assigned, not added: a stop that the duplicate check put on a voice now reused must not
      // end the new note.
      voice->mUpdateFlags = TrackerVoice::kPan | TrackerVoice::kStart;
    }
    // A glide leaves envelopes and fade running unless the song has this flag set.
    if (instrument && (!portamento || (s.mSongFlags & CodecIT::kLinkedPortamento))) {
      v.keyOff = false;
      const bool carry = v.newNoteAction != 0;
      auto restart = [&](const CodecIT::Envelope& e, CodecIT::EnvelopeState& state, int value) {
        // A carried envelope keeps its place, which takeVoice() has copied from the old voice if a
        // new one was allocated.
        if ((e.flags & CodecIT::kEnvelopeCarry) && carry) return;
        state = CodecIT::EnvelopeState{0, 0, value << 16, 0, value, false};
      };
      restart(instrument->volume, v.volume, 64);
      restart(instrument->pan, v.pan, 0);
      restart(instrument->pitch, v.pitch, 0);
      v.volume.finished = v.pan.finished = v.pitch.finished = false;
      v.fade = false;
      v.fadeVolume = 1024;
      v.autoVibratoPosition = v.autoVibratoSweep = 0;
    }
  }
  // Only a cell with an instrument number resets the volume; a bare note keeps the channel's. A
  // volume column on the same row is applied later and overrides this.
  if (cell.sample && voice->mSample && voice->mSample->sound) c.volume = voice->mSample->defaultVolume;
}

// Compares the new note with the track's voices, foreground and background alike. The note test
// uses the note as written in the pattern, before the instrument's keyboard maps it.
void ItPlayer::duplicateCheck(int t, const CodecIT::Instrument& instrument, int sample) {
  const CodecIT::ChannelState& c = s.mChannels[t];
  TrackerTrack* track = s.mTracks[t];
  for (TrackerVoice* voice = track->mHead.mNext; voice != &track->mHead; voice = voice->mNext) {
    const CodecIT::VoiceState& v = stateOf(voice);
    const bool same = (instrument.duplicateCheck == 1 && v.note == c.note) ||
                      (instrument.duplicateCheck == 2 && v.sample == sample) ||
                      (instrument.duplicateCheck == 3 && v.instrument == c.instrument);
    if (same) noteAction(voice, instrument.duplicateAction);
  }
}

// Returns the voice for a new note. In sample mode, or with new-note action 0, the sounding voice
// is used again; otherwise it goes to the background and a new one is allocated. If none is to be
// had, the scratch voice is returned and the note goes unheard.
TrackerVoice* ItPlayer::takeVoice(int t, TrackerVoice* voice) {
  TrackerTrack* track = s.mTracks[t];
  const CodecIT::Instrument* instrument = instrumentOf(s.mChannels[t].instrument);
  TrackerVoice* previous = nullptr;
  bool fresh = false;
  if (voice == &s.mScratchVoice) {
    fresh = s.allocVoice(track, &voice) == TUNE_OK;
    if (!fresh) voice = &s.mScratchVoice;
  } else if (instrumentMode()) {
    CodecIT::VoiceState& old = stateOf(voice);
    if (old.newNoteAction != 0) {
      if (old.newNoteAction == 2) keyOff(voice);
      if (old.newNoteAction == 3) old.fade = true;
      old.background = true;
      // At channel volume 0 the old voice is stopped, so it does not hold a voice in the
      // background.
      if (s.mChannels[t].volume == 0) voice->mUpdateFlags |= TrackerVoice::kStop;
      previous = voice;
      fresh = s.allocVoice(track, &voice) == TUNE_OK;
      if (!fresh) voice = &s.mScratchVoice;
    }
  }
  // Looked up only now, because `voice` may have changed above.
  CodecIT::VoiceState& v = stateOf(voice);
  if (fresh) {
    // A fresh voice; envelopes carried over come from the voice that made way.
    v = CodecIT::VoiceState{};
    v.direction = 1;
    v.fadeVolume = 1024;
    v.volume.output = 64;
    if (previous) {
      const CodecIT::VoiceState& old = stateOf(previous);
      v.volume = old.volume;
      v.pan = old.pan;
      v.pitch = old.pitch;
    }
  }
  if (instrument) {
    // The action is stored for later: it says what happens to this voice when the next note comes,
    // so the old voice above went by its own instrument's action.
    v.newNoteAction = instrument->newNoteAction;
    v.volumeEnvelopeOn = (instrument->volume.flags & CodecIT::kEnvelopeOn) != 0;
  }
  v.background = false;
  if (voice != &s.mScratchVoice) voice->mVolume = s.mChannels[t].volume;
  return voice;
}

}  // namespace TUNE
