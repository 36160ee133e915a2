// The sound manager over the sound system: 256 numbered slots of sound
// effects loaded by id or file name, 32 reusable instances that each play one
// slot on a channel with a volume, pan, pitch and looping. The manager makes
// and owns the program's one sound system (the music interface uses it too)
// and routes the system's file access through the platform's file layer, so
// sound banks are found in archives like any other resource.
#pragma once

#include <string>

#include "framework/sound_manager.h"
#include "sound/core/tune.h"

namespace Stage {

// The program's sound system: null until a manager made it and again after
// that manager released it.
TUNE::System* TuneSystem();

// The text of a sound-system result code for messages.
const char* TuneErrorText(TUNE_RESULT result);

// The byte size of a file as kdFopen finds it (localised folders included);
// false when it cannot be opened, 0 when it opens but its size cannot be known.
// One that is there but cannot be opened (no permission) is told
// (TellLoadFailure), never passed over as missing.
bool TuneFileSize(const std::string& name, unsigned* size);

// Logs "[tune] error loading <file>: <why>", once for each file and reason:
// a song that fails to open every time it is asked for is told once, and
// every file that fails is told.
void TellLoadFailure(const std::string& fileName, const std::string& why);

class TuneSoundInstance : public SoundInstance {
 public:
  TuneSoundInstance() = default;
  ~TuneSoundInstance() override;
  TuneSoundInstance(const TuneSoundInstance&) = delete;
  TuneSoundInstance& operator=(const TuneSoundInstance&) = delete;

  // Back to the state of a fresh instance, with the given sound.
  void Reset(TUNE::Sound* sound);

  void Detach() override;
  void SetBaseVolume(float volume) override;
  void SetBasePanInt(int pan) override;
  void ShiftSemitones(int steps) override;
  void ShiftFrequency(float hertz) override;
  void SetVolume(float volume) override;
  void SetPanInt(int pan) override;
  void SetPan(float pan) override;
  bool Play(bool loop, bool autoRelease) override;
  void Stop() override;
  bool IsPlaying() override;
  bool IsFree() override;
  float GetVolume() override { return volume_; }
  float GetBaseVolume() override { return baseVolume_; }

  // The channel while the instance plays (null before, and once it ended or stopped).
  TUNE::Channel* GetChannel() const { return channel_; }
  bool GetAutoRelease() const { return autoRelease_; }
  void SetAutoRelease(bool autoRelease) { autoRelease_ = autoRelease; }

 private:
  static TUNE_RESULT ChannelCallback(TUNE::Channel* channel, int type, void* data1, void* data2);
  void Unhook();
  void SetFrequencyFromDefault(float (*change)(float frequency, float amount), float amount);

  TUNE::Channel* channel_ = nullptr;
  TUNE::Sound* sound_ = nullptr;
  float basePan_ = 0.0f;
  float baseVolume_ = 1.0f;
  float pan_ = 0.0f;
  float volume_ = 1.0f;
  bool autoRelease_ = false;
  bool started_ = false;
};

class TuneSoundManager : public SoundManager {
 public:
  static constexpr int kSlotCount = 256;
  static constexpr int kInstanceCount = 32;
  static constexpr int kChannelCount = 32;
  // Files up to this size stay in memory compressed; larger ones stream.
  static constexpr unsigned kLargestSample = 65536;

  TuneSoundManager();
  ~TuneSoundManager() override;
  TuneSoundManager(const TuneSoundManager&) = delete;
  TuneSoundManager& operator=(const TuneSoundManager&) = delete;

  bool Initialized() override;
  bool LoadSoundAt(int id, const std::string& name) override;
  int LoadSoundByName(const std::string& name) override;
  void ReleaseSoundAt(int id) override;
  void ReleaseSoundByName(const std::string& name) override;
  void SetVolume(float volume) override;
  bool SetSoundBaseVolume(int id, float volume) override;
  bool SetSoundBasePan(int id, int pan) override;
  SoundInstance* AcquireInstance(int id) override;
  void ReleaseAllSounds() override;
  void ReleaseAllInstances() override;
  float GetMasterVolume() override;
  void SetMasterVolume(float volume) override;
  void StopAllInstances() override;
  void PauseAll() override;
  void ResumeAll() override;

  // The sound in a slot (null when empty or out of range).
  TUNE::Sound* GetSound(int id) const;

 private:
  static bool ValidId(int id) { return id >= 0 && id < kSlotCount; }

  float masterVolume_ = 1.0f;
  TUNE::Sound* sounds_[kSlotCount] = {};
  std::string names_[kSlotCount];
  TuneSoundInstance instances_[kInstanceCount];
  float baseVolumes_[kSlotCount];
  int basePans_[kSlotCount] = {};
};

}  // namespace Stage
