// Background music: numbered songs loaded by file name, played looping or
// once, paused, faded and given volumes. This base class does nothing and is
// itself the silent music interface used while there is no sound system.
#pragma once

#include <string>

namespace Stage {

class MusicInterface {
 public:
  virtual ~MusicInterface() = default;
  virtual bool LoadSong(int /*id*/, const std::string& /*fileName*/) { return false; }
  // offset in milliseconds.
  virtual void PlaySong(int /*id*/, int /*offset*/, bool /*once*/) {}
  virtual void StopSong(int /*id*/) {}
  virtual void PauseSong(int /*id*/) {}
  virtual void ResumeSong(int /*id*/) {}
  virtual void StopAllSongs() {}
  virtual void UnloadSong(int /*id*/) {}
  virtual void UnloadAllSongs() {}
  virtual void PauseAllSongs() {}
  virtual void ResumeAllSongs() {}
  // step: volume change per Update; positive fades in.
  virtual void PlaySongFaded(int /*id*/, int /*offset*/, float /*step*/, bool /*once*/) {}
  virtual void FadeOutSong(int /*id*/, bool /*stopWhenDone*/, float /*step*/) {}
  virtual void FadeOutAllSongs(bool /*stopWhenDone*/, float /*step*/) {}
  virtual void SetSongVolume(int /*id*/, float /*volume*/) {}
  virtual void SetSongMaxVolume(int /*id*/, float /*volume*/) {}
  virtual bool IsSongPlaying(int /*id*/) { return false; }
  virtual void SetVolume(float /*volume*/) {}
  // Once per frame: advances fades and the sound system.
  virtual void Update() {}
};

}  // namespace Stage
