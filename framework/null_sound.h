// The silent sound manager and its one shared instance: everything succeeds
// and nothing is heard, so the game needs no test for sound anywhere.
#pragma once

#include "framework/sound_manager.h"

namespace Stage {

class NullSoundInstance : public SoundInstance {
 public:
  // The one instance every null manager hands out.
  static NullSoundInstance* Shared();

  void Detach() override {}
  void SetBaseVolume(float) override {}
  void SetBasePanInt(int) override {}
  void ShiftSemitones(int) override {}
  void ShiftFrequency(float) override {}
  void SetVolume(float) override {}
  void SetPanInt(int) override {}
  void SetPan(float) override {}
  bool Play(bool, bool) override { return true; }
  void Stop() override {}
  bool IsPlaying() override { return false; }
  bool IsFree() override { return false; }
  float GetVolume() override { return 1.0f; }
  float GetBaseVolume() override { return 1.0f; }
};

class NullSoundManager : public SoundManager {
 public:
  bool Initialized() override { return true; }
  bool LoadSoundAt(int, const std::string&) override { return true; }
  int LoadSoundByName(const std::string&) override { return 0; }
  void ReleaseSoundAt(int) override {}
  void ReleaseSoundByName(const std::string&) override {}
  void SetVolume(float) override {}
  bool SetSoundBaseVolume(int, float) override { return true; }
  bool SetSoundBasePan(int, int) override { return true; }
  SoundInstance* AcquireInstance(int) override { return NullSoundInstance::Shared(); }
  void ReleaseAllSounds() override {}
  void ReleaseAllInstances() override {}
  float GetMasterVolume() override { return 1.0f; }
  void SetMasterVolume(float) override {}
  void StopAllInstances() override {}
  void PauseAll() override {}
  void ResumeAll() override {}
};

}  // namespace Stage
