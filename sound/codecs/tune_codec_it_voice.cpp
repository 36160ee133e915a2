// The IT player's per-voice update: envelopes, fade-out, auto-vibrato, the resonant filter and
// the volume, pan and frequency every voice's channel takes each tick.
#include <algorithm>
#include <cmath>

#include "sound/codecs/tune_codec_it.h"
#include "sound/codecs/tune_codec_it_player.h"
#include "sound/core/tune_channel_real.h"
#include "sound/core/tune_system.h"
#include "sound/dsp/tune_dspi.h"

namespace TUNE {

namespace {

// A loop of nodes that all share one tick must not spin forever.
constexpr int kEnvelopeGuard = 2 * CodecIT::kEnvelopeNodes + 2;
// Equals the factor that applyFilter derives from a filter envelope at its top value: 32 * 32 / 4
// + 256 = 512.
constexpr int kNoFilterFactor = 512;
constexpr double kSampleModeScale = 1.0 / 8589934592.0;           // 2^-33
// Smaller than the sample mode scale by 2^16, which is 64 * 1024: an envelope output of 64 with a
// fadeVolume of 1024 gives the same level as sample mode.
constexpr double kInstrumentModeScale = 1.0 / 562949953421312.0;  // 2^-49

}  // namespace

// The state's index names the next node to reach, and value and step are 16.16 fixed point. On a
// node's tick its value is put out and the ramp to the next node is set up; on the ticks between,
// the step is added. From value 0 at tick 0 to 64 at tick 10 the step is 419430, so tick 1 gives 6
// and tick 10 gives exactly 64 from the node itself.
void ItPlayer::stepEnvelope(const CodecIT::Envelope& e, CodecIT::EnvelopeState& st, bool keyOff, int low,
                            int high) {
  const int n = e.count;
  for (int guard = 0; guard < kEnvelopeGuard && st.index < n && st.tick == e.tick[st.index]; ++guard) {
    const int i = st.index;
    // A held sustain loop comes first, then the loop: at its end the envelope goes back to its
    // beginning, or holds there when the loop is a single node. The tick of the end node still
    // plays the ramp into it; the beginning node's value comes on the tick after.
    const bool sustain = (e.flags & CodecIT::kEnvelopeSustain) && i >= e.sustainEnd && !keyOff;
    const bool loop = !sustain && (e.flags & CodecIT::kEnvelopeLoop) && i >= e.loopEnd;
    if (sustain || loop) {
      const int begin = sustain ? e.sustainBegin : e.loopBegin;
      const int end = sustain ? e.sustainEnd : e.loopEnd;
      // The tick is not advanced here, so the next call meets the same node again. That is what
      // holds the value, and what lets a held sustain move on once keyOff is set.
      if (end <= begin) {
        st.output = std::clamp<int>(e.value[sustain ? i : begin], low, high);
        return;
      }
      st.index = begin;
      // One tick early on purpose: the increment at the end of the function brings it to the
      // beginning node's own tick, so the next call starts from that node. With the node at tick
      // 10, 9 is stored and 10 is left.
      st.tick = e.tick[begin] - 1;
      break;
    }
    if (i >= n - 1) {
      st.output = std::clamp<int>(e.value[i], low, high);
      // updateVoice stops calling once this is set, so the output keeps the last node's value.
      st.finished = true;
      return;
    }
    // Nodes whose ticks do not rise do not ramp.
    const int ticks = e.tick[i + 1] - e.tick[i];
    st.step = ticks > 0 ? (e.value[i + 1] - e.value[i]) * 65536 / ticks : 0;
    st.value = e.value[i] * 65536;
    st.index = i + 1;
    // When the next node lies on the same tick, the loop goes round again and the later node's
    // value wins.
    if (e.tick[i + 1] != st.tick) {
      st.output = std::clamp<int>(e.value[i], low, high);
      ++st.tick;
      return;
    }
  }
  // The clamp acts on the running value as well as on the output, so a ramp cannot build up an
  // excess beyond the bounds.
  st.value = std::clamp(st.value + st.step, low * 65536, high * 65536);
  st.output = std::clamp(st.value / 65536, low, high);
  ++st.tick;
}

// With linear slides, or for a filter envelope, each step is worth 32 units. Otherwise a step is
// half a note, and the result is the difference between the periods of the played note and the
// shifted one.
int ItPlayer::pitchEnvelopeValue(const CodecIT::Envelope& e, const CodecIT::VoiceState& v) const {
  const int value = v.pitch.output;
  if ((e.flags & CodecIT::kEnvelopeFilter) || (s.mSongFlags & CodecIT::kLinearSlides)) return value * 32;
  const int note = s.mChannels[v.channel].realNote;
  // Rounds down, also below zero, so that the pair averaged for odd values lies around the wanted
  // point. For -3, half is -2, and the notes at -2 and -1 average to a shift of one and a half
  // notes.
  const int half = value >= 0 ? value / 2 : -((-value + 1) / 2);
  const int base = periodOf(note, v.sample);
  if (value % 2 == 0) return base - periodOf(note + half, v.sample);
  return base - (periodOf(note + half, v.sample) + periodOf(note + half + 1, v.sample)) / 2;
}

// Adds to the period delta already present, so it has to run before updateVoice works out the
// frequency. The sweep grows by twice the rate each tick up to 65536, which fades the vibrato in.
void ItPlayer::autoVibrato(TrackerVoice* voice) {
  CodecIT::VoiceState& v = stateOf(voice);
  if (v.sample < 0 || v.sample >= s.mSampleCount) return;
  const CodecIT::SampleInfo& info = s.mSampleInfo[v.sample];
  if (!info.vibratoDepth) return;
  const int p = v.autoVibratoPosition & 255;
  int value = 0;
  switch (info.vibratoWaveform) {
    case 1:
      // A falling ramp: 0 at position 0, down to -63 at 127, then a jump to 64 at 128 and back
      // down to 0 at 255.
      value = (128 - ((p + 128) & 255)) / 2;
      break;
    case 2:
      value = p < 128 ? 64 : -64;
      break;
    default:
      value = TrackerSong::sine256(p);
      break;
  }
  // At full sweep a value of 64 moves the period by half the depth: 64 * 65536 * 32 / 2^23 = 16
  // for a depth of 32.
  const int64_t swing = static_cast<int64_t>(value) * v.autoVibratoSweep * info.vibratoDepth;
  voice->mPeriodDelta -= static_cast<int>(swing / (1 << 23));
  v.autoVibratoSweep = std::min(v.autoVibratoSweep + 2 * info.vibratoRate, 65536);
  v.autoVibratoPosition = (p + info.vibratoSpeed) & 255;
  voice->mUpdateFlags |= TrackerVoice::kFrequency;
}

void ItPlayer::applyFilter(TrackerVoice* voice, const CodecIT::Instrument& instrument) {
  const CodecIT::VoiceState& v = stateOf(voice);
  const bool filterEnvelope = (instrument.pitch.flags & (CodecIT::kEnvelopeFilter | CodecIT::kEnvelopeOn)) ==
                              (CodecIT::kEnvelopeFilter | CodecIT::kEnvelopeOn);
  // Maps envelope outputs of -32, 0 and 32 to factors of 0, 256 and 512.
  const int factor = filterEnvelope ? pitchEnvelopeValue(instrument.pitch, v) / 4 + 256 : kNoFilterFactor;
  DSPI* unit = s.voiceUnit(s.realIndexOf(voice));
  if (!unit) return;
  unit->setParameter(0, s.cutoffHz(instrument.filterCutoff, std::max(factor, 0)));
  unit->setParameter(1, static_cast<float>(instrument.filterResonance & 127));
}

// Works in two halves: envelopes, fade and vibrato first raise update flags, then the flags decide
// what the channel is sent. A start comes before volume, pan and frequency, since those need the
// real channel, and a stop comes last.
void ItPlayer::updateVoice(int t, TrackerVoice* voice) {
  CodecIT::VoiceState& v = stateOf(voice);
  CodecIT::ChannelState& c = s.mChannels[t];
  // Without a sound there is nothing to start, but the rest of the update still runs.
  if (!voice->mSample || !voice->mSample->sound) voice->mUpdateFlags &= ~TrackerVoice::kStart;
  const CodecIT::Instrument* instrument = instrumentOf(v.instrument);
  int panEnvelope = 0;
  int pitchEnvelope = 0;
  if (instrument) {
    const bool volumeOn = v.volumeEnvelopeOn && (instrument->volume.flags & CodecIT::kEnvelopeOn);
    if (volumeOn) {
      // The flag is seen on the tick after the last node was put out, so that value is heard for a
      // tick before the fade begins. An envelope that ended at zero stops the voice at once.
      if (v.volume.finished) {
        v.fade = true;
        if (v.volume.output == 0) voice->mUpdateFlags |= TrackerVoice::kStop;
      } else {
        stepEnvelope(instrument->volume, v.volume, v.keyOff, 0, 64);
      }
      voice->mUpdateFlags |= TrackerVoice::kVolume;
    }
    if ((instrument->pan.flags & CodecIT::kEnvelopeOn)) {
      if (!v.pan.finished) stepEnvelope(instrument->pan, v.pan, v.keyOff, -32, 32);
      panEnvelope = v.pan.output;
      voice->mUpdateFlags |= TrackerVoice::kPan;
    }
    if ((instrument->pitch.flags & CodecIT::kEnvelopeOn)) {
      if (!v.pitch.finished) stepEnvelope(instrument->pitch, v.pitch, v.keyOff, -32, 32);
      // A filter envelope is stepped above like the others but leaves the frequency alone;
      // applyFilter reads its output later.
      if (!(instrument->pitch.flags & CodecIT::kEnvelopeFilter)) {
        pitchEnvelope = pitchEnvelopeValue(instrument->pitch, v);
        voice->mUpdateFlags |= TrackerVoice::kFrequency;
      }
    }
    if (v.fade) {
      // From 1024 with a fadeOut of 256 the voice stops on the fourth tick.
      v.fadeVolume -= instrument->fadeOut;
      if (v.fadeVolume <= 0) {
        v.fadeVolume = 0;
        voice->mUpdateFlags |= TrackerVoice::kStop;
      }
      voice->mUpdateFlags |= TrackerVoice::kVolume;
    }
  }
  autoVibrato(voice);
  // With a sum of zero no new frequency is sent, and the channel keeps the one it has.
  if (voice->mPeriod + voice->mPeriodDelta == 0) voice->mUpdateFlags &= ~TrackerVoice::kFrequency;
  // A background voice no longer follows the tracker channel's volume, which now belongs to the
  // newer note.
  if (!v.background) {
    voice->mVolume = c.volume;
    voice->mVolumeDelta = c.volumeDelta;
  }
  uint16_t flags = voice->mUpdateFlags;
  ChannelI& channel = voice->mChannel;
  if (flags & TrackerVoice::kStart) {
    const bool filterWanted =
        instrument && (instrument->filterCutoff & 0x80) &&
        (instrument->filterCutoff != 255 || (instrument->pitch.flags & CodecIT::kEnvelopeFilter));
    uint32_t plugin = s.mChannelPlugin[t];
    // The channel's own plugin goes first. In the instrument, the top bit marks a plugin number in
    // the low seven bits, so 0x83 means plugin 3, held at index 2.
    if (!plugin && instrument && (instrument->midiChannel & 0x80)) plugin = instrument->midiChannel & 127;
    ChannelGroupI* group = nullptr;
    if (plugin >= 1 && plugin <= CodecIT::kPluginSlots) {
      const CodecIT::PluginSlot* slot = s.mPlugins[plugin - 1];
      if (slot && slot->unit && !(slot->info[8] & 1)) group = slot->group;
    }
    if (s.playVoice(voice->mSample, voice, filterWanted, group) != TUNE_OK) {
      // Replaces all the flags, so a voice that failed to start gets no volume, pan or frequency
      // and goes straight to the stop below.
      flags = TrackerVoice::kStop;
    } else if (v.direction < 0 && voice->mSample->loopStart + voice->mSample->loopLength > 0) {
      // A backward voice begins on the last sample of its loop: start 100 and length 50 give
      // position 149.
      channel.setPosition(voice->mSample->loopStart + voice->mSample->loopLength - 1, TUNE_TIMEUNIT_PCM);
    }
  }
  if (channel.mRealChannel[0] && voice != &s.mScratchVoice) {
    if (flags & TrackerVoice::kVolume) {
      double level = static_cast<double>(std::max(voice->mVolume + voice->mVolumeDelta, 0)) *
                     v.sampleInstrumentVolume * c.channelVolume * s.mGlobalVolume * s.mMixVolume;
      level *= instrument ? static_cast<double>(v.volume.output) * v.fadeVolume * kInstrumentModeScale
                          : kSampleModeScale;
      channel.setVolume(static_cast<float>(level * s.mTracks[t]->mVolumeScale), false);
    }
    if (flags & TrackerVoice::kPan) {
      // Pan runs from 0 to 63 here: 0 gives -1, 63 gives 1, and the clamp catches what the
      // envelope and delta add beyond that.
      const double pan = (v.panDelta + voice->mPan + panEnvelope) / 31.5 - 1.0;
      channel.setPan(static_cast<float>(std::clamp(pan, -1.0, 1.0)), true);
    }
    if (flags & TrackerVoice::kFrequency) {
      const float frequency = s.frequencyOf(voice->mPeriod + voice->mPeriodDelta - pitchEnvelope);
      channel.setFrequency(v.direction < 0 ? -frequency : frequency);
    }
    // Tied to no update flag, so the cutoff follows a filter envelope on every tick.
    if (instrument && (instrument->filterCutoff & 0x80) &&
        ((instrument->pitch.flags & CodecIT::kEnvelopeFilter) || instrument->filterCutoff != 255)) {
      applyFilter(voice, *instrument);
    }
  }
  if (flags & TrackerVoice::kStop) {
    if (DSPI* unit = s.voiceUnit(s.realIndexOf(voice))) unit->reset();
    channel.stopEx(ChannelI::kStopClearCallback);
    s.mSongSystem->flushDSPConnectionRequests(true);
    voice->mStartOffset = 0;
  }
  voice->mUpdateFlags = 0;
  TrackerVoice::release(voice);
}

}  // namespace TUNE
