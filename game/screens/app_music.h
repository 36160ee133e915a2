// The application's music: the menu track, taken as the application starts,
// and the track of the scene being shown, faded over one another.
#pragma once

#include <string>

#include "game/app/screen_views.h"
#include "game/screens/music_manager.h"

class AppMusic : public GameMusic {
 public:
  static constexpr const char* kMenuMusic = "music/menu.tsb";
  static constexpr double kFadeInSpeed = 0.006;
  static constexpr double kFadeOutAllSpeed = 0.005;
  static constexpr double kSolvedFadeInSpeed = 0.02;
  static constexpr double kSceneFadeOutSpeed = 0.004;

  explicit AppMusic(Stage::MusicInterface* music);

  void Update() override { manager_->Update(); }
  void PlayMenuMusic(bool loop) override;
  void FadeOutAll() override { manager_->FadeOutAll(true, kFadeOutAllSpeed); }
  void StartSceneMusic(const std::string& name) override;
  void FadeOutSceneMusic() override;
  void PlaySolvedMusic(MusicTrack* track) override;
  MusicManager* GetManager() override { return manager_.get(); }

 private:
  MusicManagerPtr manager_;
  MusicTrackPtr menuTrack_;
  MusicTrackPtr sceneTrack_;
  MusicTrackPtr current_;  // the track last asked to play
};
