// The IT player's volume column, effect commands and their per-tick steps.
#include <algorithm>

#include "sound/codecs/tune_codec_it.h"
#include "sound/codecs/tune_codec_it_player.h"
#include "sound/codecs/tune_codec_mod.h"

namespace TUNE {

namespace {

// Turns a track's volume column and effect command into changes of channel and voice state, one
// tick at a time. channelTick() calls volumeColumn() and then command() from the tick the note
// starts on, and both hand work to the small step functions. Many parameters are remembered in the
// track's ChannelState, so a later zero goes on with the old value. The steps change periods,
// volumes, pans or deltas and set mUpdateFlags, which the voice update after them acts on. `first`
// marks the row's starting tick, and `live` is false when the voice has gone to the background.
constexpr int kRetrigDelta[16] = {0, -1, -2, -4, -8, -16, 0, 0, 0, 1, 2, 4, 8, 16, 0, 0};

}  // namespace

// The two nibbles choose both direction and timing. A 15 in one nibble makes a fine slide that
// acts on the first tick alone: 0x3F adds 3 once, 0xF3 takes 3 once. With a zero nibble the slide
// acts on the later ticks: 0x30 adds 3 and 0x03 takes 3 on each. 0xFF counts as fine up, because
// that test comes first.
void ItPlayer::volumeSlide(int& value, uint8_t memory, bool first, int high) {
  const int x = memory >> 4, y = memory & 15;
  if (first) {
    if (y == 15 && x) {
      value += x;
    } else if (x == 15 && y) {
      value -= y;
    }
  } else if (y == 0) {
    value += x;
  } else if (x == 0) {
    value -= y;
  }
  value = std::clamp(value, 0, high);
}

// Moves the period towards the target and stops exactly on it, since min and max cut the last step
// short. Speed 3 is 12 units a tick, so 1000 goes to 1012, 1024 and then 1030 for a target of
// 1030. Once reached, the glide stays off until setPortamento() sees a new note.
void ItPlayer::portamentoStep(int t, TrackerVoice* voice) {
  CodecIT::ChannelState& c = s.mChannels[t];
  if (c.reached) return;
  // With the flag set, tone portamento has a memory of its own; otherwise it shares pitchSlide
  // with the plain pitch slides, and a change to one changes the other.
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
  // Only a real note reopens a finished glide; cut, off and empty cells leave `reached` as it was.
  if (s.mRowCells[t].note >= 1 && s.mRowCells[t].note <= 253) c.reached = false;
}

// A larger period is a lower pitch, so positive amounts slide down. A period that falls below 1
// has run off the top of the range and the voice is stopped.
void ItPlayer::slidePeriod(TrackerVoice* voice, int amount) {
  voice->mPeriod += amount;
  if (voice->mPeriod < 1) voice->mUpdateFlags |= TrackerVoice::kStop;
  voice->mUpdateFlags |= TrackerVoice::kFrequency;
}

// The sign of vibratoPosition picks the half-wave and its low five bits the place in it. The
// result goes into mPeriodDelta, which channelTick() clears on each tick, so mPeriod itself never
// drifts.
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
    // In the negative half the ramp runs from 255 at position -32 to 7 at -1, then from 0 to 248
    // in the positive half. With the sign applied that is one unbroken rise.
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
      // Clearing the low bit gives exactly twice the fine result: depth 8 at 255 is 31, made 30,
      // where fine vibrato gets 15.
      magnitude = (depth * r / 64) & ~1;
    }
    if (wave == 2) magnitude = (depth * 255 / 64) & ~1;
    if (wave == 3) magnitude = depth * CodecMod::waveValue(3, w, true) / 128 * 2;
    if (old) magnitude *= 2;
    advanceVibrato(c);
    // The order matters: the magnitude belongs to the old position, but the sign is read after the
    // position has moved on.
    voice->mPeriodDelta += c.vibratoPosition < 0 ? magnitude : -magnitude;
  }
  voice->mUpdateFlags |= TrackerVoice::kFrequency;
}

// Keeps the position in -32..31: 30 plus a speed of 4 is 34, which becomes -30. Speeds are not
// negative, so only the upper end needs the wrap.
void ItPlayer::advanceVibrato(CodecIT::ChannelState& c) {
  c.vibratoPosition += c.vibratoSpeed;
  while (c.vibratoPosition > 31) c.vibratoPosition -= 64;
}

// Leaves c.volume alone and puts the swing in volumeDelta, cut so that their sum stays in 0..64. A
// square wave of depth 8 gives 255 * 8 / 64 = 31; at volume 50 that is held to +14 going up and is
// -31 going down.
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

// Position runs through 0..255 for one whole wave. The swing is kept in the voice's panDelta, so
// the channel's pan is still there when the effect ends. A square wave of depth 4 gives 64 * 4 /
// 32 = 8, but from pan 60 only 4 is used, because the sum is held to 64.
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

// Sets channel and voice together, so a pan command also replaces a pan the note took from its
// instrument or sample.
void ItPlayer::setPan(int t, TrackerVoice* voice, int pan) {
  s.mChannels[t].pan = std::clamp(pan, 0, 64);
  voice->mPan = s.mChannels[t].pan;
  voice->mUpdateFlags |= TrackerVoice::kPan;
}

// `value` is the raw column byte, and its range picks the command. In the slide ranges the offset
// from the range's start is the amount, and offset 0 uses the remembered one. The four volume
// slides share columnVolumeSlide: after 67 (fine up by 2), 95 slides down by 2 a tick.
void ItPlayer::volumeColumn(int t, TrackerVoice* voice, int value, bool first, bool live) {
  CodecIT::ChannelState& c = s.mChannels[t];
  // A background voice takes no volume, pan or pitch change from the column; the two ranges above
  // test `live` themselves.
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
    // The memory is the one the pitch slide commands use, though the scale differs: 107 stores 2
    // and moves 32 units here, while a later slide command with parameter 0 moves 4 * 2 = 8.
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
      // 193 passes 0 and so keeps the remembered speed; 195 passes 32, which portamentoStep()
      // turns into 128 units a tick.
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

// Runs on each tick of the row, so one-off commands test `first`. Memories and song-wide values
// are updated even when the voice is not live; steps that act on the voice are skipped then.
void ItPlayer::command(int t, TrackerVoice* voice, const TrackerNote& cell, bool first, bool live) {
  CodecIT::ChannelState& c = s.mChannels[t];
  const uint8_t parameter = cell.parameter;
  const int x = parameter >> 4, y = parameter & 15;
  const bool old = (s.mSongFlags & CodecIT::kOldEffects) != 0;
  // Storing the same parameter again on later ticks changes nothing, so callers need not test
  // `first`.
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
      // Tracks are handled in ascending order. The flag lets a break on a later track choose the
      // row while the order of this jump stands.
      s.mJumpedThisRow = true;
      break;
    case kBreak:
      if (!first) break;
      // The row is checked against the current pattern; tick() holds it again to the length of the
      // pattern it lands in.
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
        // High nibble F is a fine slide and E a finer one, both on the first tick alone: 0xF2
        // moves 8 units, 0xE2 moves 2. Values up to 0xDF slide on later ticks, so 0x10 moves 64 on
        // each.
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
        // The parameter belongs to the volume slide here, so 0 is passed to go on at the
        // remembered glide speed.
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
        // Both lengths are stored one higher than written, so 0x21 is three ticks heard and two
        // silent, and tremorOn is 0 only before a first tremor.
        c.tremorOn = static_cast<uint8_t>(x + 1);
        c.tremorOff = static_cast<uint8_t>(y + 1);
      }
      if (!live || !c.tremorOn) break;
      // Silent while the count is past the on-time, heard again once it wraps.
      c.volumeDelta = c.tremorCounter >= c.tremorOn ? -c.volume : 0;
      if (++c.tremorCounter >= c.tremorOn + c.tremorOff) c.tremorCounter = 0;
      break;
    case kArpeggio: {
      memory(c.arpeggio);
      if (!live) break;
      const int step = s.mTick % 3;
      if (step == 0) break;
      const int k = step == 1 ? c.arpeggio >> 4 : c.arpeggio & 15;
      if (s.mSongFlags & CodecIT::kLinearSlides) {
        // On the linear scale a semitone is 64 units wherever it lies, so 0x47 gives 0, -256 and
        // -448 in turn. Amiga periods have no fixed semitone, hence the difference of two table
        // periods in the other branch.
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
      // The start is held to the last frame before the sample's end. Offset 0x10 with high offset
      // 1 asks for 4096 + 65536 = 69632; a sample ending at 50000 starts at 49999 instead.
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
        if (py == 15 && px) {
          pan -= px;
        } else if (px == 15 && py) {
          pan += py;
        }
      } else if (py == 0) {
        pan -= px;
      } else if (px == 0) {
        pan += py;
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
      // The counter runs on across rows and is cleared by a new note. With interval 3 the sample
      // starts again when the count is 3, 6, 9 and so on; the test for 0 keeps it from restarting
      // a note that has just begun.
      if (c.retrigCounter != 0 && c.retrigCounter % c.retrigInterval == 0) {
        int volume = c.volume + kRetrigDelta[c.retrigVolume & 15];
        if (c.retrigVolume == 6) volume = 0;
        if (c.retrigVolume == 7) volume = c.volume / 2;
        if (c.retrigVolume == 15) volume = c.volume * 2;
        // The table and the special codes can leave the range: code 3 takes 20 to 16, but code 15
        // doubles 40 to 80, which is held to 64.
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
      // Slides act on the ticks after the row's first, as the songs written for the format expect.
      if (parameter > 0x1F) {
        if (first) s.setBPM(parameter);
      } else if (x == 0 && !first) {
        // With speed 6 there are five later ticks, so 0x02 takes 10 off the tempo in one row and
        // 0x12 adds 10, within 32..255.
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
  // The memory holds the whole byte, sub-command included, so a zero parameter repeats the last
  // special command, whichever it was.
  if (s.mRowCells[t].parameter) c.sMemory = s.mRowCells[t].parameter;
  const int x = c.sMemory >> 4, y = c.sMemory & 15;
  TrackerTrack* track = s.mTracks[t];
  if (x == 0xC) {
    // Handled before the `first` test because the cut falls on a later tick. A count of 0 cuts on
    // tick 1, and a count beyond the row's length never cuts.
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
          // y is already in noteAction()'s numbering: cut, note off, fade. Only marks are set, so
          // the list can be walked while this is done.
          if (stateOf(v).background) noteAction(v, y);
        }
      } else if (y <= 6 && voice != &s.mScratchVoice) {
        static constexpr uint8_t kAction[4] = {0, 1, 2, 3};
        // Replaces the action the instrument gave this voice; takeVoice() reads it when the next
        // note pushes the voice aside.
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
        // With y = 2 the count goes 2, 1, 0 and the first two passes jump back, so the section
        // plays three times. The count is per track, so loops on two tracks keep separate counts.
        c.loopCount = c.loopCount == 0 ? y : c.loopCount - 1;
        if (c.loopCount != 0) {
          s.mNextRow = c.loopRow;
          // Without this, visit() would take the repeated rows for the song coming round again and
          // end it.
          s.clearVisited(s.mOrder, c.loopRow, s.mRow);
        }
      }
      break;
    case 0xE:
      s.mPatternDelayRows = y;
      break;
    default:
      break;
  }
}

}  // namespace TUNE
