// A MIDI note as a voice: a DLS wave played on one real channel, shaped by the volume envelope
// (EG1), the pitch envelope (EG2) and the LFO that the region's or instrument's connection blocks
// describe. The voice computes; a MidiVoiceHost carries the results to a real channel, so the
// player and the tests share one voice engine.
#pragma once

#include <cstdint>

#include "sound/codecs/tune_dls_collection.h"
#include "sound/core/tune_result.h"

namespace TUNE {

class MidiVoice;
struct MidiChannel;

// The real channels the voices play on.
class MidiVoiceHost {
 public:
  virtual ~MidiVoiceHost() = default;
  // Takes a real channel for the voice; false when none is free.
  virtual bool allocate(MidiVoice& voice) = 0;
  // Starts the wave paused on the voice's channel.
  virtual TUNE_RESULT play(MidiVoice& voice) = 0;
  virtual void setPaused(MidiVoice& voice, bool paused) = 0;
  virtual void setVolume(MidiVoice& voice, float volume) = 0;
  virtual void setFrequency(MidiVoice& voice, float frequency) = 0;
  virtual void setPan(MidiVoice& voice, float pan) = 0;
  virtual float volume(MidiVoice& voice) = 0;
  virtual bool isPlaying(MidiVoice& voice) = 0;
  // Stops the channel and gives it back.
  virtual void stop(MidiVoice& voice) = 0;
  // The wave's default frequency (the base of the pitch), 0 when the wave is unknown.
  virtual float defaultFrequency(uint32_t wave) = 0;
};

// DLS Level 1 connection sources, destinations and transforms.
namespace dls {
enum : uint16_t {
  kSrcNone = 0, kSrcLfo = 1, kSrcVelocity = 2, kSrcKeyNumber = 3, kSrcEg1 = 4, kSrcEg2 = 5, kSrcPitchWheel = 6,
  kSrcCc1 = 0x81, kSrcCc7 = 0x87, kSrcCc10 = 0x8A, kSrcCc11 = 0x8B,
};
enum : uint16_t {
  kDstAttenuation = 1, kDstPitch = 3, kDstPan = 4, kDstLfoFrequency = 0x104, kDstLfoStartDelay = 0x105,
  kDstEg1Attack = 0x206, kDstEg1Decay = 0x207, kDstEg1Release = 0x209, kDstEg1Sustain = 0x20A,
  kDstEg2Attack = 0x30A, kDstEg2Decay = 0x30B, kDstEg2Release = 0x30D, kDstEg2Sustain = 0x30E,
};
enum : uint16_t { kTransformConcave = 1 };
}  // namespace dls

// One three-stage envelope: attack, decay (held at the sustain level), release.
struct MidiEnvelope {
  enum Stage { kAttack = 0, kDecay = 1, kRelease = 2 };
  struct Ramp {
    float duration;  // ms
    float start;
    float end;
  };
  Ramp ramps[3];
  int stage = kAttack;
  float clock = 0;  // ms into the stage
  float sustain = 0;
  bool active = false;

  float level() const;
};

// The 16 MIDI channels' state that voices read.
struct MidiChannel {
  MidiVoice* voices = nullptr;  // this channel's voices, newest first
  int number = 1;               // 1..16
  bool used = false;
  float volumeFactor = 1.0f;
  uint32_t bank = 0;
  uint8_t program = 0;
  uint32_t registeredParameter = 0xFFFFFFFFu;
  int pitchWheel = 0;       // -8192..8191
  int bendRange = 512;      // semitones * 256 + fine part
  int sustainPedal = 0;
  uint32_t modulation = 0;  // controller 1
  uint32_t volume = 100;    // controller 7
  uint32_t pan = 64;        // controller 10
  uint32_t expression = 127;  // controller 11
  int keyPressureNote = 0, keyPressure = 0, channelPressure = 0;

  // The controller a connection block's source or control names, as value / 128 (1 for others).
  float controllerFactor(uint16_t source) const;
};

class MidiVoice {
 public:
  static constexpr float kMinimumReleaseMs = 50.0f;

  // Time cents of a connection scale as milliseconds, through the 128-entry time table.
  static float timeCentsToMs(int32_t value);
  // Gain of a level in dB (0 full .. -96 silent) in half-decibel steps.
  static float gainOfLevel(float decibels);

  // Reads the connection blocks into the LFO and the two envelopes.
  void setupArticulation();
  // One update: volume, pitch and pan sent to the host, clocks advanced by `ms`.
  void update(MidiVoiceHost& host, float ms);
  void updateVolume(MidiVoiceHost& host);
  void updatePitch(MidiVoiceHost& host);
  void updatePan(MidiVoiceHost& host);

  // The envelope's output after applying release and stage changes; false once EG1 has ended.
  bool runEg1();
  float runEg2();
  float eg1Gain() const;

  // Sums of the blocks with this destination and an allowed source; false when none matched.
  bool connectionSum(uint16_t destination, bool staticSources, uint16_t source, int64_t* sum) const;

  MidiVoice* next = nullptr;
  int slot = -1;  // the host's real channel, -1 without one
  MidiChannel* channel = nullptr;
  const DlsInstrument* instrument = nullptr;  // set while the voice plays
  int noteForOff = -1;
  int note = 0;
  bool released = false;
  bool stopped = false;  // set when EG1 ends or the voice falls quiet; the song frees it
  int velocity = 0;
  int keyGroup = 0;
  uint32_t wave = 0;
  int unityNote = 60;
  int fineTune = 0;
  float gainFactor = 1.0f;
  float frequency = 0;  // the wave's default frequency
  uint32_t connectionCount = 0;
  const DlsConnection* connections = nullptr;

  float lfoDelay = 0, lfoClock = 0, lfoFrequency = 0, lfoDepthAttenuation = 0, lfoDepthPitch = 0;
  MidiEnvelope eg1{}, eg2{};
  float eg2Depth = 0;
};

}  // namespace TUNE
