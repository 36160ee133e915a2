// The IT player's rows and ticks: unpacking, note starts with new-note actions and duplicate
// checks, the volume column and the effect commands.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "sound/codecs/tune_codec_it.h"
#include "sound/codecs/tune_codec_it_player.h"
#include "sound/codecs/tune_codec_mod.h"

namespace TUNE {

namespace {

enum Command : uint8_t {
  kSetSpeed = 1, kJump, kBreak, kVolumeSlide, kPortaDown, kPortaUp, kTonePorta, kVibrato, kTremor, kArpeggio,
  kVibratoSlide, kPortaSlide, kChannelVolume, kChannelVolumeSlide, kOffset, kPanSlide, kRetrigger, kTremolo,
  kSpecial, kTempo, kFineVibrato, kGlobalVolume, kGlobalVolumeSlide, kSetPan, kPanbrello,
};

constexpr int kRetrigDelta[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};

}  // namespace

int CodecIT::periodEntry(int note) {
  static constexpr int kBase[12] = {1712, 1616, 1524, 1440, 1356, 1280, 1208, 1140, 1076, 1016, 960, 906};
  const int n = std::clamp(note, 0, kNotes - 1);
  int period = kBase[n % 12] * 32 / (1 << (n / 12));
  if (n == 100 || n == 103 || n == 104 || n == 112) ++period;
  return period;
}

int CodecIT::amigaPeriod(int note, uint32_t c5Speed) {
  return static_cast<int>(static_cast<uint32_t>(periodEntry(note)) * 8363u / std::max<uint32_t>(c5Speed, 1));
}

int CodecIT::linearPeriod(int note, uint32_t c5Speed) {
  const double octaves = std::log2(static_cast<double>(std::max<uint32_t>(c5Speed, 1)) / 8363.0);
  return 7680 - 64 * std::clamp(note, 0, kNotes - 1) - static_cast<int>(std::trunc(octaves * 768.0));
}

float CodecIT::frequencyOf(int period) const {
  if (mSongFlags & kLinearSlides) return static_cast<float>(8363.0 * std::exp2((3840.0 - period) / 768.0));
  return static_cast<float>(14317056.0 / std::max(period, 1));
}

float CodecIT::cutoffHz(int cutoff, int envelopeFactor) const {
  const double range = (mSongFlags & kExtendedFilter) ? 10240.0 : 12288.0;
  double hz = 110.0 * std::exp2((cutoff & 127) * envelopeFactor / range + 0.25);
  hz = std::clamp(hz, 120.0, 20000.0);
  if (2.0 * hz > mWave.frequency) hz = mWave.frequency / 2.0;
  return static_cast<float>(hz);
}

void CodecIT::tick(bool audible) {
  ItPlayer(*this).tick(audible);
}

ItPlayer::ItPlayer(CodecIT& song) : s(song) {}

CodecIT::VoiceState& ItPlayer::stateOf(TrackerVoice* voice) {
  if (voice == &s.mScratchVoice || voice->mIndex < 0 || voice->mIndex >= s.mVoiceCount) {
    return s.mVoiceState[s.mVoiceCount];
  }
  return s.mVoiceState[voice->mIndex];
}

bool ItPlayer::instrumentMode() const {
  return (s.mSongFlags & CodecIT::kUseInstruments) != 0;
}

const CodecIT::Instrument* ItPlayer::instrumentOf(int index) const {
  if (!instrumentMode() || index < 0 || index >= s.mInstrumentCount) return nullptr;
  return &s.mInstruments[index];
}

uint32_t ItPlayer::c5Of(int sample) const {
  return sample >= 0 && sample < s.mSampleCount ? s.mSamples[sample].baseFrequency : 8363;
}

int ItPlayer::periodOf(int note, int sample) const {
  return (s.mSongFlags & CodecIT::kLinearSlides) ? CodecIT::linearPeriod(note, c5Of(sample))
                                                 : CodecIT::amigaPeriod(note, c5Of(sample));
}

void ItPlayer::initialise() {
  std::memset(s.mChannels, 0, sizeof(s.mChannels));
  std::memset(s.mVoiceState, 0, sizeof(CodecIT::VoiceState) * (static_cast<size_t>(s.mVoiceCount) + 1));
  for (int t = 0; t < CodecIT::kMaxTracks; ++t) {
    CodecIT::ChannelState& c = s.mChannels[t];
    c.channelVolume = std::min<int>(s.mChannelVolume[t], 64);
    const int pan = s.mChannelPan[t] & 127;
    c.pan = pan > 64 ? 32 : pan;
  }
  for (int v = 0; v <= s.mVoiceCount; ++v) {
    s.mVoiceState[v].direction = 1;
    s.mVoiceState[v].fadeVolume = 1024;
    s.mVoiceState[v].volume.output = 64;
  }
  std::memset(s.mLast, 0, sizeof(s.mLast));
  s.mExtraTicks = 0;
  s.mGlobalSlideMemory = 0;
}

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
    if ((channelByte & 0x80) && !next(&mask)) return;
    s.mLast[5][c] = mask;
    TrackerNote& cell = s.mRowCells[c];
    uint8_t value = 0;
    if (mask & 0x01) {
      if (!next(&value)) return;
      s.mLast[0][c] = value > 253 ? value : static_cast<uint8_t>(value + 1);
      cell.note = s.mLast[0][c];
    }
    if (mask & 0x02) {
      if (!next(&value)) return;
      cell.sample = s.mLast[1][c] = value;
    }
    if (mask & 0x04) {
      if (!next(&value)) return;
      cell.volume = s.mLast[2][c] = static_cast<uint8_t>(value + 1);
    }
    if (mask & 0x08) {
      uint8_t parameter = 0;
      if (!next(&value) || !next(&parameter)) return;
      cell.effect = s.mLast[3][c] = value;
      cell.parameter = s.mLast[4][c] = parameter;
    }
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
      if (!s.mKeepGoing) {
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
    const int pendingRow = s.mNextRow >= 0 ? std::min(s.mNextRow, rowsOf(s.mOrder) - 1) : s.mRow + 1;
    if (pendingRow != s.mRow + 1 || jumped) {
      restartPattern();
      for (int r = 0; r < pendingRow; ++r) unpackRow();
    }
    s.mRow = pendingRow;
    unpackRow();
    s.mNextOrder = s.mNextRow = -1;
    s.mJumpedThisRow = false;
    if (s.visit(s.mOrder, s.mRow)) {
      s.mFinished = 1;
      return;
    }
  }
  processRow(audible);
  if (s.mTick == 0 && s.mNextRow == -1) {
    s.mNextRow = s.mRow + 1;
    if (s.mNextRow >= rowsOf(s.mOrder)) {
      s.mNextRow = 0;
      s.mNextOrder = s.mOrder + 1;
    }
  }
  if (++s.mTick >= s.mSpeed + s.mPatternDelay + s.mExtraTicks) {
    s.mTick = 0;
    s.mPatternDelay = s.mExtraTicks = 0;
  }
  s.mPCMPosition += static_cast<uint32_t>(s.mSamplesPerTick);
}

void ItPlayer::processRow(bool audible) {
  for (int t = 0; t < CodecIT::kMaxTracks; ++t) channelTick(t);
  if (!audible) return;
  for (int t = 0; t < CodecIT::kMaxTracks; ++t) {
    if (s.mChannelPan[t] & 0x80) continue;
    TrackerTrack* track = s.mTracks[t];
    TrackerVoice* voice = track->mHead.mNext;
    while (voice != &track->mHead) {
      TrackerVoice* after = voice->mNext;
      updateVoice(t, voice);
      voice = after;
    }
  }
}

TrackerVoice* ItPlayer::foreground(int t) {
  TrackerVoice* voice = s.mTracks[t]->currentVoice();
  return voice ? voice : &s.mScratchVoice;
}

void ItPlayer::keyOff(TrackerVoice* voice) {
  CodecIT::VoiceState& v = stateOf(voice);
  v.keyOff = true;
  const CodecIT::Instrument* instrument = instrumentOf(v.instrument);
  const bool envelope = v.volumeEnvelopeOn && instrument && (instrument->volume.flags & CodecIT::kEnvelopeOn);
  if (!envelope || (instrument->volume.flags & CodecIT::kEnvelopeLoop)) v.fade = true;
}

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
    if ((parameter >> 4) == 0xD) noteTick = (parameter & 15) ? (parameter & 15) : 1;
  }
  if (s.mTick < noteTick) return;
  const bool first = s.mTick == noteTick;
  if (first) startRow(t);
  TrackerVoice* voice = foreground(t);
  CodecIT::VoiceState& v = stateOf(voice);
  const bool live = !v.background;
  voice->mPeriodDelta = 0;
  if (live) voice->mUpdateFlags |= TrackerVoice::kFrequency | TrackerVoice::kVolume;
  if (cell.volume) volumeColumn(t, voice, cell.volume - 1, first, live);
  if (first && cell.note == CodecIT::kNoteOff && instrumentMode()) keyOff(voice);
  if (first && cell.note == CodecIT::kNoteCut) voice->mUpdateFlags |= TrackerVoice::kStop;
  command(t, voice, cell, first, live);
}

void ItPlayer::startRow(int t) {
  const TrackerNote& cell = s.mRowCells[t];
  CodecIT::ChannelState& c = s.mChannels[t];
  TrackerVoice* voice = foreground(t);
  if (c.lastCommand == kTremolo && cell.effect != kTremolo) c.volume = std::clamp(c.volume + c.volumeDelta, 0, 64);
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
    if (voice == &s.mScratchVoice) start = true;
  }
  if (instrumentMode() && c.instrument >= s.mInstrumentCount) start = false;
  if (s.mChannelPan[t] & 0x80) start = false;
  const bool portamento = (cell.effect == kTonePorta || cell.effect == kPortaSlide ||
                           (cell.volume >= 194 && cell.volume <= 203)) &&
                          voice != &s.mScratchVoice;
  const CodecIT::Instrument* instrument = instrumentOf(c.instrument);
  int sample = instrumentMode() ? (instrument ? instrument->keyboard[c.note][1] - 1 : -1) : c.instrument;
  if (instrumentMode() && (!instrument || instrument->keyboard[c.note][1] == 0)) start = false;
  if (start) {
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
    c.targetPeriod = periodOf(c.realNote, sample);
    if (!portamento) {
      c.vibratoPosition = c.tremoloPosition = c.panbrelloPosition = 0;
      c.tremorCounter = c.retrigCounter = 0;
      voice->mPeriod = c.targetPeriod;
      int pan = c.pan;
      if (instrument && instrument->defaultPan < 128) pan = std::min(instrument->defaultPan * 64 / 63, 64);
      const CodecIT::SampleInfo* info = sample >= 0 && sample < s.mSampleCount ? &s.mSampleInfo[sample] : nullptr;
      if (info && (info->defaultPan & 0x80)) pan = std::min(info->defaultPan & 127, 64);
      c.pan = pan;
      if (instrument) pan += instrument->pitchPanSeparation * (c.note - instrument->pitchPanCentre) / 8;
      voice->mPan = std::clamp(pan, 0, 64);
      v.direction = 1;
      const int sampleVolume = info ? info->globalVolume : 0;
      v.sampleInstrumentVolume = instrument ? sampleVolume * instrument->globalVolume / 128 : sampleVolume;
      voice->mUpdateFlags = TrackerVoice::kPan | TrackerVoice::kStart;
    }
    if (instrument && (!portamento || (s.mSongFlags & CodecIT::kLinkedPortamento))) {
      v.keyOff = false;
      const bool carry = v.newNoteAction != 0;
      auto restart = [&](const CodecIT::Envelope& e, CodecIT::EnvelopeState& state, int value) {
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
  if (cell.sample && voice->mSample && voice->mSample->sound) c.volume = voice->mSample->defaultVolume;
}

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
      if (s.mChannels[t].volume == 0) voice->mUpdateFlags |= TrackerVoice::kStop;
      previous = voice;
      fresh = s.allocVoice(track, &voice) == TUNE_OK;
      if (!fresh) voice = &s.mScratchVoice;
    }
  }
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
    v.newNoteAction = instrument->newNoteAction;
    v.volumeEnvelopeOn = (instrument->volume.flags & CodecIT::kEnvelopeOn) != 0;
  }
  v.background = false;
  if (voice != &s.mScratchVoice) voice->mVolume = s.mChannels[t].volume;
  return voice;
}

void ItPlayer::volumeSlide(int& value, uint8_t memory, bool first, int high) {
  const int x = memory >> 4, y = memory & 15;
  if (first) {
    if (y == 15 && x) value += x;
    else if (x == 15 && y) value -= y;
  } else {
    if (y == 0) value += x;
    else if (x == 0) value -= y;
  }
  value = std::clamp(value, 0, high);
}

void ItPlayer::portamentoStep(int t, TrackerVoice* voice) {
  CodecIT::ChannelState& c = s.mChannels[t];
  if (c.reached) return;
  const int speed = 4 * ((s.mSongFlags & CodecIT::kLinkedPortamento) ? c.portaSpeed : c.pitchSlide);
  if (voice->mPeriod < c.targetPeriod) {
    voice->mPeriod = std::min(voice->mPeriod + speed, c.targetPeriod);
  } else if (voice->mPeriod > c.targetPeriod) {
    voice->mPeriod = std::max(voice->mPeriod - speed, c.targetPeriod);
  }
  if (voice->mPeriod == c.targetPeriod) c.reached = true;
  voice->mUpdateFlags |= TrackerVoice::kFrequency;
}

void ItPlayer::setPortamento(int t, int speed) {
  CodecIT::ChannelState& c = s.mChannels[t];
  if (speed) {
    if (s.mSongFlags & CodecIT::kLinkedPortamento) {
      c.portaSpeed = static_cast<uint8_t>(speed);
    } else {
      c.pitchSlide = static_cast<uint8_t>(speed);
    }
  }
  if (s.mRowCells[t].note >= 1 && s.mRowCells[t].note <= 253) c.reached = false;
}

void ItPlayer::slidePeriod(TrackerVoice* voice, int amount) {
  voice->mPeriod += amount;
  if (voice->mPeriod < 1) voice->mUpdateFlags |= TrackerVoice::kStop;
  voice->mUpdateFlags |= TrackerVoice::kFrequency;
}

void ItPlayer::vibratoStep(int t, TrackerVoice* voice) {
  CodecIT::ChannelState& c = s.mChannels[t];
  const int w = c.vibratoPosition & 31;
  const int wave = c.vibratoWaveform & 3;
  const int depth = c.vibratoDepth;
  const bool old = (s.mSongFlags & CodecIT::kOldEffects) != 0;
  int magnitude = 0;
  if (c.fineVibrato) {
    int value = 0;
    if (wave == 0) value = CodecMod::waveValue(0, w, false);
    if (wave == 1) value = c.vibratoPosition < 0 ? 255 - 8 * w : 8 * w;
    if (wave == 2) value = 255;
    if (wave == 3) value = CodecMod::waveValue(3, w, true);
    magnitude = depth * value / 128;
    if (old) magnitude *= 2;
    const bool negative = c.vibratoPosition < 0;
    voice->mPeriodDelta += negative ? -magnitude : magnitude;
    advanceVibrato(c);
  } else {
    if (wave == 0) magnitude = CodecMod::waveValue(0, w, false) * depth / 128 * 2;
    if (wave == 1) {
      int r = 8 * w;
      if (c.vibratoPosition < 0) r ^= 255;
      magnitude = (depth * r / 64) & ~1;
    }
    if (wave == 2) magnitude = (depth * 255 / 64) & ~1;
    if (wave == 3) magnitude = depth * CodecMod::waveValue(3, w, true) / 128 * 2;
    if (old) magnitude *= 2;
    advanceVibrato(c);
    voice->mPeriodDelta += c.vibratoPosition < 0 ? magnitude : -magnitude;
  }
  voice->mUpdateFlags |= TrackerVoice::kFrequency;
}

void ItPlayer::advanceVibrato(CodecIT::ChannelState& c) {
  c.vibratoPosition += c.vibratoSpeed;
  while (c.vibratoPosition > 31) c.vibratoPosition -= 64;
}

void ItPlayer::tremoloStep(int t) {
  CodecIT::ChannelState& c = s.mChannels[t];
  const int w = c.tremoloPosition & 31;
  int value = 255;
  const int wave = c.tremoloWaveform & 3;
  if (wave == 0 || wave == 3) value = CodecMod::waveValue(0, w, false);
  if (wave == 1) value = c.tremoloPosition < 0 ? (8 * w) ^ 255 : 8 * w;
  const int delta = value * c.tremoloDepth / 64;
  c.volumeDelta = c.tremoloPosition < 0 ? -std::min(delta, c.volume) : std::min(delta, 64 - c.volume);
  c.tremoloPosition += c.tremoloSpeed;
  while (c.tremoloPosition > 31) c.tremoloPosition -= 64;
}

void ItPlayer::panbrelloStep(int t, TrackerVoice* voice) {
  CodecIT::ChannelState& c = s.mChannels[t];
  const int p = c.panbrelloPosition & 255;
  int value = 0;
  const int wave = c.panbrelloWaveform & 3;
  if (wave == 0 || wave == 3) value = TrackerSong::sine256(p);
  if (wave == 1) value = (128 - p) / 2;
  if (wave == 2) value = p < 128 ? 64 : -64;
  const int delta = value * c.panbrelloDepth / 32;
  stateOf(voice).panDelta = std::clamp(c.pan + delta, 0, 64) - c.pan;
  c.panbrelloPosition = (p + c.panbrelloSpeed) & 255;
  voice->mUpdateFlags |= TrackerVoice::kPan;
}

void ItPlayer::setPan(int t, TrackerVoice* voice, int pan) {
  s.mChannels[t].pan = std::clamp(pan, 0, 64);
  voice->mPan = s.mChannels[t].pan;
  voice->mUpdateFlags |= TrackerVoice::kPan;
}

void ItPlayer::volumeColumn(int t, TrackerVoice* voice, int value, bool first, bool live) {
  CodecIT::ChannelState& c = s.mChannels[t];
  if (!live && value < 193) return;
  if (value <= 64) {
    if (first) c.volume = value;
  } else if (value <= 74) {
    if (first) {
      if (value - 65) c.columnVolumeSlide = static_cast<uint8_t>(value - 65);
      c.volume = std::min(c.volume + c.columnVolumeSlide, 64);
    }
  } else if (value <= 84) {
    if (first) {
      if (value - 75) c.columnVolumeSlide = static_cast<uint8_t>(value - 75);
      c.volume = std::max(c.volume - c.columnVolumeSlide, 0);
    }
  } else if (value <= 94) {
    if (first && value - 85) c.columnVolumeSlide = static_cast<uint8_t>(value - 85);
    if (!first) c.volume = std::min(c.volume + c.columnVolumeSlide, 64);
  } else if (value <= 104) {
    if (first && value - 95) c.columnVolumeSlide = static_cast<uint8_t>(value - 95);
    if (!first) c.volume = std::max(c.volume - c.columnVolumeSlide, 0);
  } else if (value <= 114) {
    if (first && value - 105) c.pitchSlide = static_cast<uint8_t>(value - 105);
    slidePeriod(voice, 16 * c.pitchSlide);
  } else if (value <= 124) {
    if (first && value - 115) c.pitchSlide = static_cast<uint8_t>(value - 115);
    slidePeriod(voice, -16 * c.pitchSlide);
  } else if (value >= 128 && value <= 192) {
    if (first) setPan(t, voice, value - 128);
  } else if (value >= 193 && value <= 202) {
    if (!live) return;
    if (first) {
      setPortamento(t, 16 * (value - 193));
    } else {
      portamentoStep(t, voice);
    }
  } else if (value >= 203 && value <= 212) {
    if (!live) return;
    if (first && value - 203) {
      c.vibratoDepth = static_cast<uint8_t>(value - 203);
      c.fineVibrato = false;
    }
    if (!first || !(s.mSongFlags & CodecIT::kOldEffects)) vibratoStep(t, voice);
  }
}

void ItPlayer::command(int t, TrackerVoice* voice, const TrackerNote& cell, bool first, bool live) {
  CodecIT::ChannelState& c = s.mChannels[t];
  const uint8_t parameter = cell.parameter;
  const int x = parameter >> 4, y = parameter & 15;
  const bool old = (s.mSongFlags & CodecIT::kOldEffects) != 0;
  auto memory = [&](uint8_t& slot) {
    if (parameter) slot = parameter;
    return slot;
  };
  switch (cell.effect) {
    case kSetSpeed:
      if (first && parameter) s.mSpeed = parameter;
      break;
    case kJump:
      if (!first) break;
      s.mNextOrder = parameter < s.mOrderCount ? parameter : 0;
      s.mNextRow = 0;
      s.mJumpedThisRow = true;
      break;
    case kBreak:
      if (!first) break;
      s.mNextRow = parameter < rowsOf(s.mOrder) ? parameter : 0;
      if (!s.mJumpedThisRow) s.mNextOrder = s.mOrder + 1 < s.mOrderCount ? s.mOrder + 1 : 0;
      break;
    case kVolumeSlide:
      memory(c.volumeSlide);
      if (live) volumeSlide(c.volume, c.volumeSlide, first, 64);
      break;
    case kPortaDown:
    case kPortaUp: {
      const int sign = cell.effect == kPortaDown ? 1 : -1;
      memory(c.pitchSlide);
      if (!live) break;
      if (first) {
        if ((c.pitchSlide >> 4) == 0xF) slidePeriod(voice, sign * 4 * (c.pitchSlide & 15));
        if ((c.pitchSlide >> 4) == 0xE) slidePeriod(voice, sign * (c.pitchSlide & 15));
      } else if (c.pitchSlide <= 0xDF) {
        slidePeriod(voice, sign * 4 * c.pitchSlide);
      }
      break;
    }
    case kTonePorta:
    case kPortaSlide:
      if (cell.effect == kTonePorta) {
        if (first) setPortamento(t, parameter);
      } else {
        memory(c.volumeSlide);
        if (first) setPortamento(t, 0);
      }
      if (!live) break;
      if (!first) portamentoStep(t, voice);
      if (cell.effect == kPortaSlide) volumeSlide(c.volume, c.volumeSlide, first, 64);
      break;
    case kVibrato:
    case kFineVibrato:
    case kVibratoSlide:
      if (cell.effect == kVibratoSlide) {
        memory(c.volumeSlide);
      } else if (first) {
        if (x) c.vibratoSpeed = static_cast<uint8_t>(x);
        if (y) {
          c.vibratoDepth = static_cast<uint8_t>(y);
          c.fineVibrato = cell.effect == kFineVibrato;
        }
      }
      if (!live) break;
      if (!first || !old) vibratoStep(t, voice);
      if (cell.effect == kVibratoSlide) volumeSlide(c.volume, c.volumeSlide, first, 64);
      break;
    case kTremor:
      if (first && parameter) {
        c.tremorOn = static_cast<uint8_t>(x + 1);
        c.tremorOff = static_cast<uint8_t>(y + 1);
      }
      if (!live || !c.tremorOn) break;
      if (c.tremorCounter >= c.tremorOn) c.volumeDelta = -c.volume;
      if (++c.tremorCounter >= c.tremorOn + c.tremorOff) c.tremorCounter = 0;
      break;
    case kArpeggio: {
      memory(c.arpeggio);
      if (!live) break;
      const int step = s.mTick % 3;
      if (step == 0) break;
      const int k = step == 1 ? c.arpeggio >> 4 : c.arpeggio & 15;
      if (s.mSongFlags & CodecIT::kLinearSlides) {
        voice->mPeriodDelta -= 64 * k;
      } else {
        voice->mPeriodDelta += periodOf(c.realNote + k, c.sample) - periodOf(c.realNote, c.sample);
      }
      break;
    }
    case kChannelVolume:
      if (first) c.channelVolume = std::min<int>(parameter, 64);
      break;
    case kChannelVolumeSlide:
      memory(c.channelVolumeSlide);
      volumeSlide(c.channelVolume, c.channelVolumeSlide, first, 64);
      break;
    case kOffset: {
      if (!first) break;
      memory(c.offset);
      const TrackerSample* sample = voice->mSample;
      if (!sample || !sample->sound || voice == &s.mScratchVoice) break;
      const uint32_t wanted = c.offset * 256u + c.highOffset * 65536u;
      const uint32_t last = sample->loopStart + sample->loopLength;
      voice->mStartOffset = std::min(wanted, last ? last - 1 : 0);
      break;
    }
    case kPanSlide: {
      memory(c.panSlide);
      if (!live) break;
      // Fine slides move the same way as the per-tick slide: x left, y right.
      const int px = c.panSlide >> 4, py = c.panSlide & 15;
      int pan = c.pan;
      if (first) {
        if (py == 15 && px) pan -= px;
        else if (px == 15 && py) pan += py;
      } else {
        if (py == 0) pan -= px;
        else if (px == 0) pan += py;
      }
      setPan(t, voice, pan);
      break;
    }
    case kRetrigger:
      if (first && parameter) {
        c.retrigVolume = static_cast<uint8_t>(x);
        c.retrigInterval = static_cast<uint8_t>(y);
      }
      if (!live || !c.retrigInterval) break;
      if (c.retrigCounter != 0 && c.retrigCounter % c.retrigInterval == 0) {
        int volume = c.volume + kRetrigDelta[c.retrigVolume & 15];
        if (c.retrigVolume == 6) volume = 0;
        if (c.retrigVolume == 7) volume = c.volume / 2;
        if (c.retrigVolume == 15) volume = c.volume * 2;
        c.volume = std::clamp(volume, 0, 64);
        voice->mUpdateFlags |= TrackerVoice::kPan | TrackerVoice::kStart;
      }
      ++c.retrigCounter;
      break;
    case kTremolo:
      if (first) {
        if (x) c.tremoloSpeed = static_cast<uint8_t>(x);
        if (y) c.tremoloDepth = static_cast<uint8_t>(y);
      }
      if (live) tremoloStep(t);
      break;
    case kSpecial:
      special(t, voice, first);
      break;
    case kTempo:
      if (parameter > 0x1F) {
        if (first) s.setBPM(parameter);
      } else if (x == 0) {
        s.setBPM(std::max(s.mBPM - y, 32));
      } else if (x == 1 && !first) {
        s.setBPM(std::min(s.mBPM + y, 255));
      }
      break;
    case kGlobalVolume:
      if (first) s.mGlobalVolume = std::min<int>(parameter, 128);
      break;
    case kGlobalVolumeSlide:
      memory(s.mGlobalSlideMemory);
      volumeSlide(s.mGlobalVolume, s.mGlobalSlideMemory, first, 128);
      break;
    case kSetPan:
      if (first && live) setPan(t, voice, parameter / 4);
      break;
    case kPanbrello:
      if (first) {
        if (x) c.panbrelloSpeed = static_cast<uint8_t>(x);
        if (y) c.panbrelloDepth = static_cast<uint8_t>(y);
      }
      if (live) panbrelloStep(t, voice);
      break;
    default:
      break;
  }
}

void ItPlayer::special(int t, TrackerVoice* voice, bool first) {
  CodecIT::ChannelState& c = s.mChannels[t];
  if (s.mRowCells[t].parameter) c.sMemory = s.mRowCells[t].parameter;
  const int x = c.sMemory >> 4, y = c.sMemory & 15;
  TrackerTrack* track = s.mTracks[t];
  if (x == 0xC) {
    if (s.mTick == (y ? y : 1)) {
      c.volume = 0;
      voice->mUpdateFlags |= TrackerVoice::kStop;
    }
    return;
  }
  if (!first) return;
  switch (x) {
    case 0x3:
      c.vibratoWaveform = static_cast<uint8_t>(y & 3);
      break;
    case 0x4:
      c.tremoloWaveform = static_cast<uint8_t>(y & 3);
      break;
    case 0x5:
      c.panbrelloWaveform = static_cast<uint8_t>(y & 3);
      break;
    case 0x6:
      s.mExtraTicks = y;
      break;
    case 0x7:
      if (!instrumentMode()) break;
      if (y <= 2) {
        for (TrackerVoice* v = track->mHead.mNext; v != &track->mHead; v = v->mNext) {
          if (stateOf(v).background) noteAction(v, y);
        }
      } else if (y <= 6 && voice != &s.mScratchVoice) {
        static constexpr uint8_t kAction[4] = {0, 1, 2, 3};
        stateOf(voice).newNoteAction = kAction[y - 3];
      } else if (y == 7 || y == 8) {
        stateOf(voice).volumeEnvelopeOn = y == 8;
      }
      break;
    case 0x8:
      setPan(t, voice, 4 * y);
      break;
    case 0x9:
      if (y == 0xE || y == 0xF) {
        stateOf(voice).direction = y == 0xE ? 1 : -1;
        voice->mUpdateFlags |= TrackerVoice::kFrequency;
      }
      break;
    case 0xA:
      c.highOffset = static_cast<uint8_t>(y);
      break;
    case 0xB:
      if (y == 0) {
        c.loopRow = s.mRow;
      } else {
        c.loopCount = c.loopCount == 0 ? y : c.loopCount - 1;
        if (c.loopCount != 0) {
          s.mNextRow = c.loopRow;
          s.clearVisited(s.mOrder, c.loopRow, s.mRow);
        }
      }
      break;
    case 0xE:
      s.mPatternDelay = s.mSpeed * y;
      break;
    default:
      break;
  }
}

}  // namespace TUNE
