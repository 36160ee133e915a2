/*
 * Turns a voice's DLS connections into two envelopes and an oscillator, and from these works out
 * the volume, frequency and pan sent to the host. setupArticulation reads the connections once at
 * note start; update then runs once per song update. An envelope is a stage and a clock within
 * that stage: advance moves the stage, level reads the ramp. updateVolume sets stopped when the
 * voice is over, after which nothing more is sent to the host and the owner has to take the voice
 * back.
 */
#include "sound/codecs/tune_midi_voice.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace TUNE {

namespace {

constexpr float kPi = 3.14159265358979f;
constexpr float kSilentDb = -96.0f;
constexpr float kFullScale = 16129.0f;  // 127 squared
constexpr float kMaxLfoFrequency = 10000.0f;
constexpr float kMaxCents = 24000.0f;  // 20 octaves either way
// A sustain level of this value marks an envelope that sustains at nothing: EG1 at -96 dB, EG2
// at 0. A negative sum comes to the same through the level formulas' bounds.
constexpr int64_t kNoSustain = 0x8000000;

// 128 durations from 0.977 ms to 41611.4 ms, each the same factor above the one before.
const std::array<float, 128>& timeTable() {
  static const std::array<float, 128> table = [] {
    std::array<float, 128> t{};
    const double step = std::pow(41611.4 / 0.977, 1.0 / 127.0);
    for (size_t i = 0; i < t.size(); ++i) t[i] = static_cast<float>(0.977 * std::pow(step, static_cast<double>(i)));
    return t;
  }();
  return table;
}

// 193 gains in half-decibel steps from -96 dB (entry 0) to 0 dB (entry 192), to 4 decimals.
const std::array<float, 193>& gainTable() {
  static const std::array<float, 193> table = [] {
    std::array<float, 193> t{};
    for (size_t k = 0; k < t.size(); ++k) {
      t[k] = static_cast<float>(std::round(std::pow(10.0, (static_cast<double>(k) - 192.0) / 40.0) * 1e4) / 1e4);
    }
    return t;
  }();
  return table;
}

// The sources that connectionSum adds together when asked for static ones. The oscillator and EG2
// are left out; setupArticulation asks for those separately.
bool isStatic(uint16_t source) {
  switch (source) {
    case dls::kSrcNone:
    case dls::kSrcVelocity:
    case dls::kSrcKeyNumber:
    case dls::kSrcPitchWheel:
    case dls::kSrcCc1:
    case dls::kSrcCc7:
    case dls::kSrcCc10:
    case dls::kSrcCc11:
      return true;
    default:
      return false;
  }
}

float square(uint32_t value) {
  const float v = static_cast<float>(value);
  return v * v;
}

}  // namespace

// A straight line through the stage. While a decay is held its clock runs on past the duration and
// the line continues below its end, so callers bound the result by sustain.
float MidiEnvelope::level() const {
  const Ramp& ramp = ramps[stage];
  if (ramp.duration <= 0) return ramp.start;
  return ramp.start + (ramp.end - ramp.start) * clock / ramp.duration;
}

float MidiChannel::controllerFactor(uint16_t source) const {
  switch (source) {
    case dls::kSrcCc1: return static_cast<float>(modulation) / 128.0f;
    case dls::kSrcCc7: return static_cast<float>(volume) / 128.0f;
    case dls::kSrcCc10: return static_cast<float>(pan) / 128.0f;
    case dls::kSrcCc11: return static_cast<float>(expression) / 128.0f;
    default: return 1.0f;
  }
}

// value is in time cents times 65536, INT32_MIN standing for no time. -12000 cents gives index 0
// and 0.977 ms; each octave up moves 128 / 15, about 8.5 entries, and values beyond the table take
// its first or last entry.
float MidiVoice::timeCentsToMs(int32_t value) {
  if (value == INT32_MIN) return 0;
  const float index = (static_cast<float>(value) / (1200.0f * 65536.0f) + 10.0f) * (128.0f / 15.0f);
  if (index < 0) return timeTable()[0];
  if (index >= 127) return timeTable()[127];
  return timeTable()[static_cast<size_t>(index)];
}

// -6 dB is 12 half-decibel steps down, entry 180, a gain of 0.5012. The cast truncates, so -6.3 dB
// takes the same entry.
float MidiVoice::gainOfLevel(float decibels) {
  const int index = 192 - static_cast<int>(-2.0f * std::clamp(decibels, kSilentDb, 0.0f));
  return gainTable()[static_cast<size_t>(std::clamp(index, 0, 192))];
}

// With staticSources set the source argument is ignored and any static source counts. Each match
// adds scale * source factor * control factor: a scale of 1000 from velocity 64 with no control
// adds 500. *sum becomes 0 when nothing matches, and the return value tells that apart from a
// total of 0.
bool MidiVoice::connectionSum(uint16_t destination, bool staticSources, uint16_t source, int64_t* sum) const {
  bool found = false;
  int64_t total = 0;
  for (uint32_t i = 0; i < connectionCount; ++i) {
    const DlsConnection& c = connections[i];
    if (c.destination != destination || c.transform == dls::kTransformConcave) continue;
    if (staticSources ? !isStatic(c.source) : c.source != source) continue;
    const auto factor = [this](uint16_t s) {
      if (s == dls::kSrcVelocity) return static_cast<double>(velocity) / 128.0;
      if (s == dls::kSrcKeyNumber) return static_cast<double>(note) / 128.0;
      return 1.0;
    };
    const bool noteSource = c.control == dls::kSrcVelocity || c.control == dls::kSrcKeyNumber;
    const double control = noteSource ? factor(c.control) : channel ? channel->controllerFactor(c.control) : 1.0;
    total += static_cast<int64_t>(static_cast<double>(c.scale) * factor(c.source) * control);
    found = true;
  }
  *sum = total;
  return found;
}

void MidiVoice::setupArticulation() {
  lfoDelay = lfoClock = lfoDepthAttenuation = lfoDepthPitch = 0;
  eg1 = MidiEnvelope{};
  eg1.ramps[MidiEnvelope::kAttack] = {0, kSilentDb, 0};
  eg1.ramps[MidiEnvelope::kDecay] = {0, 0, kSilentDb};
  eg1.ramps[MidiEnvelope::kRelease] = {0, 0, kSilentDb};
  eg1.active = true;
  eg2 = MidiEnvelope{};
  eg2.ramps[MidiEnvelope::kAttack] = {0, 0, 1};
  eg2.ramps[MidiEnvelope::kDecay] = {0, 1, 0};
  eg2.ramps[MidiEnvelope::kRelease] = {0, 0, 0};
  eg2.sustain = 1.0f;
  eg2Depth = 0;

  int64_t sum = 0;
  if (connectionSum(dls::kDstAttenuation, false, dls::kSrcLfo, &sum)) {
    // sum / 655360 is the depth in decibels: 6 dB gives 1 - 0.501 = 0.499, the share of the volume
    // lost at the bottom of the swing.
    lfoDepthAttenuation =
        std::clamp(1.0f - std::pow(10.0f, -(static_cast<float>(sum) / 655360.0f) / 20.0f), 0.0f, 1.0f);
  }
  if (connectionSum(dls::kDstPitch, false, dls::kSrcLfo, &sum)) lfoDepthPitch = static_cast<float>(sum) / 65536.0f;
  connectionSum(dls::kDstLfoFrequency, true, 0, &sum);
  // Summed blocks can reach any value; the oscillator stays finite.
  lfoFrequency = std::min(440.0f * std::pow(2.0f, (static_cast<float>(sum) / 65536.0f - 6900.0f) / 1200.0f),
                          kMaxLfoFrequency);
  if (connectionSum(dls::kDstLfoStartDelay, true, 0, &sum)) lfoDelay = timeCentsToMs(static_cast<int32_t>(sum));

  const uint16_t eg1Times[3] = {dls::kDstEg1Attack, dls::kDstEg1Decay, dls::kDstEg1Release};
  for (int stage = 0; stage < 3; ++stage) {
    int64_t unused = 0;
    // A stage needs a connection without a source to get a time; velocity and key connections then
    // add to it, but alone they leave it at 0.
    if (connectionSum(eg1Times[stage], false, dls::kSrcNone, &unused) &&
        connectionSum(eg1Times[stage], true, 0, &sum)) {
      eg1.ramps[stage].duration = timeCentsToMs(static_cast<int32_t>(sum));
    }
  }
  if (connectionSum(dls::kDstEg1Sustain, true, 0, &sum)) {
    // 1000 * 65536 is full level, 0 dB; half of that gives -48 dB and 0 gives -96 dB.
    eg1.sustain = sum == kNoSustain ? kSilentDb : (static_cast<float>(sum) / -65536000.0f + 1.0f) * kSilentDb;
    eg1.sustain = std::clamp(eg1.sustain, kSilentDb, 0.0f);
  }
  eg1.ramps[MidiEnvelope::kRelease].duration =
      std::max(eg1.ramps[MidiEnvelope::kRelease].duration, kMinimumReleaseMs);

  if (connectionSum(dls::kDstPitch, false, dls::kSrcEg2, &sum)) {
    eg2Depth = static_cast<float>(sum) / 65536.0f;
    eg2.active = true;
    const uint16_t eg2Times[3] = {dls::kDstEg2Attack, dls::kDstEg2Decay, dls::kDstEg2Release};
    for (int stage = 0; stage < 3; ++stage) {
      if (connectionSum(eg2Times[stage], false, dls::kSrcNone, &sum)) {
        eg2.ramps[stage].duration = timeCentsToMs(static_cast<int32_t>(sum));
      }
    }
    if (connectionSum(dls::kDstEg2Sustain, false, dls::kSrcNone, &sum)) {
      eg2.sustain = sum == kNoSustain ? 0.0f : std::clamp(static_cast<float>(sum) / 65536000.0f, 0.0f, 1.0f);
    }
  }
}

namespace {

// Release start and stage changes shared by both envelopes; false once past the release stage.
bool advance(MidiEnvelope& env, bool releasing, bool held, bool decibels) {
  // The release starts at the point of its ramp that matches the current level, so the sound does
  // not jump. EG1's attack is linear in gain: -48 on its ramp is a gain of 0.5 or -6.02 dB, so a
  // release of 1000 ms starts 62.7 ms in.
  if (releasing && env.stage != MidiEnvelope::kRelease) {
    float level = env.level();
    if (env.stage == MidiEnvelope::kAttack && decibels) {
      // The floor keeps the logarithm finite. At the very start of an attack it gives -120 dB,
      // beyond the release ramp's end, so the envelope finishes at once.
      level = 20.0f * std::log10(std::max(level / 96.0f + 1.0f, 1e-6f));
    }
    if (env.stage == MidiEnvelope::kDecay) level = std::max(level, env.sustain);
    env.stage = MidiEnvelope::kRelease;
    const MidiEnvelope::Ramp& ramp = env.ramps[MidiEnvelope::kRelease];
    env.clock = (ramp.end != ramp.start && ramp.duration > 0)
                    ? std::max(0.0f, (level - ramp.start) / (ramp.end - ramp.start) * ramp.duration)
                    : 0.0f;
  }
  // Time beyond a stage carries over: a clock of 40 ms in an attack of 30 ms starts the decay at
  // 10. Stages without length are passed in the same call.
  while (env.clock >= env.ramps[env.stage].duration) {
    if (env.stage == MidiEnvelope::kDecay && held) break;
    if (env.stage == MidiEnvelope::kRelease) return false;
    env.clock -= env.ramps[env.stage].duration;
    ++env.stage;
  }
  return true;
}

}  // namespace

bool MidiVoice::runEg1() {
  const bool pedal = channel && channel->sustainPedal;
  // The pedal just postpones the release: released stays set and takes effect once the pedal is
  // up.
  const bool releasing = released && !pedal;
  if (!advance(eg1, releasing, !released || pedal, true)) {
    eg1.active = false;
    return false;
  }
  return true;
}

float MidiVoice::eg1Gain() const {
  const float level = eg1.level();
  switch (eg1.stage) {
    case MidiEnvelope::kAttack: return std::clamp(level / 96.0f + 1.0f, 0.0f, 1.0f);
    case MidiEnvelope::kDecay: return gainOfLevel(std::max(level, eg1.sustain));
    default: return gainOfLevel(level);
  }
}

float MidiVoice::runEg2() {
  if (!eg2.active) return 0;
  const bool pedal = channel && channel->sustainPedal;
  const bool releasing = released && !pedal;
  // An envelope that sustains at 0 is not held, so it runs out and switches itself off while the
  // note still sounds.
  if (!advance(eg2, releasing, (!released || pedal) && eg2.sustain > 0, false)) {
    eg2.active = false;
    return 0;
  }
  float level = eg2.level();
  if (eg2.stage == MidiEnvelope::kDecay) level = std::max(level, eg2.sustain);
  return level * eg2Depth;
}

void MidiVoice::updateVolume(MidiVoiceHost& host) {
  if (stopped) return;
  if (!runEg1()) {
    stopped = true;
    return;
  }
  float lfo = 1.0f;
  if (lfoClock >= lfoDelay) {
    lfo = 1.0f + std::sin(2.0f * kPi * lfoFrequency * (lfoClock - lfoDelay) / 1000.0f) * lfoDepthAttenuation;
    // The clamp cuts off the upper half of the swing, so the oscillator can lower the volume but
    // not raise it.
    lfo = std::clamp(lfo, 0.0f, 1.0f);
  }
  const uint32_t cc7 = channel ? channel->volume : 127;
  const uint32_t cc11 = channel ? channel->expression : 127;
  float volume = eg1Gain() * square(static_cast<uint32_t>(velocity)) / kFullScale * square(cc7) / kFullScale *
                 square(cc11) / kFullScale * gainFactor * lfo;
  // About -60 dB. Tested before volumeFactor is applied, so turning a channel down that way does
  // not end its voices.
  if (eg1.stage == MidiEnvelope::kRelease && volume < 1.0f / 1024.0f) {
    stopped = true;
    return;
  }
  if (channel) volume *= channel->volumeFactor;
  host.setVolume(*this, volume);
  if (!host.isPlaying(*this)) stopped = true;
}

void MidiVoice::updatePitch(MidiVoiceHost& host) {
  if (stopped) return;
  float cents = runEg2();
  if (channel) {
    // With a range of 512 the wheel fully up gives 8191 / 8192 * 2 * 100, just under 200 cents.
    cents += static_cast<float>(channel->pitchWheel) / 8192.0f * static_cast<float>(channel->bendRange) / 256.0f *
             100.0f;
  }
  cents += 12800.0f * static_cast<float>(note) / 128.0f + static_cast<float>(fineTune) -
           100.0f * static_cast<float>(unityNote);
  if (lfoClock >= lfoDelay) {
    cents += std::sin(2.0f * kPi * lfoFrequency * (lfoClock - lfoDelay) / 1000.0f) * lfoDepthPitch;
  }
  cents = std::clamp(cents, -kMaxCents, kMaxCents);
  host.setFrequency(*this, frequency * std::pow(2.0f, cents / 1200.0f));
}

void MidiVoice::updatePan(MidiVoiceHost& host) {
  if (stopped) return;
  const uint32_t pan = channel ? channel->pan : 64;
  host.setPan(*this, std::clamp(-1.0f + static_cast<float>(pan) / 64.0f, -1.0f, 1.0f));
}

// The clocks move after use, so a new note's first update still sees time 0. lfoClock goes last
// because volume and pitch both read it and need the same phase.
void MidiVoice::update(MidiVoiceHost& host, float ms) {
  updateVolume(host);
  eg1.clock += ms;
  updatePitch(host);
  eg2.clock += ms;
  updatePan(host);
  lfoClock += ms;
}

}  // namespace TUNE
