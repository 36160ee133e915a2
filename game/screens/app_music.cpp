/*
 * Switches between the menu track and a scene track: a play call records its track in current_,
 * and unless that track already plays, fades the rest out before fading it in.
 */
#include "game/screens/app_music.h"

AppMusic::AppMusic(Stage::MusicInterface* music) : manager_(new MusicManager(music)) {
  menuTrack_ = manager_->GetTrack(kMenuMusic);
}

void AppMusic::PlayMenuMusic(bool loop) {
  if (!menuTrack_) return;
  current_ = menuTrack_;
  if (manager_->IsPlaying(menuTrack_->GetId())) return;
  FadeOutAll();
  menuTrack_->FadeIn(0, kFadeInSpeed, !loop);
}

void AppMusic::StartSceneMusic(const std::string& name) {
  if (name.empty()) return;
  sceneTrack_ = manager_->GetTrack(name);
  if (!sceneTrack_) return;
  current_ = sceneTrack_;
  if (manager_->IsPlaying(sceneTrack_->GetId())) return;
  FadeOutAll();
  sceneTrack_->FadeIn(0, kFadeInSpeed, false);
}

void AppMusic::FadeOutSceneMusic() {
  if (sceneTrack_) manager_->FadeOut(sceneTrack_->GetId(), true, kSceneFadeOutSpeed);
}

void AppMusic::PlaySolvedMusic(MusicTrack* track) {
  // The solved track waits its turn: while current_ still plays, the call does nothing and
  // current_ stays unchanged.
  if (track == nullptr || (current_ && manager_->IsPlaying(current_->GetId()))) return;
  current_ = track;
  track->FadeIn(0, kSolvedFadeInSpeed, true);
}
