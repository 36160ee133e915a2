// The sound interfaces the game and the engine call: numbered sound slots
// loaded by id or file name, and reusable instances that play one slot with
// a volume, pan and pitch. Implemented over the sound system, or by the null
// objects when it cannot start.
#pragma once

#include <string>

namespace Stage {

class SoundInstance {
 public:
  virtual ~SoundInstance() = default;
  // Stops and forgets the sound; the instance becomes free.
  virtual void Detach() = 0;
  virtual void SetBaseVolume(float volume) = 0;
  // Pan in ten-thousandths: -10000 left to 10000 right.
  virtual void SetBasePanInt(int pan) = 0;
  virtual void ShiftSemitones(int steps) = 0;
  virtual void ShiftFrequency(float hertz) = 0;
  virtual void SetVolume(float volume) = 0;
  virtual void SetPanInt(int pan) = 0;
  virtual void SetPan(float pan) = 0;
  virtual bool Play(bool loop, bool autoRelease) = 0;
  virtual void Stop() = 0;
  virtual bool IsPlaying() = 0;
  virtual bool IsFree() = 0;
  virtual float GetVolume() = 0;
  virtual float GetBaseVolume() = 0;
};

class SoundManager {
 public:
  virtual ~SoundManager() = default;
  virtual bool Initialized() = 0;
  virtual bool LoadSoundAt(int id, const std::string& name) = 0;
  // The slot, or -1.
  virtual int LoadSoundByName(const std::string& name) = 0;
  virtual void ReleaseSoundAt(int id) = 0;
  virtual void ReleaseSoundByName(const std::string& name) = 0;
  virtual void SetVolume(float volume) = 0;
  virtual bool SetSoundBaseVolume(int id, float volume) = 0;
  virtual bool SetSoundBasePan(int id, int pan) = 0;
  // A free instance for the slot, or null.
  virtual SoundInstance* AcquireInstance(int id) = 0;
  virtual void ReleaseAllSounds() = 0;
  virtual void ReleaseAllInstances() = 0;
  virtual float GetMasterVolume() = 0;
  virtual void SetMasterVolume(float volume) = 0;
  virtual void StopAllInstances() = 0;
  virtual void PauseAll() = 0;
  virtual void ResumeAll() = 0;
};

}  // namespace Stage
