// Background music over the sound system the sound manager made: each song is
// a stream in the sound group "music"; fades move by a fixed step per Update,
// which also runs the sound system's own per-frame update.
#pragma once

#include <map>
#include <string>

#include "framework/music_interface.h"
#include "sound/core/tune.h"

namespace Stage {

class TuneMusicInterface : public MusicInterface {
 public:
  TuneMusicInterface();
  ~TuneMusicInterface() override;
  TuneMusicInterface(const TuneMusicInterface&) = delete;
  TuneMusicInterface& operator=(const TuneMusicInterface&) = delete;

  bool LoadSong(int id, const std::string& fileName) override;
  void PlaySong(int id, int offset, bool once) override;
  void StopSong(int id) override;
  void PauseSong(int id) override;
  void ResumeSong(int id) override;
  void StopAllSongs() override;
  void UnloadSong(int id) override;
  void UnloadAllSongs() override;
  void PauseAllSongs() override;
  void ResumeAllSongs() override;
  void PlaySongFaded(int id, int offset, float step, bool once) override;
  void FadeOutSong(int id, bool stopWhenDone, float step) override;
  void FadeOutAllSongs(bool stopWhenDone, float step) override;
  void SetSongVolume(int id, float volume) override;
  void SetSongMaxVolume(int id, float volume) override;
  bool IsSongPlaying(int id) override;
  void SetVolume(float volume) override;
  void Update() override;

  // The song's current volume (0 for an unknown id).
  float GetSongVolume(int id) const;

 private:
  struct Song {
    std::string fileName;
    TUNE::Sound* stream = nullptr;
    TUNE::Channel* channel = nullptr;
    float volume = 0.0f;
    float fadeStep = 0.0f;  // per update; positive fades in
    float topVolume = 1.0f;
    bool flag = false;  // play once; then, while fading out, stop when silent
  };

  static TUNE_RESULT SongCallback(TUNE::Channel* channel, int type, void* data1, void* data2);
  Song* Find(int id);
  static void Unhook(Song& song);
  static void StopChannel(Song& song);
  static void ReleaseStream(Song& song);
  static void ApplyVolume(Song& song);
  void OpenStream(Song& song);

  TUNE::SoundGroup* group_ = nullptr;
  // A map keeps each record in place: channels hold its address as their user data.
  std::map<int, Song> songs_;
};

}  // namespace Stage
